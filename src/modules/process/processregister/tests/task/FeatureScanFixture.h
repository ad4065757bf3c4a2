#pragma once

// Scans of small synthetic scenes for the feature fits: a panorama grid
// whose pixel (row r, column c) looks along azimuth (c + 0.5) / columns * 2pi
// and polar angle (r + 0.5) / rows * pi, written block by block (only the
// blocks asked for) with the container writer and listed in a scan index.

#include "ScanFixture.h"

#include <QString>

#include <cmath>
#include <functional>
#include <memory>
#include <random>

namespace featurefixture {

struct Scene {
    scanfixture::ScanSpec spec;
    // Reflectance of a pixel (the fixture's pattern when unset).
    std::function<uchar(int, int)> refl;
    // Whether the block starting at (row, column) is written.
    std::function<bool(int, int)> writeBlock = [](int, int) { return true; };
};

using scanfixture::hitSphere;
using scanfixture::rayOf;

// A reproducible normal deviate per pixel.
inline double pixelNoise(int row, int col, double sigma, unsigned salt = 0)
{
    std::mt19937 gen(unsigned(row) * 100003u + unsigned(col) * 7u + salt);
    std::normal_distribution<double> n(0.0, sigma);
    return n(gen);
}

// A panorama of the given columns (rows half as many, blocks of 60 x 60, no
// colour) whose pixel sees range(direction) along its ray, with sigma of
// noise along it; only the blocks that overlap columns [c0, c1) and rows
// [r0, r1) are written.
inline Scene rangeScene(int columns, double sigma, std::function<double(const cv::Vec3d &)> range, int c0, int c1,
                        int r0, int r1)
{
    constexpr int kBlock = 60;
    Scene scene;
    auto &s = scene.spec;
    s.cols = columns;
    s.rows = columns / 2;
    s.blockRows = kBlock;
    s.blockCols = kBlock;
    s.color = false;
    s.invalid = [](int, int) { return false; };
    const auto grid = s;
    s.point = [range = std::move(range), grid, sigma](int r, int c) {
        const cv::Vec3d d = rayOf(grid, r, c);
        return d * (range(d) + pixelNoise(r, c, sigma));
    };
    scene.writeBlock = [=](int r, int c) { return r + kBlock > r0 && r < r1 && c + kBlock > c0 && c < c1; };
    return scene;
}

inline bool writeScene(const QString &path, const Scene &scene)
{
    const scanfixture::ScanSpec &s = scene.spec;
    zrd::ZRDWriter w(s.version, 3);
    if (!w.createNewZRDFile(path, false))
        return false;
    for (int r = 0; r < s.rows; r += s.blockRows) {
        for (int c = 0; c < s.cols; c += s.blockCols) {
            if (!scene.writeBlock(r, c))
                continue;
            const int rows = std::min(s.blockRows, s.rows - r);
            const int cols = std::min(s.blockCols, s.cols - c);
            auto block = scanfixture::makeBlock(s, r, c, rows, cols);
            if (scene.refl && !block->refl.empty()) {
                for (int y = 0; y < rows; ++y)
                    for (int x = 0; x < cols; ++x)
                        block->refl(y, x) = scene.refl(r + y, c + x);
            }
            if (w.writeScanLineBlock(block) < 0)
                return false;
        }
    }
    return w.close();
}

// "scan.zrd" and "project.zrdx" in dir; the scan element (id 1) on the index.
inline std::shared_ptr<ElementScan> makeSceneScan(const QString &dir, const Scene &scene)
{
    if (!writeScene(dir + QStringLiteral("/scan.zrd"), scene))
        return nullptr;
    return scanfixture::indexScan(dir, scene.spec);
}

} // namespace featurefixture
