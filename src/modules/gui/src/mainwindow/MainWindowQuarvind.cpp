/*
 * Builds the main window and keeps its frame running: actions, toolbars, docks, shortcuts, theme,
 * help and the start-up steps. The constructor creates the view area, docks, actions and toolbars
 * in an order later steps depend on, puts the window into its no-project state and then restores
 * the stored layout. Constant tables of action names drive icons, groups, states and languages,
 * and act() turns a name into its action. Settings live in the configuration, geometry and dock
 * state in a separate settings store. The destructor closes the project, stores both and then
 * takes the docks down.
 */
#include "mainwindow/MainWindowQuarvind.h"

#include "import/MVCImportView.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "app/QuarvindApplication.h"
#include "cache/CImgCacheFactory.h"
#include "config/ConfigFileHandler.h"
#include "expander/QExpanderWidget.h"
#include "mdi/QCustomMdiArea.h"
#include "mdi/QCustomMdiSubWindow.h"
#include "messages/MessageCodes.h"
#include "messages/QuestionMessage.h"
#include "messages/StandardMessages.h"
#include "messages/ModalAnswer.h"
#include "updater/Updater.h"
#include "jobeditor/MVCJobEditorDock.h"
#include "jobs/MVCJobList.h"
#include "mvc/MVCHistoryViewDock.h"
#include "settings/ConfigSave.h"
#include "settings/SettingsEditor.h"
#include "overlay/QVisibilityEditor.h"
#include "platform/KillProcessHelper.h"
#include "mvc/ViewStep.h"
#include "projectinfo/ProjectInfoPage.h"
#include "shortcuts/QShortCutManager.h"
#include "stylesheet/StyleSheetFile.h"
#include "task/ConstellationTask.h"
#include "defs/ElementTypes.h"
#include "defs/EnumTexts.h"
#include "elements/ElementScan.h"
#include "mvc/MVCModelBase.h"
#include "util/Timing.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDebug>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProcess>
#include <QSettings>
#include <QShortcut>
#include <QIcon>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>

namespace {

// The icon with a faded picture for its disabled state. The generated
// disabled picture is a grey copy, and the light tool icons on the dark
// theme look the same in grey: a disabled tool would look usable.
QIcon withFadedDisabledMode(const QIcon &icon, int size)
{
    // The copy keeps the Normal pictures of the given icon; the loop adds a Disabled picture for
    // each of the two states, so a checked tool that is disabled still shows its checked picture,
    // only paler.
    QIcon result = icon;
    for (const QIcon::State state : {QIcon::Off, QIcon::On}) {
        const QPixmap normal = icon.pixmap(QSize(size, size), QIcon::Normal, state);
        // A state without a picture is left out, since a painter cannot work on a pixmap of size
        // zero.
        if (normal.isNull()) {
            continue;
        }
        QPixmap faded(normal.size());
        // The painter works in logical units. A picture of 72 pixels at ratio 2 is drawn 36 units
        // wide, so the target needs the same ratio or the drawing would fill just a quarter of it.
        faded.setDevicePixelRatio(normal.devicePixelRatio());
        // A new pixmap holds undefined pixels; without the transparent fill they would show
        // through around the icon.
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        // An opaque pixel ends with about 30 percent of its alpha (roughly 77 of 255), and the
        // colour itself is kept, which is what sets it apart from a grey copy.
        painter.setOpacity(0.3);
        painter.drawPixmap(0, 0, normal);
        // Painting has to be finished before the pixmap is handed to the icon.
        painter.end();
        result.addPixmap(faded, QIcon::Disabled, state);
    }
    return result;
}


// The flag sits in a function-local static, so it exists from the first call on and can be set
// before a main window is constructed. It starts as false.
bool &debugModeFlag()
{
    static bool on = false;
    return on;
}

// The application's settings store (window geometry and state); outside the
// program (tests) the user's native store of the application's names.
QSettings &settingsStore()
{
    QuarvindApplication *app = QuarvindApplication::application();
    if (app && app->settings) {
        return *app->settings;
    }
    // Created at the first call that needs it, not at program load: a QSettings without arguments
    // takes its organisation and application names from QCoreApplication at construction.
    static QSettings fallback;
    return fallback;
}

// The 2D tool actions.
const char *const kToolActions[] = {
    "actionSelect",         "actionSection",      "actionPanorama",       "actionHeightPoint",  "actionDistance",
    "actionArea",           "actionAngle",        "actionText",           "actionTransform",    "actionPhotoMatch",
    "actionMerger",         "actionWebexport",    "actionMesh",           "actionVolume",       "actionCloudExport",
    "actionVectorizer",     "actionEllipseSection", "actionPolySection",  "actionCurveSection", "actionSphereDetect",
    "actionTargetSelect",   "actionCorrespondence", "actionPlaneSelect",  "actionBrush",        "actionCreateLine",
    "actionCreateCurve",    "actionVecInsert",    "actionIntersectLines", "actionMergeLines",   "actionForceAngle",
    "actionProfile"};

// The exclusive group, in its order; actionPlaneSelect stays outside.
const char *const kGroupActions[] = {
    "actionSelect",       "actionSection",        "actionPanorama",     "actionMesh",         "actionVolume",
    "actionMerger",       "actionWebexport",      "actionVectorizer",   "actionEllipseSection", "actionPolySection",
    "actionCurveSection", "actionCloudExport",    "actionBrush",        "actionTransform",    "actionSphereDetect",
    "actionTargetSelect", "actionCorrespondence", "actionHeightPoint",  "actionDistance",     "actionArea",
    "actionAngle",        "actionText",           "actionPhotoMatch",   "actionCreateLine",   "actionCreateCurve",
    "actionVecInsert",    "actionIntersectLines", "actionMergeLines",   "actionForceAngle",   "actionProfile"};

// Pairs the value stored under "Language" with the object name of its menu action. The constructor
// goes from code to action to set the check mark, onSetLanguage goes from action to code to store
// the choice, so one row serves both ways and a new language needs a row here besides its entry in
// wireActions.
const struct {
    const char *code;
    const char *action;
} kLanguages[] = {{"detect", "actionLangAutodetect"}, {"ar", "actionArabic"},     {"zh_CN", "actionChinese"},
                  {"en", "actionEnglish"},           {"fr", "actionFrench"},      {"de", "actionGerman"},
                  {"he", "actionHebrew"},            {"it", "actionItalian"},     {"ja", "actionJapanese"},
                  {"pl", "actionPolish"},            {"pt", "actionPortuguese"},  {"ro", "actionRomanian"},
                  {"ru", "actionRussian"},           {"es", "actionSpanish"},     {"tr", "actionTurkish"},
                  {"vn", "actionVietnamese"}};

// Actions registered with the shortcut manager (0x0101), in order.
const char *const kShortcutActions[] = {
    "actionAdvImporter", "actionAngle", "actionArchivate_project", "actionArea", "actionCloudExport",
    "actionCorrespondence", "actionCreateCurve", "actionCreateLine", "actionCurveSection", "actionDistance",
    "actionEllipseSection", "actionForceAngle", "actionHeightPoint", "actionIntersectLines", "actionJob_Editor",
    "actionJob_List", "actionMenuDravel", "actionMenuCheck_for_Updates", "actionMenuExportAnnotation",
    "actionMenuFrontView", "actionMenuGenerate_standard_views", "actionClose_all_windows", "actionMenuHandbook",
    "actionMenuImportAnnotation", "actionMenuLeftView", "actionMenuNew", "actionMenuOpenProject",
    "actionMenuProject_Info", "actionMenuRegistration", "actionMenuRestore_Default_Setting", "actionMenuShortcuts",
    "actionMenuTabbedView", "actionMenuTiledView", "actionMenuTopView", "actionMenuTransform", "actionMenu_Close",
    "actionMenu_Preferences", "actionMenu_Save", "actionMergeLines", "actionMerger", "actionMesh", "actionPanorama",
    "actionPhotoMatch", "actionPlaneSelect", "actionPointScene", "actionPolySection", "actionProfile", "actionQuit",
    "actionScreen_share_support", "actionSection", "actionSelect", "actionSettings", "actionSphereDetect",
    "actionTargetSelect", "actionText", "actionTileView", "actionTransform", "actionVecInsert", "actionVectorizer",
    "actionVolume", "actionWebexport", "action_3DView"};

// Icons: the Normal picture for off and the Active one for on.
const struct {
    // Object name of the action, resolved through act(), whose result setIcons uses without a null
    // test.
    const char *action;
    // File name alone; the same name is looked up in the Normal and in the Active folder, so the
    // picture has to exist in both.
    const char *file;
} kIconsBoth[] = {
    {"actionSelect", "Select.svg"}, {"actionSection", "Section.svg"}, {"actionMerger", "Merger.svg"},
    {"actionWebexport", "WebExport.svg"}, {"actionMesh", "Mesh.svg"}, {"actionVolume", "Volume.svg"},
    {"actionEllipseSection", "UnfoldEllipse.svg"}, {"actionPolySection", "UnfoldPolygon.svg"},
    {"actionCurveSection", "UnfoldCurve.svg"}, {"actionCloudExport", "PointCloudExport.svg"},
    {"actionTransform", "Transform.svg"}, {"actionSphereDetect", "Sphere.svg"}, {"actionTargetSelect", "Target.svg"},
    {"actionCorrespondence", "Correspondence.svg"}, {"actionPlaneSelect", "Plane.svg"},
    {"actionVectorizer", "AutoVectorizer.svg"}, {"actionCreateLine", "VecLine.svg"},
    {"actionCreateCurve", "VecCurve.svg"}, {"actionVecInsert", "VecInsert.svg"},
    {"actionMergeLines", "VecConnect.svg"}, {"actionIntersectLines", "VecIntersect.svg"},
    {"actionForceAngle", "VecAngle.svg"}, {"actionProfile", "VecProfile.svg"}, {"actionPanorama", "Panorama.svg"},
    {"actionHeightPoint", "3DPoints.svg"}, {"actionDistance", "Distance.svg"}, {"actionArea", "Area.svg"},
    {"actionAngle", "Angle.svg"}, {"actionText", "Text.svg"}, {"actionPhotoMatch", "Photomatch.svg"},
    {"actionMenuNew", "New.svg"}, {"actionAdvImporter", "AdvancedImporter.svg"},
    {"actionMenuRegistration", "RegistrationEditor.svg"}, {"actionMenuDravel", "Dravel.svg"},
    {"actionMenuTransform", "TransformationCalculator.svg"}, {"actionMenuTabbedView", "Tabbed.svg"},
    {"actionMenuTiledView", "Tile.svg"}, {"actionSettings", "Settings.svg"}, {"actionMenuShortcuts", "Shortcuts.svg"}};
// Icons: the Normal picture for both states.
const struct {
    // Object name of the action, as in the table above.
    const char *action;
    // File name in the Normal folder; it is set for On and Off alike, so these actions look the
    // same whether checked or not.
    const char *file;
} kIconsNormal[] = {{"actionMenuOpenProject", "Open.svg"}, {"actionMenu_Close", "Close.svg"},
                    {"actionMenu_Save", "Save.svg"},       {"action_3DView", "3DView.svg"},
                    {"actionJob_List", "JobList.svg"},     {"actionJob_Editor", "JobEditor.svg"}};

// The %1 takes the file name: arg("Select.svg") gives a resource path that ends in
// Normal/Select.svg.
const QString kNormalFolder = QStringLiteral(":/img/StyleKelvane/Normal/%1");
const QString kActiveFolder = QStringLiteral(":/img/StyleKelvane/Active/%1");

// Turns a braced list of literals into the QStringList that connectAll in wireActions takes.
QStringList names(const std::initializer_list<const char *> &list)
{
    QStringList out;
    for (const char *n : list) {
        out << QString::fromLatin1(n);
    }
    return out;
}

// Alt+R: the relative motions of every pair of the project's scans, in the
// model's order, to the debug log.
void printRelativeMotions()
{
    MVCModelBase *model = ProjectManager::getInstance()->getMVCModel();
    // Without a model there are no scans to compare, and the shortcut does nothing.
    if (!model) {
        return;
    }
    QList<std::shared_ptr<ElementScan>> scans;
    for (const std::shared_ptr<Element> &element : model->getElementsOfType(qvdefs::TYPE_SCAN)) {
        // The model hands out base-class elements; an entry that is not an ElementScan is left out
        // of the list.
        if (auto scan = std::dynamic_pointer_cast<ElementScan>(element)) {
            scans << scan;
        }
    }
    ConstellationTask::printRelativeMotions(scans);
}

} // namespace

// Has to be called before the window is constructed to have an effect on the service shortcuts:
// createShortcuts reads the flag once, from the constructor, and does not create the debug rows
// later.
void MainWindowQuarvind::setDebugMode(bool on)
{
    debugModeFlag() = on;
}

bool MainWindowQuarvind::isDebugMode()
{
    return debugModeFlag();
}

// The order of the steps matters. The action group and the view area come before setupActions,
// which fills the one and connects to the other. buildToolBars follows setupActions because the
// family buttons copy icons that setIcons has assigned. onQvpClosed needs the docks and the
// toolbars, and restoreState can place only docks and toolbars that exist by then.
MainWindowQuarvind::MainWindowQuarvind()
{
    ui.setupUi(this);
    ui.retranslateUi(this);
    updateWindowTitle();
    setWindowIcon(QIcon(QCustomMdiSubWindow::programIcon()));

    // Created without a parent, so no widget tree deletes it; the destructor of this window does.
    visibilityEditor = new QVisibilityEditor(nullptr);
    visibilityEditor->setMaximumHeight(500);
    visibilityEditor->hide();

    auto config = ConfigFileHandler::getInstance();
    const int iconSize = static_cast<int>(config->getLong(QStringLiteral("IconSize"), 36));
    // Reaches the toolbars that setupUi made. The ones buildToolBars adds later read "IconSize"
    // themselves.
    for (QToolBar *bar : findChildren<QToolBar *>()) {
        bar->setIconSize(QSize(iconSize, iconSize));
    }

    toolActionGroup = new QActionGroup(ui.extToolBar);
    // Checking one action of the group unchecks the one checked before, so at most one grouped
    // tool is active at a time.
    toolActionGroup->setExclusive(true);

    ProjectManager::getInstance()->setMainWindow(this);
    // The lookup holds a pointer to this window, which is why the destructor takes it back.
    ProjectManager::getInstance()->setDockLookup([this](int id) { return getDock(id); });

    auto *area = new QCustomMdiArea(nullptr);
    area->setViewMode(1);
    // QMainWindow takes ownership of the new central widget and disposes of the one the form had
    // set. The form's pointer is therefore cleared in the next statement, so that no code follows
    // it to a deleted widget.
    setCentralWidget(area);
    ui.centralwidget = nullptr;
    // Has to happen before setupActions: wireActions connects the toolbars' visibility signals to
    // the area that getMdiArea returns.
    setMdiArea(area);
    // A window the user closes goes through the project manager, which
    // decides whether it is hidden or deleted.
    connect(area, &QCustomMdiArea::mdiClosed, ProjectManager::getInstance().get(),
            &ProjectManager::onCloseViewAsked, Qt::QueuedConnection);
    // Queued, so the handler runs from the event loop after the area has finished switching, not
    // in the middle of the switch.
    connect(area, &QCustomMdiArea::viewModeChanged, this, &MainWindowQuarvind::onViewModeChanged,
            Qt::QueuedConnection);
    // Quitting closes the project, which runs events: the start-up steps
    // still pending (the first-start dialog, the update check) are dropped
    // first, or their dialogs would come up there with nobody to answer.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        dropPendingStartUpSteps();
        onCloseProjectFile();
    });

    // Dock 3, the settings editor: floating and hidden, in no dock area;
    // the Settings action shows it.
    docks.insert(SettingsDock, new SettingsEditor(this));

    // With nothing stored the value is "detect", which checks actionLangAutodetect; a stored "de"
    // checks actionGerman. A code that is not in the table leaves the check marks as the form set
    // them.
    const QString language = config->getQString(QStringLiteral("Language"), QStringLiteral("detect"));
    for (const auto &l : kLanguages) {
        if (language == QLatin1String(l.code)) {
            act(l.action)->setChecked(true);
            break;
        }
    }

    ui.menubar->removeAction(ui.menuCloud->menuAction());

    {
        TicTocHelper timer(QStringLiteral("Plugins checked"));
        // Switches the tools off while the docks are built. applyActionStates enables the actions
        // again further down, and from then on it is the toolbars' own enabled state, set by
        // onQvpOpened and onQvpClosed, that follows the project.
        disableTools();
        auto *info = new ProjectInfoPage(this);
        docks.insert(ProjectInfoDock, info);
        info->hide();
        addDockWidget(Qt::RightDockWidgetArea, info);
        auto *jobEditor = new MVCJobEditorDock(this);
        docks.insert(JobEditorDock, jobEditor);
        jobEditor->hide();
        addDockWidget(Qt::RightDockWidgetArea, jobEditor);
        connect(jobEditor, &QDockWidget::visibilityChanged, this, &MainWindowQuarvind::onMenuAction);
        auto *jobList = new MVCJobList(this);
        docks.insert(JobListDock, jobList);
        jobList->hide();
        connect(jobList, &QDockWidget::visibilityChanged, this, &MainWindowQuarvind::onMenuAction);
        addDockWidget(Qt::RightDockWidgetArea, jobList);
        auto *importView = new MVCImportView(this);
        docks.insert(ImportViewDock, importView);
        importView->hide();
        // Carries the end of an import in the dock to onImportFinished, which decides by the code:
        // 0, 3 and 5 open the project at the path, 1 and 2 do not. The connection is made by
        // signature text, so a changed parameter list is noticed only at run time, as a warning
        // and a missing call.
        connect(importView, SIGNAL(importDone(int, QString)), this, SLOT(onImportFinished(int, QString)));
        connect(importView, &QDockWidget::visibilityChanged, this, &MainWindowQuarvind::onMenuAction);
        addDockWidget(Qt::LeftDockWidgetArea, importView);
        auto *history = new MVCHistoryViewDock(this);
        docks.insert(HistoryDock, history);
        history->hide();
        addDockWidget(Qt::RightDockWidgetArea, history);
        // Runs after the docks are entered in the map, so one loop covers them all, the settings
        // editor included if it is a QDockWidget.
        for (QWidget *widget : qAsConst(docks)) {
            auto *dock = qobject_cast<QDockWidget *>(widget);
            if (!dock) {
                continue;
            }
            dock->setMinimumWidth(kDockMinimumWidth);
            // A dock that becomes visible changes how the right area is divided. The two
            // adjustments run from zero timers because the signal arrives while the main window's
            // layout is still being changed. Hiding a dock triggers neither.
            connect(dock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
                if (visible) {
                    QTimer::singleShot(0, this, &MainWindowQuarvind::fitRightDocks);
                    QTimer::singleShot(0, this, &MainWindowQuarvind::shareRightDocks);
                }
            });
        }
        // The job editor's form stays readable when it shares the area.
        jobEditor->setMinimumHeight(kJobEditorMinimumHeight);
    }

    {
        TicTocHelper timer(QStringLiteral("Actions checked"));
        setupActions();
    }

    buildToolBars();

    // Looks through the widgets of the whole application, not just this window's children, since
    // an expander may sit in a window without a parent. Expanders created after this point are not
    // reached by the loop.
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *expander = qobject_cast<QExpanderWidget *>(widget)) {
            connect(config.get(), &ConfigFileHandler::propertyChange, expander, &QExpanderWidget::updateProperty,
                    Qt::UniqueConnection);
            // The signal reports later changes, so the present value is handed over once by hand.
            expander->updateProperty(QStringLiteral("IconSize"), config->getLong(QStringLiteral("IconSize"), 36));
        }
    }

    // Starts the window in the state it has after a project was closed: project actions and
    // toolbars disabled, job docks hidden. It comes after buildToolBars because it touches
    // selectToolBar and the drop buttons.
    onQvpClosed();
    // Maximized is the state for a start without stored geometry: restoring from an empty byte
    // array fails and leaves the window as it is.
    showMaximized();

    QSettings &settings = settingsStore();
    restoreGeometry(settings.value(QStringLiteral("mainWindowGeometry")).toByteArray());
    // Docks and toolbars are matched by object name, and the version 0 has to equal the one given
    // to saveState in the destructor, otherwise nothing is restored.
    restoreState(settings.value(QStringLiteral("mainWindowState")).toByteArray(), 0);
    // Follows the restore because the stored geometry may stem from a different arrangement of
    // screens.
    fitIntoScreen();

    qDebug().noquote() << QStringLiteral("Main Window initialized .................... ");
    // The first-start step runs once, shortly after start-up, or before a
    // project opened earlier loads; a direct call before then (the tests)
    // cancels this pending one. The weekly update check follows it.
    auto *firstTimeInit = new QTimer(this);
    // The name is how the other methods reach this timer: openQvpProject restarts it,
    // onFirstTimeInit and dropPendingStartUpSteps stop it, and runPendingFirstTimeInit asks
    // whether it is still running. Changing it here means changing it in each of them.
    firstTimeInit->setObjectName(QStringLiteral("firstTimeInitTimer"));
    firstTimeInit->setSingleShot(true);
    connect(firstTimeInit, &QTimer::timeout, this, &MainWindowQuarvind::onFirstTimeInit);
    firstTimeInit->start(400); // ms; a quit before then leaves the step to the next start
}

// The project is closed first, while docks, view area and message handler still exist, because
// onCloseProjectFile uses them. Layout and tool list are stored before the docks are deleted, or
// the saved state would lack them.
MainWindowQuarvind::~MainWindowQuarvind()
{
    onCloseProjectFile();
    // Writes the tool list into the configuration, so it has to come before
    // saveConfigurationLogged below.
    storeRecentTools();
    QSettings &settings = settingsStore();
    // With saveLayout false an empty value replaces the stored one. The next start then restores
    // nothing and opens with the built-in arrangement, maximized.
    settings.setValue(QStringLiteral("mainWindowGeometry"), saveLayout ? saveGeometry() : QByteArray());
    settings.setValue(QStringLiteral("mainWindowState"), saveLayout ? saveState(0) : QByteArray());
    settings.sync();
    saveConfigurationLogged();
    // The keys are copied first because the loop takes entries out of the container it would
    // otherwise walk through.
    const QList<int> ids = docks.keys();
    for (int id : ids) {
        // Taken out of the map before it is deleted, so the map does not hold a pointer to a dock
        // that is already gone.
        delete docks.take(id);
    }
    delete visibilityEditor;
    visibilityEditor = nullptr;
    CImgCacheFactory::getInstance()->cleanUp();
    // Comes after onCloseProjectFile, whose progress message goes through this instance.
    StandardMessages::releaseInstance();
    // The project manager must not reach the docks of a window that is gone.
    ProjectManager::getInstance()->setDockLookup(nullptr);
}

// Looks an action up by its object name. The callers in this window use the result without a null
// test, so a name put in one of the tables has to belong to an action the form knows.
QAction *MainWindowQuarvind::act(const char *name) const
{
    return ui.action(QString::fromLatin1(name));
}

QVisibilityEditor *MainWindowQuarvind::getVisibilityEditor()
{
    return visibilityEditor;
}

// Swaps the pointer without deleting the former editor. The destructor deletes the editor held at
// that time, so the one passed in must not be owned or deleted elsewhere.
void MainWindowQuarvind::setVisibilityEditor(QVisibilityEditor *editor)
{
    visibilityEditor = editor;
}

QActionGroup *MainWindowQuarvind::getToolActionGroup()
{
    return toolActionGroup;
}

// Exchanges the pointer alone: actions stay in the group they were added to, and setupActions
// fills a group just once, during construction.
void MainWindowQuarvind::setToolActionGroup(QActionGroup *group)
{
    toolActionGroup = group;
}

// The index is the position in the families table of buildToolBars, the same as in getDropButtons,
// so entry i here belongs to button i there. The entries are set by buildToolBars and not before.
QList<QToolBar *> MainWindowQuarvind::getDropToolBars() const
{
    return {dropToolBars[0], dropToolBars[1], dropToolBars[2], dropToolBars[3], dropToolBars[4]};
}

QList<QAction *> MainWindowQuarvind::getDropButtons() const
{
    return {dropButtons[0], dropButtons[1], dropButtons[2], dropButtons[3], dropButtons[4]};
}

// Disables both the bars and the single actions. The actions need it too, because an action in
// several bars or with a shortcut stays usable when just one bar is disabled.
void MainWindowQuarvind::disableTools()
{
    for (QToolBar *bar : {ui.extToolBar, ui.sketchToolBar, ui.vecToolBar, ui.registerToolBar}) {
        bar->setEnabled(false);
    }
    for (const char *name : kToolActions) {
        act(name)->setEnabled(false);
    }
}

// Icons come first, then menus and bars are cut down to what this window shows, and the
// connections are made last, so that the changes to check marks and visibility here do not run the
// slots wired further down.
void MainWindowQuarvind::setupActions()
{
    setIcons();

    // Puts the select tool directly in front of the panorama tool in the sketch bar.
    ui.sketchToolBar->insertAction(act("actionPanorama"), act("actionSelect"));
    for (const char *name : {"actionExtToolbar", "actionVecToolbar", "actionRegisterToolbar"}) {
        act(name)->setChecked(false);
        act(name)->setEnabled(false);
    }
    ui.mainToolBar->removeAction(act("actionSettings"));
    for (const char *name : {"actionMenu_Save", "actionArchivate_project", "actionMenuImportAnnotation",
                             "actionMenuExportAnnotation", "actionMenuRestore_Default_Setting"}) {
        // Removes the menu entry and nothing more. The action lives on, is connected in
        // wireActions and can still be triggered by a shortcut.
        ui.menuFile->removeAction(act(name));
    }
    for (QMenu *menu : {ui.menuExtensions, ui.menuRegister, ui.menuViews, ui.menuCloud, ui.menuHelp}) {
        menu->hide();
        ui.menubar->removeAction(menu->menuAction());
    }
    act("actionMenuNew")->setVisible(false);
    act("actionSettings")->setVisible(true);
    for (const char *name : {"actionAdvImporter", "actionMenuRegistration", "actionMenuTransform", "actionPhotoMatch"}) {
        act(name)->setVisible(false);
    }
    for (QToolBar *bar : {ui.extToolBar, ui.vecToolBar, ui.registerToolBar}) {
        // The bar is hidden and leaves the layout but is not deleted, so the later code that
        // enables it, connects it or sets its button style still has a valid pointer.
        removeToolBar(bar);
    }
    // Switches off the right-click menu that QMainWindow offers by default for showing and hiding
    // docks and toolbars.
    setContextMenuPolicy(Qt::NoContextMenu);

    act("actionContour")->setVisible(false);
    act("actionPlaneSelect")->setVisible(false);

    for (const char *name : kGroupActions) {
        // An action belongs to one group at a time, so adding it here takes it out of a group the
        // form may have put it in.
        toolActionGroup->addAction(act(name));
    }

    wireActions();
    applyActionStates();
    updateRecentOpened();
    createShortcuts();
}

// Connects the actions to a few shared slots. Several of these, such as onHelp and onSetLanguage,
// tell the actions apart by the sender's object name, so renaming an action changes what it does,
// and calling such a slot directly has no sender to go by.
void MainWindowQuarvind::wireActions()
{
    // The slots take no argument; Qt drops the checked flag that triggered carries. The looked-up
    // action is not tested for null, so the names have to exist in the form.
    auto connectAll = [this](const QStringList &senders, void (MainWindowQuarvind::*slot)()) {
        for (const QString &name : senders) {
            connect(ui.action(name), &QAction::triggered, this, slot);
        }
    };
    connectAll(names({"actionSelect", "actionSection", "actionPanorama", "actionMesh", "actionVolume",
                      "actionHeightPoint", "actionDistance", "actionArea", "actionAngle", "actionText",
                      "actionMerger", "actionWebexport", "actionTransform", "actionVectorizer",
                      "actionEllipseSection", "actionPolySection", "actionCurveSection", "actionPhotoMatch",
                      "actionSphereDetect", "actionTargetSelect", "actionCorrespondence", "actionPlaneSelect",
                      "actionBrush", "actionCloudExport", "actionCreateLine", "actionCreateCurve",
                      "actionVecInsert", "actionIntersectLines", "actionMergeLines", "actionForceAngle",
                      "actionProfile"}),
               &MainWindowQuarvind::onExtAction);
    connectAll(names({"actionMenuNew"}), &MainWindowQuarvind::onToolAction);
    // Connected on its own because onOpenProjectFile returns bool and so does not fit the void
    // slot type of connectAll.
    connect(act("actionMenuOpenProject"), &QAction::triggered, this, &MainWindowQuarvind::onOpenProjectFile);
    connectAll(names({"actionMenu_Close", "actionMenu_Save"}), &MainWindowQuarvind::onMenuAction);
    connectAll(names({"actionArchivate_project"}), &MainWindowQuarvind::onArchiveProject);
    connectAll(names({"actionMenuImportAnnotation", "actionMenuExportAnnotation",
                      "actionMenuRestore_Default_Setting"}),
               &MainWindowQuarvind::onMenuAction);
    connectAll(names({"actionLangAutodetect", "actionEnglish", "actionGerman", "actionFrench", "actionSpanish",
                      "actionItalian", "actionRussian", "actionChinese", "actionPolish", "actionPortuguese",
                      "actionJapanese", "actionRomanian", "actionHebrew", "actionArabic", "actionTurkish",
                      "actionVietnamese"}),
               &MainWindowQuarvind::onSetLanguage);
    connectAll(names({"actionQuit"}), &MainWindowQuarvind::onApplicationClose);
    connectAll(names({"actionMenuRegistration", "actionMenuTransform", "actionClose_all_windows",
                      "actionMenuGenerate_standard_views", "actionMenuProject_Info", "actionMenuTopView",
                      "actionMenuFrontView", "actionMenuLeftView", "actionMenuTabbedView", "actionMenuTiledView",
                      "actionPointScene"}),
               &MainWindowQuarvind::onMenuAction);
    const struct {
        const char *action;
        QToolBar *bar;
    } toggles[] = {{"actionMainToolbar", ui.mainToolBar},
                   {"actionExtToolbar", ui.extToolBar},
                   {"actionSketchToolbar", ui.sketchToolBar},
                   {"actionVecToolbar", ui.vecToolBar},
                   {"actionRegisterToolbar", ui.registerToolBar}};
    // Action and toolbar follow each other in both directions. This does not run in circles,
    // because toggled is sent only when the check mark really changes.
    for (const auto &t : toggles) {
        QAction *a = act(t.action);
        connect(a, &QAction::toggled, t.bar, &QToolBar::setVisible);
        connect(t.bar, &QToolBar::visibilityChanged, a, &QAction::setChecked);
        // A bar that appears or goes changes the space left for the view area, so its windows are
        // tiled anew.
        connect(t.bar, &QToolBar::visibilityChanged, getMdiArea(), &QCustomMdiArea::tileSubWindows);
        if (t.bar == ui.mainToolBar) {
            connect(t.bar, &QToolBar::visibilityChanged, this, &MainWindowQuarvind::onMenuAction);
        }
    }
    connectAll(names({"actionMenuShortcuts", "actionMenuHandbook", "actionScreen_share_support",
                      "actionMenuCheck_for_Updates", "actionMenuBug_report"}),
               &MainWindowQuarvind::onHelp);
    connectAll(names({"actionTileView", "action_3DView"}), &MainWindowQuarvind::onToolAction);
    connectAll(names({"actionSettings", "actionAdvImporter", "actionJob_Editor", "actionJob_List"}),
               &MainWindowQuarvind::onMenuAction);
    // The seven drawing actions in this list were connected to onExtAction above as well. Qt calls
    // slots in the order of connection, so onExtAction runs before onToolAction on one click.
    connectAll(names({"actionMenuDravel", "actionCreateLine", "actionCreateCurve", "actionVecInsert",
                      "actionIntersectLines", "actionMergeLines", "actionForceAngle", "actionProfile"}),
               &MainWindowQuarvind::onToolAction);
}

// Undoes the disabling done by disableTools for the tools and then switches off actions that need
// an open project. onQvpOpened enables these through kProjectActions. Tools enabled here still
// cannot be clicked in a bar that is itself disabled.
void MainWindowQuarvind::applyActionStates()
{
    act("actionBrush")->setVisible(false);
    act("actionBrush")->setEnabled(false);
    for (const char *name :
         {"actionSelect", "actionSection", "actionWebexport", "actionMenuRegistration", "actionSphereDetect",
          "actionTargetSelect", "actionCorrespondence", "actionPlaneSelect", "actionPanorama", "actionHeightPoint",
          "actionDistance", "actionArea", "actionText", "actionAngle", "actionMerger", "actionVolume", "actionMesh",
          "actionTransform", "actionVectorizer", "actionCreateLine", "actionCreateCurve", "actionVecInsert",
          "actionIntersectLines", "actionMergeLines", "actionForceAngle", "actionProfile", "actionPhotoMatch",
          "actionEllipseSection", "actionPolySection", "actionCurveSection", "actionCloudExport",
          "actionMenuDravel"}) {
        act(name)->setEnabled(true);
    }
    // Lasts until the end of the constructor, where onQvpClosed disables both bars until a project
    // is open.
    ui.registerToolBar->setEnabled(true);
    ui.vecToolBar->setEnabled(true);
    for (const char *name : {"actionTileView", "actionMenuTransform", "action_3DView", "actionJob_List",
                             "actionJob_Editor", "actionMenu_Close", "actionMenu_Save", "actionMenuImportAnnotation",
                             "actionMenuExportAnnotation"}) {
        act(name)->setEnabled(false);
    }
    for (const char *name : {"actionEllipseSection", "actionPolySection", "actionCurveSection"}) {
        // Appends to the present text, so a second call on the same window would add the line
        // again.
        act(name)->setToolTip(act(name)->toolTip() + QStringLiteral("<br>Space Warp"));
    }
}

// Registers the listed actions with the shortcut manager, creates the window's own shortcuts from
// a table and hands the number keys to the measuring and selection tools.
void MainWindowQuarvind::createShortcuts()
{
    auto manager = QShortCutManager::getInstance();
    for (const char *name : kShortcutActions) {
        manager->addAction(act(name), 0x0101);
    }
    struct ShortcutRow {
        // Key sequence in Qt's portable notation, which reads the same under each interface
        // language.
        const char *key;
        // Becomes the object name of the shortcut and is not translated.
        const char *name;
        // Marked for translation here and translated by tr() when the shortcut is made.
        const char *whatsThis;
        // Passed on unchanged to the shortcut manager.
        int flags;
        // True for rows that are created in debug mode only.
        bool debugOnly;
        std::function<void()> run;
    };
    const ShortcutRow rows[] = {
        {"Alt+F10", "DebugWindow", QT_TR_NOOP("Open debug window"), 0x0001, false, [this] { onOpenDebug(); }},
        {"F10", "ProcessAll", QT_TR_NOOP("Process all jobs"), 0x0101, false,
         [this] {
             // The dock is looked up when the key is pressed, not captured when the table is
             // built, so a missing job list simply means that nothing happens.
             if (auto *jobList = qobject_cast<MVCJobList *>(getDock(JobListDock))) {
                 // Pressed while a step holds the views (an opening, a
                 // close), the run starts or stops once it has ended.
                 ViewStep::runOrWait(jobList, QStringLiteral("process all jobs"),
                                     [jobList] { jobList->onProcessAll(); });
             }
         }},
        {"I", "AdvancedImporter", QT_TR_NOOP("Open advanced importer"), 0x0101, false, [this] { openAdvImporter(); }},
        {"O", "RegistrationElement", QT_TR_NOOP("Open registration view"), 0x0101, false,
         [this] { openRegistrationView(); }},
        {"Shift+Alt+C", "TestCrash", QT_TR_NOOP("Crash the application"), 0x0000, true,
         [] { testCrash(QString()); }},
        {"Alt+R", "RelativeMotions", QT_TR_NOOP("Print relative motions"), 0x0101, true,
         [] { printRelativeMotions(); }},
        {"Alt+I", "MainWinDebugInfo", QT_TR_NOOP("Print mainwindow debug info"), 0x0101, true,
         [this] { printMainWinDebugInfo(); }},
        {"Alt+F7", "HistoryEditor", QT_TR_NOOP("Open history editor"), 0x0101, false,
         [this] {
             if (QWidget *history = getDock(HistoryDock)) {
                 history->show();
             }
         }},
        {"Alt+F5", "StylesheetEditor", QT_TR_NOOP("Open stylesheet editor"), 0x0101, true,
         [this] { onOpenStyleSheetEditor(); }},
    };
    for (const ShortcutRow &row : rows) {
        // The service shortcuts exist only when the program runs in debug mode.
        if (row.debugOnly && !isDebugMode()) {
            continue;
        }
        auto *shortcut = new QShortcut(QKeySequence(QString::fromLatin1(row.key), QKeySequence::PortableText), this);
        // The key works while this window or one of its child widgets has the focus, not in the
        // program's other top-level windows.
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setObjectName(QString::fromLatin1(row.name));
        shortcut->setWhatsThis(tr(row.whatsThis));
        // The connection keeps its own copy of the function, so it outlives the local table. With
        // this window as context it ends together with the window.
        connect(shortcut, &QShortcut::activated, this, row.run);
        manager->addShortcut(shortcut, row.flags);
    }
    const struct {
        const char *action;
        Qt::Key key;
    } numbers[] = {{"actionSelect", Qt::Key_1},   {"actionPanorama", Qt::Key_2}, {"actionHeightPoint", Qt::Key_3},
                   {"actionDistance", Qt::Key_4}, {"actionArea", Qt::Key_5},     {"actionAngle", Qt::Key_6},
                   {"actionText", Qt::Key_7}};
    for (const auto &n : numbers) {
        // Key 1 selects, 2 is the panorama, and 3 to 7 are height point, distance, area, angle and
        // text.
        act(n.action)->setShortcut(QKeySequence(n.key));
    }
    // The number keys now belong to the tools above: the form keys they
    // replace are cleared so that no key belongs to two actions.
    for (const char *name : {"actionSection", "actionMerger", "actionWebexport", "actionMesh"}) {
        act(name)->setShortcut(QKeySequence());
    }
}

// Builds the bar of recently used tools, the bar with the five family buttons, and one drop-down
// bar for each family. Everything starts hidden and disabled; onQvpOpened enables the two bars and
// has the drop-down bars arranged and wired.
void MainWindowQuarvind::buildToolBars()
{
    auto config = ConfigFileHandler::getInstance();
    const int iconSize = static_cast<int>(config->getLong(QStringLiteral("IconSize"), 36));

    selectToolBar = new QToolBar(QStringLiteral("SelectToolBar"), this);
    selectToolBar->setObjectName(QStringLiteral("SelectToolBar"));
    const QStringList recent = config->getQStringList(QStringLiteral("RecentUsedTools"), QStringList());
    if (recent.isEmpty()) {
        selectToolBar->addAction(act("actionSelect"));
    } else {
        // findChildren returns the actions in tree order, not in the stored order. Sorting by
        // position in the list restores it: with "actionArea, actionSelect" stored, the area tool
        // gets key 0 and comes first even if the select tool is found first. Stored names that
        // match no action are skipped.
        QMap<int, QAction *> byPosition;
        for (QAction *a : findChildren<QAction *>()) {
            const int position = recent.indexOf(a->objectName());
            if (position >= 0) {
                byPosition.insert(position, a);
            }
        }
        for (QAction *a : byPosition) {
            selectToolBar->addAction(a);
        }
    }
    selectToolBar->setIconSize(QSize(iconSize, iconSize));

    guiButtonsToolBar = new QToolBar(QStringLiteral("GUIButtonsToolBar"), this);
    guiButtonsToolBar->setObjectName(QStringLiteral("GUIButtonsToolBar"));
    guiButtonsToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    guiButtonsToolBar->setIconSize(QSize(iconSize, iconSize));

    // The enabled state of this bar also tells wireDropButtons whether the family buttons may be
    // connected.
    selectToolBar->setEnabled(false);
    guiButtonsToolBar->setEnabled(false);
    addToolBar(Qt::LeftToolBarArea, selectToolBar);
    addToolBar(Qt::TopToolBarArea, guiButtonsToolBar);
    selectToolBar->hide();
    guiButtonsToolBar->hide();

    const struct {
        // Caption of the family button, translated when the button is made.
        const char *text;
        // Action whose icon the family button takes over, so setIcons must have run before.
        const char *iconOf;
        // Object name given to the drop-down bar.
        const char *bar;
        // Tools in the drop-down bar, in this order. They are the same action objects as in the
        // other bars, so enabling or checking one shows everywhere.
        std::initializer_list<const char *> actions;
    } families[] = {
        {QT_TR_NOOP("Orthophoto"), "actionSection", "OrthophotosDropToolBar",
         {"actionSection", "actionMerger", "actionEllipseSection", "actionPolySection", "actionCurveSection"}},
        {QT_TR_NOOP("Sketch"), "actionDistance", "SketchDropToolBar",
         {"actionPanorama", "actionHeightPoint", "actionDistance", "actionArea", "actionAngle", "actionText",
          "actionPhotoMatch"}},
        {QT_TR_NOOP("Vectorizer"), "actionVectorizer", "VectorizerDropToolBar",
         {"actionVectorizer", "actionCreateLine", "actionVecInsert", "actionMergeLines", "actionIntersectLines",
          "actionCreateCurve", "actionForceAngle", "actionProfile"}},
        {QT_TR_NOOP("3D tools"), "actionVolume", "3DToolsDropToolBar",
         {"actionWebexport", "actionMesh", "actionVolume", "actionCloudExport", "actionTransform"}},
        {QT_TR_NOOP("Features"), "actionSphereDetect", "FeaturesDropToolBar",
         {"actionSphereDetect", "actionTargetSelect", "actionCorrespondence", "actionPlaneSelect"}},
    };
    // The five rows fix the index used in dropButtons and dropToolBars. A further family means
    // changing both loops, the two arrays and the two getters that list five entries.
    for (int i = 0; i < 5; ++i) {
        dropButtons[i] = guiButtonsToolBar->addAction(act(families[i].iconOf)->icon(), tr(families[i].text));
    }
    for (int i = 0; i < 5; ++i) {
        // The bar becomes a child of the button's widget, which exists only once the button has
        // been added to its toolbar, hence the separate loop above. arrangeDropToolBars later
        // decides where the bar opens.
        auto *bar = new QToolBar(guiButtonsToolBar->widgetForAction(dropButtons[i]));
        bar->setObjectName(QString::fromLatin1(families[i].bar));
        for (const char *name : families[i].actions) {
            bar->addAction(act(name));
        }
        bar->setOrientation(Qt::Vertical);
        bar->setWindowFlag(Qt::FramelessWindowHint, true);
        bar->setIconSize(QSize(iconSize, iconSize));
        bar->hide();
        dropToolBars[i] = bar;
    }
}

// Called by onQvpOpened with the stored behaviour and by onQvpClosed with AllToolsVisible. It
// first removes the wiring of the former behaviour and then adds the new one: DropdownTools reacts
// to hovering, SelectTools to a click, and another value leaves the buttons without a handler.
void MainWindowQuarvind::wireDropButtons(int behavior)
{
    for (QAction *button : dropButtons) {
        // Without arguments this drops the receivers of all the action's signals. Otherwise a
        // change from hovering to clicking would leave both active; a connection made elsewhere to
        // these actions has to be made again afterwards.
        button->disconnect();
    }
    for (QToolBar *bar : dropToolBars) {
        bar->hide();
    }
    // The select bar is disabled while no project is open, and then the buttons stay unconnected.
    // That is why onQvpOpened enables the bars before it calls this method.
    if (!selectToolBar->isEnabled()) {
        return;
    }
    if (behavior == DropdownTools) {
        for (QAction *button : dropButtons) {
            connect(button, &QAction::hovered, this, &MainWindowQuarvind::onMouseHoverAction, Qt::UniqueConnection);
        }
    } else if (behavior == SelectTools) {
        for (QAction *button : dropButtons) {
            connect(button, &QAction::triggered, this, &MainWindowQuarvind::onToolBarToolCliked,
                    Qt::UniqueConnection);
        }
        if (currentDropToolBar) {
            // The filter hides a bar when the mouse leaves it, which belongs to hovering; a bar
            // opened by a click would otherwise close as soon as the pointer moved off it.
            currentDropToolBar->removeEventFilter(this);
        }
    }
}

// Closes a drop-down bar when the mouse leaves it. Events of other kinds go to the base class. The
// filter is removed afterwards, so whatever shows a bar next has to install it again.
bool MainWindowQuarvind::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Leave) {
        return MainWindow::eventFilter(watched, event);
    }
    for (QToolBar *bar : dropToolBars) {
        if (watched == bar) {
            bar->hide();
        }
    }
    if (currentDropToolBar) {
        currentDropToolBar->removeEventFilter(this);
    }
    // The bar still receives the Leave event itself; returning true would keep it from its own
    // handling.
    return false;
}

// Keeps the names in the order of the bar, which buildToolBars reads back at the next start. It
// changes the configuration and does not save it; the destructor saves shortly after.
void MainWindowQuarvind::storeRecentTools()
{
    if (!selectToolBar) {
        return;
    }
    QStringList tools;
    for (QAction *a : selectToolBar->actions()) {
        tools << a->objectName();
    }
    ConfigFileHandler::getInstance()->setQStringList(QStringLiteral("RecentUsedTools"), tools);
}

// Runs once from setupActions and again with each change of theme. Each call builds new icons
// instead of adding to the old ones, so pictures do not pile up in an action.
void MainWindowQuarvind::setIcons()
{
    const int size = static_cast<int>(ConfigFileHandler::getInstance()->getLong(QStringLiteral("IconSize"), 36));
    for (const auto &row : kIconsBoth) {
        QIcon icon;
        icon.addFile(kNormalFolder.arg(QLatin1String(row.file)), QSize(), QIcon::Normal, QIcon::Off);
        icon.addFile(kActiveFolder.arg(QLatin1String(row.file)), QSize(), QIcon::Normal, QIcon::On);
        act(row.action)->setIcon(withFadedDisabledMode(icon, size));
    }
    for (const auto &row : kIconsNormal) {
        QIcon icon;
        icon.addFile(kNormalFolder.arg(QLatin1String(row.file)), QSize(), QIcon::Normal, QIcon::Off);
        icon.addFile(kNormalFolder.arg(QLatin1String(row.file)), QSize(), QIcon::Normal, QIcon::On);
        act(row.action)->setIcon(withFadedDisabledMode(icon, size));
    }
    // This action shows a different file for each state, Tile.svg when off and Tabbed.svg when on,
    // which neither table can express with its single file column.
    QIcon tile;
    tile.addFile(kNormalFolder.arg(QStringLiteral("Tile.svg")), QSize(), QIcon::Normal, QIcon::Off);
    tile.addFile(kNormalFolder.arg(QStringLiteral("Tabbed.svg")), QSize(), QIcon::Normal, QIcon::On);
    act("actionTileView")->setIcon(withFadedDisabledMode(tile, size));
}

// Stores the choice, applies the style sheet and sets the icons again. A name other than "dark"
// counts as light. The configuration is changed but not saved here.
void MainWindowQuarvind::setTheme(const QString &theme)
{
    ConfigFileHandler::getInstance()->setQString(QStringLiteral("Theme"), theme);
    const bool dark = theme == QLatin1String("dark");
    const QColor background = dark ? QColor(0x35, 0x35, 0x35) : QColor(0xF1, 0xF1, 0xF1);
    QString text;
    stylesheetfile::read(dark ? QStringLiteral(":/img/quarvinddark.qss") : QStringLiteral(":/img/quarvind.qss"), text);
    qApp->setStyleSheet(text);
    setIcons();
    QCustomMdiArea *area = getMdiArea();
    // The start page keeps its own background. No colour is lost by skipping it, because
    // loadQvpProject sets the one that fits the stored theme when a project opens.
    if (area && !area->isStartPageShown()) {
        area->setBackground(QBrush(background));
    }
}

// Chooses between icons with text and icons alone for five groups of toolbars, from a map in the
// configuration that is keyed by group.
void MainWindowQuarvind::setToolbarIconTextVisibility()
{
    const QMap<QString, QVariant> map = ConfigFileHandler::getInstance()->getQVariantMap(
        QStringLiteral("ToolbarIconTextVisibility"), QMap<QString, QVariant>());
    const QList<QToolBar *> dropBars = getDropToolBars();
    const struct {
        // Key of the group in the stored map; changing it would cut the group off from the value a
        // user has stored.
        const char *key;
        // Used when the map has no entry for the key, so with an empty map the main bar and the
        // family buttons show text and the other three groups do not.
        bool def;
        QList<QToolBar *> bars;
    } groups[] = {
        {"Index0_Main_toolbar", true, {ui.mainToolBar}},
        {"Index1_Secondary_toolbars", false, {ui.extToolBar, ui.vecToolBar, ui.sketchToolBar, ui.registerToolBar}},
        {"Index2_LastTools_toolbar", false, {selectToolBar}},
        {"Index3_Tools_toolbar", true, {guiButtonsToolBar}},
        {"Index4_Dropdown_toolbars", false, dropBars},
    };
    for (const auto &g : groups) {
        const QString key = QString::fromLatin1(g.key);
        const bool on = map.contains(key) ? map.value(key).toBool() : g.def;
        for (QToolBar *bar : g.bars) {
            // Bars that have not been built yet are null and are passed over.
            if (bar) {
                bar->setToolButtonStyle(on ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
            }
        }
    }
}

// The event is refused first, so Qt does not close the window by itself. Closing by the window
// frame thus takes the same way as the Quit action, through onApplicationClose.
void MainWindowQuarvind::closeEvent(QCloseEvent *event)
{
    event->ignore();
    onApplicationClose();
}

void MainWindowQuarvind::onRestart()
{
    // Ends the event loop with a code of its own, which exec() returns to its caller.
    QCoreApplication::exit(RestartExitCode);
}

// Hands out a reference, so a caller can put in its own time source in seconds since the epoch.
// While the function is empty, onUpdateCheck uses the system clock.
std::function<qint64()> &MainWindowQuarvind::updateCheckClock()
{
    static std::function<qint64()> clock;
    return clock;
}

void MainWindowQuarvind::onSetLanguage()
{
    QObject *origin = sender();
    for (QAction *action : ui.menuSetLanguage->actions()) {
        // Clicking the language already in use has just unchecked it, and another click leaves two
        // marks. Clearing them all and then checking the sender's action gives exactly one mark in
        // both cases.
        action->setChecked(false);
    }
    for (const auto &l : kLanguages) {
        if (origin && origin->objectName() == QLatin1String(l.action)) {
            ConfigFileHandler::getInstance()->setQString(QStringLiteral("Language"), QString::fromLatin1(l.code));
            act(l.action)->setChecked(true);
            break;
        }
    }
    // The new language is stored by now, so it counts from the next start even if the restart is
    // declined.
    if (askRestart()) {
        QCoreApplication::exit(RestartExitCode);
    }
}

// One slot for the help entries, told apart by the sender's object name. Called without a sender,
// the name is empty and no branch is taken.
void MainWindowQuarvind::onHelp()
{
    QObject *origin = sender();
    const QString name = origin ? origin->objectName() : QString();
    QuarvindApplication *app = QuarvindApplication::application();
    if (name == QLatin1String("actionMenuBug_report")) {
        qDebug().noquote() << QStringLiteral("Start Bug Report Tool");
        const QString tool = app ? app->bugReportTool : QString();
        // Without a configured tool the entry does nothing beyond the log line.
        if (!tool.isEmpty()) {
            QProcess::startDetached(tool, {});
        }
    } else if (name == QLatin1String("actionMenuShortcuts")) {
        const QString folder = app ? app->appPath : QCoreApplication::applicationDirPath();
        const QString document = app ? app->shortcutsPdf : QStringLiteral("shortcuts_Quarvind.pdf");
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder + QLatin1Char('/') + document))) {
            qWarning().noquote() << QStringLiteral(" Can not Open URL: ") + document;
            qDebug().noquote() << QStringLiteral(" in APPDIRPATH: ") + folder;
            StandardMessages::getInstance()->showMessage(kMessagePdfViewer, nullptr);
        }
    } else if (name == QLatin1String("actionMenuHandbook")) {
        QString language = ConfigFileHandler::getInstance()->getQString(QStringLiteral("Language"), QString());
        // "detect" is a setting, not a language, so it is replaced by the system's language before
        // the address is built.
        if (language == QLatin1String("detect")) {
            language = qvdefs::getSystemLanguage();
        }
        qDebug().noquote() << QStringLiteral("Handbook Language: ") + language;
        QDesktopServices::openUrl(handbookUrl(language));
    } else if (name == QLatin1String("actionMenuCheck_for_Updates")) {
        // Asked for by the user, so the updater is run modally; the timed check in onUpdateCheck
        // passes false.
        runUpdater(1, true);
    } else if (name == QLatin1String("actionScreen_share_support")) {
        runUpdater(2, false);
    }
}

QUrl MainWindowQuarvind::handbookUrl(const QString &language)
{
    QuarvindApplication *app = QuarvindApplication::application();
    const QString base = app ? app->linksUrl : QStringLiteral("https://www.kelvane.example/links/");
    QUrl url(base + QStringLiteral("handbook.php"));
    QUrlQuery query;
    // The value is encoded first because QUrlQuery expects encoded input: an & in a name becomes
    // %26 and stays part of the value instead of starting a new parameter.
    query.addQueryItem(QStringLiteral("lang"), QString::fromLatin1(QUrl::toPercentEncoding(language)));
    query.addQueryItem(QStringLiteral("app"),
                       QString::fromLatin1(QUrl::toPercentEncoding(QCoreApplication::applicationName())));
    url.setQuery(query);
    return url;
}

// Started by the timer that onFirstTimeInit sets up. The check is due once more than
// kUpdateCheckInterval seconds have passed; exactly that many is still too early. With nothing
// stored the last time counts as 0, so the first call checks at once.
void MainWindowQuarvind::onUpdateCheck()
{
    auto config = ConfigFileHandler::getInstance();
    const qint64 now = updateCheckClock() ? updateCheckClock()() : QDateTime::currentSecsSinceEpoch();
    const qint64 last = config->getLong(QStringLiteral("UpdateCheckLast"), 0);
    if (now - last <= kUpdateCheckInterval) {
        return;
    }
    // Stored before the check, so a failed check counts as well.
    config->setLong(QStringLiteral("UpdateCheckLast"), now);
    runUpdater(1, false);
}

// The third argument to the updater is worked out from both parameters: mode 1 without runModal
// gives false, the silent timed check; mode 1 with runModal gives true, and so does mode 2 in
// either case.
void MainWindowQuarvind::runUpdater(int mode, bool runModal)
{
    // Without a parent and gone when this slot returns; its constructor does
    // the mode's work and runs itself modally when it has something to show.
    // The automatic check shows nothing while it runs: a check that fails
    // would leave only an empty dialog for the length of its time-out.
    Updater updater(mode, nullptr, mode != 1 || runModal);
    if (runModal) {
        ModalAnswer::exec(updater);
    }
}

// Reached by its timer, or directly from runPendingFirstTimeInit before a project loads. During a
// load it only leaves a note in firstTimeInitWaiting, and openQvpProject starts the timer again
// when the outermost load has ended.
void MainWindowQuarvind::onFirstTimeInit()
{
    if (auto *pending = findChild<QTimer *>(QStringLiteral("firstTimeInitTimer"), Qt::FindDirectChildrenOnly)) {
        // A direct call takes the place of the pending one, which would otherwise show the dialog
        // a second time.
        pending->stop();
    }
    if (projectLoads > 0) {
        // Due while a project loads (its steps run events): the modal dialog
        // would hold the rest of the load until it is answered.
        firstTimeInitWaiting = true;
        return;
    }
    StandardMessages::getInstance()->showMessage(kMessageFirstStart, QApplication::activeWindow());
    ConfigFileHandler::getInstance()->setWaitFlag(kMessageFirstStart, false);
    // Only now, with the first-start dialog answered: an update offer on
    // top of it would take the Return meant for it.
    if (!findChild<QTimer *>(QStringLiteral("updateCheckTimer"), Qt::FindDirectChildrenOnly)
        && ConfigFileHandler::getInstance()->getBool(QStringLiteral("UpdateCheck"), false)) {
        // The timer stays a child of the window after it has fired, so the search by name above
        // also prevents a second check when this method runs again.
        auto *updateCheck = new QTimer(this);
        updateCheck->setObjectName(QStringLiteral("updateCheckTimer"));
        updateCheck->setSingleShot(true);
        connect(updateCheck, &QTimer::timeout, this, &MainWindowQuarvind::onUpdateCheck);
        updateCheck->start(1000); // ms
    }
}

// Stopping is enough, since neither timer is deleted. It also covers a first-start step that
// openQvpProject put off and started again, because that uses the same timer object.
void MainWindowQuarvind::dropPendingStartUpSteps()
{
    for (const char *pending : {"firstTimeInitTimer", "updateCheckTimer"}) {
        if (auto *timer = findChild<QTimer *>(QLatin1String(pending), Qt::FindDirectChildrenOnly)) {
            timer->stop();
        }
    }
}

// Called by openQvpProject before it raises projectLoads, so the dialog is shown at once and not
// put off. A timer that has fired or was stopped is inactive, and then nothing happens.
void MainWindowQuarvind::runPendingFirstTimeInit()
{
    auto *pending = findChild<QTimer *>(QStringLiteral("firstTimeInitTimer"), Qt::FindDirectChildrenOnly);
    if (pending && pending->isActive()) {
        onFirstTimeInit();
    }
}
