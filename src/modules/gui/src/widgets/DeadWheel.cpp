#include "widgets/DeadWheel.h"

#include <QEvent>
#include <QWidget>

DeadWheel::DeadWheel(QObject *parent)
    : QObject(parent)
{
}

DeadWheel::~DeadWheel() = default;

bool DeadWheel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        const QWidget *widget = qobject_cast<QWidget *>(watched);
        if (widget && !widget->hasFocus()) {
            // Ignored and swallowed: the application hands it on to the parents.
            event->ignore();
            return true;
        }
    }
    event->accept();
    return false;
}
