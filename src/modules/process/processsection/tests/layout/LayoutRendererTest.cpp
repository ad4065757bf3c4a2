#include "layout/LayoutFileWriter.h"
#include "layout/LayoutJobFile.h"
#include "layout/LayoutRenderer.h"
#include "layout/SheetRaster.h"

#include "FileFaults.h"
#include "MemoryFaults.h"
#include "PythonWith.h"
#include "TestEnv.h"
#include "cache/CacheTestHelpers.h"
#include "task/PanoTestScans.h"

#include "block/ScanLineBlock.h"
#include "container/ChunkData.h"
#include "container/ChunkRectlinLayer.h"
#include "defs/ElementTypes.h"
#include "defs/EnumTexts.h"
#include "defs/SheetTypes.h"
#include "elements/ElementBaseSection.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "elements/annotation/HeightPointGeometry.h"
#include "index/ZRDx.h"
#include "io/QdimFile.h"
#include "memory/AvailableMemory.h"
#include "layout/KvoFileHandler.h"
#include "reader/ZRDReader.h"
#include "writer/ZRDWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <opencv2/imgcodecs.hpp>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <system_error>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <zlib.h>

namespace kvt_layout_LayoutRendererTest {

namespace {

constexpr quint64 kAllSheets =
    qvdefs::SHEET_LAYOUT | qvdefs::SHEET_REFLECTIVITY | qvdefs::SHEET_COLOR | qvdefs::SHEET_ELEVATION;

struct Box {
    double u0, u1, v0, v1, d0, d1;
};

// A layout element looking along direction (1 top, 16 front, 4 left) with
// the view's depth shifted by shift and the box given in view coordinates.
std::shared_ptr<ElementBaseSection> section(int direction, double shift, const Box &b, double res, double width)
{
    auto s = std::make_shared<ElementBaseSection>();
    s->setType(qvdefs::TYPE_SECTION);
    s->setProjection(direction == qvdefs::PROJECTION_TOP ? qvdefs::PROJECTION_FRONT : qvdefs::PROJECTION_TOP);
    cv::Mat_<double> view = qvdefs::getProjectionMotion(direction).clone();
    view(2, 3) = shift;
    s->setProjectM(view);
    s->setViewProjection(direction);
    s->setViewMatrix(view);
    const cv::Mat_<double> back = view.inv();
    const double uc = (b.u0 + b.u1) / 2, vc = (b.v0 + b.v1) / 2, dc = (b.d0 + b.d1) / 2;
    const double faces[8][3] = {{0, 0, 0},    {0, 0, 0},    {b.u1, vc, dc}, {b.u0, vc, dc},
                                {uc, b.v1, dc}, {uc, b.v0, dc}, {uc, vc, b.d1}, {uc, vc, b.d0}};
    for (int k = 2; k <= 7; ++k) {
        s->handles.insert(k, cv::Mat(back * (cv::Mat_<double>(4, 1) << faces[k][0], faces[k][1], faces[k][2], 1.0)));
    }
    s->setTileRes(res);
    s->setImgTileSize(width);
    s->setSheetTypes(kAllSheets);
    return s;
}

// The room project is made once per test program (running the converter is
// most of a test's time); every test works on its own copy, as several of
// them damage scans or write views next to them.
const QString &roomTemplate()
{
    static QTemporaryDir dir;
    static const QString made = [] {
        const QString python = kvtest::pythonWith(QStringLiteral("sys"));
        if (python.isEmpty() || !dir.isValid()) {
            return QString();
        }
        panotest::run(python, {QStringLiteral(KV_ROOM_PROJECT_SCRIPT), QStringLiteral(KV_ZRDCONVERTER_BIN), dir.path(),
                               QStringLiteral("Room"), QStringLiteral("240")});
        return QFileInfo::exists(dir.path() + QStringLiteral("/Room_PointCloud/Room.zrdx")) ? dir.path() : QString();
    }();
    return made;
}

bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        const bool copied = it.fileInfo().isDir()
                                ? QDir().mkpath(target)
                                : QDir().mkpath(QFileInfo(target).path()) && QFile::copy(source, target);
        if (!copied) {
            return false;
        }
    }
    return true;
}

struct RoomScans {
    QTemporaryDir dir;
    std::shared_ptr<zrd::ZRDx> index;

    RoomScans()
    {
        const QString &made = roomTemplate();
        if (made.isEmpty() || !copyTree(made, dir.path())) {
            return;
        }
        const QString path = dir.path() + QStringLiteral("/Room_PointCloud/Room.zrdx");
        if (QFileInfo::exists(path)) {
            index = std::make_shared<zrd::ZRDx>(path);
        }
    }
};

// One sheet of a layout file put together from its tiles as the readers take
// them: tile column and row from the corners after the projection matrix.
struct ReadSheet {
    cv::Mat image;          // rows top first
    qint64 col0 = 0, row0 = 0; // global pixel index of the lower left pixel
    int px = 0;
};

ReadSheet readSheet(const QString &kvo, quint64 kind, int cvType)
{
    ReadSheet out;
    KvoFileHandler layout;
    EXPECT_TRUE(layout.readKVOXMLFile(kvo));
    EXPECT_TRUE(layout.setActiveSheetType(kind));
    int u = 0, v = 0;
    layout.getTileSize(u, v);
    const double width = layout.getTileWidth();
    out.px = int(std::lround(width / layout.getResolution()));
    const cv::Mat_<double> P = layout.getProjectionMatrix();
    struct Placed {
        int c, r;
        QString path;
    };
    QList<QPair<int, Placed>> tiles; // by id
    int cmin = std::numeric_limits<int>::max(), rmin = cmin;
    for (int id : layout.getGridTileIds()) {
        cv::Mat_<double> lb, ru, lu, rb;
        EXPECT_TRUE(layout.getTileCorners(id, lb, ru, lu, rb));
        const cv::Mat_<double> s = P * lb;
        const double cu = s(0) / width, cv_ = s(1) / width;
        // Corners lie on multiples of the tile width.
        EXPECT_NEAR(cu, std::round(cu), 1e-9);
        EXPECT_NEAR(cv_, std::round(cv_), 1e-9);
        EXPECT_NEAR(cv::Mat_<double>(P * ru)(0) - s(0), width, 1e-9);
        tiles.append({id, {int(std::lround(cu)), int(std::lround(cv_)), layout.getTileFilePath(id, true)}});
        cmin = std::min(cmin, tiles.last().second.c);
        rmin = std::min(rmin, tiles.last().second.r);
        // Only tiles with an image are listed.
        EXPECT_FALSE(tiles.last().second.path.isEmpty()) << id;
    }
    EXPECT_LE(tiles.size(), u * v);
    // Ids run column by column, rows from the bottom, from the grid's first
    // column and row (each holds a listed tile).
    for (const auto &tile : qAsConst(tiles)) {
        EXPECT_EQ(tile.second.c - cmin, tile.first / v);
        EXPECT_EQ(tile.second.r - rmin, tile.first % v);
    }
    out.col0 = qint64(cmin) * out.px;
    out.row0 = qint64(rmin) * out.px;
    const bool elevation = kind == qvdefs::SHEET_ELEVATION;
    out.image = cv::Mat(v * out.px, u * out.px, cvType,
                        elevation ? cv::Scalar(std::numeric_limits<double>::quiet_NaN()) : cv::Scalar::all(255));
    for (const auto &tile : qAsConst(tiles)) {
        const Placed &t = tile.second;
        if (t.path.isEmpty()) {
            continue;
        }
        cv::Mat data;
        if (elevation) {
            EXPECT_TRUE(cv::LoadBlockQuantization(t.path, data)) << t.path.toStdString();
            data.setTo(std::numeric_limits<double>::quiet_NaN(), data == LayoutFileWriter::noDataElevation());
        } else {
            data = cv::imread(t.path.toStdString(), cv::IMREAD_UNCHANGED);
        }
        EXPECT_EQ(data.type(), cvType) << t.path.toStdString();
        EXPECT_EQ(data.size(), cv::Size(out.px, out.px)) << t.path.toStdString();
        if (data.type() != cvType || data.size() != cv::Size(out.px, out.px)) {
            continue;
        }
        const int x = (t.c - cmin) * out.px;
        const int y = (v - 1 - (t.r - rmin)) * out.px;
        data.copyTo(out.image(cv::Rect(x, y, out.px, out.px)));
    }
    return out;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Every file and folder below folder, hidden ones too, with the bytes of the
// files: what a render that does not complete must leave as it was.
std::map<QString, QByteArray> snapshot(const QString &folder)
{
    std::map<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        entries[path.mid(folder.size())] = it.fileInfo().isDir() ? QByteArray("<folder>") : kvtest::readAll(path);
    }
    return entries;
}

// What differs between two snapshots: entries added (+), gone (-) and
// changed (*); empty when they are the same.
std::string changes(const std::map<QString, QByteArray> &before, const std::map<QString, QByteArray> &after)
{
    QStringList out;
    for (const auto &entry : after) {
        const auto was = before.find(entry.first);
        if (was == before.end()) {
            out << QLatin1Char('+') + entry.first;
        } else if (was->second != entry.second) {
            out << QLatin1Char('*') + entry.first;
        }
    }
    for (const auto &entry : before) {
        if (!after.count(entry.first)) {
            out << QLatin1Char('-') + entry.first;
        }
    }
    return out.join(QLatin1Char(' ')).toStdString();
}

// The files a layout file names (tiles of every sheet, and its preview),
// all of which must exist.
QStringList namedFiles(const QString &kvo)
{
    QStringList files;
    KvoFileHandler layout;
    EXPECT_TRUE(layout.readKVOXMLFile(kvo));
    for (const quint64 kind : {quint64(qvdefs::SHEET_LAYOUT), quint64(qvdefs::SHEET_REFLECTIVITY),
                               quint64(qvdefs::SHEET_COLOR), quint64(qvdefs::SHEET_ELEVATION)}) {
        if (!layout.isSheetTypeAvailable(kind)) {
            continue;
        }
        EXPECT_TRUE(layout.setActiveSheetType(kind));
        for (int id : layout.getGridTileIds()) {
            const QString path = layout.getTileFilePath(id, true);
            if (!path.isEmpty()) {
                EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
                files << QFileInfo(path).absoluteFilePath();
            }
        }
        if (kind == qvdefs::SHEET_LAYOUT) {
            const QString thumbnail = layout.getThumbnail(true);
            EXPECT_TRUE(QFileInfo(thumbnail).isFile()) << thumbnail.toStdString();
            files << QFileInfo(thumbnail).absoluteFilePath();
        }
    }
    files.sort();
    return files;
}

// A wall seen from the front in the national grid (sheet coordinates in the
// millions of metres) on a slope of depths: every pixel of a 0.6 x 0.3 m
// patch gets a point at the raster's own resolution.
std::unique_ptr<SheetRaster> farWall(double resolution)
{
    auto raster = std::make_unique<SheetRaster>(resolution, 40, false);
    const double u0 = 2600123.25, v0 = 1200456.5;
    const int columns = int(std::lround(0.6 / resolution)), rows = int(std::lround(0.3 / resolution));
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j) {
            const double u = (i + 0.5) * resolution, v = (j + 0.5) * resolution;
            raster->add(u0 + u, v0 + v, float(402.5 + 0.3 * u - 0.2 * v), uchar((7 * i + 3 * j) % 251), nullptr, 0);
        }
    }
    return raster;
}

LayoutFileWriter::Sheet frontSheet()
{
    LayoutFileWriter::Sheet sheet;
    sheet.view = qvdefs::getProjectionMotion(qvdefs::PROJECTION_FRONT).clone();
    sheet.viewDirection = qvdefs::PROJECTION_FRONT;
    sheet.sheets = qvdefs::SHEET_LAYOUT | qvdefs::SHEET_REFLECTIVITY | qvdefs::SHEET_ELEVATION;
    sheet.elementXml = "<Element/>";
    return sheet;
}

// Bytes the files below folder take on a file system of 4 KiB blocks.
qint64 blockBytes(const QString &folder)
{
    qint64 bytes = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += (it.fileInfo().size() + 4095) / 4096 * 4096;
    }
    return bytes;
}

// Every valid point of a scan in container coordinates: x, y, z and
// reflectivity one after the other.
std::vector<double> scanPoints(zrd::ZRDx &index, qint64 id)
{
    std::vector<double> points;
    zrd::ZRDReader reader;
    EXPECT_TRUE(reader.open(index.getScanFilePath(id)));
    int rows = 0, cols = 0;
    reader.getBlockExtent(rows, cols);
    for (int col = 0; col < cols;) {
        int last = col;
        for (int row = 0; row < rows;) {
            const auto B = reader.getZRDBlock(row, col);
            if (!B) {
                break;
            }
            last = std::max(last, B->endCol);
            for (int r = 0; r < B->valid.rows; ++r) {
                for (int c = 0; c < B->valid.cols; ++c) {
                    if (B->valid(r, c)) {
                        points.insert(points.end(), {B->X(r, c), B->Y(r, c), B->Z(r, c),
                                                     B->refl.empty() ? 0.0 : double(B->refl(r, c))});
                    }
                }
            }
            row = B->endRow + 1;
        }
        col = last + 1;
    }
    return points;
}

// Every valid point of every scan in container coordinates with the motion
// from container to each view (the view motion times the scan's pose).
QByteArray scanDump(zrd::ZRDx &index, const QList<cv::Mat_<double>> &views)
{
    QByteArray out;
    auto put = [&](const void *p, size_t n) { out.append(static_cast<const char *>(p), int(n)); };
    for (qint64 id : index.getScanIDs()) {
        const cv::Mat_<double> pose = index.getScanMotion(id, index.getProjectMotion());
        const std::vector<double> points = scanPoints(index, id);
        const qint64 header[2] = {qint64(points.size() / 4), qint64(views.size())};
        put(header, sizeof header);
        for (const cv::Mat_<double> &view : views) {
            const cv::Mat_<double> m = view * pose;
            for (int r = 0; r < 3; ++r) {
                put(m[r], 4 * sizeof(double));
            }
        }
        put(points.data(), points.size() * sizeof(double));
    }
    return out;
}

// One scan inside a closed hall with a pillar, the scanner standing far
// from the origin: the hall spans x -8..8, y -4..6, z -1.5..2.5 around the
// scanner and the pillar x -1..1, y 2..3 at full height. Rays run over a
// full sphere in 0.25 degree steps; the near wall of the front view
// (y = -4) is 4 m from the scanner. With color the scan also has a colour
// layer; with pointReflectivity every point gets a reflectivity of its own
// (instead of one per surface), which its colour repeats in the third
// channel.
struct ClosedHall {
    static constexpr double kHall[6] = {-8.0, 8.0, -4.0, 6.0, -1.5, 2.5};
    static constexpr double kPillar[4] = {-1.0, 1.0, 2.0, 3.0};
    static constexpr int kRows = 720, kCols = 1440, kBlock = 240;
    static constexpr uchar kNearWall = 200, kPillarRefl = 60, kOther = 120;
    cv::Vec3d station{350.0, 1250.0, 40.0};

    QTemporaryDir dir;
    std::shared_ptr<zrd::ZRDx> index;

    // The first surface along unit direction d from the scanner, and its
    // reflectivity.
    static double hit(const cv::Vec3d &d, uchar &refl)
    {
        double t = std::numeric_limits<double>::max();
        int wall = -1;
        for (int a = 0; a < 3; ++a) {
            if (std::abs(d[a]) > 1e-12) {
                const int side = d[a] > 0 ? 1 : 0;
                const double ta = kHall[2 * a + side] / d[a];
                if (ta < t) {
                    t = ta;
                    wall = 2 * a + side;
                }
            }
        }
        refl = wall == 2 ? kNearWall : kOther;
        // The pillar's box in x and y (slab test).
        double t0 = 0.0, t1 = t;
        for (int a = 0; a < 2; ++a) {
            if (std::abs(d[a]) < 1e-12) {
                if (kPillar[2 * a] > 0.0 || kPillar[2 * a + 1] < 0.0) {
                    t0 = t1 + 1.0;
                }
                continue;
            }
            double lo = kPillar[2 * a] / d[a], hi = kPillar[2 * a + 1] / d[a];
            if (lo > hi) {
                std::swap(lo, hi);
            }
            t0 = std::max(t0, lo);
            t1 = std::min(t1, hi);
        }
        if (t0 <= t1 && t0 > 0.0) {
            refl = kPillarRefl;
            return t0;
        }
        return t;
    }

    explicit ClosedHall(bool color = false, bool pointReflectivity = false,
                        const cv::Vec3d &at = cv::Vec3d(350.0, 1250.0, 40.0))
        : station(at)
    {
        const QString container = dir.path() + QStringLiteral("/hall.zrd");
        zrd::ZRDWriter w(2.0f, 9);
        if (!w.createNewZRDFile(container, false)) {
            return;
        }
        for (int r0 = 0; r0 < kRows; r0 += kBlock) {
            for (int c0 = 0; c0 < kCols; c0 += kBlock) {
                auto b = std::make_shared<zrd::ScanLineBlock>();
                b->startRow = r0;
                b->endRow = r0 + kBlock - 1;
                b->startCol = c0;
                b->endCol = c0 + kBlock - 1;
                b->X.create(kBlock, kBlock);
                b->Y.create(kBlock, kBlock);
                b->Z.create(kBlock, kBlock);
                b->refl.create(kBlock, kBlock);
                b->valid.create(kBlock, kBlock);
                if (color) {
                    b->color.create(kBlock, kBlock);
                }
                for (int r = 0; r < kBlock; ++r) {
                    const double theta = CV_PI * (r0 + r + 0.5) / kRows;
                    for (int c = 0; c < kBlock; ++c) {
                        const double phi = 2 * CV_PI * (c0 + c + 0.5) / kCols;
                        const cv::Vec3d d(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                                          std::cos(theta));
                        const cv::Vec3d p = hit(d, b->refl(r, c)) * d;
                        b->X(r, c) = p[0];
                        b->Y(r, c) = p[1];
                        b->Z(r, c) = p[2];
                        b->valid(r, c) = 1;
                        if (pointReflectivity) {
                            b->refl(r, c) = uchar(((r0 + r) * 37 + (c0 + c) * 101) % 251 + 1);
                        }
                        if (color) {
                            b->color(r, c) = cv::Vec3b(uchar(r0 + r), uchar(c0 + c), b->refl(r, c));
                        }
                    }
                }
                if (w.writeScanLineBlock(b) < 0) {
                    return;
                }
            }
        }
        if (!w.close()) {
            return;
        }
        const QByteArray entry = "<Scan id=\"0\"><FilePath type=\"zrd\">hall.zrd</FilePath><Name>hall</Name>"
                                 "<Motion>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</Motion><RowCount>" +
                                 QByteArray::number(kRows) + "</RowCount><ColCount>" + QByteArray::number(kCols) +
                                 "</ColCount><PointCount>" + QByteArray::number(qint64(kRows) * kCols) +
                                 "</PointCount><DataTypes><Data type=\"points\"/><Data type=\"reflection\"/>" +
                                 QByteArray(color ? "<Data type=\"color\"/>" : "") +
                                 "<Data type=\"valid\"/></DataTypes></Scan>";
        if (!writeFile(dir.path() + QStringLiteral("/hall.zrdx"),
                       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE ZRDX>\n<ZRDX version=\"1.0\">\n"
                       "<Scans>" + entry + "</Scans>\n</ZRDX>\n")) {
            return;
        }
        index = std::make_shared<zrd::ZRDx>(dir.path() + QStringLiteral("/hall.zrdx"));
        cv::Mat_<double> pose = cv::Mat_<double>::eye(4, 4);
        for (int a = 0; a < 3; ++a) {
            pose(a, 3) = station[a];
        }
        index->setStatus(0, zrd::ZRDxBase::STATUS_EXTERN);
        index->setScanMotion(0, pose);
    }
};

} // namespace

// The front view of a closed hall seen from outside: where the points of
// the near wall are sparser than the pixels, their footprints must hide
// the pillar and the far wall behind it. Every pixel of the wall in front
// of the pillar shows the wall at its depth and reflectivity: there the
// wall's points lie at most 2.2 pixels apart and their footprints reach
// one pixel to each side, so that no pixel is left to what lies behind.
// Also where the hall stands at georeferenced coordinates (a northing of
// 5.4 million metres is the front view's depth), to the millimetre.
TEST(LayoutRendererTest, AFrontViewOfAClosedHallShowsTheNearWallSolid)
{
  for (const cv::Vec3d &station : {cv::Vec3d(350.0, 1250.0, 40.0), cv::Vec3d(512345.678, 5402345.321, 312.45)}) {
    SCOPED_TRACE(station);
    ClosedHall hall(false, false, station);
    ASSERT_TRUE(hall.index) << "the hall scan was not written";
    const cv::Vec3d &s = hall.station;
    const double res = 0.01;
    // Front: u = x, v = z, depth = -y; the box holds the whole hall.
    const Box box{s[0] - 8.5, s[0] + 8.5, s[2] - 2.0, s[2] + 3.0, -(s[1] + 6.5), -(s[1] - 4.5)};
    auto element = section(qvdefs::PROJECTION_FRONT, 0.0, box, res, 1.0);
    element->setSheetTypes(qvdefs::SHEET_LAYOUT | qvdefs::SHEET_REFLECTIVITY | qvdefs::SHEET_ELEVATION);
    const QString kvo = hall.dir.path() + QStringLiteral("/views/Front.kvo");
    LayoutRenderer renderer(hall.index);
    const LayoutRenderer::Result result = renderer.render({{element, kvo}});
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    const ReadSheet elev = readSheet(kvo, qvdefs::SHEET_ELEVATION, CV_64FC1);
    const ReadSheet refl = readSheet(kvo, qvdefs::SHEET_REFLECTIVITY, CV_8UC1);
    ASSERT_EQ(elev.image.size(), refl.image.size());

    // The wall 2 m to each side of the pillar's middle and 0.9 m above and
    // below the scanner: the pillar stands behind all of it at full height.
    const double nearWallDepth = -(s[1] + ClosedHall::kHall[2]);
    const qint64 c0 = qint64(std::floor((s[0] - 2.0) / res)), c1 = qint64(std::floor((s[0] + 2.0) / res));
    const qint64 r0 = qint64(std::floor((s[2] - 0.9) / res)), r1 = qint64(std::floor((s[2] + 0.9) / res));
    int pixels = 0, wall = 0, empty = 0;
    for (qint64 row = r0; row <= r1; ++row) {
        for (qint64 col = c0; col <= c1; ++col) {
            const int x = int(col - elev.col0), y = elev.image.rows - 1 - int(row - elev.row0);
            ASSERT_TRUE(x >= 0 && x < elev.image.cols && y >= 0 && y < elev.image.rows);
            const double d = elev.image.at<double>(y, x);
            ++pixels;
            if (std::isnan(d)) {
                ++empty;
            } else if (std::abs(d - nearWallDepth) < 0.0015 && refl.image.at<uchar>(y, x) == ClosedHall::kNearWall) {
                ++wall;
            }
        }
    }
    EXPECT_EQ(empty, 0);
    EXPECT_EQ(wall, pixels) << "of " << pixels << " wall pixels " << pixels - wall - empty << " show what stands behind";
  }
}

// Samples carry their colour when a scan has one: the same scan with and
// without a colour layer gives the same reflectivity and elevation sheets,
// in large tiles (cut into several cells) and in small ones (where
// footprints reach across), and every pixel of the colour sheet has the
// colour of the point its reflectivity comes from.
TEST(LayoutRendererTest, SheetsDoNotDependOnWhetherTheScansHaveColour)
{
    ClosedHall plain(false, true), colored(true, true);
    ASSERT_TRUE(plain.index && colored.index) << "the hall scans were not written";
    const cv::Vec3d &s = plain.station;
    const struct {
        const char *name;
        int direction;
        Box box;
        double width;
    } cases[] = {
        {"Front", qvdefs::PROJECTION_FRONT, {s[0] - 8.5, s[0] + 8.5, s[2] - 2.0, s[2] + 3.0, -(s[1] + 6.5), -(s[1] - 4.5)}, 12.0},
        {"Top", qvdefs::PROJECTION_TOP, {s[0] - 8.5, s[0] + 8.5, s[1] - 4.5, s[1] + 6.5, s[2] - 2.0, s[2] + 1.0}, 0.37},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReadSheet sheets[2][2];
        ClosedHall *halls[2] = {&plain, &colored};
        for (int k = 0; k < 2; ++k) {
            auto element = section(c.direction, 0.0, c.box, 0.01, c.width);
            element->setSheetTypes(kAllSheets);
            const QString kvo = halls[k]->dir.path() + QStringLiteral("/views/%1.kvo").arg(c.name);
            LayoutRenderer renderer(halls[k]->index);
            const LayoutRenderer::Result result = renderer.render({{element, kvo}});
            ASSERT_TRUE(result.ok) << result.error.toStdString();
            sheets[k][0] = readSheet(kvo, qvdefs::SHEET_REFLECTIVITY, CV_8UC1);
            sheets[k][1] = readSheet(kvo, qvdefs::SHEET_ELEVATION, CV_64FC1);
        }
        const ReadSheet color = readSheet(halls[1]->dir.path() + QStringLiteral("/views/%1.kvo").arg(c.name),
                                          qvdefs::SHEET_COLOR, CV_8UC3);
        ASSERT_EQ(color.image.size(), sheets[1][0].image.size());
        cv::Mat third;
        cv::extractChannel(color.image, third, 2);
        const cv::Mat filled = sheets[1][1].image == sheets[1][1].image;
        EXPECT_EQ(cv::countNonZero((third != sheets[1][0].image) & filled), 0);
        for (int kind = 0; kind < 2; ++kind) {
            const ReadSheet &a = sheets[0][kind], &b = sheets[1][kind];
            ASSERT_EQ(a.col0, b.col0);
            ASSERT_EQ(a.row0, b.row0);
            ASSERT_EQ(a.image.size(), b.image.size());
            // NaN (no point) compares unequal: compare the filled pixels and
            // where they are.
            const cv::Mat filledA = a.image == a.image, filledB = b.image == b.image;
            EXPECT_EQ(cv::countNonZero(filledA != filledB), 0);
            EXPECT_GT(cv::countNonZero(filledA), 100000);
            cv::Mat diff;
            cv::absdiff(a.image, b.image, diff);
            diff.setTo(0, ~filledA);
            EXPECT_EQ(cv::norm(diff, cv::NORM_INF), 0.0);
        }
    }
}

// The top view cut below 2 m (floor, table, pillar, walls) and a front view
// behind the room's middle plane, at 2 cm pixels in 1.6 m tiles so that the
// room spans several tiles; both read back through the layout file handler
// and compared with numpy's rasterisation of the same points.
TEST(LayoutRendererTest, SheetsMatchANumpyRasterisationOfTheScans)
{
    const QString python = kvtest::pythonWith(QStringLiteral("numpy"));
    if (python.isEmpty()) {
        GTEST_SKIP() << "python3 with numpy is not installed";
    }
    RoomScans room;
    ASSERT_TRUE(room.index) << "the room scans were not made";
    const QString out = room.dir.path() + QStringLiteral("/views");
    ASSERT_TRUE(QDir().mkpath(out));

    struct ViewCase {
        const char *name;
        int direction;
        double shift;
        Box box;
    };
    // Top: depth z - 1.5, cut at 2 m; front: depth -y, the half y >= 0.
    const ViewCase cases[] = {{"Top", qvdefs::PROJECTION_TOP, -1.5, {-6.0, 6.0, -4.0, 4.0, -1.6, 0.5}},
                              {"Front", qvdefs::PROJECTION_FRONT, 0.0, {-6.0, 6.0, -0.5, 3.5, -4.0, 0.0}}};
    QList<LayoutRenderer::View> views;
    QList<cv::Mat_<double>> motions;
    for (const ViewCase &c : cases) {
        auto element = section(c.direction, c.shift, c.box, 0.02, 1.6);
        views.append({element, out + QStringLiteral("/%1.kvo").arg(c.name)});
        motions.append(element->getProjectM());
    }
    LayoutRenderer renderer(room.index);
    const LayoutRenderer::Result result = renderer.render(views);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_GT(result.points, 0);

    ASSERT_TRUE(writeFile(out + QStringLiteral("/scans.bin"), scanDump(*room.index, motions)));
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(cases[k].name);
        const QString kvo = views[k].layoutPath;
        const ReadSheet elev = readSheet(kvo, qvdefs::SHEET_ELEVATION, CV_64FC1);
        const ReadSheet grey = readSheet(kvo, qvdefs::SHEET_LAYOUT, CV_8UC1);
        const ReadSheet refl = readSheet(kvo, qvdefs::SHEET_REFLECTIVITY, CV_8UC1);
        ASSERT_EQ(elev.image.size(), grey.image.size());
        ASSERT_EQ(elev.col0, grey.col0);
        ASSERT_EQ(elev.row0, grey.row0);
        // Without colour the layout sheet is the reflectivity.
        EXPECT_EQ(cv::norm(grey.image, refl.image, cv::NORM_INF), 0.0);

        const Box &b = cases[k].box;
        const QString config = QStringLiteral("0.02 %1 %2 %3 %4 %5 %6 %7 %8 %9 %10")
                                   .arg(b.u0, 0, 'g', 17)
                                   .arg(b.u1, 0, 'g', 17)
                                   .arg(b.v0, 0, 'g', 17)
                                   .arg(b.v1, 0, 'g', 17)
                                   .arg(b.d0, 0, 'g', 17)
                                   .arg(b.d1, 0, 'g', 17)
                                   .arg(elev.col0)
                                   .arg(elev.row0)
                                   .arg(elev.image.cols)
                                   .arg(elev.image.rows);
        ASSERT_TRUE(writeFile(out + QStringLiteral("/view%1.txt").arg(k), config.toUtf8()));
        ASSERT_TRUE(writeFile(out + QStringLiteral("/view%1_elev.bin").arg(k),
                              QByteArray(elev.image.ptr<char>(), int(elev.image.total() * elev.image.elemSize()))));
        ASSERT_TRUE(writeFile(out + QStringLiteral("/view%1_grey.bin").arg(k),
                              QByteArray(grey.image.ptr<char>(), int(grey.image.total()))));

        QProcess reference;
        reference.start(python, {QStringLiteral(KV_TEST_DATA_DIR "/layout/data/raster_reference.py"), out,
                                 QString::number(k)});
        ASSERT_TRUE(reference.waitForFinished(120000));
        ASSERT_EQ(reference.exitCode(), 0) << reference.readAllStandardError().toStdString();
        const QStringList lines = QString::fromUtf8(reference.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QMap<QString, int> counts;
        for (const QString &line : qAsConst(lines)) {
            counts.insert(line.section(QLatin1Char(' '), 0, 0), line.section(QLatin1Char(' '), 1, 1).toInt());
        }
        EXPECT_GT(counts.value(QStringLiteral("compared")), 5000) << lines.join('\n').toStdString();
        EXPECT_EQ(counts.value(QStringLiteral("outside"), -1), 0);
        EXPECT_EQ(counts.value(QStringLiteral("elevation"), -1), 0);
        EXPECT_EQ(counts.value(QStringLiteral("unexplained"), -1), 0);
        EXPECT_EQ(counts.value(QStringLiteral("grey"), -1), 0);

        // Footprints close more pixels than the points alone.
        EXPECT_GT(cv::countNonZero(elev.image == elev.image), counts.value(QStringLiteral("compared")));
    }

    // The image cache places every tile where the corners say.
    auto layout = std::make_shared<KvoFileHandler>();
    ASSERT_TRUE(layout->readKVOXMLFile(views[0].layoutPath));
    auto cache = cachetest::makeCache();
    ASSERT_TRUE(cache->importKVOFile(layout, qvdefs::SHEET_LAYOUT | qvdefs::SHEET_ELEVATION, true));
    ASSERT_TRUE(layout->setActiveSheetType(qvdefs::SHEET_LAYOUT));
    for (int id : layout->getGridTileIds()) {
        const QString path = layout->getTileFilePath(id, true);
        if (path.isEmpty()) {
            continue;
        }
        cv::Mat_<double> lb, ru, lu, rb;
        ASSERT_TRUE(layout->getTileCorners(id, lb, ru, lu, rb));
        const cv::Mat_<double> s = layout->getProjectionMatrix() * lb;
        const int c = int(std::lround(s(0) / 1.6)), r = int(std::lround(s(1) / 1.6));
        EXPECT_TRUE(cache->hasTile(c, r, qvdefs::SHEET_LAYOUT)) << c << " " << r;
        EXPECT_TRUE(cache->hasTile(c, r, qvdefs::SHEET_ELEVATION)) << c << " " << r;
        auto tile = cachetest::take(*cache, c, r, qvdefs::SHEET_LAYOUT, CV_8UC1);
        ASSERT_TRUE(tile);
        const cv::Mat file = cv::imread(path.toStdString(), cv::IMREAD_UNCHANGED);
        EXPECT_EQ(cv::norm(tile->getData(), file, cv::NORM_INF), 0.0);
        cache->freeTile(c, r, qvdefs::SHEET_LAYOUT);
    }
    // The preview the start page shows.
    EXPECT_FALSE(cv::imread(layout->getThumbnail(true).toStdString()).empty());
}

// A height point placed on a computed top view whose frame is shifted (the
// standard top view of scans that do not stand at height 0) is lifted, as
// the height-point tool does it through the layout's projection matrix, to
// the height of the highest scan point in its pixel (or, at the edge of
// something higher, of a higher point whose footprint hides the pixel).
TEST(LayoutRendererTest, HeightPointsOnAShiftedTopViewGetTheHeightsOfTheScans)
{
    RoomScans room;
    ASSERT_TRUE(room.index) << "the room scans were not made";
    const double res = 0.02;
    const Box box{-6.0, 6.0, -4.0, 4.0, -1.6, 0.5};
    const QString kvo = room.dir.path() + QStringLiteral("/heights/Top.kvo");
    LayoutRenderer renderer(room.index);
    const LayoutRenderer::Result result =
        renderer.render({{section(qvdefs::PROJECTION_TOP, -1.5, box, res, 1.6), kvo}});
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    KvoFileHandler layout;
    ASSERT_TRUE(layout.readKVOXMLFile(kvo));
    const cv::Mat_<double> frame = layout.getProjectionMatrix();
    ASSERT_NE(frame(2, 3), 0.0);
    const ReadSheet elev = readSheet(kvo, qvdefs::SHEET_ELEVATION, CV_64FC1);

    // The highest point of the scans in each pixel of the box, in project
    // coordinates.
    std::map<std::pair<qint64, qint64>, double> highest;
    for (qint64 id : room.index->getScanIDs()) {
        const cv::Mat_<double> pose = room.index->getScanMotion(id, room.index->getProjectMotion());
        const cv::Mat_<double> toView = frame * pose;
        const std::vector<double> points = scanPoints(*room.index, id);
        for (std::size_t k = 0; k + 3 < points.size(); k += 4) {
            const cv::Mat_<double> p = (cv::Mat_<double>(4, 1) << points[k], points[k + 1], points[k + 2], 1.0);
            const cv::Mat_<double> v = toView * p;
            if (v(0) < box.u0 || v(0) > box.u1 || v(1) < box.v0 || v(1) > box.v1 || v(2) < box.d0 || v(2) > box.d1) {
                continue;
            }
            const double z = cv::Mat_<double>(pose * p)(2);
            const auto key = std::make_pair(qint64(std::floor(v(0) / res)), qint64(std::floor(v(1) / res)));
            const auto at = highest.find(key);
            if (at == highest.end() || at->second < z) {
                highest[key] = z;
            }
        }
    }
    ASSERT_GT(highest.size(), 1000u);

    struct Sheet : heightpoint::ElevationSource {
        const ReadSheet &read;
        explicit Sheet(const ReadSheet &r) : read(r) {}
        bool inside(qint64 x, qint64 y) const
        {
            return x >= read.col0 && y >= read.row0 && x < read.col0 + read.image.cols && y < read.row0 + read.image.rows;
        }
        bool hasTileAt(qint64 x, qint64 y) override { return inside(x, y); }
        double pixel(double x, double y, bool &valid) override
        {
            valid = inside(qint64(x), qint64(y));
            if (!valid) {
                return 0.0;
            }
            const double h = read.image.at<double>(int(read.image.rows - 1 - (qint64(y) - read.row0)), int(qint64(x) - read.col0));
            valid = !std::isnan(h);
            return h;
        }
        cv::Mat_<double> window(const QRectF &, bool) override { return cv::Mat_<double>(); }
    } sheet(elev);

    const cv::Mat_<double> back = frame.inv();
    int checked = 0, hidden = 0;
    int step = 0;
    for (const auto &cell : highest) {
        if (++step % 97 != 0) {
            continue;
        }
        // A point above the middle of the pixel, placed in project
        // coordinates.
        const cv::Mat_<double> onSheet =
            (cv::Mat_<double>(4, 1) << (double(cell.first.first) + 0.5) * res, (double(cell.first.second) + 0.5) * res, 0.0, 1.0);
        ElementHeightPoint point;
        point.setLivesProjM(frame.clone());
        point.setInterpolationArea(0.0);
        point.setPoint3d(cv::Mat_<double>(back * onSheet));
        ASSERT_TRUE(heightpoint::elevate(sheet, res, QRectF(), point));
        const double h = point.getPoint3d()(2);
        if (h > cell.second + 0.0006) {
            // The footprint of a higher point nearby (a table's or a
            // pillar's edge) hides the pixel: such a point lies within
            // the largest footprint's reach.
            double nearby = cell.second;
            for (qint64 dx = -16; dx <= 16; ++dx) {
                for (qint64 dy = -16; dy <= 16; ++dy) {
                    const auto at = highest.find({cell.first.first + dx, cell.first.second + dy});
                    if (at != highest.end()) {
                        nearby = std::max(nearby, at->second);
                    }
                }
            }
            EXPECT_LE(h, nearby + 0.0006) << cell.first.first << " " << cell.first.second;
            ++hidden;
        } else {
            EXPECT_NEAR(h, cell.second, 0.0006) << cell.first.first << " " << cell.first.second;
        }
        ++checked;
    }
    EXPECT_GT(checked, 10);
    EXPECT_LT(hidden, checked / 4);
}

// The tiles only store the sheet: the same view in 80 pixel tiles, in 16
// pixel tiles, where most footprints reach into neighbouring tiles, and in
// 600 pixel tiles, whose cells are painted block by block, gives the same
// pixels (ties between equally near points included).
TEST(LayoutRendererTest, PixelsDoNotDependOnTheTileSize)
{
    RoomScans room;
    ASSERT_TRUE(room.index) << "the room scans were not made";
    const Box box{-6.0, 6.0, -4.0, 4.0, -1.6, 0.5};
    const double widths[] = {1.6, 0.32, 12.0};
    constexpr int kWidths = int(sizeof widths / sizeof widths[0]);
    ReadSheet elev[kWidths], grey[kWidths];
    for (int k = 0; k < kWidths; ++k) {
        auto element = section(qvdefs::PROJECTION_TOP, -1.5, box, 0.02, widths[k]);
        element->setSheetTypes(qvdefs::SHEET_LAYOUT | qvdefs::SHEET_ELEVATION);
        const QString kvo = room.dir.path() + QStringLiteral("/tiles%1/Top.kvo").arg(k);
        LayoutRenderer renderer(room.index);
        const LayoutRenderer::Result result = renderer.render({{element, kvo}});
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        elev[k] = readSheet(kvo, qvdefs::SHEET_ELEVATION, CV_64FC1);
        grey[k] = readSheet(kvo, qvdefs::SHEET_LAYOUT, CV_8UC1);
    }
    // Global pixel rectangles (rows from the bottom) and their overlap.
    auto rect = [](const ReadSheet &s) {
        return cv::Rect(int(s.col0), int(s.row0), s.image.cols, s.image.rows);
    };
    for (int k = 1; k < kWidths; ++k) {
        SCOPED_TRACE(widths[k]);
        const cv::Rect common = rect(grey[0]) & rect(grey[k]);
        ASSERT_GT(common.area(), 0);
        auto crop = [&](const ReadSheet &s) {
            const cv::Rect r = rect(s);
            return s.image(cv::Rect(common.x - r.x, r.y + r.height - (common.y + common.height), common.width,
                                    common.height));
        };
        for (int i : {0, k}) {
            // Nothing lies outside the common part.
            EXPECT_EQ(cv::countNonZero(grey[i].image != 255), cv::countNonZero(crop(grey[i]) != 255));
        }
        EXPECT_EQ(cv::norm(crop(grey[0]), crop(grey[k]), cv::NORM_INF), 0.0);
        const cv::Mat e0 = crop(elev[0]), e1 = crop(elev[k]);
        const cv::Mat filled0 = e0 == e0, filled1 = e1 == e1;
        EXPECT_EQ(cv::norm(filled0, filled1, cv::NORM_INF), 0.0);
        EXPECT_GT(cv::countNonZero(filled0), 5000);
        cv::Mat diff;
        cv::absdiff(e0, e1, diff);
        diff.setTo(0.0, ~filled0);
        // Each tile quantises its heights to 1 mm from its own lowest one.
        EXPECT_LE(cv::norm(diff, cv::NORM_INF), 0.0011);
    }
}

// Every pixel of every sheet of the three standard directions, footprints
// and ties included, pinned by a digest of the decoded tiles: the sheets of
// this fixture were checked against the numpy rasterisation and between
// tile sizes above, and any change of the rendering must leave them as
// they are.
TEST(LayoutRendererTest, SheetsStayTheSamePixelForPixel)
{
    RoomScans room;
    ASSERT_TRUE(room.index) << "the room scans were not made";
    struct ViewCase {
        const char *name;
        int direction;
        double shift;
        Box box;
        double width;
        const char *digest;
    };
    const ViewCase cases[] = {
        {"Top", qvdefs::PROJECTION_TOP, -1.5, {-6.0, 6.0, -4.0, 4.0, -1.6, 0.5}, 1.6,
         "77c6aa1399f1f9e5ac458ff1375a289e582018d264396c952ff6d331bad7d74a"},
        {"Front", qvdefs::PROJECTION_FRONT, 0.0, {-6.0, 6.0, -0.5, 3.5, -4.0, 0.0}, 0.32,
         "a83405f766d4b3f9cabbd5cd61b3afe684735bf8b1ff6927bdc1e4677d1ea7f6"},
        {"Left", qvdefs::PROJECTION_LEFT, 0.0, {-6.0, 6.0, -0.5, 3.5, -6.0, 0.0}, 1.0,
         "d78879373acc295c20a70b6f7819a300ceb0242c60ae2651c09690b95f96cb86"},
    };
    QList<LayoutRenderer::View> views;
    for (const ViewCase &c : cases) {
        views.append({section(c.direction, c.shift, c.box, 0.02, c.width),
                      room.dir.path() + QStringLiteral("/pinned/%1.kvo").arg(c.name)});
    }
    LayoutRenderer renderer(room.index);
    const LayoutRenderer::Result result = renderer.render(views);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    const struct {
        quint64 kind;
        int type;
    } sheets[] = {{qvdefs::SHEET_LAYOUT, CV_8UC1}, {qvdefs::SHEET_REFLECTIVITY, CV_8UC1}, {qvdefs::SHEET_ELEVATION, CV_64FC1}};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(cases[k].name);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const auto &sheet : sheets) {
            const ReadSheet read = readSheet(views[k].layoutPath, sheet.kind, sheet.type);
            const qint64 origin[2] = {read.col0, read.row0};
            hash.addData(reinterpret_cast<const char *>(origin), int(sizeof origin));
            ASSERT_TRUE(read.image.isContinuous());
            hash.addData(read.image.ptr<char>(), int(read.image.total() * read.image.elemSize()));
        }
        EXPECT_EQ(hash.result().toHex().toStdString(), cases[k].digest);
    }
}

// The samples are sorted in chunks and painted cell by cell on however many
// threads there are; the files do not depend on how many.
TEST(LayoutRendererTest, FilesDoNotDependOnTheThreadCount)
{
    RoomScans room;
    ASSERT_TRUE(room.index) << "the room scans were not made";
    const int threads = cv::getNumThreads();
    QByteArray files[2];
    const int counts[2] = {1, 6};
    for (int k = 0; k < 2; ++k) {
        cv::setNumThreads(counts[k]);
        auto element = section(qvdefs::PROJECTION_TOP, -1.5, {-6.0, 6.0, -4.0, 4.0, -1.6, 0.5}, 0.02, 0.32);
        element->setSheetTypes(qvdefs::SHEET_LAYOUT | qvdefs::SHEET_ELEVATION);
        const QString folder = room.dir.path() + QStringLiteral("/threads%1").arg(k);
        LayoutRenderer renderer(room.index);
        const LayoutRenderer::Result result = renderer.render({{element, folder + QStringLiteral("/Top.kvo")}});
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        QStringList tiles;
        QDirIterator it(folder + QStringLiteral("/Top_results"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            tiles << it.next().mid(folder.size());
        }
        tiles.sort();
        for (const QString &tile : qAsConst(tiles)) {
            QFile f(folder + tile);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            files[k] += tile.toUtf8() + '\n' + f.readAll();
        }
    }
    cv::setNumThreads(threads);
    EXPECT_GT(files[0].size(), 0);
    EXPECT_TRUE(files[0] == files[1]);
}

TEST(LayoutRendererTest, RefusesViewsItCannotRender)
{
    RoomScans room;
    ASSERT_TRUE(room.index) << "the room scans were not made";
    auto noBox = section(qvdefs::PROJECTION_TOP, 0.0, {-6, 6, -4, 4, -2, 2}, 0.02, 1.6);
    noBox->handles.remove(5);
    auto empty = section(qvdefs::PROJECTION_TOP, 0.0, {100, 110, 100, 110, -2, 2}, 0.02, 1.6);
    auto noResolution = section(qvdefs::PROJECTION_TOP, 0.0, {-6, 6, -4, 4, -2, 2}, 0.0, 1.6);
    const struct {
        const char *name;
        std::shared_ptr<ElementBaseSection> element;
        const char *error;
    } cases[] = {{"no box", noBox, "has no section box"},
                 {"nothing in the box", empty, "no scan point lies inside the box"},
                 {"no resolution", noResolution, "has no usable resolution"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString kvo = room.dir.path() + QStringLiteral("/x/View.kvo");
        LayoutRenderer renderer(room.index);
        const LayoutRenderer::Result result = renderer.render({{c.element, kvo}});
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.error.contains(QLatin1String(c.error))) << result.error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(kvo));
    }
}

TEST(LayoutRendererTest, StopEndsTheRenderWithoutALayoutFile)
{
    RoomScans room;
    ASSERT_TRUE(room.index) << "the room scans were not made";
    const QString kvo = room.dir.path() + QStringLiteral("/x/View.kvo");
    std::atomic<bool> stop{true};
    LayoutRenderer renderer(room.index);
    renderer.setStop(&stop);
    const auto result =
        renderer.render({{section(qvdefs::PROJECTION_TOP, 0.0, {-6, 6, -4, 4, -2, 2}, 0.02, 1.6), kvo}});
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.stopped);
    EXPECT_FALSE(QFileInfo::exists(kvo));
}

// The tiles of a render and the buffers that write them take at most three
// quarters of the memory available: a view whose tiles do not fit ends
// before it is painted, one whose tiles fit but whose writing does not ends
// before any folder or file is made, and with room for a single writer the
// files are those of a render without a bound.
TEST(LayoutRendererTest, SheetsTooLargeForTheMemoryEndTheRenderWithoutAFile)
{
    RoomScans room;
    ASSERT_TRUE(room.index) << "the room scans were not made";
    struct Restore {
        ~Restore() { processmem::setAvailableMemoryOverride(-1); }
    } restore;
    const auto render = [&](const QString &name, qint64 available) {
        processmem::setAvailableMemoryOverride(available);
        auto element = section(qvdefs::PROJECTION_TOP, 0.0, {-6, 6, -4, 4, -2, 2}, 0.02, 1.6);
        LayoutRenderer renderer(room.index);
        return renderer.render({{element, room.dir.path() + QLatin1Char('/') + name + QStringLiteral("/View.kvo")}});
    };
    const auto files = [&](const QString &name) {
        const QString folder = room.dir.path() + QLatin1Char('/') + name;
        QStringList paths;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            paths << it.next().mid(folder.size());
        }
        paths.sort();
        QByteArray all;
        for (const QString &path : qAsConst(paths)) {
            QFile f(folder + path);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            // The layout file and the element copy name their own folder;
            // the images must be the same byte for byte.
            all += path.toUtf8() + '\n' + (path.endsWith(QLatin1String(".png")) || path.endsWith(QLatin1String(".qdim"))
                                                ? f.readAll()
                                                : QByteArray());
        }
        return all;
    };

    const LayoutRenderer::Result free = render(QStringLiteral("free"), -1);
    ASSERT_TRUE(free.ok) << free.error.toStdString();
    const qint64 tiles = qint64(free.peakRasterBytes);
    ASSERT_GT(tiles, 1 << 20);
    // Per pixel of a tile a writer takes at most twelve bytes (grey, colour
    // and eight byte planes); 80 x 80 pixel tiles.
    const qint64 oneWriter = 80 * 80 * 12;
    const auto availableFor = [](qint64 budget) { return budget / 3 * 4 + 8; };
    const struct {
        const char *name;
        qint64 available;
        bool ok;
    } cases[] = {{"tilesDoNotFit", 1 << 20, false},
                 {"writerDoesNotFit", availableFor(tiles + 1000), false},
                 {"oneWriter", availableFor(tiles + oneWriter), true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QLatin1String(c.name);
        const LayoutRenderer::Result result = render(name, c.available);
        EXPECT_EQ(result.ok, c.ok) << result.error.toStdString();
        if (c.ok) {
            EXPECT_EQ(files(name), files(QStringLiteral("free")));
            continue;
        }
        EXPECT_TRUE(result.error.startsWith(QLatin1String("out of memory"))) << result.error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(room.dir.path() + QLatin1Char('/') + name));
    }
}

// The settings a layout file was made with are written after it: a render
// whose layout file cannot be written (here its path is taken by a folder)
// leaves the settings of the earlier render, which tell the job that the
// layout must be made again.
TEST(LayoutRendererTest, TheSettingsFollowTheLayoutFileTheyDescribe)
{
    RoomScans room;
    ASSERT_TRUE(room.index) << "the room scans were not made";
    const QString kvo = room.dir.path() + QStringLiteral("/order/View.kvo");
    const QString settings = room.dir.path() + QStringLiteral("/order/View_info/layout.xml");
    const auto render = [&](double res) {
        LayoutRenderer renderer(room.index);
        return renderer.render({{section(qvdefs::PROJECTION_TOP, 0.0, {-6, 6, -4, 4, -2, 2}, res, 1.6), kvo}});
    };
    const auto bytes = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const LayoutRenderer::Result first = render(0.04);
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    const QByteArray made = bytes(settings);
    ASSERT_TRUE(made.contains("resolution=\"0.04"));

    ASSERT_TRUE(QFile::remove(kvo));
    ASSERT_TRUE(QDir().mkpath(kvo + QStringLiteral("/taken")));
    const LayoutRenderer::Result second = render(0.02);
    EXPECT_FALSE(second.ok);
    EXPECT_TRUE(second.error.contains(kvo)) << second.error.toStdString();
    EXPECT_EQ(bytes(settings), made);
}

// A layout rendered again over a smaller box keeps only the tiles its new
// layout file names: the earlier render's tiles, their world files, and
// what a render that was killed while writing left (tiles, a preview and
// temporary files of a name suffix of its own) go; files of other names in
// the sheet folders stay.
TEST(LayoutRendererTest, ARenderAgainLeavesNoTilesOfTheEarlierOne)
{
    RoomScans room;
    ASSERT_TRUE(room.index) << "the room scans were not made";
    const QString folder = room.dir.path() + QStringLiteral("/again");
    const QString kvo = folder + QStringLiteral("/View.kvo");
    const auto render = [&](const Box &box) {
        auto element = section(qvdefs::PROJECTION_TOP, 0.0, box, 0.02, 0.8);
        element->setSheetTypes(qvdefs::SHEET_LAYOUT | qvdefs::SHEET_ELEVATION);
        LayoutRenderer renderer(room.index);
        return renderer.render({{element, kvo}});
    };
    const auto onDisk = [&](const char *kind) {
        QStringList files =
            QDir(folder + QStringLiteral("/View_results/") + QLatin1String(kind)).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        return files.join(QLatin1Char(' ')).toStdString();
    };
    const auto named = [&](quint64 kind, const QStringList &more = {}) {
        KvoFileHandler layout;
        EXPECT_TRUE(layout.readKVOXMLFile(kvo));
        EXPECT_TRUE(layout.setActiveSheetType(kind));
        QStringList files;
        for (int id : layout.getGridTileIds()) {
            const QString path = layout.getTileFilePath(id, true);
            if (!path.isEmpty()) {
                files << QFileInfo(path).fileName();
            }
        }
        files << more;
        files.sort();
        return files;
    };
    const auto text = [](const QStringList &files) { return files.join(QLatin1Char(' ')).toStdString(); };
    const LayoutRenderer::Result whole = render({-6, 6, -4, 4, -2, 2});
    ASSERT_TRUE(whole.ok) << whole.error.toStdString();
    const int before = named(qvdefs::SHEET_LAYOUT).size();
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/View_results/layout/notes.txt"), "kept"));
    const QString earlierTile = named(qvdefs::SHEET_LAYOUT).first();
    const QString world = QFileInfo(earlierTile).completeBaseName() + QStringLiteral(".pgw");
    for (const QString &left : {QStringLiteral("/View_results/layout/") + world,
                                QStringLiteral("/View_results/layout/t999_1.png"),
                                QStringLiteral("/View_results/elevation/.t3_1.qdim.0123456789ab.tmp"),
                                QStringLiteral("/View_info/thumbnail_1.png")}) {
        ASSERT_TRUE(writeFile(folder + left, "left")) << left.toStdString();
    }

    const LayoutRenderer::Result part = render({-6, 0, -4, 0, -2, 2});
    ASSERT_TRUE(part.ok) << part.error.toStdString();
    EXPECT_LT(named(qvdefs::SHEET_LAYOUT).size(), before);
    EXPECT_FALSE(named(qvdefs::SHEET_LAYOUT).contains(earlierTile));
    EXPECT_EQ(onDisk("layout"), text(named(qvdefs::SHEET_LAYOUT, {QStringLiteral("notes.txt")})));
    EXPECT_EQ(onDisk("elevation"), text(named(qvdefs::SHEET_ELEVATION)));
    KvoFileHandler layout;
    ASSERT_TRUE(layout.readKVOXMLFile(kvo));
    ASSERT_TRUE(layout.setActiveSheetType(qvdefs::SHEET_LAYOUT));
    EXPECT_EQ(kvtest::entriesOf(folder + QStringLiteral("/View_info")),
              QStringList({QStringLiteral("layout.xml"), QFileInfo(layout.getThumbnail(true)).fileName()}));
}

// A stop that comes once the tiles are being written ends the render as
// stopped; OpenCV's own lack of memory, and a thread that cannot start, end
// it with words of ours naming the cause instead of an OpenCV message or
// the end of the process. Either way the earlier layout
// file and its files stay as they were.
TEST(LayoutRendererTest, AStopOrALackOfMemoryWhileWritingKeepsTheEarlierLayout)
{
    RoomScans room;
    ASSERT_TRUE(room.index) << "the room scans were not made";
    const QString folder = room.dir.path() + QStringLiteral("/keep");
    const QString kvo = folder + QStringLiteral("/View.kvo");
    LayoutRenderer first(room.index);
    const LayoutRenderer::Result made =
        first.render({{section(qvdefs::PROJECTION_TOP, 0.0, {-6, 6, -4, 4, -2, 2}, 0.04, 1.6), kvo}});
    ASSERT_TRUE(made.ok) << made.error.toStdString();
    const std::map<QString, QByteArray> before = snapshot(folder);
    enum Fault { Stop, OpenCvMemory, NoThread };
    const struct {
        const char *name;
        Fault fault;
    } cases[] = {{"stopped", Stop}, {"OpenCV out of memory", OpenCvMemory}, {"no thread", NoThread}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> stop{false};
        LayoutRenderer renderer(room.index);
        renderer.setStop(&stop);
        renderer.setProgress([&](const QString &message, qint64, qint64) {
            if (!message.startsWith(QLatin1String("Write"))) {
                return;
            }
            switch (c.fault) {
            case Stop:
                stop = true;
                break;
            case OpenCvMemory:
                cv::error(cv::Error::StsNoMem, "Failed to allocate 32 bytes", "OutOfMemoryError", __FILE__, __LINE__);
                break;
            case NoThread:
                // What std::thread throws when pthread_create fails.
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
        });
        const LayoutRenderer::Result result =
            renderer.render({{section(qvdefs::PROJECTION_TOP, 0.0, {-6, 6, -4, 4, -2, 2}, 0.02, 0.8), kvo}});
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.stopped, c.fault == Stop);
        EXPECT_EQ(result.error.startsWith(QLatin1String("out of memory")), c.fault == OpenCvMemory)
            << result.error.toStdString();
        EXPECT_EQ(result.error.startsWith(QLatin1String("cannot start a thread")), c.fault == NoThread)
            << result.error.toStdString();
        EXPECT_EQ(changes(before, snapshot(folder)), "");
    }
}

// The next scan's container is opened while the one before is painted; one
// that cannot be read, or that is damaged (cut short, so that part of the
// scan would silently be missing from the view), still ends the render with
// its name and no layout file, whether it is the first scan or a later one.
TEST(LayoutRendererTest, AnUnreadableContainerEndsTheRenderWithoutALayoutFile)
{
    RoomScans room;
    ASSERT_TRUE(room.index) << "the room scans were not made";
    const QList<qint64> ids = room.index->getScanIDs();
    ASSERT_GE(ids.size(), 2);
    for (const bool cut : {false, true}) {
        for (const qint64 id : {ids.front(), ids.back()}) {
            SCOPED_TRACE(id);
            SCOPED_TRACE(cut ? "cut short" : "unreadable");
            const QString path = room.index->getScanFilePath(id);
            const QString saved = path + QStringLiteral(".saved");
            ASSERT_TRUE(QFile::copy(path, saved));
            QFile broken(path);
            if (cut) {
                ASSERT_TRUE(broken.resize(broken.size() / 2));
            } else {
                ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
                broken.write(QByteArray(4096, 'x'));
                broken.close();
            }
            const QString kvo = room.dir.path() + QStringLiteral("/broken%1%2/View.kvo").arg(id).arg(int(cut));
            LayoutRenderer renderer(room.index);
            const auto result =
                renderer.render({{section(qvdefs::PROJECTION_TOP, 0.0, {-6, 6, -4, 4, -2, 2}, 0.02, 1.6), kvo}});
            EXPECT_FALSE(result.ok);
            EXPECT_TRUE(result.error.contains(path)) << result.error.toStdString();
            EXPECT_EQ(result.error.contains(QStringLiteral("damaged")), cut) << result.error.toStdString();
            EXPECT_FALSE(QFileInfo::exists(kvo));
            ASSERT_TRUE(QFile::remove(path));
            ASSERT_TRUE(QFile::rename(saved, path));
        }
    }
}

// A payload that passes its checksums but does not decode: the container
// opens as intact, and only reading the block finds that a layer of it is
// missing. The layout form ends with the container's name and the damage
// instead of writing a view with that part of the scan left out, and the
// layout it wrote before stays byte for byte.
TEST(LayoutRendererTest, APayloadThatDoesNotDecodeFailsTheLayoutFormAndKeepsTheEarlierLayout)
{
    RoomScans room;
    ASSERT_TRUE(room.index) << "the room scans were not made";
    const QString project = room.dir.path() + QStringLiteral("/Room.qvp");
    ASSERT_TRUE(QFileInfo::exists(project));
    const QString folder = room.dir.path() + QStringLiteral("/decode");
    LayoutJobFile job;
    job.project = project;
    job.scanIndex = room.index->getFilePath();
    job.output = folder + QStringLiteral("/View.kvo");
    job.element = section(qvdefs::PROJECTION_TOP, 0.0, {-6, 6, -4, 4, -2, 2}, 0.04, 1.6);
    const QString jobPath = room.dir.path() + QStringLiteral("/layout.job");
    QString error;
    ASSERT_TRUE(job.write(jobPath, &error)) << error.toStdString();
    struct Run {
        int exitCode = -1; // -1: the program did not end normally
        QByteArray err;
    };
    const auto layoutForm = [&]() {
        QProcess p;
        p.start(QStringLiteral(KV_ZRDCONVERTER_BIN), {QStringLiteral("--layout"), jobPath});
        EXPECT_TRUE(p.waitForFinished(120000));
        Run r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.err = p.readAllStandardError();
        return r;
    };
    const Run made = layoutForm();
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const std::map<QString, QByteArray> before = snapshot(folder);
    ASSERT_TRUE(before.count(QStringLiteral("/View.kvo")));

    // The Z payload of a block in the middle of the last scan, found through
    // the reader's chunk list.
    const qint64 id = room.index->getScanIDs().back();
    const QString path = room.index->getScanFilePath(id);
    qint64 at = -1;
    quint32 len = 0;
    {
        zrd::ZRDReader reader;
        ASSERT_TRUE(reader.open(path));
        int rows = 0, cols = 0;
        reader.getBlockExtent(rows, cols);
        QList<std::shared_ptr<zrd::Chunk>> layers;
        ASSERT_TRUE(reader.getChunksAt(zrd::CHUNK_RECTLIN, rows / 2, cols / 2, layers));
        for (const auto &chunk : layers) {
            const auto &layer = static_cast<const zrd::ChunkRectlinLayer &>(*chunk);
            const auto data = reader.getDataChunks(layer);
            if (layer.LayerType == zrd::LAYER_Z && !data.isEmpty()) {
                at = data.first()->FilePos;
                len = data.first()->DataLen;
            }
        }
    }
    ASSERT_GE(at, 0);
    // A DATA chunk: magic, header size, header CRC-32, then the header (type,
    // id, revision, payload length, payload CRC-32), then the payload; all
    // little endian. The payload is garbled and both checksums made to fit.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    uchar *chunk = reinterpret_cast<uchar *>(bytes.data()) + at;
    ASSERT_LE(at + 32 + qint64(len), bytes.size());
    ASSERT_EQ(qFromLittleEndian<quint32>(chunk + 24), len);
    const quint32 headSize = qFromLittleEndian<quint32>(chunk + 4);
    ASSERT_EQ(headSize, 20u);
    for (quint32 i = 0; i < len; ++i) {
        chunk[32 + i] ^= 0x5A;
    }
    qToLittleEndian<quint32>(quint32(::crc32(0L, chunk + 32, len)), chunk + 28);
    qToLittleEndian<quint32>(quint32(::crc32(0L, chunk + 12, headSize)), chunk + 8);
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    {
        zrd::ZRDReader reader;
        ASSERT_TRUE(reader.open(path));
        ASSERT_TRUE(reader.damage().isEmpty()) << reader.damage().toStdString();
    }

    const Run failed = layoutForm();
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_NE(failed.exitCode, -1) << "the layout form did not end by itself";
    EXPECT_TRUE(failed.err.contains(path.toUtf8())) << failed.err.toStdString();
    EXPECT_TRUE(failed.err.contains("damaged")) << failed.err.toStdString();
    EXPECT_TRUE(failed.err.contains("Z layer")) << failed.err.toStdString();
    EXPECT_EQ(changes(before, snapshot(folder)), "");
}

// Memory that runs out while the scans' payloads are decoded (OpenCV cannot
// allocate on the reader's pool) ends the render with our out of memory
// message, never with a view that silently lacks those blocks, and the
// layout rendered before stays whole.
TEST(LayoutRendererTest, MemoryRunningOutWhileReadingTheScansKeepsTheEarlierLayout)
{
    RoomScans room;
    ASSERT_TRUE(room.index) << "the room scans were not made";
    const QString folder = room.dir.path() + QStringLiteral("/short");
    const QString kvo = folder + QStringLiteral("/View.kvo");
    const auto view = [] { return section(qvdefs::PROJECTION_TOP, 0.0, {-6, 6, -4, 4, -2, 2}, 0.04, 1.6); };
    LayoutRenderer first(room.index);
    const LayoutRenderer::Result made = first.render({{view(), kvo}});
    ASSERT_TRUE(made.ok) << made.error.toStdString();
    const std::map<QString, QByteArray> before = snapshot(folder);

    const long failedBefore = kvtest::ThreadMemoryFault::failures();
    LayoutRenderer::Result result;
    {
        // Payloads are decoded on the readers' decoding threads, or by the
        // thread that waits for a block when no thread has taken them yet.
        const kvtest::ThreadMemoryFault fault({"zrd::RectLinear", "zrd decoding"},
                                              kvtest::ThreadMemoryFault::MatrixAllocation);
        LayoutRenderer renderer(room.index);
        result = renderer.render({{view(), kvo}});
    }
    EXPECT_GT(kvtest::ThreadMemoryFault::failures(), failedBefore);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.startsWith(QLatin1String("out of memory"))) << result.error.toStdString();
    EXPECT_EQ(changes(before, snapshot(folder)), "");
}

// Footprints at 1 cm pixels have a slack of 3 cm (half 1) or 5 cm (half 2).
TEST(SheetRasterTest, FootprintsHideOnlyWhatLiesBehindThemByMoreThanTheirWidth)
{
    struct Add {
        double u, v;
        float depth;
        uchar refl;
        int half;
    };
    const struct {
        const char *name;
        std::vector<Add> adds;
        uchar centre;     // reflectivity at pixel (0, 0)
        uchar neighbour;  // at pixel (1, 0); 0: empty
    } cases[] = {
        {"a footprint fills its empty neighbours", {{0.005, 0.005, 1.0f, 10, 1}}, 10, 10},
        {"a footprint far in front hides a direct point", {{0.015, 0.005, 0.0f, 20, 0}, {0.005, 0.005, 5.0f, 10, 1}}, 10, 10},
        {"a footprint within its width leaves a direct point",
         {{0.015, 0.005, 1.0f, 20, 0}, {0.005, 0.005, 1.025f, 10, 1}}, 10, 20},
        {"the nearest direct point wins", {{0.005, 0.005, 1.0f, 10, 0}, {0.006, 0.004, 2.0f, 30, 0}}, 30, 0},
        {"a farther direct point loses", {{0.005, 0.005, 2.0f, 10, 0}, {0.006, 0.004, 1.0f, 30, 0}}, 10, 0},
        {"the nearest footprint wins", {{0.025, 0.005, 1.0f, 10, 1}, {0.005, 0.005, 2.0f, 30, 1}}, 30, 30},
        {"a wider footprint needs to lie nearer by the difference of the widths",
         {{0.005, 0.005, 1.0f, 10, 1}, {0.035, 0.005, 1.015f, 30, 2}}, 10, 10},
        {"a direct point within a footprint's width takes its pixel",
         {{0.005, 0.005, 1.02f, 10, 1}, {0.015, 0.005, 1.0f, 40, 0}}, 10, 40},
        {"a direct point behind a footprint stays hidden", {{0.005, 0.005, 9.0f, 10, 1}, {0.015, 0.005, 1.0f, 40, 0}}, 10, 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SheetRaster raster(0.01, 4, false);
        for (const Add &a : c.adds) {
            raster.add(a.u, a.v, a.depth, a.refl, nullptr, a.half);
        }
        const SheetRaster::Tile *t = raster.tile(0, 0);
        ASSERT_TRUE(t);
        // Pixel (x, y from the bottom) sits at image row 3 - y.
        auto at = [&](int x, int y) { return size_t(3 - y) * 4 + size_t(x); };
        EXPECT_EQ(t->pixel(at(0, 0)).refl, c.centre);
        EXPECT_EQ(t->pixel(at(1, 0)).state ? t->pixel(at(1, 0)).refl : 0, c.neighbour);
    }
}

// The tiles of a batch are painted direct pixels first, then footprints,
// and batches end where the reading happens to be: a pixel must come out
// the same for any order its candidates arrive in.
TEST(SheetRasterTest, PixelsDoNotDependOnTheOrderOfThePoints)
{
    struct Add {
        double u, v;
        float depth;
        uchar refl;
        int half;
    };
    cv::RNG rng(7);
    std::vector<Add> adds;
    for (int k = 0; k < 400; ++k) {
        // Depths a few footprint widths apart, so that every rule is met.
        adds.push_back({rng.uniform(0.0, 0.16), rng.uniform(0.0, 0.16), float(rng.uniform(0.0, 0.2)),
                        uchar(k % 251 + 1), rng.uniform(0, 4)});
    }
    auto pixels = [](const SheetRaster &r) {
        const SheetRaster::Tile *t = r.tile(0, 0);
        std::vector<float> out;
        for (std::size_t i = 0; t && i < std::size_t(t->pixels()) * std::size_t(t->pixels()); ++i) {
            const SheetRaster::Pixel p = t->pixel(i);
            out.push_back(p.state ? float(p.refl) + 1000.0f * p.depth : -1.0f);
        }
        return out;
    };
    SheetRaster inOrder(0.01, 16, false);
    for (const Add &a : adds) {
        inOrder.add(a.u, a.v, a.depth, a.refl, nullptr, a.half);
    }
    SheetRaster reversed(0.01, 16, false);
    for (auto a = adds.rbegin(); a != adds.rend(); ++a) {
        reversed.add(a->u, a->v, a->depth, a->refl, nullptr, a->half);
    }
    // Footprints first, then the direct pixels.
    SheetRaster split(0.01, 16, false);
    SheetRaster::Block &t = split.makeBlock(split.slot(0, 0), 0);
    for (int pass = 0; pass < 2; ++pass) {
        for (const Add &a : adds) {
            const std::int64_t x = std::int64_t(std::floor(a.u / 0.01)), y = std::int64_t(std::floor(a.v / 0.01));
            if (pass == 0) {
                split.paintFootprint(t, x, y, a.depth, a.refl, nullptr, a.half);
            } else {
                split.paintDirect(t, x, y, a.depth, a.refl, nullptr);
            }
        }
    }
    const std::vector<float> expected = pixels(inOrder);
    ASSERT_EQ(expected.size(), 256u);
    EXPECT_EQ(pixels(reversed), expected);
    EXPECT_EQ(pixels(split), expected);
}

TEST(SheetRasterTest, TilesAreMadeOnlyWherePointsLand)
{
    SheetRaster raster(0.01, 100, true);
    const cv::Vec3b red(0, 0, 255);
    raster.add(-0.005, 2.5, 0.0f, 1, &red, 0);  // tile (-1, 2)
    raster.add(3.2, -0.001, 0.0f, 1, nullptr, 0); // tile (3, -1)
    int c0, r0, c1, r1;
    ASSERT_TRUE(raster.tileRange(c0, r0, c1, r1));
    EXPECT_EQ(c0, -1);
    EXPECT_EQ(r0, -1);
    EXPECT_EQ(c1, 3);
    EXPECT_EQ(r1, 2);
    EXPECT_TRUE(raster.tile(-1, 2));
    EXPECT_TRUE(raster.tile(3, -1));
    EXPECT_FALSE(raster.tile(0, 0));
    // A point holds memory for a corner of its tile, not the whole tile.
    const std::size_t wholeTile = 100u * 100u * (sizeof(float) + 2 + 4);
    EXPECT_GT(raster.memoryBytes(), 0u);
    EXPECT_LT(raster.memoryBytes(), wholeTile / 4);
    const SheetRaster::Tile *t = raster.tile(-1, 2);
    const SheetRaster::Pixel p = t->pixel(size_t(49) * 100 + 99); // column 99, row 50 from the bottom
    EXPECT_EQ(p.color, red);
    EXPECT_EQ(p.hasColor, 1);
    EXPECT_EQ(t->pixel(size_t(49) * 100 + 98).state, SheetRaster::kEmpty);

    // A point in the opposite corner costs a corner of its own, not the
    // rectangle between the two: a sparse survey puts a few far-apart
    // points into many tiles. The pixels held before stay.
    raster.add(-0.995, 2.005, 0.0f, 2, nullptr, 0);
    EXPECT_FALSE(t->whole());
    EXPECT_EQ(t->pixel(size_t(49) * 100 + 99).color, red);
    EXPECT_EQ(t->pixel(size_t(99) * 100).refl, 2);
    EXPECT_LT(t->memoryBytes(), wholeTile / 4);

    // Points all over the tile: then it holds all of itself, and the
    // pixels it held before.
    for (int k = 0; k < 100; ++k) {
        raster.add(-1.0 + 0.01 * (k + 0.5), 2.0 + 0.01 * ((k * 37) % 100 + 0.5), 0.0f, 3, nullptr, 0);
    }
    EXPECT_TRUE(t->whole());
    EXPECT_EQ(t->pixel(size_t(99) * 100).refl, 2);
    EXPECT_EQ(raster.memoryBytes(), wholeTile + raster.tile(3, -1)->memoryBytes());
}

// Tiles whose areas grow point by point, in several steps and across the
// tiles' edges, hold the same pixels as tiles made whole before the first
// point.
TEST(SheetRasterTest, GrowingTilesKeepTheirPixels)
{
    cv::RNG rng(11);
    struct Add {
        double u, v;
        float depth;
        uchar refl;
        int half;
    };
    std::vector<Add> adds;
    // Clusters here and there, some on the edges between the four tiles.
    const double centres[][2] = {{0.3, 0.4}, {1.99, 0.2}, {2.0, 2.0}, {3.5, 3.9}, {0.05, 3.0}, {2.5, 1.0}};
    for (int k = 0; k < 600; ++k) {
        const double *c = centres[k % 6];
        adds.push_back({c[0] + rng.uniform(-0.15, 0.15), c[1] + rng.uniform(-0.15, 0.15), float(rng.uniform(0.0, 0.5)),
                        uchar(k % 251 + 1), rng.uniform(0, 4)});
    }
    SheetRaster grown(0.01, 200, false);
    SheetRaster whole(0.01, 200, false);
    for (int c = 0; c < 2; ++c) {
        for (int r = 0; r < 2; ++r) {
            SheetRaster::Tile &tile = whole.slot(c, r);
            for (int k = 0; k < tile.cells() * tile.cells(); ++k) {
                whole.makeBlock(tile, k);
            }
        }
    }
    for (const Add &a : adds) {
        grown.add(a.u, a.v, a.depth, a.refl, nullptr, a.half);
        whole.add(a.u, a.v, a.depth, a.refl, nullptr, a.half);
    }
    EXPECT_LT(grown.memoryBytes(), whole.memoryBytes());
    for (int c = 0; c < 2; ++c) {
        for (int r = 0; r < 2; ++r) {
            SCOPED_TRACE(testing::Message() << "tile " << c << ", " << r);
            const SheetRaster::Tile *a = grown.tile(c, r);
            const SheetRaster::Tile *b = whole.tile(c, r);
            ASSERT_TRUE(a && b);
            int differing = 0;
            for (std::size_t i = 0; i < 200u * 200u; ++i) {
                const SheetRaster::Pixel p = a->pixel(i), q = b->pixel(i);
                differing += p.state != q.state || (q.state && (p.depth != q.depth || p.refl != q.refl));
            }
            EXPECT_EQ(differing, 0);
        }
    }
}

TEST(LayoutRendererTest, AngularStepIsTheMedianNeighbourAngle)
{
    const double step = 0.01;
    cv::Mat_<double> X(20, 30), Y(20, 30), Z(20, 30);
    cv::Mat_<uchar> valid(20, 30, uchar(1));
    for (int r = 0; r < 20; ++r) {
        for (int c = 0; c < 30; ++c) {
            const double az = c * step, el = r * step - 0.1;
            const double range = 3.0 + 2.0 * ((r + c) % 2); // ranges do not matter
            X(r, c) = range * std::cos(el) * std::cos(az);
            Y(r, c) = range * std::cos(el) * std::sin(az);
            Z(r, c) = range * std::sin(el);
        }
    }
    valid(5, 5) = 0;
    EXPECT_NEAR(LayoutRenderer::angularStep(X, Y, Z, valid), step, 1e-4);
    EXPECT_EQ(LayoutRenderer::angularStep(X, Y, Z, cv::Mat_<uchar>::zeros(20, 30)), 0.0);
}

TEST(LayoutFileWriterTest, QdimRoundTripKeepsHeightsToAMillimetreAndNoData)
{
    const double invalid = LayoutFileWriter::noDataElevation();
    cv::Mat_<double> values(3, 4);
    const double input[] = {-2.5, 0.0, 0.0004, 12.3456, invalid, 300.0, -0.0006, 1.0, 1.0, 2.0, invalid, 7.25};
    std::copy(std::begin(input), std::end(input), values.begin());
    const QByteArray bytes = LayoutFileWriter::qdimBytes(values, invalid);
    cv::Mat back;
    ASSERT_TRUE(cv::decodeBlockQuantization(bytes.constData(), bytes.size(), back));
    ASSERT_EQ(back.type(), CV_64FC1);
    ASSERT_EQ(back.size(), values.size());
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const double got = back.at<double>(i / 4, i % 4);
        if (input[i] == invalid) {
            EXPECT_EQ(got, invalid);
        } else {
            EXPECT_NEAR(got, input[i], 0.0005 + 1e-9);
        }
    }
}

// The elevation tiles are the byte-plane files of the heights quantised by
// the matrix quantiser (qdimBytes): a tile of a few metres (up to three
// planes, eight pixels at a time) and one of 20 km (four planes), both of
// 13 x 13 pixels so that the last pixels of each go one by one.
TEST(LayoutFileWriterTest, ElevationTilesAreTheQuantisedHeights)
{
    const int px = 13;
    SheetRaster raster(0.01, px, false);
    for (int i = 0; i < px; ++i) {
        for (int j = 0; j < px; ++j) {
            if ((i * 7 + j * 3) % 5 == 0) {
                continue; // pixels without a point
            }
            raster.add(0.01 * i + 0.005, 0.01 * j + 0.005, float(0.37 * i - 0.113 * j + 0.0004 * i * j), uchar(i), nullptr, 0);
            raster.add(0.01 * (px + i) + 0.005, 0.01 * j + 0.005, float(1500.0 * i - 20.0 * j + 0.3 * (i * j % 7)),
                       uchar(j), nullptr, 0);
        }
    }
    LayoutFileWriter::Sheet sheet;
    sheet.view = qvdefs::getProjectionMotion(qvdefs::PROJECTION_TOP).clone();
    sheet.view(2, 3) = -1.25;
    sheet.viewDirection = qvdefs::PROJECTION_TOP;
    sheet.sheets = qvdefs::SHEET_LAYOUT | qvdefs::SHEET_ELEVATION;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    ASSERT_TRUE(LayoutFileWriter::write(dir.filePath(QStringLiteral("E.kvo")), sheet, raster, &error)) << qPrintable(error);

    const double invalid = LayoutFileWriter::noDataElevation();
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const SheetRaster::Tile *t = raster.tile(c, 0);
        ASSERT_NE(t, nullptr);
        cv::Mat_<double> values(px, px);
        for (int i = 0; i < px * px; ++i) {
            // The depths as they are: the third coordinate in the shifted
            // view frame of the layout's projection matrix.
            const SheetRaster::Pixel p = t->pixel(size_t(i));
            values(i / px, i % px) = p.state ? double(p.depth) : invalid;
        }
        QFile file(dir.filePath(QStringLiteral("E_results/elevation/t%1.qdim").arg(c)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes == LayoutFileWriter::qdimBytes(values, invalid));
        cv::Mat back;
        ASSERT_TRUE(cv::decodeBlockQuantization(bytes.constData(), bytes.size(), back));
        ASSERT_EQ(back.size(), values.size());
        for (int i = 0; i < px * px; ++i) {
            const double want = values(i / px, i % px);
            EXPECT_NEAR(back.at<double>(i / px, i % px), want, want == invalid ? 0.0 : 0.0005 + 1e-6) << i;
        }
    }
}

// The elevation range of a tile is found eight pixels at a time: the
// lowest and the highest point sit in each lane, in the pixels left over
// after the groups of eight, and in rows of a tile whose points cover only
// part of it (runs of nine pixels per row). The lowest is the qdim file's
// base; the highest, 80 m above, makes its codes take three planes, the
// others' two.
TEST(LayoutFileWriterTest, ElevationRangeFindsTheExtremesWhereverTheyLie)
{
    const int px = 13;
    const struct {
        int x0, x1, y0, y1; // the pixels with points (columns, rows from the top)
        int lowest, highest; // row * px + column of the extremes
    } cases[] = {
        {0, px - 1, 0, px - 1, 0, 1},   {0, px - 1, 0, px - 1, 3, 7},       {0, px - 1, 0, px - 1, 8, 15},
        {0, px - 1, 0, px - 1, 168, 167}, {0, px - 1, 0, px - 1, 161, 0},   {2, 10, 3, 9, 3 * px + 10, 9 * px + 2},
        {2, 10, 3, 9, 5 * px + 9, 4 * px + 10},
    };
    const double invalid = LayoutFileWriter::noDataElevation();
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << ".." << c.x1 << " x " << c.y0 << ".." << c.y1 << " lowest "
                                        << c.lowest << " highest " << c.highest);
        SheetRaster raster(0.01, px, false);
        for (int y = c.y0; y <= c.y1; ++y) {
            for (int x = c.x0; x <= c.x1; ++x) {
                const int at = y * px + x;
                const float depth = at == c.lowest ? -3.25f : at == c.highest ? 80.0f : float(0.01 * (at % 17));
                // Rows from the top of the tile, the sheet's v from its bottom.
                raster.add(0.01 * x + 0.005, 0.01 * (px - 1 - y) + 0.005, depth, uchar(at), nullptr, 0);
            }
        }
        LayoutFileWriter::Sheet sheet;
        sheet.view = qvdefs::getProjectionMotion(qvdefs::PROJECTION_TOP).clone();
        sheet.viewDirection = qvdefs::PROJECTION_TOP;
        sheet.sheets = qvdefs::SHEET_ELEVATION;
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QString error;
        ASSERT_TRUE(LayoutFileWriter::write(dir.filePath(QStringLiteral("R.kvo")), sheet, raster, &error))
            << qPrintable(error);
        const SheetRaster::Tile *t = raster.tile(0, 0);
        ASSERT_NE(t, nullptr);
        cv::Mat_<double> values(px, px);
        for (int i = 0; i < px * px; ++i) {
            const SheetRaster::Pixel p = t->pixel(size_t(i));
            values(i / px, i % px) = p.state ? double(p.depth) : invalid;
        }
        ASSERT_EQ(values(c.lowest / px, c.lowest % px), -3.25);
        ASSERT_EQ(values(c.highest / px, c.highest % px), 80.0);
        QFile file(dir.filePath(QStringLiteral("R_results/elevation/t0.qdim")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll() == LayoutFileWriter::qdimBytes(values, invalid));
    }
}

// A disk that fills up while the tiles are written: the write fails with a
// message naming the file and the system's reason, and the layout file of
// the earlier write stays as it was.
TEST(LayoutFileWriterTest, AFullDiskNamesTheFileAndTheReasonAndKeepsTheLayoutFile)
{
    SheetRaster raster(0.01, 16, false);
    for (int i = 0; i < 60; ++i) {
        for (int j = 0; j < 30; ++j) {
            raster.add(0.01 * i + 0.005, 0.01 * j + 0.005, float(0.2 * i - 0.05 * j), uchar(4 * i + j), nullptr, 0);
        }
    }
    // Image tiles and elevation tiles are written by different code.
    for (const quint64 sheets : {quint64(qvdefs::SHEET_LAYOUT), quint64(qvdefs::SHEET_ELEVATION)}) {
        SCOPED_TRACE(sheets);
        LayoutFileWriter::Sheet sheet;
        sheet.view = qvdefs::getProjectionMotion(qvdefs::PROJECTION_TOP).clone();
        sheet.viewDirection = qvdefs::PROJECTION_TOP;
        sheet.sheets = sheets;
        sheet.elementXml = "<Element/>";
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("F.kvo"));
        QString error;
        ASSERT_TRUE(LayoutFileWriter::write(path, sheet, raster, &error)) << qPrintable(error);
        QFile before(path);
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        const QByteArray layout = before.readAll();
        before.close();

        bool ok = true;
        {
            kvtest::FileSizeLimit limit(64);
            ok = LayoutFileWriter::write(path, sheet, raster, &error);
        }
        EXPECT_FALSE(ok);
        // "cannot write <tile file>: <what failed>: <the system's reason>"
        const QRegularExpression form(QStringLiteral("^cannot write ") + QRegularExpression::escape(dir.path())
                                      + QStringLiteral("/\\S+: \\S.*: ") + QRegularExpression::escape(
                                            QString::fromLocal8Bit(std::strerror(EFBIG))) + QStringLiteral("$"));
        EXPECT_TRUE(form.match(error).hasMatch()) << qPrintable(error);
        QFile after(path);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_TRUE(after.readAll() == layout);
    }
}

// Layout files written together are those each one written alone gives:
// the tiles of all of them share the workers (and their reused images)
// but no tile, elevation range or sheet goes to another file.
TEST(LayoutFileWriterTest, LayoutsWrittenTogetherMatchEachWrittenAlone)
{
    // Two rasters of different tile sizes, one with colour; points on a
    // slope, so that tiles differ in elevation range and byte planes.
    SheetRaster grey(0.01, 16, false);
    SheetRaster coloured(0.02, 10, true);
    const cv::Vec3b red(0, 0, 255);
    for (int i = 0; i < 40; ++i) {
        for (int j = 0; j < 25; ++j) {
            const double u = -0.2 + 0.013 * i, v = 0.1 + 0.011 * j;
            grey.add(u, v, float(0.5 * i - 0.1 * j), uchar(3 * i + j), nullptr, (i + j) % 3);
            coloured.add(v, u, float(-0.02 * i * j), uchar(i + 5 * j), (i % 2) ? &red : nullptr, j % 2);
        }
    }
    LayoutFileWriter::Sheet sheets[2];
    const SheetRaster *rasters[2] = {&grey, &coloured};
    for (int k = 0; k < 2; ++k) {
        sheets[k].view = qvdefs::getProjectionMotion(k == 0 ? qvdefs::PROJECTION_TOP : qvdefs::PROJECTION_FRONT).clone();
        sheets[k].view(2, 3) = 1.5 * k - 0.25;
        sheets[k].viewDirection = k == 0 ? qvdefs::PROJECTION_TOP : qvdefs::PROJECTION_FRONT;
        sheets[k].sheets = kAllSheets;
        sheets[k].mixRefl = 0.3;
        sheets[k].elementXml = "<Element/>";
    }
    QTemporaryDir alone, together;
    ASSERT_TRUE(alone.isValid() && together.isValid());
    const QString names[2] = {QStringLiteral("A.kvo"), QStringLiteral("B.kvo")};
    std::vector<LayoutFileWriter::Output> outputs;
    for (int k = 0; k < 2; ++k) {
        QString error;
        ASSERT_TRUE(LayoutFileWriter::write(alone.filePath(names[k]), sheets[k], *rasters[k], &error)) << qPrintable(error);
        outputs.push_back({together.filePath(names[k]), &sheets[k], rasters[k]});
    }
    QString error;
    ASSERT_TRUE(LayoutFileWriter::write(outputs, &error)) << qPrintable(error);

    QStringList files;
    QDirIterator it(alone.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(alone.path()).relativeFilePath(it.next());
    }
    // Each layout file with its thumbnail, settings and at least two tiles of
    // each of its four sheets.
    EXPECT_GE(files.size(), 2 * (3 + 4 * 2));
    for (const QString &file : qAsConst(files)) {
        SCOPED_TRACE(file.toStdString());
        QFile a(alone.filePath(file)), b(together.filePath(file));
        ASSERT_TRUE(a.open(QIODevice::ReadOnly));
        ASSERT_TRUE(b.open(QIODevice::ReadOnly));
        EXPECT_TRUE(a.readAll() == b.readAll());
    }
    QDirIterator other(together.path(), QDir::Files, QDirIterator::Subdirectories);
    int count = 0;
    while (other.hasNext()) {
        other.next();
        ++count;
    }
    EXPECT_EQ(count, files.size());
}

// A sparse view: three points far apart on a grid of 300 x 200 tiles. The
// layout file lists the three tiles holding them on every sheet and no
// other (a view's empty tiles cost nothing), its grid still spans them all,
// and the readers place each tile where its points lie: the tile range the
// handler gives, and the image cache's tiles.
TEST(LayoutFileWriterTest, ASparseViewListsOnlyTheTilesHoldingPoints)
{
    const double res = 0.01;
    const int px = 10; // tiles of 0.1 m
    SheetRaster raster(res, px, false);
    // Tile columns and rows by hand: floor(u / 0.1), floor(v / 0.1).
    const struct { double u, v; int column, row; } points[] = {
        {-10.005, 5.003, -101, 50}, {19.951, -14.955, 199, -150}, {0.555, 0.555, 5, 5}};
    for (const auto &p : points) {
        raster.add(p.u, p.v, 1.0f, 100, nullptr, 0);
    }
    LayoutFileWriter::Sheet sheet;
    sheet.view = cv::Mat_<double>::eye(4, 4);
    sheet.viewDirection = qvdefs::PROJECTION_TOP;
    sheet.sheets = qvdefs::SHEET_LAYOUT | qvdefs::SHEET_REFLECTIVITY | qvdefs::SHEET_ELEVATION;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString kvo = dir.filePath(QStringLiteral("Sparse.kvo"));
    QString error;
    ASSERT_TRUE(LayoutFileWriter::write(kvo, sheet, raster, &error)) << qPrintable(error);

    // The file as text: its Tile entries, sheet by sheet.
    QFile file(kvo);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(&file));
    const QDomNodeList sheetNodes = doc.elementsByTagName(QStringLiteral("Sheet"));
    ASSERT_EQ(sheetNodes.size(), 3);
    for (int i = 0; i < sheetNodes.size(); ++i) {
        const QDomElement s = sheetNodes.at(i).toElement();
        SCOPED_TRACE(s.attribute(QStringLiteral("type")).toStdString());
        const QDomElement size = s.firstChildElement(QStringLiteral("Size"));
        EXPECT_EQ(size.attribute(QStringLiteral("u")).toInt(), 199 - -101 + 1);
        EXPECT_EQ(size.attribute(QStringLiteral("v")).toInt(), 50 - -150 + 1);
        const QDomNodeList tiles = s.elementsByTagName(QStringLiteral("Tile"));
        EXPECT_EQ(tiles.size(), 3);
        int withoutImage = 0;
        for (int t = 0; t < tiles.size(); ++t) {
            withoutImage += tiles.at(t).toElement().firstChildElement(QStringLiteral("FilePath")).text().isEmpty();
        }
        EXPECT_EQ(withoutImage, 0);
    }

    auto layout = std::make_shared<KvoFileHandler>();
    ASSERT_TRUE(layout->readKVOXMLFile(kvo));
    ASSERT_TRUE(layout->setActiveSheetType(qvdefs::SHEET_LAYOUT));
    int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    layout->getTilesExtent(c0, r0, c1, r1);
    EXPECT_EQ(c0, -101);
    EXPECT_EQ(r0, -150);
    EXPECT_EQ(c1, 199);
    EXPECT_EQ(r1, 50);
    // A tile of the grid that holds no point: no image.
    EXPECT_TRUE(layout->getTileFilePath(layout->getTileIndex(1, 1), true).isEmpty());
    auto cache = cachetest::makeCache();
    ASSERT_TRUE(cache->importKVOFile(layout, qvdefs::SHEET_LAYOUT, true));
    for (const auto &p : points) {
        SCOPED_TRACE(p.column);
        EXPECT_TRUE(cache->hasTile(p.column, p.row, qvdefs::SHEET_LAYOUT));
        auto tile = cachetest::take(*cache, p.column, p.row, qvdefs::SHEET_LAYOUT, CV_8UC1);
        ASSERT_TRUE(tile);
        const cv::Mat image = tile->getData();
        ASSERT_EQ(image.rows, px);
        // The point's pixel, rows from the top.
        const int x = int(std::floor(p.u / res)) - p.column * px;
        const int y = px - 1 - (int(std::floor(p.v / res)) - p.row * px);
        EXPECT_EQ(image.at<uchar>(y, x), 100);
        EXPECT_EQ(cv::countNonZero(image != 255), 1);
        cache->freeTile(p.column, p.row, qvdefs::SHEET_LAYOUT);
    }
    EXPECT_FALSE(cache->hasTile(0, 0, qvdefs::SHEET_LAYOUT));
}

// A layout rendered again at a finer resolution (a new tile grid whose tile
// ids reach those of the earlier one) that does not complete: the disk
// fills up, the render is stopped, or OpenCV runs out of memory, each after
// some of its tiles are written. The earlier layout file and every file
// beside it stay byte for byte, and nothing of the new render is left, not
// even on the full disk. Once the disk has room, the render replaces the
// earlier layout whole.
TEST(LayoutFileWriterTest, ARenderThatDoesNotCompleteLeavesTheEarlierLayoutWhole)
{
    const auto coarse = farWall(0.005);
    const auto fine = farWall(0.001);
    const LayoutFileWriter::Sheet sheet = frontSheet();

    // What the fine render writes, to leave the full disk half of it.
    const QString scratch = kvtest::makeTempDir(QStringLiteral("finewall"));
    QString error;
    ASSERT_TRUE(LayoutFileWriter::write(scratch + QStringLiteral("/Wall.kvo"), sheet, *fine, &error))
        << qPrintable(error);
    const qint64 fineBytes = blockBytes(scratch);
    const int fineFiles = namedFiles(scratch + QStringLiteral("/Wall.kvo")).size();
    ASSERT_GT(fineFiles, 100);

    enum Fault { FullDisk, Stop, OpenCvMemory };
    const struct {
        const char *name;
        Fault fault;
    } cases[] = {{"full disk", FullDisk}, {"stopped", Stop}, {"OpenCV out of memory", OpenCvMemory}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A disk of 4 MB: a tmpfs when the test may mount one, else (not
        // root) a limit on the size of files, which fails writes with EFBIG
        // instead of ENOSPC.
        const QString root = kvtest::makeTempDir(QStringLiteral("wall"));
        std::unique_ptr<kvtest::SmallFolder> disk;
        if (c.fault == FullDisk) {
            disk = std::make_unique<kvtest::SmallFolder>(root, 4 << 20);
        }
        const QString folder = root + QStringLiteral("/Project_Results/Orthophotos");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString kvo = folder + QStringLiteral("/Section_1.kvo");
        ASSERT_TRUE(LayoutFileWriter::write(kvo, sheet, *coarse, &error)) << qPrintable(error);
        const QStringList earlierFiles = namedFiles(kvo);
        ASSERT_GE(earlierFiles.size(), 10);
        const std::map<QString, QByteArray> before = snapshot(root + QStringLiteral("/Project_Results"));

        std::atomic<int> asked{0};
        std::function<bool()> stop;
        bool ok = true;
        error.clear();
        switch (c.fault) {
        case FullDisk:
            if (disk->isMounted()) {
                struct statvfs fs {};
                ASSERT_EQ(statvfs(QFile::encodeName(root).constData(), &fs), 0);
                const qint64 free = qint64(fs.f_bavail) * qint64(fs.f_frsize);
                ASSERT_GT(free, fineBytes / 2);
                QFile filler(disk->fillerPath());
                ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
                ASSERT_TRUE(filler.resize(0));
                ASSERT_EQ(filler.write(QByteArray(int(free - fineBytes / 2), 'x')), free - fineBytes / 2);
                filler.close();
                ok = LayoutFileWriter::write(kvo, sheet, *fine, &error);
                EXPECT_TRUE(error.endsWith(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << qPrintable(error);
            } else {
                kvtest::FileSizeLimit limit(rlim_t(fineBytes / fineFiles));
                ok = LayoutFileWriter::write(kvo, sheet, *fine, &error);
                EXPECT_TRUE(error.endsWith(QString::fromLocal8Bit(std::strerror(EFBIG)))) << qPrintable(error);
            }
            break;
        case Stop:
            stop = [&asked] { return ++asked > 20; };
            ok = LayoutFileWriter::write({{kvo, &sheet, fine.get()}}, &error, nullptr, stop);
            EXPECT_EQ(error, QStringLiteral("stopped"));
            break;
        case OpenCvMemory:
            // What OpenCV throws when an allocation of its own fails.
            stop = [&asked] {
                if (++asked > 20) {
                    cv::error(cv::Error::StsNoMem, "Failed to allocate 32 bytes", "OutOfMemoryError", __FILE__, __LINE__);
                }
                return false;
            };
            EXPECT_THROW(ok = LayoutFileWriter::write({{kvo, &sheet, fine.get()}}, &error, nullptr, stop),
                         std::bad_alloc);
            ok = false;
            break;
        }
        EXPECT_FALSE(ok);
        // Tiles of the fine grid, whose ids run past those of the coarse
        // one, were written before the fault.
        EXPECT_TRUE(c.fault == FullDisk || asked.load() > 20);
        EXPECT_EQ(changes(before, snapshot(root + QStringLiteral("/Project_Results"))), "");
        EXPECT_EQ(namedFiles(kvo), earlierFiles);

        // With room (and nothing in the way), the render replaces the
        // earlier layout: the files beside it are those it names, and none
        // of the earlier render's.
        if (disk) {
            disk->free();
        }
        ASSERT_TRUE(LayoutFileWriter::write(kvo, sheet, *fine, &error)) << qPrintable(error);
        const QStringList fineNamed = namedFiles(kvo);
        EXPECT_EQ(fineNamed.size(), fineFiles);
        QStringList onDisk;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            onDisk << QFileInfo(it.next()).absoluteFilePath();
        }
        onDisk.sort();
        QStringList expected = fineNamed;
        expected << QFileInfo(kvo).absoluteFilePath() << folder + QStringLiteral("/Section_1_info/layout.xml");
        expected.sort();
        EXPECT_EQ(onDisk, expected);
        for (const QString &earlier : earlierFiles) {
            EXPECT_FALSE(fineNamed.contains(earlier)) << earlier.toStdString();
        }
    }
}

// What a render that was killed while writing leaves beside a layout: tiles,
// a preview and temporary files of a name suffix of its own. They go once
// it is over, while the layout file and what it names stay; without a
// layout file they go all the same, and a layout file that does not read
// keeps every file beside it. Files of other names stay in every case.
TEST(LayoutFileWriterTest, FilesOfAKilledRenderGoAfterIt)
{
    const auto wall = farWall(0.005);
    const LayoutFileWriter::Sheet sheet = frontSheet();
    const QStringList left = {QStringLiteral("/Wall_results/layout/t0_1.png"),
                              QStringLiteral("/Wall_results/layout/t57_1.png"),
                              QStringLiteral("/Wall_results/elevation/.t3_1.qdim.0123456789ab.tmp"),
                              QStringLiteral("/Wall_info/thumbnail_1.png")};
    enum Layout { Named, None, Unreadable };
    const struct {
        const char *name;
        Layout layout;
    } cases[] = {{"a layout file", Named}, {"no layout file", None}, {"a layout file that does not read", Unreadable}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = kvtest::makeTempDir(QStringLiteral("killed"));
        const QString kvo = folder + QStringLiteral("/Wall.kvo");
        QString error;
        ASSERT_TRUE(LayoutFileWriter::write(kvo, sheet, *wall, &error)) << qPrintable(error);
        ASSERT_TRUE(writeFile(folder + QStringLiteral("/Wall_results/layout/notes.txt"), "kept"));
        if (c.layout == None) {
            ASSERT_TRUE(QFile::remove(kvo));
        } else if (c.layout == Unreadable) {
            ASSERT_TRUE(QFile::resize(kvo, 100));
        }
        const std::map<QString, QByteArray> before = snapshot(folder);
        for (const QString &file : left) {
            ASSERT_TRUE(writeFile(folder + file, "left")) << file.toStdString();
        }
        LayoutFileWriter::removeUnnamedRenderFiles(kvo);
        const std::map<QString, QByteArray> after = snapshot(folder);
        if (c.layout == Named) {
            EXPECT_EQ(changes(before, after), "");
            continue;
        }
        // The tiles of the render before stay where its layout file still
        // names them or does not read; without one, they go as well.
        for (const QString &file : left) {
            EXPECT_EQ(after.count(file), c.layout == Unreadable ? 1u : 0u) << file.toStdString();
        }
        EXPECT_EQ(after.count(QStringLiteral("/Wall_results/layout/notes.txt")), 1u);
        EXPECT_EQ(after.count(QStringLiteral("/Wall_results/layout/t0.png")), c.layout == Unreadable ? 1u : 0u);
    }
}

// A sheet folder linked to a folder outside the project (links resolved):
// a write refuses the layout before it makes anything, and the clean-up
// after a killed render leaves the files there, named as tiles or not.
TEST(LayoutFileWriterTest, SheetFoldersLinkedOutOfTheProjectAreLeftAlone)
{
    const auto wall = farWall(0.005);
    LayoutFileWriter::Sheet sheet = frontSheet();
    const QString root = kvtest::makeTempDir(QStringLiteral("linkedsheets"));
    const QString folder = root + QStringLiteral("/Site/Site_Results/Orthophotos");
    const QString outside = root + QStringLiteral("/elsewhere");
    sheet.projectFile = root + QStringLiteral("/Site/Site.qvp");
    ASSERT_TRUE(QDir().mkpath(outside));
    for (const QString &file : {QStringLiteral("/t7.png"), QStringLiteral("/t3_9.png"), QStringLiteral("/thumbnail.png")}) {
        ASSERT_TRUE(writeFile(outside + file, "the user's"));
    }
    const std::map<QString, QByteArray> outsideBefore = snapshot(outside);
    const QString kvo = folder + QStringLiteral("/Wall.kvo");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Wall_results")));
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/Wall_results/layout")));
    QString error;
    EXPECT_FALSE(LayoutFileWriter::write(kvo, sheet, *wall, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("the sheet folder %1/Wall_results/layout").arg(folder))) << qPrintable(error);
    EXPECT_FALSE(QFileInfo::exists(kvo));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Wall_info")));
    EXPECT_EQ(snapshot(outside), outsideBefore);

    // A killed render's clean-up, with the sheet folder and the preview
    // folder linked out after the layout was written.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/Wall_results/layout")));
    ASSERT_TRUE(LayoutFileWriter::write(kvo, sheet, *wall, &error)) << qPrintable(error);
    ASSERT_TRUE(QDir(folder + QStringLiteral("/Wall_results/layout")).removeRecursively());
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/Wall_results/layout")));
    ASSERT_TRUE(QDir(folder + QStringLiteral("/Wall_info")).removeRecursively());
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/Wall_info")));
    LayoutFileWriter::removeUnnamedRenderFiles(kvo, sheet.projectFile);
    EXPECT_EQ(snapshot(outside), outsideBefore);
}

// The clean-up after a killed render, without a layout file (so every file
// of a render's naming would go), in sheet and preview folders others can
// change: where others may write without the sticky bit every file stays,
// as the files may be another account's; where the sticky bit keeps each
// entry its owner's, the user's go and (as root, with "nobody" as the other
// account) another account's stay.
TEST(LayoutFileWriterTest, FilesOfAKilledRenderInFoldersOthersCanChangeAreLeftToTheirOwners)
{
    const auto wall = farWall(0.005);
    const LayoutFileWriter::Sheet sheet = frontSheet();
    const passwd *other = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    const struct {
        const char *name;
        mode_t mode;
        bool ownGo;
    } cases[] = {{"folders others can write", 0777, false}, {"folders open to all with the sticky bit", 01777, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = kvtest::makeTempDir(QStringLiteral("sharedsheets"));
        const QString kvo = folder + QStringLiteral("/Wall.kvo");
        QString error;
        ASSERT_TRUE(LayoutFileWriter::write(kvo, sheet, *wall, &error)) << qPrintable(error);
        ASSERT_TRUE(QFile::remove(kvo));
        const QString sheets = folder + QStringLiteral("/Wall_results/layout");
        const QString previews = folder + QStringLiteral("/Wall_info");
        const QStringList own = {sheets + QStringLiteral("/t57_1.png"), previews + QStringLiteral("/thumbnail_1.png")};
        const QStringList theirs = {sheets + QStringLiteral("/t58_1.png"), previews + QStringLiteral("/thumbnail_2.png")};
        for (const QString &file : own) {
            ASSERT_TRUE(writeFile(file, "left")) << file.toStdString();
        }
        for (const QString &file : theirs) {
            if (other) {
                ASSERT_TRUE(writeFile(file, "theirs")) << file.toStdString();
                ASSERT_EQ(::chown(QFile::encodeName(file).constData(), other->pw_uid, other->pw_gid), 0);
            }
        }
        for (const QString &dir : {sheets, previews}) {
            ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), c.mode), 0);
        }
        LayoutFileWriter::removeUnnamedRenderFiles(kvo);
        for (const QString &file : own) {
            EXPECT_EQ(QFileInfo::exists(file), !c.ownGo) << file.toStdString();
        }
        for (const QString &file : theirs) {
            if (other) {
                EXPECT_EQ(kvtest::readAll(file), QByteArray("theirs")) << file.toStdString();
            }
        }
    }
    if (!other) {
        GTEST_SKIP() << "another account's files need root; they were left out";
    }
}

} // namespace kvt_layout_LayoutRendererTest
