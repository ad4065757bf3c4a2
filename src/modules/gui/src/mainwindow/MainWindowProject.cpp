// The project life cycle of the main window: opening, closing and saving a
// project, the recent-projects menu and the window title, new empty projects
// and the end of an import.
#include "mainwindow/MainWindowQuarvind.h"

#include "import/MVCImportView.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "StatisticsHandler.h"
#include "app/QuarvindApplication.h"
#include "config/ConfigFileHandler.h"
#include "controller/MVCController2d.h"
#include "defs/ElementTypes.h"
#include "defs/ViewKinds.h"
#include "elements/ElementFactory.h"
#include "elements/ElementPaths.h"
#include "elements/ElementRegistration.h"
#include "export/KvoExport.h"
#include "files/AtomicFile.h"
#include "import/ImportDlg.h"
#include "jobs/MVCJobList.h"
#include "index/ZRDx.h"
#include "widgets/FileChooser.h"
#include "import/NewProjectFile.h"
#include "mainwindow/RecentProjects.h"
#include "mainwindow/StandardLayoutSearch.h"
#include "mdi/QCustomMdiArea.h"
#include "messages/MessageCodes.h"
#include "messages/ModalAnswer.h"
#include "messages/QuestionMessage.h"
#include "messages/StandardMessages.h"
#include "mvc/MVCModelBase.h"
#include "ProjectHelpers.h"
#include "mvc/ViewStep.h"
#include "projectinfo/ProjectInfoPage.h"
#include "settings/ConfigSave.h"
#include "viewer2d/MVCViewer2d.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>
#include <QToolBar>

#include <cmath>
#include <utility>

namespace {

constexpr int kNoteImported = 256;
constexpr int kQuestionCloseProject = 501;
constexpr int kQuestionRegenerate = 506;

// A registered terrestrial project wider than this along an axis (metres)
// probably holds unregistered scans.
constexpr double kWideAreaMetres = 1000.0; // a length, not a type code

// The controls that need an open project, enabled and disabled as one set.
const char *const kProjectActions[] = {
    "actionTileView",           "action_3DView",
    "actionJob_List",           "actionJob_Editor",
    "actionMenuTransform",      "actionMenuProject_Info",
    "actionMenuTopView",        "actionMenuLeftView",
    "actionMenuFrontView",      "actionMenuGenerate_standard_views",
    "actionClose_all_windows",  "actionMenu_Close",
    "actionMenu_Save",          "actionMenuImportAnnotation",
    "actionMenuExportAnnotation", "actionArchivate_project",
    "actionAdvImporter",        "actionMenuRegistration",
    "actionMenuDravel"};

// Shows a progress message for the lifetime of the scope.
class ProgressScope
{
public:
    ProgressScope(int code, QWidget *parent)
        : code(code)
    {
        StandardMessages::getInstance()->showMessage(code, parent);
    }
    ~ProgressScope() { StandardMessages::getInstance()->finalize(code); }
    ProgressScope(const ProgressScope &) = delete;
    ProgressScope &operator=(const ProgressScope &) = delete;

private:
    int code;
};

void showMessageWithArgs(int code, QWidget *parent, QVector<QVariant> args = {})
{
    StandardMessages::getInstance()->showMessage(code, parent, std::move(args));
}

void setDockVisible(QWidget *dock, bool visible)
{
    if (dock) {
        dock->setVisible(visible);
    }
}

QList<MVCViewer2d *> viewers2d(QCustomMdiArea *area)
{
    QList<MVCViewer2d *> viewers;
    if (!area) {
        return viewers;
    }
    for (QMdiSubWindow *sub : area->subWindowList(QMdiArea::CreationOrder)) {
        if (auto *viewer = dynamic_cast<MVCViewer2d *>(sub->widget())) {
            viewers.append(viewer);
        }
    }
    return viewers;
}

} // namespace

bool MainWindowQuarvind::openQvpProject(const QString &path, bool warn)
{
    // An opening asked for while another step holds the views (a close, an
    // opening, the 3D view, a job's report) waits until it has ended.
    if (ViewStep::busy()) {
        ViewStep::later(this, QStringLiteral("open the project %1").arg(path),
                        [this, path, warn] { openQvpProject(path, warn); });
        return false;
    }
    const ViewStep step;
    // The first-start dialog comes before the project's jobs start.
    if (projectLoads == 0) {
        runPendingFirstTimeInit();
    }
    ++projectLoads;
    const bool opened = loadQvpProject(path, warn);
    --projectLoads;
    if (projectLoads == 0 && firstTimeInitWaiting) {
        // The first-start step came due while the project loaded; it runs
        // once the caller is back in its event loop, with every view open.
        // Its own timer carries it, so that a quit before then still
        // cancels it.
        firstTimeInitWaiting = false;
        if (auto *timer = findChild<QTimer *>(QStringLiteral("firstTimeInitTimer"), Qt::FindDirectChildrenOnly)) {
            timer->start(0);
        }
    }
    return opened;
}

bool MainWindowQuarvind::loadQvpProject(const QString &path, bool warn)
{
    auto config = ConfigFileHandler::getInstance();
    const QString file = path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
    config->setQString(QStringLiteral("QVPPath"), QFileInfo(file).path());
    saveConfigurationLogged();
    if (!file.endsWith(QLatin1String(".qvp"), Qt::CaseInsensitive)) {
        return false;
    }

    auto manager = ProjectManager::getInstance();
    if (manager->getQvpFile() && !onCloseProjectFile()) {
        // Running tasks did not stop: the open project stays (message 204).
        return false;
    }

    qDebug().noquote() << QStringLiteral("Open Project:  ") + file;
    ProgressScope progress(kMessageOpening, this);

    // What a save or run of this project that was killed left beside its
    // file.
    AtomicFile::removeStaleTemporaries(file);
    if (!manager->openProject(file)) {
        return false;
    }
    // From here on a failure closes the project again: nothing stays half open.
    auto fail = [&manager] {
        manager->closeProject();
        return false;
    };

    const std::shared_ptr<QvpFileHandler> project = manager->getQvpFile();
    const QStringList sources = project->getScanSources();
    auto index = std::make_shared<zrd::ZRDx>(QString());
    if (sources.isEmpty() || !index->readZRDxXMLFile(sources.first())) {
        // Message 214 names no file: the log does.
        qWarning().noquote() << QStringLiteral("ZRDX File can not be read")
                             << (sources.isEmpty() ? QStringLiteral("(the project lists no scan index)") : sources.first())
                             << QStringLiteral("of") << file;
        showMessageWithArgs(kMessageProjectUnreadable, nullptr);
        return fail();
    }
    AtomicFile::removeStaleTemporaries(index->getFilePath());
    // And what exports of its layouts' drawings that were killed left, for
    // the layouts inside the project.
    {
        QStringList names, layouts;
        QList<bool> standard;
        project->getLayoutReferences(names, layouts, standard, 0, false);
        const QStringList roots = ElementPaths::allowedRoots(file);
        for (const QString &layout : qAsConst(layouts)) {
            if (ElementPaths::isInside(layout, roots)) {
                qvdefs::removeStaleDrawings(layout);
            }
        }
    }

    QCustomMdiArea *area = getMdiArea();
    const bool dark = config->getQString(QStringLiteral("Theme"), QStringLiteral("light")) == QLatin1String("dark");
    area->setBackground(QBrush(dark ? QColor(0x35, 0x35, 0x35) : QColor(0xF1, 0xF1, 0xF1)));
    area->showStartPage(false);

    // Containers missing when the index was read are left out of its scans;
    // they are reported like the ones found missing now.
    const QStringList missingAtRead = index->getFilesMissingAtRead();
    if (!index->checkIntegrity(false) || !missingAtRead.isEmpty()) {
        showMessageWithArgs(kMessageProjectScansMissing, nullptr,
                            {QVariant(missingAtRead + index->getMissingFiles(false))});
        return fail();
    }

    if (project->getName().isEmpty()) {
        project->setName(QFileInfo(file).completeBaseName());
    }
    if (project->getOperator().isEmpty()) {
        project->setOperator(config->getQString(QStringLiteral("WebExport_Team"), QString()));
    }
    manager->setScanIndex(index);

    const bool registered = index->isRegistered();
    qDebug().noquote() << QStringLiteral("Registered ZRDX: ") << registered;

    if (registered && project->getProjectType() == QvpFileHandler::PROJECT_TERRESTRIAL) {
        const cv::Mat_<double> box = index->getBoundingBox(-1, false);
        if (!box.empty() && box.rows >= 3 && box.cols >= 2) {
            bool wide = false;
            for (int axis = 0; axis < 3; ++axis) {
                wide = wide || std::abs(box(axis, 1) - box(axis, 0)) > kWideAreaMetres;
            }
            if (wide) {
                showMessageWithArgs(kMessageWideArea, nullptr);
            }
        }
    }

    // Enciphered scans: the password the project manager holds first, then
    // the user's answers, until every scan is unlocked or the user cancels.
    QList<qint64> locked = index->getCryptedScans();
    QString candidate = manager->getPassword();
    while (!manager->unlockScans(candidate, locked)) {
        wipe(candidate);
        QInputDialog dialog(this);
        dialog.setInputMode(QInputDialog::TextInput);
        dialog.setWindowTitle(tr("Encrypted project please enter password for scan: ")
                              + index->getScanName(locked.first()));
        dialog.setLabelText(tr("Password:"));
        dialog.setTextEchoMode(QLineEdit::Password);
        dialog.setTextValue(QString());
        if (ModalAnswer::exec(dialog) != QDialog::Accepted) {
            qDebug().noquote() << QStringLiteral("Password input cancelled: the project is not opened");
            return fail();
        }
        candidate = dialog.textValue();
        dialog.setTextValue(QString());
    }
    wipe(candidate);

    MVCModelBase *model = manager->requestNewModel();
    onQvpOpened();

    model->setUpdateMode(false);
    manager->importRegistrationTag(index);
    manager->importScansTag(index);
    manager->importGeodeticsTag(index);
    if (std::shared_ptr<Element> view3d = ElementFactory::getInstance()->createElement(qvdefs::TYPE_3DVIEW)) {
        manager->initElement(view3d);
        model->updateElement(view3d, false);
    }
    manager->adjustGrid();
    model->setUpdateMode(true);
    // The scans read above reached no view while updates were off; the docks
    // (the job list lists the virtual scans still to be rendered) get them
    // now. Layout views opened below read the model themselves.
    model->updateElements(model->getElementsOfType(qvdefs::TYPE_SCAN), false);

    QStringList standardLayouts;
    if (registered) {
        area->setViewMode(0);
        QStringList names;
        QStringList paths;
        QList<bool> standard;
        project->getLayoutReferences(names, paths, standard, 0, true);
        // Views the jobs computed for a project file that listed none (the
        // converter kept the project without them) stay the project's:
        // listed in memory, as their regeneration lists them, and opened.
        for (const QString &found : standardlayouts::unlistedViewFiles(*project)) {
            qDebug().noquote() << QStringLiteral("Standard view found beside the project: ") + found;
            project->addLayoutReference(QFileInfo(found).completeBaseName(), found, true);
            paths.append(found);
        }
        for (const QString &layout : paths) {
            if (openLayoutFile(layout, 1)) {
                standardLayouts.append(layout);
            } else {
                qDebug().noquote() << QStringLiteral("Remove Standard view from List: ") + layout;
            }
        }
        area->tileSubWindows();
    } else {
        area->setViewMode(1);
        setDockVisible(getDock(ImportViewDock), true);
        if (auto *view = qobject_cast<MVCImportView *>(getDock(ImportViewDock))) {
            view->onViewChange(2);
        }
        manager->getSingletonView(qvdefs::VIEW_REG_SPLIT, nullptr);
    }

    updateGeometry();
    // The views' sizes, which the resolutions and fits below read; no other
    // event runs here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (MVCViewer2d *viewer : viewers2d(area)) {
        viewer->updateViewRes();
    }
    const QList<QMdiSubWindow *> windows = area->subWindowList(QMdiArea::CreationOrder);
    if (!windows.isEmpty()) {
        if (auto *first = dynamic_cast<MVCViewer2d *>(windows.first()->widget())) {
            first->setFocus(Qt::OtherFocusReason);
        }
    }
    for (MVCViewer2d *viewer : viewers2d(area)) {
        viewer->fitSheetInView();
    }

    if (MVCController2d *controller = manager->getMVCController2d()) {
        controller->setMode(qvdefs::TYPE_SELECT, nullptr);
    }

    if (!registered) {
        model->updateElements({}, false);
        if (std::shared_ptr<ElementRegistration> registration = manager->getRegistrationElement()) {
            registration->setSelected(true);
            model->updateElement(registration, false);
        }
    } else {
        // Marks the outside change as seen, in memory only: opening never
        // writes the scan index.
        const bool externChange = index->isExternRegistration(true);
        if (externChange) {
            standardLayouts.clear();
        }
        if (standardLayouts.size() != 3 && warn) {
            qDebug().noquote() << QStringLiteral("Number of Standard views available: ") << standardLayouts.size();
            showMessageWithArgs(externChange ? kMessageExternRegistration : kMessageStandardViewsMissing, this);
            setDockVisible(getDock(JobEditorDock), true);
            setDockVisible(getDock(JobListDock), true);
            if (!index->getScanIDs().isEmpty()) {
                onGenerateStandardViews(externChange);
            }
        }
        if (index->getScanIDs().isEmpty()) {
            setDockVisible(getDock(ImportViewDock), true);
            if (auto *view = qobject_cast<MVCImportView *>(getDock(ImportViewDock))) {
                model->updateView(view, {});
            }
        }
    }

    if (auto *info = qobject_cast<ProjectInfoPage *>(getDock(ProjectInfoDock))) {
        info->reset();
    }
    // The jobs that the project's last close, or the end of the program,
    // stopped run again, as missing views are computed; after those (the
    // run of missing views starts from the event loop too).
    if (auto *jobList = qobject_cast<MVCJobList *>(getDock(JobListDock))) {
        QTimer::singleShot(0, jobList, [jobList, file] {
            if (jobList->resumeCutShortJobs(file) > 0) {
                jobList->show();
            }
        });
    }
    StatisticsHandler::getInstance()->addToQueue(QStringLiteral("/Statistics/System/ProjectsOpened"), QVariant());
    return true;
}

void MainWindowQuarvind::onQvpOpened()
{
    auto config = ConfigFileHandler::getInstance();
    for (QToolBar *bar : {ui.extToolBar, ui.sketchToolBar, ui.vecToolBar, ui.registerToolBar, selectToolBar,
                          guiButtonsToolBar}) {
        if (bar) {
            bar->setEnabled(true);
        }
    }
    for (const char *name : kProjectActions) {
        act(name)->setEnabled(true);
    }
    const int behavior = static_cast<int>(config->getLong(QStringLiteral("ToolBarBehavior"), 0));
    // The stored behaviour decides where the drop-down toolbars open; without this they stay
    // children of their buttons and open clipped inside the button after a restart.
    arrangeDropToolBars(behavior);
    wireDropButtons(behavior);

    QWidget *jobEditor = getDock(JobEditorDock);
    setDockVisible(jobEditor, config->getBool(QStringLiteral("ShowJobEditor"), false));
    QWidget *jobList = getDock(JobListDock);
    setDockVisible(jobList, true);
    for (QWidget *dock : {jobEditor, jobList}) {
        if (dock) {
            dock->setEnabled(true);
        }
    }
    QWidget *info = getDock(ProjectInfoDock);
    setDockVisible(info, config->getBool(QStringLiteral("showProjInfo"), false));
    if (auto *page = qobject_cast<ProjectInfoPage *>(info)) {
        page->reset();
    }

    getMdiArea()->setViewMode(0);
    updateGeometry();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    updateWindowTitle();
    updateRecentOpened();
}

void MainWindowQuarvind::onQvpClosed()
{
    for (QToolBar *bar : {ui.extToolBar, ui.sketchToolBar, ui.vecToolBar, ui.registerToolBar, selectToolBar,
                          guiButtonsToolBar}) {
        if (bar) {
            bar->setEnabled(false);
        }
    }
    for (const char *name : kProjectActions) {
        act(name)->setEnabled(false);
    }
    if (selectToolBar) {
        wireDropButtons(AllToolsVisible);
    }
    for (QWidget *dock : {getDock(JobEditorDock), getDock(JobListDock)}) {
        if (dock) {
            dock->hide();
            dock->setEnabled(false);
        }
    }
    if (auto *page = qobject_cast<ProjectInfoPage *>(getDock(ProjectInfoDock))) {
        page->reset();
    }
    updateWindowTitle();
}

bool MainWindowQuarvind::onCloseProjectFile()
{
    const ViewStep step;
    ProgressScope progress(kMessageClosing, this);
    QAction *dravel = act("actionMenuDravel");
    const bool dravelChecked = dravel->isChecked();
    const bool dravelEnabled = dravel->isEnabled();
    QWidget *importDock = getDock(ImportViewDock);
    QWidget *infoDock = getDock(ProjectInfoDock);
    const bool importShown = importDock && importDock->isVisible();
    const bool infoShown = infoDock && infoDock->isVisible();
    dravel->setChecked(false);
    dravel->setEnabled(false);
    setDockVisible(importDock, false);
    setDockVisible(infoDock, false);
    if (ProjectManager::getInstance()->closeProject()) {
        return true;
    }
    // The project stays open (a task that did not stop, annotations that
    // could not be written): the window is left as it was.
    dravel->setEnabled(dravelEnabled);
    dravel->setChecked(dravelChecked);
    setDockVisible(importDock, importShown);
    setDockVisible(infoDock, infoShown);
    return false;
}

bool MainWindowQuarvind::onOpenProjectFile()
{
    // Space-separated patterns: the file dialog splits a filter's patterns
    // at blanks only.
    const QString filter = tr("All supported") + QStringLiteral(" (*.qvp *.kvo);; QVP (*.qvp);; KVO (*.kvo)");
    const QString folder = ConfigFileHandler::getInstance()->getQString(QStringLiteral("QVPPath"), QString());
    const QString file = filechooser::openFile(this, tr("Open project file"), folder, filter);
    if (file.isEmpty()) {
        return false;
    }
    if (auto *view = qobject_cast<MVCImportView *>(getDock(ImportViewDock))) {
        view->resetImportGUIValues();
    }
    const QString lower = file.toLower();
    if (lower.endsWith(QLatin1String(".qvp"))) {
        // Every failure of the opening has told the user already (or was the
        // user's own cancel), so no second message follows.
        if (openQvpProject(file, true)) {
            return true;
        }
    }
    if (lower.endsWith(QLatin1String(".kvo"))) {
        auto manager = ProjectManager::getInstance();
        if (manager->getQvpFile() && manager->isFileOpen(file)) {
            showMessageWithArgs(kMessageLayoutOpen, this);
            return false;
        }
        if (manager->getQvpFile() && openLayoutFile(file, 1)) {
            return true;
        }
        showMessageWithArgs(kMessageLayoutForeign, nullptr);
    }
    return false;
}

void MainWindowQuarvind::updateRecentOpened()
{
    auto config = ConfigFileHandler::getInstance();
    const std::shared_ptr<QvpFileHandler> project = ProjectManager::getInstance()->getQvpFile();
    const QStringList list = recentprojects::updated(
        config->getQStringList(QStringLiteral("RecentOpenedQVP"), QStringList()),
        project ? project->getPath() : QString());
    config->setQStringList(QStringLiteral("RecentOpenedQVP"), list);
    saveConfigurationLogged();

    recentActions.clear();
    ui.menuRecentProjects->clear();
    for (const QString &entry : list) {
        QAction *action = ui.menuRecentProjects->addAction(recentprojects::menuText(entry));
        connect(action, &QAction::triggered, this, &MainWindowQuarvind::onMenuAction);
        recentActions.append(action);
    }
}

void MainWindowQuarvind::updateWindowTitle()
{
    const QuarvindApplication *app = QuarvindApplication::application();
    const std::shared_ptr<QvpFileHandler> project = ProjectManager::getInstance()->getQvpFile();
    setWindowTitle(recentprojects::windowTitle(QCoreApplication::applicationName(), app ? app->version : 3.9,
                                               app ? app->revision : 8.0, app && app->isBeta,
                                               project ? project->getProjectType() : -1,
                                               project ? project->getName() : QString()));
}

bool MainWindowQuarvind::onImportScanProject()
{
    if (ProjectManager::getInstance()->getQvpFile()) {
        if (QuestionMessage::question(kQuestionCloseProject, this, QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes) {
            return false;
        }
        if (!onCloseProjectFile()) {
            return false;
        }
    }
    QCustomMdiArea *area = getMdiArea();
    area->showStartPage(false);
    ImportDlg dialog(this);
    const int code = ModalAnswer::exec(dialog);
    area->showStartPage(true);
    if (code == 4) {
        return openNewEmptyProject(dialog.ui.cb_projectType->currentIndex());
    }
    return onImportFinished(code, dialog.projectFile);
}

bool MainWindowQuarvind::openNewEmptyProject(int projectType)
{
    auto config = ConfigFileHandler::getInstance();
    const QString filter = tr("All supported") + QStringLiteral(" (*.qvp)");
    const QString proposed =
        config->getQString(QStringLiteral("ScanSourcePath"), QString()) + QStringLiteral("/NewProject");
    const QString file = filechooser::saveFile(this, tr("Save Project File"), proposed, filter);
    if (file.isEmpty()) {
        return false;
    }
    if (!newproject::create(file, projectType)) {
        showMessageWithArgs(kMessageNotCreated, nullptr);
        return false;
    }
    if (auto *view = qobject_cast<MVCImportView *>(getDock(ImportViewDock))) {
        view->resetImportGUIValues();
    }
    return openQvpProject(file, false);
}

bool MainWindowQuarvind::onImportFinished(int code, const QString &path)
{
    qDebug().noquote() << QStringLiteral("MainWindowQuarvind::onImportFinished") << code << path;
    auto manager = ProjectManager::getInstance();
    switch (code) {
    case 0:
    case 5: {
        setDockVisible(getDock(ImportViewDock), false);
        const bool opened = openQvpProject(path, false);
        if (opened && manager->getScanIndex() && manager->getScanIndex()->isRegistered()) {
            const bool regenerate =
                code != 5
                || QuestionMessage::question(kQuestionRegenerate, this, QMessageBox::Yes | QMessageBox::No)
                       == QMessageBox::Yes;
            if (regenerate) {
                onGenerateStandardViews(true);
                StandardMessages::getInstance()->showMessage(kNoteImported, nullptr);
                StandardMessages::getInstance()->finalize(kNoteImported);
            }
        }
        StatisticsHandler::getInstance()->addToQueue(QStringLiteral("/Statistics/System/ProjectsCreated"),
                                                     QVariant());
        return true;
    }
    case 3: {
        setDockVisible(getDock(ImportViewDock), false);
        if (openQvpProject(path, false)) {
            setDockVisible(getDock(JobListDock), true);
            setDockVisible(getDock(JobEditorDock), true);
            setDockVisible(getDock(ImportViewDock), true);
            getMdiArea()->setViewMode(1);
            if (auto *view = qobject_cast<MVCImportView *>(getDock(ImportViewDock))) {
                view->onViewChange(2);
            }
            manager->getSingletonView(qvdefs::VIEW_3DVIEW, manager->getMVCModel());
            manager->getSingletonView(qvdefs::VIEW_REG_SPLIT, nullptr);
            if (std::shared_ptr<ElementRegistration> registration = manager->getRegistrationElement()) {
                registration->setProcessed(false);
                if (MVCModelBase *model = manager->getMVCModel()) {
                    model->updateElement(registration, true);
                }
            }
        }
        return true;
    }
    case 1:
    case 2:
        return false;
    default:
        return true;
    }
}
