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

// Where a click lands relative to one sphere of the field (or to another
// object's middle and size).
struct Pixel {
    Hit hit;
    cv::Vec3d point; // where the ray meets the scene, without noise
    double fromMid;  // angle from the centre over its apparent radius
    bool below;      // within 45 degrees of straight below the centre, seen from the scanner
};

Pixel pixelAt(const ScannedField &f, const cv::Vec3d &centre, double radius, int r, int c)
{
    const cv::Vec3d d = featurefixture::rayOf(f.scene.spec, r, c);
    const cv::Vec3d towards = centre / cv::norm(centre);
    Pixel p;
    p.hit = f.field.hit(d);
    p.point = p.hit.range * d;
    const double apparent = std::asin(radius / cv::norm(centre));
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

// At most this many clicks per row, spread evenly over the row's pixels:
// each click reads the scan and fits three radii, which a sanitized build
// runs many times slower.
constexpr int kClicksPerRow = 12;

const QList<double> kThreeRadii = {0.05, postscene::kSphereRadius, 0.1};
const QList<double> kOneRadius = {postscene::kSphereRadius};

// The pixels to four apparent radii around a centre that select takes, row
// by row.
std::vector<cv::Point> pixelsNear(const ScannedField &f, const cv::Vec3d &centre, double radius,
                                  const std::function<bool(const Pixel &)> &select)
{
    const double step = 2.0 * M_PI / f.scene.spec.cols;
    const cv::Point2d at = hallscene::pixelOf(f.scene, centre);
    const int half = int(std::ceil(4.0 * radius / cv::norm(centre) / step));
    std::vector<cv::Point> pixels;
    for (int r = int(at.y) - half; r <= int(at.y) + half; ++r) {
        for (int c = int(at.x) - half; c <= int(at.x) + half; ++c) {
            if (select(pixelAt(f, centre, radius, r, c))) {
                pixels.emplace_back(c, r);
            }
        }
    }
    return pixels;
}

// The pixels to four apparent radii around a sphere that show kind (the
// sphere's own for a sphere or its post) and that select takes, row by row.
std::vector<cv::Point> pixelsAround(const ScannedField &f, int sphere, Kind kind,
                                    const std::function<bool(const Pixel &)> &select)
{
    return pixelsNear(f, f.field.spheres[sphere], f.field.radii[sphere], [&](const Pixel &p) {
        const bool own = (kind != Kind::Sphere && kind != Kind::Post) || p.hit.index == sphere;
        return p.hit.kind == kind && own && select(p);
    });
}

// What a click on a pixel gives: whether a sphere was found and taken, its
// distance from the true centre (0 when refused) and its radius.
struct Click {
    bool found = false;
    double error = 0.0;
    double radius = 0.0;
};

Click clickAt(const ScannedField &f, const cv::Vec3d &truth, const cv::Point &pixel, const QList<double> &radii)
{
    auto feature = std::dynamic_pointer_cast<ElementSphereFeature>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_SPHERE));
    feature->setRadii(radii);
    feature->setProjectRect(QRectF(pixel.x + 0.5 - 8, pixel.y + 0.5 - 8, 16, 16));
    setRandomSeed(1);
    kvtest::LogCapture quiet;
    Click click;
    click.found = FeatureFindTask::instance()->getFast3dSphere(f.scan, feature) && SphereFit::accepted(*feature);
    const Mat position = feature->getPosition();
    click.error = click.found ? cv::norm(cv::Vec3d(position(0), position(1), position(2)) - truth) : 0.0;
    click.radius = feature->getRadius();
    return click;
}

Click clickAt(const ScannedField &f, int sphere, const cv::Point &pixel, const QList<double> &radii)
{
    return clickAt(f, f.field.spheres[sphere], pixel, radii);
}

testing::Message pixelMessage(const ScannedField &f, const cv::Vec3d &centre, double radius, const cv::Point &pixel)
{
    return testing::Message() << "pixel (" << pixel.y << ", " << pixel.x << "), "
                              << pixelAt(f, centre, radius, pixel.y, pixel.x).fromMid
                              << " apparent radii from the middle";
}

testing::Message pixelMessage(const ScannedField &f, int sphere, const cv::Point &pixel)
{
    return pixelMessage(f, f.field.spheres[sphere], f.field.radii[sphere], pixel);
}

} // namespace

// Clicks on reference spheres as the field shows them: on posts of 2 cm
// radius 1.5 and 5.5 m away, one 5.3 m away half hidden by a column edge
// 1.3 m from the scanner, one 4.4 m away crossed by a pole of 2 cm diameter
// 2.2 m from the scanner, one 4.3 m away crossed by a pole of 2 cm diameter
// 5 cm in front of it (less than its radius); 1 mm of range noise, a 0.125
// degree grid; each click the centre of the sphere's click rectangle, the
// search with the candidate radii 50, 72.5 and 100 mm (or 72.5 mm alone),
// the true centre of the ray-cast sphere the reference. Clicks on the inner
// half of a sphere's visible part find it within 2 mm, also where something
// far in front hides part of it; a click on the lower rim, whose search
// area takes in the top of the post, gives no centre further than 2 mm
// off; where little of a sphere shows beside a column or a pole close in
// front, no click gives another radius or a centre further than 2 mm off,
// and half of the inner clicks behind the close pole find it; clicks on the
// posts, the column, the poles and the background beside a sphere, and on
// the pillar and the posts in front of the spheres further round, give no
// sphere.
TEST(SphereFitFieldTest, ClicksOnSpheresOnPostsAndBehindOccluders)
{
    const auto inner = [](const Pixel &p) { return p.fromMid <= 0.5; };
    const auto rim = [](const Pixel &p) { return p.fromMid > 0.75 && p.below; };
    const auto visible = [](const Pixel &) { return true; };
    const auto near = [](const Pixel &p) { return p.fromMid <= 4.0; };
    const auto beside = [](const Pixel &p) { return p.fromMid > 1.0 && p.fromMid <= 2.0; };
    const QList<double> &three = kThreeRadii;
    const QList<double> &one = kOneRadius;
    const struct {
        const char *what;
        int sphere;
        Kind kind;
        std::function<bool(const Pixel &)> select;
        Expect expect;
        QList<double> radii;
        double share;  // of the clicks at least accepted (0.51: more than half)
        int maxClicks; // spread evenly over the row's pixels
    } rows[] = {
        {"1.5 m, inner half", 0, Kind::Sphere, inner, Expect::Found, three, 0.0, kClicksPerRow},
        {"1.5 m, lower rim", 0, Kind::Sphere, rim, Expect::RightIfAccepted, three, 0.51, kClicksPerRow},
        {"1.5 m, post", 0, Kind::Post, near, Expect::Refused, three, 0.0, kClicksPerRow},
        {"1.5 m, background", 0, Kind::Background, beside, Expect::Refused, three, 0.0, kClicksPerRow},
        {"5.5 m, inner half", 1, Kind::Sphere, inner, Expect::Found, three, 0.0, kClicksPerRow},
        {"5.5 m, lower rim", 1, Kind::Sphere, rim, Expect::RightIfAccepted, three, 0.51, kClicksPerRow},
        {"5.5 m, post", 1, Kind::Post, near, Expect::Refused, three, 0.0, kClicksPerRow},
        {"5.5 m, background", 1, Kind::Background, beside, Expect::Refused, three, 0.0, kClicksPerRow},
        {"5.3 m behind a column edge, visible inner half", 2, Kind::Sphere, inner, Expect::Found, three, 0.0,
         kClicksPerRow},
        {"5.3 m behind a column edge, visible part", 2, Kind::Sphere, visible, Expect::RightIfAccepted, three, 0.0,
         1000},
        {"5.3 m behind a column edge, visible part, 72.5 mm alone", 2, Kind::Sphere, visible,
         Expect::RightIfAccepted, one, 0.75, kClicksPerRow},
        {"5.3 m behind a column edge, column", 2, Kind::Column, near, Expect::Refused, three, 0.0, kClicksPerRow},
        {"5.3 m behind a column edge, background", 2, Kind::Background, beside, Expect::Refused, three, 0.0,
         kClicksPerRow},
        {"4.4 m behind a pole, visible inner half", 3, Kind::Sphere, inner, Expect::Found, three, 0.0,
         kClicksPerRow},
        {"4.4 m behind a pole, pole", 3, Kind::Pole, near, Expect::Refused, three, 0.0, kClicksPerRow},
        {"4.4 m behind a pole, background", 3, Kind::Background, beside, Expect::Refused, three, 0.0,
         kClicksPerRow},
        {"4.3 m, pole 5 cm in front, visible part", 4, Kind::Sphere, visible, Expect::RightIfAccepted, three, 0.0,
         2 * kClicksPerRow},
        {"4.3 m, pole 5 cm in front, visible part, 72.5 mm alone", 4, Kind::Sphere, visible,
         Expect::RightIfAccepted, one, 0.75, 2 * kClicksPerRow},
        {"4.3 m, pole 5 cm in front, visible inner half", 4, Kind::Sphere, inner, Expect::RightIfAccepted, three,
         0.5, kClicksPerRow},
        {"4.3 m, pole 5 cm in front, visible inner half, 72.5 mm alone", 4, Kind::Sphere, inner,
         Expect::RightIfAccepted, one, 0.5, kClicksPerRow},
        {"4.3 m, pole 5 cm in front, pole", 4, Kind::Pole, near, Expect::Refused, three, 0.0, kClicksPerRow},
        {"5.3 m beside a pillar, pillar", 5, Kind::Column, near, Expect::Refused, three, 0.0, kClicksPerRow},
        {"5.3 m beside a pillar, background", 5, Kind::Background, beside, Expect::Refused, three, 0.0,
         kClicksPerRow},
        {"4.4 m, post edge 0.37 radii beside the centre, post", 8, Kind::Pole, near, Expect::Refused, three, 0.0,
         kClicksPerRow},
        {"4.4 m, post edge 0.50 radii beside the centre, post", 9, Kind::Pole, near, Expect::Refused, three, 0.0,
         kClicksPerRow},
    };
    const ScannedField &f = scannedField();
    ASSERT_TRUE(f.scan);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<cv::Point> pixels = pixelsAround(f, row.sphere, row.kind, row.select);
        // The row is not empty (the scene holds what it claims).
        ASSERT_GE(pixels.size(), 4u);
        const size_t every = (pixels.size() + size_t(row.maxClicks) - 1) / size_t(row.maxClicks);
        int clicks = 0, accepted = 0;
        double worst = 0.0;
        for (size_t k = 0; k < pixels.size(); k += every) {
            const cv::Point pixel = pixels[k];
            ++clicks;
            const Click click = clickAt(f, row.sphere, pixel, row.radii);
            accepted += click.found ? 1 : 0;
            worst = std::max(worst, click.error);
            const auto where = pixelMessage(f, row.sphere, pixel);
            hallscene::expectClick(row.expect, click.found, click.error, 0.002, click.radius,
                                   postscene::kSphereRadius, where);
            // An accepted fit never has another radius.
            if (click.found) {
                EXPECT_DOUBLE_EQ(click.radius, postscene::kSphereRadius) << where;
            }
        }
        if (row.share > 0.0) {
            EXPECT_GE(accepted, row.share * clicks);
        }
        std::printf("%-62s %2d of %2d accepted, worst %.2f mm\n", row.what, accepted, clicks, worst * 1000.0);
    }
}

// Clicks on spheres that show a small part of their disc beside a wide
// occluder: one 5.3 m away with less than a fifth of its disc and none of
// its inner half beside the edge of a 0.6 m pillar 3 m from the scanner,
// clicked on every visible pixel, and four 4.4 m away with the edge of a
// 20 cm post 1 m in front of them moved across the line of sight, clicked
// on twelve pixels spread over what shows. Everything in front of the part
// that is hidden lies far in front of it, and what shows is the sphere's
// surface: most clicks find the sphere within 2 mm, with 72.5 mm alone and
// with 50, 72.5 and 100 mm, never with another radius. One fit gets one
// verdict: a pixel is taken with three radii exactly where it is taken with
// 72.5 mm alone (the other radii fit its points far worse), whichever other
// radii widen what is read about the click.
TEST(SphereFitFieldTest, SpheresShowingLittleBesideAWideOccluder)
{
    const struct {
        const char *what;
        int sphere;
        double share;  // of the clicks at least accepted
        int maxClicks; // spread evenly over the visible pixels
    } rows[] = {
        {"5.3 m beside a pillar, a fifth of the disc", 5, 0.55, 1000},
        {"4.4 m, post edge 0.01 radii beside the centre", 6, 0.7, kClicksPerRow},
        {"4.4 m, post edge 0.26 radii beside the centre", 7, 0.7, kClicksPerRow},
        {"4.4 m, post edge 0.37 radii beside the centre", 8, 0.7, 1000},
        {"4.4 m, post edge 0.50 radii beside the centre", 9, 0.7, kClicksPerRow},
    };
    const ScannedField &f = scannedField();
    ASSERT_TRUE(f.scan);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const auto visible = [](const Pixel &) { return true; };
        const std::vector<cv::Point> pixels = pixelsAround(f, row.sphere, Kind::Sphere, visible);
        // What shows of the disc's inner part (0.8 radius), and for the
        // sphere beside the pillar nothing of its inner half.
        const auto inside = [](double within) { return [within](const Pixel &p) { return p.fromMid <= within; }; };
        const size_t disc = pixelsAround(f, row.sphere, Kind::Sphere, inside(0.8)).size() +
                            pixelsAround(f, row.sphere, Kind::Column, inside(0.8)).size() +
                            pixelsAround(f, row.sphere, Kind::Pole, inside(0.8)).size();
        const size_t shown = pixelsAround(f, row.sphere, Kind::Sphere, inside(0.8)).size();
        ASSERT_GE(pixels.size(), 10u);
        if (row.sphere == 5) {
            EXPECT_TRUE(pixelsAround(f, row.sphere, Kind::Sphere, inside(0.5)).empty());
        }
        const size_t every = (pixels.size() + size_t(row.maxClicks) - 1) / size_t(row.maxClicks);
        int clicks = 0, acceptedOne = 0, acceptedThree = 0;
        double worstOne = 0.0, worstThree = 0.0;
        for (size_t k = 0; k < pixels.size(); k += every) {
            const cv::Point pixel = pixels[k];
            ++clicks;
            const auto where = pixelMessage(f, row.sphere, pixel);
            const Click one = clickAt(f, row.sphere, pixel, kOneRadius);
            const Click three = clickAt(f, row.sphere, pixel, kThreeRadii);
            for (const Click &click : {one, three}) {
                hallscene::expectClick(Expect::RightIfAccepted, click.found, click.error, 0.002, click.radius,
                                       postscene::kSphereRadius, where);
                if (click.found) {
                    EXPECT_DOUBLE_EQ(click.radius, postscene::kSphereRadius) << where;
                }
            }
            EXPECT_EQ(one.found, three.found) << where;
            acceptedOne += one.found ? 1 : 0;
            acceptedThree += three.found ? 1 : 0;
            worstOne = std::max(worstOne, one.error);
            worstThree = std::max(worstThree, three.error);
        }
        EXPECT_GE(acceptedOne, row.share * clicks);
        EXPECT_GE(acceptedThree, row.share * clicks);
        std::printf("%-48s %2.0f %% of the inner disc shows; 72.5 mm alone %2d of %2d accepted, worst %.2f mm; "
                    "three radii %2d of %2d, worst %.2f mm\n",
                    row.what, 100.0 * double(shown) / double(std::max<size_t>(disc, 1)), acceptedOne, clicks,
                    worstOne * 1000.0, acceptedThree, clicks, worstThree * 1000.0);
    }
}

// Clicks on parts of a disc that do not pin a 72.5 mm sphere down, each on
// every pixel that shows the object, with 72.5 mm alone and with 50, 72.5
// and 100 mm: a 60 and a 65 mm ball 4.4 m away showing a fifth of their disc
// beside a post 1 m in front (a 72.5 mm sphere fits the part that shows to
// a millimetre or two, its centre some 10 mm off); a 60 mm ball, a 72.5 mm
// sphere and pipes of 145 and 139.7 mm diameter 4.7 m away behind a 25 mm
// slit 1 m in front (the strip that shows is the same on a sphere and on a
// pipe); the faces of two boxes 4.9 and 5.3 m away seen 78 degrees from
// their normal, within 5 cm below their top edge (the face runs on towards
// the scanner in front of a sphere wedged into the edge). No candidate is
// any of these objects' radius, or the slit leaves it untold: no click
// gives a sphere.
TEST(SphereFitFieldTest, PartsOfADiscThatDoNotPinTheSphereDown)
{
    const ScannedField &f = scannedField();
    ASSERT_TRUE(f.scan);
    const Field &field = f.field;
    const auto sphere = [&](int index) {
        return [&, index](const Pixel &p) { return p.hit.kind == Kind::Sphere && p.hit.index == index; };
    };
    const auto pipe = [](int index) {
        return [index](const Pixel &p) { return p.hit.kind == Kind::Pipe && p.hit.index == index; };
    };
    // A box's face 78 degrees from the line of sight is its +x face.
    const auto boxTop = [&](int b) {
        return [&, b](const Pixel &p) {
            return p.hit.kind == Kind::Box && p.hit.index == 6 * b + 1 &&
                   field.boxes[b].toLocal(p.point)[2] >= field.boxes[b].half[2] - 0.05;
        };
    };
    const auto boxEdge = [&](int b) {
        return field.boxes[b].toGlobal(cv::Vec3d(field.boxes[b].half[0], 0.0, field.boxes[b].half[2]));
    };
    const struct {
        const char *what;
        cv::Vec3d centre; // the object's middle, where a fit would belong
        double size;      // its radius, or half the face's width
        std::function<bool(const Pixel &)> select;
    } rows[] = {
        {"4.4 m, 60 mm ball beside a post, a fifth of the disc", field.spheres[10], field.radii[10], sphere(10)},
        {"4.4 m, 65 mm ball beside a post, a fifth of the disc", field.spheres[11], field.radii[11], sphere(11)},
        {"4.7 m, 60 mm ball behind a 25 mm slit", field.spheres[12], field.radii[12], sphere(12)},
        {"4.7 m, 72.5 mm sphere behind a 25 mm slit", field.spheres[13], field.radii[13], sphere(13)},
        {"4.7 m, 145 mm pipe behind a 25 mm slit", field.pipes[0].middle, field.pipes[0].radius, pipe(0)},
        {"4.7 m, 139.7 mm pipe behind a 25 mm slit", field.pipes[1].middle, field.pipes[1].radius, pipe(1)},
        {"4.9 m, box face 78 degrees from the line of sight, below its top edge", boxEdge(0),
         field.boxes[0].half[1], boxTop(0)},
        {"5.3 m, box face 78 degrees from the line of sight, below its top edge", boxEdge(1),
         field.boxes[1].half[1], boxTop(1)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<cv::Point> pixels = pixelsNear(f, row.centre, row.size, row.select);
        ASSERT_GE(pixels.size(), 10u);
        int acceptedOne = 0, acceptedThree = 0;
        double worstOne = 0.0, worstThree = 0.0;
        for (const cv::Point &pixel : pixels) {
            auto where = pixelMessage(f, row.centre, row.size, pixel);
            const Click one = clickAt(f, row.centre, pixel, kOneRadius);
            const Click three = clickAt(f, row.centre, pixel, kThreeRadii);
            for (const Click &click : {one, three}) {
                hallscene::expectClick(Expect::Refused, click.found, click.error, 0.002, click.radius,
                                       postscene::kSphereRadius,
                                       testing::Message(where) << ", radius " << click.radius * 1000.0 << " mm");
            }
            acceptedOne += one.found ? 1 : 0;
            acceptedThree += three.found ? 1 : 0;
            worstOne = std::max(worstOne, one.error);
            worstThree = std::max(worstThree, three.error);
        }
        std::printf("%-70s 72.5 mm alone %2d of %2zu accepted, worst %.2f mm; three radii %2d of %2zu, worst "
                    "%.2f mm\n",
                    row.what, acceptedOne, pixels.size(), worstOne * 1000.0, acceptedThree, pixels.size(),
                    worstThree * 1000.0);
    }
}

// Whether the rays through a fitted sphere see it, where something ends
// rays in front of its near surface by less than a radius: a sphere 4 m
// away fitted where it is, with a pole of 2 cm diameter 5 or 20 cm in
// front of it (its rays end on the pole, the rays beside it on the sphere:
// seen), and a fit that settled into a box edge facing the scanner (both
// faces touch the sphere, the edge lies 30 mm in front of its near surface
// and the faces run on from it without a step: not seen), or settled 15 mm
// too deep behind the sphere (the sphere's surface in front of it: not
// seen). Rays on a 0.125 degree grid, 1 mm of noise alternating along them,
// the wall 12 m away behind.
TEST(SphereFitFieldTest, RaysEndingInFrontOfAFittedSphere)
{
    const double radius = postscene::kSphereRadius;
    const cv::Vec3d centre(0.0, 4.0, 0.0);
    const auto wall = [](const cv::Vec3d &d) { return postscene::kWall / std::max(1e-9, std::abs(d[1])); };
    const auto sphereOr = [&](const cv::Vec3d &d, double behind) {
        const double s = featurefixture::hitSphere(d, centre, radius);
        return std::min(s > 0 ? s : behind, behind);
    };
    const auto poleAt = [&](double gap) {
        // A vertical pole on the line to the centre, its axis gap in front
        // of the sphere's near surface.
        return [&, gap](const cv::Vec3d &d) {
            const double pole = postscene::hitRod(d, 0.0, centre[1] - radius - gap, postscene::kPoleRadius, -10, 10);
            return std::min(pole, sphereOr(d, wall(d)));
        };
    };
    // A box edge: two faces turned phi from the line of sight, each
    // touching the sphere, meeting in a vertical edge in front of it.
    const auto boxEdge = [&](double phiDeg) {
        const double phi = phiDeg * M_PI / 180.0;
        const cv::Vec3d edge(0.0, centre[1] - radius / std::cos(phi), 0.0);
        return [&, phi, edge](const cv::Vec3d &d) {
            double t = 0.0;
            for (const double side : {-1.0, 1.0}) {
                const cv::Vec3d n(side * std::sin(phi), -std::cos(phi), 0.0);
                const double along = d.dot(n);
                if (!(along < 0.0)) {
                    return wall(d);
                }
                t = std::max(t, edge.dot(n) / along);
            }
            return std::min(t, wall(d));
        };
    };
    const struct {
        const char *what;
        std::function<double(const cv::Vec3d &)> range;
        cv::Vec3d fitted;
        bool seen;
    } rows[] = {
        {"pole 5 cm in front", poleAt(0.05), centre, true},
        {"pole 20 cm in front", poleAt(0.2), centre, true},
        {"fit settled into a box edge, faces turned 25 degrees", boxEdge(25), centre, false},
        {"fit settled into a box edge, faces turned 35 degrees", boxEdge(35), centre, false},
    };
    const double step = 0.125 * M_PI / 180.0;
    const int half = int(std::ceil(1.3 * radius / centre[1] / step));
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        Mat around(3, (2 * half + 1) * (2 * half + 1));
        int k = 0;
        for (int i = -half; i <= half; ++i) {
            for (int j = -half; j <= half; ++j, ++k) {
                const double a = i * step, e = j * step;
                const cv::Vec3d d(std::sin(a) * std::cos(e), std::cos(a) * std::cos(e), std::sin(e));
                const double r = row.range(d) + ((i + j) % 2 ? 0.001 : -0.001);
                for (int c = 0; c < 3; ++c) {
                    around(c, k) = r * d[c];
                }
            }
        }
        SphereFit::View view;
        view.viewpoint = Mat::zeros(3, 1);
        view.around = around;
        QString reason;
        EXPECT_EQ(SphereFit::seenWhereFitted((Mat(3, 1) << row.fitted[0], row.fitted[1], row.fitted[2]), radius, view,
                                             0.0075, &reason),
                  row.seen)
            << reason.toStdString();
    }
}

// Rays through a 50 mm sphere fitted at a box 4.9 m away whose face is seen
// 78 degrees from its normal, its top 1.1 m below the scanner, on a 0.125
// degree grid with 1 mm of noise: the fit a click below the face's top edge
// settled on, wedged into that edge (its centre 37 mm behind the face, 38 mm
// below the top), has 9 of the 40 rays through its inner part ending on its
// surface and the others on the face in front of it, more than a radius in
// front or beside rays on its surface far behind, as an occluder's would;
// but the face runs on from where it meets the fitted surface towards the
// scanner: those rays count against the fit, which is not seen. A 50 mm
// sphere 1 m behind the top of the face's far vertical edge, its centre 0.2
// radii inside the box's outline, is seen: the box in front of the part it
// hides ends a metre off its surface.
TEST(SphereFitFieldTest, ABoxFaceSeenAtAGrazingAngleRunsOnInFrontOfAFitWedgedIntoIt)
{
    const double radius = 0.05;
    const double yaw = (90.0 - 180.0 - 78.0) * M_PI / 180.0;
    const cv::Vec3d half(0.3, 0.4, (-1.1 - postscene::kFloor) / 2.0);
    const cv::Vec3d normal(std::cos(yaw), std::sin(yaw), 0.0);
    const hallscene::Box box{postscene::towards(90.0, 4.9) - half[0] * normal, half, yaw};
    const cv::Vec3d wedged(0.003054997, 5.064581831, -1.137833273);
    // The top of the face's far vertical edge, and the direction across the
    // view away from the box.
    cv::Vec3d edge = box.toGlobal(cv::Vec3d(half[0], half[1], half[2]));
    const cv::Vec3d other = box.toGlobal(cv::Vec3d(half[0], -half[1], half[2]));
    if (cv::norm(other) > cv::norm(edge)) {
        edge = other;
    }
    cv::Vec3d outwards = edge.cross(cv::Vec3d(0.0, 0.0, 1.0));
    outwards *= (outwards.dot(box.toGlobal(cv::Vec3d(0.0, 0.0, 0.0)) - edge) < 0 ? 1.0 : -1.0) / cv::norm(outwards);
    const double distance = cv::norm(edge) + 1.0;
    cv::Vec3d behind = edge - 0.2 * radius * cv::norm(edge) / distance * outwards;
    behind *= distance / cv::norm(behind);
    scanfixture::ScanSpec grid;
    grid.rows = 1440;
    grid.cols = 2880;
    const struct {
        const char *what;
        cv::Vec3d centre;
        bool ball; // a real sphere there
        bool seen;
        const char *reason;
    } rows[] = {
        {"a fit wedged into the face's top edge", wedged, false, false,
         "31 of 40 rays through the fitted sphere do not end on its surface"},
        {"a sphere 1 m behind the face's far edge, partly hidden", behind, true, true, ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const cv::Point2d at = hallscene::pixelOf(featurefixture::Scene{grid, {}}, row.centre);
        const int reach = int(std::ceil(2.0 * radius / cv::norm(row.centre) / (2.0 * M_PI / grid.cols)));
        std::vector<cv::Vec3d> ends;
        for (int r = int(at.y) - reach; r <= int(at.y) + reach; ++r) {
            for (int c = int(at.x) - reach; c <= int(at.x) + reach; ++c) {
                const cv::Vec3d d = featurefixture::rayOf(grid, r, c);
                double t = std::min(postscene::kWall / std::max(1e-9, std::hypot(d[0], d[1])),
                                    postscene::kFloor / d[2]);
                t = std::min(t, box.hit(d));
                const double s = row.ball ? featurefixture::hitSphere(d, row.centre, radius) : -1.0;
                if (s > 0) {
                    t = std::min(t, s);
                }
                ends.push_back(d * (t + featurefixture::pixelNoise(r, c, 0.001)));
            }
        }
        Mat around(3, int(ends.size()));
        for (int k = 0; k < around.cols; ++k) {
            for (int i = 0; i < 3; ++i) {
                around(i, k) = ends[size_t(k)][i];
            }
        }
        SphereFit::View view;
        view.viewpoint = Mat::zeros(3, 1);
        view.around = around;
        QString reason;
        EXPECT_EQ(SphereFit::seenWhereFitted((Mat(3, 1) << row.centre[0], row.centre[1], row.centre[2]), radius,
                                             view, 0.0075, &reason),
                  row.seen)
            << reason.toStdString();
        EXPECT_TRUE(reason.contains(QLatin1String(row.reason))) << reason.toStdString();
    }
}

} // namespace kvt_task_SphereFitFieldTest
