/*
 * Keeps a label beside the mouse by filtering the events of its parent. Hover moves place and show
 * it while it has text; leaving the parent hides it.
 */
#include "fullscreen/QCursorLabel.h"

#include <QEvent>
#include <QHoverEvent>
#include <QToolTip>

QCursorLabel::QCursorLabel(QWidget *parent)
    : QLabel(parent)
{
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setTextFormat(Qt::RichText);
    setPalette(QToolTip::palette());
    // The tool-tip flag makes the label a window of its own, so eventFilter has to position it in
    // global coordinates.
    setWindowFlags(Qt::ToolTip);
    hide();
    if (parent) {
        // Hover moves reach the parent only with this attribute.
        parent->setAttribute(Qt::WA_Hover, true);
        parent->installEventFilter(this);
    }
}

bool QCursorLabel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::HoverMove) {
        auto *hover = static_cast<QHoverEvent *>(event);
        if (QWidget *owner = parentWidget()) {
            // A hover at (50, 20) puts the corner at (60, 30) of the parent, which keeps the label
            // clear of the pointer.
            move(owner->mapToGlobal(hover->pos() + QPoint(10, 10)));
        }
        setVisible(!text().isEmpty());
        if (isVisible()) {
            adjustSize();
        }
    } else if (event->type() == QEvent::Leave) {
        hide();
    }
    return QLabel::eventFilter(watched, event);
}
