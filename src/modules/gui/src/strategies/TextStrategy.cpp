/*
 * Places a text with one press and then lets it be moved, edited in place or changed from a menu.
 * The press that creates the text finishes by setting the mode with that text; later presses only
 * test its single handle. A nonzero handleIndex makes moves carry the text along, and a double
 * click clears it before editing starts.
 */
#include "strategies/TextStrategy.h"

#include "defs/ElementTypes.h"

#include "controller/MVCController2d.h"
#include "items/QGTextItem.h"
#include "mvc/MVCModelBase.h"
#include "strategies/MeasureToolSupport.h"
#include "viewer2d/MVCViewer2d.h"

#include "elements/ElementFactory.h"
#include "elements/annotation/ElementText.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>

TextStrategy::TextStrategy(MVCController2d *controller)
    : Strategy(controller)
{
    mode = qvdefs::TYPE_TEXT;
    viewTypes = qvdefs::VIEW_SHEETS;
    linePointEnabled = false;
}

void TextStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    event->setAccepted(false);
    if (element) {
        handleIndex = getHandle(view, event->pos());
        event->setAccepted(handleIndex != 0);
        return;
    }
    auto text = std::dynamic_pointer_cast<ElementText>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_TEXT));
    if (!text) {
        return;
    }
    element = text;
    measuretool::adoptInView(view, text, false);
    text->setText(QStringLiteral("New Text"));
    text->setPosition(measuretool::pressPosition(this, view, event, false));
    text->setScaleY(-1.0);
    // The style flags of the new element choose the weight, 75 for bold and 50 otherwise, and the
    // italic setting.
    QFont font(QStringLiteral("Arial"), 11, (text->getFlags() & ElementText::TEXTBOLD) ? 75 : 50,
               (text->getFlags() & ElementText::TEXTITALIC) != 0);
    text->setFont(font);
    if (std::shared_ptr<Element> base = view->getBaseElement()) {
        base->addChild(text);
    }
    if (MVCModelBase *m = model()) {
        m->updateElement(text, false);
    }
    event->accept();
    // Comes last, so the tool is reopened with a text that already has its position, font and
    // parent.
    if (controller) {
        controller->setMode(text->getType(), text);
    }
}

void TextStrategy::mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseMoveEvent(view, event);
    event->setAccepted(false);
    auto text = std::dynamic_pointer_cast<ElementText>(element);
    if (!text) {
        return;
    }
    if (handleIndex != 0) {
        view->viewport()->setCursor(Qt::CrossCursor);
        // The text's position jumps to the mouse itself; the small offset between the press and
        // the handle is not kept.
        text->setPosition(view->getScenePos(event->pos(), true));
        event->accept();
        return;
    }
    view->viewport()->setCursor(getHandle(view, event->pos()) ? Qt::SizeAllCursor : Qt::CrossCursor);
}

void TextStrategy::mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event)
{
    handleReleaseOutsideCreation(view, event);
}

void TextStrategy::mouseDoubleClickEvent(MVCViewer2d *view, QMouseEvent *event)
{
    event->setAccepted(false);
    if (!view || !element) {
        return;
    }
    auto *item = dynamic_cast<QGTextItem *>(view->itemOf(element));
    QGTextItemWrapper *words = item ? item->getWrapper() : nullptr;
    // Both sides are scene coordinates, so the test holds at any zoom. A double click outside the
    // words, or in a view without a text item for this element, stays unaccepted.
    if (!words || !words->sceneBoundingRect().contains(view->mapToScene(event->pos()))) {
        return;
    }
    // Without this, mouse moves during editing would still drag the text. The view takes the focus
    // before editing starts so that key presses reach it.
    handleIndex = 0;
    view->setFocus(Qt::MouseFocusReason);
    words->startEditing();
    event->accept();
}

bool TextStrategy::onContextMenu(MVCViewer2d *, QMouseEvent *)
{
    QMenu menu;
    createContextMenu(&menu);
    // Texts cannot be duplicated from here, so the entry of the shared menu is greyed out after
    // the menu is built.
    if (duplicateAction) {
        duplicateAction->setEnabled(false);
    }
    if (QAction *chosen = menu.exec(QCursor::pos())) {
        onMenuAction(chosen);
    }
    return true;
}

int TextStrategy::getHandle(MVCViewer2d *view, QPoint viewPos)
{
    auto text = std::dynamic_pointer_cast<ElementText>(element);
    if (!text || !view) {
        return 0;
    }
    // The Manhattan distance must stay below 10 view pixels: an offset of (6, 3) gives 9 and hits,
    // (5, 5) gives 10 and misses.
    return (view->getViewPos(text->getPosition()) - viewPos).manhattanLength() < 10 ? 1 : 0;
}
