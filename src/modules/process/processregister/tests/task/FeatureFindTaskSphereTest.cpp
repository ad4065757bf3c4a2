#include "task/FeatureFindTask.h"

#include "FeatureScanFixture.h"

#include "defs/ElementTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementSphereFeature.h"
#include "util/RandomHelpers.h"

#include "LogCapture.h"
#include "PythonWith.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace kvt_task_FeatureFindTaskSphereTest {

namespace {

using Mat = cv::Mat_<double>;
using featurefixture::Scene;

constexpr double kRadius = 0.0725; // a 145 mm sphere

std::shared_ptr<ElementSphereFeature> newSphere(const QList<double> &radii)
{
    auto sphere = std::dynamic_pointer_cast<ElementSphereFeature>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_SPHERE));
    sphere->setRadii(radii);
    return sphere;
}

// A 1440 x 720 panorama of a room 10 m away holding the sphere at 1.5 m in
// the direction of pixel (row 360, column centreCol); each point carries
// 1 mm of noise along its ray. Only the blocks near the sphere are written.
// With keep set, only the sphere pixels it accepts see the sphere; the
// others hold no return (zero coordinates).
struct SphereScene {
    Scene scene;
    cv::Vec3d centre;

    explicit SphereScene(double centreCol, std::function<bool(int, int)> keep = {})
    {
        auto &s = scene.spec;
        s.rows = 720;
        s.cols = 1440;
        s.blockRows = 60;
        s.blockCols = 60;
        s.color = false;
        s.invalid = [](int, int) { return false; };
        centre = featurefixture::rayOf(s, 359.5, centreCol - 0.5) * 1.5;
        const cv::Vec3d c = centre;
        const auto spec = s;
        s.point = [c, spec, keep](int r, int col) {
            const cv::Vec3d d = featurefixture::rayOf(spec, r, col);
            double t = featurefixture::hitSphere(d, c, kRadius);
            if (t >= 0 && keep && !keep(r, col)) {
                return cv::Vec3d(0.0, 0.0, 0.0);
            }
            if (t < 0) {
                t = 10.0;
            }
            return d * (t + featurefixture::pixelNoise(r, col, 0.001));
        };
        scene.writeBlock = [](int r, int col) {
            return r >= 300 && r < 420 && (col < 120 || col >= 1320 || (col >= 600 && col < 780));
        };
    }
};

// The centre of the fixed-radius least-squares sphere of the points, by
// scipy, started 1 cm off the given centre.
cv::Vec3d scipyCentre(const QString &python, const Mat &points, double radius, const cv::Vec3d &near)
{
    QByteArray input = QByteArray::number(radius, 'g', 17) + ' ' + QByteArray::number(near[0] + 0.01, 'g', 17) + ' ' +
                       QByteArray::number(near[1], 'g', 17) + ' ' + QByteArray::number(near[2], 'g', 17) + '\n';
    for (int i = 0; i < points.cols; ++i) {
        input += QByteArray::number(points(0, i), 'g', 17) + ' ' + QByteArray::number(points(1, i), 'g', 17) + ' ' +
                 QByteArray::number(points(2, i), 'g', 17) + ' ' + QByteArray::number(0.0) + '\n';
    }
    const QString script = QStringLiteral(
        "import sys, numpy as np\n"
        "from scipy.optimize import least_squares\n"
        "d = np.loadtxt(sys.stdin)\n"
        "r, start, p = d[0, 0], d[0, 1:], d[1:, :3]\n"
        "f = lambda c: np.linalg.norm(p - c, axis=1) - r\n"
        "s = least_squares(f, start, xtol=1e-15, ftol=1e-15, gtol=1e-15)\n"
        "print(' '.join(repr(float(v)) for v in s.x))\n");
    QStringList lines;
    EXPECT_NO_FATAL_FAILURE(kvtest::runPythonScript(python, script, input, lines));
    if (lines.size() != 1) {
        ADD_FAILURE() << "no answer from scipy";
        return {};
    }
    const QStringList v = lines[0].split(' ');
    return {v[0].toDouble(), v[1].toDouble(), v[2].toDouble()};
}

cv::Vec3d xyzOf(const Mat &m)
{
    return {m(0), m(1), m(2)};
}

} // namespace

// The sphere is found from a click rectangle around it: the centre within
// 1 mm of the truth and equal to scipy's fit of the points used, the best
// of the candidate radii chosen, the rectangle centred on the sphere. Across
// the first/last column the same holds.
TEST(FeatureFindSphereTest, FoundFromAClickRectangle)
{
    const QString python = kvtest::pythonWith(QStringLiteral("scipy"));
    const struct {
        const char *what;
        double centreCol;
        QRectF click;
    } cases[] = {
        {"inside", 700.0, QRectF(688, 348, 24, 24)},
        {"across the seam", 0.0, QRectF(1428, 348, 24, 24)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const SphereScene scene(c.centreCol);
        auto scan = featurefixture::makeSceneScan(kvtest::makeTempDir(), scene.scene);
        ASSERT_TRUE(scan);
        setRandomSeed(1);
        auto sphere = newSphere({0.05, kRadius, 0.1});
        sphere->setProjectRect(c.click);
        ASSERT_TRUE(FeatureFindTask::instance()->getFast3dSphere(scan, sphere));
        EXPECT_DOUBLE_EQ(sphere->getRadius(), kRadius);
        const cv::Vec3d found = xyzOf(sphere->getPosition());
        EXPECT_LT(cv::norm(found - scene.centre), 0.001);
        const Mat points = sphere->getSpherePoints();
        EXPECT_GT(points.cols, 100);
        EXPECT_GT(sphere->getSig0(), 0.0005);
        EXPECT_LT(sphere->getSig0(), 0.002);
        EXPECT_FALSE(sphere->isCovarianceDefault());
        EXPECT_EQ(sphere->getPositionCovariance().rows, 3);
        // The rectangle is centred on the sphere's centre column.
        const double centre = sphere->getProjectRect().center().x();
        EXPECT_NEAR(std::remainder(centre - (c.centreCol - 0.5), 1440.0), 0.0, 1.0);
        EXPECT_NEAR(sphere->getProjectRect().center().y(), 359.5, 1.0);
        if (!python.isEmpty()) {
            EXPECT_LT(cv::norm(found - scipyCentre(python, points, kRadius, scene.centre)), 1e-6);
        }
    }
    if (python.isEmpty()) {
        GTEST_SKIP() << "no Python with scipy: compared with the truth only";
    }
}

// Surfaces a fixed-radius fit settles on although they hold no sphere: a
// wall 6.5 m away facing the scanner, and the edge of a round pillar as
// the scanner sees it (0.3 m radius, 4 m away, a wall 8 m away behind it;
// clicked a pixel inside its silhouette). Each is
// clicked near the pixel (row 719, column 1399) of a 2880-column scan, its
// points carry 1 mm of noise along their rays; the search refuses every
// candidate radius and leaves the sphere unplaced.
TEST(FeatureFindSphereTest, WallAndPillarEdgeAreNoSphere)
{
    featurefixture::Scene base;
    auto &spec = base.spec;
    spec.rows = 1440;
    spec.cols = 2880;
    spec.blockRows = 60;
    spec.blockCols = 60;
    spec.color = false;
    spec.invalid = [](int, int) { return false; };
    base.writeBlock = [](int r, int col) { return r >= 600 && r < 840 && col >= 1260 && col < 1560; };
    const cv::Vec3d view = featurefixture::rayOf(spec, 719.0, 1399.0);
    // The round pillar's axis: vertical through a point 4 m away.
    const cv::Vec3d axis = view * 4.0;
    const double pillar = 0.3;
    // The column whose ray just grazes the round pillar, a pixel inside.
    const double graze = std::asin(pillar / 4.0) / (2.0 * M_PI / spec.cols);
    const struct {
        const char *what;
        std::function<double(const cv::Vec3d &)> range; // along a unit ray
        QRectF click;
    } cases[] = {
        {"wall at 6.5 m", [view](const cv::Vec3d &d) { return 6.5 / d.dot(view); }, QRectF(1389, 709, 20, 20)},
        {"pillar edge at 4 m",
         [=](const cv::Vec3d &d) {
             // Horizontal intersection with the vertical cylinder.
             const double dx = d[0], dy = d[1];
             const double a = dx * dx + dy * dy;
             const double b = -2.0 * (dx * axis[0] + dy * axis[1]);
             const double c = axis[0] * axis[0] + axis[1] * axis[1] - pillar * pillar;
             const double disc = b * b - 4.0 * a * c;
             return disc < 0 ? 8.0 / d.dot(view) : (-b - std::sqrt(disc)) / (2.0 * a);
         },
         QRectF(1399 + graze - 12, 709, 20, 20)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        featurefixture::Scene scene = base;
        const auto range = c.range;
        const auto grid = spec;
        scene.spec.point = [range, grid](int r, int col) {
            const cv::Vec3d d = featurefixture::rayOf(grid, r, col);
            return d * (range(d) + featurefixture::pixelNoise(r, col, 0.001));
        };
        auto scan = featurefixture::makeSceneScan(kvtest::makeTempDir(), scene);
        ASSERT_TRUE(scan);
        setRandomSeed(1);
        auto sphere = newSphere({kRadius});
        sphere->setProjectRect(c.click);
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        EXPECT_FALSE(FeatureFindTask::instance()->getFast3dSphere(scan, sphere));
        EXPECT_TRUE(log.contains(QStringLiteral("refused:"))) << log.text().toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("No Sphere Fit found")));
    }
}

// The acceptance rules on their own, on points sampled without noise: the
// near cap of a sphere seen from the origin passes; the same points judged
// with the centre mirrored in front of them (a hollow facing the scanner),
// and a flat disc with the centre behind it, do not.
TEST(FeatureFindSphereTest, FitShownOnlyByANearCapWithItsCentreBehind)
{
    const double apex = 3.0 - kRadius; // the cap's nearest point, on the x axis
    std::vector<cv::Vec3d> cap, hollow, disc;
    for (int i = -4; i <= 4; ++i) {
        for (int k = -4; k <= 4; ++k) {
            const double y = i * 0.012, z = k * 0.012;
            if (y * y + z * z > 0.05 * 0.05) {
                continue;
            }
            const double depth = kRadius - std::sqrt(kRadius * kRadius - y * y - z * z);
            cap.emplace_back(apex + depth, y, z);
            hollow.emplace_back(apex - depth, y, z);
            disc.emplace_back(apex, y, z);
        }
    }
    const auto columns = [](const std::vector<cv::Vec3d> &points) {
        Mat m(3, int(points.size()));
        for (int c = 0; c < m.cols; ++c) {
            for (int r = 0; r < 3; ++r) {
                m(r, c) = points[size_t(c)][r];
            }
        }
        return m;
    };
    const Mat origin = Mat::zeros(3, 1);
    const Mat behind = (Mat(3, 1) << apex + kRadius, 0.0, 0.0);
    const Mat inFront = (Mat(3, 1) << apex - kRadius, 0.0, 0.0);
    QString reason;
    EXPECT_TRUE(FeatureFindTask::sphereFitShown(columns(cap), behind, kRadius, origin, &reason))
        << reason.toStdString();
    EXPECT_FALSE(FeatureFindTask::sphereFitShown(columns(hollow), inFront, kRadius, origin, &reason));
    EXPECT_TRUE(reason.contains("behind")) << reason.toStdString();
    // Without a viewpoint only the plane rule judges: the hollow passes it.
    EXPECT_TRUE(FeatureFindTask::sphereFitShown(columns(hollow), inFront, kRadius, Mat(), &reason));
    EXPECT_FALSE(FeatureFindTask::sphereFitShown(columns(disc), behind, kRadius, origin, &reason));
    EXPECT_TRUE(reason.contains("plane")) << reason.toStdString();
}

// A candidate radius whose neighbourhood holds 9 points is skipped; 12 are
// fitted, but their variance factor is the preset point accuracy, not an
// estimate, so the fit is refused; from 13 on the points estimate it. The
// points lie 4 pixels apart across the inner part of the disc, so that
// they pin the sphere down and their number alone decides.
TEST(FeatureFindSphereTest, ThirteenPointsAreNeededToShowTheAccuracy)
{
    for (const int keep : {9, 12, 13}) {
        SCOPED_TRACE(keep);
        // The keep pixels of a 4 pixel lattice about the centre pixel
        // (359, 699) nearest to it see the sphere; the 13 nearest reach
        // 8 pixels (0.73 radii) from it.
        std::vector<std::pair<int, int>> order;
        for (int i = -2; i <= 2; ++i)
            for (int j = -2; j <= 2; ++j)
                order.emplace_back(359 + 4 * i, 699 + 4 * j);
        std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) {
            const auto d = [](const std::pair<int, int> &p) {
                return (p.first - 359) * (p.first - 359) + (p.second - 699) * (p.second - 699);
            };
            return d(a) < d(b);
        });
        order.resize(size_t(keep));
        const SphereScene scene(700.0, [order](int r, int c) {
            return std::find(order.begin(), order.end(), std::make_pair(r, c)) != order.end();
        });
        auto scan = featurefixture::makeSceneScan(kvtest::makeTempDir(), scene.scene);
        ASSERT_TRUE(scan);
        auto sphere = newSphere({kRadius});
        sphere->setProjectRect(QRectF(689, 349, 20, 20));
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        const bool found = FeatureFindTask::instance()->getFast3dSphere(scan, sphere);
        EXPECT_EQ(found, keep == 13) << log.text().toStdString();
        if (keep == 9) {
            EXPECT_TRUE(log.contains(QStringLiteral("Only 9 Points used ... skip candidate radius")));
        } else if (keep == 12) {
            EXPECT_TRUE(log.contains(QStringLiteral("Force Sig0 to be point accuracy")));
            EXPECT_TRUE(log.contains(QStringLiteral("cannot be estimated from 12 points")));
        } else {
            EXPECT_EQ(sphere->getSpherePoints().cols, 13);
            // A small cap places the centre loosely, but within what the
            // fit's own covariance says.
            const Mat C = sphere->getPositionCovariance();
            EXPECT_LT(cv::norm(xyzOf(sphere->getPosition()) - scene.centre), 3.0 * std::sqrt(cv::trace(C)[0]));
        }
        EXPECT_EQ(log.contains(QStringLiteral("No Sphere Fit found")), keep != 13);
    }
}

// Twelve points leave a redundancy of 9: Sig0 is the given sigma and the
// covariance sigma^2 times the inverse normal matrix; thirteen points
// estimate it. No iterations: nothing is stored.
TEST(FeatureFindSphereTest, RedundancyDecidesTheVarianceFactor)
{
    const cv::Vec3d truth(1.0, -2.0, 0.5);
    std::mt19937 gen(4);
    std::normal_distribution<double> noise(0.0, 0.0004);
    std::uniform_real_distribution<double> angle(-1.2, 1.2);
    Mat points(3, 13);
    for (int i = 0; i < 13; ++i) {
        const double a = angle(gen), b = angle(gen);
        const cv::Vec3d d(std::cos(a) * std::cos(b), std::sin(a) * std::cos(b), std::sin(b));
        const cv::Vec3d p = truth + d * (kRadius + noise(gen));
        points(0, i) = p[0];
        points(1, i) = p[1];
        points(2, i) = p[2];
    }
    const auto fit = [&](int count, double sigma, int iterations) {
        auto sphere = newSphere({kRadius});
        sphere->setRadius(kRadius);
        sphere->setPosition((Mat(4, 1) << truth[0] + 0.01, truth[1] - 0.01, truth[2], 1.0));
        sphere->setSpherePoints(points.colRange(0, count).clone());
        const bool ok = FeatureFindTask::instance()->fitSphere(sphere, sigma, iterations);
        return std::make_pair(ok, sphere);
    };
    const auto twelve = fit(12, 0.0025, 5);
    ASSERT_TRUE(twelve.first);
    EXPECT_EQ(twelve.second->getSig0(), double(std::sqrt(float(0.0025 * 0.0025))));
    EXPECT_LT(cv::norm(xyzOf(twelve.second->getPosition()) - truth), 0.001);
    const auto twelveWide = fit(12, 0.005, 5);
    EXPECT_NEAR(twelveWide.second->getPositionCovariance()(0, 0) / twelve.second->getPositionCovariance()(0, 0), 4.0,
                1e-4);

    const auto thirteen = fit(13, 0.0025, 5);
    ASSERT_TRUE(thirteen.first);
    EXPECT_NE(thirteen.second->getSig0(), double(std::sqrt(float(0.0025 * 0.0025))));
    EXPECT_GT(thirteen.second->getSig0(), 0.0001);
    EXPECT_LT(thirteen.second->getSig0(), 0.001);

    const auto none = fit(13, 0.0025, 0);
    EXPECT_FALSE(none.first);
    EXPECT_TRUE(none.second->getPositionCovariance().empty());
    EXPECT_DOUBLE_EQ(none.second->getPosition()(0), truth[0] + 0.01);
}

// The rectangle is sized to the angle under which the sphere is seen and
// keeps its centre; near the pole the width is bounded by the full circle.
TEST(FeatureFindSphereTest, SphereRectangle)
{
    auto sphere = newSphere({});
    sphere->setRadius(0.1);
    sphere->setPosition((Mat(4, 1) << 2.0, 0.0, 0.0, 1.0));
    sphere->setProjectRect(QRectF(100, 170, 10, 20));
    ASSERT_TRUE(FeatureFindTask::instance()->updateSphereRect(sphere, 720, 360));
    const double alpha = std::atan(0.1 / 2.0);
    const double step = 2.0 * M_PI / 720;
    // Centre row 180 of 360: the equator.
    QRectF r = sphere->getProjectRect();
    EXPECT_NEAR(r.width(), 2 * alpha / step, 1e-9);
    EXPECT_NEAR(r.height(), 2 * alpha / step, 1e-9);
    EXPECT_NEAR(r.center().x(), 105.0, 1e-9);
    EXPECT_NEAR(r.center().y(), 180.0, 1e-9);

    sphere->setProjectRect(QRectF(100, -0.5, 10, 0));
    ASSERT_TRUE(FeatureFindTask::instance()->updateSphereRect(sphere, 720, 360));
    r = sphere->getProjectRect();
    EXPECT_LE(r.width(), 720.0);
    EXPECT_GT(r.width(), 100.0);
}

} // namespace kvt_task_FeatureFindTaskSphereTest
