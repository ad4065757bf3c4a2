/*
 * Turns mouse gestures into a selection through a temporary rectangle element that press, move and
 * release share in selectElement. The press puts a small rectangle under the shown element, a move
 * stretches it and marks it active, and the release asks the view what lies inside, removes the
 * rectangle and applies the result. Several elements caught by a drag are selected together, while
 * a single hit goes to the tool of its own type. The Delete and Hide keys and the context menu
 * work on the model's selected elements, which they copy before clearing the selection.
 */
#include "strategies/SelectStrategy.h"

#include "defs/ElementTypes.h"

#include "controller/MVCController2d.h"
#include "messages/StandardMessages.h"
#include "mvc/MVCModelBase.h"
#include "viewer2d/MVCViewer2d.h"

#include "config/ConfigFileHandler.h"
#include "elements/ElementFactory.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementSelect.h"
#include "elements/ElementViewAble.h"

#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace {

// False for a null element and for one that is not an ElementProcessable, because the cast then
// yields null. Click selection and both delete paths rely on this test to leave running jobs
// alone.
bool isRunningJob(const std::shared_ptr<Element> &element)
{
    auto *job = dynamic_cast<ElementProcessable *>(element.get());
    return job && job->isProcessable() && job->getProcessStatus() == ElementProcessable::JOB_RUNS;
}

// With RemoveFilesOnDelete set (off by default), the job cleans its processed output first, while
// the element is still in the model. Elements that are not jobs are just removed.
void removeWithFiles(MVCModelBase *model, const std::shared_ptr<Element> &element)
{
    if (ConfigFileHandler::getInstance()->getBool(QStringLiteral("RemoveFilesOnDelete"), false)) {
        if (auto *job = dynamic_cast<ElementProcessable *>(element.get())) {
            job->cleanProcessed();
        }
    }
    model->removeElement(element, nullptr, true);
}

// The same message number must go to showMessage and finalize, as it links the answer to the
// question. Any result other than 0x4000 counts as a refusal.
bool askDelete()
{
    auto messages = StandardMessages::getInstance();
    messages->showMessage(4096, QApplication::activeWindow());
    return messages->finalize(4096) == 0x4000;
}

} // namespace

SelectStrategy::SelectStrategy(MVCController2d *ctl)
    : Strategy(ctl)
{
    mode = qvdefs::TYPE_SELECT;
    viewTypes = qvdefs::VIEW_ALL;
}

SelectStrategy::~SelectStrategy() = default;

void SelectStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    event->setAccepted(false);
    MVCModelBase *m = model();
    if (!view || !m) {
        return;
    }
    // Only Shift held alone keeps the earlier selection; Ctrl, or Shift together with another key,
    // clears it.
    if (event->modifiers() != Qt::ShiftModifier) {
        controller->clearSelection();
    }
    // A rectangle left from a press without a release is removed before its pointer is
    // overwritten; otherwise it would stay in the model with nothing here to remove it.
    if (selectElement) {
        m->removeElement(selectElement, nullptr, true);
    }
    selectElement =
        std::dynamic_pointer_cast<ElementSelect>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_SELECT));
    if (!selectElement) {
        return;
    }
    if (std::shared_ptr<Element> base = view->getBaseElement()) {
        base->addChild(selectElement);
    }
    if (std::shared_ptr<ElementViewAble> shown = view->getViewElement()) {
        selectElement->setProjection(shown->getViewProjection());
    }
    // The rectangle reaches one view resolution to each side of the press, so a plain click has an
    // area to hit with. At resolution 0.5, a press at (10, 20) covers x 9.5 to 10.5 and y 19.5 to
    // 20.5.
    const QPointF p = view->getScenePos(event->pos(), true);
    const double r = view->getViewResolution();
    selectElement->setRect(QRectF(p.x() - r, p.y() - r, 2 * r, 2 * r));
    selectElement->setActive(false);
    dragging = true;
    event->accept();
}

void SelectStrategy::mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseMoveEvent(view, event);
    event->setAccepted(false);
    MVCModelBase *m = model();
    if (!selectElement || !view || !m) {
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) {
        // The release never came (a click that activated another window takes it): the
        // rectangle must not stay behind as a child of the shown element.
        m->removeElement(selectElement, nullptr, true);
        selectElement.reset();
        dragging = false;
        return;
    }
    // Only the right and top edges follow the mouse; left and bottom stay. Dragging the other way
    // gives a negative width or height, which is kept. A size of exactly zero is widened by one
    // resolution per side, so the area never collapses to a line.
    QRectF rect = selectElement->getRect();
    rect.setTopRight(view->getScenePos(event->pos(), true));
    if (rect.width() == 0 || rect.height() == 0) {
        const double r = view->getViewResolution();
        rect.adjust(-r, -r, r, r);
    }
    selectElement->setRect(rect);
    // The active flag of the rectangle tells a dragged area from a click.
    selectElement->setActive(true);
    m->updateElement(selectElement, false);
    event->accept();
}

void SelectStrategy::mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event)
{
    event->setAccepted(false);
    MVCModelBase *m = model();
    if (!selectElement || !view || !m) {
        return;
    }
    dragging = false;
    // The corners are listed in order around the rectangle, so the outline stays valid for
    // negative sizes too.
    const QRectF r = selectElement->getRect();
    QPolygon polygon;
    polygon << view->getViewPos(QPointF(r.x(), r.y() + r.height())) << view->getViewPos(QPointF(r.x(), r.y()))
            << view->getViewPos(QPointF(r.x() + r.width(), r.y()))
            << view->getViewPos(QPointF(r.x() + r.width(), r.y() + r.height()));
    QList<std::shared_ptr<Element>> list = view->selectElements(polygon);
    // The first hit is saved before a click empties the list. With three elements under a click,
    // only the first is handled; a drag that catches exactly one element takes the same path.
    const std::shared_ptr<Element> first = list.isEmpty() ? nullptr : list.first();
    if (!selectElement->isActive()) {
        qDebug().noquote() << "Not an Area select";
        list.clear();
    }
    m->removeElement(selectElement, nullptr, true);
    selectElement.reset();

    m->setEnabled(false);
    if (list.size() > 1) {
        QElapsedTimer timer;
        timer.start();
        controller->setSelected(list, true);
        qDebug().noquote() << timer.elapsed() << "ms + Multi Select" << list.size();
    } else if (first && !isRunningJob(first)) {
        first->setActive(true);
        first->setSelected(true);
        m->updateElement(first, false);
        controller->setMode(first->getType(), first);
    }
    m->setEnabled(true);
    event->accept();
}

void SelectStrategy::keyPressEvent(MVCViewer2d *view, QKeyEvent *event)
{
    event->setAccepted(false);
    MVCModelBase *m = model();
    if (!m || !controller) {
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Ctrl+A also works with further modifiers held, while Ctrl+H below needs Ctrl alone.
    if ((mods & Qt::ControlModifier) && event->key() == Qt::Key_A) {
        qDebug().noquote() << "Select all Elements in current view";
        controller->clearSelection();
        m->setEnabled(false);
        if (view) {
            controller->setSelected(view->selectElements(QPolygon()), true);
        }
        m->setEnabled(true);
        return;
    }
    if (event->key() == Qt::Key_Delete) {
        // Copied now because clearSelection empties the model's selection. The tool is reset
        // before the question, so refusing keeps the elements but not their selection.
        const QList<std::shared_ptr<Element>> selected = m->getSelectedElements();
        if (selected.isEmpty()) {
            return;
        }
        qDebug().noquote() << "Number of selected to Delete: " << selected.size();
        MVCController2d *ctl = controller;
        ctl->clearSelection();
        element.reset();
        ctl->setMode(qvdefs::TYPE_SELECT, nullptr);
        if (!askDelete()) {
            return;
        }
        for (const std::shared_ptr<Element> &e : selected) {
            // A running job keeps writing its output; deleting it under the
            // job would lose that output, so the key skips it like the menu.
            if ((e->getFlags() & Element::REMOVEABLE) && !isRunningJob(e)) {
                removeWithFiles(m, e);
            }
        }
        event->accept();
        return;
    }
    if (mods == Qt::ControlModifier && event->key() == Qt::Key_H) {
        const QList<std::shared_ptr<Element>> selected = m->getSelectedElements();
        qDebug().noquote() << "Number of selected to Hide: " << selected.size();
        MVCController2d *ctl = controller;
        ctl->clearSelection();
        for (const std::shared_ptr<Element> &e : selected) {
            e->setVisible(false);
            m->updateElement(e, false);
        }
        element.reset();
        ctl->setMode(qvdefs::TYPE_SELECT, nullptr);
        event->accept();
    }
}

// Unlike the Delete key, this asks first, so a refusal leaves the selection as it was. Without a
// model no question appears. True means the question was confirmed, even if every element was
// skipped.
bool SelectStrategy::deleteSelectionAsked()
{
    MVCModelBase *m = model();
    if (!m || !askDelete()) {
        return false;
    }
    const QList<std::shared_ptr<Element>> selected = m->getSelectedElements();
    MVCController2d *ctl = controller;
    ctl->clearSelection();
    for (const std::shared_ptr<Element> &e : selected) {
        if (!isRunningJob(e) && (e->getFlags() & Element::REMOVEABLE)) {
            removeWithFiles(m, e);
        }
    }
    element.reset();
    ctl->setMode(qvdefs::TYPE_SELECT, nullptr);
    return true;
}

bool SelectStrategy::onContextMenu(MVCViewer2d *, QMouseEvent *)
{
    MVCModelBase *m = model();
    if (!m || m->getSelectedElements().isEmpty()) {
        return false;
    }
    // Dismissing the menu makes exec return null, which matches no entry, so nothing is deleted;
    // the click still counts as handled.
    QMenu menu;
    QAction *remove = menu.addAction(tr("&Delete"));
    if (menu.exec(QCursor::pos()) == remove) {
        deleteSelectionAsked();
    }
    return true;
}
