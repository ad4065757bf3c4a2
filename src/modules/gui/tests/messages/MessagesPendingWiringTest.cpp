// Calls of the message service into classes that later work builds. Each
// row fails the day its class exists but is not wired here yet.
#include "PendingWiring.h"

#include <gtest/gtest.h>

#include <vector>

namespace kvt_messages_MessagesPendingWiringTest {

namespace {

struct PendingRow {
    const char *className;
    const char *use;
    const char *owner;
};

// No call is pending now; rows go here when the catalogue calls into a
// class of later work.
const std::vector<PendingRow> kPending;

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

} // namespace kvt_messages_MessagesPendingWiringTest
