#include "ProjectManager.h"

#include "project/ScanAccess.h"

#include "elements/ElementFactory.h"
#include "mainwindow/MainWindowQuarvind.h"

#include <gtest/gtest.h>

// Calls of the project manager into classes of other subsystems that are
// not built yet. Each row fails once its class exists but the manager does
// not reach it yet.
namespace {

#if __has_include("controller/MVCController2d.h") || __has_include("viewer2d/MVCController2d.h") || \
    __has_include("MVCController2d.h")
constexpr bool kController2d = true;
#else
constexpr bool kController2d = false;
#endif

// The main window's dock map comes with its base class.
#if __has_include("mainwindow/MainWindow.h")
constexpr bool kDockMap = true;
#else
constexpr bool kDockMap = false;
#endif

#if __has_include("task/ProjectElementProvider.h")
constexpr bool kElementProvider = true;
#else
constexpr bool kElementProvider = false;
#endif

// The MDI sub window with its layout file handler comes with the MDI area.
#if __has_include("mainwindow/QCustomMdiSubWindow.h") || __has_include("QCustomMdiSubWindow.h") || \
    __has_include("widgets/QCustomMdiSubWindow.h")
constexpr bool kMdiSubWindow = true;
#else
constexpr bool kMdiSubWindow = false;
#endif

bool mainWindowInstallsDockMap()
{
    if (!kDockMap) {
        return false;
    }
    MainWindowQuarvind window;
    const bool installed = ProjectManager::getInstance()->hasDockLookup();
    ProjectManager::getInstance()->setDockLookup({});
    return installed;
}

bool factoryMakes(int type)
{
    return static_cast<bool>(ElementFactory::getInstance()->createElement(type));
}

} // namespace

TEST(ProjectManagerPendingTest, PendingWirings)
{
    struct Row {
        const char *what;
        const char *owner;
        bool classExists;
        bool wired;
    };
    const Row rows[] = {
        {"MVCController2d: created by setMainWindow, given the model, modes 1018/1000", "2D viewers (subsystem 9)",
         kController2d, ProjectManager::controller2dWired()},
        {"MainWindowQuarvind dock map handed to setDockLookup (docks 5, 4, 2, 7)", "main window (subsystem 8)",
         kDockMap, mainWindowInstallsDockMap()},
        {"ElementScan (1031): scan ids and status for virtual scans, used scans, scan meshes",
         "registration model (subsystem 14)", factoryMakes(1031), scanaccess::scanIsElement()},
        {"ElementMerger (1019): logo and image format (elements/ElementMerger.h or elements/product/)",
         "sheet elements (subsystem 11)", factoryMakes(1019), scanaccess::mergerIsElement()},
        {"ProjectElementProvider: the model's scans for the level-of-detail task", "scan processing (issue of the scan element)",
         kElementProvider, ProjectManager::elementProviderWired()},
        {"QCustomMdiSubWindow: saveElements(window) and saveAllElements over the MDI area's windows",
         "main window (subsystem 8)", kMdiSubWindow, false},
    };
    for (const auto &row : rows) {
        if (row.classExists) {
            EXPECT_TRUE(row.wired) << row.what << " exists but is not wired (owner: " << row.owner << ")";
        }
    }
}
