#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class ElementScan;
class QVisibilityEditor;
class QWidget;

// What tools, jobs and pages ask of the main window: its windows for layout
// files, panoramas and projects, the standard views, the visibility editor.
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
    virtual QVisibilityEditor *getVisibilityEditor() = 0;
    // The window itself, as the parent of tool windows.
    virtual QWidget *getWindowWidget() = 0;

protected:
    ~MainWindowServices() = default;
};
