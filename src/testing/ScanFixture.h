#pragma once

// Synthetic spherical scans written with the container writer and listed in
// a scan index, for the image-cache import and the level-of-detail tests.

#include "block/ScanLineBlock.h"
#include "defs/ElementTypes.h"
#include "elements/ElementScan.h"
#include "index/ZRDx.h"
#include "writer/ZRDWriter.h"

#include <QFile>
#include <QString>

#include <cmath>
#include <functional>
#include <memory>

namespace scanfixture {

struct ScanSpec {
    int rows = 60;
    int cols = 80;
    int blockRows = 30;
    int blockCols = 40;
    bool refl = true;
    bool color = true;
    bool points = true;
    // Whether the index lists the points (the container holds them anyway).
    bool listPoints = true;
    float version = 2.0f;
    double range = 10.0;
    // A sample whose function gives true is invalid (its coordinates are
    // left non-zero in the container).
    std::function<bool(int, int)> invalid = [](int r, int c) { return (r * 7 + c * 3) % 13 == 0; };
    // Coordinates of a sample; the default is a sphere of the range.
    std::function<cv::Vec3d(int, int)> point;
};

// The unit direction of a panorama position: azimuth (col + 0.5) / columns
// * 2pi, polar angle (row + 0.5) / rows * pi.
inline cv::Vec3d rayOf(const ScanSpec &s, double row, double col)
{
    const double theta = (row + 0.5) / s.rows * M_PI;
    const double phi = (col + 0.5) / s.cols * 2.0 * M_PI;
    return {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
}

// Distance along the unit ray d to the sphere (centre c, radius r); -1 on a
// miss.
inline double hitSphere(const cv::Vec3d &d, const cv::Vec3d &c, double r)
{
    const double b = d.dot(c);
    const double disc = b * b - c.dot(c) + r * r;
    return disc < 0 ? -1.0 : b - std::sqrt(disc);
}

inline cv::Vec3d spherePoint(const ScanSpec &s, int r, int c)
{
    const double theta = (r + 0.5) / s.rows * M_PI;
    const double phi = (c + 0.5) / s.cols * 2.0 * M_PI;
    return {s.range * std::sin(theta) * std::cos(phi), s.range * std::sin(theta) * std::sin(phi),
            s.range * std::cos(theta)};
}

inline std::shared_ptr<zrd::ScanLineBlock> makeBlock(const ScanSpec &s, int r0, int c0, int rows, int cols)
{
    auto b = std::make_shared<zrd::ScanLineBlock>();
    b->startRow = r0;
    b->endRow = r0 + rows - 1;
    b->startCol = c0;
    b->endCol = c0 + cols - 1;
    b->scanRows = s.rows;
    b->scanCols = s.cols;
    b->valid.create(rows, cols);
    if (s.points) {
        b->X.create(rows, cols);
        b->Y.create(rows, cols);
        b->Z.create(rows, cols);
    }
    if (s.refl)
        b->refl.create(rows, cols);
    if (s.color)
        b->color.create(rows, cols);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const int gr = r0 + r, gc = c0 + c;
            b->valid(r, c) = s.invalid(gr, gc) ? 0 : 1;
            if (s.points) {
                const cv::Vec3d p = s.point ? s.point(gr, gc) : spherePoint(s, gr, gc);
                b->X(r, c) = p[0];
                b->Y(r, c) = p[1];
                b->Z(r, c) = p[2];
            }
            if (s.refl)
                b->refl(r, c) = uchar((gr * 13 + gc * 5) & 0xFF);
            if (s.color)
                b->color(r, c) = cv::Vec3b(uchar(gr), uchar(gc), uchar(gr ^ gc));
        }
    }
    return b;
}

inline bool writeContainer(const QString &path, const ScanSpec &s)
{
    zrd::ZRDWriter w(s.version, 9);
    if (!w.createNewZRDFile(path, false))
        return false;
    for (int r = 0; r < s.rows; r += s.blockRows) {
        for (int c = 0; c < s.cols; c += s.blockCols) {
            const int rows = std::min(s.blockRows, s.rows - r);
            const int cols = std::min(s.blockCols, s.cols - c);
            if (w.writeScanLineBlock(makeBlock(s, r, c, rows, cols)) < 0)
                return false;
        }
    }
    return w.close();
}

// The index text of one scan with id 1 in file "scan.zrd".
inline QByteArray indexText(const ScanSpec &s)
{
    QByteArray types;
    if (s.points && s.listPoints)
        types += "<Data type=\"points\"/>";
    if (s.refl)
        types += "<Data type=\"reflection\"/>";
    if (s.color)
        types += "<Data type=\"color\"/>";
    types += "<Data type=\"valid\"/>";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE ZRDX>\n<ZRDX version=\"1.0\">\n<Scans>"
           "<Scan id=\"1\" uuid=\"{11111111-2222-3333-4444-555555555555}\" datatype=\"rectlinear\">"
           "<FilePath type=\"zrd\">scan.zrd</FilePath><Name>scan</Name>"
           "<RowCount>" + QByteArray::number(s.rows) + "</RowCount><ColCount>" + QByteArray::number(s.cols) +
           "</ColCount><DataTypes>" + types + "</DataTypes></Scan></Scans>\n</ZRDX>\n";
}

// Writes "project.zrdx" for the "scan.zrd" already in dir and returns the
// scan element (id 1) attached to the index; null on failure.
inline std::shared_ptr<ElementScan> indexScan(const QString &dir, const ScanSpec &s)
{
    QFile file(dir + QStringLiteral("/project.zrdx"));
    if (!file.open(QIODevice::WriteOnly) || file.write(indexText(s)) < 0)
        return nullptr;
    file.close();
    auto index = std::make_shared<zrd::ZRDx>(dir + QStringLiteral("/project.zrdx"));
    auto scan = std::make_shared<ElementScan>();
    // Callers that dispatch on the element type (the sphere fit) see a scan.
    scan->setType(qvdefs::TYPE_SCAN);
    scan->setZRDx(index);
    scan->setScanID(1);
    scan->setPanoRows(s.rows);
    scan->setPanoCols(s.cols);
    return scan;
}

// Writes "scan.zrd" and "project.zrdx" into dir and returns the scan element
// (id 1) attached to the index; null on failure.
inline std::shared_ptr<ElementScan> makeScan(const QString &dir, const ScanSpec &s)
{
    if (!writeContainer(dir + QStringLiteral("/scan.zrd"), s))
        return nullptr;
    return indexScan(dir, s);
}

} // namespace scanfixture
