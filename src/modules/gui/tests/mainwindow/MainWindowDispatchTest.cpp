/*
 * Drives the main window through its actions and checks what comes of them: controller mode, tool
 * bars, docks, sub windows, dialogs and stored settings. The fixture builds a new window per test,
 * while configuration and project live in singletons that outlast it, so setup clears the recent
 * lists and teardown closes the project. Tests fire signals by action name through use() and then
 * read the state back. Commands that open a modal dialog need an Answering object in place
 * beforehand, or the call would wait for a user.
 */
#include "mainwindow/MainWindowQuarvind.h"

#include "../messages/MessageTestSupport.h"
#include "ProjectFixture.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "config/ConfigFileHandler.h"
#include "controller/MVCController2d.h"
#include "mainwindow/StandardLayoutSearch.h"
#include "mdi/QCustomMdiArea.h"
#include "mdi/QCustomMdiSubWindow.h"

#include "LogCapture.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>
#include <QScreen>
#include <QToolBar>

namespace kvt_mainwindow_MainWindowDispatchTest {

inline namespace local {

// Gives the object names in tool bar order, so a comparison checks order as well as content. An
// action without an object name shows up as an empty string.
QStringList names(const QList<QAction *> &actions)
{
    QStringList out;
    for (QAction *a : actions) {
        out << a->objectName();
    }
    return out;
}

// Holds the window and temporary folder of one test. The accessors fetch controller and area anew
// on each call, so they stay right when a test replaces the window or opens another project.
class MainWindowDispatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto config = ConfigFileHandler::getInstance();
        // The configuration is a singleton, so tools and projects recorded by an earlier test
        // would otherwise appear in this window's lists. These values are written before the
        // window is built, so that it starts from them.
        config->setQStringList(QStringLiteral("RecentUsedTools"), {});
        config->setQStringList(QStringLiteral("RecentOpenedQVP"), {});
        // The six include the fixed actionSelect, which leaves room for five recently used tools.
        config->setLong(QStringLiteral("CountLastUsedToolsVisible"), 6);
        dir = kvtest::makeTempDir("dispatch");
        window = std::make_unique<MainWindowQuarvind>();
    }
    void TearDown() override
    {
        // Jobs that an opening started may still report.
        kvtest::Answering drain([](QDialog &d) { d.accept(); });
        // The project manager outlives the window, so the project is closed while the window still
        // exists, and the event pass delivers what the closing posted.
        ProjectManager::getInstance()->closeProject();
        QCoreApplication::processEvents();
        window.reset();
    }

    // The name must be the object name of an action on the form, because use() dereferences the
    // result without a check.
    QAction *act(const char *name) const { return window->form().action(QString::fromLatin1(name)); }
    MVCController2d *controller() const { return ProjectManager::getInstance()->getMVCController2d(); }
    QCustomMdiArea *area() const { return window->getMdiArea(); }

    // A sub window of the program's kind, made active.
    QCustomMdiSubWindow *addView()
    {
        // A plain QWidget is enough as content, since the tests look only at the sub window and
        // its geometry.
        auto *sub = new QCustomMdiSubWindow;
        sub->setWidget(new QWidget);
        area()->addSubWindow(sub);
        sub->show();
        area()->setActiveSubWindow(sub);
        return sub;
    }

    // Emitting the signal directly, instead of calling QAction::trigger(), reaches the connected
    // slots even when the action is disabled, and it leaves a checkable action's state as it was.
    void use(const char *name) { emit act(name)->triggered(false); }
    QStringList selectBar() const { return names(window->getSelectToolBar()->actions()); }

    // Opens a registered project of two scans without asking anything.
    QString openProject(const QString &name = QStringLiteral("Hall"))
    {
        kvtest::FixtureProject p;
        p.dir = dir;
        p.name = name;
        p.scans = {{"a", 0, 0, 0}, {"b", 3, 0, 0}};
        const QString file = p.write();
        // EXPECT rather than ASSERT: an ASSERT macro returns without a value and does not compile
        // in a function that returns a QString.
        EXPECT_TRUE(window->openQvpProject(file, false));
        return file;
    }

    QString dir;
    std::unique_ptr<MainWindowQuarvind> window;
};

} // namespace

// Without a sub window a tool must neither change the mode nor enter the recently used list, so
// the bar keeps just actionSelect.
TEST_F(MainWindowDispatchTest, ToolActionsWithoutViewChangeNothing)
{
    ASSERT_TRUE(controller());
    const int before = controller()->getMode();
    use("actionDistance");
    use("actionText");
    EXPECT_EQ(controller()->getMode(), before);
    EXPECT_EQ(selectBar(), QStringList{"actionSelect"});
}

TEST_F(MainWindowDispatchTest, RecentlyUsedToolsFollowTheLatestTool)
{
    // An active view is needed here, since without one the tool actions are ignored.
    addView();
    use("actionDistance");
    use("actionArea");
    use("actionText");
    EXPECT_EQ(selectBar(), (QStringList{"actionSelect", "actionText", "actionArea", "actionDistance"}));
    EXPECT_EQ(controller()->getMode(), 1007);

    // The tool in second place leaves the toolbar alone but still sets the mode.
    use("actionArea");
    EXPECT_EQ(controller()->getMode(), 1006);
    use("actionText");
    EXPECT_EQ(selectBar(), (QStringList{"actionSelect", "actionText", "actionArea", "actionDistance"}));
    EXPECT_EQ(controller()->getMode(), 1007);

    // A full toolbar of six: using its fifth tool moves it to second place and
    // drops the last one.
    use("actionAngle");
    use("actionHeightPoint");
    ASSERT_EQ(selectBar(), (QStringList{"actionSelect", "actionHeightPoint", "actionAngle", "actionText",
                                        "actionArea", "actionDistance"}));
    // Five entries remain: actionArea goes from fifth place to the one after actionSelect, and
    // actionDistance falls off the end although the move itself added nothing.
    use("actionArea");
    EXPECT_EQ(selectBar(),
              (QStringList{"actionSelect", "actionArea", "actionHeightPoint", "actionAngle", "actionText"}));

    // A new tool on a full toolbar keeps it at six.
    use("actionPanorama");
    use("actionSection");
    EXPECT_EQ(selectBar().size(), 6);
    EXPECT_EQ(selectBar().value(1), "actionSection");
}

TEST_F(MainWindowDispatchTest, EveryToolActionSetsItsMode)
{
    addView();
    // Pairs each action with the mode number the controller must report. The numbers are written
    // out, so a renumbered mode or a swapped connection fails here and the message names the
    // action.
    const struct {
        const char *action;
        int mode;
    } modes[] = {
        {"actionSelect", 1018},         {"actionSection", 1008},        {"actionPanorama", 1031},
        {"actionMesh", 1013},           {"actionVolume", 1012},         {"actionHeightPoint", 1015},
        {"actionDistance", 1005},       {"actionArea", 1006},           {"actionAngle", 1009},
        {"actionText", 1007},           {"actionMerger", 1019},         {"actionWebexport", 1020},
        {"actionTransform", 1021},      {"actionEllipseSection", 1024}, {"actionPolySection", 1025},
        {"actionCurveSection", 1026},   {"actionCloudExport", 1028},    {"actionPhotoMatch", 1029},
        {"actionSphereDetect", 1032},   {"actionTargetSelect", 1033},   {"actionCorrespondence", 1038},
        {"actionPlaneSelect", 1035},    {"actionBrush", 1014},          {"actionVectorizer", 1040},
        {"actionCreateLine", 1043},     {"actionCreateCurve", 1044},    {"actionVecInsert", 1045},
        {"actionIntersectLines", 1047}, {"actionMergeLines", 1046},     {"actionForceAngle", 1048},
        {"actionProfile", 1049},
    };
    for (const auto &m : modes) {
        // Select first, so that every tool changes the mode.
        controller()->setMode(1018, nullptr);
        use(m.action);
        EXPECT_EQ(controller()->getMode(), m.mode) << m.action;
    }
}

TEST_F(MainWindowDispatchTest, CommandsThatNeedAProjectSay375)
{
    for (const char *name : {"actionAdvImporter", "actionMenuTransform", "actionMenuRegistration"}) {
        // Created anew in each pass, so runs counts the dialogs of this one command. It must exist
        // before use(), which returns only once the dialog is closed.
        kvtest::Answering answer([](QDialog &d) { d.accept(); });
        use(name);
        EXPECT_EQ(answer.runs, 1) << name;
        EXPECT_TRUE(answer.last.text.contains("Please create or open a project first!")) << name;
    }
}

TEST_F(MainWindowDispatchTest, CloseAllWindowsInTabbedViewEndsTabbedAndEmpty)
{
    // Mode 1 is the tabbed view and 0 the sub window view. Closing the last window must not switch
    // it back.
    area()->setViewMode(1);
    addView();
    addView();
    use("actionClose_all_windows");
    // Two passes, so that work posted while the first one runs is handled too before the list is
    // read.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(area()->subWindowList().isEmpty());
    EXPECT_EQ(area()->viewMode(), QMdiArea::TabbedView);
}

TEST_F(MainWindowDispatchTest, EveryMenuCommandReTiles)
{
    area()->setViewMode(0);
    QCustomMdiSubWindow *sub = addView();
    for (const char *name : {"actionPointScene", "actionMenuTiledView", "actionJob_List"}) {
        // Spoils the geometry before each command, so a match afterwards can only come from a new
        // tiling. With a single sub window, tiling means filling the whole viewport.
        sub->setGeometry(3, 3, 20, 20);
        use(name);
        // The viewport is measured after the command, so the expected rectangle follows if the
        // command changed the size of the area.
        EXPECT_EQ(sub->geometry(), QRect(0, 0, area()->viewport()->width(), area()->viewport()->height())) << name;
    }
}

TEST_F(MainWindowDispatchTest, TileButtonSwitchesTheViewMode)
{
    area()->setViewMode(1);
    use("actionTileView");
    EXPECT_EQ(area()->viewMode(), QMdiArea::SubWindowView);
    use("actionTileView");
    EXPECT_EQ(area()->viewMode(), QMdiArea::TabbedView);
}

// Searching for 16 (front) passes over Top, logs Broken and goes on, then stops at FrontB. FrontB
// is listed before FrontA on purpose: a search sorted by name would return FrontA and fail.
TEST_F(MainWindowDispatchTest, StandardViewSearchTakesTheFirstOfItsDirectionInProjectOrder)
{
    kvtest::writeFileText(dir + "/o/Top.kvo", "<KVO version='4'><Sheet type='layout' projection='top'/></KVO>");
    kvtest::writeFileText(dir + "/o/Broken.kvo", "<KVO version='4'>");
    kvtest::writeFileText(dir + "/o/FrontB.kvo", "<KVO version='4'><Sheet type='layout' projection='front'/></KVO>");
    kvtest::writeFileText(dir + "/o/FrontA.kvo", "<KVO version='4'><Sheet type='layout' projection='front'/></KVO>");
    kvtest::FixtureProject p;
    p.dir = dir;
    p.scans = {{"a", 0, 0, 0}};
    p.standardLayouts = QStringList{"o/Top.kvo", "o/Broken.kvo", "o/FrontB.kvo", "o/FrontA.kvo"};
    // The braces matter: with round brackets the line would declare a function instead of an
    // object.
    QvpFileHandler project{QString()};
    ASSERT_TRUE(project.readQVPXMLFile(p.write()));
    kvtest::LogCapture log;
    EXPECT_EQ(standardlayouts::firstOfProjection(project, 16), dir + "/o/FrontB.kvo");
    EXPECT_TRUE(log.contains("Can not read kvo file: " + dir + "/o/Broken.kvo"));
    EXPECT_EQ(standardlayouts::firstOfProjection(project, 1), dir + "/o/Top.kvo");
    // No layout has the direction 4, and the search answers that with an empty string.
    EXPECT_EQ(standardlayouts::firstOfProjection(project, 4), QString());
}

TEST_F(MainWindowDispatchTest, RecentProjectActionOpensTheEntryAtItsPosition)
{
    const QString first = openProject("First");
    ProjectManager::getInstance()->closeProject();
    const QString second = openProject("Second");
    // The newest project comes first, so the list is Second, First and index 1 means First.
    ASSERT_EQ(window->getRecentActions().size(), 2);
    // The second entry is the first project (opened with the standard-view
    // warning, which is answered).
    kvtest::Answering answer([](QDialog &d) { d.accept(); });
    emit window->getRecentActions().at(1)->triggered(false);
    ASSERT_TRUE(ProjectManager::getInstance()->getQvpFile());
    EXPECT_EQ(ProjectManager::getInstance()->getQvpFile()->getPath(), first);
    // Reopening moves the entry to the front instead of adding it again: Second, First becomes
    // First, Second.
    EXPECT_EQ(ConfigFileHandler::getInstance()->getQStringList(QStringLiteral("RecentOpenedQVP"), {}),
              (QStringList{first, second}));
}

TEST_F(MainWindowDispatchTest, GenerateStandardViewsQuestionDefaultsToNo)
{
    // Return presses the default button, so a user who confirms without reading keeps the existing
    // views.
    kvtest::Answering answer([](QDialog &d) { kvtest::pressKey(d, Qt::Key_Return); });
    use("actionMenuGenerate_standard_views");
    EXPECT_EQ(answer.runs, 1);
    // The ampersand is part of the button text and marks its keyboard shortcut.
    EXPECT_EQ(answer.last.defaultButton, "&No");
    EXPECT_TRUE(answer.last.text.contains("All section definitions will be invalid"));
}

TEST_F(MainWindowDispatchTest, RestoreDefaultsAbortKeepsRunningRestartEndsWithElevenAndEmptyLayout)
{
    auto config = ConfigFileHandler::getInstance();
    // A value other than the default of 36, so that the reset can be seen.
    config->setLong(QStringLiteral("IconSize"), 48);
    {
        // Only the question has the button; another dialog that a slow run
        // lets in while it is open (the first-start dialog) is closed.
        QStringList questions;
        kvtest::Answering answer([&questions](QDialog &d) {
            if (QAbstractButton *abort = kvtest::buttonNamed(d, "Abort")) {
                questions << kvtest::describe(d).title;
                abort->click();
            } else {
                d.reject();
            }
        });
        use("actionMenuRestore_Default_Setting");
        EXPECT_EQ(questions, QStringList{"Question"});
        // The defaults are written although the program goes on.
        EXPECT_EQ(config->getLong(QStringLiteral("IconSize"), 0), 36);
    }
    {
        // Only the question has the button; another dialog that a slow run lets
        // in first (the first-start dialog) is closed.
        kvtest::Answering answer([](QDialog &d) {
            if (QAbstractButton *restart = kvtest::buttonNamed(d, "Restart")) {
                restart->click();
            } else {
                d.reject();
            }
        });
        // The restart is seen as the exit code of the event loop, so the command has to run inside
        // exec(). The zero timer fires once the loop is running; started earlier, the request to
        // quit would be lost.
        QTimer::singleShot(0, act("actionMenuRestore_Default_Setting"), [this] { use("actionMenuRestore_Default_Setting"); });
        EXPECT_EQ(QApplication::exec(), MainWindowQuarvind::RestartExitCode);
    }
    // The window is destroyed before the settings are read, so anything it stores while going away
    // is covered as well. A missing key and an empty value both pass.
    window.reset();
    QSettings settings;
    EXPECT_TRUE(settings.value(QStringLiteral("mainWindowGeometry")).toByteArray().isEmpty());
    EXPECT_TRUE(settings.value(QStringLiteral("mainWindowState")).toByteArray().isEmpty());
}

// Applies the three behaviours in turn to the same window, so each step also checks that the
// placement of the one before is undone.
TEST_F(MainWindowDispatchTest, ToolbarBehavioursGiveVisibilityAndParents)
{
    openProject();
    const QList<QToolBar *> formBars{window->form().extToolBar, window->form().vecToolBar,
                                     window->form().sketchToolBar, window->form().registerToolBar};
    const QList<QToolBar *> drops = window->getDropToolBars();
    const QList<QAction *> buttons = window->getDropButtons();

    window->onActivateToolBarBehavior(MainWindowQuarvind::DropdownTools);
    for (QToolBar *bar : formBars) {
        // The main window is never shown in this test, so isVisible() would be false for all its
        // bars. isHidden() tells whether the bar itself was hidden.
        EXPECT_TRUE(bar->isHidden()) << bar->objectName().toStdString();
    }
    EXPECT_FALSE(window->getSelectToolBar()->isHidden());
    EXPECT_FALSE(window->getGuiButtonsToolBar()->isHidden());
    for (int i = 0; i < 5; ++i) {
        // Drop-down bars and buttons belong together by index. Here each bar is a frameless window
        // of its own whose parent is the widget of its button.
        EXPECT_EQ(drops[i]->parentWidget(), window->getGuiButtonsToolBar()->widgetForAction(buttons[i]));
        EXPECT_TRUE(drops[i]->isWindow());
        EXPECT_TRUE(drops[i]->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_FALSE(drops[i]->isMovable());
        EXPECT_TRUE(drops[i]->isHidden());
    }

    window->onActivateToolBarBehavior(MainWindowQuarvind::SelectTools);
    for (QToolBar *bar : formBars) {
        EXPECT_TRUE(bar->isHidden());
    }
    for (QToolBar *bar : drops) {
        EXPECT_EQ(bar->parentWidget(), window.get());
        EXPECT_EQ(window->toolBarArea(bar), Qt::LeftToolBarArea);
        EXPECT_TRUE(bar->isMovable());
        EXPECT_TRUE(bar->isHidden());
    }
    // One drop-down bar is open at a time: button 2 opens its bar, then button 1 closes that one
    // and opens its own.
    emit buttons[2]->triggered(false);
    EXPECT_FALSE(drops[2]->isHidden());
    emit buttons[1]->triggered(false);
    EXPECT_TRUE(drops[2]->isHidden());
    EXPECT_FALSE(drops[1]->isHidden());

    window->onActivateToolBarBehavior(MainWindowQuarvind::AllToolsVisible);
    for (QToolBar *bar : formBars) {
        EXPECT_FALSE(bar->isHidden());
    }
    EXPECT_TRUE(window->getSelectToolBar()->isHidden());
    EXPECT_TRUE(window->getGuiButtonsToolBar()->isHidden());

    kvtest::LogCapture log;
    // A value outside the enumeration must end in a log entry.
    window->onActivateToolBarBehavior(static_cast<MainWindowQuarvind::TOOLBARBEHAVIOR>(7));
    EXPECT_TRUE(log.contains("upps..."));
}

// After a restart only the stored behaviour is known: opening a project must give the
// drop-down toolbars their place for it, or the Features tools open clipped inside
// their button and cannot be reached.
TEST_F(MainWindowDispatchTest, StoredBehaviourPlacesDropDownToolbarsWhenAProjectOpens)
{
    auto config = ConfigFileHandler::getInstance();
    // Only the configuration is written and onActivateToolBarBehavior() is not called, so the
    // placement checked below has to come from opening the project.
    config->setLong(QStringLiteral("ToolBarBehavior"), MainWindowQuarvind::SelectTools);
    openProject();
    const QList<QToolBar *> drops = window->getDropToolBars();
    const QList<QAction *> buttons = window->getDropButtons();
    for (QToolBar *bar : drops) {
        EXPECT_EQ(bar->parentWidget(), window.get());
        EXPECT_EQ(window->toolBarArea(bar), Qt::LeftToolBarArea);
    }
    emit buttons[4]->triggered(false);
    EXPECT_FALSE(drops[4]->isHidden());
    EXPECT_TRUE(drops[4]->actions().contains(act("actionTargetSelect")));
    // A toolbar the user moved stays where it is when the next project opens.
    window->addToolBar(Qt::RightToolBarArea, drops[4]);
    ProjectManager::getInstance()->closeProject();
    openProject("Again");
    EXPECT_EQ(window->toolBarArea(drops[4]), Qt::RightToolBarArea);
    ProjectManager::getInstance()->closeProject();

    config->setLong(QStringLiteral("ToolBarBehavior"), MainWindowQuarvind::DropdownTools);
    // Stands in for a program restart. The new window is built before the old one is destroyed, so
    // both exist for a moment.
    window = std::make_unique<MainWindowQuarvind>();
    openProject("Second");
    for (int i = 0; i < 5; ++i) {
        QToolBar *bar = window->getDropToolBars()[i];
        EXPECT_TRUE(bar->isWindow());
        EXPECT_EQ(bar->parentWidget(), window->getGuiButtonsToolBar()->widgetForAction(window->getDropButtons()[i]));
    }
    // SetUp does not reset this key, so the value would otherwise carry over into later tests.
    config->setLong(QStringLiteral("ToolBarBehavior"), 0);
}

TEST_F(MainWindowDispatchTest, HoveredPopupIsCentredOverItsButton)
{
    openProject();
    window->onActivateToolBarBehavior(MainWindowQuarvind::DropdownTools);
    QToolBar *buttons = window->getGuiButtonsToolBar();
    for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        buttons->setOrientation(orientation);
        // Lets the tool bar lay itself out in the new orientation before the button's position is
        // used.
        QCoreApplication::processEvents();
        QAction *button = window->getDropButtons()[1];
        emit button->hovered();
        QToolBar *popup = window->getDropToolBars()[1];
        ASSERT_FALSE(popup->isHidden());
        // The pop-up runs across the button bar: a horizontal bar opens a vertical pop-up and the
        // other way round.
        EXPECT_EQ(popup->orientation(), orientation == Qt::Horizontal ? Qt::Vertical : Qt::Horizontal);
        QWidget *widget = buttons->widgetForAction(button);
        const QPoint topLeft = widget->mapToGlobal(QPoint(0, 0));
        if (orientation == Qt::Horizontal) {
            // The pop-up is a window, so its position is in screen coordinates. With a button 40
            // wide at x 100 and a pop-up 100 wide, x is 100 + (40 - 100) / 2 = 70, which leaves 30
            // over on both sides.
            EXPECT_EQ(popup->pos(), QPoint(topLeft.x() + (widget->width() - popup->width()) / 2, topLeft.y()));
        } else {
            EXPECT_EQ(popup->pos(), QPoint(topLeft.x(), topLeft.y() + (widget->height() - popup->height()) / 2));
        }
        // Leaving the pop-up closes it.
        QEvent leave(QEvent::Leave);
        // sendEvent() delivers at once, so the result can be checked without an event pass.
        QCoreApplication::sendEvent(popup, &leave);
        EXPECT_TRUE(popup->isHidden());
    }
}

// A look at behaviour 1 with the Sketch pop-up open, for checking by eye;
// skipped unless KV_WIDGET_SCREENSHOTS names a folder. Run under a real X
// server (QT_QPA_PLATFORM=xcb) to see the pop-up, a window of its own.
TEST_F(MainWindowDispatchTest, ScreenshotOfDropDownBehaviourWithPopupOpen)
{
    const QString folder = qEnvironmentVariable("KV_WIDGET_SCREENSHOTS");
    if (folder.isEmpty()) {
        GTEST_SKIP() << "KV_WIDGET_SCREENSHOTS not set";
    }
    window->setTheme(QStringLiteral("dark"));
    openProject();
    window->resize(1200, 800);
    window->show();
    window->onActivateToolBarBehavior(MainWindowQuarvind::DropdownTools);
    // Several passes give layout, style and painting time to settle before the pop-up is placed by
    // the button's position.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
    emit window->getDropButtons()[1]->hovered();
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
    ASSERT_FALSE(window->getDropToolBars()[1]->isHidden());
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    // Window 0 means the whole screen; grabbing just the main window would miss the pop-up. Saving
    // fails, and so does the test, if the folder does not exist.
    EXPECT_TRUE(screen->grabWindow(0).save(folder + "/dropdown-behaviour.png"));
    // Style sheet and theme belong to the application and the configuration, not to the window, so
    // they are put back by hand.
    qApp->setStyleSheet(QString());
    ConfigFileHandler::getInstance()->setQString(QStringLiteral("Theme"), QStringLiteral("light"));
}

TEST_F(MainWindowDispatchTest, SettingsActionTogglesTheFloatingSettingsDock)
{
    // The cast gives null if the dock is of another type, and the assertion then stops the test
    // before it is used.
    auto *dock = qobject_cast<QDockWidget *>(window->getDock(MainWindow::SettingsDock));
    ASSERT_TRUE(dock);
    EXPECT_EQ(dock->parentWidget(), window.get());
    EXPECT_TRUE(dock->isFloating());
    EXPECT_TRUE(dock->isHidden());
    // QMainWindow::saveState() recognises docks by object name, so a renamed dock would not be
    // found again in a stored layout.
    EXPECT_EQ(dock->objectName(), QStringLiteral("ProjectSettingForm"));

    window->show();
    use("actionSettings");
    EXPECT_TRUE(dock->isVisible());
    use("actionSettings");
    EXPECT_FALSE(dock->isVisible());
}

} // namespace kvt_mainwindow_MainWindowDispatchTest
