/*
 * Builds the main window's actions, menus and toolbars from constant tables and sets their texts.
 * Each row of kActions becomes one QAction, owned by the window and stored by its object name; the
 * entry lists refer to those names, so a menu and a toolbar can share one action and its state.
 * setupUi() has to run once, before the lookups are used: it creates the actions, then the menus
 * and bars, and fills these last, since filling finds its parts by name. retranslateUi() creates
 * nothing, so it can run again after a change of language. A new action needs a row in kActions
 * and, to stand in a menu or toolbar here, its name in a list.
 */
#include "mainwindow/MainWindowForm.h"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

namespace {

// Bits of ActionRow::flags, joined with |: Checkable | Checked is 3. A row with 0 gives a plain
// action that is enabled and visible.
enum Flags : unsigned {
    Checkable = 1,
    // Goes together with Checkable, since only a checkable action shows a checked state.
    Checked = 2,
    // The starting state only. No method here enables the action later, so that is left to the
    // code that uses the form.
    Disabled = 4,
    Hidden = 8,
    // Icon: the Normal picture only, or Normal (off) and Active (on).
    IconNormal = 16,
    // makeIcon() tests this bit alone: a row with a plain file name gets its Normal picture
    // whether IconNormal is set or not.
    IconBoth = 32,
};

// An action in constant form. setupUi() reads the name, flags and icon when it creates the action;
// retranslateUi() reads the name and the four texts whenever it runs. The strings are literals, so
// nobody has to free them.
struct ActionRow {
    // Object name and lookup key at once, so it has to be unique: a second row of the same name
    // would take the first one's place in the lookup, while both stayed in allActions(). The
    // dispatch slots compare these names as well, so a rename has to be made there too.
    const char *name;
    // English source text, which is also the key trMainForm() looks the translation up by:
    // changing a word here loses the existing translation. It is set in each row, whereas the
    // three texts after it may be null.
    const char *text;
    // Shortcut in Qt's portable notation, such as "Ctrl+Alt+5", or null. Two enabled actions of
    // the window must not share a sequence: Qt treats it as ambiguous and triggers neither.
    const char *key;
    // Null leaves the tool tip to Qt, which derives it from the action's text.
    const char *toolTip;
    // Caption for tool buttons; with null, Qt derives it from the text as well.
    const char *iconText;
    unsigned flags;
    const char *icon; // file name in the icon folders, or a full resource path
};

// Every action of the form, in creation order (menu order, then the actions
// that stand in no menu).
const ActionRow kActions[] = {
    // File
    {"actionMenuNew", "New", "F1", "New project", nullptr, IconNormal, "New.svg"},
    {"actionMenuOpenProject", "Open", "F2", nullptr, nullptr, IconNormal, "Open.svg"},
    {"actionMenu_Close", "Close", "Alt+F2", "Close all", nullptr, 0, nullptr},
    {"actionMenu_Save", "Save", "Ctrl+S", nullptr, nullptr, 0, ":/img/Icon_Set_Green/button_save.png"},
    {"actionMenuProject_Info", "Project Info", nullptr, nullptr, nullptr, Disabled, nullptr},
    {"actionArchivate_project", "Archive project", nullptr, nullptr, nullptr, 0, nullptr},
    {"actionMenuImportAnnotation", "Import Elements", nullptr, nullptr, nullptr, 0, nullptr},
    {"actionMenuExportAnnotation", "Export Elements", nullptr, nullptr, nullptr, 0, nullptr},
    {"actionSettings", "Settings", "F5", nullptr, nullptr, IconNormal, "Settings.svg"},
    {"actionMenuRestore_Default_Setting", "Restore default settings", nullptr, nullptr, nullptr, 0, nullptr},
    {"actionMenu_Preferences", "Preferences", nullptr, "Change preferences", nullptr, Hidden | IconNormal,
     "Settings.svg"},
    {"actionQuit", "Exit", nullptr, nullptr, nullptr, 0, nullptr},
    // Set language
    {"actionLangAutodetect", "Autodetect", nullptr, nullptr, nullptr, Checkable, nullptr},
    {"actionArabic", "Arabic", nullptr, nullptr, nullptr, Checkable | Disabled, nullptr},
    {"actionChinese", "Chinese", nullptr, nullptr, nullptr, Checkable, nullptr},
    {"actionEnglish", "English", nullptr, nullptr, nullptr, Checkable, nullptr},
    {"actionFrench", "French", nullptr, nullptr, nullptr, Checkable, nullptr},
    {"actionGerman", "German", nullptr, nullptr, nullptr, Checkable, nullptr},
    {"actionHebrew", "Hebrew", nullptr, nullptr, nullptr, Checkable | Disabled, nullptr},
    {"actionItalian", "Italian", nullptr, nullptr, nullptr, Checkable, nullptr},
    {"actionJapanese", "Japanese", nullptr, nullptr, nullptr, Checkable, nullptr},
    {"actionPolish", "Polish", nullptr, nullptr, nullptr, Checkable, nullptr},
    {"actionPortuguese", "Portuguese", nullptr, nullptr, nullptr, Checkable, nullptr},
    {"actionRomanian", "Romanian", nullptr, nullptr, nullptr, Checkable, nullptr},
    {"actionRussian", "Russian", nullptr, nullptr, nullptr, Checkable, nullptr},
    {"actionSpanish", "Spanish", nullptr, nullptr, nullptr, Checkable, nullptr},
    {"actionTurkish", "Turkish", nullptr, nullptr, nullptr, Checkable, nullptr},
    {"actionVietnamese", "Vietnamese", nullptr, nullptr, nullptr, Checkable, nullptr},
    // Modules
    {"actionSelect", "Select", "1", nullptr, nullptr, Checkable | IconBoth, "Select.svg"},
    {"actionSection", "Layout & Section", "2", "Layout & Section", nullptr, Checkable | IconBoth, "Section.svg"},
    {"actionMerger", "Merger", "4", "Merger", nullptr, Checkable | IconBoth, "Merger.svg"},
    {"actionWebexport", "Web export", "5", "Web export", nullptr, Checkable | IconBoth, "WebExport.svg"},
    {"actionMesh", "Mesh", "6", nullptr, nullptr, Checkable | IconBoth, "Mesh.svg"},
    {"actionVolume", "Volume", "8", nullptr, nullptr, Checkable | IconBoth, "Volume.svg"},
    {"actionEllipseSection", "Cylindrical Section", nullptr, "Cylindrical Section", "Cylindrical Section",
     Checkable | IconBoth, "UnfoldEllipse.svg"},
    {"actionPolySection", "Polygonal Section", nullptr, "Polygonal Section", nullptr, Checkable | IconBoth,
     "UnfoldPolygon.svg"},
    {"actionCurveSection", "Curved Section", nullptr, "Curved Section", nullptr, Checkable | IconBoth,
     "UnfoldCurve.svg"},
    {"actionCloudExport", "CloudExport", nullptr, "Export a part of the PointCloud", nullptr, Checkable | IconBoth,
     "PointCloudExport.svg"},
    {"actionVectorizer", "Vectorizer", "9", nullptr, nullptr, Checkable | IconBoth, "AutoVectorizer.svg"},
    {"actionCreateLine", "Create Line", nullptr, "Create Line", nullptr, Checkable | IconBoth, "VecLine.svg"},
    {"actionVecInsert", "Insert Point", nullptr, "Insert a vector point", nullptr, Checkable | IconBoth,
     "VecInsert.svg"},
    {"actionMergeLines", "Merge Lines", nullptr, nullptr, nullptr, Checkable | IconBoth, "VecConnect.svg"},
    {"actionIntersectLines", "Intersect Lines", nullptr, "Intersect Lines", nullptr, Checkable | IconBoth,
     "VecIntersect.svg"},
    {"actionCreateCurve", "Create Curve", nullptr, nullptr, nullptr, Checkable | IconBoth, "VecCurve.svg"},
    {"actionForceAngle", "Force Angle", nullptr, "Force Angle between lines", nullptr, Checkable | IconBoth,
     "VecAngle.svg"},
    {"actionProfile", "Profile", nullptr, "Create a profile", nullptr, Checkable | IconBoth, "VecProfile.svg"},
    {"actionPanorama", "Panorama", "0", nullptr, nullptr, Checkable | IconBoth, "Panorama.svg"},
    {"actionHeightPoint", "3D Point", "7", "3D-points", nullptr, Checkable | IconBoth, "3DPoints.svg"},
    {"actionDistance", "Distance", "Alt+1", nullptr, nullptr, Checkable | IconBoth, "Distance.svg"},
    {"actionArea", "Area", "Alt+2", nullptr, nullptr, Checkable | IconBoth, "Area.svg"},
    {"actionAngle", "Angle", "Alt+3", nullptr, nullptr, Checkable | IconBoth, "Angle.svg"},
    {"actionText", "Text", "Alt+4", nullptr, nullptr, Checkable | IconBoth, "Text.svg"},
    {"actionPhotoMatch", "Photo match", nullptr, "Match a Photo on a planar surface", nullptr, Checkable | IconBoth,
     "Photomatch.svg"},
    // Registration
    {"actionAdvImporter", "Advanced Importer", "F6", "Open the advanced importer", nullptr, IconNormal,
     "AdvancedImporter.svg"},
    {"actionMenuRegistration", "Registration", nullptr, "Registration Editor", nullptr, Disabled | IconNormal,
     "RegistrationEditor.svg"},
    {"actionMenuTransform", "Transform Calculator", nullptr, nullptr, nullptr, IconNormal,
     "TransformationCalculator.svg"},
    {"actionTransform", "Transform & Align", nullptr, "Align scan project", "Transform & Align",
     Checkable | IconBoth, "Transform.svg"},
    {"actionSphereDetect", "Sphere fitting", "Ctrl+Alt+5", "Detect a sphere", nullptr, Checkable | IconBoth,
     "Sphere.svg"},
    {"actionTargetSelect", "Target Select", "Ctrl+Alt+6", "Select a target", nullptr, Checkable | IconBoth,
     "Target.svg"},
    {"actionCorrespondence", "Correspondence", nullptr, "Create correspondence points", nullptr,
     Checkable | IconBoth, "Correspondence.svg"},
    // Views
    {"actionMenuTopView", "Standard Top View", "Alt+Q", nullptr, nullptr, Checkable | Disabled, nullptr},
    {"actionMenuFrontView", "Standard Front View", "Alt+W", nullptr, nullptr, Checkable | Disabled, nullptr},
    {"actionMenuLeftView", "Standard Left View", "Alt+E", nullptr, nullptr, Checkable | Disabled, nullptr},
    {"actionMenuGenerate_standard_views", "Generate standard views", nullptr, nullptr, nullptr, Disabled, nullptr},
    {"actionClose_all_windows", "Close all windows", nullptr, nullptr, nullptr, Disabled, nullptr},
    {"action_3DView", "3D View", "F9", nullptr, nullptr, IconNormal, "3DView.svg"},
    {"actionJob_List", "Job List", "F7", "Open Job List", nullptr, IconNormal, "JobList.svg"},
    {"actionJob_Editor", "Job Editor", "F8", "Open the Job Editor", nullptr, IconNormal, "JobEditor.svg"},
    {"actionMenuTabbedView", "Tabbed View", "F3", nullptr, nullptr, Checkable | IconNormal, "Tabbed.svg"},
    {"actionMenuTiledView", "Tiled View", "F4", nullptr, nullptr, Checkable | IconNormal, "Tile.svg"},
    {"actionMainToolbar", "Main Toolbar", "Alt+A", nullptr, nullptr, Checkable | Checked, nullptr},
    {"actionExtToolbar", "Extension Toolbar", "Alt+S", nullptr, nullptr, Checkable | Checked, nullptr},
    {"actionSketchToolbar", "Sketch Toolbar", nullptr, nullptr, nullptr, Checkable | Checked, nullptr},
    {"actionVecToolbar", "Vectorizer Toolbar", nullptr, nullptr, nullptr, Checkable | Checked, nullptr},
    {"actionRegisterToolbar", "Register Toolbar", nullptr, nullptr, nullptr, Checkable | Checked, nullptr},
    // Cloud
    {"actionPointScene", "PointScene", nullptr, nullptr, nullptr, 0, nullptr},
    // Help
    {"actionMenuShortcuts", "Shortcuts", nullptr, "Open PDF document with all shortcuts", nullptr, 0,
     ":/img/Icon_Set_Green/button_shortcut.png"},
    {"actionMenuHandbook", "User manual", nullptr, nullptr, nullptr, 0, nullptr},
    {"actionScreen_share_support", "Screen share support", nullptr, nullptr, nullptr, 0, nullptr},
    {"actionMenuCheck_for_Updates", "Check for updates", nullptr, nullptr, nullptr, 0, nullptr},
    {"actionMenuBug_report", "Bug report", nullptr, nullptr, nullptr, 0, nullptr},
    // In no menu
    {"actionTileView", "Tiled View", nullptr, "Tiled View", nullptr, IconNormal, "Tile.svg"},
    {"actionBrush", "Brush", nullptr, "Edit scan", nullptr, 0, nullptr},
    {"actionContour", "Contour", nullptr, "Contour", nullptr, Checkable, nullptr},
    {"actionMenuDravel", "Connect", nullptr, "Connect with a CAD system", nullptr, Checkable | Disabled | IconBoth,
     "Dravel.svg"},
    {"actionPlaneSelect", "Plane", nullptr, "Select a plane", nullptr, Checkable | IconBoth, "Plane.svg"},
};

// Base of the pictures a row names by file only. makeIcon() puts Normal/ or Active/ between this
// folder and the file name, so a picture for both states needs the same name in both folders.
const QString kIconFolder = QStringLiteral(":/img/StyleQuarvind/");

// Entries of a menu or toolbar: an action's object name, "-" a separator,
// ">" followed by a submenu's object name.
const char *const kFileMenu[] = {"actionMenuNew", "actionMenuOpenProject", "actionMenu_Close", "actionMenu_Save", "-",
                                 ">menuRecentProjects", "actionMenuProject_Info", "actionArchivate_project", "-",
                                 "actionMenuImportAnnotation", "actionMenuExportAnnotation", "-", ">menuSetLanguage",
                                 "actionSettings", "actionMenuRestore_Default_Setting", "-", "actionMenu_Preferences",
                                 "actionQuit"};
// The order in the menu comes from this list, not from kActions. Each name has to exist there,
// though, or fill() would pass a null action on.
const char *const kLanguageMenu[] = {"actionLangAutodetect", "actionArabic", "actionChinese", "actionEnglish",
                                     "actionFrench", "actionGerman", "actionHebrew", "actionItalian",
                                     "actionJapanese", "actionPolish", "actionPortuguese", "actionRomanian",
                                     "actionRussian", "actionSpanish", "actionTurkish", "actionVietnamese"};
// The list ends with a separator. QMenu hides a separator that has nothing after it by default, so
// this one appears only once further entries are appended.
const char *const kModulesMenu[] = {
    "actionSelect", "actionSection", "actionMerger", "actionWebexport", "actionMesh", "actionVolume",
    "actionEllipseSection", "actionPolySection", "actionCurveSection", "actionCloudExport", "-", "actionVectorizer",
    "actionCreateLine", "actionVecInsert", "actionMergeLines", "actionIntersectLines", "actionCreateCurve",
    "actionForceAngle", "actionProfile", "-", "actionPanorama", "actionHeightPoint", "actionDistance", "actionArea",
    "actionAngle", "actionText", "actionPhotoMatch", "-"};
// Above the separator stand commands that onMenuAction() handles by name, below it tools that have
// a row in kToolModes.
const char *const kRegisterMenu[] = {"actionAdvImporter",  "actionMenuRegistration", "actionMenuTransform",
                                     "-",                  "actionTransform",        "actionSphereDetect",
                                     "actionTargetSelect", "actionCorrespondence"};
// The last five entries switch the toolbars; their rows in kActions are checkable and start
// checked, in line with bars that setupUi() does not hide.
const char *const kViewsMenu[] = {
    "actionMenuTopView", "actionMenuFrontView", "actionMenuLeftView", "-", "actionMenuGenerate_standard_views",
    "actionClose_all_windows", "-", "action_3DView", "actionJob_List", "actionJob_Editor", "-",
    "actionMenuTabbedView", "actionMenuTiledView", "-", "actionMainToolbar", "actionExtToolbar",
    "actionSketchToolbar", "actionVecToolbar", "actionRegisterToolbar"};
const char *const kCloudMenu[] = {"actionPointScene"};
const char *const kHelpMenu[] = {"actionMenuShortcuts", "actionMenuHandbook", "actionScreen_share_support",
                                 "actionMenuCheck_for_Updates", "actionMenuBug_report"};
// All entries are 2D tools with a row in kToolModes. "actionBrush" stands in no menu, so this bar
// is its only place in the form.
const char *const kExtToolBar[] = {"actionSelect",         "actionSection",     "actionMerger",
                                   "actionWebexport",      "actionMesh",        "actionVolume",
                                   "actionEllipseSection", "actionPolySection", "actionCurveSection",
                                   "actionCloudExport",    "actionBrush",       "actionTransform"};
// "actionTileView" and "actionMenuDravel" stand in no menu. The former flips the view mode, unlike
// "actionMenuTiledView" with the same text, which always sets the tiled one.
const char *const kMainToolBar[] = {"actionMenuNew",       "actionMenuOpenProject",  "-",
                                    "actionTileView",      "action_3DView",          "-",
                                    "actionSettings",      "actionJob_List",         "actionJob_Editor",
                                    "actionAdvImporter",   "actionMenuRegistration", "actionMenuTransform",
                                    "actionMenuDravel"};
const char *const kVecToolBar[] = {"actionVectorizer",     "actionCreateLine", "actionVecInsert",
                                   "actionMergeLines",     "actionIntersectLines", "actionCreateCurve",
                                   "actionForceAngle",     "actionProfile"};
const char *const kSketchToolBar[] = {"actionPanorama", "actionHeightPoint", "actionDistance", "actionArea",
                                      "actionAngle",    "actionText",        "actionPhotoMatch"};
// The first three are in the Registration menu too; "actionPlaneSelect" is offered only here.
const char *const kRegisterToolBar[] = {"actionSphereDetect", "actionTargetSelect", "actionCorrespondence",
                                        "actionPlaneSelect"};

// Looks the text up in the context "MainWindowForm", which has to match the context in the
// translation files. Without a translation Qt returns the source text, so the form then appears in
// English.
QString trMainForm(const char *text)
{
    return QCoreApplication::translate("MainWindowForm", text);
}

// Builds the icon in one of three ways: fixed picture pairs for two special names, a single
// picture for a full resource path, and otherwise pictures from the style folders. The Off picture
// shows while the action is unchecked, the On picture while it is checked.
QIcon makeIcon(const ActionRow &row)
{
    QIcon icon;
    const QString name = QString::fromLatin1(row.name);
    // The rows of the brush and the contour have a null icon, so both names have to be handled
    // before the test of row.icon, which would return an empty icon for them.
    if (name == QLatin1String("actionBrush")) {
        icon.addFile(QStringLiteral(":/img/Icon_Set_Grey/button_brush.png"), QSize(), QIcon::Normal, QIcon::Off);
        icon.addFile(QStringLiteral(":/img/Icon_Set_Green/button_brush.png"), QSize(), QIcon::Normal, QIcon::On);
        return icon;
    }
    if (name == QLatin1String("actionContour")) {
        icon.addFile(QStringLiteral(":/img/Icon_Set_Grey/button_contour.png"), QSize(), QIcon::Normal, QIcon::Off);
        icon.addFile(QStringLiteral(":/img/Icon_Set_Green/button_contour.png"), QSize(), QIcon::Active, QIcon::On);
        return icon;
    }
    if (!row.icon) {
        return icon;
    }
    const QString file = QString::fromLatin1(row.icon);
    // A leading colon marks a full resource path, as in the row of "actionMenu_Save". It is used
    // unchanged and for the Off state only; IconBoth would have no effect on such a row.
    if (file.startsWith(QLatin1Char(':'))) {
        icon.addFile(file, QSize(), QIcon::Normal, QIcon::Off);
        return icon;
    }
    // "New.svg" becomes ":/img/StyleQuarvind/Normal/New.svg".
    icon.addFile(kIconFolder + QStringLiteral("Normal/") + file, QSize(), QIcon::Normal, QIcon::Off);
    // For "Select.svg" this adds ":/img/StyleQuarvind/Active/Select.svg" for the checked state.
    // Without an On picture Qt falls back to the Off one, so a checked action would look no
    // different by its icon.
    if (row.flags & IconBoth) {
        icon.addFile(kIconFolder + QStringLiteral("Active/") + file, QSize(), QIcon::Normal, QIcon::On);
    }
    return icon;
}

} // namespace

// Null for an unknown name, and for any name before setupUi() has run.
QAction *MainWindowForm::action(const QString &objectName) const
{
    return actions.value(objectName);
}

// In the order of the kActions rows, which the lookup by name does not promise. The list is empty
// before setupUi().
QList<QAction *> MainWindowForm::allActions() const
{
    return ordered;
}

// Reads the pointers that setupUi() sets, so it must not be called earlier. Only the form's five
// bars are listed; a bar added to the window elsewhere does not appear.
QList<QToolBar *> MainWindowForm::toolBars() const
{
    return {extToolBar, mainToolBar, vecToolBar, sketchToolBar, registerToolBar};
}

// Has to be called exactly once per form: a second call would create everything again and append
// the new actions to the same list. Whatever is created here gets a parent below the window, so
// the window deletes it and the form must not.
void MainWindowForm::setupUi(QMainWindow *window)
{
    // A name the caller has given already is kept.
    if (window->objectName().isEmpty()) {
        window->setObjectName(QStringLiteral("MainWindowForm"));
    }
    window->resize(1351, 979);
    window->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred));
    window->setMinimumWidth(760);
    window->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);

    for (const ActionRow &row : kActions) {
        auto *a = new QAction(window);
        a->setObjectName(QString::fromLatin1(row.name));
        // The flag tests yield 0 or the bit's value, which converts to false or true: flags 3 &
        // Checked is 2, hence true.
        a->setCheckable(row.flags & Checkable);
        a->setChecked(row.flags & Checked);
        // Disabled and Hidden are stored as exceptions, hence the negation: a row that does not
        // mention them is enabled and visible.
        a->setEnabled(!(row.flags & Disabled));
        a->setVisible(!(row.flags & Hidden));
        a->setIcon(makeIcon(row));
        // From here on the action can be found by name. fill() and retranslateUi() depend on it,
        // so this loop has to come before both.
        actions.insert(a->objectName(), a);
        ordered << a;
    }

    centralwidget = new QWidget(window);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    centralwidget->setEnabled(true);
    centralwidget->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum));
    centralwidget->setMinimumHeight(10);
    // Installed on the central widget but left empty here. With margins of 0, whatever is added
    // later reaches to the edges.
    horizontalLayout_2 = new QHBoxLayout(centralwidget);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(6);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    window->setCentralWidget(centralwidget);

    menubar = new QMenuBar(window);
    menubar->setObjectName(QStringLiteral("menubar"));
    // The parent matters beyond ownership: fill() finds a submenu only among the direct children
    // of the menu that lists it.
    auto makeMenu = [](QWidget *parent, const char *name) {
        auto *menu = new QMenu(parent);
        menu->setObjectName(QString::fromLatin1(name));
        return menu;
    };
    menuFile = makeMenu(menubar, "menuFile");
    // A child of menuFile, not of the menu bar, because kFileMenu names it with ">"; the same
    // holds for menuSetLanguage.
    menuRecentProjects = makeMenu(menuFile, "menuRecentProjects");
    menuSetLanguage = makeMenu(menuFile, "menuSetLanguage");
    menuExtensions = makeMenu(menubar, "menuExtensions");
    menuRegister = makeMenu(menubar, "menuRegister");
    menuViews = makeMenu(menubar, "menuViews");
    menuCloud = makeMenu(menubar, "menuCloud");
    menuHelp = makeMenu(menubar, "menuHelp");
    window->setMenuBar(menubar);

    // Adds the bar to its area at once, so bars of one area line up in the order of the calls
    // below: extension before registration on the left; main, vectorizer and sketch at the top.
    auto makeToolBar = [window](const char *name, Qt::ToolBarArea area) {
        auto *bar = new QToolBar(window);
        // QMainWindow recognises a toolbar by its object name when it saves and restores the
        // layout, so a changed name loses the position stored for the bar.
        bar->setObjectName(QString::fromLatin1(name));
        bar->setIconSize(QSize(36, 36));
        window->addToolBar(area, bar);
        return bar;
    };
    extToolBar = makeToolBar("extToolBar", Qt::LeftToolBarArea);
    extToolBar->setEnabled(true);
    mainToolBar = makeToolBar("mainToolBar", Qt::TopToolBarArea);
    mainToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    vecToolBar = makeToolBar("vecToolBar", Qt::TopToolBarArea);
    vecToolBar->setEnabled(true);
    vecToolBar->setFloatable(true);
    sketchToolBar = makeToolBar("sketchToolBar", Qt::TopToolBarArea);
    registerToolBar = makeToolBar("registerToolBar", Qt::LeftToolBarArea);

    // The order of this list is the order in the menu bar. The two submenus are missing because
    // fill() hangs them into the File menu.
    for (QMenu *menu : {menuFile, menuExtensions, menuRegister, menuViews, menuCloud, menuHelp}) {
        menubar->addAction(menu->menuAction());
    }
    // Translates one entry list into separators, submenus and actions of the target. Taking the
    // list by reference to auto keeps its array type, so the loop knows its length and the lists
    // need no end mark. The target has to be a QMenu or a QToolBar, because the casts below assume
    // it.
    auto fill = [this](QWidget *target, const auto &entries) {
        for (const char *entry : entries) {
            const QString name = QString::fromLatin1(entry);
            if (name == QLatin1String("-")) {
                // addSeparator() is no member of QWidget, so the real type is needed; what is not
                // a menu is taken as a toolbar.
                if (auto *menu = qobject_cast<QMenu *>(target)) {
                    menu->addSeparator();
                } else {
                    static_cast<QToolBar *>(target)->addSeparator();
                }
            } else if (name.startsWith(QLatin1Char('>'))) {
                // mid(1) cuts off the mark: ">menuSetLanguage" looks for "menuSetLanguage". The
                // result is used without a test, so the submenu has to exist as a direct child
                // before the list is filled. The cast after it allows such entries in menu lists
                // only.
                QMenu *sub = target->findChild<QMenu *>(name.mid(1), Qt::FindDirectChildrenOnly);
                static_cast<QMenu *>(target)->addAction(sub->menuAction());
            } else {
                // The widget refers to the action without owning it. "actionSelect" thus stands in
                // the Modules menu and in extToolBar as the same object, and checking or disabling
                // it shows in both.
                target->addAction(actions.value(name));
            }
        }
    };
    // Comes after all actions, menus and bars exist, since the lists name them. The entries are
    // appended, so filling a target twice would double its separators.
    fill(menuFile, kFileMenu);
    fill(menuSetLanguage, kLanguageMenu);
    fill(menuExtensions, kModulesMenu);
    fill(menuRegister, kRegisterMenu);
    fill(menuViews, kViewsMenu);
    fill(menuCloud, kCloudMenu);
    fill(menuHelp, kHelpMenu);
    fill(extToolBar, kExtToolBar);
    fill(mainToolBar, kMainToolBar);
    fill(vecToolBar, kVecToolBar);
    fill(sketchToolBar, kSketchToolBar);
    fill(registerToolBar, kRegisterToolBar);

    // Comes last, because it uses each menu, bar and action created above without testing for
    // null.
    retranslateUi(window);
}

// Sets the texts again from the English sources through the translators installed at that moment.
// It can be repeated after setupUi(), but overwrites a title, text or shortcut changed elsewhere
// in the meantime.
void MainWindowForm::retranslateUi(QMainWindow *window)
{
    window->setWindowTitle(trMainForm("Quarvind"));
    for (const ActionRow &row : kActions) {
        // Never null after setupUi(), which walks the same table and stores an action for each
        // row.
        QAction *a = actions.value(QString::fromLatin1(row.name));
        a->setText(trMainForm(row.text));
        // Skipped for null, because an unset tool tip follows the text: after a change of language
        // Qt derives it from the new one.
        if (row.toolTip) {
            a->setToolTip(trMainForm(row.toolTip));
        }
        if (row.iconText) {
            a->setIconText(trMainForm(row.iconText));
        }
        // The key sequence passes through the translation too, so a language can assign other
        // keys; a translated one must still be in portable notation, such as "Ctrl+S". Rows
        // without a key are left alone, which keeps a shortcut set elsewhere.
        if (row.key) {
            a->setShortcut(QKeySequence(trMainForm(row.key), QKeySequence::PortableText));
        }
    }
    menuFile->setTitle(trMainForm("File"));
    menuRecentProjects->setTitle(trMainForm("Recent opened projects"));
    menuSetLanguage->setTitle(trMainForm("Set language"));
    menuExtensions->setTitle(trMainForm("Modules"));
    menuRegister->setTitle(trMainForm("Registration"));
    menuViews->setTitle(trMainForm("Views"));
    menuCloud->setTitle(trMainForm("Cloud"));
    menuHelp->setTitle(trMainForm("Help"));
    // QMainWindow uses these titles as the names of the bars in its context menu. They are
    // separate from the texts of the toolbar actions in kActions, so a new wording has to be made,
    // and translated, in both places.
    extToolBar->setWindowTitle(trMainForm("Extension Toolbar"));
    mainToolBar->setWindowTitle(trMainForm("Main Toolbar"));
    vecToolBar->setWindowTitle(trMainForm("Vectorize Toolbar"));
    sketchToolBar->setWindowTitle(trMainForm("Sketch Toolbar"));
    registerToolBar->setWindowTitle(trMainForm("Register Toolbar"));
}
