#include "dialogs/DuplicateDlg.h"

#include "elements/ElementFactory.h"

#include "PendingWiring.h"

#include <gtest/gtest.h>

namespace kvt_dialogs_DuplicatePendingWiringTest {

// Copies that reach classes of other subsystems not built yet. Each row
// fails once its class exists but the duplicate dialog does not reach it.
namespace {

#if __has_include("strategies/HPStrategy.h")
constexpr bool kHPStrategy = true;
#else
constexpr bool kHPStrategy = false;
#endif

} // namespace

TEST(DuplicatePendingWiringTest, PendingWirings)
{
    const kvtest::WiringRow rows[] = {
        {"ElementScan (1031) as an element: virtual copies with moved poses", "registration model (subsystem 14)",
         kvtest::factoryMakes<ElementFactory>(1031), DuplicateDlg::scansWired()},
        {"ProjectManager::getStandardLayout: parent of section copies without "
         "parent",
         "views (subsystem 7, 7.112)", DuplicateDlg::standardLayoutWired(), DuplicateDlg::standardLayoutWired()},
        {"HPStrategy::nextPointCode: numbers of height-point copies", "2D tools (subsystem 10)", kHPStrategy,
         DuplicateDlg::heightPointNumbersWired()},
        {"ElementMerger (1019): copies by the common recipe", "products (subsystem 11)", kvtest::factoryMakes<ElementFactory>(1019), true},
        {"ElementWeb (1020): copies with the second clone", "products (subsystem 11)", kvtest::factoryMakes<ElementFactory>(1020), true},
        {"ElementCloudExport (1028): copies and blocks", "products (subsystem 11)", kvtest::factoryMakes<ElementFactory>(1028), true},
        // Blocks are labelled through the outline adapter once it has a
        // label position.
        {"ElementAreaAdapter::setLabelPos: label of a block", "products (subsystem 11)",
         DuplicateDlg::blockLabelWired(), DuplicateDlg::blockLabelWired()},
    };
    kvtest::expectWired(rows);
}

} // namespace kvt_dialogs_DuplicatePendingWiringTest
