// Calls of the update dialog into classes that later work builds. Each row
// fails the day its class exists but is not wired here yet: wire the call,
// then remove the row.
#include "PendingWiring.h"

#include <gtest/gtest.h>

namespace {

struct PendingRow {
    const char *className;
    const char *use;
    const char *owner;
};

const PendingRow kPending[] = {
    {"NetworkDownloader",
     "Updater::transport(): downloadPackagesXml fetches the list with NetworkDownloader::getFile and a time-out of "
     "ConnectionTimeOut x 1000 ms, downloadSoftware without time-out with downloadProgress connected to "
     "updateDataReadProgress and the downloader kept in the dialog, whose Close cancels it",
     "network downloader and network check (subsystem 24)"},
};

} // namespace

TEST(UpdaterPendingWiringTest, ClassesNotBuiltYet)
{
    ASSERT_TRUE(kvtest::classDeclared("Updater"));
    for (const PendingRow &row : kPending) {
        EXPECT_FALSE(kvtest::classDeclared(row.className))
            << row.className << " now exists: wire it (" << row.use << ") and remove its pending row; owner: "
            << row.owner;
    }
}
