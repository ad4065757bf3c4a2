// Calls of the message service into classes that later work builds. Each
// row fails the day its class exists but is not wired here yet.
#include "PendingWiring.h"

#include <gtest/gtest.h>

namespace {

struct PendingRow {
    const char *className;
    const char *use;
    const char *owner;
};

const PendingRow kPending[] = {
    {"FirstInitDlg", "message code 16384 opens it modally while bit 16384 is set",
     "first-start dialog of the main window (subsystem 8, with the first-start work of subsystem 24)"},
};

} // namespace

TEST(MessagesPendingWiringTest, ClassesNotBuiltYet)
{
    // The scan must see classes that do exist.
    ASSERT_TRUE(kvtest::classDeclared("MessageDialog"));
    for (const PendingRow &row : kPending) {
        EXPECT_FALSE(kvtest::classDeclared(row.className))
            << row.className << " now exists: wire it (" << row.use << ") and remove its pending row; owner: "
            << row.owner;
    }
}
