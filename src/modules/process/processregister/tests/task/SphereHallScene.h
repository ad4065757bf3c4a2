#pragma once

// A hall as a terrestrial scanner sees it, for the sphere search: a 145 mm
// reference sphere on a round stand, two boxes on the floor, the floor
// 1.5 m below the scanner and the walls 12 m away. Ray-cast at the pixel
// directions of a panorama grid (z up, the scanner at the origin) with
// noise along each ray, as a scanner measures range.

#include "FeatureScanFixture.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace hallscene {

constexpr double kSphereRadius = 0.0725;
constexpr double kStandRadius = 0.025;
constexpr double kFloor = -1.5;
constexpr double kWall = 12.0;
constexpr double kNone = std::numeric_limits<double>::infinity();

// A box standing on the floor, turned by yaw about its vertical axis.
struct Box {
    cv::Vec3d centre; // of the footprint's middle, at the floor
    cv::Vec3d half;   // half sizes along its own x, y and the height's half
    double yaw;

    // The corners' heights run from the floor to the floor plus 2 half[2].
    cv::Vec3d toLocal(const cv::Vec3d &p) const
    {
        const double c = std::cos(yaw), s = std::sin(yaw);
        const cv::Vec3d d = p - cv::Vec3d(centre[0], centre[1], kFloor + half[2]);
        return {c * d[0] + s * d[1], -s * d[0] + c * d[1], d[2]};
    }
    cv::Vec3d toGlobal(const cv::Vec3d &q) const
    {
        const double c = std::cos(yaw), s = std::sin(yaw);
        return cv::Vec3d(c * q[0] - s * q[1], s * q[0] + c * q[1], q[2]) +
               cv::Vec3d(centre[0], centre[1], kFloor + half[2]);
    }
    // Distance along the unit ray from the origin; kNone on a miss.
    double hit(const cv::Vec3d &d) const
    {
        const double c = std::cos(yaw), s = std::sin(yaw);
        const cv::Vec3d o = toLocal(cv::Vec3d(0, 0, 0));
        const cv::Vec3d v(c * d[0] + s * d[1], -s * d[0] + c * d[1], d[2]);
        double t0 = -kNone, t1 = kNone;
        for (int k = 0; k < 3; ++k) {
            if (std::abs(v[k]) < 1e-15) {
                if (std::abs(o[k]) > half[k]) {
                    return kNone;
                }
                continue;
            }
            double a = (-half[k] - o[k]) / v[k], b = (half[k] - o[k]) / v[k];
            if (a > b) {
                std::swap(a, b);
            }
            t0 = std::max(t0, a);
            t1 = std::min(t1, b);
        }
        return t0 <= t1 && t0 > 0 ? t0 : kNone;
    }
    // The face a point on the box lies on (the one it lies nearest to, in
    // the box's own frame): -x, +x, -y, +y, bottom, top.
    int face(const cv::Vec3d &p) const
    {
        const cv::Vec3d q = toLocal(p);
        int face = 0;
        double most = -1.0;
        for (int k = 0; k < 3; ++k) {
            const double share = std::abs(q[k]) / half[k];
            if (share > most) {
                most = share;
                face = 2 * k + (q[k] > 0 ? 1 : 0);
            }
        }
        return face;
    }
};

struct Hall {
    cv::Vec3d sphere; // the sphere's centre
    Box boxes[2];

    // The stand: a vertical round rod from the floor up into the sphere.
    double hitStand(const cv::Vec3d &d) const
    {
        const double a = d[0] * d[0] + d[1] * d[1];
        const double b = -2.0 * (d[0] * sphere[0] + d[1] * sphere[1]);
        const double c = sphere[0] * sphere[0] + sphere[1] * sphere[1] - kStandRadius * kStandRadius;
        const double disc = b * b - 4.0 * a * c;
        if (a <= 0 || disc < 0) {
            return kNone;
        }
        const double t = (-b - std::sqrt(disc)) / (2.0 * a);
        const double z = t * d[2];
        return t > 0 && z >= kFloor && z <= sphere[2] ? t : kNone;
    }

    // The noise-free range along the unit ray.
    double range(const cv::Vec3d &d) const
    {
        double t = kWall / std::max(1e-9, std::hypot(d[0], d[1]));
        if (d[2] < 0) {
            t = std::min(t, kFloor / d[2]);
        }
        const double s = featurefixture::hitSphere(d, sphere, kSphereRadius);
        if (s > 0) {
            t = std::min(t, s);
        }
        t = std::min(t, hitStand(d));
        for (const Box &box : boxes) {
            t = std::min(t, box.hit(d));
        }
        return t;
    }

    // What the ray hits first: 's' sphere, 't' stand, 'o' other, and for a
    // box 'A' + 6 * box + face (faces -x, +x, -y, +y, bottom, top).
    char object(const cv::Vec3d &d) const
    {
        const double t = range(d);
        const double s = featurefixture::hitSphere(d, sphere, kSphereRadius);
        if (s > 0 && s == t) {
            return 's';
        }
        if (hitStand(d) == t) {
            return 't';
        }
        for (int b = 0; b < 2; ++b) {
            if (boxes[b].hit(d) == t) {
                return char('A' + 6 * b + boxes[b].face(d * t));
            }
        }
        return 'o';
    }
};

// The hall seen from the origin: the sphere 4 m away at azimuth 90 degrees,
// 0.3 m below the scanner; a box 5.5 m away at 100 degrees with its top
// 0.8 m below the scanner, its front facing the scanner; a box 6 m away at
// 110 degrees turned by 35 degrees, its top 0.5 m below the scanner.
inline Hall makeHall()
{
    const auto at = [](double azimuthDeg, double distance) {
        const double a = azimuthDeg * M_PI / 180.0;
        return cv::Vec3d(distance * std::cos(a), distance * std::sin(a), 0.0);
    };
    Hall hall;
    hall.sphere = at(90.0, 4.0) + cv::Vec3d(0, 0, -0.3);
    const cv::Vec3d b1 = at(100.0, 5.5), b2 = at(110.0, 6.0);
    hall.boxes[0] = Box{b1, cv::Vec3d(0.3, 0.4, 0.35), 100.0 * M_PI / 180.0};
    hall.boxes[1] = Box{b2, cv::Vec3d(0.3, 0.25, 0.5), (110.0 + 35.0) * M_PI / 180.0};
    return hall;
}

// The scene written as a panorama of the given columns (rows half as
// many), points with sigma of noise along their rays; only the blocks
// around the objects (azimuth 75 to 125 degrees, the rows down to 45
// degrees below the horizon) are written.
inline featurefixture::Scene hallScene(const Hall &hall, int columns, double sigma)
{
    const int rows = columns / 2;
    return featurefixture::rangeScene(
        columns, sigma, [hall](const cv::Vec3d &d) { return hall.range(d); }, int(75.0 / 360.0 * columns),
        int(125.0 / 360.0 * columns), rows / 2 - rows / 12, rows / 2 + rows / 4);
}

// The panorama position (column, row) of a direction, as rayOf maps them.
inline cv::Point2d pixelOf(const featurefixture::Scene &scene, const cv::Vec3d &p)
{
    const double theta = std::acos(p[2] / cv::norm(p));
    double phi = std::atan2(p[1], p[0]);
    if (phi < 0) {
        phi += 2.0 * M_PI;
    }
    return {phi / (2.0 * M_PI) * scene.spec.cols - 0.5, theta / M_PI * scene.spec.rows - 0.5};
}

// What a click on a region of a sphere scene must give.
enum class Expect {
    Found,           // every click accepted, within the region's tolerance of the true centre
    RightIfAccepted, // may be refused; accepted only within 2 mm
    Refused,
};

// Checks one click's outcome: whether the fit was accepted, its distance
// from the true centre (0 when refused) and, when accepted, its radius.
inline void expectClick(Expect expect, bool found, double error, double foundWithin, double radius,
                        double trueRadius, const testing::Message &where)
{
    switch (expect) {
    case Expect::Found:
        EXPECT_TRUE(found) << where;
        EXPECT_LT(error, foundWithin) << where;
        if (found) {
            EXPECT_DOUBLE_EQ(radius, trueRadius) << where;
        }
        break;
    case Expect::RightIfAccepted:
        EXPECT_LT(error, 0.002) << where;
        break;
    case Expect::Refused:
        EXPECT_FALSE(found) << where << ": a sphere " << error * 1000.0 << " mm off";
        break;
    }
}

} // namespace hallscene
