#include "mainwindow/MainWindowQuarvind.h"
#include "KelvaneResources.h"

#include "ProjectManager.h"
#include "config/ConfigFileHandler.h"
#include "log/DebugDock.h"
#include "mdi/QCustomMdiArea.h"
#include "shortcuts/QShortCutManager.h"
#include "stylesheet/StyleSheetEditor.h"

#include "LogCapture.h"
#include "../messages/MessageTestSupport.h"

#include "import/MVCImportView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFile>
#include <QSettings>
#include <QShortcut>
#include <QSvgRenderer>
#include <QTimer>
#include <QToolBar>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>

#include <memory>

namespace kvt_mainwindow_MainWindowAssemblyTest {

static void initIcons()
{
    initKelvaneResources();
}

inline namespace local {

// The slots reached, in order, from the "not available yet" lines.
QStringList objectNames(const QList<QAction *> &actions)
{
    QStringList out;
    for (QAction *a : actions) {
        out << a->objectName();
    }
    return out;
}

class MainWindowAssemblyTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { initIcons(); }
    void SetUp() override
    {
        auto config = ConfigFileHandler::getInstance();
        config->setQStringList(QStringLiteral("RecentUsedTools"), {});
        config->setQString(QStringLiteral("Language"), QStringLiteral("detect"));
        QShortCutManager::releaseInstance();
        config->setQVariantMap(QStringLiteral("ShortCuts"), {});
    }
    void TearDown() override
    {
        window.reset();
        MainWindowQuarvind::setDebugMode(false);
        QShortCutManager::releaseInstance();
    }
    MainWindowQuarvind &make()
    {
        window = std::make_unique<MainWindowQuarvind>();
        return *window;
    }
    QAction *act(const char *name) const { return window->form().action(QString::fromLatin1(name)); }

    std::unique_ptr<MainWindowQuarvind> window;
};

} // namespace

TEST_F(MainWindowAssemblyTest, ConstructionLogsDocksAndSchedulesTheFirstStart)
{
    const bool hadUpdateCheck =
        ConfigFileHandler::getInstance()->toXmlString().contains(QStringLiteral("UpdateCheck"));
    kvtest::LogCapture log;
    MainWindowQuarvind &w = make();
    EXPECT_TRUE(log.contains(QStringLiteral("Main Window initialized")));
    // Dock 3 is the settings dock.
    EXPECT_EQ(w.getDockIds(), (QList<int>{2, 3, 4, 5, 6, 7}));
    auto *importView = qobject_cast<MVCImportView *>(w.getDock(7));
    ASSERT_TRUE(importView);
    EXPECT_EQ(w.dockWidgetArea(importView), Qt::LeftDockWidgetArea);
    EXPECT_EQ(w.dockWidgetArea(static_cast<QDockWidget *>(w.getDock(4))), Qt::RightDockWidgetArea);
    EXPECT_EQ(w.dockWidgetArea(static_cast<QDockWidget *>(w.getDock(2))), Qt::RightDockWidgetArea);
    for (int id : w.getDockIds()) {
        EXPECT_TRUE(w.getDock(id)->isHidden()) << id;
    }
    EXPECT_EQ(w.dockWidgetArea(static_cast<QDockWidget *>(w.getDock(6))), Qt::RightDockWidgetArea);
    EXPECT_EQ(w.centralWidget(), w.getMdiArea());
    EXPECT_EQ(w.getMdiArea()->viewMode(), QMdiArea::TabbedView);
    EXPECT_TRUE(w.isMaximized());
    EXPECT_FALSE(w.menuBar()->actions().contains(w.form().menuCloud->menuAction()));
    EXPECT_TRUE(act("actionLangAutodetect")->isChecked());
    if (!hadUpdateCheck) {
        // A missing key is written false and no check is scheduled.
        EXPECT_FALSE(ConfigFileHandler::getInstance()->getBool(QStringLiteral("UpdateCheck"), true));
    }
    // The first-start slot runs 400 ms after construction: it shows the
    // first-start dialog while its bit is set and clears the bit.
    ConfigFileHandler::getInstance()->setWaitFlag(16384, true);
    QStringList shown;
    kvtest::Answering answer([&shown](QDialog &d) {
        shown << d.objectName();
        d.reject();
    });
    QTimer::singleShot(1500, qApp, &QCoreApplication::quit);
    QApplication::exec();
    EXPECT_EQ(shown, QStringList{QStringLiteral("FirstInitForm")});
    EXPECT_FALSE(ConfigFileHandler::getInstance()->getWaitFlag(16384));
}

TEST_F(MainWindowAssemblyTest, UnknownLanguageChecksNone)
{
    ConfigFileHandler::getInstance()->setQString(QStringLiteral("Language"), QStringLiteral("xx"));
    make();
    for (QAction *a : window->form().menuSetLanguage->actions()) {
        EXPECT_FALSE(a->isChecked()) << a->objectName().toStdString();
    }
    ConfigFileHandler::getInstance()->setQString(QStringLiteral("Language"), QStringLiteral("de"));
    make();
    EXPECT_TRUE(act("actionGerman")->isChecked());
}

TEST_F(MainWindowAssemblyTest, TitleBarCloseReachesApplicationClose)
{
    MainWindowQuarvind &w = make();
    kvtest::LogCapture log;
    QCloseEvent close;
    QApplication::sendEvent(&w, &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_TRUE(w.isVisible());
    // onApplicationClose closes the project and quits 25 ms later.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(ProjectManager::getInstance()->getQvpFile());
}

TEST_F(MainWindowAssemblyTest, GeometryAndStateComeBackAndEmptyOnesGiveTheDefault)
{
    {
        MainWindowQuarvind &w = make();
        w.form().sketchToolBar->hide();
        window.reset();
    }
    QSettings settings;
    EXPECT_FALSE(settings.value(QStringLiteral("mainWindowState")).toByteArray().isEmpty());
    {
        MainWindowQuarvind &w = make();
        EXPECT_TRUE(w.form().sketchToolBar->isHidden());
        w.form().sketchToolBar->show();
        w.setSaveLayout(false);
        window.reset();
    }
    EXPECT_TRUE(settings.value(QStringLiteral("mainWindowState")).toByteArray().isEmpty());
    EXPECT_TRUE(settings.value(QStringLiteral("mainWindowGeometry")).toByteArray().isEmpty());
    MainWindowQuarvind &w = make();
    EXPECT_TRUE(w.isMaximized());
    EXPECT_FALSE(w.form().sketchToolBar->isHidden());
}

TEST_F(MainWindowAssemblyTest, EverySenderRunsItsDialogs)
{
    MainWindowQuarvind &w = make();
    // Senders are triggered even where the edition hides or disables them.
    const struct {
        const char *sender;
        int dialogs; // modal dialogs the slot runs
    } cases[] = {
        // The dispatch slots' own tests reach them through these signals.
        // "New" runs the new-project dialog, which is closed unanswered.
        {"actionMenuNew", 1},
        // A language asks for the restart; the shortcut sheet, which no
        // program opens here, reports that; the bug report starts nothing.
        {"actionGerman", 1},
        {"actionVietnamese", 1},
        {"actionMenuShortcuts", 1},
        {"actionMenuBug_report", 0},
        {"actionMenu_Preferences", 0},
        {"actionContour", 0},
    };
    for (const auto &c : cases) {
        kvtest::Answering closeDialogs([](QDialog &d) { d.reject(); });
        QAction *a = act(c.sender);
        ASSERT_NE(a, nullptr) << c.sender;
        emit a->triggered(false);
        EXPECT_EQ(closeDialogs.runs, c.dialogs) << c.sender;
    }

    // Closing the main toolbar unchecks its action, re-tiles and reaches onMenuAction.
    kvtest::LogCapture log;
    QCustomMdiArea *area = w.getMdiArea();
    area->setViewMode(0);
    auto *sub = area->addSubWindow(new QWidget);
    sub->setGeometry(5, 5, 50, 50);
    w.form().mainToolBar->hide();
    EXPECT_FALSE(act("actionMainToolbar")->isChecked());
    EXPECT_EQ(sub->geometry(), QRect(0, 0, area->viewport()->width(), area->viewport()->height()));
    act("actionMainToolbar")->setChecked(true);
    EXPECT_TRUE(w.form().mainToolBar->isVisible());
}

TEST_F(MainWindowAssemblyTest, ToolGroupAndEditionAdjustments)
{
    MainWindowQuarvind &w = make();
    QActionGroup *group = w.getToolActionGroup();
    EXPECT_EQ(group->actions().size(), 30);
    EXPECT_TRUE(group->isExclusive());
    EXPECT_FALSE(group->actions().contains(act("actionPlaneSelect")));
    EXPECT_EQ(group->actions().first(), act("actionSelect"));
    act("actionSection")->setChecked(true);
    act("actionText")->setChecked(true);
    EXPECT_FALSE(act("actionSection")->isChecked());

    const QStringList sketch = objectNames(w.form().sketchToolBar->actions());
    EXPECT_EQ(sketch.indexOf(QStringLiteral("actionSelect")) + 1, sketch.indexOf(QStringLiteral("actionPanorama")));
    EXPECT_FALSE(w.form().sketchToolBar->isEnabled());
    EXPECT_FALSE(w.form().extToolBar->isEnabled());
    EXPECT_FALSE(act("actionBrush")->isVisible());
    EXPECT_FALSE(act("actionContour")->isVisible());
    EXPECT_FALSE(act("actionTileView")->isEnabled());
    // Enabled with the tools, then disabled with every control that needs a project.
    EXPECT_FALSE(act("actionMenuDravel")->isEnabled());
    EXPECT_EQ(act("actionEllipseSection")->toolTip(), QStringLiteral("Cylindrical Section<br>Space Warp"));
    EXPECT_FALSE(w.form().menuFile->actions().contains(act("actionMenu_Save")));
    EXPECT_FALSE(w.form().mainToolBar->actions().contains(act("actionSettings")));
    EXPECT_EQ(w.contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(w.menuBar()->actions().size(), 1); // File only
}

TEST_F(MainWindowAssemblyTest, RecentToolsAreRestoredAndStored)
{
    MainWindowQuarvind &first = make();
    EXPECT_EQ(objectNames(first.getSelectToolBar()->actions()), QStringList{QStringLiteral("actionSelect")});
    EXPECT_FALSE(first.getSelectToolBar()->isEnabled());
    window.reset();

    auto config = ConfigFileHandler::getInstance();
    config->setQStringList(QStringLiteral("RecentUsedTools"),
                           {QStringLiteral("actionText"), QStringLiteral("actionGone"), QStringLiteral("actionSelect")});
    MainWindowQuarvind &w = make();
    EXPECT_EQ(objectNames(w.getSelectToolBar()->actions()),
              (QStringList{QStringLiteral("actionText"), QStringLiteral("actionSelect")}));
    window.reset();
    EXPECT_EQ(config->getQStringList(QStringLiteral("RecentUsedTools"), {}),
              (QStringList{QStringLiteral("actionText"), QStringLiteral("actionSelect")}));
}

TEST_F(MainWindowAssemblyTest, DropDownButtonsAndPopUps)
{
    MainWindowQuarvind &w = make();
    const QList<QToolBar *> bars = w.getDropToolBars();
    ASSERT_EQ(bars.size(), 5);
    EXPECT_EQ(bars[0]->objectName(), QStringLiteral("OrthophotosDropToolBar"));
    EXPECT_EQ(objectNames(bars[4]->actions()),
              (QStringList{QStringLiteral("actionSphereDetect"), QStringLiteral("actionTargetSelect"),
                           QStringLiteral("actionCorrespondence"), QStringLiteral("actionPlaneSelect")}));
    EXPECT_EQ(bars[1]->orientation(), Qt::Vertical);

    // No project: the buttons stay unwired.
    w.wireDropButtons(1);
    emit w.getDropButtons()[0]->hovered();
    EXPECT_TRUE(bars[0]->isHidden());

    w.getSelectToolBar()->setEnabled(true);
    w.wireDropButtons(1);
    w.wireDropButtons(1);
    emit w.getDropButtons()[0]->hovered();
    EXPECT_FALSE(bars[0]->isHidden());
    w.wireDropButtons(2);
    w.wireDropButtons(2);
    EXPECT_TRUE(bars[0]->isHidden());
    // Clicks open, hovering no longer does.
    emit w.getDropButtons()[3]->hovered();
    EXPECT_TRUE(bars[3]->isHidden());
    emit w.getDropButtons()[1]->triggered(false);
    EXPECT_FALSE(bars[1]->isHidden());

    // Leaving a pop-up hides it.
    bars[2]->show();
    bars[2]->installEventFilter(&w);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bars[2], &leave);
    EXPECT_TRUE(bars[2]->isHidden());
}

TEST_F(MainWindowAssemblyTest, ThemesIconsAndToolbarTexts)
{
    MainWindowQuarvind &w = make();
    auto config = ConfigFileHandler::getInstance();
    QCustomMdiArea *area = w.getMdiArea();

    area->setStartPageShown(false);
    w.setTheme(QStringLiteral("Dark"));
    EXPECT_EQ(config->getQString(QStringLiteral("Theme"), QString()), QStringLiteral("Dark"));
    EXPECT_EQ(area->background().color(), QColor(0xF1, 0xF1, 0xF1));
    w.setTheme(QStringLiteral("dark"));
    EXPECT_EQ(area->background().color(), QColor(0x35, 0x35, 0x35));
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("#StartQuarvindForm")));
    area->setStartPageShown(true);
    w.setTheme(QStringLiteral("light"));
    EXPECT_EQ(area->background().color(), QColor(0x35, 0x35, 0x35));
    EXPECT_FALSE(qApp->styleSheet().isEmpty());
    qApp->setStyleSheet(QString());

    config->setQVariantMap(QStringLiteral("ToolbarIconTextVisibility"), {});
    w.setToolbarIconTextVisibility();
    QList<QToolBar *> all = w.form().toolBars();
    all << w.getSelectToolBar() << w.getGuiButtonsToolBar() << w.getDropToolBars();
    for (QToolBar *bar : all) {
        const bool text = bar == w.form().mainToolBar || bar == w.getGuiButtonsToolBar();
        EXPECT_EQ(bar->toolButtonStyle(), text ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly)
            << bar->objectName().toStdString();
    }
    config->setQVariantMap(QStringLiteral("ToolbarIconTextVisibility"),
                           {{QStringLiteral("Index4_Dropdown_toolbars"), QStringLiteral("true")}});
    w.setToolbarIconTextVisibility();
    for (QToolBar *bar : w.getDropToolBars()) {
        EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    }

    // Checked Select shows the Active picture.
    const QIcon select = act("actionSelect")->icon();
    QSvgRenderer active(QStringLiteral(":/img/StyleKelvane/Active/Select.svg"));
    QImage expected(32, 32, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    QPainter painter(&expected);
    active.render(&painter);
    painter.end();
    EXPECT_EQ(select.pixmap(32, 32, QIcon::Normal, QIcon::On).toImage().convertToFormat(expected.format()), expected);
    EXPECT_NE(select.pixmap(32, 32, QIcon::Normal, QIcon::Off).toImage().convertToFormat(expected.format()), expected);

    // Every icon of every action resolves in the resources.
    for (QAction *a : w.form().allActions()) {
        for (QIcon::State state : {QIcon::Off, QIcon::On}) {
            const QIcon icon = a->icon();
            if (!icon.isNull()) {
                EXPECT_FALSE(icon.pixmap(24, 24, QIcon::Normal, state).isNull()) << a->objectName().toStdString();
            }
        }
    }
}

TEST_F(MainWindowAssemblyTest, ShortcutsAreRegisteredAndUnique)
{
    MainWindowQuarvind &w = make();
    auto manager = QShortCutManager::getInstance();
    QStringList registered;
    const auto actions = manager->getActions();
    for (auto it = actions.cbegin(); it != actions.cend(); ++it) {
        EXPECT_TRUE(it.value().visible && it.value().editable) << it.key()->objectName().toStdString();
        registered << it.key()->objectName();
    }
    registered.sort();
    QStringList expected{
        "actionAdvImporter", "actionAngle", "actionArchivate_project", "actionArea", "actionCloudExport",
        "actionCorrespondence", "actionCreateCurve", "actionCreateLine", "actionCurveSection", "actionDistance",
        "actionEllipseSection", "actionForceAngle", "actionHeightPoint", "actionIntersectLines", "actionJob_Editor",
        "actionJob_List", "actionMenuDravel", "actionMenuCheck_for_Updates", "actionMenuExportAnnotation",
        "actionMenuFrontView", "actionMenuGenerate_standard_views", "actionClose_all_windows", "actionMenuHandbook",
        "actionMenuImportAnnotation", "actionMenuLeftView", "actionMenuNew", "actionMenuOpenProject",
        "actionMenuProject_Info", "actionMenuRegistration", "actionMenuRestore_Default_Setting",
        "actionMenuShortcuts", "actionMenuTabbedView", "actionMenuTiledView", "actionMenuTopView",
        "actionMenuTransform", "actionMenu_Close", "actionMenu_Preferences", "actionMenu_Save", "actionMergeLines",
        "actionMerger", "actionMesh", "actionPanorama", "actionPhotoMatch", "actionPlaneSelect", "actionPointScene",
        "actionPolySection", "actionProfile", "actionQuit", "actionScreen_share_support", "actionSection",
        "actionSelect", "actionSettings", "actionSphereDetect", "actionTargetSelect", "actionText",
        "actionTileView", "actionTransform", "actionVecInsert", "actionVectorizer", "actionVolume",
        "actionWebexport", "action_3DView"};
    expected.sort();
    EXPECT_EQ(expected.size(), 62);
    EXPECT_EQ(registered, expected);

    EXPECT_EQ(act("actionPanorama")->shortcut(), QKeySequence(Qt::Key_2));
    EXPECT_EQ(act("actionText")->shortcut(), QKeySequence(Qt::Key_7));

    // No key sequence belongs to two actions or shortcuts of the window.
    QMap<QString, QString> owners;
    for (QAction *a : w.findChildren<QAction *>()) {
        for (const QKeySequence &key : a->shortcuts()) {
            const QString text = key.toString(QKeySequence::PortableText);
            EXPECT_FALSE(owners.contains(text)) << text.toStdString() << ": " << owners.value(text).toStdString()
                                                << " and " << a->objectName().toStdString();
            owners.insert(text, a->objectName());
        }
    }
    QStringList shortcutNames;
    for (QShortcut *s : w.findChildren<QShortcut *>()) {
        const QString text = s->key().toString(QKeySequence::PortableText);
        EXPECT_FALSE(owners.contains(text)) << text.toStdString();
        owners.insert(text, s->objectName());
        shortcutNames << s->objectName();
    }
    // Without debug mode the service shortcuts do not exist.
    EXPECT_EQ(shortcutNames, (QStringList{"DebugWindow", "ProcessAll", "AdvancedImporter", "RegistrationElement",
                                          "HistoryEditor"}));

    // Alt+F10 twice makes one debug dock.
    QShortcut *debug = w.findChild<QShortcut *>(QStringLiteral("DebugWindow"));
    ASSERT_NE(debug, nullptr);
    emit debug->activated();
    emit debug->activated();
    EXPECT_EQ(w.findChildren<DebugDock *>().size(), 1);
    EXPECT_TRUE(w.getDebugDock()->isVisible());
}

TEST_F(MainWindowAssemblyTest, DebugModeAddsTheServiceShortcuts)
{
    MainWindowQuarvind::setDebugMode(true);
    MainWindowQuarvind &w = make();
    QMap<QString, QString> keys;
    for (QShortcut *s : w.findChildren<QShortcut *>()) {
        keys.insert(s->objectName(), s->key().toString(QKeySequence::PortableText));
    }
    EXPECT_EQ(keys.value(QStringLiteral("TestCrash")), QKeySequence(QStringLiteral("Shift+Alt+C")).toString(QKeySequence::PortableText));
    EXPECT_EQ(keys.value(QStringLiteral("StylesheetEditor")), QStringLiteral("Alt+F5"));
    EXPECT_EQ(keys.value(QStringLiteral("MainWinDebugInfo")), QStringLiteral("Alt+I"));
    EXPECT_EQ(keys.value(QStringLiteral("RelativeMotions")), QStringLiteral("Alt+R"));
    EXPECT_EQ(keys.size(), 9);

    kvtest::LogCapture log;
    emit w.findChild<QShortcut *>(QStringLiteral("MainWinDebugInfo"))->activated();
    EXPECT_TRUE(log.contains(QStringLiteral("*** Main Window Info ***")));
    EXPECT_TRUE(log.contains(QStringLiteral("ProjectManager QvP : 0")));
    emit w.findChild<QShortcut *>(QStringLiteral("StylesheetEditor"))->activated();
    QWidget *editor = w.getStyleSheetEditor();
    ASSERT_NE(editor, nullptr);
    editor->close();
    emit w.findChild<QShortcut *>(QStringLiteral("StylesheetEditor"))->activated();
    EXPECT_EQ(w.getStyleSheetEditor(), editor);
    EXPECT_TRUE(editor->isVisible());
}

TEST_F(MainWindowAssemblyTest, DocksLeaveTheViewsRoomInASmallWindow)
{
    MainWindowQuarvind &w = make();
    w.showNormal();
    w.resize(1600, 900);
    auto *list = static_cast<QDockWidget *>(w.getDock(MainWindow::JobListDock));
    auto *editor = static_cast<QDockWidget *>(w.getDock(MainWindow::JobEditorDock));
    ASSERT_TRUE(list && editor);
    list->show();
    editor->show();
    auto settle = [] {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    };
    settle();
    // Docks made wide in a large window, then the window made small.
    w.resizeDocks({list, editor}, {500, 500}, Qt::Horizontal);
    settle();
    ASSERT_GE(list->width(), 480);
    w.resize(800, 600);
    settle();
    ASSERT_EQ(w.width(), 800);
    // Both docks share the right area, at most a third of the window wide
    // and never narrower than their tables need.
    for (QDockWidget *dock : {list, editor}) {
        EXPECT_LE(dock->width(), 800 / 3 + 1) << dock->objectName().toStdString();
        EXPECT_GE(dock->width(), 220) << dock->objectName().toStdString();
    }
    EXPECT_GE(w.centralWidget()->width(), 800 / 2);
    EXPECT_GE(editor->height(), 160);
    // Stacked with the Job List, the Job Editor's longer form gets the
    // larger share of the height.
    if (editor->x() == list->x()) {
        EXPECT_GT(editor->height(), list->height());
    }
}

} // namespace kvt_mainwindow_MainWindowAssemblyTest
