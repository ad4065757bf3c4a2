// Calls of the panorama viewer and its background loader into classes that
// later work builds. Each row fails the day its class exists but is not
// wired here yet.
#include "PendingWiring.h"

#include "viewer2d/MVCPanoViewer2d.h"
#include "viewer2d/ScanBackgroundLoader.h"

#include <gtest/gtest.h>

TEST(PanoramaPendingWiringTest, ClassesNotBuiltYet)
{
    using kvtest::classDeclared;
    const char *const filters = "registration processing filters (subsystem 15)";
    const kvtest::WiringRow rows[] = {
        {"CFilterExtractPlanes: loader computes super-pixels and the scan's patchlets", filters,
         classDeclared(QStringLiteral("CFilterExtractPlanes")), ScanBackgroundLoader::planeFilterWired()},
        {"FeatureFindTask::getFast3dPoint / getFast3dPointPolygon: 3D lookups from the scan file",
         "feature-finding task (subsystem 15)", classDeclared(QStringLiteral("FeatureFindTask")),
         MVCPanoViewer2d::fileReadersWired()},
    };
    kvtest::expectWired(rows);
}
