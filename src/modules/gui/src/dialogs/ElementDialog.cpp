/*
 * Keeps the element a derived dialog works on, derives a name proposal from its output file, and
 * ends with result 0 on cancel or close.
 */
#include "dialogs/ElementDialog.h"

#include "elements/Element.h"
#include "elements/ElementProcessable.h"

#include <QCloseEvent>
#include <QFileInfo>

ElementDialog::ElementDialog(QWidget *parent) : QDialog(parent) {}

ElementDialog::~ElementDialog() = default;

void ElementDialog::setElement(std::shared_ptr<Element> newElement)
{
    element = std::move(newElement);
}

QString ElementDialog::outputBaseName(const std::shared_ptr<Element> &source)
{
    const auto *processable = dynamic_cast<const ElementProcessable *>(source.get());
    if (!processable || processable->getOutputFile().isEmpty()) {
        return QString();
    }
    // Only the last suffix goes: /data/wall.01.laz gives wall.01.
    return QFileInfo(processable->getOutputFile()).completeBaseName();
}

void ElementDialog::onAbort()
{
    done(0);
}

void ElementDialog::closeEvent(QCloseEvent *event)
{
    done(0);
    event->accept();
}
