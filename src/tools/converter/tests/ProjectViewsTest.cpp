#include "ConverterRun.h"
#include "SparseSurvey.h"

#include "QvpFileHandler.h"
#include "StandardLayouts.h"
#include "TestEnv.h"
#include "defs/SheetTypes.h"
#include "block/ScanLineBlock.h"
#include "defs/ElementTypes.h"
#include "elements/ElementBaseSection.h"
#include "index/ZRDx.h"
#include "layout/KvoFileHandler.h"
#include "layout/LayoutJobFile.h"
#include "reader/ZRDReader.h"

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QRegularExpression>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <list>
#include <map>
#include <vector>

namespace kvt_ProjectViewsTest {

// The standard views of a project the converter makes from PTX files as
// they come from other programs: georeferenced points under an identity
// header, a header that places the points (also one that scales the
// height), scans kilometres apart. Every scan is placed where its scanner
// stood and its points keep their places, every scan's points are in the
// views, the views' tile grids stay small, and the terminal says what was
// placed or fitted and why.

namespace {

using convertertest::ConverterRun;
using convertertest::runConverter;
using convertertest::writeBytes;

// One scan of a PTX file: a box-shaped room (x -3..5, y -2..4, z -1.5..1.5
// around the scanner) seen on a 36 x 18 grid, the points written as
// local + offset under the header's 4 x 4 transform (rows as PTX writes
// them: the translation in the fourth). The world points are
// M * (local + offset), M the transposed header.
struct Scan
{
    double header[4][4];
    cv::Vec3d offset;
    // Stray points written at these world-minus-offset places (a few far
    // returns), in the grid's last cells.
    std::vector<cv::Vec3d> strays;
    // The points written already transformed by the header (as some
    // programs export them), not relative to the scanner.
    bool pointsInWorld = false;
};

const Scan kIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, {0, 0, 0}, {}};

Scan placed(double x, double y, double z, double zScale = 1.0)
{
    return Scan{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, zScale, 0}, {x, y, z, 1}}, {0, 0, 0}, {}};
}

// Placed at (x, y, z) and turned by degrees about the vertical, the points
// written in world coordinates.
Scan worldUnderHeader(double x, double y, double z, double degrees)
{
    const double a = degrees * M_PI / 180.0;
    // Rows for row vectors: the transposed motion.
    return Scan{{{std::cos(a), std::sin(a), 0, 0}, {-std::sin(a), std::cos(a), 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}},
                {0, 0, 0},
                {},
                true};
}

Scan shifted(const cv::Vec3d &offset)
{
    Scan s = kIdentity;
    s.offset = offset;
    return s;
}

std::vector<cv::Vec3d> roomPoints()
{
    std::vector<cv::Vec3d> points;
    const int cols = 36, rows = 18;
    for (int c = 0; c < cols; ++c) {
        for (int r = 0; r < rows; ++r) {
            const double az = 2 * M_PI * (c + 0.5) / cols;
            const double el = -M_PI / 3 + (M_PI / 2 + M_PI / 3) * (r + 0.5) / rows;
            const cv::Vec3d d(std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el));
            double t = 1e9;
            const double lo[3] = {-3, -2, -1.5}, hi[3] = {5, 4, 1.5};
            for (int k = 0; k < 3; ++k) {
                if (d[k] > 1e-12) {
                    t = std::min(t, hi[k] / d[k]);
                } else if (d[k] < -1e-12) {
                    t = std::min(t, lo[k] / d[k]);
                }
            }
            points.push_back(d * t);
        }
    }
    return points;
}

// The world point of a point of a scan's room (relative to its scanner).
cv::Vec3d worldOf(const Scan &s, const cv::Vec3d &local)
{
    const cv::Vec3d p = local + s.offset;
    cv::Vec3d w;
    for (int k = 0; k < 3; ++k) {
        w[k] = s.header[0][k] * p[0] + s.header[1][k] * p[1] + s.header[2][k] * p[2] + s.header[3][k];
    }
    return w;
}

QByteArray ptxOf(const std::vector<Scan> &scans)
{
    QByteArray text;
    const std::vector<cv::Vec3d> room = roomPoints();
    const auto number = [](double v) { return QByteArray::number(v, 'f', 4); };
    for (const Scan &s : scans) {
        text += "36\n18\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n";
        for (const auto &row : s.header) {
            text += number(row[0]) + " " + number(row[1]) + " " + number(row[2]) + " " + number(row[3]) + "\n";
        }
        for (std::size_t i = 0; i < room.size(); ++i) {
            const std::size_t stray = room.size() - i;
            cv::Vec3d p = (stray <= s.strays.size() ? s.strays[stray - 1] : room[i]) + s.offset;
            if (s.pointsInWorld) {
                p = worldOf(s, p);
            }
            text += number(p[0]) + " " + number(p[1]) + " " + number(p[2]) + " 0.5\n";
        }
    }
    return text;
}

// The layout files of the standard views the project file names.
QStringList standardViewFiles(const QString &qvpPath)
{
    QvpFileHandler qvp(QString{});
    QStringList names, paths;
    QList<bool> standard;
    EXPECT_TRUE(qvp.readQVPXMLFile(qvpPath)) << qvpPath.toStdString();
    EXPECT_TRUE(qvp.getLayoutReferences(names, paths, standard, 0, true)) << qvpPath.toStdString();
    return paths;
}

// The world points of a scan's room (strays left out).
std::vector<cv::Vec3d> worldRoom(const Scan &s)
{
    std::vector<cv::Vec3d> out;
    for (const cv::Vec3d &local : roomPoints()) {
        out.push_back(worldOf(s, local));
    }
    return out;
}

} // namespace

TEST(ProjectViewsTest, EveryScanIsInTheStandardViewsWhereverItsPointsLie)
{
    const cv::Vec3d georef(637012.25, 849034.5, 430.0);
    Scan withStrays = shifted(georef);
    withStrays.strays = {{5000, 0, 0}, {0, -4000, 20}, {0, 0, 900}};
    struct Case
    {
        const char *name;
        std::vector<std::vector<Scan>> files; // scans per PTX file
        bool debugFirst;                      // "-d" before the first file
        double resolution;                    // metres per pixel expected
        const char *said;                     // on the terminal ("" none)
    };
    const Case cases[] = {
        {"local scan", {{kIdentity}}, false, 0.005, ""},
        {"identity header, points 640 km away", {{shifted(georef)}}, false, 0.005,
         "Scan scan0: its points do not lie around where its file places the scanner, (0.000, 0.000, 0.000); the "
         "scan is placed where they show it stood, (637012.250, 849034.500, 430.000)"},
        {"header translation", {{placed(600000, 800000, 400)}}, false, 0.005, ""},
        {"header translation, height scaled by 2", {{placed(600000, 800000, 400, 2.0)}}, false, 0.005, ""},
        {"few stray far points", {{withStrays}}, false, 0.005, "placed where they show it stood, (637012.250, 849034.500, 430.000)"},
        {"points already transformed by a header turned 30 degrees", {{worldUnderHeader(600000, 800000, 400, 30)}},
         false, 0.005, "Scan scan0: its points lie around the place its file's header gives the scanner, "
                       "(600000.000, 800000.000, 400.000): they are taken as given"},
        {"two scans 7 km apart", {{kIdentity}, {placed(7000, 0, 0)}}, true, 0.01, "pixel size is 10 mm"},
        {"local and georeferenced scan in one file", {{kIdentity, shifted(georef)}}, false, 10.0,
         "pixel size is 10000 mm"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = kvtest::makeTempDir("views");
        QStringList args{"--project", folder + "/P/P.qvp"};
        std::vector<Scan> all;
        for (std::size_t f = 0; f < c.files.size(); ++f) {
            const QString ptx = folder + QStringLiteral("/scan%1.ptx").arg(f);
            writeBytes(ptx, ptxOf(c.files[f]));
            if (f == 0 && c.debugFirst) {
                args << "-d";
            }
            args << ptx;
            all.insert(all.end(), c.files[f].begin(), c.files[f].end());
        }
        const ConverterRun run = runConverter(args);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString() << run.out.toStdString();
        if (run.exitCode != 0) {
            continue;
        }
        EXPECT_TRUE(run.out.contains(QStringLiteral("Scan %1 of %1").arg(all.size()).toUtf8())) << run.out.toStdString();
        if (*c.said) {
            EXPECT_TRUE(run.out.contains(c.said)) << run.out.toStdString();
        } else {
            EXPECT_FALSE(run.out.contains("Standard views: ")) << run.out.toStdString();
        }
        EXPECT_FALSE(run.out.contains("fitted to its points")) << run.out.toStdString();

        // Each scan stands where its scanner stood (the header's place of the
        // room's scanner), and its container's points under its pose are the
        // file's points.
        zrd::ZRDx index(folder + "/P/P_PointCloud/P.zrdx");
        const QList<qint64> ids = index.getScanIDs();
        ASSERT_EQ(std::size_t(ids.size()), all.size());
        for (std::size_t s = 0; s < all.size(); ++s) {
            SCOPED_TRACE(s);
            const cv::Mat_<double> pose = index.getScanMotion(ids[int(s)], cv::Mat_<double>::eye(4, 4));
            ASSERT_EQ(pose.rows, 4);
            const cv::Vec3d scanner = worldOf(all[s], cv::Vec3d(0, 0, 0));
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(pose(k, 3), scanner[k], 1e-3) << "axis " << k;
            }
            zrd::ZRDReader reader;
            ASSERT_TRUE(reader.open(index.getScanFilePath(ids[int(s)])));
            const auto block = reader.getZRDBlock(QRectF(0, 0, 36, 18));
            ASSERT_TRUE(block);
            const std::vector<cv::Vec3d> expected = worldRoom(all[s]);
            int far = 0, valid = 0;
            for (int r = 0; r < block->valid.rows; ++r) {
                for (int col = 0; col < block->valid.cols; ++col) {
                    if (!block->valid(r, col)) {
                        continue;
                    }
                    ++valid;
                    const cv::Mat_<double> w =
                        pose * (cv::Mat_<double>(4, 1) << block->X(r, col), block->Y(r, col), block->Z(r, col), 1.0);
                    double nearest = 1e300;
                    for (const cv::Vec3d &e : expected) {
                        nearest = std::min(nearest, cv::norm(cv::Vec3d(w(0), w(1), w(2)) - e));
                    }
                    far += nearest > 2e-3;
                }
            }
            EXPECT_EQ(valid, int(expected.size()));
            EXPECT_EQ(far, int(all[s].strays.size())) << "points moved";
        }

        const QStringList paths = standardViewFiles(folder + "/P/P.qvp");
        ASSERT_EQ(paths.size(), 3);
        for (const QString &kvo : paths) {
            SCOPED_TRACE(QFileInfo(kvo).fileName().toStdString());
            KvoFileHandler layout;
            ASSERT_TRUE(layout.readKVOXMLFile(kvo));
            ASSERT_TRUE(layout.setActiveSheetType(qvdefs::SHEET_LAYOUT));
            EXPECT_DOUBLE_EQ(layout.getResolution(), c.resolution);
            int u = 0, v = 0;
            layout.getTileSize(u, v);
            EXPECT_LE(double(u) * double(v), 10000.0);
            cv::Mat_<double> lo, hi;
            layout.getMinMaxCorners(lo, hi);
            const cv::Mat_<double> P = layout.getProjectionMatrix();
            // Every room point of every scan lies on the sheet's tiles (a
            // pixel of slack for the sheet's edge).
            const double slack = layout.getResolution();
            for (std::size_t s = 0; s < all.size(); ++s) {
                int outside = 0;
                for (const cv::Vec3d &w : worldRoom(all[s])) {
                    const cv::Mat_<double> on = P * (cv::Mat_<double>(4, 1) << w[0], w[1], w[2], 1.0);
                    outside += on(0) < lo(0) - slack || on(0) > hi(0) + slack || on(1) < lo(1) - slack ||
                               on(1) > hi(1) + slack;
                }
                EXPECT_EQ(outside, 0) << "scan " << s;
            }
        }
    }
}

// A sparse survey in world coordinates spread over kilometres (about a
// thousand points on a coarse grid, two of them 33 and 35 m above the rest,
// or as many with colour placed at random, as real surveys come):
// every point is in each of the three standard views, its pixel painted in a
// tile the layout file lists, and each view's stored box holds the points'
// extent as computed here from the file's points. A point far off the rest
// may be left out of the views only when the terminal names it: fewer than
// 16 on a side are strays, 16 are part of the survey. Far points do not move
// the place the grid shows for the scanner, and are named for it too.
TEST(ProjectViewsTest, EveryPointOfASparseSurveyIsInEachStandardView)
{
    struct Case
    {
        const char *name;
        bool random;      // the random coloured form
        bool stray;       // one point 40 km above the survey
        int east;         // points moved 5 km east
        int leftOut;      // of those, left out of the views
        const char *said; // on the terminal ("" none)
    };
    const Case cases[] = {
        {"sparse survey", false, false, 0, 0, ""},
        {"sparse survey with a stray 40 km up", false, true, 0, 0,
         "Scan sparse: 1 point lies far from the others (as far as (635620, 848900, 40000)) and is left out of the "
         "standard views"},
        {"sparse survey with a point 5 km east", false, false, 1, 1,
         "Scan sparse: 1 point lies far from the others (as far as (643981, 849360, 482)) and is left out of the "
         "standard views"},
        {"sparse survey with 6 points 5 km east", false, false, 6, 6, "Scan sparse: 6 points lie far from the others"},
        {"sparse survey with 15 points 5 km east", false, false, 15, 15,
         "Scan sparse: 15 points lie far from the others"},
        {"sparse survey with 16 points 5 km east", false, false, 16, 0, ""},
        {"random coloured sparse survey", true, false, 0, 0, ""},
    };
    cv::Vec3d cleanPlace; // where the grid shows the scanner stood without far points
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<cv::Vec3d> points = sparsesurvey::pointsWithFarEast(c.east);
        QByteArray ptx = sparsesurvey::ptxOf(points);
        if (c.random) {
            points.clear();
            for (const sparsesurvey::ColoredPoint &p : sparsesurvey::randomColoredPoints()) {
                points.push_back(p.position);
            }
            ptx = sparsesurvey::randomColoredPtx();
        }
        if (c.stray) {
            // The first point of the file (column 0, row 0) becomes the stray.
            const int header = ptx.indexOf("0 0 0 1\n") + 8;
            const int end = ptx.indexOf('\n', header);
            ptx = ptx.left(header) + "635620.000 848900.000 40000.000 0.5" + ptx.mid(end);
            points.erase(points.begin());
        }
        // The far points left out of the views are not looked for in them.
        std::vector<std::size_t> out;
        for (int k = 0; k < c.leftOut; ++k) {
            out.push_back(sparsesurvey::farPlace(k));
        }
        std::sort(out.rbegin(), out.rend());
        for (const std::size_t i : out) {
            points.erase(points.begin() + std::ptrdiff_t(i));
        }
        // The points' extent, per axis.
        cv::Vec3d lo = points.front(), hi = points.front();
        for (const cv::Vec3d &p : points) {
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
        }
        ASSERT_NEAR(hi[2], 586.38, 1e-9); // the survey's top is a real point

        const QString folder = kvtest::makeTempDir("sparse");
        writeBytes(folder + "/sparse.ptx", ptx);
        const ConverterRun run = runConverter({"--project", folder + "/S/S.qvp", folder + "/sparse.ptx"});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString() << run.out.toStdString();
        if (*c.said) {
            EXPECT_TRUE(run.out.contains(c.said)) << run.out.toStdString();
        } else {
            EXPECT_FALSE(run.out.contains("left out of the standard views")) << run.out.toStdString();
        }
        // Where the grid shows the scanner stood, as the terminal gives it.
        const QString said = QString::fromUtf8(run.out);
        const QRegularExpression placed(
            QStringLiteral("the scan is placed where they show it stood, \\(([-0-9.]+), ([-0-9.]+), ([-0-9.]+)\\)"));
        const QRegularExpressionMatch at = placed.match(said);
        ASSERT_TRUE(at.hasMatch()) << run.out.toStdString();
        const cv::Vec3d place(at.captured(1).toDouble(), at.captured(2).toDouble(), at.captured(3).toDouble());
        const int far = c.leftOut + (c.stray ? 1 : 0);
        if (c.east == 0 && !c.stray && !c.random) {
            cleanPlace = place;
        } else if (far > 0) {
            // Without the far points the rest lies where it did, less a few
            // of its points: the place stays within a step of the grid (240 m
            // x 66 m) of where it is without far points (one far point used
            // to pull it 7 km away).
            EXPECT_LT(cv::norm(place - cleanPlace), 100.0) << place << " without far points: " << cleanPlace;
            const QString count = far == 1 ? QStringLiteral("1 point lies") : QStringLiteral("%1 points lie").arg(far);
            const QRegularExpression named(QStringLiteral("Scan sparse: %1 far from the others \\(as far as \\([^)]*\\)\\) "
                                                          "and (is|are) left out of finding where the scanner stood")
                                               .arg(count));
            EXPECT_TRUE(named.match(said).hasMatch()) << run.out.toStdString();
        }
        // The file's identity header places the scanner at the origin; the
        // terminal tells that place from the one the scan is given.
        EXPECT_TRUE(said.contains(QStringLiteral("Scan sparse: its points do not lie around where its file places the "
                                                 "scanner, (0.000, 0.000, 0.000); the scan is placed where")))
            << run.out.toStdString();
        // The views are fitted to the points, not to that place, and the
        // terminal says where they lie: the centre of the points the views
        // hold (all but the far ones), that many metres from the place the
        // scan was given. Figures to the metre as the line gives them.
        const QRegularExpression around(QStringLiteral(
            "Scan sparse: its points lie around \\(([-0-9.]+), ([-0-9.]+), ([-0-9.]+)\\), ([0-9.]+) m from where the "
            "scan is placed \\(([-0-9.]+), ([-0-9.]+), ([-0-9.]+)\\); the standard views are fitted to its points"));
        const QRegularExpressionMatch lie = around.match(said);
        ASSERT_TRUE(lie.hasMatch()) << run.out.toStdString();
        const cv::Vec3d centre = 0.5 * (lo + hi);
        const cv::Vec3d saidCentre(lie.captured(1).toDouble(), lie.captured(2).toDouble(), lie.captured(3).toDouble());
        const cv::Vec3d saidPlace(lie.captured(5).toDouble(), lie.captured(6).toDouble(), lie.captured(7).toDouble());
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(saidCentre[k], centre[k], 0.5) << "axis " << k;
            EXPECT_NEAR(saidPlace[k], place[k], 0.5) << "axis " << k;
        }
        EXPECT_NEAR(lie.captured(4).toDouble(), cv::norm(centre - place), 0.5);

        const QStringList paths = standardViewFiles(folder + "/S/S.qvp");
        ASSERT_EQ(paths.size(), 3);
        for (const QString &kvo : paths) {
            const QFileInfo info(kvo);
            SCOPED_TRACE(info.fileName().toStdString());

            // The stored box: the element the layout file was made from, its
            // six face centres in project coordinates.
            QFile settings(info.absolutePath() + "/" + info.completeBaseName() + "_info/layout.xml");
            ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
            QDomDocument doc;
            ASSERT_TRUE(doc.setContent(&settings));
            ElementBaseSection element;
            element.setType(qvdefs::TYPE_SECTION);
            ASSERT_TRUE(element.fromDomElement(doc, doc.documentElement(), kvo));
            cv::Vec3d boxLo(1e300, 1e300, 1e300), boxHi(-1e300, -1e300, -1e300);
            for (int k = 2; k <= 7; ++k) {
                const cv::Mat_<double> h = element.handles.value(k);
                ASSERT_GE(h.rows, 3);
                for (int a = 0; a < 3; ++a) {
                    boxLo[a] = std::min(boxLo[a], h(a));
                    boxHi[a] = std::max(boxHi[a], h(a));
                }
            }
            for (int a = 0; a < 3; ++a) {
                EXPECT_LE(boxLo[a], lo[a]) << "axis " << a;
                EXPECT_GE(boxHi[a], hi[a]) << "axis " << a;
            }

            // Each point's pixel in the tile of the layout sheet it falls
            // into: the tile is listed with its image, and the pixel is
            // painted (the tiles' background is white, the points' grey
            // darker).
            KvoFileHandler layout;
            ASSERT_TRUE(layout.readKVOXMLFile(kvo));
            ASSERT_TRUE(layout.setActiveSheetType(qvdefs::SHEET_LAYOUT));
            const cv::Mat_<double> P = layout.getProjectionMatrix();
            const double width = layout.getTileWidth();
            const double res = layout.getResolution();
            const int px = int(std::lround(width / res));
            ASSERT_GT(px, 0);
            std::map<std::pair<long long, long long>, QString> tiles; // by column and row of the sheet grid
            for (const int id : layout.getGridTileIds()) {
                cv::Mat_<double> lb, ru, lu, rb;
                ASSERT_TRUE(layout.getTileCorners(id, lb, ru, lu, rb));
                const cv::Mat_<double> at = P * (cv::Mat_<double>(4, 1) << lb(0), lb(1), lb(2), 1.0);
                tiles[{std::llround(at(0) / width), std::llround(at(1) / width)}] = layout.getTileFilePath(id, true);
            }
            QHash<QString, QImage> images;
            int notInTile = 0, blank = 0;
            std::vector<std::size_t> missing;
            for (std::size_t i = 0; i < points.size(); ++i) {
                const cv::Vec3d &p = points[i];
                const cv::Mat_<double> on = P * (cv::Mat_<double>(4, 1) << p[0], p[1], p[2], 1.0);
                const long long col = (long long)std::floor(on(0) / width);
                const long long row = (long long)std::floor(on(1) / width);
                const auto tile = tiles.find({col, row});
                if (tile == tiles.end() || tile->second.isEmpty()) {
                    ++notInTile;
                    missing.push_back(i);
                    continue;
                }
                if (!images.contains(tile->second)) {
                    images.insert(tile->second, QImage(tile->second));
                }
                const QImage &image = images[tile->second];
                ASSERT_EQ(image.width(), px) << tile->second.toStdString();
                ASSERT_EQ(image.height(), px) << tile->second.toStdString();
                // A pixel of slack: the container holds the points to a
                // fraction of a millimetre, which may cross a pixel's edge.
                const int x = int(std::floor((on(0) - col * width) / res));
                const int y = px - 1 - int(std::floor((on(1) - row * width) / res));
                bool painted = false;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int ix = std::clamp(x + dx, 0, px - 1), iy = std::clamp(y + dy, 0, px - 1);
                        painted = painted || qGray(image.pixel(ix, iy)) < 255;
                    }
                }
                if (!painted) {
                    ++blank;
                    missing.push_back(i);
                }
            }
            EXPECT_EQ(notInTile, 0);
            EXPECT_EQ(blank, 0);
            for (std::size_t i : missing) {
                ADD_FAILURE() << "point " << i << " (" << points[i][0] << ", " << points[i][1] << ", " << points[i][2]
                              << ") is not in the view";
            }
        }
    }
}

namespace {

// The layout sheet of a layout file as its tiles give it, pixel by pixel:
// column and row count from the sheet grid's origin (row from the bottom),
// as the renderer places points: floor(u / resolution), floor(v / resolution).
class LayoutSheetPixels
{
public:
    explicit LayoutSheetPixels(const QString &kvo)
    {
        KvoFileHandler layout;
        EXPECT_TRUE(layout.readKVOXMLFile(kvo));
        EXPECT_TRUE(layout.setActiveSheetType(qvdefs::SHEET_LAYOUT));
        m_projection = layout.getProjectionMatrix();
        m_width = layout.getTileWidth();
        m_res = layout.getResolution();
        m_px = int(std::lround(m_width / m_res));
        for (const int id : layout.getGridTileIds()) {
            cv::Mat_<double> lb, ru, lu, rb;
            EXPECT_TRUE(layout.getTileCorners(id, lb, ru, lu, rb));
            const cv::Mat_<double> at = m_projection * (cv::Mat_<double>(4, 1) << lb(0), lb(1), lb(2), 1.0);
            m_tiles[{std::llround(at(0) / m_width), std::llround(at(1) / m_width)}] = layout.getTileFilePath(id, true);
        }
    }
    double resolution() const { return m_res; }
    // The sheet position (u, v) of a point in project coordinates.
    cv::Vec2d onSheet(const cv::Vec3d &p) const
    {
        const cv::Mat_<double> on = m_projection * (cv::Mat_<double>(4, 1) << p[0], p[1], p[2], 1.0);
        return cv::Vec2d(on(0), on(1));
    }
    // The tile holding a pixel column (or row).
    long long tileOf(long long pixel) const { return floorDiv(pixel); }
    void pixelOf(const cv::Vec3d &p, long long &col, long long &row) const
    {
        const cv::Vec2d s = onSheet(p);
        col = (long long)std::floor(s[0] / m_res);
        row = (long long)std::floor(s[1] / m_res);
    }
    // Whether a point painted the pixel (the sheet's background is white),
    // and its colour.
    bool painted(long long col, long long row, QRgb *rgb = nullptr)
    {
        const long long tc = floorDiv(col), tr = floorDiv(row);
        const auto tile = m_tiles.find({tc, tr});
        if (tile == m_tiles.end() || tile->second.isEmpty()) {
            return false;
        }
        // The tiles read last, a few (a tile takes megabytes).
        auto image = std::find_if(m_images.begin(), m_images.end(),
                                  [&](const std::pair<QString, QImage> &e) { return e.first == tile->second; });
        if (image == m_images.end()) {
            if (m_images.size() >= 8) {
                m_images.pop_back();
            }
            image = m_images.insert(m_images.begin(), {tile->second, QImage(tile->second)});
        }
        if (image->second.width() != m_px || image->second.height() != m_px) {
            ADD_FAILURE() << tile->second.toStdString() << " is not " << m_px << " pixels a side";
            return false;
        }
        const QRgb c = image->second.pixel(int(col - tc * m_px), m_px - 1 - int(row - tr * m_px));
        if (rgb) {
            *rgb = c;
        }
        return (c & 0xffffff) != 0xffffff;
    }

private:
    long long floorDiv(long long pixel) const { return pixel >= 0 ? pixel / m_px : -((-pixel + m_px - 1) / m_px); }

    cv::Mat_<double> m_projection;
    double m_width = 0, m_res = 0;
    int m_px = 0;
    std::map<std::pair<long long, long long>, QString> m_tiles;
    std::list<std::pair<QString, QImage>> m_images;
};

// The grey of a colour as the eye weighs it (ITU-R BT.601).
double greyOf(QRgb c)
{
    return 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c);
}

} // namespace

// A sparse survey's points are all drawn with the footprint the sheet's
// rule gives for the scan's angular step at their range, whatever their
// neighbours in the scan grid: the random coloured survey's points are all
// squares of the largest footprint (33 pixels a side), none a single
// pixel, also where a grid neighbour lies hundreds of metres nearer or
// farther; the grid survey's are too, but for the point nearest the
// scanner, whose range gives it a smaller one. The footprints are computed
// here from the points, the scanner's place the terminal gives and the
// median angle between grid neighbours. No point of the layout sheet is
// lighter than grey 211 (a contrast of 1.5 : 1 to its white background):
// the two near-white points of the random survey are drawn in their colours
// darkened to it.
TEST(ProjectViewsTest, EveryPointOfASparseSurveyHasTheFootprintOfItsRangeAndStandsOutFromTheSheet)
{
    constexpr int kLargest = 33;
    constexpr double kLightest = 211.0;
    for (const bool random : {true, false}) {
        SCOPED_TRACE(random ? "random coloured survey" : "grid survey");
        std::vector<cv::Vec3d> points;
        std::vector<cv::Vec3b> colors;
        if (random) {
            for (const sparsesurvey::ColoredPoint &p : sparsesurvey::randomColoredPoints()) {
                points.push_back(p.position);
                colors.push_back(p.rgb);
            }
        } else {
            points = sparsesurvey::points();
        }
        const QString folder = kvtest::makeTempDir("footprints");
        writeBytes(folder + "/sparse.ptx", random ? sparsesurvey::randomColoredPtx() : sparsesurvey::ptx());
        const ConverterRun run = runConverter({"--project", folder + "/S/S.qvp", folder + "/sparse.ptx"});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString() << run.out.toStdString();
        const QRegularExpressionMatch at =
            QRegularExpression(QStringLiteral("the scan is placed where they show it stood, \\(([-0-9.]+), ([-0-9.]+), "
                                              "([-0-9.]+)\\)"))
                .match(QString::fromUtf8(run.out));
        ASSERT_TRUE(at.hasMatch()) << run.out.toStdString();
        const cv::Vec3d scanner(at.captured(1).toDouble(), at.captured(2).toDouble(), at.captured(3).toDouble());

        // The scan's angular step: the median angle between neighbours of
        // the grid (columns of kRows points in the file's order).
        std::vector<double> angles;
        const auto direction = [&](int c, int r) {
            const cv::Vec3d d = points[std::size_t(c) * sparsesurvey::kRows + std::size_t(r)] - scanner;
            return d / cv::norm(d);
        };
        for (int c = 0; c < sparsesurvey::kCols; ++c) {
            for (int r = 0; r < sparsesurvey::kRows; ++r) {
                if (c + 1 < sparsesurvey::kCols) {
                    angles.push_back(std::acos(std::min(1.0, direction(c, r).dot(direction(c + 1, r)))));
                }
                if (r + 1 < sparsesurvey::kRows) {
                    angles.push_back(std::acos(std::min(1.0, direction(c, r).dot(direction(c, r + 1)))));
                }
            }
        }
        std::sort(angles.begin(), angles.end());
        const double step = angles[angles.size() / 2];

        const QStringList paths = standardViewFiles(folder + "/S/S.qvp");
        ASSERT_EQ(paths.size(), 3);
        int smaller = 0;
        for (const QString &kvo : paths) {
            SCOPED_TRACE(QFileInfo(kvo).fileName().toStdString());
            LayoutSheetPixels sheet(kvo);
            const double res = sheet.resolution();
            int alone = 0, squares = 0, single = 0, tooLight = 0;
            std::vector<cv::Vec2d> onSheet;
            for (const cv::Vec3d &p : points) {
                onSheet.push_back(sheet.onSheet(p));
            }
            // Point after point in the order of their tiles.
            std::vector<std::pair<std::pair<long long, long long>, std::size_t>> order;
            for (std::size_t i = 0; i < points.size(); ++i) {
                long long col = 0, row = 0;
                sheet.pixelOf(points[i], col, row);
                order.push_back({{sheet.tileOf(col), sheet.tileOf(row)}, i});
            }
            std::sort(order.begin(), order.end());
            for (const auto &next : order) {
                const std::size_t i = next.second;
                // The footprint of the point's range: min(33, 2 ceil((n - 1) / 2) + 1) pixels for n
                // pixels of the step at its range.
                const double n = cv::norm(points[i] - scanner) * step / res;
                const int expected = n <= 1.0 ? 1 : std::min(kLargest, 2 * int(std::ceil((n - 1.0) / 2.0)) + 1);
                long long col = 0, row = 0;
                sheet.pixelOf(points[i], col, row);
                // Its square, less a pixel of slack on each side (the
                // container holds the points to a fraction of a millimetre):
                // painted, and nowhere lighter than the limit.
                const int half = (expected - 1) / 2 - 1;
                bool whole = true;
                for (long long dy = -half; dy <= half; ++dy) {
                    for (long long dx = -half; dx <= half; ++dx) {
                        QRgb c = 0;
                        if (!sheet.painted(col + dx, row + dy, &c)) {
                            whole = false;
                        } else if (greyOf(c) > kLightest + 0.5) {
                            ++tooLight;
                        }
                    }
                }
                EXPECT_TRUE(whole) << "point " << i << " (" << points[i] << ") is not a square of " << expected
                                   << " pixels";
                single += sheet.painted(col - 2, row) || sheet.painted(col + 2, row) ? 0 : 1;
                smaller += expected < kLargest ? 1 : 0;
                // A point with no other within two of the largest squares:
                // its square is exactly the footprint of its range.
                bool lone = true;
                for (std::size_t j = 0; j < points.size() && lone; ++j) {
                    lone = j == i || cv::norm(onSheet[j] - onSheet[i]) > 2.0 * kLargest * res;
                }
                if (!lone) {
                    continue;
                }
                ++alone;
                // The painted extent along the point's row and column.
                long long left = col, right = col, down = row, up = row;
                while (sheet.painted(left - 1, row) && col - left < 2 * kLargest) --left;
                while (sheet.painted(right + 1, row) && right - col < 2 * kLargest) ++right;
                while (sheet.painted(col, down - 1) && row - down < 2 * kLargest) --down;
                while (sheet.painted(col, up + 1) && up - row < 2 * kLargest) ++up;
                EXPECT_EQ(right - left + 1, expected) << "point " << i << " (" << points[i] << ")";
                EXPECT_EQ(up - down + 1, expected) << "point " << i << " (" << points[i] << ")";
                squares += right - left + 1 == kLargest && up - down + 1 == kLargest ? 1 : 0;
            }
            EXPECT_EQ(single, 0);
            EXPECT_EQ(tooLight, 0);
            // Seen from the side, many of the grid's points lie behind one another.
            EXPECT_GT(alone, 200);
            EXPECT_GE(squares, alone - 1);
            if (random) {
                EXPECT_EQ(squares, alone);
                // The near-white points keep their hue, darkened to the limit.
                for (int k = 0; k < 2; ++k) {
                    const std::size_t i = sparsesurvey::kNearWhite[k];
                    const cv::Vec3b rgb = sparsesurvey::nearWhiteColor(k);
                    const double grey = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
                    ASSERT_GT(grey, kLightest);
                    long long col = 0, row = 0;
                    sheet.pixelOf(points[i], col, row);
                    QRgb c = 0;
                    ASSERT_TRUE(sheet.painted(col, row, &c));
                    if (QFileInfo(kvo).fileName() == "Standard_Top.kvo") {
                        // The highest points: nothing lies above them.
                        EXPECT_NEAR(qRed(c), rgb[0] * kLightest / grey, 1.0) << "point " << i;
                        EXPECT_NEAR(qGreen(c), rgb[1] * kLightest / grey, 1.0) << "point " << i;
                        EXPECT_NEAR(qBlue(c), rgb[2] * kLightest / grey, 1.0) << "point " << i;
                    }
                }
            }
        }
        // The grid's point nearest the scanner, in each view.
        EXPECT_EQ(smaller, random ? 0 : 3);
    }
}

// A view made and rendered on another day gives the same settings file
// beside its layout file, byte for byte: nothing in it depends on the day
// (the report's dates are written only once someone sets them). The days
// are made by the clock's zone, 26 hours apart, so that the date differs
// whatever the time; the view is the same view (the same id) each time, made
// by the program as it makes the standard views and rendered by the
// converter from its job. The file reads back, the report's dates today.
TEST(ProjectViewsTest, AViewRenderedOnAnotherDayHasTheSameSettingsFile)
{
    const QString folder = kvtest::makeTempDir("days");
    const QString ptx = folder + "/room.ptx";
    writeBytes(ptx, ptxOf({kIdentity}));
    const QString project = folder + "/P/P.qvp";
    ASSERT_EQ(runConverter({"--project", project, ptx}).exitCode, 0);
    QvpFileHandler qvp(QString{});
    ASSERT_TRUE(qvp.readQVPXMLFile(project));
    zrd::ZRDx index;
    ASSERT_TRUE(index.readZRDxXMLFile(folder + "/P/P_PointCloud/P.zrdx"));
    const QString output = qvp.getOrthoFolder() + "Section_1.kvo";
    const QString settings = QFileInfo(output).absolutePath() + "/Section_1_info/layout.xml";

    const QByteArray zoneBefore = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    QList<QByteArray> written;
    for (const char *zone : {"UTC-14", "UTC+12"}) {
        SCOPED_TRACE(zone);
        // The test's own clock and the converter's.
        qputenv("TZ", zone);
        tzset();
        const QList<std::shared_ptr<ElementBaseSection>> views = standardlayouts::build(index, qvp);
        ASSERT_EQ(views.size(), 3);
        views[0]->setStandardView(false);
        views[0]->setUuid(QUuid(QStringLiteral("{8d3c2f0e-5b1a-4c7e-9f21-6a0b3d4e5f67}")));
        LayoutJobFile job;
        job.project = project;
        job.scanIndex = index.getFilePath();
        job.output = output;
        job.element = views[0];
        QString error;
        ASSERT_TRUE(job.write(folder + "/layout.job", &error)) << error.toStdString();
        const ConverterRun run = runConverter({"--layout", folder + "/layout.job"});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        written << file.readAll();
    }
    if (hadZone) {
        qputenv("TZ", zoneBefore);
    } else {
        qunsetenv("TZ");
    }
    tzset();
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written[0].toStdString(), written[1].toStdString());

    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(written[0]));
    ElementBaseSection element;
    element.setType(qvdefs::TYPE_SECTION);
    ASSERT_TRUE(element.fromDomElement(doc, doc.documentElement(), output));
    EXPECT_EQ(element.getDateFrom(), QDate::currentDate());
    EXPECT_EQ(element.getDateTo(), QDate::currentDate());
    EXPECT_EQ(element.getUuid(), QUuid(QStringLiteral("{8d3c2f0e-5b1a-4c7e-9f21-6a0b3d4e5f67}")));
}

} // namespace kvt_ProjectViewsTest
