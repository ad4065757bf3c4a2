/*
 * Looks up the main window's docks, opens its tool windows and passes user requests on to the
 * project. Project and model are fetched from the ProjectManager singleton on each call, and
 * saving or opening a view returns early when the one it needs is absent. The debug dock and the
 * style sheet editor are created on first request and then reused. Hiding the window stores its
 * dock layout, which the next show restores.
 */
#include "mainwindow/MainWindow.h"

#include "import/MVCImportView.h"

#include "ProjectManager.h"
#include "log/DebugDock.h"
#include "mdi/QCustomMdiArea.h"
#include "mvc/MVCModelBase.h"
#include "mvc/MVCViewBase.h"
#include "elements/ElementRegistration.h"
#include "stylesheet/StyleSheetEditor.h"

#include "QvpFileHandler.h"

#include <QApplication>
#include <QDebug>
#include <QSurfaceFormat>
#include <QWindow>

MainWindow::MainWindow()
    : QMainWindow(nullptr)
{
}

MainWindow::~MainWindow() = default;

QCustomMdiArea *MainWindow::getMdiArea()
{
    return mdiArea;
}

void MainWindow::setMdiArea(QCustomMdiArea *area)
{
    mdiArea = area;
}

QWidget *MainWindow::getDock(int id) const
{
    // An id without a dock gives null, on which openAdvImporter returns without doing anything.
    return docks.value(id, nullptr);
}

QList<int> MainWindow::getDockIds() const
{
    return docks.keys();
}

void MainWindow::onOpenDebug()
{
    if (!debugDock) {
        qDebug().noquote() << QStringLiteral("Request Debug Stream Widget");
        debugDock = new DebugDock(this);
        addDockWidget(Qt::LeftDockWidgetArea, debugDock);
    }
    debugDock->show();
}

void MainWindow::printMainWinDebugInfo()
{
    auto manager = ProjectManager::getInstance();
    QString surface;
    // The temporary QDebug flushes into the string when the statement ends, so the text is
    // complete when logged below. Until the native window exists, windowHandle() is null and a
    // default-constructed format is printed.
    QDebug(&surface) << (windowHandle() ? windowHandle()->format() : QSurfaceFormat());
    QString defaults;
    QDebug(&defaults) << QSurfaceFormat::defaultFormat();
    qDebug().noquote() << QStringLiteral("*** Main Window Info ***");
    qDebug().noquote() << QStringLiteral("SurfaceFormat: ") + surface;
    qDebug().noquote() << QStringLiteral("Default Format: ") + defaults;
    // The pointer is logged in base 16; 0 means that no project file is held.
    qDebug().noquote() << QStringLiteral("ProjectManager QvP : ")
                              + QString::number(reinterpret_cast<quintptr>(manager->getQvpFile().get()), 16);
    qDebug().noquote() << QStringLiteral("ProjectManager ZRDX: ")
                              + QString::number(reinterpret_cast<quintptr>(manager->getScanIndex().get()), 16);
    qDebug().noquote() << QString();
}

void MainWindow::saveProject()
{
    auto manager = ProjectManager::getInstance();
    if (!manager->getQvpFile()) {
        qWarning().noquote() << QStringLiteral("MainWindow::saveProject") << QStringLiteral("failed...");
        return;
    }
    // A failed save is told, never acknowledged with the beep.
    if (ProjectManager::reportUnsavedLayouts(manager->unsavedLayouts(false), this)) {
        return;
    }
    manager->saveRegistration();
    QApplication::beep();
}

void MainWindow::openAdvImporter()
{
    MVCModelBase *model = ProjectManager::getInstance()->getMVCModel();
    if (!model) {
        return;
    }
    QWidget *dock = getDock(ImportViewDock);
    if (!dock) {
        return;
    }
    dock->show();
    if (auto *view = dynamic_cast<MVCViewBase *>(dock)) {
        model->updateView(view, {});
    }
}

void MainWindow::openRegistrationView()
{
    std::shared_ptr<ProjectManager> manager = ProjectManager::getInstance();
    MVCModelBase *model = manager->getMVCModel();
    if (!model) {
        return;
    }
    // The import dock is optional here: without it the registration view is still requested below.
    if (auto *view = qobject_cast<MVCImportView *>(getDock(ImportViewDock))) {
        view->show();
        view->onViewChange(2);
    }
    manager->getSingletonView(MVCViewBase::WTYPE_REG_SPLIT, nullptr);
    if (std::shared_ptr<ElementRegistration> registration = manager->getRegistrationElement()) {
        model->updateElement(registration, true);
    }
}

void MainWindow::onOpenStyleSheetEditor()
{
    if (!styleSheetEditor) {
        // Having no parent, the editor is a top-level window of its own, and the unique_ptr alone
        // deletes it.
        styleSheetEditor = std::make_unique<StyleSheetEditor>(nullptr);
    }
    styleSheetEditor->show();
    styleSheetEditor->raise();
}

void MainWindow::hideEvent(QHideEvent *event)
{
    // The version 0 has to match the one in showEvent, since restoreState rejects a state saved
    // under another number.
    hiddenState = saveState(0);
    QMainWindow::hideEvent(event);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Empty until the first hide, so the first show keeps the layout as it was built.
    if (!hiddenState.isEmpty()) {
        restoreState(hiddenState, 0);
    }
}
