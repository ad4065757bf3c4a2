#include "config/ConfigFileHandler.h"
#include "elements/Element3DView.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::shared_ptr<ConfigFileHandler> config()
{
    return ConfigFileHandler::getInstance();
}

} // namespace

TEST(ConfiguredElementsTest, ThreeDViewTakesItsSettings)
{
    config()->setDouble("View3D_ZoomSpeed", 2.5);
    config()->setLong("View3D_MoveLOD", 3);
    config()->setDouble("View3D_FOV", 60);
    config()->setDouble("View3D_PointSize", 2);
    config()->setDouble("View3D_VecLineWidth", 3);
    config()->setLong("View3D_Controller", 1);
    config()->setLong("View3D_PointNumber", 5000000000LL);
    config()->setLong("View3D_PointSizeMode", 0);
    Element3DView view;
    EXPECT_EQ(view.getZoomSpeed(), 2.5);
    EXPECT_EQ(view.getMoveLOD(), 3);
    EXPECT_EQ(view.getFOV(), 60);
    EXPECT_EQ(view.getPointSize(), 2);
    EXPECT_EQ(view.getVecLineWidth(), 3);
    EXPECT_EQ(view.getController(), 1);
    EXPECT_EQ(view.getPointNumber(), 5000000000LL);
    EXPECT_EQ(view.getPointSizeMode(), 0);
    EXPECT_EQ(view.getLOD(), 7);
    EXPECT_EQ(view.getLowerZ(), -10000.0);
    EXPECT_EQ(view.getUpperZ(), 10000.0);
    EXPECT_TRUE(view.isSkyDomeVisible());
    EXPECT_TRUE(view.isGridVisible());
    EXPECT_FALSE(view.isProcessable());
    EXPECT_EQ(view.getProcessStatus(), 0);
    EXPECT_EQ(view.getOutputFile(), "Scans LOD");
}

