#include "task/FeatureFindTask.h"

#include "defs/ElementTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementGHMPlaneH.h"
#include "elements/ElementGHMPlaneHPseudo.h"
#include "elements/ElementPlaneFeature.h"
#include "geometry/PlanesAndLines.h"
#include "util/RandomHelpers.h"

#include "LogCapture.h"
#include "PythonWith.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>
#include <future>
#include <random>
#include <vector>

namespace kvt_task_FeatureFindTaskPlaneTest {

namespace {

using Mat = cv::Mat_<double>;

std::shared_ptr<ElementPlaneFeature> newPlane()
{
    auto plane = std::dynamic_pointer_cast<ElementPlaneFeature>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_PLANE));
    plane->setName(QStringLiteral("Wall"));
    return plane;
}

// Points of the plane n . x = dist (n unit) spread over 2 m x 2 m, each
// moved along n by noise, then outliers at least 2 cm off the plane in the
// cube around it; homogeneous 4 x N.
struct PlaneCloud {
    Mat points;
    int onPlane = 0;
};

PlaneCloud makeCloud(cv::Vec3d n, double dist, int inliers, int outliers, double noise, bool uniformNoise,
                     unsigned seed)
{
    n = cv::normalize(n);
    // Two directions in the plane.
    cv::Vec3d u = n.cross(std::abs(n[0]) < 0.9 ? cv::Vec3d(1, 0, 0) : cv::Vec3d(0, 1, 0));
    u = cv::normalize(u);
    const cv::Vec3d w = n.cross(u);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> spread(-1.0, 1.0);
    std::normal_distribution<double> gauss(0.0, noise);
    std::uniform_real_distribution<double> flat(-noise, noise);
    PlaneCloud cloud;
    cloud.points = Mat(4, inliers + outliers);
    cloud.onPlane = inliers;
    const cv::Vec3d origin = n * dist;
    for (int i = 0; i < inliers + outliers; ++i) {
        cv::Vec3d p;
        if (i < inliers) {
            const double e = noise > 0 ? (uniformNoise ? flat(gen) : gauss(gen)) : 0.0;
            p = origin + u * spread(gen) + w * spread(gen) + n * e;
        } else {
            do {
                p = origin + cv::Vec3d(spread(gen), spread(gen), spread(gen));
            } while (std::abs(n.dot(p) - dist) < 0.02);
        }
        cloud.points(0, i) = p[0];
        cloud.points(1, i) = p[1];
        cloud.points(2, i) = p[2];
        cloud.points(3, i) = 1.0;
    }
    return cloud;
}

QByteArray pointsText(const Mat &points, int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        text += QByteArray::number(points(0, i), 'g', 17) + ' ' + QByteArray::number(points(1, i), 'g', 17) + ' ' +
                QByteArray::number(points(2, i), 'g', 17) + '\n';
    }
    return text;
}

// The unit normal of the total least-squares plane of the points, from
// numpy's singular value decomposition (the last right singular vector of
// the centred points).
cv::Vec3d numpyNormal(const QString &python, const Mat &points, int count)
{
    QStringList lines;
    const QString script = QStringLiteral("import sys, numpy as np\n"
                                          "p = np.loadtxt(sys.stdin)\n"
                                          "u, s, vt = np.linalg.svd(p - p.mean(axis=0))\n"
                                          "print(' '.join(repr(float(v)) for v in vt[-1]))\n");
    EXPECT_NO_FATAL_FAILURE(kvtest::runPythonScript(python, script, pointsText(points, count), lines));
    if (lines.size() != 1) {
        ADD_FAILURE() << "no answer from numpy";
        return {};
    }
    const QStringList v = lines[0].split(' ');
    return {v[0].toDouble(), v[1].toDouble(), v[2].toDouble()};
}

double angleBetween(cv::Vec3d a, cv::Vec3d b)
{
    return std::atan2(cv::norm(a.cross(b)), std::abs(a.dot(b)));
}

cv::Vec3d normalOf(const Mat &plane)
{
    return {plane(0), plane(1), plane(2)};
}

// The plane adjustment written with one observation group element per
// point and the pseudo-observation of the normal's length: the reference
// the fit's flat arithmetic must reproduce. Returns the Hessian plane and
// its covariance; empty on singular normal equations.
struct ReferenceFit {
    Mat plane;
    Mat covariance;
};

ReferenceFit referencePlaneFit(const Mat &points, double sigma, double factor, std::uint32_t seed)
{
    setRandomSeed(seed);
    const Mat xyz = points.rowRange(0, 3).clone();
    const int n = xyz.cols;
    Mat p = FeatureFindTask::instance()->robustPlane(xyz, sigma, factor);
    {
        cv::Mat start = p;
        cv::normalizeHessian(start);
    }
    Mat dp = Mat::zeros(4, 1);
    std::vector<std::shared_ptr<ElementGHMBase>> groups;
    for (int i = 0; i < n; ++i) {
        auto group = std::make_shared<ElementGHMPlaneH>();
        group->z = (Mat(3, 1) << xyz(0, i), xyz(1, i), xyz(2, i));
        group->Czz = group->Czz * (sigma * sigma);
        groups.push_back(group);
        group->computeMisclosure(p);
        group->computeCorrections(dp);
    }
    groups.push_back(std::make_shared<ElementGHMPlaneHPseudo>());
    const double outlier = factor * sigma * sigma;
    Mat M(4, 4);
    for (int k = 0; k < 10; ++k) {
        M = Mat::zeros(4, 4);
        Mat rhs = Mat::zeros(4, 1);
        for (const auto &g : groups) {
            g->computeMisclosure(p);
            if (std::dynamic_pointer_cast<ElementGHMPlaneH>(g)) {
                g->Enable = g->v(0) * g->v(0) + g->v(1) * g->v(1) + g->v(2) * g->v(2) < outlier;
            }
            if (!g->Enable) {
                continue;
            }
            const double w = g->Wgg(0, 0);
            for (int r = 0; r < 4; ++r) {
                for (int c = r; c < 4; ++c) {
                    M(r, c) += g->JA(0, r) * w * g->JA(0, c);
                }
                rhs(r) += g->JA(0, r) * w * g->cg(0, 0);
            }
        }
        for (int r = 1; r < 4; ++r) {
            for (int c = 0; c < r; ++c) {
                M(r, c) = M(c, r);
            }
        }
        if (!cv::solve(M, rhs, dp, cv::DECOMP_LU)) {
            return {};
        }
        for (const auto &g : groups) {
            g->computeCorrections(dp);
        }
        p += dp;
        if (cv::norm(dp) < 1e-12 && k > 3) {
            break;
        }
    }
    double omega = 0.0;
    int count = 0;
    for (const auto &g : groups) {
        if (g->Enable) {
            omega += Mat(g->v.t() * ElementGHMBase::inverse(g->Czz) * g->v)(0, 0);
            count += g->cg.rows;
        }
    }
    const int redundancy = count - 4;
    double s2 = redundancy > 0 ? omega / redundancy : 0.0;
    if (redundancy < 10) {
        s2 = 1.0;
    }
    Mat inverseM;
    if (cv::invert(M, inverseM, cv::DECOMP_LU) == 0) {
        return {};
    }
    cv::Mat plane4 = p;
    cv::normalizeHessian(plane4);
    return {Mat(plane4), Mat(inverseM * s2)};
}

} // namespace

TEST(FeatureFindTaskTest, OneInstanceWithItsSettings)
{
    auto other = std::async(std::launch::async, [] { return FeatureFindTask::instance(); });
    const auto task = FeatureFindTask::instance();
    EXPECT_EQ(task, other.get());
    EXPECT_EQ(task, FeatureFindTask::instance());
    EXPECT_FLOAT_EQ(task->getFloatSetting(), 0.75f);
    EXPECT_EQ(task->getIntSetting(), 5);
    EXPECT_DOUBLE_EQ(task->getExpectedSigma(), 0.001);
    EXPECT_DOUBLE_EQ(task->getDoubleSetting(), 0.85);
    EXPECT_DOUBLE_EQ(task->getSphereSearchFactor(), 1.2);
    EXPECT_EQ(task->getSecondIntSetting(), 0);
}

// The thread of a feature-finding job only cleans up: the job element is
// released and a pending stop is recorded as an interruption.
TEST(FeatureFindTaskTest, ThreadOnlyCleansUp)
{
    const auto task = FeatureFindTask::instance();
    auto job = ElementFactory::getInstance()->createElement(qvdefs::TYPE_FEATUREFIND);
    ASSERT_TRUE(job);
    task->setElement(job);
    task->start();
    ASSERT_TRUE(task->wait(20000));
    EXPECT_EQ(task->getElement(), nullptr);
    EXPECT_FALSE(task->hasError());
}

// Without noise the stored plane is the exact plane of the points, with a
// unit normal and d <= 0, and equals numpy's total least-squares normal;
// outliers do not pull it.
TEST(FeatureFindTaskTest, PlaneWithoutNoiseIsExact)
{
    const QString python = kvtest::pythonWith(QStringLiteral("numpy"));
    if (python.isEmpty()) {
        GTEST_SKIP() << "no Python with numpy";
    }
    setRandomSeed(7);
    const cv::Vec3d n = cv::normalize(cv::Vec3d(1, 2, 2));
    const PlaneCloud cloud = makeCloud(n, 1.5, 300, 200, 0.0, false, 3);
    auto plane = newPlane();
    ASSERT_TRUE(FeatureFindTask::instance()->fitPlane(plane, cloud.points, 0.001, 5));
    const Mat p = plane->getPosition();
    ASSERT_EQ(p.rows, 4);
    EXPECT_NEAR(cv::norm(normalOf(p)), 1.0, 1e-12);
    EXPECT_LE(p(3), 0.0);
    // n . x = 1.5 in Hessian form: n x - 1.5 = 0.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(p(i), n[i], 1e-9);
    }
    EXPECT_NEAR(p(3), -1.5, 1e-9);
    EXPECT_LT(angleBetween(normalOf(p), numpyNormal(python, cloud.points, cloud.onPlane)), 1e-9);
    const Mat cov = plane->getPositionCovariance();
    EXPECT_EQ(cov.rows, 4);
    EXPECT_EQ(cov.cols, 4);
    EXPECT_FALSE(plane->isCovarianceDefault());
}

// A small patch of a scan (points 1 cm apart on x = 2) fits whichever
// three points the RANSAC draws: a start plane through close points has a
// tiny normal, which must not make the normal equations look singular.
TEST(FeatureFindTaskTest, SmallPatchFitsForEverySample)
{
    Mat points(4, 231);
    for (int k = 0; k < points.cols; ++k) {
        points(0, k) = 2.0;
        points(1, k) = 0.01 * (7 + k % 21);
        points(2, k) = 0.01 * (12 + k / 21);
        points(3, k) = 1.0;
    }
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        setRandomSeed(seed);
        auto plane = newPlane();
        ASSERT_TRUE(FeatureFindTask::instance()->fitPlane(plane, points, 0.001, 5.0)) << "seed " << seed;
        const Mat p = plane->getPosition();
        EXPECT_NEAR(p(0), 1.0, 1e-9) << "seed " << seed;
        EXPECT_NEAR(p(3), -2.0, 1e-9) << "seed " << seed;
    }
}

// With 1 mm noise the normal agrees with numpy's over all points of the
// plane within 5e-4 rad: points farther than 2.24 mm from an early plane of
// the iteration stay switched off, so the fit uses a slightly trimmed set
// (0.4 mm over the 1.4 m half-diagonal at most). The normal pointing away
// from the origin side is flipped to keep d <= 0.
TEST(FeatureFindTaskTest, PlaneWithNoiseMatchesNumpy)
{
    const QString python = kvtest::pythonWith(QStringLiteral("numpy"));
    if (python.isEmpty()) {
        GTEST_SKIP() << "no Python with numpy";
    }
    setRandomSeed(11);
    const cv::Vec3d n = cv::normalize(cv::Vec3d(-0.3, 0.1, -1.0));
    const PlaneCloud cloud = makeCloud(n, 2.0, 2000, 500, 0.001, false, 5);
    auto plane = newPlane();
    ASSERT_TRUE(FeatureFindTask::instance()->fitPlane(plane, cloud.points, 0.001, 5));
    const Mat p = plane->getPosition();
    EXPECT_LE(p(3), 0.0);
    EXPECT_NEAR(cv::norm(normalOf(p)), 1.0, 1e-12);
    EXPECT_LT(angleBetween(normalOf(p), numpyNormal(python, cloud.points, cloud.onPlane)), 5e-4);
    EXPECT_NEAR(p(3), -2.0, 2e-4);
    // The covariance is the estimated one: small but not zero.
    const Mat cov = plane->getPositionCovariance();
    EXPECT_GT(cov(0, 0), 0.0);
    EXPECT_LT(cov(0, 0), 1e-6);
}

// The RANSAC start plane's inliers (distance below sigma * factor) are the
// points of the plane: the same set a numpy RANSAC of many samples finds at
// that threshold. Its 34 samples draw exactly 34 triples from the seeded
// generator.
TEST(FeatureFindTaskTest, RansacInliersAndSampleCount)
{
    const QString python = kvtest::pythonWith(QStringLiteral("numpy"));
    if (python.isEmpty()) {
        GTEST_SKIP() << "no Python with numpy";
    }
    const PlaneCloud cloud = makeCloud(cv::Vec3d(0.2, -0.9, 0.4), 1.0, 600, 400, 0.001, true, 9);
    setRandomSeed(2024);
    const Mat start = FeatureFindTask::instance()->robustPlane(cloud.points, 0.001, 5);
    const int afterFit = randomInt(0, 1 << 30);
    setRandomSeed(2024);
    for (int i = 0; i < 34; ++i) {
        randomUniqueIndices(3, cloud.points.cols - 1, 0);
    }
    EXPECT_EQ(randomInt(0, 1 << 30), afterFit) << "not 34 samples";

    ASSERT_EQ(start.rows, 4);
    QByteArray input = QByteArray::number(start(0), 'g', 17) + ' ' + QByteArray::number(start(1), 'g', 17) + ' ' +
                       QByteArray::number(start(2), 'g', 17) + ' ' + QByteArray::number(start(3), 'g', 17) + '\n';
    for (int i = 0; i < cloud.points.cols; ++i) {
        input += QByteArray::number(cloud.points(0, i), 'g', 17) + ' ' + QByteArray::number(cloud.points(1, i), 'g', 17) +
                 ' ' + QByteArray::number(cloud.points(2, i), 'g', 17) + " 0\n";
    }
    const QString script = QStringLiteral(
        "import sys, numpy as np\n"
        "data = np.loadtxt(sys.stdin)\n"
        "plane, p = data[0], data[1:, :3]\n"
        "t = 0.001 * 5\n"
        "def inliers(q):\n"
        "    q = q / np.linalg.norm(q[:3])\n"
        "    return np.abs(p @ q[:3] + q[3]) < t\n"
        "ours = inliers(plane)\n"
        "rng = np.random.default_rng(1)\n"
        "best = None\n"
        "for _ in range(3000):\n"
        "    a, b, c = p[rng.choice(len(p), 3, replace=False)]\n"
        "    nrm = np.cross(b - a, c - a)\n"
        "    if np.linalg.norm(nrm) == 0: continue\n"
        "    m = inliers(np.append(nrm, -nrm @ a))\n"
        "    if best is None or m.sum() > best.sum(): best = m\n"
        "print(int(ours.sum()), int(best.sum()), int((ours != best).sum()))\n");
    QStringList lines;
    ASSERT_NO_FATAL_FAILURE(kvtest::runPythonScript(python, script, input, lines));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], QStringLiteral("%1 %1 0").arg(cloud.onPlane));
}

// The fit reproduces the adjustment written with one observation group per
// point to 1e-9: plane and covariance (which carries the a posteriori
// variance factor and the points left in), over noise levels that switch
// off no point, some points and many, and over small point counts where
// the variance factor is fixed at 1.
TEST(FeatureFindTaskTest, PlaneFitMatchesGroupReference)
{
    const struct {
        const char *what;
        cv::Vec3d normal;
        double dist;
        int inliers;
        int outliers;
        double noise;
        double sigma;
        std::uint32_t seed;
    } cases[] = {
        {"clean wall with outliers", {1, 0.1, 0}, 4.0, 3000, 300, 0.0005, 0.001, 1},
        {"noise above sigma", {0.2, -0.3, 1.0}, 2.0, 2000, 800, 0.002, 0.001, 2},
        {"noisy floor", {0, 0, 1}, -1.5, 5000, 0, 0.003, 0.001, 3},
        {"few points", {-1, 2, 0.5}, 0.7, 12, 2, 0.001, 0.001, 4},
        {"coarse sigma", {0.5, 0.5, -0.7}, 10.0, 1500, 1500, 0.01, 0.02, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const PlaneCloud cloud = makeCloud(c.normal, c.dist, c.inliers, c.outliers, c.noise, false, c.seed + 100);
        const ReferenceFit expected = referencePlaneFit(cloud.points, c.sigma, 5.0, c.seed);
        ASSERT_FALSE(expected.plane.empty());
        setRandomSeed(c.seed);
        auto plane = newPlane();
        ASSERT_TRUE(FeatureFindTask::instance()->fitPlane(plane, cloud.points, c.sigma, 5.0));
        const Mat p = plane->getPosition();
        const Mat cov = plane->getPositionCovariance();
        ASSERT_EQ(p.total(), 4u);
        ASSERT_EQ(cov.size(), cv::Size(4, 4));
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(p(i), expected.plane(i), 1e-9) << i;
        }
        const double scale = cv::norm(expected.covariance, cv::NORM_INF);
        ASSERT_GT(scale, 0.0);
        EXPECT_LE(cv::norm(cov - expected.covariance, cv::NORM_INF), 1e-9 * scale);
    }
}

// Large inputs are thinned to 10,000 points; two points or points on one
// line cannot give a plane and leave the feature unchanged.
TEST(FeatureFindTaskTest, PlaneInputLimits)
{
    setRandomSeed(3);
    {
        const PlaneCloud cloud = makeCloud(cv::Vec3d(0, 0, 1), 1.0, 10001, 0, 0.0005, false, 1);
        auto plane = newPlane();
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        ASSERT_TRUE(FeatureFindTask::instance()->fitPlane(plane, cloud.points, 0.001, 5));
        EXPECT_TRUE(log.contains(QStringLiteral("*** Fit Plane Name: Wall P: 10001")));
        EXPECT_TRUE(log.contains(QStringLiteral("System Build Plane Fit P: 10000")));
        EXPECT_NEAR(plane->getPosition()(2), 1.0, 1e-6);
    }
    Mat line(4, 50);
    for (int i = 0; i < line.cols; ++i) {
        line(0, i) = 0.1 * i;
        line(1, i) = 1.0 - 0.05 * i;
        line(2, i) = 2.0;
        line(3, i) = 1.0;
    }
    const Mat kept = (Mat(4, 1) << 9, 9, 9, 1);
    const struct {
        const char *what;
        Mat points;
        const char *log;
    } cases[] = {
        {"two points", line.colRange(0, 2).clone(), "Extract Points < 3: 2"},
        {"one line", line, "all samples degenerate"},
        {"no points and no scan", Mat(), "no scan to read them from"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto plane = newPlane();
        plane->setPosition(kept.clone());
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        EXPECT_FALSE(FeatureFindTask::instance()->fitPlane(plane, c.points, 0.001, 5));
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.log))) << log.text().toStdString();
        EXPECT_EQ(cv::norm(plane->getPosition() - kept), 0.0);
        EXPECT_TRUE(plane->getPositionCovariance().empty());
    }
}

} // namespace kvt_task_FeatureFindTaskPlaneTest
