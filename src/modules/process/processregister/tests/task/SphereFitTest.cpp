#include "task/SphereFit.h"

#include "task/FeatureFindTask.h"

#include "SphereHallScene.h"

#include "defs/ElementTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementSphereFeature.h"
#include "util/RandomHelpers.h"

#include "LogCapture.h"
#include "PythonWith.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace kvt_task_SphereFitTest {

namespace {

using Mat = cv::Mat_<double>;
using hallscene::Hall;

std::shared_ptr<ElementSphereFeature> newSphere()
{
    auto sphere = std::dynamic_pointer_cast<ElementSphereFeature>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_SPHERE));
    sphere->setRadii({0.05, hallscene::kSphereRadius, 0.1});
    return sphere;
}

// The hall scanned once per resolution, with 1 mm of range noise.
struct ScannedHall {
    Hall hall = hallscene::makeHall();
    featurefixture::Scene scene;
    std::shared_ptr<ElementScan> scan;
};

const ScannedHall &scannedHall(int columns)
{
    static std::map<int, ScannedHall> halls;
    ScannedHall &h = halls[columns];
    if (!h.scan) {
        h.scene = hallscene::hallScene(h.hall, columns, 0.001);
        h.scan = featurefixture::makeSceneScan(kvtest::makeTempDir(), h.scene);
    }
    return h;
}

// Where a click lands, seen from the scene's geometry.
struct Pixel {
    char object;     // Hall::object of the pixel's ray
    double fromMid;  // angle from the sphere's centre over its apparent radius
    bool edge;       // a neighbour pixel shows another object or box face
};

Pixel pixelAt(const ScannedHall &h, int r, int c)
{
    const auto &spec = h.scene.spec;
    const cv::Vec3d d = featurefixture::rayOf(spec, r, c);
    Pixel p;
    p.object = h.hall.object(d);
    const double apparent = std::asin(hallscene::kSphereRadius / cv::norm(h.hall.sphere));
    p.fromMid = std::acos(std::min(1.0, d.dot(h.hall.sphere / cv::norm(h.hall.sphere)))) / apparent;
    p.edge = false;
    for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
            p.edge = p.edge || h.hall.object(featurefixture::rayOf(spec, r + dr, c + dc)) != p.object;
        }
    }
    return p;
}

bool onBox(char object)
{
    return object >= 'A' && object < 'A' + 12;
}

// Found: within 1 mm of the true centre.
using hallscene::Expect;

// The near side of a ball (centre, radius) seen from the origin along +y,
// sampled on a square grid step metres apart across the line of sight
// where keep takes the offset (x across, z up, in the ball's radii), each
// point with 1 mm of noise along its ray, alternating.
Mat nearSide(const cv::Vec3d &centre, double radius, double step, const std::function<bool(double, double)> &keep)
{
    std::vector<cv::Vec3d> points;
    const int half = int(std::ceil(radius / step));
    for (int i = -half; i <= half; ++i) {
        for (int j = -half; j <= half; ++j) {
            const double x = (i + 0.5) * step, z = (j + 0.5) * step;
            if (x * x + z * z >= radius * radius || !keep(x / radius, z / radius)) {
                continue;
            }
            const cv::Vec3d p = centre + cv::Vec3d(x, -std::sqrt(radius * radius - x * x - z * z), z);
            points.push_back(p * (1.0 + ((i + j) % 2 ? 0.001 : -0.001) / cv::norm(p)));
        }
    }
    Mat m(3, int(points.size()));
    for (int k = 0; k < m.cols; ++k) {
        for (int c = 0; c < 3; ++c) {
            m(c, k) = points[size_t(k)][c];
        }
    }
    return m;
}

// The least-squares sphere of the points with its radius free, by scipy,
// started at the given centre and radius: the radius and its standard
// deviation at the fit's own accuracy and at the accuracy sigma.
std::vector<double> scipyFreeRadius(const QString &python, const Mat &points, const cv::Vec3d &centre, double radius,
                                    double sigma)
{
    QByteArray input = QByteArray::number(centre[0], 'g', 17) + ' ' + QByteArray::number(centre[1], 'g', 17) + ' ' +
                       QByteArray::number(centre[2], 'g', 17) + ' ' + QByteArray::number(radius, 'g', 17) + ' ' +
                       QByteArray::number(sigma, 'g', 17) + '\n';
    for (int i = 0; i < points.cols; ++i) {
        input += QByteArray::number(points(0, i), 'g', 17) + ' ' + QByteArray::number(points(1, i), 'g', 17) + ' ' +
                 QByteArray::number(points(2, i), 'g', 17) + " 0 0\n";
    }
    const QString script = QStringLiteral(
        "import sys, numpy as np\n"
        "from scipy.optimize import least_squares\n"
        "d = np.loadtxt(sys.stdin)\n"
        "start, sigma, p = d[0, :4], d[0, 4], d[1:, :3]\n"
        "f = lambda x: np.linalg.norm(p - x[:3], axis=1) - x[3]\n"
        "s = least_squares(f, start, xtol=1e-15, ftol=1e-15, gtol=1e-15)\n"
        "q = np.linalg.inv(s.jac.T @ s.jac)[3, 3]\n"
        "s0 = np.sqrt(np.sum(s.fun ** 2) / (len(p) - 4))\n"
        "print(repr(float(s.x[3])), repr(float(s0 * np.sqrt(q))), repr(float(sigma * np.sqrt(q))))\n");
    QStringList lines;
    EXPECT_NO_FATAL_FAILURE(kvtest::runPythonScript(python, script, input, lines));
    if (lines.size() != 1) {
        ADD_FAILURE() << "no answer from scipy";
        return {};
    }
    std::vector<double> values;
    for (const QString &v : lines[0].split(' ')) {
        values.push_back(v.toDouble());
    }
    return values;
}

// The numbers (millimetres) in a reason, in order.
std::vector<double> numbersIn(const QString &reason)
{
    std::vector<double> numbers;
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("[0-9]+\\.[0-9]+")).globalMatch(reason);
    while (it.hasNext()) {
        numbers.push_back(it.next().captured(0).toDouble());
    }
    return numbers;
}

} // namespace

// Clicks over the hall's panorama, each the centre of the sphere's click
// rectangle, the search with the candidate radii 50, 72.5 and 100 mm. The
// true centre of the ray-cast sphere is the reference. Clicks within half
// the apparent radius of the sphere's middle find it within 1 mm; the outer
// ring and the limb may be refused but never give a centre further than
// 2 mm off; the stand below the sphere and the edges and corners of the
// boxes 5.5 and 6 m away (at the coarse resolution 10 to 12 points lie near
// a candidate centre there) give no sphere.
TEST(SphereFitTest, ClicksOverTheHall)
{
    const struct {
        const char *what;
        int columns;
        std::function<bool(const Pixel &)> select;
        Expect expect;
    } regions[] = {
        {"sphere, inner half, 0.25 degree grid", 1440,
         [](const Pixel &p) { return p.object == 's' && p.fromMid <= 0.5; }, Expect::Found},
        {"sphere, inner half, 0.125 degree grid", 2880,
         [](const Pixel &p) { return p.object == 's' && p.fromMid <= 0.5; }, Expect::Found},
        {"sphere, outer ring and limb", 2880, [](const Pixel &p) { return p.object == 's' && p.fromMid > 0.5; },
         Expect::RightIfAccepted},
        {"sphere, outer ring and limb, 0.25 degree grid", 1440,
         [](const Pixel &p) { return p.object == 's' && p.fromMid > 0.5; }, Expect::RightIfAccepted},
        {"stand below the sphere", 2880, [](const Pixel &p) { return p.object == 't' && p.fromMid < 4.0; },
         Expect::Refused},
        {"box edges and corners", 2880, [](const Pixel &p) { return onBox(p.object) && p.edge; }, Expect::Refused},
        {"box edges and corners, 0.25 degree grid", 1440,
         [](const Pixel &p) { return onBox(p.object) && p.edge; }, Expect::Refused},
        {"beside the box edges, 0.25 degree grid", 1440,
         [](const Pixel &p) { return !onBox(p.object) && p.object != 's' && p.object != 't' && p.edge; },
         Expect::Refused},
    };
    for (const auto &region : regions) {
        SCOPED_TRACE(region.what);
        const ScannedHall &h = scannedHall(region.columns);
        ASSERT_TRUE(h.scan);
        const double step = 2.0 * M_PI / region.columns;
        // The pixels around the sphere (to four apparent radii) and around
        // both boxes.
        std::vector<cv::Rect> areas;
        const auto around = [&](const cv::Vec3d &centre, double halfSize) {
            const cv::Point2d at = hallscene::pixelOf(h.scene, centre);
            const int half = int(std::ceil(halfSize / cv::norm(centre) / step));
            areas.emplace_back(int(at.x) - half, int(at.y) - half, 2 * half + 1, 2 * half + 1);
        };
        around(h.hall.sphere, 4.0 * hallscene::kSphereRadius);
        for (const auto &box : h.hall.boxes) {
            around(box.toGlobal(cv::Vec3d(0, 0, 0)), 0.9);
        }
        int clicks = 0, accepted = 0;
        double worst = 0.0;
        for (const cv::Rect &area : areas) {
            for (int r = area.y; r < area.y + area.height; ++r) {
                for (int c = area.x; c < area.x + area.width; ++c) {
                    const Pixel p = pixelAt(h, r, c);
                    // Every other pixel of the finer grids keeps the sweep short.
                    if (!region.select(p) || (region.columns > 1440 && (r + c) % 2 != 0)) {
                        continue;
                    }
                    ++clicks;
                    auto sphere = newSphere();
                    sphere->setProjectRect(QRectF(c + 0.5 - 8, r + 0.5 - 8, 16, 16));
                    setRandomSeed(1);
                    kvtest::LogCapture quiet;
                    const bool found = FeatureFindTask::instance()->getFast3dSphere(h.scan, sphere) &&
                                       SphereFit::accepted(*sphere);
                    const Mat position = sphere->getPosition();
                    const double error =
                        found ? cv::norm(cv::Vec3d(position(0), position(1), position(2)) - h.hall.sphere) : 0.0;
                    accepted += found ? 1 : 0;
                    worst = std::max(worst, error);
                    const auto where = testing::Message() << "pixel (" << r << ", " << c << "), " << p.fromMid
                                                          << " apparent radii from the middle";
                    hallscene::expectClick(region.expect, found, error, 0.001, sphere->getRadius(),
                                           hallscene::kSphereRadius, where);
                }
            }
        }
        // The region is not empty (the scene holds what it claims).
        EXPECT_GE(clicks, 10);
        std::printf("%-46s %4d of %4d accepted, worst %.2f mm\n", region.what, accepted, clicks, worst * 1000.0);
        if (region.expect == Expect::RightIfAccepted) {
            // Most of the ring still finds the sphere.
            EXPECT_GT(accepted, clicks / 3);
        }
    }
}

// The acceptance of a fitted sphere on its own: a position, points enough
// to estimate the accuracy (13 and more), and Sig0 up to five times the
// expected accuracy.
TEST(SphereFitTest, AcceptanceNeedsAnEstimatedAccuracyWithinFiveTimesTheExpected)
{
    const struct {
        const char *what;
        bool position;
        int points;
        double sig0;
        bool accepted;
        const char *reason;
    } cases[] = {
        {"13 points, 4.9 mm", true, 13, 0.0049, true, ""},
        {"400 points, 5 mm", true, 400, 0.005, true, ""},
        {"12 points, the preset 2.5 mm", true, 12, 0.0025, false, "cannot be estimated from 12 points"},
        {"400 points, 5.1 mm", true, 400, 0.0051, false, "exceeds 5 times"},
        {"no position", false, 400, 0.001, false, "no position"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto sphere = newSphere();
        sphere->setExpAccuracy(0.001);
        if (c.position) {
            sphere->setPosition((Mat(4, 1) << 1, 2, 3, 1));
        }
        sphere->setSpherePoints(Mat::zeros(3, c.points));
        sphere->setSig0(c.sig0);
        QString reason;
        EXPECT_EQ(SphereFit::accepted(*sphere, &reason), c.accepted);
        EXPECT_TRUE(reason.contains(QLatin1String(c.reason))) << reason.toStdString();
    }
}

// A fit that kept points further off its surface than three times the
// expected accuracy of a point (trimming that did not settle, the stand's
// points still in) is refused; points within that distance are noise.
TEST(SphereFitTest, AFitKeepingPointsFarOffItsSurfaceIsRefused)
{
    const cv::Vec3d centre(0.3, 1.5, -1.0);
    const double radius = hallscene::kSphereRadius;
    const struct {
        const char *what;
        double offset; // of the last point from the surface, metres
        double sigma;
        bool kept;
    } cases[] = {
        {"all on the surface", 0.0, 0.0025, true},
        {"one point 7.4 mm outside, 2.5 mm accuracy", 0.0074, 0.0025, true},
        {"one point 7.6 mm outside, 2.5 mm accuracy", 0.0076, 0.0025, false},
        {"one point 7.6 mm inside, 2.5 mm accuracy", -0.0076, 0.0025, false},
        {"one point 7.6 mm outside, 5 mm accuracy", 0.0076, 0.005, true},
        {"one point 7.6 mm outside, no accuracy given", 0.0076, 0.0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Points on the lower front quarter of the sphere, 1 mm apart from
        // its surface in turn, the last one offset.
        Mat points(3, 40);
        for (int i = 0; i < points.cols; ++i) {
            const double a = -M_PI / 2.0 * (i + 0.5) / points.cols, b = 0.1 * i;
            const cv::Vec3d n(std::cos(a) * std::sin(b), -std::cos(a) * std::cos(b), std::sin(a));
            const double r = radius + (i + 1 == points.cols ? c.offset : (i % 2 ? 0.001 : -0.001));
            for (int k = 0; k < 3; ++k) {
                points(k, i) = centre[k] + r * n[k];
            }
        }
        QString reason;
        EXPECT_EQ(SphereFit::keepsNoStrays(points, (Mat(4, 1) << centre[0], centre[1], centre[2], 1.0), radius,
                                           c.sigma, &reason),
                  c.kept);
        if (!c.kept) {
            EXPECT_TRUE(reason.contains(QLatin1String("1 of its 40 points lie more than 7.5 mm off")))
                << reason.toStdString();
        }
    }
}

// A 50 mm sphere about the centre of 40 points on the near half of a
// 72.5 mm sphere: each point lies 22.5 mm off its surface, which counts
// its cap of 7.5 mm (three times the 2.5 mm accuracy), 2250 mm squared in
// all; the 72.5 mm sphere fits the points exactly. The search refuses the
// 50 mm fit and names each sum with its own radius.
TEST(SphereFitTest, ARadiusOtherPointsFitBetterIsRefusedWithEachSumNamedByItsRadius)
{
    const cv::Vec3d centre(0.3, 4.0, -1.0);
    const double sigma = 0.0025;
    Mat points(3, 40);
    for (int i = 0; i < points.cols; ++i) {
        const double a = -M_PI / 2.0 + M_PI * (i % 8 + 0.5) / 8.0, b = -M_PI / 3.0 + M_PI / 1.5 * (i / 8 + 0.5) / 5.0;
        const cv::Vec3d n(std::sin(a) * std::cos(b), -std::cos(a) * std::cos(b), std::sin(b));
        for (int k = 0; k < 3; ++k) {
            points(k, i) = centre[k] + hallscene::kSphereRadius * n[k];
        }
    }
    auto sphere = newSphere();
    sphere->setRadius(0.05);
    sphere->setPosition((Mat(4, 1) << centre[0], centre[1], centre[2], 1.0));
    sphere->setSpherePoints(points);
    QString reason;
    kvtest::LogCapture quiet;
    EXPECT_FALSE(SphereFit::tellsRadius(*sphere, {0.05, hallscene::kSphereRadius}, sigma, &reason));
    EXPECT_EQ(reason.toStdString(), "the points fit a radius of 72.5 mm about as well as 50.0 mm or better "
                                    "(0.0 and 2250.0 mm squared)");
}

} // namespace kvt_task_SphereFitTest

namespace kvt_task_SphereFitTest {

// A click near the lower rim of a sphere 4 m away whose first search area
// holds only a narrow band along the rim: the first fit, started one radius
// behind the clicked point, does not settle in its iterations but lands
// near the click. Gathered again about that fit the sphere's points on all
// sides come in and the fit is accepted within 2 mm; without that second
// gathering the click is refused. A first fit far from the click is not
// gathered again.
TEST(SphereFitTest, AFirstFitNearTheClickThatDidNotConvergeIsGatheredAgain)
{
    const cv::Vec3d centre(0.0, 4.0, 0.0);
    const double radius = hallscene::kSphereRadius;
    const double sigma = 0.0025;
    // The near-side surface point seen at (beside / radius, angle about
    // the centre's direction, 0 = down).
    const auto surface = [&](double beside, double angle) {
        const double b = beside * radius;
        const cv::Vec3d lateral(std::sin(angle) * b, 0.0, -std::cos(angle) * b);
        const double depth = std::sqrt(radius * radius - b * b);
        return centre + lateral - cv::Vec3d(0.0, depth, 0.0);
    };
    const auto points = [&](double b0, double b1, double a0, double a1, int n) {
        Mat m(3, n * n);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                const cv::Vec3d p = surface(b0 + (b1 - b0) * (i + 0.5) / n, a0 + (a1 - a0) * (j + 0.5) / n);
                // 1 mm of noise along the ray, alternating.
                const cv::Vec3d q = p * (1.0 + ((i + j) % 2 ? 0.001 : -0.001) / cv::norm(p));
                for (int k = 0; k < 3; ++k) {
                    m(k, i * n + j) = q[k];
                }
            }
        }
        return m;
    };
    // 16 points on the outer twentieth of the radius, 23 degrees along the rim.
    const Mat band = points(0.95, 1.0, -0.2, 0.2, 4);
    const Mat cap = points(0.0, 0.97, -M_PI, M_PI, 24);
    const cv::Vec3d clicked = surface(0.96, 0.0);
    SphereFit::View view;
    view.viewpoint = Mat::zeros(3, 1);
    view.clicked = (Mat(3, 1) << clicked[0], clicked[1], clicked[2]);
    view.around = cap.clone();
    int regathered = 0;
    const auto gather = [&](double r, const std::shared_ptr<ElementSphereFeature> &candidate) {
        const cv::Vec3d start = clicked + r * clicked / cv::norm(clicked);
        candidate->setPosition((Mat(4, 1) << start[0], start[1], start[2], 1.0));
        candidate->setSpherePoints(band.clone());
        return true;
    };
    const auto regather = [&](double, const std::shared_ptr<ElementSphereFeature> &candidate) {
        ++regathered;
        candidate->setSpherePoints(cap.clone());
        return true;
    };
    auto sphere = newSphere();
    sphere->setExpAccuracy(sigma);
    kvtest::LogCapture quiet;
    const auto best = SphereFit::findBest(sphere, {radius}, sigma, view, gather, regather);
    EXPECT_GE(regathered, 1);
    ASSERT_TRUE(best);
    const Mat p = best->getPosition();
    EXPECT_LT(cv::norm(cv::Vec3d(p(0), p(1), p(2)) - centre), 0.002);
}

} // namespace kvt_task_SphereFitTest

namespace kvt_task_SphereFitTest {

// Points that tell a candidate radius from a free one, each set fitted
// with 72.5 mm (as fitTrimmed does) and judged at 2.5 mm accuracy: a fifth
// of the near side of a 60 and of a 65 mm ball (the part beyond 0.45 of its
// radius, points 9.6 mm apart, as 4.4 m away on a 0.125 degree grid) fits
// 72.5 mm to a millimetre or two, but fitted with the radius free it gives
// its own radius; the same part of a 72.5 mm sphere gives 72.5 mm. The near
// half with points 3 mm apart tells the radius to 0.11 mm: a 72.5 mm target
// scanned 0.45 mm large is still taken (a target's scanned radius may sit
// half a millimetre off its nominal one), a 74 mm ball is not.
// A crescent along a sphere's rim (the part beyond 0.9 of its radius, points
// 3 mm apart) does not tell its radius at all. The free radius and its
// standard deviation named in each refusal are scipy's.
TEST(SphereFitTest, ThePointsOfAFitTellItsRadiusFromAFreeOne)
{
    const QString python = kvtest::pythonWith(QStringLiteral("scipy"));
    const cv::Vec3d centre(0.1, 4.4, -1.0);
    const double candidate = hallscene::kSphereRadius;
    const double sigma = 0.0025;
    const auto beyond = [](double edge) { return [edge](double x, double) { return x >= edge; }; };
    const struct {
        const char *what;
        double radius;
        double step;
        std::function<bool(double, double)> keep;
        bool told;
        const char *reason;
    } cases[] = {
        {"a fifth of a 60 mm ball", 0.06, 0.0096, beyond(0.45), false, "with the radius left free its points give"},
        {"a fifth of a 65 mm ball", 0.065, 0.0096, beyond(0.45), false, "with the radius left free its points give"},
        {"a fifth of a 72.5 mm sphere", candidate, 0.0096, beyond(0.45), true, ""},
        {"the near half of a 72.5 mm sphere", candidate, 0.0096, beyond(-0.01), true, ""},
        {"the near half of a 72.5 mm target scanned 0.45 mm large", 0.07295, 0.003, beyond(-0.01), true, ""},
        {"the near half of a 74 mm ball", 0.074, 0.003, beyond(-0.01), false,
         "with the radius left free its points give"},
        {"a crescent along the rim of a 72.5 mm sphere", candidate, 0.003, beyond(0.9), false,
         "its points do not tell its radius: with the radius left free they give"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Mat points = nearSide(centre, c.radius, c.step, c.keep);
        ASSERT_GE(points.cols, SphereFit::MinEstimablePoints);
        auto sphere = newSphere();
        sphere->setRadius(candidate);
        sphere->setPosition((Mat(4, 1) << centre[0], centre[1], centre[2], 1.0));
        sphere->setSpherePoints(points);
        bool converged = false;
        kvtest::LogCapture quiet;
        ASSERT_TRUE(SphereFit::fitTrimmed(*sphere, sigma, converged));
        const Mat fitted = sphere->getPosition();
        QString reason;
        EXPECT_EQ(SphereFit::tellsOwnRadius(sphere->getSpherePoints(), fitted, candidate, sigma, &reason), c.told)
            << reason.toStdString();
        EXPECT_TRUE(reason.contains(QLatin1String(c.reason))) << reason.toStdString();
        if (c.told || python.isEmpty()) {
            continue;
        }

        // The free radius (to 0.1 mm) and its standard deviation (to 0.01
        // mm, at the fit's own accuracy or, for the crescent, to 0.1 mm at
        // the point accuracy) as scipy gives them.
        const std::vector<double> named = numbersIn(reason);
        const std::vector<double> scipy = scipyFreeRadius(python, sphere->getSpherePoints(),
                                                          cv::Vec3d(fitted(0), fitted(1), fitted(2)), candidate, sigma);
        ASSERT_GE(named.size(), 2u) << reason.toStdString();
        ASSERT_EQ(scipy.size(), 3u);
        EXPECT_NEAR(named[0], scipy[0] * 1000.0, 0.051) << reason.toStdString();
        const bool crescent = reason.contains(QLatin1String("do not tell"));
        EXPECT_NEAR(named[1], (crescent ? scipy[2] : scipy[1]) * 1000.0, crescent ? 0.051 : 0.0051)
            << reason.toStdString();
        if (!crescent) {
            // A ball of another size gives its own radius to a millimetre.
            EXPECT_NEAR(named[0], c.radius * 1000.0, 1.0);
        }
    }
    if (python.isEmpty()) {
        GTEST_SKIP() << "no Python with scipy: the free radius was not compared";
    }
}

// What part of a sphere's disc pins it down, for a 72.5 mm sphere 4.7 m
// away seen on a 0.125 degree grid (1 mm of noise along the rays,
// alternating), behind plates 1 m in front and a wall 12 m away: through a
// 25 mm slit the points span 24 degrees of the sphere across the image, a
// bulge of 1.6 mm, less than the 2.5 mm accuracy, and the slit's edges bound
// them on both sides: refused. Through a 50 mm slit they span 41 degrees, a
// bulge of 4.6 mm: taken. Beside a plate whose edge runs 0.52 radii from
// the centre they span less than 30 degrees, but reach the sphere's outline,
// and the rays beyond it end on the wall behind: taken; with a second plate
// just beyond the outline what bounds the points there is that plate:
// refused.
TEST(SphereFitTest, APartOfTheDiscPinsTheSphereDownAcrossItOrUpToItsOutline)
{
    const double radius = hallscene::kSphereRadius;
    const cv::Vec3d centre(0.0, 4.7, 0.0);
    const double plates = 3.7;
    // Where the line from the scanner through a point beside the centre
    // (in radii, across the view) meets the plates.
    const auto atPlates = [&](double across) { return across * radius * plates / centre[1]; };
    const struct {
        const char *what;
        // The open part of the plates across the view (metres, from the
        // line to the centre).
        double from, to;
        bool covered;
    } cases[] = {
        {"a 25 mm slit", -0.0125, 0.0125, false},
        {"a 50 mm slit", -0.025, 0.025, true},
        {"beside a plate edge 0.52 radii from the centre", atPlates(0.52), 1.0, true},
        {"between a plate edge 0.52 radii from the centre and one just beyond the outline", atPlates(0.52),
         atPlates(1.02), false},
    };
    const double step = 0.125 * M_PI / 180.0;
    const int half = int(std::ceil(2.5 * radius / centre[1] / step));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<cv::Vec3d> around, onSphere;
        for (int i = -half; i < half; ++i) {
            for (int j = -half; j < half; ++j) {
                const double a = (i + 0.5) * step, e = (j + 0.5) * step;
                const cv::Vec3d d(std::sin(a) * std::cos(e), std::cos(a) * std::cos(e), std::sin(e));
                double t = postscene::kWall / d[1];
                const double x = plates / d[1] * d[0];
                if (x < c.from || x > c.to) {
                    t = plates / d[1];
                }
                const double s = featurefixture::hitSphere(d, centre, radius);
                const bool sphere = s > 0 && s < t;
                const cv::Vec3d p = d * ((sphere ? s : t) + ((i + j) % 2 ? 0.001 : -0.001));
                around.push_back(p);
                if (sphere) {
                    onSphere.push_back(p);
                }
            }
        }
        const auto matrix = [](const std::vector<cv::Vec3d> &v) {
            Mat m(3, int(v.size()));
            for (int k = 0; k < m.cols; ++k) {
                for (int r = 0; r < 3; ++r) {
                    m(r, k) = v[size_t(k)][r];
                }
            }
            return m;
        };
        ASSERT_GE(onSphere.size(), 20u);
        SphereFit::View view;
        view.viewpoint = Mat::zeros(3, 1);
        view.around = matrix(around);
        QString reason;
        EXPECT_EQ(SphereFit::coversDisc(matrix(onSphere), (Mat(3, 1) << centre[0], centre[1], centre[2]), radius, view,
                                        0.0025, &reason),
                  c.covered)
            << reason.toStdString();
        if (!c.covered) {
            EXPECT_TRUE(reason.contains(QLatin1String("reach its outline on neither side"))) << reason.toStdString();
        }
    }
}

} // namespace kvt_task_SphereFitTest
