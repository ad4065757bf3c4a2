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
// sight. Further round still stand what a part of a disc can be taken for
// wrongly: a 60 and a 65 mm ball 4.4 m away, each showing a fifth of its
// disc beside a post 1 m in front; a 60 mm ball, a 72.5 mm sphere and two
// horizontal pipes of 145 and 139.7 mm diameter 4.7 m away, each behind a
// 25 mm vertical slit between two plates 1 m in front; and a box 4.9 m away
// whose face is seen 78 degrees from its normal. Ray-cast at the pixel
// directions of a panorama grid (z up, the scanner at the origin) with
// noise along each ray, as a scanner measures range.

#include "FeatureScanFixture.h"
#include "SphereHallScene.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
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

// Columns, pillars, plates and the grazing boxes are boxes, poles and posts
// in front of spheres vertical rods, pipes horizontal rods.
enum class Kind { Sphere, Post, Column, Pole, Plate, Pipe, Box, Background };

// What a ray meets first; index names the sphere of a Sphere or a Post, the
// pipe of a Pipe and the face of a Box (hallscene::Box::face, plus 6 for the
// second box).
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

// A horizontal round rod: its axis's middle, the axis's unit direction, its
// radius and its half length.
struct Pipe {
    cv::Vec3d middle;
    cv::Vec3d axis;
    double radius;
    double half;

    // Distance along the unit ray from the origin to the outside of its
    // mantle; kNone on a miss.
    double hit(const cv::Vec3d &d) const
    {
        // The ray and the middle across the axis.
        const cv::Vec3d dd = d - d.dot(axis) * axis;
        const cv::Vec3d m = -middle - (-middle).dot(axis) * axis;
        const double a = dd.dot(dd);
        const double b = 2.0 * dd.dot(m);
        const double c = m.dot(m) - radius * radius;
        const double disc = b * b - 4.0 * a * c;
        if (a <= 0 || disc < 0) {
            return kNone;
        }
        const double t = (-b - std::sqrt(disc)) / (2.0 * a);
        return t > 0 && std::abs((t * d - middle).dot(axis)) <= half ? t : kNone;
    }
};

struct Field {
    static constexpr int kSpheres = 14;
    static constexpr int kColumns = 2;
    static constexpr int kPlates = 8;
    static constexpr int kPoles = 8;
    static constexpr int kPipes = 2;
    static constexpr int kBoxes = 2;
    // The open spheres at 1.5 and 5.5 m, the one behind the column, the one
    // behind the far pole, the one just behind the near pole; the one beside
    // the pillar; the four behind the posts' edges; the 60 and the 65 mm ball
    // beside a post; the 60 mm ball and the 72.5 mm sphere behind a slit.
    cv::Vec3d spheres[kSpheres];
    double radii[kSpheres];
    hallscene::Box columns[kColumns]; // the column, the pillar
    hallscene::Box plates[kPlates];   // the slits' plates, two each
    Rod poles[kPoles];                // the two poles, the six posts
    Pipe pipes[kPipes];               // the 145 and the 139.7 mm pipe
    hallscene::Box boxes[kBoxes];     // seen at a grazing angle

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
            take(featurefixture::hitSphere(d, spheres[i], radii[i]), Kind::Sphere, i);
            take(hitRod(d, spheres[i][0], spheres[i][1], kPostRadius, kFloor, spheres[i][2]), Kind::Post, i);
        }
        for (const hallscene::Box &column : columns) {
            take(column.hit(d), Kind::Column, -1);
        }
        for (const hallscene::Box &plate : plates) {
            take(plate.hit(d), Kind::Plate, -1);
        }
        for (const Rod &pole : poles) {
            take(hitRod(d, pole.foot[0], pole.foot[1], pole.radius, kFloor, kCeiling), Kind::Pole, -1);
        }
        for (int i = 0; i < kPipes; ++i) {
            take(pipes[i].hit(d), Kind::Pipe, i);
        }
        for (int b = 0; b < kBoxes; ++b) {
            const double onBox = boxes[b].hit(d);
            if (onBox > 0 && onBox < h.range) {
                h = Hit{Kind::Box, 6 * b + boxes[b].face(d * onBox), onBox};
            }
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
// the disc's inner part (0.8 radius) shows. The 60 and the 65 mm ball, at
// 215 and 230 degrees, have such a post on that side with its edge 0.37 of
// their radius from their centre. The 60 mm ball and the 72.5 mm sphere at
// 245 and 260 degrees and the pipes at 275 and 290 degrees, their axes
// square to the line of sight, lie 4.7 m away, 1 m behind two plates that
// leave a vertical slit of 25 mm about the line to their centre or axis.
// The boxes at 310 and 300 degrees, their tops 1.1 and 0.8 m below the
// scanner, show the face the line of sight meets 4.9 and 5.3 m away 78
// degrees from its normal, on the side of smaller azimuths, and the face
// beside it nearly square to the line of sight.
inline Field makeField()
{
    Field f;
    std::fill(std::begin(f.radii), std::end(f.radii), kSphereRadius);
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

    const double balls[] = {0.06, 0.065};
    for (int i = 0; i < 2; ++i) {
        const double azimuth = 215.0 + 15.0 * i;
        f.spheres[10 + i] = towards(azimuth, 4.4, kSphereHeight);
        f.radii[10 + i] = balls[i];
        const double axis =
            edgeAzimuth(azimuth, 4.4, offsets[2] * balls[i]) + std::asin(postRadius / 3.4) * 180.0 / M_PI;
        f.poles[6 + i] = Rod{towards(axis, 3.4, kFloor), postRadius};
    }
    const double slitDistance = 4.7;
    const double slit = 0.025;
    const double plateHalf = 0.005, plateWidth = 0.2;
    const auto slitAt = [&](int index, double azimuth) {
        const cv::Vec3d across = towards(azimuth + 90.0, 1.0);
        const cv::Vec3d middle = towards(azimuth, slitDistance - 1.0 + plateHalf);
        for (const double side : {-1.0, 1.0}) {
            f.plates[2 * index + (side > 0 ? 1 : 0)] =
                hallscene::Box{middle + side * (slit / 2.0 + plateWidth) * across,
                               cv::Vec3d(plateHalf, plateWidth, (kCeiling - kFloor) / 2.0), azimuth * M_PI / 180.0};
        }
    };
    f.spheres[12] = towards(245.0, slitDistance, kSphereHeight);
    f.radii[12] = 0.06;
    slitAt(0, 245.0);
    f.spheres[13] = towards(260.0, slitDistance, kSphereHeight);
    slitAt(1, 260.0);
    const double pipeRadii[] = {0.0725, 0.06985};
    for (int i = 0; i < 2; ++i) {
        const double azimuth = 275.0 + 15.0 * i;
        f.pipes[i] =
            Pipe{towards(azimuth, slitDistance, kSphereHeight), towards(azimuth + 90.0, 1.0), pipeRadii[i], 0.6};
        slitAt(2 + i, azimuth);
    }
    // A box's own x axis points 78 degrees from the line of sight back to
    // the scanner; its +x face's middle lies on that line.
    const struct {
        double azimuth, distance, top;
    } boxes[] = {{310.0, 4.9, -1.1}, {300.0, 5.3, -0.8}};
    for (int b = 0; b < Field::kBoxes; ++b) {
        const double yaw = (boxes[b].azimuth - 180.0 - 78.0) * M_PI / 180.0;
        const cv::Vec3d boxHalf(0.3, 0.4, (boxes[b].top - kFloor) / 2.0);
        const cv::Vec3d normal(std::cos(yaw), std::sin(yaw), 0.0);
        f.boxes[b] = hallscene::Box{towards(boxes[b].azimuth, boxes[b].distance) - boxHalf[0] * normal, boxHalf, yaw};
    }
    return f;
}

// The field written as a panorama of the given columns (rows half as
// many), points with sigma of noise along their rays; only the blocks
// around the spheres and the box (azimuth 45 to 320 degrees, polar angles
// 80 to 140 degrees) are written.
inline featurefixture::Scene fieldScene(const Field &field, int columns, double sigma)
{
    const int rows = columns / 2;
    return featurefixture::rangeScene(
        columns, sigma, [field](const cv::Vec3d &d) { return field.hit(d).range; }, int(45.0 / 360.0 * columns),
        int(320.0 / 360.0 * columns), int(80.0 / 180.0 * rows), int(140.0 / 180.0 * rows));
}

} // namespace postscene
