// Height profiles under vector lines on an elevation fixture, checked
// against numpy's interpolation and shapely's Douglas-Peucker.

#include "LogCapture.h"
#include "PythonWith.h"
#include "SheetFixture.h"
#include "defs/SheetTypes.h"
#include "elements/ElementFactory.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "task/VectorizerTask.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>

namespace kvt_task_VectorizerProfileTest {

namespace {

constexpr double kRes = 0.1;
constexpr quint64 kElevation = qvdefs::SHEET_ELEVATION;

// Builds a line element from two points in sheet units. Positions are homogeneous columns (x, y,
// z, 1); z stays 0 because the expected heights come from the elevation sheet.
std::shared_ptr<ElementVecLine> line(double x1, double y1, double x2, double y2)
{
    auto make = [](double x, double y) {
        auto p = std::dynamic_pointer_cast<ElementVecPoint>(ElementFactory::getInstance()->createElement(1042));
        p->setPosition((cv::Mat_<double>(4, 1) << x, y, 0.0, 1.0));
        return p;
    };
    auto l = std::dynamic_pointer_cast<ElementVecLine>(ElementFactory::getInstance()->createElement(1043));
    l->addChild(make(x1, y1));
    l->addChild(make(x2, y2));
    return l;
}

// Takes cell indices, not sheet units. The sine bends the profile so that different tolerances
// have something to simplify, and the y term makes a wrong row show up as a wrong height.
double heightAt(qint64 x, qint64 y)
{
    return 100.0 + 0.05 * double(x) + 0.4 * std::sin(double(x) / 2.5) + 0.02 * double(y);
}

// 40 x 30 cells of heights, tiles of 8 x 8; cells in noData have no height.
std::shared_ptr<CImgCache> elevationCache(const std::function<bool(qint64, qint64)> &noData,
                                          const std::function<double(qint64, qint64)> &height = heightAt)
{
    cv::Mat whole(30, 40, CV_64FC1);
    for (int i = 0; i < whole.rows; ++i) {
        for (int x = 0; x < whole.cols; ++x) {
            // Cell rows count from the bottom while matrix rows count from the top: matrix row 29
            // is y = 0.
            const qint64 y = whole.rows - 1 - i;
            whole.at<double>(i, x) = noData(x, y) ? CImgCache::getNoDataValue(kElevation) : height(x, y);
        }
    }
    auto cache = vectest::makeCache();
    vectest::putSheet(*cache, kElevation, whole, 8, 8);
    return cache;
}

TEST(VectorizerProfileTest, GapsInterpolatedAndKeptVerticesAsShapelySimplifies)
{
    const QString python = kvtest::pythonWith(QStringLiteral("shapely"));
    if (python.isEmpty())
        GTEST_SKIP() << "no Python with shapely";
    // Line over cells (2, 3) .. (34, 14): the first two cells and an inner
    // run of three have no height.
    const auto noData = [](qint64 x, qint64) { return x <= 3 || (x >= 15 && x <= 17); };
    auto cache = elevationCache(noData);
    auto task = VectorizerTask::instance();
    const double x1 = 2.3 * kRes, y1 = 3.1 * kRes, x2 = 33.6 * kRes, y2 = 14.2 * kRes;

    const QList<cv::RasterCell> cells = cv::lineBresenham2(2, 3, 34, 14);
    // Every cell of this line is crossed twice, so the stepped profile holds
    // two points per cell.
    {
        // Works on a copy because cells is read again below. The heights are all zero, as only the
        // number of points matters here.
        QList<cv::RasterCell> copy = cells;
        const QLineF centres(2.5 * kRes, 3.5 * kRes, 34.5 * kRes, 14.5 * kRes);
        ASSERT_EQ(task->profileLineGetIntersectionPoints(copy, cv::Mat_<double>(1, cells.size(), 0.0), kRes, centres)
                      .size(),
                  2 * cells.size());
    }
    QStringList raw;
    // 17 significant digits carry a double through text unchanged, and "nan" is read by Python's
    // float() as the mark of a gap.
    for (const cv::RasterCell &c : cells)
        raw << (noData(c[0], c[1]) ? QStringLiteral("nan") : QString::number(heightAt(c[0], c[1]), 'g', 17));

    for (double tolerance : {0.0, 0.02, 0.1, 0.5}) {
        // np.interp fills by position in the cell list: the middle of the three missing cells gets
        // the mean of the heights on either side of the run, and the two leading cells take the
        // first known height. Each cell then counts twice, as in the stepped profile. The curve's
        // abscissa is the point index, so the tolerance is a distance in the plane of index and
        // height, not along the line in sheet units.
        const QString script = QStringLiteral(
            "import sys, numpy as np\n"
            "from shapely.geometry import LineString\n"
            "data = sys.stdin.read().split()\n"
            "tol = float(data[0]); h = np.array([float(v) for v in data[1:]])\n"
            "i = np.arange(len(h)); ok = ~np.isnan(h)\n"
            "filled = np.interp(i, i[ok], h[ok])\n"
            "stepped = np.repeat(filled, 2)\n"
            "curve = LineString([(k, float(stepped[k])) for k in range(len(stepped))])\n"
            "for x, z in curve.simplify(tol, preserve_topology=False).coords:\n"
            "    print(int(x), repr(z))\n");
        QStringList lines;
        ASSERT_NO_FATAL_FAILURE(kvtest::runPythonScript(
            python, script, (QString::number(tolerance, 'g', 17) + ' ' + raw.join(' ')).toUtf8(), lines));

        // The last argument is the filter length; 0 gives a median window of one cell, matching
        // the script, which has no outlier step.
        const QList<cv::Mat_<double>> profile = task->profileLine(line(x1, y1, x2, y2), cache, kRes, tolerance, 0.0);
        // Must be fatal, since the loop below indexes both lists with the same k.
        ASSERT_EQ(profile.size(), lines.size()) << "tolerance " << tolerance;
        for (int k = 0; k < lines.size(); ++k) {
            const QStringList parts = lines[k].split(' ');
            EXPECT_NEAR(profile[k](2, 0), parts[1].toDouble(), 1e-9) << "tolerance " << tolerance << " vertex " << k;
            EXPECT_EQ(profile[k](3, 0), 1.0);
        }
        // The ends are the centres of the end cells.
        EXPECT_NEAR(profile.first()(0, 0), 2.5 * kRes, 1e-12);
        EXPECT_NEAR(profile.first()(1, 0), 3.5 * kRes, 1e-12);
        EXPECT_NEAR(profile.last()(0, 0), 34.5 * kRes, 1e-12);
        EXPECT_NEAR(profile.last()(1, 0), 14.5 * kRes, 1e-12);
    }
}

TEST(VectorizerProfileTest, ReversedLineGivesTheSameProfile)
{
    auto cache = elevationCache([](qint64, qint64) { return false; });
    auto task = VectorizerTask::instance();
    // The ends fall in cells (5, 23) and (31, 2). Both directions are compared for exact equality,
    // so they have to go through the cells in the same order.
    const QList<cv::Mat_<double>> forward = task->profileLine(line(0.52, 2.31, 3.14, 0.27), cache, kRes, 0.01, 0.0);
    const QList<cv::Mat_<double>> backward = task->profileLine(line(3.14, 0.27, 0.52, 2.31), cache, kRes, 0.01, 0.0);
    // With only the two end points left, the comparison would say nothing about the inner
    // vertices.
    ASSERT_GT(forward.size(), 2);
    ASSERT_EQ(forward.size(), backward.size());
    for (int k = 0; k < forward.size(); ++k)
        EXPECT_EQ(cv::norm(forward[k], backward[k], cv::NORM_INF), 0.0) << k;
    // From the end with the smaller x.
    EXPECT_NEAR(forward.first()(0, 0), 5.5 * kRes, 1e-12);

    // A vertical line runs from its first point.
    const QList<cv::Mat_<double>> down = task->profileLine(line(1.02, 2.5, 1.02, 0.4), cache, kRes, 0.0, 0.0);
    ASSERT_GE(down.size(), 2);
    EXPECT_NEAR(down.first()(1, 0), 25.5 * kRes, 1e-12);
    EXPECT_NEAR(down.last()(1, 0), 4.5 * kRes, 1e-12);
}

TEST(VectorizerProfileTest, ShortOrHeightlessLinesGiveNoProfile)
{
    auto task = VectorizerTask::instance();
    auto cache = elevationCache([](qint64, qint64) { return false; });
    kvtest::LogCapture log;
    // Same cell, neighbouring cells.
    EXPECT_TRUE(task->profileLine(line(1.01, 1.01, 1.03, 1.02), cache, kRes, 0.0, 0.0).isEmpty());
    // The ends lie in cells (10, 10) and (11, 10): two cells are still too few for a profile.
    EXPECT_TRUE(task->profileLine(line(1.01, 1.01, 1.12, 1.02), cache, kRes, 0.0, 0.0).isEmpty());
    // Without one known height there is nothing to fill the gaps from, so the line yields an empty
    // profile and a log message.
    auto empty = elevationCache([](qint64, qint64) { return true; });
    EXPECT_TRUE(task->profileLine(line(0.2, 0.2, 2.0, 1.5), empty, kRes, 0.0, 0.0).isEmpty());
    EXPECT_TRUE(log.contains(" no height points were found"));
}

TEST(VectorizerProfileTest, FlatLineSimplifiesToItsEnds)
{
    auto task = VectorizerTask::instance();
    auto cache = elevationCache([](qint64, qint64) { return false; }, [](qint64, qint64) { return 12.5; });
    // Points on a straight line are dropped even at tolerance 0, so both tolerances leave just the
    // two ends. 12.5 is exact in binary, which allows the plain equality checks on the heights.
    for (double tolerance : {0.0, 0.3}) {
        const QList<cv::Mat_<double>> profile = task->profileLine(line(0.11, 0.2, 2.9, 1.7), cache, kRes, tolerance, 0.0);
        ASSERT_EQ(profile.size(), 2) << tolerance;
        EXPECT_EQ(profile[0](2, 0), 12.5);
        EXPECT_EQ(profile[1](2, 0), 12.5);
    }
}

TEST(VectorizerProfileTest, MedianWindowAndOutlierReplacement)
{
    struct Case {
        double filter;
        double res;
        int window;
    };
    // 0.3 / 0.1 * 2 is 5.999999999999999 in doubles: truncated to 5.
    for (const Case c : {Case{0.5, 0.1, 11}, Case{0.3, 0.1, 5}, Case{0.0, 0.1, 1}, Case{0.04, 0.1, 1},
                         Case{0.2, 0.1, 5}, Case{1.0, 0.5, 5}}) {
        // The expected windows follow from twice the filter length in cells, truncated, with 1
        // added when that is even so that the window has a middle cell: 0.5 / 0.1 * 2 = 10 gives
        // 11, and 0.04 / 0.1 * 2 = 0.8 truncates to 0 and gives 1. An exact 6 would have given 7
        // instead of 5.
        EXPECT_EQ(VectorizerTask::medianWindow(c.filter, c.res), c.window) << c.filter << " / " << c.res;
    }
    // A one-cell spike of 3 m on a flat line: kept without the filter,
    // replaced by the window's median with filter length 0.5.
    auto task = VectorizerTask::instance();
    // The line below runs through cells 0 to 30 of row 10, so the spike at x = 15 has a full
    // window of flat cells on both sides.
    auto cache = elevationCache([](qint64, qint64) { return false; },
                                [](qint64 x, qint64) { return x == 15 ? 13.0 : 10.0; });
    kvtest::LogCapture log;
    const auto highest = [](const QList<cv::Mat_<double>> &profile) {
        // Lies below the heights used here, so an empty profile returns -1 and fails the
        // comparisons.
        double h = -1;
        for (const auto &p : profile)
            h = std::max(h, p(2, 0));
        return h;
    };
    EXPECT_EQ(highest(task->profileLine(line(0.05, 1.05, 3.05, 1.05), cache, kRes, 0.0, 0.0)), 13.0);
    // The window of 11 cells holds ten heights of 10.0 and one of 13.0, so its median is 10.0.
    const QList<cv::Mat_<double>> filtered = task->profileLine(line(0.05, 1.05, 3.05, 1.05), cache, kRes, 0.0, 0.5);
    EXPECT_EQ(highest(filtered), 10.0);
    // With the spike replaced the profile is flat, and simplification leaves its two ends.
    EXPECT_EQ(filtered.size(), 2);
    // Either spacing after the colon is accepted; what matters is that the logged window is 11.
    EXPECT_TRUE(log.contains("K:  11") || log.contains("K: 11")) << log.text().toStdString();
}

} // namespace

} // namespace kvt_task_VectorizerProfileTest
