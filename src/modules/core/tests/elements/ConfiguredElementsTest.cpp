/*
 * Checks that a grid, a 3D view and a conversion element take their starting values from the
 * shared configuration, and what the grid and the conversion element then compute and print. The
 * settings tests write their keys first and construct the element afterwards, so the values have
 * to be read during construction. The configuration is one instance for the whole process and
 * nothing here puts old values back, so a test that depends on a key sets that key itself.
 */
#include "config/ConfigFileHandler.h"
#include "elements/Element3DView.h"
#include "elements/ElementConvert.h"
#include "elements/ElementGrid.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kvt_elements_ConfiguredElementsTest {

namespace {

std::shared_ptr<ConfigFileHandler> config()
{
    return ConfigFileHandler::getInstance();
}

} // namespace

TEST(ConfiguredElementsTest, GridTakesStepAndAngleFromTheSettings)
{
    config()->setDouble("GridStep", 2.5);
    config()->setDouble("GridAngle", 90.0);
    ElementGrid grid;
    EXPECT_EQ(grid.getStep(), 2.5);
    // The setting is in degrees and the getter in radians: 90 comes back as pi / 2.
    EXPECT_DOUBLE_EQ(grid.getAngle(), M_PI / 2);
    EXPECT_EQ(grid.getName(), "3DGrid");
    EXPECT_EQ(grid.getFlags() & Element::SAVEABLE, 0);
    EXPECT_EQ(grid.getRect(), QRectF(-100, -100, 200, 200));
    EXPECT_FALSE(grid.getDOrigin());
}

TEST(ConfiguredElementsTest, GridMotion)
{
    ElementGrid grid;
    EXPECT_EQ(cv::norm(grid.getGridMotion(), cv::Mat::eye(4, 4, CV_64F), cv::NORM_INF), 0.0);
    grid.setOrigin((cv::Mat_<double>(4, 1) << 1.5, -2, 3, 1));
    grid.setAngle(1.0);
    grid.setStep(9);
    cv::Mat_<double> expected = cv::Mat_<double>::eye(4, 4);
    // The motion shifts by the negated origin and does nothing else: origin (1.5, -2, 3) gives the
    // translation (-1.5, 2, -3), while the angle 1.0 and the step 9 leave no trace in it.
    expected(0, 3) = -1.5;
    expected(1, 3) = 2;
    expected(2, 3) = -3;
    EXPECT_EQ(cv::norm(grid.getGridMotion(), expected, cv::NORM_INF), 0.0);

    kvtest::LogCapture log;
    grid.setType(1003);
    grid.print(false);
    // Ends the test here if the list is too short for index 4 below.
    ASSERT_GE(log.lines().size(), 5);
    EXPECT_EQ(log.lines()[0], "Element Type: Grid");
    EXPECT_EQ(log.lines()[1], "DOrigin: false");
    EXPECT_EQ(log.lines()[2], "Step: 9");
    // The matrix printer's layout: one "[ ... ]" line per row.
    EXPECT_EQ(log.lines()[4], "Origin: [ 1.5  ]\n[ -2  ]\n[ 3  ]\n[ 1  ]");
}

TEST(ConfiguredElementsTest, ThreeDViewTakesItsSettings)
{
    config()->setDouble("View3D_ZoomSpeed", 2.5);
    config()->setLong("View3D_MoveLOD", 3);
    config()->setDouble("View3D_FOV", 60);
    config()->setDouble("View3D_PointSize", 2);
    config()->setDouble("View3D_VecLineWidth", 3);
    config()->setLong("View3D_Controller", 1);
    // Too large for 32 bits, so narrowing anywhere between the setting and the getter would show.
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

TEST(ConfiguredElementsTest, ConvertDefaultsAndSettings)
{
    config()->setLong("Import_PreviewCols", 1000);
    config()->setLong("Import_PreviewRows", 500);
    config()->setDouble("Import_SinglePointFilterDistance", 0.5);
    ElementConvert c;
    EXPECT_EQ(c.getPreviewCols(), 1000);
    EXPECT_EQ(c.getPreviewRows(), 500);
    EXPECT_EQ(c.getSinglePointDist(), 0.5);
    EXPECT_EQ(c.getBlockRow(), 512);
    EXPECT_EQ(c.getBlockCol(), 0);
    EXPECT_EQ(c.getMaxError(), 0.0005);
    EXPECT_EQ(c.getCubeSize(), 10);
    EXPECT_EQ(c.getUnitMulti(), 1);
    EXPECT_EQ(c.getZrdCompression(), 1.0);
    EXPECT_EQ(c.getMode(), "none");
    EXPECT_TRUE(c.getUseColor());
    EXPECT_TRUE(c.isPreview());
    ASSERT_EQ(c.getShift().rows, 3);
    EXPECT_EQ(cv::countNonZero(c.getShift()), 0);

    config()->setLong("Import_PreviewCols", 640);
    config()->setLong("Import_PreviewRows", 320);
    config()->setDouble("Import_SinglePointFilterDistance", 0.02);
    // A second element, made after the change, shows that the settings are read anew at
    // construction.
    ElementConvert changed;
    EXPECT_EQ(changed.getPreviewCols(), 640);
    EXPECT_EQ(changed.getPreviewRows(), 320);
    EXPECT_EQ(changed.getSinglePointDist(), 0.02);
}

TEST(ConfiguredElementsTest, FittingBlockColumns)
{
    // The expected values fit one rule: halve the columns while columns times rows exceeds
    // 1048576, but return at least 16. 512 x 4000 is 2048000, so 256 is taken (1024000); 512 x
    // 2048 hits the limit exactly and stays. 20 columns would halve to 10 and end at 16 instead,
    // and 0 is raised to 16 as well. The product of 1 << 20 with itself does not fit in 32 bits.
    struct Case {
        int blockCols;
        int rows;
        int expected;
    } cases[] = {
        {512, 4000, 256}, {512, 2048, 512}, {20, 100000, 16}, {0, 100, 16},
        {4096, 256, 4096}, {4096, 257, 2048}, {1 << 20, 1 << 20, 16}, {64, 0, 64},
    };
    ElementConvert c;
    for (const Case &k : cases) {
        c.setBlockCol(k.blockCols);
        EXPECT_EQ(c.getFittingBlockCols(k.rows), k.expected) << k.blockCols << " " << k.rows;
    }
}

TEST(ConfiguredElementsTest, ConvertPrintStartsWithTheUnknownTypeText)
{
    ElementConvert c;
    c.setType(1022);
    kvtest::LogCapture log;
    c.print(false);
    ASSERT_FALSE(log.lines().isEmpty());
    EXPECT_EQ(log.lines()[0], "Element Type: UnknownElement 1022");
    // The number after this label comes from the configuration, which other tests change, so the
    // label alone is matched.
    EXPECT_TRUE(log.contains("PrevieCols     : "));
    EXPECT_TRUE(log.contains("ZRDCompression : 1"));
    EXPECT_TRUE(log.lines().contains("Shift          : [ 0 0 0  ]"));
}

} // namespace kvt_elements_ConfiguredElementsTest
