#pragma once

#include <QByteArray>

#include <opencv2/core.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

// A sparse survey as PTX files from other programs give it: 15 x 71 = 1,065
// points on a coarse grid in world coordinates (hundreds of kilometres from
// the origin) under an identity header, spread over about 3.4 km x 4.6 km and
// 180 m of height. The ground rises from 406.6 m to 526.6 m, a small hill
// of three points reaches 551 m, and two points stand 33 and 35 m above
// that (583.73 m and 586.38 m), as masts or pylons do. No two points are
// closer than about 60 m. The converter's tests and its benchmark use it.
namespace sparsesurvey {

constexpr int kCols = 15;
constexpr int kRows = 71;

// The points in the order of the file (column by column, each column's rows
// from the first), to the millimetre.
inline std::vector<cv::Vec3d> points()
{
    std::vector<cv::Vec3d> out;
    out.reserve(std::size_t(kCols) * kRows);
    for (int c = 0; c < kCols; ++c) {
        for (int r = 0; r < kRows; ++r) {
            const double x = 635620.0 + c * (3363.0 / (kCols - 1)) + 6.0 * std::sin(1.7 * r + 0.3 * c);
            const double y = 848900.0 + r * (4635.0 / (kRows - 1)) + 4.0 * std::cos(0.9 * c + 0.4 * r);
            double z = 406.6 + 60.0 * (1.0 + std::sin(0.45 * c + 0.3) * std::cos(0.09 * r));
            if (c == 3 && r >= 60 && r <= 62) {
                z = r == 60 ? 551.0 : r == 61 ? 548.2 : 545.5;
            }
            if (c == 11 && r == 20) {
                z = 583.73;
            }
            if (c == 11 && r == 21) {
                z = 586.38;
            }
            // To the millimetre, as the file gives them.
            const auto mm = [](double v) { return std::round(v * 1000.0) / 1000.0; };
            out.emplace_back(mm(x), mm(y), mm(z));
        }
    }
    return out;
}

// The same number of points as real surveys of that kind give them: placed
// uniformly at random (seeded, the same points on every system) over the
// same 3,363 m x 4,635 m, the ground between 406 m and 500 m, and two of
// them at 583.73 m and 586.38 m; each with an RGB colour, the two highest
// in near-white colours as real surveys give them (kNearWhite). Uniform placement
// leaves most points alone in their tile of a standard view, and a few
// points close together, which the grid never has.
struct ColoredPoint {
    cv::Vec3d position;
    cv::Vec3b rgb;
};
// The points of randomColoredPoints() in near-white colours, and those colours.
constexpr std::size_t kNearWhite[2] = {300, 301};
inline cv::Vec3b nearWhiteColor(int k)
{
    return k == 0 ? cv::Vec3b(241, 234, 243) : cv::Vec3b(228, 211, 221);
}
inline std::vector<ColoredPoint> randomColoredPoints(std::uint32_t seed = 1065)
{
    std::mt19937 random(seed);
    // A uniform number in [0, 1) from the generator's 32 bits, the same
    // everywhere (the standard's distributions are not).
    const auto uniform = [&random]() { return double(random()) / 4294967296.0; };
    const auto mm = [](double v) { return std::round(v * 1000.0) / 1000.0; };
    std::vector<ColoredPoint> out(std::size_t(kCols) * kRows);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double x = 635620.0 + 3363.0 * uniform();
        const double y = 848900.0 + 4635.0 * uniform();
        double z = 406.0 + 94.0 * uniform();
        if (i == 300) {
            z = 583.73;
        }
        if (i == 301) {
            z = 586.38;
        }
        out[i].position = cv::Vec3d(mm(x), mm(y), mm(z));
        const std::uint32_t rgb = random();
        out[i].rgb = cv::Vec3b(std::uint8_t(rgb), std::uint8_t(rgb >> 8), std::uint8_t(rgb >> 16));
        for (int k = 0; k < 2; ++k) {
            if (i == kNearWhite[k]) {
                out[i].rgb = nearWhiteColor(k);
            }
        }
    }
    return out;
}

// A PTX file's columns, rows and identity header (scanner at the origin,
// identity axes and transform).
inline QByteArray header()
{
    return QByteArray::number(kCols) + '\n' + QByteArray::number(kRows) +
           "\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n";
}

// The PTX text: the header, then each point with an intensity.
inline QByteArray ptx()
{
    QByteArray text = header();
    int k = 0;
    for (const cv::Vec3d &p : points()) {
        text += QByteArray::number(p[0], 'f', 3) + ' ' + QByteArray::number(p[1], 'f', 3) + ' ' +
                QByteArray::number(p[2], 'f', 3) + ' ' + QByteArray::number(0.2 + 0.6 * ((k++ * 37) % 100) / 100.0, 'f', 3) +
                '\n';
    }
    return text;
}

// The random coloured survey as PTX text: the same header, then each point
// with an intensity and its red, green and blue.
inline QByteArray randomColoredPtx(std::uint32_t seed = 1065)
{
    QByteArray text = header();
    int k = 0;
    for (const ColoredPoint &p : randomColoredPoints(seed)) {
        for (int a = 0; a < 3; ++a) {
            text += QByteArray::number(p.position[a], 'f', 3) + ' ';
        }
        text += QByteArray::number(0.2 + 0.6 * ((k++ * 37) % 100) / 100.0, 'f', 3);
        for (int a = 0; a < 3; ++a) {
            text += ' ' + QByteArray::number(int(p.rgb[a]));
        }
        text += '\n';
    }
    return text;
}

} // namespace sparsesurvey

// The survey with some of its points far off: n points of its east column
// (grid places farPlace(0), farPlace(1), ...) moved 5 km east, beyond the
// rest by more than the survey's size, as a survey with a few stray returns
// or mistyped coordinates gives them.
namespace sparsesurvey {

// The index in points() of the k-th point moved (k < 71).
inline std::size_t farPlace(int k)
{
    const int r = (7 + 13 * k) % kRows;
    return std::size_t(kCols - 1) * kRows + std::size_t(r);
}

inline std::vector<cv::Vec3d> pointsWithFarEast(int n)
{
    std::vector<cv::Vec3d> out = points();
    for (int k = 0; k < n; ++k) {
        out[farPlace(k)][0] += 5000.0;
    }
    return out;
}

// The PTX text of the given points of the grid (in the order of points()),
// as ptx() writes it.
inline QByteArray ptxOf(const std::vector<cv::Vec3d> &pts)
{
    QByteArray text = QByteArray::number(kCols) + '\n' + QByteArray::number(kRows) +
                      "\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n";
    int k = 0;
    for (const cv::Vec3d &p : pts) {
        text += QByteArray::number(p[0], 'f', 3) + ' ' + QByteArray::number(p[1], 'f', 3) + ' ' +
                QByteArray::number(p[2], 'f', 3) + ' ' + QByteArray::number(0.2 + 0.6 * ((k++ * 37) % 100) / 100.0, 'f', 3) +
                '\n';
    }
    return text;
}

} // namespace sparsesurvey
