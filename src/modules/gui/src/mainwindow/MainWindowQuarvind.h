#pragma once

#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowForm.h"
#include "MainWindowServices.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>

class ElementBaseSection;
class ElementScan;
class QAction;
class QActionGroup;
class QCustomMdiSubWindow;
class QToolBar;
class QVisibilityEditor;

// The program's main window: the generated menus, actions and toolbars, the
// extra toolbars, the element-visibility editor and the exclusive group of
// 2D tool actions, and every slot the actions reach.
class MainWindowQuarvind : public MainWindow, public MainWindowServices
{
    Q_OBJECT
public:
    // Exit code of the event loop that makes the program start itself again.
    static constexpr int RestartExitCode = 11;
    // Seconds between two automatic update checks (a week).
    static constexpr qint64 kUpdateCheckInterval = 604800;
    // The clock of the weekly update check in seconds since 1970; tests set
    // it, empty means the system clock.
    static std::function<qint64()> &updateCheckClock();
    // The handbook's address on the program's web pages.
    static QUrl handbookUrl(const QString &language);

    enum TOOLBARBEHAVIOR { AllToolsVisible = 0, DropdownTools = 1, SelectTools = 2 };
    Q_ENUM(TOOLBARBEHAVIOR)

    MainWindowQuarvind();
    ~MainWindowQuarvind() override;

    // Debug mode (started with the right debug password): the service
    // shortcuts exist only then. Set before the window is made.
    static void setDebugMode(bool on);
    static bool isDebugMode();

    QVisibilityEditor *getVisibilityEditor() override;
    QWidget *getWindowWidget() override { return this; }
    TaskbarProgress *getTaskbarProgress() const override { return MainWindow::getTaskbarProgress(); }
    virtual void setVisibilityEditor(QVisibilityEditor *editor);
    virtual QActionGroup *getToolActionGroup();
    virtual void setToolActionGroup(QActionGroup *group);

    const MainWindowForm &form() const { return ui; }
    QToolBar *getSelectToolBar() const { return selectToolBar; }
    QToolBar *getGuiButtonsToolBar() const { return guiButtonsToolBar; }
    QList<QToolBar *> getDropToolBars() const;
    QList<QAction *> getDropButtons() const;
    // Connects the drop-down buttons for a toolbar behaviour (0, 1, 2).
    void wireDropButtons(int behavior);
    // Gives the drop-down toolbars their place for a behaviour: pop-ups owned by their
    // buttons (1) or movable toolbars of the left area (2); 0 leaves them as they are.
    void arrangeDropToolBars(int behavior);
    // Clears the flag that stores the window layout at exit (default-settings restart).
    void setSaveLayout(bool save) { saveLayout = save; }

    bool eventFilter(QObject *watched, QEvent *event) override;

    // The project's three standard layouts (top, front, left), new and not
    // in the model; empty without project or scan positions.
    QList<std::shared_ptr<ElementBaseSection>> getStandardJobs();
    // The range of the standard layouts: the larger of scanRange and the
    // space diagonal of the largest level-of-detail cube.
    static double standardViewRange(double scanRange, const QList<double> &cubeSizes);
    // Metres per pixel of the standard layouts of a project type.
    static double standardTileResolution(int projectType);
    // Pixels across a tile: its width over the resolution, to the nearest.
    static int tilePixelWidth(double tileWidth, double resolution);
    // The recent-project actions of the File menu, in the stored order.
    QList<QAction *> getRecentActions() const { return recentActions; }

    // The 2D tool mode of a tool action (its object name); 0 for none.
    static int toolModeOf(const QString &actionName);

    // Runs the first-start step now when it is still pending (a project
    // opened before it came due: its jobs start only after it).
    void runPendingFirstTimeInit();

public slots:
    // Opens the project file; true once the project is open. warn: report
    // and regenerate missing standard views.
    bool openQvpProject(const QString &path, bool warn = true) override;
    bool onOpenProjectFile();
    // Closes the open project; false when the project manager refused
    // (running tasks did not stop), the project then stays open.
    bool onCloseProjectFile();
    bool onImportScanProject();
    bool onImportFinished(int code, const QString &path);
    // The new-project dialog's empty project: asks for the project file,
    // writes the new project over an old one of that name and opens it.
    bool openNewEmptyProject(int projectType);
    void onQvpOpened();
    void onQvpClosed();
    void updateWindowTitle();
    void updateRecentOpened();
    // Opens the panorama window of the scan, or raises the one showing it.
    void openSinglePanoView(std::shared_ptr<ElementScan> scan) override;
    // The window that shows the file (a layout by its file, a panorama by its
    // scan's output file), activated unless a tool is dragging; null when
    // none does.
    QCustomMdiSubWindow *raiseViewFile(const QString &file);
    // Keeps the view-mode entries and the toolbar button in step with the
    // MDI area (1 tabbed, 0 sub windows).
    void onViewModeChanged(int mode);
    // File > Exit: asks first when jobs or tasks run.
    void onApplicationClose();
    // The end a stop signal (SIGTERM, SIGHUP, SIGINT) asks for: File > Exit
    // without the question, as nobody may be there to answer it.
    void onExitSignal();
    // What File > Exit keeps that needs no display, for an end without one
    // (the connection to the X server broken): the unfinished jobs noted
    // for the project's next opening and the annotations of its layouts
    // written; no window, dialog or event loop. The lines say what was
    // kept and what could not be.
    QStringList keepWithoutDisplay();
    void onArchiveProject();
    // Shows a layout file in a new layout window; true only when a window
    // was built (false for a missing or unusable file, and for one already
    // shown, whose window is brought forward, or put back for a closed
    // standard view).
    bool openLayoutFile(const QString &file, uint64_t sheetType = 1) override;
    // Turns the tiles of one sheet kind of the window's layout file into tile
    // children of the section; false only when the file lacks that kind.
    bool importKVOLayout(std::shared_ptr<ElementBaseSection> section, QCustomMdiSubWindow *window,
                         uint64_t sheetType = 1) override;
    // Adds the missing standard layouts (forceAllNew: replaces every layout
    // and section) and starts the job list; false without project.
    bool onGenerateStandardViews(bool forceAllNew = true) override;
    void setTheme(const QString &theme = QStringLiteral("light")) override;
    void setToolBarBehavior(int behavior) override;
    void setIcons();
    void setToolbarIconTextVisibility() override;
    void onExtAction();
    void onToolAction();
    void onMenuAction();
    void onActivateToolBarBehavior(MainWindowQuarvind::TOOLBARBEHAVIOR behavior);
    void onMouseHoverAction();
    void onToolBarToolCliked();
    void onHelp();
    void onUpdateCheck();
    void onSetLanguage();
    void onFirstTimeInit();
    // Ends the event loop with the restart code.
    void onRestart();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // What Exit does once it is decided: stops the jobs and tasks, closes the
    // project, writes the settings and leaves the event loop; returns early,
    // the window open, where a task did not stop or the project stays open.
    void closeApplication();
    // Narrows the shown docks of the right area to a third of the window
    // when they are wider, never below their usable minimum, so that the
    // views keep room for their titles and overlays in small windows.
    void fitRightDocks();
    // When the Job Editor and the Job List share the right area, the editor
    // gets two thirds of its height (its form is the longer one).
    void shareRightDocks();
    // Fits the window into the room of its screen when it is larger, as a
    // window manager would when it maximises it (without one, or with a
    // geometry stored on a larger screen, parts of it lay outside).
    void fitIntoScreen();
    // Pixels below which a dock's tables and forms are cut.
    static constexpr int kDockMinimumWidth = 220;
    static constexpr int kJobEditorMinimumHeight = 160;
    void disableTools();
    void setupActions();
    void wireActions();
    void applyActionStates();
    void createShortcuts();
    void buildToolBars();
    void storeRecentTools();
    QAction *act(const char *name) const;
    // The panorama window whose view shows the scan, or null.
    QCustomMdiSubWindow *panoramaWindowOf(const std::shared_ptr<ElementScan> &scan);
    // Moves the box of a new layout around its tiles.
    void fitBoxToTiles(const std::shared_ptr<ElementBaseSection> &section);
    // The drop-down toolbar of a drop-down button; null for another sender.
    QToolBar *dropToolBarOf(QObject *button) const;
    // The restart question; true when the user chose "Restart".
    static bool askRestart();
    // Runs the update dialog in a mode (1 check, 2 support tool); with
    // runModal it is run modally afterwards, as the Help menu does.
    void runUpdater(int mode, bool runModal);

    MainWindowForm ui;
    QVisibilityEditor *visibilityEditor = nullptr;
    QActionGroup *toolActionGroup = nullptr;
    QToolBar *guiButtonsToolBar = nullptr;
    QToolBar *selectToolBar = nullptr;
    QToolBar *dropToolBars[5] = {};
    QToolBar *currentDropToolBar = nullptr;
    QAction *dropButtons[5] = {};
    bool saveLayout = true;
    QList<QAction *> recentActions;
    // Project loads under way (openQvpProject runs events while it loads),
    // and whether the first-start step waits for the last of them to end.
    int projectLoads = 0;
    bool firstTimeInitWaiting = false;
    // Stops the start-up steps still pending (the first-start step, the
    // update check) when the program ends: the steps of its end run events,
    // where their dialogs would wait for an answer nobody gives.
    void dropPendingStartUpSteps();
    // openQvpProject's work; the public function keeps the count above.
    bool loadQvpProject(const QString &path, bool warn);
};
