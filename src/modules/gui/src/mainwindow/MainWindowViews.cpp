// The view windows of the main window: the panorama window of a scan, the
// window that shows a file, the view-mode entries and the window's resize.
#include "mainwindow/MainWindowQuarvind.h"

#include "ProjectManager.h"
#include "controller/MVCController2d.h"
#include "defs/ElementTypes.h"
#include "mdi/QCustomMdiArea.h"
#include "mdi/QCustomMdiSubWindow.h"
#include "messages/StandardMessages.h"
#include "mvc/MVCModelBase.h"
#include "platform/TaskbarProgress.h"
#include "mvc/ViewStep.h"
#include "controller/Strategy.h"
#include "qt3d/MVCPanoViewer3D.h"
#include "task/PanoTask.h"
#include "viewer2d/MVCPanoViewer2d.h"

#include "elements/ElementScan.h"
#include "layout/KvoFileHandler.h"
#include "util/Timing.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDockWidget>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace {

bool isSheetView(int type)
{
    return type == MVCViewBase::WTYPE_STANDARD || type == MVCViewBase::WTYPE_LAYOUT
           || type == MVCViewBase::WTYPE_CYLINDRICALSECTION || type == MVCViewBase::WTYPE_POLYSECTION
           || type == MVCViewBase::WTYPE_CURVESECTION;
}

bool isPanoramaView(int type)
{
    return type == MVCViewBase::WTYPE_2DPANO || type == MVCViewBase::WTYPE_3DPANO;
}

std::shared_ptr<Element> baseOf(QCustomMdiSubWindow *window)
{
    auto *view = window ? dynamic_cast<MVCViewBase *>(window->widget()) : nullptr;
    return view ? view->getBaseElement() : nullptr;
}

bool panoTaskRunning()
{
    return PanoTask::instance()->isRunning();
}

} // namespace

QCustomMdiSubWindow *MainWindowQuarvind::panoramaWindowOf(const std::shared_ptr<ElementScan> &scan)
{
    QCustomMdiArea *area = getMdiArea();
    if (!area || !scan) {
        return nullptr;
    }
    for (QMdiSubWindow *sub : area->subWindowList(QMdiArea::CreationOrder)) {
        auto *window = qobject_cast<QCustomMdiSubWindow *>(sub);
        if (window && isPanoramaView(window->getViewType()) && baseOf(window) == scan) {
            return window;
        }
    }
    return nullptr;
}

QCustomMdiSubWindow *MainWindowQuarvind::raiseViewFile(const QString &file)
{
    bool raise = true;
    if (MVCController2d *controller = ProjectManager::getInstance()->getMVCController2d()) {
        std::shared_ptr<Strategy> strategy = controller->getStrategy();
        if (strategy && strategy->getMode() != qvdefs::TYPE_SELECT && strategy->isDragging()) {
            qDebug().noquote() << "***** Dont Raise" << controller << strategy.get()
                               << (strategy->getMode() != qvdefs::TYPE_SELECT)
                               << strategy->isDragging();
            raise = false;
        }
    }
    QCustomMdiArea *area = getMdiArea();
    // An empty name is no file: it would match every view without one.
    if (!area || file.isEmpty()) {
        return nullptr;
    }
    for (QMdiSubWindow *sub : area->subWindowList(QMdiArea::CreationOrder)) {
        auto *window = qobject_cast<QCustomMdiSubWindow *>(sub);
        if (!window) {
            continue;
        }
        const int type = window->getViewType();
        bool match = false;
        if (isSheetView(type)) {
            match = window->kvoHandler && window->kvoHandler->getFilePath() == file;
        } else if (isPanoramaView(type)) {
            const auto *scan = dynamic_cast<const ElementProcessable *>(baseOf(window).get());
            match = scan && scan->getOutputFile() == file;
        }
        if (!match) {
            continue;
        }
        if (raise) {
            area->setActiveSubWindow(window);
            window->raise();
            window->setFocus(Qt::OtherFocusReason);
        }
        return window;
    }
    return nullptr;
}

void MainWindowQuarvind::openSinglePanoView(std::shared_ptr<ElementScan> scan)
{
    if (!scan || (scan->getRegStatus() & ElementScan::REG_UNIMPORTED)) {
        qWarning().noquote() << "MainWindowQuarvind::openSinglePanoView" << " Can not open Scan because not imported";
        return;
    }
    // The scan's view is made and filled as one step: the closes and
    // openings its messages let in wait for it.
    const ViewStep step;
    std::shared_ptr<ProjectManager> manager = ProjectManager::getInstance();
    const QString file = scan->getOutputFile();
    // A scan without output file is known by its window alone.
    const bool open = file.isEmpty() ? panoramaWindowOf(scan) != nullptr : manager->isFileOpen(file);
    if (open) {
        QCustomMdiSubWindow *window = file.isEmpty() ? panoramaWindowOf(scan) : raiseViewFile(file);
        if (window && file.isEmpty()) {
            if (QCustomMdiArea *area = getMdiArea()) {
                area->setActiveSubWindow(window);
            }
            window->raise();
        }
        const int type = window ? window->getViewType() : 0;
        qDebug().noquote() << "Pano2D/3D: " << (type == MVCViewBase::WTYPE_2DPANO) << (type == MVCViewBase::WTYPE_3DPANO);
        if (!window) {
            return;
        }
        const bool planar = scan->isOpenPlanar();
        if ((planar && type == MVCViewBase::WTYPE_3DPANO) || (!planar && type == MVCViewBase::WTYPE_2DPANO)) {
            qDebug().noquote() << "Change pano view mode (close/open)";
            manager->closeView(window);
            openSinglePanoView(scan);
        }
        return;
    }
    qDebug().noquote() << "Open Single Pano View: Is Planar: " << scan->isOpenPlanar();
    // Unordered point data has no single scan position and no panorama.
    if (!scan->isRectLinear()) {
        StandardMessages::getInstance()->showMessage(249, QApplication::activeWindow());
        return;
    }
    if (panoTaskRunning()) {
        StandardMessages::getInstance()->showMessage(204, QApplication::activeWindow());
        return;
    }
    QCustomMdiArea *area = getMdiArea();
    if (!area) {
        return;
    }
    auto *window = new QCustomMdiSubWindow(this);
    window->setObjectName(scan->getName());
    window->setWindowTitle(scan->getName());
    MVCModelBase *model = manager->getMVCModel();
    const QList<std::shared_ptr<Element>> scans =
        model ? model->getElementsOfType(qvdefs::TYPE_SCAN) : QList<std::shared_ptr<Element>>();

    // The viewer goes into its window, shown and registered, before the scan
    // is opened in it.
    auto place = [&](QWidget *viewer) {
        area->addSubWindow(window);
        area->setActiveSubWindow(window);
        window->setWidget(viewer);
        manager->addView(window);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    };
    bool opened = false;
    if (scan->isOpenPlanar()) {
        TicTocHelper timer(QStringLiteral("Open Pano 2d"));
        auto *viewer = new MVCPanoViewer2d(window);
        place(viewer);
        opened = viewer->openScan(scan);
        viewer->fitInView();
        for (const std::shared_ptr<Element> &other : scans) {
            viewer->updateElement(other);
        }
    } else {
        TicTocHelper timer(QStringLiteral("Open Pano 3d"));
        auto *viewer = new MVCPanoViewer3D(window);
        place(viewer);
        opened = viewer->openScan(scan);
        for (const std::shared_ptr<Element> &other : scans) {
            viewer->updateElement(other);
        }
        for (const std::shared_ptr<Element> &child : scan->getChildren(qvdefs::TYPE_ABSTRACT, true)) {
            viewer->updateElement(child);
        }
        viewer->updateViewInfo();
    }
    if (opened) {
        if (!file.isEmpty()) {
            manager->addOpenFile(file, window);
        }
    } else {
        manager->closeView(window);
    }
    if (model) {
        model->updateElement(scan, false);
    }
}

void MainWindowQuarvind::onViewModeChanged(int mode)
{
    QAction *tabbed = act("actionMenuTabbedView");
    QAction *tiled = act("actionMenuTiledView");
    QAction *button = act("actionTileView");
    if (!tabbed || !tiled || !button) {
        return;
    }
    const bool tabbedBlocked = tabbed->blockSignals(true);
    const bool tiledBlocked = tiled->blockSignals(true);
    if (mode == 1) {
        button->setIcon(tiled->icon());
        button->setText(tr("Tiled View"));
        tabbed->setChecked(true);
        tiled->setChecked(false);
    } else if (mode == 0) {
        button->setIcon(tabbed->icon());
        button->setText(tr("Tabbed View"));
        tabbed->setChecked(false);
        tiled->setChecked(true);
    }
    tabbed->blockSignals(tabbedBlocked);
    tiled->blockSignals(tiledBlocked);
    // Every window has another size now (a tab fills the area, a tile shares
    // it): the sheets are fitted into their windows again, the whole sheet
    // where the view still shows the fit it opened with.
    if (QCustomMdiArea *area = getMdiArea()) {
        for (QMdiSubWindow *sub : area->subWindowList(QMdiArea::CreationOrder)) {
            if (auto *viewer = qobject_cast<MVCViewer2d *>(sub->widget())) {
                if (viewer->showsOpeningFit()) {
                    viewer->fitSheetInView();
                } else {
                    viewer->fitInView();
                }
            }
        }
    }
}

void MainWindowQuarvind::resizeEvent(QResizeEvent *event)
{
    if (QCustomMdiArea *area = getMdiArea()) {
        area->tileSubWindows();
    }
    if (!getTaskbarProgress()) {
        auto *progress = new TaskbarProgress(this);
        progress->setValue(0);
        progress->setMaximum(100);
        setTaskbarProgress(progress);
    }
    MainWindow::resizeEvent(event);
    fitRightDocks();
}

void MainWindowQuarvind::shareRightDocks()
{
    auto *editor = qobject_cast<QDockWidget *>(docks.value(JobEditorDock));
    auto *list = qobject_cast<QDockWidget *>(docks.value(JobListDock));
    auto sharesArea = [this](QDockWidget *dock) {
        return dock && !dock->isHidden() && !dock->isFloating() && dockWidgetArea(dock) == Qt::RightDockWidgetArea;
    };
    if (!sharesArea(editor) || !sharesArea(list) || tabifiedDockWidgets(editor).contains(list)) {
        return;
    }
    const int total = editor->height() + list->height();
    if (editor->height() * 3 >= total * 2) {
        return;
    }
    resizeDocks({editor, list}, {total * 2 / 3, total - total * 2 / 3}, Qt::Vertical);
}

void MainWindowQuarvind::fitIntoScreen()
{
    QScreen *screen = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
    // A full-screen window covers the screen by definition.
    if (!screen || isFullScreen()) {
        return;
    }
    const QRect room = screen->availableGeometry();
    const QRect frame = frameGeometry();
    // A window manager places a maximised window in the room; without one
    // (or before it has acted) the window keeps the form's size, which can
    // be larger than a small screen. Both end with the same geometry.
    if (room.contains(frame)) {
        return;
    }
    // The frame's borders and title stay outside the client rectangle.
    const QSize borders = frame.size() - size();
    const bool maximised = isMaximized();
    setGeometry(QRect(room.topLeft() + (geometry().topLeft() - frame.topLeft()),
                      size().boundedTo(room.size() - borders)));
    // A new geometry ends the maximised state; the window still asks for
    // it, so that a window manager coming later maximises it.
    if (maximised) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
}

void MainWindowQuarvind::fitRightDocks()
{
    QList<QDockWidget *> shown;
    QList<int> widths;
    const int cap = std::max(kDockMinimumWidth, width() / 3);
    bool tooWide = false;
    for (QWidget *widget : qAsConst(docks)) {
        auto *dock = qobject_cast<QDockWidget *>(widget);
        if (!dock || dock->isHidden() || dock->isFloating() || dockWidgetArea(dock) != Qt::RightDockWidgetArea) {
            continue;
        }
        shown << dock;
        widths << std::min(dock->width(), cap);
        tooWide = tooWide || dock->width() > cap;
    }
    if (!tooWide) {
        return;
    }
    resizeDocks(shown, widths, Qt::Horizontal);
    // The views are tiled again into the room the docks gave back.
    QTimer::singleShot(0, this, [this] {
        if (QCustomMdiArea *area = getMdiArea()) {
            area->tileSubWindows();
        }
    });
}
