#include "jobeditor/MVCJobEditorDock.h"
#include "project/ScanAccess.h"
#include "tables/ScanTableModel.h"

#include "elements/ElementFactory.h"

#include "PendingWiring.h"

#include <gtest/gtest.h>

namespace kvt_jobeditor_JobEditorPendingWiringTest {

// Calls of the job editor, the reactions and the element tables into
// classes of other subsystems that are not built yet. Each row fails once
// its class exists but is not reached.
namespace {

} // namespace

TEST(JobEditorPendingWiringTest, PendingWirings)
{
    const kvtest::WiringRow rows[] = {
        {"ElementScan (1031) as an element: virtual scans leave the index; scan "
         "table rows",
         "registration model (subsystem 14)", kvtest::factoryMakes<ElementFactory>(1031),
         scanaccess::scanIsElement() && ScanTableModel::scansWired()},
    };
    kvtest::expectWired(rows);
}

} // namespace kvt_jobeditor_JobEditorPendingWiringTest
