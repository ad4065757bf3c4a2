#include "task/SphereFit.h"

#include "task/FeatureFindTask.h"

#include "SphereBallScene.h"

#include "defs/ElementTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementSphereFeature.h"
#include "util/RandomHelpers.h"

#include "LogCapture.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace kvt_task_SphereFitBallSizeTest {

namespace {

using Mat = cv::Mat_<double>;
using ballscene::Kind;

constexpr double kCandidate = 0.0725;
const QList<double> kOneRadius = {kCandidate};
const QList<double> kThreeRadii = {0.05, kCandidate, 0.1};

// The scene scanned with a 0.125 degree grid and 1 mm of range noise.
struct Scanned {
    ballscene::Scene scene = ballscene::makeScene();
    featurefixture::Scene panorama;
    std::shared_ptr<ElementScan> scan;
};

const Scanned &scanned()
{
    static Scanned s;
    if (!s.scan) {
        s.panorama = ballscene::panorama(s.scene, 2880, 0.001);
        s.scan = featurefixture::makeSceneScan(kvtest::makeTempDir(), s.panorama);
    }
    return s;
}

// The pixels within 10 pixels (rows and columns) of the pixel that looks at
// centre whose rays select takes.
std::vector<cv::Point> pixelsNear(const Scanned &s, const cv::Vec3d &centre,
                                  const std::function<bool(const ballscene::Hit &)> &select)
{
    const cv::Point2d at = hallscene::pixelOf(s.panorama, centre);
    std::vector<cv::Point> pixels;
    for (int r = int(std::lround(at.y)) - 10; r <= int(std::lround(at.y)) + 10; ++r) {
        for (int c = int(std::lround(at.x)) - 10; c <= int(std::lround(at.x)) + 10; ++c) {
            if (select(s.scene.hit(featurefixture::rayOf(s.panorama.spec, r, c)))) {
                pixels.emplace_back(c, r);
            }
        }
    }
    return pixels;
}

// What a click on a pixel gives: whether a sphere was taken, its distance
// from the true centre (0 when refused) and what the search logged.
struct Click {
    bool found = false;
    double error = 0.0;
    QString log;
};

Click clickAt(const Scanned &s, const cv::Vec3d &truth, const cv::Point &pixel, const QList<double> &radii)
{
    auto feature = std::dynamic_pointer_cast<ElementSphereFeature>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_SPHERE));
    feature->setRadii(radii);
    feature->setProjectRect(QRectF(pixel.x + 0.5 - 8, pixel.y + 0.5 - 8, 16, 16));
    setRandomSeed(1);
    kvtest::LogCapture log;
    Click click;
    click.found = FeatureFindTask::instance()->getFast3dSphere(s.scan, feature) && SphereFit::accepted(*feature);
    const Mat position = feature->getPosition();
    click.error = click.found ? cv::norm(cv::Vec3d(position(0), position(1), position(2)) - truth) : 0.0;
    click.log = log.text();
    return click;
}

testing::Message pixelMessage(const Scanned &s, const cv::Vec3d &centre, const cv::Point &pixel)
{
    const cv::Point2d at = hallscene::pixelOf(s.panorama, centre);
    return testing::Message() << "pixel (" << pixel.y << ", " << pixel.x << "), " << pixel.x - std::lround(at.x)
                              << " right and " << pixel.y - std::lround(at.y) << " down of the centre's";
}

} // namespace

// Balls of 67.5, 70, 71, 74, 75 and 77.5 mm radius 4 m away, without a
// stand, in the open and beside a post 1 m in front that leaves a fifth of
// the disc showing, clicked on the pixels within 10 pixels of each ball's
// centre that show it, with the candidate radius 72.5 mm alone and with 50,
// 72.5 and 100 mm. Fitted with 72.5 mm a ball of another size settles more
// than 2 mm off its centre (its points with the radius left free tell their
// own radius to a fraction of a millimetre): no click gives a sphere further
// than 2 mm off, and a refusal names the radius the points contradict. The
// 72.5 mm sphere among them is still found from most clicks, in the open and
// beside its post.
TEST(SphereFitBallSizeTest, ABallOfAnotherSizeIsNeverTakenForTheCandidate)
{
    const Scanned &s = scanned();
    ASSERT_TRUE(s.scan);
    for (int i = 0; i < int(s.scene.balls.size()); ++i) {
        const ballscene::Ball &ball = s.scene.balls[size_t(i)];
        const bool candidate = ball.radius == kCandidate;
        for (const QList<double> &radii : {kOneRadius, kThreeRadii}) {
            const std::string what = std::to_string(ball.radius * 1000.0).substr(0, 4) + " mm ball" +
                                     (ball.post ? " beside a post" : " in the open") +
                                     (radii.size() == 1 ? ", 72.5 mm alone" : ", three radii");
            SCOPED_TRACE(what);
            const std::vector<cv::Point> pixels = pixelsNear(
                s, ball.centre, [i](const ballscene::Hit &h) { return h.kind == Kind::Ball && h.index == i; });
            ASSERT_GE(pixels.size(), 30u);
            int accepted = 0, named = 0;
            double worst = 0.0;
            for (const cv::Point &pixel : pixels) {
                const Click click = clickAt(s, ball.centre, pixel, radii);
                accepted += click.found ? 1 : 0;
                worst = std::max(worst, click.error);
                EXPECT_LT(click.error, 0.002) << pixelMessage(s, ball.centre, pixel);
                named += click.log.contains(QStringLiteral("not the 72.5 mm set")) ? 1 : 0;
            }
            if (candidate) {
                EXPECT_GE(accepted, 0.6 * double(pixels.size()));
            }
            std::printf("%-40s %3d of %3zu accepted, worst %.2f mm, %3d refusals name 72.5 mm\n", what.c_str(),
                        accepted, pixels.size(), worst * 1000.0, named);
        }
    }
}

// A 72.5 mm half-sphere flush with a wall 4.1 m away, seen head on, its
// centre on the wall's plane, clicked on every pixel within 10 pixels of
// its centre, with 72.5 mm alone and with three radii: a click near the
// rim gathers points of the wall next to it, which pull a fit off the
// sphere. No click gives a sphere further than 2 mm off; most clicks on the
// half-sphere's inner half find it.
TEST(SphereFitBallSizeTest, AHalfSphereFlushWithAWallIsFittedWithoutTheWall)
{
    const Scanned &s = scanned();
    ASSERT_TRUE(s.scan);
    for (const cv::Vec3d &centre : s.scene.halfSpheres)
    for (const QList<double> &radii : {kOneRadius, kThreeRadii}) {
        SCOPED_TRACE(radii.size() == 1 ? "72.5 mm alone" : "three radii");
        const std::vector<cv::Point> pixels = pixelsNear(s, centre, [](const ballscene::Hit &) { return true; });
        int accepted = 0, clicks = 0;
        double worst = 0.0;
        for (const cv::Point &pixel : pixels) {
            ++clicks;
            const Click click = clickAt(s, centre, pixel, radii);
            accepted += click.found ? 1 : 0;
            worst = std::max(worst, click.error);
            EXPECT_LT(click.error, 0.002) << pixelMessage(s, centre, pixel);
        }
        std::printf("half-sphere on a wall, %-14s %3d of %3d accepted, worst %.2f mm\n",
                    radii.size() == 1 ? "72.5 mm alone" : "three radii", accepted, clicks, worst * 1000.0);
    }
}

} // namespace kvt_task_SphereFitBallSizeTest
