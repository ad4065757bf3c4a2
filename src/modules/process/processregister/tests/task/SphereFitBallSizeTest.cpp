#include "task/SphereFit.h"

#include "task/ConstellationTask.h"
#include "task/FeatureFindTask.h"
#include "task/RegistrationTask.h"

#include "SphereBallScene.h"

#include "defs/ElementTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementGHMCorresRelative12.h"
#include "elements/ElementScan.h"
#include "elements/ElementSphereFeature.h"
#include "geometry/Poses.h"
#include "util/RandomHelpers.h"

#include "LogCapture.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace kvt_task_SphereFitBallSizeTest {

namespace {

using Mat = cv::Mat_<double>;
using ballscene::Kind;

constexpr double kCandidate = 0.0725;
const QList<double> kOneRadius = {kCandidate};
const QList<double> kThreeRadii = {0.05, kCandidate, 0.1};

// The scene scanned with a 0.125 degree grid and the given range noise
// (metres), once per noise.
struct Scanned {
    ballscene::Scene scene = ballscene::makeScene();
    featurefixture::Scene panorama;
    std::shared_ptr<ElementScan> scan;
};

const Scanned &scanned(double noise)
{
    static std::map<double, Scanned> scans;
    Scanned &s = scans[noise];
    if (!s.scan) {
        s.panorama = ballscene::panorama(s.scene, 2880, noise);
        s.scan = featurefixture::makeSceneScan(kvtest::makeTempDir(), s.panorama);
    }
    return s;
}

// The pixels within 10 pixels (rows and columns) of the pixel that looks at
// centre whose rays select takes, every other one (those whose row and
// column add up to an even number): the sweep stays short and still
// clicks all over the disc.
std::vector<cv::Point> pixelsNear(const Scanned &s, const cv::Vec3d &centre,
                                  const std::function<bool(const ballscene::Hit &, const cv::Vec3d &)> &select)
{
    const cv::Point2d at = hallscene::pixelOf(s.panorama, centre);
    std::vector<cv::Point> pixels;
    for (int r = int(std::lround(at.y)) - 10; r <= int(std::lround(at.y)) + 10; ++r) {
        for (int c = int(std::lround(at.x)) - 10; c <= int(std::lround(at.x)) + 10; ++c) {
            const cv::Vec3d ray = featurefixture::rayOf(s.panorama.spec, r, c);
            if ((r + c) % 2 == 0 && select(s.scene.hit(ray), ray)) {
                pixels.emplace_back(c, r);
            }
        }
    }
    return pixels;
}

// The candidate radii of a click: 72.5 mm alone on even rows, 50, 72.5 and
// 100 mm on odd ones.
const QList<double> &radiiAt(const cv::Point &pixel)
{
    return pixel.y % 2 == 0 ? kOneRadius : kThreeRadii;
}

// What a click on a pixel gives: whether a sphere was taken, its distance
// from the true centre (0 when refused), the points of its fit and what
// the search logged.
struct Click {
    bool found = false;
    double error = 0.0;
    Mat points;
    QString log;
};

Click clickAt(const Scanned &s, const cv::Vec3d &truth, const cv::Point &pixel)
{
    auto feature = std::dynamic_pointer_cast<ElementSphereFeature>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_SPHERE));
    feature->setRadii(radiiAt(pixel));
    feature->setProjectRect(QRectF(pixel.x + 0.5 - 8, pixel.y + 0.5 - 8, 16, 16));
    setRandomSeed(1);
    kvtest::LogCapture log;
    Click click;
    click.found = FeatureFindTask::instance()->getFast3dSphere(s.scan, feature) && SphereFit::accepted(*feature);
    const Mat position = feature->getPosition();
    click.error = click.found ? cv::norm(cv::Vec3d(position(0), position(1), position(2)) - truth) : 0.0;
    click.points = feature->getSpherePoints();
    click.log = log.text();
    return click;
}

testing::Message pixelMessage(const Scanned &s, const cv::Vec3d &centre, const cv::Point &pixel)
{
    const cv::Point2d at = hallscene::pixelOf(s.panorama, centre);
    return testing::Message() << "pixel (" << pixel.y << ", " << pixel.x << "), " << pixel.x - std::lround(at.x)
                              << " right and " << pixel.y - std::lround(at.y) << " down of the centre's, "
                              << radiiAt(pixel).size() << " radii";
}

// The free radii (millimetres) that refusals of the 72.5 mm candidate name
// as told by the points.
std::vector<double> toldRadii(const QString &log)
{
    std::vector<double> radii;
    const QRegularExpression told(
        QStringLiteral("radius 0.0725 refused: with the radius left free its points give ([0-9.]+) mm \\(standard "
                       "deviation [0-9.]+ mm\\), not the 72.5 mm set"));
    QRegularExpressionMatchIterator it = told.globalMatch(log);
    while (it.hasNext()) {
        radii.push_back(it.next().captured(1).toDouble());
    }
    return radii;
}

// How far beside the centre (metres, beyond the radius) the furthest ray of
// the points passes, seen from the scanner at the origin.
double furthestBeside(const Mat &points, const cv::Vec3d &centre, double radius)
{
    double furthest = -radius;
    for (int i = 0; i < points.cols && points.rows >= 3; ++i) {
        const cv::Vec3d ray = cv::normalize(cv::Vec3d(points(0, i), points(1, i), points(2, i)));
        furthest = std::max(furthest, cv::norm(centre - centre.dot(ray) * ray) - radius);
    }
    return furthest;
}

} // namespace

// Balls of 67.5 to 77.5 mm radius 4 m away, without a stand, in the open
// and beside a post 1 m in front that leaves a fifth of the disc showing,
// clicked on the pixels within 10 pixels of each ball's centre that show
// it, with the candidate radius 72.5 mm alone and with 50, 72.5 and 100 mm.
// Fitted with 72.5 mm a ball 2.5 mm larger or smaller settles 2.7 to 3.5 mm
// off its centre, one of 71 or 74 mm up to 2 mm off, while its points with
// the radius left free tell their own radius to a fraction of a millimetre:
// no click gives a sphere further than 2 mm off, and the balls 2.5 mm or
// more off the candidate are refused from most clicks with a reason that
// names the radius their points tell (nearer the ball's than 72.5 mm). The
// 72.5 mm sphere among them is still found from most clicks, in the open
// and beside its post, with 1 mm and with 3 mm of range noise (searched at
// the 2.5 mm point accuracy).
TEST(SphereFitBallSizeTest, ABallOfAnotherSizeIsNeverTakenForTheCandidate)
{
    for (const double noise : {0.001, 0.003}) {
        const Scanned &s = scanned(noise);
        ASSERT_TRUE(s.scan);
        for (int i = 0; i < int(s.scene.balls.size()); ++i) {
            const ballscene::Ball &ball = s.scene.balls[size_t(i)];
            const bool candidate = ball.radius == kCandidate;
            const bool apart = std::abs(ball.radius - kCandidate) >= 0.0025 - 1e-9;
            if (noise > 0.001 && !candidate) {
                continue;
            }
            char what[96];
            std::snprintf(what, sizeof what, "%.1f mm ball %s, %.0f mm noise", ball.radius * 1000.0,
                          ball.post ? "beside a post" : "in the open", noise * 1000.0);
            SCOPED_TRACE(what);
            const std::vector<cv::Point> pixels =
                pixelsNear(s, ball.centre, [i](const ballscene::Hit &h, const cv::Vec3d &) {
                    return h.kind == Kind::Ball && h.index == i;
                });
            ASSERT_GE(pixels.size(), 15u);
            int accepted = 0, named = 0;
            double worst = 0.0, toldOff = 0.0;
            for (const cv::Point &pixel : pixels) {
                const Click click = clickAt(s, ball.centre, pixel);
                accepted += click.found ? 1 : 0;
                worst = std::max(worst, click.error);
                EXPECT_LT(click.error, 0.002) << pixelMessage(s, ball.centre, pixel);
                const std::vector<double> told = toldRadii(click.log);
                named += !click.found && !told.empty() ? 1 : 0;
                for (const double r : told) {
                    // Nearer the ball's radius than the candidate's.
                    EXPECT_LT(std::abs(r - ball.radius * 1000.0), std::abs(r - kCandidate * 1000.0))
                        << r << " mm, " << pixelMessage(s, ball.centre, pixel);
                    toldOff = std::max(toldOff, std::abs(r - ball.radius * 1000.0));
                }
            }
            if (candidate) {
                EXPECT_GE(accepted, 0.75 * double(pixels.size()));
            }
            if (apart) {
                EXPECT_GE(named, 0.5 * double(pixels.size()));
            }
            std::printf("%-42s %3d of %3zu accepted, worst %.2f mm, %3d refusals name a radius told, up to %.1f mm "
                        "off the ball's\n",
                        what, accepted, pixels.size(), worst * 1000.0, named, toldOff);
        }
    }
}

// Four 72.5 mm half-spheres flush with a wall 4.1 m away, seen head on,
// their centres on the wall's plane (each at another phase of the pixel
// grid), clicked on the pixels within 10 pixels of the centre, with 72.5 mm
// alone and with three radii: a click near the rim gathers points of the
// wall next to it, within a few millimetres of the sphere's surface, which
// pull a fit off the sphere. The rays of those points pass beside the
// sphere: no accepted fit keeps a point whose ray passes the true centre
// further than a millimetre beyond the radius, no click gives a sphere
// further than 2 mm off, and nine in ten clicks on the half-sphere's inner
// half find it.
TEST(SphereFitBallSizeTest, AHalfSphereFlushWithAWallIsFittedWithoutTheWall)
{
    const Scanned &s = scanned(0.001);
    ASSERT_TRUE(s.scan);
    for (const cv::Vec3d &centre : s.scene.halfSpheres) {
        const double apparent = std::asin(ballscene::kHalfSphereRadius / cv::norm(centre));
        const std::vector<cv::Point> pixels =
            pixelsNear(s, centre, [](const ballscene::Hit &, const cv::Vec3d &) { return true; });
        int accepted = 0, inner = 0, innerAccepted = 0;
        double worst = 0.0, furthest = -1.0;
        for (const cv::Point &pixel : pixels) {
            const cv::Vec3d ray = featurefixture::rayOf(s.panorama.spec, pixel.y, pixel.x);
            const bool onInnerHalf = s.scene.hit(ray).kind == Kind::HalfSphere &&
                                     std::acos(std::min(1.0, ray.dot(cv::normalize(centre)))) <= 0.5 * apparent;
            const Click click = clickAt(s, centre, pixel);
            accepted += click.found ? 1 : 0;
            inner += onInnerHalf ? 1 : 0;
            innerAccepted += onInnerHalf && click.found ? 1 : 0;
            worst = std::max(worst, click.error);
            EXPECT_LT(click.error, 0.002) << pixelMessage(s, centre, pixel);
            if (click.found) {
                const double beside = furthestBeside(click.points, centre, ballscene::kHalfSphereRadius);
                furthest = std::max(furthest, beside);
                EXPECT_LE(beside, 0.001) << pixelMessage(s, centre, pixel);
            }
        }
        ASSERT_GE(inner, 20);
        EXPECT_GE(innerAccepted, 0.9 * inner);
        std::printf("half-sphere on a wall: %3d of %3zu clicks accepted, %3d of %3d on the inner half, worst %.2f "
                    "mm, furthest ray %.2f mm beside the rim\n",
                    accepted, pixels.size(), innerAccepted, inner, worst * 1000.0, furthest * 1000.0);
    }
}

// Six targets of a registration seen from two scanners 0.72 m apart (the
// second turned 20 degrees), 4.1 to 5.3 m from each, without stands: five
// 72.5 mm spheres and, as T6, a 75 mm ball from another set, each clicked
// in the middle of its disc in both scans with 72.5 mm. Fitted with
// 72.5 mm the ball settles more than 3 mm off in each scan, in another
// direction, and the pair of scans would take a pose a few times worse
// for a success. Either the pair fails its test, or the ball is refused in
// both scans with a reason that names the radius its points tell and the
// five spheres give the pose: every target moved by it lands within 0.3 mm
// of where the second scan sees it.
TEST(SphereFitBallSizeTest, ABallOfAnotherSizeAmongSixTargetsFailsItsPairOrIsNamed)
{
    const double angle = 20.0 * M_PI / 180.0;
    const cv::Matx33d turn(std::cos(angle), -std::sin(angle), 0.0, std::sin(angle), std::cos(angle), 0.0, 0.0, 0.0,
                           1.0);
    const cv::Vec3d second(0.6, -0.4, 0.0);
    // The targets in the first scanner's frame.
    const struct {
        double azimuth, distance, height, radius;
    } targets[] = {
        {80.0, 4.2, -1.0, kCandidate}, {115.0, 4.6, -0.7, kCandidate}, {150.0, 4.0, -1.1, kCandidate},
        {185.0, 4.4, -0.8, kCandidate}, {220.0, 4.1, -0.9, kCandidate}, {255.0, 4.5, -1.0, 0.075},
    };
    // Each scanner's view of the targets: the centres in its frame.
    std::vector<cv::Vec3d> centres[2];
    for (const auto &t : targets) {
        const cv::Vec3d c = postscene::towards(t.azimuth, t.distance, t.height);
        centres[0].push_back(c);
        centres[1].push_back(turn.t() * (c - second));
    }
    std::shared_ptr<ElementScan> pair[2];
    QString refusals[2];
    int found[2] = {0, 0};
    bool ballFound = false;
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k == 0 ? "first scan" : "second scan");
        ballscene::Scene scene;
        for (size_t i = 0; i < centres[k].size(); ++i) {
            scene.balls.push_back({centres[k][i], targets[i].radius, false, {}});
        }
        const featurefixture::Scene panorama = ballscene::panorama(scene, 2880, 0.001);
        const std::shared_ptr<ElementScan> scan = featurefixture::makeSceneScan(kvtest::makeTempDir(), panorama);
        ASSERT_TRUE(scan);
        pair[k] =
            std::dynamic_pointer_cast<ElementScan>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_SCAN));
        pair[k]->setScanID(k + 1);
        pair[k]->setName(QStringLiteral("Scan%1").arg(k + 1));
        pair[k]->setRegStatus(ElementScan::REG_REGISTERED);
        for (size_t i = 0; i < centres[k].size(); ++i) {
            const cv::Point2d at = hallscene::pixelOf(panorama, centres[k][i]);
            // The written part of the panorama shows every target.
            ASSERT_GT(at.x, 45.0 / 360.0 * 2880 + 20);
            ASSERT_LT(at.x, 310.0 / 360.0 * 2880 - 20);
            auto feature = std::dynamic_pointer_cast<ElementSphereFeature>(
                ElementFactory::getInstance()->createElement(qvdefs::TYPE_SPHERE));
            feature->setRadii(kOneRadius);
            feature->setProjectRect(QRectF(std::floor(at.x) + 0.5 - 8, std::floor(at.y) + 0.5 - 8, 16, 16));
            setRandomSeed(1);
            kvtest::LogCapture log;
            if (!FeatureFindTask::instance()->getFast3dSphere(scan, feature) || !SphereFit::accepted(*feature)) {
                if (i == 5) {
                    refusals[k] = log.text();
                }
                continue;
            }
            ++found[k];
            ballFound = ballFound || i == 5;
            feature->setName(QStringLiteral("T%1").arg(i + 1));
            pair[k]->addChild(feature);
        }
        // Every 72.5 mm sphere is found.
        EXPECT_GE(found[k], 5);
    }
    if (!pair[0] || !pair[1]) {
        return;
    }
    int count = 0;
    const double quality = ConstellationTask::computeRelativeQuality(pair[0], pair[1], count, 20.0);
    std::printf("%d and %d targets found, %d common, quality %g\n", found[0], found[1], count, quality);
    if (quality != ConstellationTask::QualityFailed) {
        EXPECT_FALSE(ballFound);
        for (const QString &refusal : refusals) {
            const std::vector<double> told = toldRadii(refusal);
            ASSERT_FALSE(told.empty()) << refusal.toStdString();
            EXPECT_NEAR(told.back(), 75.0, 1.0) << refusal.toStdString();
        }
        const auto result = RegistrationTask::computeCorresRelative(
            pair[0], pair[1], ConstellationTask::getCommonFeatures(pair[0], pair[1]));
        ASSERT_TRUE(result);
        const cv::Matx44d motion(cv::Mat(cv::Pose2Motion(cv::Mat(result->z), false)));
        double worst = 0.0;
        for (size_t i = 0; i < centres[0].size(); ++i) {
            const cv::Vec4d moved = motion * cv::Vec4d(centres[0][i][0], centres[0][i][1], centres[0][i][2], 1.0);
            worst = std::max(worst, cv::norm(cv::Vec3d(moved[0], moved[1], moved[2]) - centres[1][i]));
        }
        EXPECT_LT(worst, 0.0003);
        std::printf("the pose moves each target within %.2f mm of where the second scan sees it\n", worst * 1000.0);
    }
    for (const auto &scan : pair) {
        for (const auto &element : scan->getChildren(Element::TYPE_ABSTRACT, true)) {
            element->clearRelations();
        }
        scan->clearRelations();
    }
}

} // namespace kvt_task_SphereFitBallSizeTest
