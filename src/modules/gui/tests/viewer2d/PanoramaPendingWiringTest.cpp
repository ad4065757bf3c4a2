// Calls of the panorama viewer and its background loader into classes that
// later work builds. Each row fails the day its class exists but is not
// wired here yet.
#include "PendingWiring.h"

#include "viewer2d/MVCPanoViewer2d.h"

#include <gtest/gtest.h>

TEST(PanoramaPendingWiringTest, ClassesNotBuiltYet)
{
    using kvtest::classDeclared;
    const kvtest::WiringRow rows[] = {
        {"FeatureFindTask::getFast3dPoint / getFast3dPointPolygon: 3D lookups from the scan file",
         "feature-finding task (subsystem 15)", classDeclared(QStringLiteral("FeatureFindTask")),
         MVCPanoViewer2d::fileReadersWired()},
    };
    kvtest::expectWired(rows);
}
