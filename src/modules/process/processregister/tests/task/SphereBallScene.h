#pragma once

// Balls as a terrestrial scanner sees them where a 145 mm reference sphere
// is looked for: balls of 67.5 to 77.5 mm radius (and a 72.5 mm sphere
// among them) 4 m from the scanner, 1 m below it, without a stand, one row
// in the open and one row each beside a post of 10 cm radius 1 m in front
// whose edge runs 0.37 radii from the ball's centre (about a fifth of the
// disc shows); and four 72.5 mm half-spheres, each flush with a wall panel
// 4.1 m away seen head on, its centre on the panel's plane. The floor lies 1.5 m below the
// scanner, the walls of the room 12 m away. Ray-cast at the pixel
// directions of a panorama grid (z up, the scanner at the origin) with
// noise along each ray, as a scanner measures range.

#include "SpherePostScene.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ballscene {

using postscene::kNone;

// The radii of the balls, the candidate's among them.
constexpr double kBallRadii[] = {0.0675, 0.07, 0.071, 0.0725, 0.074, 0.075, 0.0775};
constexpr int kBalls = int(sizeof(kBallRadii) / sizeof(kBallRadii[0]));
constexpr double kDistance = 4.0;
constexpr double kPostRadius = 0.1;
constexpr double kPostAhead = 1.0;
// The post's edge, seen from the scanner, runs this many radii beside the
// ball's centre (on the side of smaller azimuths).
constexpr double kPostEdge = -0.365;

constexpr double kHalfSphereRadius = 0.0725;
constexpr double kWallDistance = 4.1;

enum class Kind { Ball, Post, HalfSphere, Wall, Background };

struct Hit {
    Kind kind = Kind::Background;
    int index = -1; // the ball of a Ball or a Post
    double range = kNone;
};

struct Ball {
    cv::Vec3d centre;
    double radius;
    bool post; // a post stands in front of it
    postscene::Rod rod;
};

struct Scene {
    std::vector<Ball> balls;
    // The half-spheres' centres, each on the near face of its wall panel.
    std::vector<cv::Vec3d> halfSpheres;
    std::vector<hallscene::Box> walls;

    // What the unit ray meets first, without noise.
    Hit hit(const cv::Vec3d &d) const
    {
        Hit h;
        h.range = postscene::kWall / std::max(1e-9, std::hypot(d[0], d[1]));
        if (d[2] < 0) {
            h.range = std::min(h.range, postscene::kFloor / d[2]);
        }
        const auto take = [&h](double t, Kind kind, int index) {
            if (t > 0 && t < h.range) {
                h = Hit{kind, index, t};
            }
        };
        for (int i = 0; i < int(balls.size()); ++i) {
            take(featurefixture::hitSphere(d, balls[size_t(i)].centre, balls[size_t(i)].radius), Kind::Ball, i);
            if (balls[size_t(i)].post) {
                const postscene::Rod &rod = balls[size_t(i)].rod;
                take(postscene::hitRod(d, rod.foot[0], rod.foot[1], rod.radius, postscene::kFloor, 1.5), Kind::Post,
                     i);
            }
        }
        for (int i = 0; i < int(walls.size()); ++i) {
            take(walls[size_t(i)].hit(d), Kind::Wall, i);
            // The half of the sphere in front of the wall's plane.
            const cv::Vec3d &centre = halfSpheres[size_t(i)];
            const double s = featurefixture::hitSphere(d, centre, kHalfSphereRadius);
            if (s > 0 && (s * d - centre).dot(-centre / cv::norm(centre)) >= 0.0) {
                take(s, Kind::HalfSphere, i);
            }
        }
        return h;
    }
};

// The balls in the open at azimuths 50 to 122 degrees, those beside a post
// at 150 to 222 degrees (both 12 degrees apart, radii in kBallRadii's
// order), the half-spheres at 270 to 300 degrees (a little more than 10
// degrees apart, so that each sits at another phase of a 0.125 degree
// grid) at the scanner's height, each on a wall panel 0.6 m wide and 0.1 m
// thick from the floor to 0.5 m above the scanner.
inline Scene makeScene()
{
    Scene scene;
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < kBalls; ++i) {
            const double azimuth = (row == 0 ? 50.0 : 150.0) + 12.0 * i;
            Ball ball{postscene::towards(azimuth, kDistance, postscene::kSphereHeight), kBallRadii[i], row == 1, {}};
            if (ball.post) {
                const double axis = postscene::edgeAzimuth(azimuth, kDistance, kPostEdge * ball.radius) +
                                    std::asin(kPostRadius / (kDistance - kPostAhead)) * 180.0 / M_PI;
                ball.rod = postscene::Rod{postscene::towards(axis, kDistance - kPostAhead, postscene::kFloor),
                                          kPostRadius};
            }
            scene.balls.push_back(ball);
        }
    }
    for (const double azimuth : {270.0, 280.04, 290.09, 300.13}) {
        scene.halfSpheres.push_back(postscene::towards(azimuth, kWallDistance, 0.0));
        const cv::Vec3d half(0.05, 0.3, (0.5 - postscene::kFloor) / 2.0);
        scene.walls.push_back(
            hallscene::Box{postscene::towards(azimuth, kWallDistance + half[0]), half, azimuth * M_PI / 180.0});
    }
    return scene;
}

// The scene written as a panorama of the given columns (rows half as
// many), points with sigma of noise along their rays; only the blocks
// around the balls and the wall (azimuth 45 to 310 degrees, polar angles
// 80 to 110 degrees) are written.
inline featurefixture::Scene panorama(const Scene &scene, int columns, double sigma)
{
    const int rows = columns / 2;
    return featurefixture::rangeScene(
        columns, sigma, [scene](const cv::Vec3d &d) { return scene.hit(d).range; }, int(45.0 / 360.0 * columns),
        int(310.0 / 360.0 * columns), int(80.0 / 180.0 * rows), int(110.0 / 180.0 * rows));
}

} // namespace ballscene
