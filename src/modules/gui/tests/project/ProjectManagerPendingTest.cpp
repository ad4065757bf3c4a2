/*
 * Compares, at compile time and at run time, which classes exist in the build with which of them
 * the project manager reaches. Header checks set the constants, probes on the manager and its
 * helpers report the wiring, and the single test joins both into rows. A class that is absent is
 * passed over, so the test starts to fail when a header appears without its wiring.
 */
#include "ProjectManager.h"

#include "project/ScanAccess.h"
#include "project/TaskTable.h"

#include "elements/ElementFactory.h"
#include "mainwindow/MainWindowQuarvind.h"

#include "PendingWiring.h"

#include <gtest/gtest.h>

namespace kvt_project_ProjectManagerPendingTest {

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

// A task header in the build whose row of the program's table has no task.
bool taskRowMissing(const char *name, bool headerExists)
{
    if (!headerExists) {
        return false;
    }
    // The first row with the name decides: a row without an instance counts as missing, and so
    // does a name that no row carries. A header that is not in the build has already returned
    // false.
    for (const auto &row : standardTaskTable()) {
        if (QString(row.name) == name) {
            return !row.instance;
        }
    }
    return true;
}

// Builds a real main window and asks the manager whether a dock lookup was installed by then. The
// lookup is emptied while the window is still alive, so none outlives the docks it may refer to or
// leaks into later tests.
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

} // namespace

TEST(ProjectManagerPendingTest, PendingWirings)
{
    const kvtest::WiringRow rows[] = {
        {"MVCController2d: created by setMainWindow, given the model, modes 1018/1000", "2D viewers (subsystem 9)",
         kController2d, ProjectManager::controller2dWired()},
        {"MainWindowQuarvind dock map handed to setDockLookup (docks 5, 4, 2, 7)", "main window (subsystem 8)",
         kDockMap, mainWindowInstallsDockMap()},
        {"ElementScan (1031): scan ids and status for virtual scans, used scans, scan meshes",
         "registration model (subsystem 14)", kvtest::factoryMakes<ElementFactory>(1031), scanaccess::scanIsElement()},
        {"ElementMerger (1019): logo and image format (elements/ElementMerger.h or elements/product/)",
         "sheet elements (subsystem 11)", kvtest::factoryMakes<ElementFactory>(1019), scanaccess::mergerIsElement()},
        {"ProjectElementProvider: the model's scans for the level-of-detail task", "scan processing (issue of the scan element)",
         kElementProvider, ProjectManager::elementProviderWired()},
    };
    // The list holds just the tasks whose headers are found. The closing entry has a false flag,
    // so taskRowMissing returns before it searches the table for an empty name.
    for (const auto &[name, header] : std::initializer_list<std::pair<const char *, bool>>{
#if __has_include("task/VectorizerTask.h")
             {"VectorizerTask", true},
#endif
#if __has_include("task/PanoTask.h")
             {"PanoTask", true},
#endif
#if __has_include("task/NCTechTask.h")
             {"NCTechTask", true},
#endif
#if __has_include("task/CloudLODTask.h")
             {"CloudLODTask", true},
#endif
#if __has_include("task/FeatureFindTask.h")
             {"FeatureFindTask", true},
#endif
             {"", false}}) {
        EXPECT_FALSE(taskRowMissing(name, header)) << name << " exists but the task table does not reach it";
    }
    for (const auto &row : rows) {
        // EXPECT rather than ASSERT, so one run reports each class that still lacks its wiring.
        if (row.classExists) {
            EXPECT_TRUE(row.wired) << row.what << " exists but is not wired (owner: " << row.owner << ")";
        }
    }
}

} // namespace kvt_project_ProjectManagerPendingTest
