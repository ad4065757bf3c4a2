#pragma once

// Reference spheres as a terrestrial scanner sees them in the field: each
// 145 mm sphere sits 0.5 m above the floor on a post of 2 cm radius, the
// floor lies 1.5 m below the scanner and the walls 12 m away. Across the
// floor, one sphere stands 1.5 m and one 5.5 m from the scanner in the
// open; one 5.3 m away has its right half hidden behind the edge of a 20 cm
// column 1.3 m from the scanner; one 4.4 m away is crossed by a pole of
// 2 cm diameter 2.2 m from the scanner on the line to its centre; one
// 4.3 m away has a pole of 2 cm diameter 5 cm in front of its near
// surface, less than its radius. Further round, one 5.3 m away shows less
// than a fifth of its disc, none of its inner half, beside the edge of a
// 0.6 m pillar 3 m from the scanner, and four 4.4 m away each have the edge
// of a 20 cm post 1 m in front of them moved further across the line of
// sight. Ray-cast at the pixel directions of a panorama grid (z up, the
// scanner at the origin) with noise along each ray, as a scanner measures
// range.

#include "FeatureScanFixture.h"
#include "SphereHallScene.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace postscene {

constexpr double kSphereRadius = 0.0725;
constexpr double kPostRadius = 0.02;
constexpr double kPoleRadius = 0.01;
constexpr double kFloor = hallscene::kFloor;
constexpr double kCeiling = 1.5;
constexpr double kWall = hallscene::kWall;
constexpr double kNone = std::numeric_limits<double>::infinity();
// The spheres' centres lie this far below the scanner.
constexpr double kSphereHeight = -1.0;

// Columns and pillars are boxes, poles and posts in front of spheres
// vertical rods.
enum class Kind { Sphere, Post, Column, Pole, Background };

// What a ray meets first; index names the sphere of a Sphere or a Post.
struct Hit {
    Kind kind = Kind::Background;
    int index = -1;
    double range = kNone;
};

// Distance along the unit ray from the origin to a vertical round rod
// (axis through (x, y), radius, heights z0 to z1); kNone on a miss.
inline double hitRod(const cv::Vec3d &d, double x, double y, double radius, double z0, double z1)
{
    const double a = d[0] * d[0] + d[1] * d[1];
    const double b = -2.0 * (d[0] * x + d[1] * y);
    const double c = x * x + y * y - radius * radius;
    const double disc = b * b - 4.0 * a * c;
    if (a <= 0 || disc < 0) {
        return kNone;
    }
    const double t = (-b - std::sqrt(disc)) / (2.0 * a);
    const double z = t * d[2];
    return t > 0 && z >= z0 && z <= z1 ? t : kNone;
}

inline cv::Vec3d towards(double azimuthDeg, double distance, double height = 0.0)
{
    const double a = azimuthDeg * M_PI / 180.0;
    return {distance * std::cos(a), distance * std::sin(a), height};
}

// A vertical round rod from the floor to the ceiling.
struct Rod {
    cv::Vec3d foot;
    double radius;
};

struct Field {
    static constexpr int kSpheres = 10;
    static constexpr int kColumns = 2;
    static constexpr int kPoles = 6;
    // The open spheres at 1.5 and 5.5 m, the one behind the column, the one
    // behind the far pole, the one just behind the near pole; the one beside
    // the pillar; the four behind the posts' edges.
    cv::Vec3d spheres[kSpheres];
    hallscene::Box columns[kColumns]; // the column, the pillar
    Rod poles[kPoles];                // the two poles, the four posts

    // What the unit ray meets first, without noise.
    Hit hit(const cv::Vec3d &d) const
    {
        Hit h;
        h.range = kWall / std::max(1e-9, std::hypot(d[0], d[1]));
        if (d[2] < 0) {
            h.range = std::min(h.range, kFloor / d[2]);
        } else if (d[2] > 0) {
            h.range = std::min(h.range, kCeiling / d[2]);
        }
        const auto take = [&h](double t, Kind kind, int index) {
            if (t > 0 && t < h.range) {
                h = Hit{kind, index, t};
            }
        };
        for (int i = 0; i < kSpheres; ++i) {
            take(featurefixture::hitSphere(d, spheres[i], kSphereRadius), Kind::Sphere, i);
            take(hitRod(d, spheres[i][0], spheres[i][1], kPostRadius, kFloor, spheres[i][2]), Kind::Post, i);
        }
        for (const hallscene::Box &column : columns) {
            take(column.hit(d), Kind::Column, -1);
        }
        for (const Rod &pole : poles) {
            take(hitRod(d, pole.foot[0], pole.foot[1], pole.radius, kFloor, kCeiling), Kind::Pole, -1);
        }
        return h;
    }
};

// The azimuth (degrees) of the vertical plane through the scanner that
// passes the centre of a sphere at azimuthDeg, distance away, offset metres
// towards larger azimuths.
inline double edgeAzimuth(double azimuthDeg, double distance, double offset)
{
    return azimuthDeg + std::asin(offset / distance) * 180.0 / M_PI;
}

// The spheres at azimuths 55, 75, 95, 125 and 110 degrees. The column's
// near face is 1.3 m from the scanner, square to the line of sight, and its
// left edge lies on the line to the third sphere's centre. The poles stand
// on the lines to the centres of the fourth and the fifth sphere, the
// second with its axis 5 cm in front of that sphere's near surface. The
// sphere at 145 degrees has the pillar on its side of larger azimuths, the
// pillar's near face square to the line of sight along its edge, which
// passes 0.52 radii from the sphere's centre: 18 % of the disc shows. The
// spheres at 160, 170, 180 and 190 degrees have a post on that side, its
// axis 1 m nearer the scanner than the sphere's centre and its edge 0.01,
// 0.26, 0.37 and 0.50 radii from the centre: about 50, 30, 19 and 11 % of
// the disc's inner part (0.8 radius) shows.
inline Field makeField()
{
    Field f;
    f.spheres[0] = towards(55.0, 1.5, kSphereHeight);
    f.spheres[1] = towards(75.0, 5.5, kSphereHeight);
    f.spheres[2] = towards(95.0, 5.3, kSphereHeight);
    f.spheres[3] = towards(125.0, 4.4, kSphereHeight);
    f.spheres[4] = towards(110.0, 4.3, kSphereHeight);
    const double half = 0.1;
    // The box's local x runs along the line of sight; its side at local
    // y = -half contains that line.
    const cv::Vec3d side = towards(95.0 + 90.0, 1.0);
    f.columns[0] = hallscene::Box{towards(95.0, 1.3 + half) - half * side,
                                  cv::Vec3d(half, half, (kCeiling - kFloor) / 2.0), 95.0 * M_PI / 180.0};
    f.poles[0] = Rod{towards(125.0, 2.2, kFloor), kPoleRadius};
    f.poles[1] = Rod{towards(110.0, 4.3 - kSphereRadius - 0.05, kFloor), kPoleRadius};

    f.spheres[5] = towards(145.0, 5.3, kSphereHeight);
    const double pillar = 0.3;
    const double edge = edgeAzimuth(145.0, 5.3, -0.52 * kSphereRadius);
    f.columns[1] = hallscene::Box{towards(edge, 3.0 + pillar) + pillar * towards(edge + 90.0, 1.0),
                                  cv::Vec3d(pillar, pillar, (kCeiling - kFloor) / 2.0), edge * M_PI / 180.0};
    const double postRadius = 0.1;
    const double offsets[] = {0.0125, -0.255, -0.365, -0.5};
    for (int i = 0; i < 4; ++i) {
        const double azimuth = 160.0 + 10.0 * i;
        f.spheres[6 + i] = towards(azimuth, 4.4, kSphereHeight);
        const double axis = edgeAzimuth(azimuth, 4.4, offsets[i] * kSphereRadius) +
                            std::asin(postRadius / 3.4) * 180.0 / M_PI;
        f.poles[2 + i] = Rod{towards(axis, 3.4, kFloor), postRadius};
    }
    return f;
}

// The field written as a panorama of the given columns (rows half as
// many), points with sigma of noise along their rays; only the blocks
// around the spheres (azimuth 45 to 200 degrees, polar angles 80 to 140
// degrees) are written.
inline featurefixture::Scene fieldScene(const Field &field, int columns, double sigma)
{
    const int rows = columns / 2;
    return featurefixture::rangeScene(
        columns, sigma, [field](const cv::Vec3d &d) { return field.hit(d).range; }, int(45.0 / 360.0 * columns),
        int(200.0 / 360.0 * columns), int(80.0 / 180.0 * rows), int(140.0 / 180.0 * rows));
}

} // namespace postscene
