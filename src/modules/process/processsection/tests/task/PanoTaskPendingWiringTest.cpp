// Calls of the panorama task into classes that later work builds. Each row
// fails the day its class exists but the call is not wired: wire it, then
// mark the row wired.
#include "task/PanoTask.h"

#include "PendingWiring.h"

#include <gtest/gtest.h>

TEST(PanoTaskPendingWiringTest, NormalSheetFilters)
{
    ASSERT_TRUE(kvtest::classDeclared(QStringLiteral("PanoTask")));
    const kvtest::WiringRow rows[] = {
        {"CFilterCreateDepth: PanoTask::createNormals computes the depth sheet of the imported points "
         "(until then normals requests log and give the validity only)",
         "registration processing (subsystem 15)", kvtest::classDeclared(QStringLiteral("CFilterCreateDepth")),
         PanoTask::normalFiltersWired()},
        {"CFilterCreateNormalSheet: PanoTask::createNormals computes the normal sheet from the depth sheet",
         "registration processing (subsystem 15)", kvtest::classDeclared(QStringLiteral("CFilterCreateNormalSheet")),
         PanoTask::normalFiltersWired()},
    };
    kvtest::expectWired(rows);
}
