#include "task/SphereFit.h"

#include "task/FeatureFindTask.h"

#include "SpherePostScene.h"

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

namespace kvt_task_SphereFitFieldTest {

namespace {

using Mat = cv::Mat_<double>;
using postscene::Field;
using postscene::Hit;
using postscene::Kind;

// The field scanned with a 0.125 degree grid and 1 mm of range noise.
struct ScannedField {
    Field field = postscene::makeField();
    featurefixture::Scene scene;
    std::shared_ptr<ElementScan> scan;
};

const ScannedField &scannedField()
{
    static ScannedField f;
    if (!f.scan) {
        f.scene = postscene::fieldScene(f.field, 2880, 0.001);
        f.scan = featurefixture::makeSceneScan(kvtest::makeTempDir(), f.scene);
    }
    return f;
}

// Where a click lands relative to one sphere of the field.
struct Pixel {
    Hit hit;
    double fromMid; // angle from the sphere's centre over its apparent radius
    bool below;     // within 45 degrees of straight below the centre, seen from the scanner
};

Pixel pixelAt(const ScannedField &f, int sphere, int r, int c)
{
    const cv::Vec3d d = featurefixture::rayOf(f.scene.spec, r, c);
    const cv::Vec3d centre = f.field.spheres[sphere];
    const cv::Vec3d towards = centre / cv::norm(centre);
    Pixel p;
    p.hit = f.field.hit(d);
    const double apparent = std::asin(postscene::kSphereRadius / cv::norm(centre));
    p.fromMid = std::acos(std::min(1.0, d.dot(towards))) / apparent;
    // The offset of the ray from the centre's direction, split into the
    // vertical of the view and the horizontal across it.
    const cv::Vec3d across = cv::Vec3d(0, 0, 1).cross(towards);
    const cv::Vec3d up = towards.cross(across);
    const cv::Vec3d off = d - d.dot(towards) * towards;
    p.below = -off.dot(up) >= std::abs(off.dot(across / cv::norm(across)));
    return p;
}

// Found: every click accepted, within 2 mm of the true centre; most clicks
// of a RightIfAccepted row are accepted.
using hallscene::Expect;

// At most this many clicks per row, spread evenly over the row's pixels.
constexpr int kClicksPerRow = 24;

} // namespace

// Clicks on reference spheres as the field shows them: on posts of 2 cm
// radius 1.5 and 5.5 m away, one 5.3 m away half hidden by a column edge
// 1.3 m from the scanner, one 4.4 m away crossed by a pole of 2 cm diameter
// 2.2 m from the scanner; 1 mm of range noise, a 0.125 degree grid;
// each click the centre of the sphere's click rectangle, the search with
// the candidate radii 50, 72.5 and 100 mm, the true centre of the
// ray-cast sphere the reference. Clicks on the inner half of a sphere's
// visible part find it within 2 mm, also where something in front hides
// part of it; a click on the lower rim, whose search area takes in the top
// of the post, gives no centre further than 2 mm off; clicks on the posts,
// the column, the pole and the background beside a sphere give no sphere.
TEST(SphereFitFieldTest, ClicksOnSpheresOnPostsAndBehindOccluders)
{
    const auto inner = [](const Pixel &p) { return p.fromMid <= 0.5; };
    const auto rim = [](const Pixel &p) { return p.fromMid > 0.75 && p.below; };
    const auto near = [](const Pixel &p) { return p.fromMid <= 4.0; };
    const auto beside = [](const Pixel &p) { return p.fromMid > 1.0 && p.fromMid <= 2.0; };
    const struct {
        const char *what;
        int sphere;
        Kind kind;
        std::function<bool(const Pixel &)> select;
        Expect expect;
    } rows[] = {
        {"1.5 m, inner half", 0, Kind::Sphere, inner, Expect::Found},
        {"1.5 m, lower rim", 0, Kind::Sphere, rim, Expect::RightIfAccepted},
        {"1.5 m, post", 0, Kind::Post, near, Expect::Refused},
        {"1.5 m, background", 0, Kind::Background, beside, Expect::Refused},
        {"5.5 m, inner half", 1, Kind::Sphere, inner, Expect::Found},
        {"5.5 m, lower rim", 1, Kind::Sphere, rim, Expect::RightIfAccepted},
        {"5.5 m, post", 1, Kind::Post, near, Expect::Refused},
        {"5.5 m, background", 1, Kind::Background, beside, Expect::Refused},
        {"5.3 m behind a column edge, visible inner half", 2, Kind::Sphere, inner, Expect::Found},
        {"5.3 m behind a column edge, column", 2, Kind::Column, near, Expect::Refused},
        {"5.3 m behind a column edge, background", 2, Kind::Background, beside, Expect::Refused},
        {"4.4 m behind a pole, visible inner half", 3, Kind::Sphere, inner, Expect::Found},
        {"4.4 m behind a pole, pole", 3, Kind::Pole, near, Expect::Refused},
        {"4.4 m behind a pole, background", 3, Kind::Background, beside, Expect::Refused},
    };
    const ScannedField &f = scannedField();
    ASSERT_TRUE(f.scan);
    const double step = 2.0 * M_PI / f.scene.spec.cols;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const cv::Vec3d centre = f.field.spheres[row.sphere];
        // The pixels to four apparent radii around the sphere.
        const cv::Point2d at = hallscene::pixelOf(f.scene, centre);
        const int half = int(std::ceil(4.0 * postscene::kSphereRadius / cv::norm(centre) / step));
        std::vector<cv::Point> pixels;
        for (int r = int(at.y) - half; r <= int(at.y) + half; ++r) {
            for (int c = int(at.x) - half; c <= int(at.x) + half; ++c) {
                const Pixel p = pixelAt(f, row.sphere, r, c);
                const bool own = (row.kind != Kind::Sphere && row.kind != Kind::Post) || p.hit.index == row.sphere;
                if (p.hit.kind == row.kind && own && row.select(p)) {
                    pixels.emplace_back(c, r);
                }
            }
        }
        // The row is not empty (the scene holds what it claims).
        ASSERT_GE(pixels.size(), 4u);
        const size_t every = (pixels.size() + kClicksPerRow - 1) / kClicksPerRow;
        int clicks = 0, accepted = 0;
        double worst = 0.0;
        for (size_t k = 0; k < pixels.size(); k += every) {
            const cv::Point pixel = pixels[k];
            ++clicks;
            auto sphere = std::dynamic_pointer_cast<ElementSphereFeature>(
                ElementFactory::getInstance()->createElement(qvdefs::TYPE_SPHERE));
            sphere->setRadii({0.05, postscene::kSphereRadius, 0.1});
            sphere->setProjectRect(QRectF(pixel.x + 0.5 - 8, pixel.y + 0.5 - 8, 16, 16));
            setRandomSeed(1);
            kvtest::LogCapture quiet;
            const bool found =
                FeatureFindTask::instance()->getFast3dSphere(f.scan, sphere) && SphereFit::accepted(*sphere);
            const Mat position = sphere->getPosition();
            const double error = found ? cv::norm(cv::Vec3d(position(0), position(1), position(2)) - centre) : 0.0;
            accepted += found ? 1 : 0;
            worst = std::max(worst, error);
            const auto where = testing::Message() << "pixel (" << pixel.y << ", " << pixel.x << "), "
                                                  << pixelAt(f, row.sphere, pixel.y, pixel.x).fromMid
                                                  << " apparent radii from the middle";
            hallscene::expectClick(row.expect, found, error, 0.002, sphere->getRadius(), postscene::kSphereRadius,
                                   where);
        }
        if (row.expect == Expect::RightIfAccepted) {
            EXPECT_GT(accepted, clicks / 2);
        }
        std::printf("%-50s %2d of %2d accepted, worst %.2f mm\n", row.what, accepted, clicks, worst * 1000.0);
    }
}

} // namespace kvt_task_SphereFitFieldTest
