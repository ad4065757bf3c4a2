// The files shown in views and the project's standard layouts.
#include "ProjectManager.h"

#include "defs/ElementTypes.h"
#include "elements/Element.h"
#include "elements/ElementBaseSection.h"
#include "controller/MVCController2d.h"
#include "defs/EnumTexts.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementTransform.h"
#include "layout/KvoFileHandler.h"
#include "mainwindow/MainWindowQuarvind.h"
#include "matrix/MatPrint.h"
#include "mdi/QCustomMdiArea.h"
#include "mdi/QCustomMdiSubWindow.h"
#include "overlay/QVisibilityEditor.h"
#include "qt3d/MVCViewer3D.h"
#include "qt3d/Qt3DAdvancedWindow.h"
#include "registration/MVCRegistrationView.h"
#include "registration/TransformCalculator.h"
#include "mvc/MVCControllerBase.h"
#include "mvc/MVCModelBase.h"
#include "mvc/MVCViewBase.h"
#include "mvc/ViewStep.h"
#include "util/Timing.h"
#include "viewer2d/MVCViewer2d.h"

#include "messages/MessageCodes.h"
#include "messages/StandardMessages.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QTabBar>

#include <algorithm>

namespace {

// The layout file a window's annotations are written to; empty when the
// window has no layout on disk (nowhere to write, so no failed save).
QString layoutFileOf(const QCustomMdiSubWindow *window)
{
    return window && window->kvoHandler ? window->kvoHandler->getFilePath() : QString();
}

// The path comes in by value, so the replacement works on a private copy. Each access to openFiles
// goes through here, which makes "C:\plans\a.kvo" and "C:/plans/a.kvo" one key; upper and lower
// case stay distinct.
QString slashed(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace

bool ProjectManager::isFileOpen(const QString &path) const
{
    // An entry added without a window counts as open until removeOpenFile. An entry added with one
    // stops counting as soon as the QPointer turns null, even though it still sits in the hash.
    const auto it = openFiles.constFind(slashed(path));
    // The entry of a window lasts as long as the window.
    return it != openFiles.constEnd() && (!it->windowed || it->window);
}

// Returns false when the file is already open and leaves the earlier owner's entry untouched.
bool ProjectManager::addOpenFile(const QString &path, QObject *window)
{
    if (isFileOpen(path)) {
        return false;
    }
    // The insert also replaces a stale entry whose window is gone. The flag is stored next to the
    // pointer because a null QPointer alone can't tell "never had a window" from "window
    // destroyed".
    openFiles.insert(slashed(path), OpenFile{QPointer<QObject>(window), window != nullptr});
    return true;
}

bool ProjectManager::removeOpenFile(const QString &path)
{
    // The state has to be read before the removal. A stale entry is dropped as well, but the
    // caller gets false for it.
    const bool open = isFileOpen(path);
    openFiles.remove(slashed(path));
    return open;
}

// Gives the first standard section in the model's order whose view direction equals the
// projection, or null when there is no model or no match.
std::shared_ptr<Element> ProjectManager::getStandardLayout(int projection) const
{
    if (!model) {
        return nullptr;
    }
    for (const auto &element : model->getElements(false)) {
        const auto *layout = dynamic_cast<const ElementBaseSection *>(element.get());
        if (layout && layout->isStandardView() && layout->getViewDirection() == projection) {
            return element;
        }
    }
    return nullptr;
}

namespace {

MVCViewBase *viewOf(QMdiSubWindow *window)
{
    // The cast goes across from QWidget to the view interface, so it yields null for a window
    // without a widget and for a widget that is no view. Callers have to test the result.
    return window ? dynamic_cast<MVCViewBase *>(window->widget()) : nullptr;
}

// The one registration editor window, made, connected and filled on the
// first call; later calls activate it.
MVCViewBase *openRegistrationEditor(ProjectManager *manager, MVCModelBase *refreshFrom)
{
    MainWindowQuarvind *mainWindow = manager->getMainWindow();
    QCustomMdiArea *area = mainWindow ? mainWindow->getMdiArea() : nullptr;
    MVCModelBase *model = manager->getMVCModel();
    if (!area || !model) {
        qWarning().noquote() << "ProjectManager::getSingletonView: no project window for the registration editor";
        return nullptr;
    }
    // The events run below (the editor's first paint) let no close or
    // opening in that would take the editor or the model away.
    const ViewStep step;
    // A registration window whose widget is not a view is passed over, and a new editor is then
    // made.
    for (QCustomMdiSubWindow *window : manager->getViews(MVCViewBase::WTYPE_REG_SPLIT)) {
        if (MVCViewBase *view = viewOf(window)) {
            area->setActiveSubWindow(window);
            return view;
        }
    }
    // refreshFrom only chooses the model whose updateElements runs at the end. The registration
    // itself goes through the project's model in either case.
    MVCModelBase *refresh = refreshFrom ? refreshFrom : model;
    const std::shared_ptr<ElementRegistration> registration = manager->getRegistrationElement();
    auto *window = new QCustomMdiSubWindow(mainWindow);
    window->setObjectName(QStringLiteral("Registration Editor"));
    auto *editor = new MVCRegistrationView(window);
    window->setWindowTitle(editor->windowTitle());
    area->addSubWindow(window);
    area->setActiveSubWindow(window);
    // The widget must be in place before addView, which finds the view through window->widget()
    // and does nothing without one. The view type is what getViews looks for on the next call, so
    // without it a second editor would be made.
    window->setWidget(editor);
    window->setViewType(MVCViewBase::WTYPE_REG_SPLIT);
    // Controller, registration on the model and the editor's setModel.
    manager->addView(window);
    window->show();
    QCoreApplication::processEvents();
    // The registration with its groups, scans and features fills the
    // editor and its graph; then every view takes the model's elements.
    if (registration) {
        model->updateElement(registration, true);
    }
    // This comes after the registration update, and the second processEvents then lets the pending
    // updates be handled before the caller gets the editor.
    refresh->updateElements({}, false);
    QCoreApplication::processEvents();
    return editor;
}

// The one transform calculator window, made on the first call; later calls
// activate it.
MVCViewBase *openTransformCalculator(ProjectManager *manager)
{
    MainWindowQuarvind *mainWindow = manager->getMainWindow();
    QCustomMdiArea *area = mainWindow ? mainWindow->getMdiArea() : nullptr;
    if (!area || !manager->getMVCModel()) {
        qWarning().noquote() << "ProjectManager::getSingletonView: no project window for the transform calculator";
        return nullptr;
    }
    // The search goes by view type, so the setViewType below is what keeps this to one calculator.
    for (QCustomMdiSubWindow *window : manager->getViews(MVCViewBase::WTYPE_TRANSFORM)) {
        if (MVCViewBase *view = viewOf(window)) {
            area->setActiveSubWindow(window);
            return view;
        }
    }
    auto *window = new QCustomMdiSubWindow(mainWindow);
    window->setObjectName(QStringLiteral("Transform Calculator"));
    auto *calculator = new TransformCalculator(window);
    window->setWindowTitle(calculator->windowTitle());
    area->addSubWindow(window);
    // As with the registration editor, the widget is set before addView, since an empty window
    // would be left without controller and model.
    window->setWidget(calculator);
    window->setViewType(MVCViewBase::WTYPE_TRANSFORM);
    area->setActiveSubWindow(window);
    // Controller, registration on the model and the view's setModel.
    manager->addView(window);
    window->show();
    return calculator;
}

} // namespace

void ProjectManager::onAlign()
{
    qDebug().noquote() << "ProjectManager::onAlign";
}

// Opens or activates the one window of the requested kind. The VIEW_ constants name the request,
// while the WTYPE_ constants mark the windows. refreshFrom matters to the registration editor
// alone. Null means an unsupported kind or no project window, so callers must check.
MVCViewBase *ProjectManager::getSingletonView(int viewType, MVCModelBase *refreshFrom)
{
    if (viewType == qvdefs::VIEW_3DVIEW) {
        return open3DView();
    }
    if (viewType == qvdefs::VIEW_REG_SPLIT) {
        return openRegistrationEditor(this, refreshFrom);
    }
    if (viewType == qvdefs::VIEW_TRANSFORM) {
        return openTransformCalculator(this);
    }
    qWarning().noquote() << "ProjectManager::getSingletonView" << " Not supported" << viewType;
    return nullptr;
}

// ------------------------------------------------------------ view windows

namespace {

QList<QCustomMdiSubWindow *> projectWindows(MainWindowQuarvind *window)
{
    QList<QCustomMdiSubWindow *> result;
    QCustomMdiArea *area = window ? window->getMdiArea() : nullptr;
    if (!area) {
        return result;
    }
    // Creation order is part of the contract: viewPlace hands out indexes into this list and
    // moveViewTo applies them to the area's own creation order. The two agree as long as the area
    // holds QCustomMdiSubWindow objects only.
    for (QMdiSubWindow *sub : area->subWindowList(QMdiArea::CreationOrder)) {
        if (auto *custom = qobject_cast<QCustomMdiSubWindow *>(sub)) {
            result.append(custom);
        }
    }
    return result;
}

} // namespace

MVCViewBase *ProjectManager::open3DView()
{
    // Held until the return, so that a close asked for through onCloseViewAsked in the meantime is
    // put off.
    const ViewStep step;
    QCustomMdiArea *area = mainWindow ? mainWindow->getMdiArea() : nullptr;
    if (!area || !model) {
        qWarning().noquote() << "ProjectManager::getSingletonView: no project window for the 3D view";
        return nullptr;
    }
    for (QCustomMdiSubWindow *window : getViews(MVCViewBase::WTYPE_3DVIEW)) {
        if (MVCViewBase *view = viewOf(window)) {
            area->setActiveSubWindow(window);
            return view;
        }
    }
    auto *window = new QCustomMdiSubWindow(mainWindow.data());
    window->setObjectName(QStringLiteral("3D View"));
    auto *viewer = new MVCViewer3D(window);
    viewer->setControlOverlay(true);
    viewer->setPointCloudManager(true);
    window->setWindowTitle(viewer->windowTitle());
    area->addSubWindow(window);
    window->setWidget(viewer);
    window->setViewType(MVCViewBase::WTYPE_3DVIEW);
    area->setActiveSubWindow(window);
    // The viewer is connected before the registration is updated below, so it is already
    // registered with the model when that update goes out. homeView comes last, after the update.
    connectView(viewer);
    window->show();
    adjustGrid();
    if (const std::shared_ptr<Element> registration = getRegistrationElement()) {
        model->updateElement(registration, true);
    }
    viewer->homeView(Qt3DViewerBase::HOME_ALL);
    return viewer;
}

// Ties a view to the project: controller first, then registration with the model, then setModel.
// Without a model the view still gets its controller, and without a controller it gets null and is
// not attached.
void ProjectManager::connectView(MVCViewBase *view)
{
    MVCControllerBase *base = controllerBase();
    view->setController(base);
    if (model) {
        model->registerView(view);
        view->setModel(model);
    }
    if (auto *widget = dynamic_cast<QWidget *>(view)) {
        if (base) {
            base->attachView(widget);
        }
        // The cursor is set on the viewport because that child widget is the one under the mouse
        // in a scroll area. A viewer opened in the middle of a mode thus shows that mode's cursor
        // at once.
        if (auto *viewer = qobject_cast<MVCViewer2d *>(widget); viewer && controller) {
            viewer->viewport()->setCursor(controller->getCursor());
        }
    }
}

void ProjectManager::addView(QCustomMdiSubWindow *window)
{
    if (MVCViewBase *view = viewOf(window)) {
        connectView(view);
    }
}

// Has two endings. A finished standard view is taken out of the area and hidden but stays in
// standardViews, so its annotations are still saved later. Any other view is unregistered, saved,
// released from openFiles and deleted. A failed save does not stop the close; onCloseViewAsked is
// the entry that refuses instead.
void ProjectManager::closeView(QCustomMdiSubWindow *window)
{
    if (!window || !mainWindow || !mainWindow->getVisibilityEditor()) {
        return;
    }
    // A message below runs an event loop: the closes and job reports it lets
    // in wait for this step, and the window is watched all the same.
    const ViewStep step;
    const QPointer<QCustomMdiSubWindow> alive(window);
    window->hide();
    if (MVCControllerBase *base = controllerBase()) {
        // Selection and mode are reset while the view still exists and is attached, before
        // anything below takes it apart.
        base->clearSelection();
        base->setMode(qvdefs::TYPE_SELECT, nullptr);
    }
    if (auto *jobEditor = dynamic_cast<MVCViewBase *>(dockLookup ? dockLookup(DOCK_JOBEDITOR) : nullptr)) {
        jobEditor->clearViewBase();
    }
    // The visibility editor belongs to the main window but may sit inside the closing view's
    // widget. Qt deletes children with their parent, so it is detached first; otherwise it would
    // go down with this view.
    QWidget *editor = mainWindow->getVisibilityEditor();
    if (editor && editor->parentWidget() && editor->parentWidget() == window->widget()) {
        editor->setParent(nullptr);
        editor->hide();
    }
    MVCViewBase *view = viewOf(window);
    // This shared pointer must live to the end of the method. The save below may take the element
    // out of the model, and processable is a raw pointer into it that is used again afterwards for
    // the output file.
    const std::shared_ptr<Element> base = view ? view->getBaseElement() : nullptr;
    auto *processable = dynamic_cast<ElementProcessable *>(base.get());
    QCustomMdiArea *area = mainWindow->getMdiArea();

    // Both conditions are needed: a standard view whose job is not done takes the other branch and
    // is deleted. onCloseViewAsked tests the same condition to decide whether to save first, so
    // the two must change together.
    if (window->getViewType() == MVCViewBase::WTYPE_STANDARD && processable
        && processable->getProcessStatus() == ElementProcessable::JOB_DONE) {
        qDebug().noquote() << "Close standard view (onyl window): " << qvdefs::projection2QString(base->getProjection());
        if (area) {
            area->removeSubWindow(window, false);
        }
        if (alive) {
            window->setVisible(false);
        }
    } else {
        if (view) {
            // The view leaves the model and the controller before saveElements is told to remove
            // its elements.
            if (model) {
                model->unregisterView(view);
            }
            if (MVCControllerBase *c = controllerBase()) {
                c->detachView(window->widget());
            }
        }
        const QString file = layoutFileOf(window);
        // The path is taken before the save, and an empty one keeps a window without a layout from
        // raising the message, since saveElements also returns false when no model is open.
        if (!saveElements(window, true) && !file.isEmpty()) {
            // Closed by the program (a job computing the layout again): the
            // user is told which layout file did not take the annotations.
            StandardMessages::getInstance()->showMessage(kMessageNotWritten, mainWindow.data(), {QVariant(file)});
        }
        // The message may have let the window be destroyed, and everything below dereferences it.
        if (!alive) {
            return;
        }
        // A view can hold two entries in openFiles, its layout file and its job's output file.
        // Both have to go, or isFileOpen may keep reporting the file as open. Only a missing
        // layout entry is logged.
        if (window->kvoHandler && !removeOpenFile(window->kvoHandler->getFilePath())) {
            qDebug().noquote() << "File was not locked: " << window->kvoHandler->getFilePath();
        }
        if (processable) {
            removeOpenFile(processable->getOutputFile());
        }
        // Taken off the list so that unsavedLayouts and getViews no longer see a window about to
        // be deleted.
        standardViews.removeOne(window);
        if (auto *viewer3d = qobject_cast<Qt3DViewerBase *>(window->widget())) {
            // The renderer's outstanding calls are delivered while the viewer still exists, before
            // the window is removed.
            viewer3d->window->deliverRendererCalls();
        }
        if (area) {
            area->removeSubWindow(window, true);
        } else {
            window->deleteLater();
        }
    }
}

// The close as asked for by the user: it saves first without removing elements, and a failed save
// leaves the view open with its annotations in the model. Only then does closeView run, which
// saves again and removes them.
void ProjectManager::onCloseViewAsked(QCustomMdiSubWindow *window)
{
    if (!window) {
        return;
    }
    // Asked for while another step holds the views, the close comes once it
    // has ended, if the window is still there.
    if (ViewStep::busy()) {
        // The whole method is called again rather than closeView, because job status, base element
        // and file may have changed by then.
        ViewStep::later(window, QStringLiteral("close the view %1").arg(window->windowTitle()),
                        [this, window] { onCloseViewAsked(window); });
        return;
    }
    MVCViewBase *view = viewOf(window);
    const std::shared_ptr<Element> base = view ? view->getBaseElement() : nullptr;
    const auto *processable = dynamic_cast<const ElementProcessable *>(base.get());
    // A finished standard view is only hidden: its annotations are written
    // with the project's.
    const bool hidden = window->getViewType() == MVCViewBase::WTYPE_STANDARD && processable &&
                        processable->getProcessStatus() == ElementProcessable::JOB_DONE;
    const QString file = layoutFileOf(window);
    // Without a model saveElements returns false, so the model is tested first; otherwise such a
    // window could not be closed. The same goes for a window without a layout file.
    if (!hidden && model && !file.isEmpty() && !saveElements(window, false)) {
        reportUnsavedLayouts({file}, mainWindow.data());
        return;
    }
    closeView(window);
}

void ProjectManager::closeView(const QString &file)
{
    qDebug().noquote() << "***";
    qDebug().noquote() << "Close View: " << file;
    qDebug().noquote() << "***";
    // An unknown file gives a null window, which the other overload ignores.
    closeView(getSubWindow(file));
}

// Closes in two passes: closeView for the windows in the area, then full destruction of the
// standard views that closeView only hid. removeElements applies to the second pass alone, as
// closeView passes true by itself.
bool ProjectManager::closeAllViews(bool removeElements)
{
    const ViewStep step;
    QCustomMdiArea *area = mainWindow ? mainWindow->getMdiArea() : nullptr;
    // The earlier blocking state is kept and put back at the end, so a caller that had already
    // blocked the area's signals finds them still blocked.
    const bool blocked = area ? area->blockSignals(true) : false;
    // A message of a close runs an event loop: each window is watched.
    QList<QPointer<QCustomMdiSubWindow>> windows;
    for (QCustomMdiSubWindow *window : projectWindows(mainWindow.data())) {
        window->hide();
        windows << window;
    }
    for (const QPointer<QCustomMdiSubWindow> &window : qAsConst(windows)) {
        if (window) {
            closeView(window.data());
        }
    }
    // A copy is walked, so changes to standardViews during the loop can't upset the iteration.
    // Views that the first pass deleted are no longer in it.
    const QList<QPointer<QCustomMdiSubWindow>> standards(standardViews.begin(), standardViews.end());
    for (const QPointer<QCustomMdiSubWindow> &window : standards) {
        if (!window) {
            continue;
        }
        MVCViewBase *view = viewOf(window.data());
        // The view's own model is used here rather than the manager's member, so the view is
        // unregistered from the model it was actually given.
        if (view && view->getModel()) {
            view->getModel()->unregisterView(view);
            if (MVCControllerBase *c = controllerBase()) {
                c->detachView(window->widget());
            }
        }
        saveElements(window.data(), removeElements);
        if (window->kvoHandler && !removeOpenFile(window->kvoHandler->getFilePath())) {
            qDebug().noquote() << " KVO File was not locked: " << window->kvoHandler->getFilePath();
        }
        const std::shared_ptr<Element> base = view ? view->getBaseElement() : nullptr;
        if (const auto *processable = dynamic_cast<const ElementProcessable *>(base.get())) {
            removeOpenFile(processable->getOutputFile());
        }
        const QPointer<QWidget> widget = window->widget();
        // The qualified call runs the QMdiSubWindow version directly. Once detached, the widget is
        // no longer the window's to delete, hence the explicit delete before that of the window;
        // deleting a null QPointer's data does nothing.
        window->QMdiSubWindow::setWidget(nullptr);
        delete widget.data();
        delete window.data();
    }
    standardViews.clear();
    if (area) {
        area->blockSignals(blocked);
    }
    return true;
}

// Finds panorama windows by object name and others by the path of their layout file; the first
// match in creation order wins. Only windows in the area are searched, not standard views that
// were taken out of it.
QCustomMdiSubWindow *ProjectManager::getSubWindow(const QString &file) const
{
    // Only the last suffix is cut: "/a/room.v2.kvo" gives "room.v2", which is what a panorama
    // window's object name must equal.
    const QString base = QFileInfo(file).completeBaseName();
    for (QCustomMdiSubWindow *window : projectWindows(mainWindow.data())) {
        const int type = window->getViewType();
        if ((type == MVCViewBase::WTYPE_2DPANO || type == MVCViewBase::WTYPE_3DPANO) && window->objectName() == base) {
            return window;
        }
        // The paths are compared as plain strings without slashed(), so the caller has to pass the
        // spelling that getFilePath returns.
        if (window->kvoHandler && window->kvoHandler->getFilePath() == file) {
            return window;
        }
    }
    return nullptr;
}

// The result can be handed to moveViewTo later; -1 means the file has no window and is refused
// there.
int ProjectManager::viewPlace(const QString &file) const
{
    QCustomMdiSubWindow *window = getSubWindow(file);
    return window ? projectWindows(mainWindow.data()).indexOf(window) : -1;
}

void ProjectManager::moveViewTo(const QString &file, int place)
{
    QCustomMdiArea *area = mainWindow ? mainWindow->getMdiArea() : nullptr;
    // Tabs exist in tabbed mode only, and a negative place is the "no window" answer of viewPlace.
    if (!area || area->viewMode() != QMdiArea::TabbedView || place < 0) {
        return;
    }
    const QList<QMdiSubWindow *> windows = area->subWindowList(QMdiArea::CreationOrder);
    const int from = windows.indexOf(getSubWindow(file));
    // The area keeps one tab per window, in the order of its windows; moving
    // the tab moves the window in that order too.
    QTabBar *tabs = area->findChild<QTabBar *>(QString(), Qt::FindDirectChildrenOnly);
    // A file without a window gives index -1. The tab bar is looked for among direct children so
    // that one inside a view is not taken by mistake, and the counts must match because window
    // indexes are used as tab indexes.
    if (from < 0 || !tabs || tabs->count() != windows.size()) {
        return;
    }
    // With three windows left, a remembered place of 5 becomes min(5, 2) = 2, the last tab.
    const int to = std::min(place, int(windows.size()) - 1);
    if (from != to) {
        tabs->moveTab(from, to);
    }
}

QCustomMdiSubWindow *ProjectManager::activeView() const
{
    QCustomMdiArea *area = mainWindow ? mainWindow->getMdiArea() : nullptr;
    // The current window, also while another top-level window (a message)
    // is the active one.
    return area ? area->currentSubWindow() : nullptr;
}

void ProjectManager::activateView(QCustomMdiSubWindow *window)
{
    QCustomMdiArea *area = mainWindow ? mainWindow->getMdiArea() : nullptr;
    // Keeps a window that is not in the area, such as a finished standard view, from being
    // activated.
    if (!area || !window || !area->subWindowList().contains(window)) {
        return;
    }
    area->setActiveSubWindow(window);
}

QList<QCustomMdiSubWindow *> ProjectManager::getViews(int viewType) const
{
    QList<QCustomMdiSubWindow *> result;
    // Standard views come from their own list because a finished one is no longer in the area
    // after its close. Entries whose window has been destroyed are skipped.
    if (viewType == MVCViewBase::WTYPE_STANDARD) {
        for (const auto &window : standardViews) {
            if (window) {
                result.append(window.data());
            }
        }
        return result;
    }
    for (QCustomMdiSubWindow *window : projectWindows(mainWindow.data())) {
        if (window->getViewType() == viewType) {
            result.append(window);
        }
    }
    return result;
}

void ProjectManager::addStandardView(QCustomMdiSubWindow *window)
{
    if (window) {
        // There is no check for duplicates, and closeView removes one entry only, so each window
        // should be added once.
        standardViews.append(window);
    }
}

bool ProjectManager::saveElements(QCustomMdiSubWindow *window, bool removeElements)
{
    // The model is tested first, so false comes back even for a window with no layout. With a
    // model, a window without a handler counts as saved, as there is nothing to write.
    if (!model) {
        qWarning() << "Warning: ProjectManager::saveElements without an open project";
        return false;
    }
    if (!window || !window->kvoHandler) {
        return true;
    }
    return saveElements(window->kvoHandler, viewOf(window), removeElements);
}

bool ProjectManager::saveAllElements(bool removeElements)
{
    return unsavedLayouts(removeElements).isEmpty();
}

// Saves each window and returns the files that failed. One failure does not stop the rest, so an
// empty list means no layout with a file was left unwritten.
QStringList ProjectManager::unsavedLayouts(bool removeElements)
{
    TicTocHelper timer(QStringLiteral("Save all elements in Open KVO files"));
    // The windows of the area and the standard views (also those whose
    // window the user closed: their annotations stay in the project).
    QList<QCustomMdiSubWindow *> windows = projectWindows(mainWindow.data());
    for (const QPointer<QCustomMdiSubWindow> &standard : qAsConst(standardViews)) {
        // A standard view still shown in the area is in both lists; the check keeps it from being
        // saved twice.
        if (standard && !windows.contains(standard.data())) {
            windows.append(standard.data());
        }
    }
    QStringList failed;
    for (QCustomMdiSubWindow *window : qAsConst(windows)) {
        // A handler without a file (no layout on disk) has nowhere to write.
        const QString file = layoutFileOf(window);
        if (!saveElements(window, removeElements) && !file.isEmpty()) {
            failed << file;
        }
    }
    return failed;
}

// True means there were failures and the user has been told, so a caller can use the result to
// stop what it was doing.
bool ProjectManager::reportUnsavedLayouts(const QStringList &failed, QWidget *parent)
{
    if (failed.isEmpty()) {
        return false;
    }
    qWarning().noquote() << "ProjectManager: the annotations could not be written to" << failed.join(QStringLiteral(", "));
    StandardMessages::getInstance()->showMessage(kMessageLayoutsNotSaved, parent, {QVariant(failed)});
    return true;
}

void ProjectManager::showStartPage()
{
    QCustomMdiArea *area = mainWindow ? mainWindow->getMdiArea() : nullptr;
    if (!area) {
        return;
    }
    area->setBackground(QBrush(QColor(53, 53, 53)));
    area->showStartPage(true);
}

// ---------------------------------------------- user coordinate system

namespace {

// Plan views of the standard and layout kinds.
QList<MVCViewer2d *> planViewers(MainWindowQuarvind *window)
{
    QList<MVCViewer2d *> result;
    for (QCustomMdiSubWindow *sub : projectWindows(window)) {
        auto *viewer = qobject_cast<MVCViewer2d *>(sub->widget());
        if (!viewer) {
            continue;
        }
        const int type = viewer->getViewType();
        if (type != MVCViewBase::WTYPE_STANDARD && type != MVCViewBase::WTYPE_LAYOUT) {
            continue;
        }
        const auto element = viewer->getBaseElement();
        // Projection 1 is the one taken as plan; viewers without a base element are left out.
        if (element && element->getProjection() == 1) {
            result.append(viewer);
        }
    }
    return result;
}

} // namespace

// With toggle set, enable is ignored and each viewer flips its own state, so one on and one off
// become off and on. Otherwise only viewers whose state differs are changed, and the others keep
// their current zoom and position.
void ProjectManager::enableUCS(bool enable, bool toggle)
{
    for (MVCViewer2d *viewer : planViewers(mainWindow.data())) {
        if (toggle) {
            qDebug().noquote() << "Toogle UCS: from " << viewer->isUCSEnabled() << " to " << !viewer->isUCSEnabled();
            viewer->setUCSEnabled(!viewer->isUCSEnabled());
            viewer->fitInView();
        } else if (viewer->isUCSEnabled() != enable) {
            viewer->setUCSEnabled(enable);
            viewer->fitInView();
        }
    }
}

// Uses the first transform in the model. False means no model or no transform; true is returned
// even if no plan viewer is open or the matrix is not 4x4.
bool ProjectManager::onSetUCS()
{
    TicTocHelper timer(QStringLiteral("ProjectManager::onSetUCS"));
    if (!model) {
        return false;
    }
    const auto transforms = model->getElementsOfType(qvdefs::TYPE_TRANSFORM);
    const auto transform = transforms.isEmpty() ? nullptr : std::dynamic_pointer_cast<ElementTransform>(transforms.first());
    if (!transform) {
        return false;
    }
    for (MVCViewer2d *viewer : planViewers(mainWindow.data())) {
        const cv::Mat_<double> m = transform->getDerivedMotion();
        if (m.rows != 4 || m.cols != 4) {
            continue;
        }
        cv::printMatrix(m, QStringLiteral("Set UCS"), 6);
        viewer->setUCSEnabled(true);
        // QTransform multiplies row vectors, so the upper 2x2 block goes in transposed, followed
        // by the x and y shift; the z parts are dropped. With m(0,0)=0, m(0,1)=-1, m(1,0)=1,
        // m(1,1)=0 and a shift of (5, 2), the point (3, 0) maps to (0+5, 3+2) = (5, 5), as the
        // matrix itself would give.
        viewer->setUCSTransform(QTransform(m(0, 0), m(1, 0), m(0, 1), m(1, 1), m(0, 3), m(1, 3)));
        viewer->fitInView();
    }
    return true;
}
