/*
 * Passes mouse and key events from the 2D views to one active tool and updates the model with the
 * tool's element when the tool has accepted a mouse event. setMode is the central switch: it stops
 * the old tool, removes leftover selection elements, creates the tool for the new mode and hands
 * it an element if there is one. The mouse handlers use the event's accepted flag as the tool's
 * answer; a left press that is refused falls back to the select tool. Since a tool may switch the
 * mode while it handles an event, the mouse handlers hold their own reference to it during the
 * call.
 */
#include "controller/MVCController2d.h"

#include "ProjectManager.h"
#include "overlay/QVisibilityEditor.h"

#include "messages/StandardMessages.h"
#include "mvc/MVCHistoryViewDock.h"
#include "mvc/MVCModelBase.h"
#include "MainWindowServices.h"
#include "controller/Strategy.h"
#include "controller/ToolFactory.h"
#include "viewer2d/MVCViewer2d.h"

#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "defs/ViewKinds.h"
#include "elements/Element.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementTile.h"

#include <QApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>

#include <cstring>

namespace {

// Tells whether the element belongs to the tree under the view's base element; a view without a
// base shows nothing. The mouse handlers use it to keep an element that is being drawn in one view
// from being continued in another.
bool shows(MVCViewer2d *view, const std::shared_ptr<Element> &element)
{
    const std::shared_ptr<Element> base = view->getBaseElement();
    return base && base->hasDescendant(element);
}

} // namespace

const QList<ToolModeRow> &MVCController2d::modeTable()
{
    return toolModeRows();
}

// Returns the first row with this mode, or null when the table has none. The pointer leads into
// the table itself, so the caller does not own it.
const ToolModeRow *MVCController2d::modeRow(int m)
{
    for (const ToolModeRow &row : toolModeRows()) {
        if (row.mode == m) {
            return &row;
        }
    }
    return nullptr;
}

MVCController2d::MVCController2d()
{
    setMode(qvdefs::TYPE_SELECT, nullptr);
}

MVCController2d::~MVCController2d()
{
    // No signal reaches anyone during the teardown; destroyed() still goes
    // out (QObject unblocks it), so guards watching the controller hear of it.
    blockSignals(true);
    if (strategy) {
        strategy->stopStrategy();
    }
    // The tools were made with a pointer to this controller, so its references to them are dropped
    // here, while its members still exist.
    strategy.reset();
    previousStrategy.reset();
}

QString MVCController2d::modeName() const
{
    return Element::typeToString(mode);
}

// Builds and configures the tool for a mode but does not activate it; setMode does that. The
// result is null when the mode has no row, the row has no maker or the maker gives nothing, so
// callers must expect a controller without a tool. The raw pointer passes to the shared pointer in
// the last line.
std::shared_ptr<Strategy> MVCController2d::createStrategy(int m)
{
    const ToolModeRow *row = modeRow(m);
    if (!row) {
        return nullptr;
    }
    Strategy *tool = row->make ? row->make(this) : nullptr;
    if (!tool) {
        return nullptr;
    }
    // The unrolled-section tool serves three modes; the others keep their own.
    tool->setMode(m);
    tool->setViewTypes(row->viewTypes);
    tool->setLinePointEnabled(row->snapping);
    return std::shared_ptr<Strategy>(tool);
}

std::shared_ptr<Strategy> MVCController2d::getStrategy() const
{
    return strategy;
}

// Only exchanges the pointer. Stopping the old tool is left to setMode, which does so before it
// comes here.
void MVCController2d::setStrategy(std::shared_ptr<Strategy> newStrategy)
{
    strategy = std::move(newStrategy);
}

QCursor MVCController2d::getCursor() const
{
    return (mode == qvdefs::TYPE_ABSTRACT || mode == qvdefs::TYPE_SELECT) ? QCursor(Qt::ArrowCursor)
                                                                          : QCursor(Qt::CrossCursor);
}

void MVCController2d::updateCursor(QCursor cursor)
{
    // An application-wide override cursor would hide the cursors set on the viewports, so one is
    // taken back first.
    if (QApplication::overrideCursor()) {
        QApplication::restoreOverrideCursor();
    }
    for (QWidget *view : getViews()) {
        if (auto *viewer = qobject_cast<MVCViewer2d *>(view)) {
            viewer->viewport()->setCursor(cursor);
        }
    }
}

// The order matters: the old tool is stopped while it is still the current one, and the new tool
// gets the element only after it has been installed. Without an element the tool starts empty,
// ready to draw something new.
void MVCController2d::setMode(int newMode, std::shared_ptr<Element> element)
{
    if (strategy) {
        strategy->stopStrategy();
    }
    qDebug().noquote() << "ControlSetMode: " << Element::typeToString(mode) << " -> "
                       << Element::typeToString(newMode);
    // Keeps the outgoing tool alive until the next switch, because this method can be reached from
    // inside one of that tool's own handlers.
    previousStrategy = strategy;
    mode = newMode;
    if (MVCModelBase *m = getModel()) {
        for (const std::shared_ptr<Element> &rubberBand : m->getElementsOfType(qvdefs::TYPE_SELECT)) {
            m->removeElement(rubberBand, nullptr, true);
        }
    }
    // With an element the signal announces the select tool, except for height points, even though
    // the mode becomes the element's type. Without an element only select mode is announced from
    // here, so callers that restart another tool emit the signal themselves.
    if (element) {
        emit toolChanged(element->getType() == qvdefs::TYPE_HEIGHTPOINT ? qvdefs::TYPE_HEIGHTPOINT
                                                                        : qvdefs::TYPE_SELECT);
    }
    setStrategy(createStrategy(newMode));
    if (!element || element->getType() == qvdefs::TYPE_HEIGHTPOINT) {
        updateCursor(getCursor());
    } else {
        updateCursor(QCursor(Qt::ArrowCursor));
    }
    if (newMode == qvdefs::TYPE_SELECT) {
        emit toolChanged(qvdefs::TYPE_SELECT);
    }
    // If the mode has no tool, the element is neither selected nor activated here.
    if (strategy && element) {
        element->setSelected(true);
        element->setActive(true);
        strategy->setElement(element);
        emit selectedChange();
    }
}

void MVCController2d::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    // Qt delivers mouse events as accepted. Clearing the flag first means that a set flag after
    // the call really comes from the tool.
    event->setAccepted(false);
    if (!strategy || !view) {
        // Without a view there is nothing to hand the press to: only fall
        // back to the select tool.
        qDebug().noquote() << " No Strategy or view";
        // With a view the press is not lost: the select tool is installed and the code below goes
        // on with it.
        clearSelection();
        setMode(qvdefs::TYPE_SELECT, nullptr);
        if (!view) {
            return;
        }
    } else if (view->getViewType() == qvdefs::VIEW_3DPANO || view->getViewType() == qvdefs::VIEW_3DVIEW) {
        StandardMessages::getInstance()->showMessage(354, nullptr);
        return;
    }
    if (event->button() == Qt::RightButton) {
        if (!onContextMenu(view, event)) {
            clearSelection();
            // Tested again because the selection has been cleared in between. A tool that held an
            // element is restarted for the same type without it, so the user can go on with a new
            // element of that kind; a tool without one gives way to select mode.
            if (strategy) {
                if (std::shared_ptr<Element> element = strategy->getElement()) {
                    const int type = element->getType();
                    setMode(type, nullptr);
                    emit toolChanged(type);
                } else {
                    setMode(qvdefs::TYPE_SELECT, nullptr);
                    emit toolChanged(qvdefs::TYPE_SELECT);
                }
            }
        }
    } else if (event->button() == Qt::LeftButton) {
        if (strategy) {
            const std::shared_ptr<Element> element = strategy->getElement();
            // An element begun in one view must not be continued by a click in another. This
            // return, like the one after the view check, leaves the event unaccepted.
            if (strategy->isDragging() && element && !shows(view, element)) {
                qDebug().noquote() << "Clicked in the wrong view";
                return;
            }
            if (!strategy->checkView(view)) {
                StandardMessages::getInstance()->showMessage(328, nullptr);
                return;
            }
            qDebug().noquote() << "To Strat: " << modeName();
            std::shared_ptr<Strategy> tool = strategy;
            tool->mousePressEvent(view, event);
            if (event->isAccepted()) {
                // The element is asked from the tool that handled the press, not from the member,
                // which may already point to another tool.
                if (MVCModelBase *m = getModel(); m && tool->getElement()) {
                    m->updateElement(tool->getElement(), true);
                }
            } else {
                qDebug().noquote() << "Controller: Left Button Event Not Accepted - " << modeName();
                // The same press is given to the select tool, so a click that the current tool
                // refuses can select something else without a second click.
                clearSelection();
                setMode(qvdefs::TYPE_SELECT, nullptr);
                if (strategy) {
                    strategy->mousePressEvent(view, event);
                }
            }
        } else {
            qDebug().noquote() << "Contoller: Left Button - No Strategy";
            clearSelection();
            setMode(qvdefs::TYPE_SELECT, nullptr);
        }
    }
    qDebug().noquote() << "Current Controller Strategy: " << modeName() << "Create: "
                       << (strategy && strategy->isDragging());
    event->accept();
}

void MVCController2d::mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event)
{
    // Leaves silently when the view does not suit the tool: the message that a press shows here
    // would come up on every move. The accepted flag is not cleared in this handler, unlike in the
    // other three mouse handlers.
    if (!view || !strategy || !strategy->checkView(view)) {
        return;
    }
    std::shared_ptr<Strategy> tool = strategy;
    const std::shared_ptr<Element> element = tool->getElement();
    if (tool->isDragging() && element && !shows(view, element)) {
        return;
    }
    tool->mouseMoveEvent(view, event);
    if (event->isAccepted()) {
        if (MVCModelBase *m = getModel(); m && tool->getElement()) {
            m->updateElement(tool->getElement(), false);
        }
    }
}

void MVCController2d::mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event)
{
    event->setAccepted(false);
    if (!view || !strategy || !strategy->checkView(view)) {
        return;
    }
    std::shared_ptr<Strategy> tool = strategy;
    tool->mouseReleaseEvent(view, event);
    if (event->isAccepted()) {
        if (MVCModelBase *m = getModel(); m && tool->getElement()) {
            m->updateElement(tool->getElement(), false);
        }
    }
}

void MVCController2d::mouseDoubleClickEvent(MVCViewer2d *view, QMouseEvent *event)
{
    event->setAccepted(false);
    if (!view || !strategy || !strategy->checkView(view)) {
        return;
    }
    std::shared_ptr<Strategy> tool = strategy;
    tool->mouseDoubleClickEvent(view, event);
    // A double click may finish the element, so the tool is asked for it again after the call;
    // without one there is nothing to update.
    if (event->isAccepted() && tool->getElement()) {
        if (MVCModelBase *m = getModel()) {
            m->updateElement(tool->getElement(), false);
        }
        qDebug().noquote() << "MVCController2d::mouseDoubleClickEvent" << "Updated "
                           << tool->getElement()->typeName();
    }
}

// Decides who shows the context menu and returns false when nobody did, upon which mousePressEvent
// clears the selection. A multiple selection and the scan mode go straight to the tool. Otherwise
// the tool's element must lie under the cursor, and if the tool holds none, the first item there
// is selected and its own tool is started.
bool MVCController2d::onContextMenu(MVCViewer2d *view, QMouseEvent *event)
{
    if (!strategy) {
        return false;
    }
    MVCModelBase *m = getModel();
    if (mode == qvdefs::TYPE_SELECT && m && m->isMultiSelection()) {
        return strategy->onContextMenu(view, event);
    }
    const QList<QGBaseItem *> items = view->selectableItemsAt(event->pos());
    std::shared_ptr<Element> element = strategy->getElement();
    if (mode == qvdefs::TYPE_SCAN) {
        const bool result = strategy->onContextMenu(view, event);
        if (result) {
            event->accept();
        }
        return result;
    }
    if (!element && !items.isEmpty()) {
        clearSelection();
        element = view->elementOf(items.first());
        if (!element) {
            return false;
        }
        element->setSelected(true);
        element->setActive(true);
        // This replaces the tool. The loop below then finds the element at once, as it belongs to
        // the first item, and the menu comes from the new tool.
        setMode(element->getType(), element);
        if (m) {
            m->updateElement(element, false);
        }
    }
    for (QGBaseItem *item : items) {
        if (element && view->elementOf(item) == element) {
            // The switch above leaves no tool when the element's type has none.
            if (!strategy) {
                return false;
            }
            const bool result = strategy->onContextMenu(view, event);
            if (result) {
                event->accept();
            }
            return result;
        }
    }
    return false;
}

void MVCController2d::keyPressEvent(MVCViewer2d *view, QKeyEvent *event)
{
    if (!view) {
        return;
    }
    MVCModelBase *m = getModel();
    if (event->matches(QKeySequence::Undo)) {
        qDebug().noquote() << " Contol Z - " << event->type();
        // During a drag the shortcut is swallowed: nothing is undone and the tool does not see the
        // key. Otherwise the code continues after the undo, and the tool receives the key as well.
        if (strategy && strategy->isDragging()) {
            return;
        }
        // The undo step runs in the history dock of the main window.
        if (auto *history = qobject_cast<MVCHistoryViewDock *>(
                ProjectManager::getInstance()->getDock(ProjectManager::DOCK_HISTORY))) {
            history->undoLast();
        }
        event->accept();
    }
    switch (event->key()) {
    case Qt::Key_B:
        if (m) {
            const QList<std::shared_ptr<Element>> tiles = m->getElementsOfType(qvdefs::TYPE_TILE);
            auto first = tiles.isEmpty() ? nullptr : std::dynamic_pointer_cast<ElementTile>(tiles.first());
            if (first) {
                // The first tile decides for all of them, so mixed states become uniform: if the
                // first label is visible, every label is hidden.
                const bool shown = first->isLabelVisible();
                for (const std::shared_ptr<Element> &e : tiles) {
                    if (auto tile = std::dynamic_pointer_cast<ElementTile>(e)) {
                        tile->setLabelVisible(!shown);
                        m->updateElement(tile, false);
                    }
                }
            }
        }
        event->accept();
        break;
    case Qt::Key_L:
    case Qt::Key_P:
    case Qt::Key_T:
        // Layouts and sections, scan positions, tiles: the rows of the main
        // window's visibility editor.
        if (MainWindowServices *window = ProjectManager::getInstance()->getWindowServices()) {
            if (QVisibilityEditor *editor = window->getVisibilityEditor()) {
                editor->onToogleVisibility(event->key() == Qt::Key_L   ? qvdefs::TYPE_SECTION
                                           : event->key() == Qt::Key_P ? qvdefs::TYPE_SCAN
                                                                       : qvdefs::TYPE_TILE);
            }
        }
        event->accept();
        break;
    case Qt::Key_Escape: {
        qDebug().noquote() << "Controller: ESC key";
        if (strategy && strategy->isDragging() && strategy->getElement()) {
            // The local reference keeps the element alive after the tool has let go of it. It is
            // detached from the tool before the model removes it, so setMode stops a tool that no
            // longer holds it. The same kind of tool is then started again, ready for a new
            // element.
            const std::shared_ptr<Element> element = strategy->getElement();
            const int type = element->getType();
            element->setSelected(false);
            element->setActive(false);
            strategy->setElement(nullptr);
            if (m) {
                m->removeElement(element, nullptr, true);
            }
            setMode(type, nullptr);
            event->accept();
        }
        clearSelection();
        event->accept();
        // The tool's own key handler never sees Escape.
        return;
    }
    case Qt::Key_Delete:
        if (!strategy) {
            qDebug().noquote() << " No Stragegy";
            break;
        }
        qDebug().noquote() << "Delete: Current Controller Strat: " << modeName();
        // In select mode nothing is removed here; the key reaches the select tool at the end of
        // this method.
        if (mode == qvdefs::TYPE_SELECT) {
            qDebug().noquote() << "Use Selected to delete Elements";
        } else if (const std::shared_ptr<Element> element = strategy->getElement()) {
            qDebug().noquote() << "Delete Active Element: " << element->typeName();
            // Select mode is entered before the question is asked, so the element stays deselected
            // even if the user declines. The local reference keeps it valid until the removal.
            clearSelection();
            setMode(qvdefs::TYPE_SELECT, nullptr);
            if (element->getFlags() & Element::REMOVEABLE) {
                auto messages = StandardMessages::getInstance();
                messages->showMessage(4096, QApplication::activeWindow());
                if (messages->finalize(4096) == 0x4000) {
                    // Processed data is cleaned up while the element is still in the model, and
                    // only if the setting allows it, which it does not by default.
                    if (ConfigFileHandler::getInstance()->getBool(QStringLiteral("RemoveFilesOnDelete"), false)) {
                        if (auto *job = dynamic_cast<ElementProcessable *>(element.get())) {
                            job->cleanProcessed();
                        }
                    }
                    if (m) {
                        m->removeElement(element, nullptr, true);
                    }
                }
            } else {
                qDebug().noquote() << "Element is not removeable";
            }
            event->accept();
        }
        break;
    case Qt::Key_H:
        // The modifier must be exactly Ctrl; a plain H goes on to the tool.
        if (event->modifiers() == Qt::ControlModifier && strategy && mode != qvdefs::TYPE_SELECT) {
            if (const std::shared_ptr<Element> element = strategy->getElement()) {
                element->setVisible(false);
                clearSelection();
                setMode(qvdefs::TYPE_SELECT, nullptr);
                event->accept();
            }
        }
        break;
    default:
        break;
    }
    // The member is read again because the cases above may have changed the mode, so the key goes
    // to the tool that is current now. That tool may clear the accepted flag, but a flag that was
    // set before the call is restored.
    if (strategy) {
        const bool accepted = event->isAccepted();
        strategy->keyPressEvent(view, event);
        if (accepted) {
            event->accept();
        }
    }
}

void MVCController2d::keyReleaseEvent(MVCViewer2d *view, QKeyEvent *event)
{
    if (strategy) {
        strategy->keyReleaseEvent(view, event);
    }
}
