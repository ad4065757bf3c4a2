#pragma once

// Helpers shared by the benchmarks that need a scan on disk: a synthetic
// scan container with its index written once into a temporary folder, and
// the process's peak resident set.

#include "block/ScanLineBlock.h"
#include "elements/ElementScan.h"
#include "index/ZRDx.h"
#include "writer/ZRDWriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <opencv2/core.hpp>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace kvbench {

// Resets the peak resident set, so peakRssMB() measures from here on.
inline void resetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

inline double peakRssMB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0.0;
}

// The shape of a synthetic scan: a rows x cols grid of blocks of block x
// block samples on a wavy sphere around the scanner (range base + wave *
// cos(3 phi) sin(theta) with Gaussian noise), one sample in 50 a hole.
struct SyntheticScan {
    int rows;
    int cols;
    int block;
    double baseRange;
    double waveRange;
    double noise;
    // Added to the reflectance as a uniform draw in [0, reflJitter); 0 for none.
    int reflJitter;
};

inline std::shared_ptr<zrd::ScanLineBlock> makeBlock(const SyntheticScan &scan, int r0, int c0)
{
    const int n = scan.block;
    auto b = std::make_shared<zrd::ScanLineBlock>();
    b->startRow = r0;
    b->endRow = r0 + n - 1;
    b->startCol = c0;
    b->endCol = c0 + n - 1;
    b->X.create(n, n);
    b->Y.create(n, n);
    b->Z.create(n, n);
    b->refl.create(n, n);
    b->valid.create(n, n);
    b->color.create(n, n);
    cv::RNG rng(uint64(r0) * 131 + c0);
    for (int r = 0; r < n; ++r) {
        const double theta = CV_PI * (r0 + r + 0.5) / scan.rows;
        for (int c = 0; c < n; ++c) {
            const double phi = 2 * CV_PI * (c0 + c) / scan.cols;
            const double range =
                scan.baseRange + scan.waveRange * std::cos(3 * phi) * std::sin(theta) + rng.gaussian(scan.noise);
            const bool hole = rng.uniform(0, 50) == 0;
            b->X(r, c) = range * std::sin(theta) * std::cos(phi);
            b->Y(r, c) = range * std::sin(theta) * std::sin(phi);
            b->Z(r, c) = range * std::cos(theta);
            b->valid(r, c) = hole ? 0 : 1;
            b->refl(r, c) = uchar(120 + 60 * std::sin(phi * 5) + (scan.reflJitter ? rng.uniform(0, scan.reflJitter) : 0));
            b->color(r, c) = cv::Vec3b(uchar(100 + r % 50), uchar(80 + c % 90), b->refl(r, c));
        }
    }
    return b;
}

// The scan container "scan.zrd" and its index "project.zrdx", written once.
struct ScanFiles {
    QTemporaryDir dir;
    std::shared_ptr<zrd::ZRDx> index;
    bool ok = false;
    explicit ScanFiles(const SyntheticScan &scan)
    {
        zrd::ZRDWriter w(2.0f, 9);
        if (!w.createNewZRDFile(dir.path() + "/scan.zrd", false))
            return;
        for (int r = 0; r < scan.rows; r += scan.block)
            for (int c = 0; c < scan.cols; c += scan.block)
                if (w.writeScanLineBlock(makeBlock(scan, r, c)) < 0)
                    return;
        if (!w.close())
            return;
        QFile file(dir.path() + "/project.zrdx");
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE ZRDX>\n<ZRDX version=\"1.0\">\n<Scans>"
                              "<Scan id=\"1\"><FilePath type=\"zrd\">scan.zrd</FilePath><Name>scan</Name>"
                              "<RowCount>")
                   + QByteArray::number(scan.rows) + "</RowCount><ColCount>" + QByteArray::number(scan.cols)
                   + "</ColCount><DataTypes><Data type=\"points\"/>"
                     "<Data type=\"reflection\"/><Data type=\"color\"/><Data type=\"valid\"/></DataTypes>"
                     "</Scan></Scans>\n</ZRDX>\n");
        file.close();
        index = std::make_shared<zrd::ZRDx>(dir.path() + "/project.zrdx");
        ok = true;
    }
};

// Scan 1 of the written index as a scan element of the scan's grid.
inline std::shared_ptr<ElementScan> scanElement(const ScanFiles &files, const SyntheticScan &scan)
{
    auto element = std::make_shared<ElementScan>();
    element->setZRDx(files.index);
    element->setScanID(1);
    element->setPanoRows(scan.rows);
    element->setPanoCols(scan.cols);
    return element;
}

} // namespace kvbench
