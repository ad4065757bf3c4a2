#pragma once

#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowForm.h"

#include <QString>

#include <cstdint>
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
class MainWindowQuarvind : public MainWindow
{
    Q_OBJECT
public:
    // Exit code of the event loop that makes the program start itself again.
    static constexpr int RestartExitCode = 11;

    enum TOOLBARBEHAVIOR { AllToolsVisible = 0, DropdownTools = 1, SelectTools = 2 };
    Q_ENUM(TOOLBARBEHAVIOR)

    MainWindowQuarvind();
    ~MainWindowQuarvind() override;

    // Debug mode (started with the right debug password): the service
    // shortcuts exist only then. Set before the window is made.
    static void setDebugMode(bool on);
    static bool isDebugMode();

    virtual QVisibilityEditor *getVisibilityEditor();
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
    // Clears the flag that stores the window layout at exit (default-settings restart).
    void setSaveLayout(bool save) { saveLayout = save; }

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    bool openQvpProject(const QString &path, bool addToRecent = true);
    void onOpenProjectFile();
    void onCloseProjectFile();
    void onImportScanProject();
    void onImportFinished(int code, const QString &path);
    void onQvpOpened();
    void onQvpClosed();
    void updateWindowTitle();
    void updateRecentOpened();
    void openSinglePanoView(std::shared_ptr<ElementScan> scan);
    void raiseViewFile(const QString &file);
    void onViewModeChanged(int mode);
    void onApplicationClose();
    void onArchiveProject();
    void openLayoutFile(const QString &file, uint64_t sheetType = 1);
    void importKVOLayout(std::shared_ptr<ElementBaseSection> section, QCustomMdiSubWindow *window,
                         uint64_t sheetType = 1);
    void onGenerateStandardViews(bool ask = true);
    void setTheme(const QString &theme = QStringLiteral("light"));
    void setIcons();
    void setToolbarIconTextVisibility();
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

private:
    void disableTools();
    void setupActions();
    void wireActions();
    void applyActionStates();
    void createShortcuts();
    void buildToolBars();
    void storeRecentTools();
    QAction *act(const char *name) const;

    MainWindowForm ui;
    QVisibilityEditor *visibilityEditor = nullptr;
    QActionGroup *toolActionGroup = nullptr;
    QToolBar *guiButtonsToolBar = nullptr;
    QToolBar *selectToolBar = nullptr;
    QToolBar *dropToolBars[5] = {};
    QToolBar *currentDropToolBar = nullptr;
    QAction *dropButtons[5] = {};
    bool saveLayout = true;
};
