#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class ElementBaseSection;
class ElementScan;
class QCustomMdiSubWindow;
class QVisibilityEditor;
class QWidget;
class TaskbarProgress;

// What tools, jobs, pages and views ask of the main window: its windows for
// layout files, panoramas and projects, the standard views, the sheets of a
// layout window, the visibility editor, the task bar progress, the theme and
// the toolbars' behaviour and button texts.
// The main window implements it and the project manager hands it out
// (ProjectManager::getWindowServices, null while there is no main window), so
// that these callers do not depend on the window and its form.
class MainWindowServices
{
public:
    // Shows a layout file in a new layout window; true only when a window
    // was built.
    virtual bool openLayoutFile(const QString &file, uint64_t sheetType = 1) = 0;
    // Opens the panorama window of the scan, or raises the one showing it.
    virtual void openSinglePanoView(std::shared_ptr<ElementScan> scan) = 0;
    // Closes the open project and opens the project file.
    virtual bool openQvpProject(const QString &path, bool warn = true) = 0;
    // Adds the missing standard layouts and starts the job list.
    virtual bool onGenerateStandardViews(bool forceAllNew = true) = 0;
    // Turns the tiles of one sheet kind of the window's layout file into tile
    // children of the section; false only when the file lacks that kind.
    virtual bool importKVOLayout(std::shared_ptr<ElementBaseSection> section, QCustomMdiSubWindow *window,
                                 uint64_t sheetType = 1) = 0;
    virtual QVisibilityEditor *getVisibilityEditor() = 0;
    // The progress shown on the program's task bar entry; null without one.
    virtual TaskbarProgress *getTaskbarProgress() const = 0;
    // The window itself, as the parent of tool windows.
    virtual QWidget *getWindowWidget() = 0;
    // Switches the program's look ("light" or "dark") and stores it.
    virtual void setTheme(const QString &theme) = 0;
    // Wires the toolbars for a toolbar behaviour (the index of the settings
    // page's combo box: all tools, drop-down tools, selected tools).
    virtual void setToolBarBehavior(int behavior) = 0;
    // Shows or hides the text of the toolbar buttons as the stored
    // "ToolbarIconTextVisibility" map says.
    virtual void setToolbarIconTextVisibility() = 0;

protected:
    ~MainWindowServices() = default;
};
