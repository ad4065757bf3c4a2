/*
 * Builds the main window's form on a bare QMainWindow and compares what it made with tables of
 * expected names, texts, keys and states. Each test starts from a fixture that has already run
 * setupUi, then reads the widgets through the form and the window without showing them. Entry
 * lists are compared as lists of strings: one helper turns the actions of a menu or toolbar into
 * names, another cuts the expected text at its spaces. Single actions are looked up by object
 * name, so renaming an action in the form means changing the tables here too.
 */
#include "mainwindow/MainWindowForm.h"
#include "KelvaneResources.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

namespace kvt_mainwindow_MainWindowFormTest {

// Inline, so the tests can name the fixture without a qualifier. TEST_F pastes that name into the
// name of a new class, which a qualified name would break.
inline namespace local {

// Object names of a menu's or toolbar's entries: "-" separator, ">name" submenu.
QStringList entries(const QList<QAction *> &actions)
{
    QStringList out;
    for (QAction *a : actions) {
        // Asked first, because a separator is an action too. Without this branch an unnamed one
        // would come out as an empty string, which split() can never produce.
        if (a->isSeparator()) {
            out << QStringLiteral("-");
        } else if (a->menu()) {
            // The name that identifies a submenu is on the QMenu, not on the action that opens it.
            out << QStringLiteral(">") + a->menu()->objectName();
        } else {
            out << a->objectName();
        }
    }
    return out;
}

QStringList split(const char *text)
{
    // Skipping empty parts makes doubled or trailing spaces harmless. A missing space is not: the
    // compiler joins the string pieces of a table row directly, so a piece that ends without a
    // space fuses its last name with the first name of the next piece.
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The test framework makes a new fixture object for each test, so changes to an action or widget
// do not reach the next one. A QApplication must exist before that, as a QMainWindow cannot be
// built without it.
class MainWindowFormTest : public ::testing::Test
{
protected:
    void SetUp() override { form.setupUi(&window); }
    // Declared before the form, so it is destroyed after it: the form's pointers never outlive the
    // window while the form still exists.
    QMainWindow window;
    MainWindowForm form;
};

} // namespace

TEST_F(MainWindowFormTest, WindowAndMenuBar)
{
    EXPECT_EQ(window.objectName(), QStringLiteral("MainWindowForm"));
    // The window is never shown, so no window manager has had a chance to change the size that
    // setupUi gave it.
    EXPECT_EQ(window.size(), QSize(1351, 979));
    EXPECT_EQ(window.minimumWidth(), 760);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quarvind"));
    // Compares the whole set of flags, so an additional one fails as well. AllowTabbedDocks, which
    // Qt sets by default, has to be switched off by the form.
    EXPECT_EQ(window.dockOptions(), QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
    EXPECT_EQ(window.centralWidget()->objectName(), QStringLiteral("centralwidget"));
    EXPECT_EQ(entries(form.menubar->actions()),
              split(">menuFile >menuExtensions >menuRegister >menuViews >menuCloud >menuHelp"));
    // Titles are separate from object names: menuExtensions reads "Modules" and menuRegister reads
    // "Registration". The last two rows are submenus of the File menu and so do not appear in the
    // menu bar list above.
    const struct {
        QMenu *menu;
        const char *title;
    } titles[] = {{form.menuFile, "File"},       {form.menuExtensions, "Modules"}, {form.menuRegister, "Registration"},
                  {form.menuViews, "Views"},     {form.menuCloud, "Cloud"},        {form.menuHelp, "Help"},
                  {form.menuRecentProjects, "Recent opened projects"},
                  {form.menuSetLanguage, "Set language"}};
    for (const auto &t : titles) {
        EXPECT_EQ(t.menu->title(), QString::fromLatin1(t.title));
    }
}

TEST_F(MainWindowFormTest, MenusAndToolbarsHoldTheirEntriesInOrder)
{
    const struct {
        // QWidget is the common base of QMenu and QToolBar and already provides actions(), so one
        // table serves both.
        QWidget *owner;
        const char *expected;
    } cases[] = {
        {form.menuFile, "actionMenuNew actionMenuOpenProject actionMenu_Close actionMenu_Save - >menuRecentProjects "
                        "actionMenuProject_Info actionArchivate_project - actionMenuImportAnnotation "
                        "actionMenuExportAnnotation - >menuSetLanguage actionSettings "
                        "actionMenuRestore_Default_Setting - actionMenu_Preferences actionQuit"},
        {form.menuSetLanguage, "actionLangAutodetect actionArabic actionChinese actionEnglish actionFrench "
                               "actionGerman actionHebrew actionItalian actionJapanese actionPolish actionPortuguese "
                               "actionRomanian actionRussian actionSpanish actionTurkish actionVietnamese"},
        {form.menuExtensions,
         "actionSelect actionSection actionMerger actionWebexport actionMesh actionVolume actionEllipseSection "
         "actionPolySection actionCurveSection actionCloudExport - actionVectorizer actionCreateLine actionVecInsert "
         "actionMergeLines actionIntersectLines actionCreateCurve actionForceAngle actionProfile - actionPanorama "
         "actionHeightPoint actionDistance actionArea actionAngle actionText actionPhotoMatch -"},
        {form.menuRegister, "actionAdvImporter actionMenuRegistration actionMenuTransform - actionTransform "
                            "actionSphereDetect actionTargetSelect actionCorrespondence"},
        {form.menuViews, "actionMenuTopView actionMenuFrontView actionMenuLeftView - "
                         "actionMenuGenerate_standard_views actionClose_all_windows - action_3DView actionJob_List "
                         "actionJob_Editor - actionMenuTabbedView actionMenuTiledView - actionMainToolbar "
                         "actionExtToolbar actionSketchToolbar actionVecToolbar actionRegisterToolbar"},
        {form.menuCloud, "actionPointScene"},
        {form.menuHelp, "actionMenuShortcuts actionMenuHandbook actionScreen_share_support "
                        "actionMenuCheck_for_Updates actionMenuBug_report"},
        {form.extToolBar, "actionSelect actionSection actionMerger actionWebexport actionMesh actionVolume "
                          "actionEllipseSection actionPolySection actionCurveSection actionCloudExport actionBrush "
                          "actionTransform"},
        {form.mainToolBar, "actionMenuNew actionMenuOpenProject - actionTileView action_3DView - actionSettings "
                           "actionJob_List actionJob_Editor actionAdvImporter actionMenuRegistration "
                           "actionMenuTransform actionMenuDravel"},
        {form.vecToolBar, "actionVectorizer actionCreateLine actionVecInsert actionMergeLines actionIntersectLines "
                          "actionCreateCurve actionForceAngle actionProfile"},
        {form.sketchToolBar,
         "actionPanorama actionHeightPoint actionDistance actionArea actionAngle actionText actionPhotoMatch"},
        {form.registerToolBar, "actionSphereDetect actionTargetSelect actionCorrespondence actionPlaneSelect"},
    };
    for (const auto &c : cases) {
        // actions() also returns hidden actions: actionMenu_Preferences is expected in the File
        // menu although the state table below marks it Hidden. Lists must match in length and
        // order, and the owner's name tells which row failed.
        EXPECT_EQ(entries(c.owner->actions()), split(c.expected)) << c.owner->objectName().toStdString();
    }
}

TEST_F(MainWindowFormTest, ActionTextsKeysAndStates)
{
    // Bits that can be combined in one state: Checkable | Disabled is 1 + 4 = 5, and 0 stands for
    // a plain, enabled, visible action.
    enum { Checkable = 1, Checked = 2, Disabled = 4, Hidden = 8 };
    const struct {
        const char *name;
        const char *text;
        // An empty string means that the action has no shortcut.
        const char *key;
        const char *toolTip; // null: the text
        int state;
    } cases[] = {
        {"actionMenuNew", "New", "F1", "New project", 0},
        {"actionMenuOpenProject", "Open", "F2", nullptr, 0},
        {"actionMenu_Close", "Close", "Alt+F2", "Close all", 0},
        {"actionMenu_Save", "Save", "Ctrl+S", nullptr, 0},
        {"actionMenuProject_Info", "Project Info", "", nullptr, Disabled},
        {"actionSettings", "Settings", "F5", nullptr, 0},
        {"actionMenu_Preferences", "Preferences", "", "Change preferences", Hidden},
        {"actionQuit", "Exit", "", nullptr, 0},
        {"actionArabic", "Arabic", "", nullptr, Checkable | Disabled},
        {"actionHebrew", "Hebrew", "", nullptr, Checkable | Disabled},
        {"actionGerman", "German", "", nullptr, Checkable},
        {"actionSelect", "Select", "1", nullptr, Checkable},
        {"actionSection", "Layout & Section", "2", "Layout & Section", Checkable},
        {"actionMerger", "Merger", "4", "Merger", Checkable},
        {"actionWebexport", "Web export", "5", "Web export", Checkable},
        {"actionMesh", "Mesh", "6", nullptr, Checkable},
        {"actionVolume", "Volume", "8", nullptr, Checkable},
        {"actionEllipseSection", "Cylindrical Section", "", "Cylindrical Section", Checkable},
        {"actionCloudExport", "CloudExport", "", "Export a part of the PointCloud", Checkable},
        {"actionVectorizer", "Vectorizer", "9", nullptr, Checkable},
        {"actionPanorama", "Panorama", "0", nullptr, Checkable},
        {"actionHeightPoint", "3D Point", "7", "3D-points", Checkable},
        {"actionDistance", "Distance", "Alt+1", nullptr, Checkable},
        {"actionText", "Text", "Alt+4", nullptr, Checkable},
        {"actionAdvImporter", "Advanced Importer", "F6", "Open the advanced importer", 0},
        {"actionMenuRegistration", "Registration", "", "Registration Editor", Disabled},
        {"actionTransform", "Transform & Align", "", "Align scan project", Checkable},
        {"actionSphereDetect", "Sphere fitting", "Ctrl+Alt+5", "Detect a sphere", Checkable},
        {"actionTargetSelect", "Target Select", "Ctrl+Alt+6", "Select a target", Checkable},
        {"actionMenuTopView", "Standard Top View", "Alt+Q", nullptr, Checkable | Disabled},
        {"actionMenuFrontView", "Standard Front View", "Alt+W", nullptr, Checkable | Disabled},
        {"actionMenuLeftView", "Standard Left View", "Alt+E", nullptr, Checkable | Disabled},
        {"actionClose_all_windows", "Close all windows", "", nullptr, Disabled},
        {"action_3DView", "3D View", "F9", nullptr, 0},
        {"actionJob_List", "Job List", "F7", "Open Job List", 0},
        {"actionJob_Editor", "Job Editor", "F8", "Open the Job Editor", 0},
        {"actionMenuTabbedView", "Tabbed View", "F3", nullptr, Checkable},
        {"actionMenuTiledView", "Tiled View", "F4", nullptr, Checkable},
        {"actionMainToolbar", "Main Toolbar", "Alt+A", nullptr, Checkable | Checked},
        {"actionExtToolbar", "Extension Toolbar", "Alt+S", nullptr, Checkable | Checked},
        {"actionSketchToolbar", "Sketch Toolbar", "", nullptr, Checkable | Checked},
        {"actionVecToolbar", "Vectorizer Toolbar", "", nullptr, Checkable | Checked},
        {"actionRegisterToolbar", "Register Toolbar", "", nullptr, Checkable | Checked},
        {"actionMenuShortcuts", "Shortcuts", "", "Open PDF document with all shortcuts", 0},
        {"actionTileView", "Tiled View", "", "Tiled View", 0},
        {"actionBrush", "Brush", "", "Edit scan", 0},
        {"actionContour", "Contour", "", "Contour", Checkable},
        {"actionMenuDravel", "Connect", "", "Connect with a CAD system", Checkable | Disabled},
        {"actionPlaneSelect", "Plane", "", "Select a plane", Checkable},
    };
    for (const auto &c : cases) {
        QAction *a = form.action(QString::fromLatin1(c.name));
        // Ends the test at the first unknown name, since the checks below dereference the pointer.
        // The other checks let the loop go on, so one run reports the differences of many rows.
        ASSERT_NE(a, nullptr) << c.name;
        // As its parent, the window owns the action and deletes it.
        EXPECT_EQ(a->parent(), &window) << c.name;
        EXPECT_EQ(a->text(), QString::fromLatin1(c.text)) << c.name;
        // The portable form spells keys the same on each platform and in each language, which the
        // native form does not.
        EXPECT_EQ(a->shortcut().toString(QKeySequence::PortableText), QString::fromLatin1(c.key)) << c.name;
        // Without a tooltip of its own, an action reports its text with the ampersands removed. A
        // text such as "Layout & Section" therefore needs its tooltip set in the form, and its row
        // names it instead of using null.
        EXPECT_EQ(a->toolTip(), QString::fromLatin1(c.toolTip ? c.toolTip : c.text)) << c.name;
        EXPECT_EQ(a->isCheckable(), bool(c.state & Checkable)) << c.name;
        EXPECT_EQ(a->isChecked(), bool(c.state & Checked)) << c.name;
        // A hidden action also reports itself disabled.
        EXPECT_EQ(a->isEnabled(), !(c.state & (Disabled | Hidden))) << c.name;
        // This is the action's own flag, so it can be true while the window is not shown. A row
        // with only Disabled gives 4 & 8 = 0 and must stay visible.
        EXPECT_EQ(a->isVisible(), !(c.state & Hidden)) << c.name;
    }
    // Toolbar buttons take their caption from iconText, not from text.
    EXPECT_EQ(form.action(QStringLiteral("actionEllipseSection"))->iconText(), QStringLiteral("Cylindrical Section"));
    // Not the same string as the text of actionVecToolbar, which is "Vectorizer Toolbar".
    EXPECT_EQ(form.vecToolBar->windowTitle(), QStringLiteral("Vectorize Toolbar"));
    EXPECT_EQ(form.mainToolBar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_TRUE(form.vecToolBar->isFloatable());
    for (QToolBar *bar : form.toolBars()) {
        EXPECT_EQ(bar->iconSize(), QSize(36, 36));
    }
    EXPECT_EQ(window.toolBarArea(form.extToolBar), Qt::LeftToolBarArea);
    EXPECT_EQ(window.toolBarArea(form.registerToolBar), Qt::LeftToolBarArea);
    EXPECT_EQ(window.toolBarArea(form.mainToolBar), Qt::TopToolBarArea);
}

TEST_F(MainWindowFormTest, PlaneOnlyOnTheRegisterToolbarAndContourNowhere)
{
    // menuRecentProjects is searched here too, although the test of the entry lists has no row for
    // it.
    QList<QWidget *> owners{form.menuFile, form.menuSetLanguage, form.menuExtensions, form.menuRegister,
                            form.menuViews, form.menuCloud,      form.menuHelp,       form.menuRecentProjects};
    for (QToolBar *bar : form.toolBars()) {
        owners << bar;
    }
    for (QWidget *owner : owners) {
        const QStringList names = entries(owner->actions());
        // Comparing two truth values checks both directions: the register toolbar must hold the
        // action and the other owners must not.
        EXPECT_EQ(names.contains(QStringLiteral("actionPlaneSelect")), owner == form.registerToolBar)
            << owner->objectName().toStdString();
        EXPECT_FALSE(names.contains(QStringLiteral("actionContour"))) << owner->objectName().toStdString();
    }
}

TEST_F(MainWindowFormTest, IconsComeFromTheResources)
{
    // Runs after SetUp has built the actions, but before the first pixmap is requested.
    initKelvaneResources();
    for (QAction *a : form.allActions()) {
        // An action may have no icon. One that has an icon must also yield a picture: Qt calls an
        // icon non-null as soon as it has a file name, even if that file cannot be read.
        if (a->icon().isNull()) {
            continue;
        }
        EXPECT_FALSE(a->icon().pixmap(32, 32).isNull()) << a->objectName().toStdString();
    }
    const QIcon select = form.action(QStringLiteral("actionSelect"))->icon();
    // Images are compared because QPixmap has no comparison of its contents. An icon with a single
    // picture would return it for both the On and Off states, so this requires a separate picture
    // for the checked button.
    EXPECT_NE(select.pixmap(32, 32, QIcon::Normal, QIcon::On).toImage(),
              select.pixmap(32, 32, QIcon::Normal, QIcon::Off).toImage());
}

} // namespace kvt_mainwindow_MainWindowFormTest
