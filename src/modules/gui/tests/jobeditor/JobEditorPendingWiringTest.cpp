#include "jobeditor/MVCJobEditorDock.h"
#include "project/ScanAccess.h"
#include "tables/ScanTableModel.h"

#include "elements/ElementFactory.h"

#include "PendingWiring.h"

#include <gtest/gtest.h>

// Calls of the job editor, the reactions and the element tables into
// classes of other subsystems that are not built yet. Each row fails once
// its class exists but is not reached.
namespace {

#define KV_PAGE_ROW(type, cls, owner)                                                                                  \
    kvtest::WiringRow                                                                                                  \
    {                                                                                                                  \
        "page " #cls " for type " #type, owner, pageHeader_##cls, MVCJobEditorDock::hasPage(type)                      \
    }

#if __has_include("pages/PropHP.h")
constexpr bool pageHeader_PropHP = true;
#else
constexpr bool pageHeader_PropHP = false;
#endif

} // namespace

TEST(JobEditorPendingWiringTest, PendingWirings)
{
    const kvtest::WiringRow rows[] = {
        KV_PAGE_ROW(1015, PropHP, "product and height-point pages (subsystem 21)"),
        {"ElementScan (1031) as an element: virtual scans leave the index; scan "
         "table rows",
         "registration model (subsystem 14)", kvtest::factoryMakes<ElementFactory>(1031),
         scanaccess::scanIsElement() && ScanTableModel::scansWired()},
    };
    kvtest::expectWired(rows);
}
