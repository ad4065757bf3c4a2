#include "ptx/PtxSource.h"

#include "LogCapture.h"
#include "TestEnv.h"
#include "block/ScanLineBlock.h"
#include "reader/ScanReaderPlugInManager.h"
#include "source/ScanSourceProperties.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <cmath>
#include <functional>
#include <random>

namespace kvt_ptx_PtxSourceTest {

// PTX scans are written here from a grid held in the container's layout
// (row 0 at the top) and compared with an independent parse of the text
// (QString::split and QString::toDouble, not the reader's own parser).

namespace {

// The default cell, all zero, is what the tests write for a direction without a return. The
// intensity i is nominally 0 to 1 and the colour parts are 0 to 255.
struct Cell
{
    double x = 0, y = 0, z = 0, i = 0;
    int r = 0, g = 0, b = 0;
};

// The transform is held as the file writes it, for points as row vectors: the translation is in
// the last row, not in the last column. The grid has to be resized to rows * cols before at() is
// used.
struct PtxScan
{
    int cols = 0;
    int rows = 0;
    bool color = false;
    double position[3] = {0, 0, 0};
    double transform[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}; // as written
    std::vector<Cell> grid; // rows x cols, row 0 at the top
    Cell &at(int row, int col) { return grid[size_t(row * cols + col)]; }
};

QString num(double v)
{
    // Twelve significant digits hold the values with few decimals exactly enough to parse back to
    // the same double, such as 5412345.125 or 99.999. Computed values such as an intensity of 1 /
    // 255 are rounded, so those are compared with the parsed text instead.
    return QString::number(v, 'g', 12);
}

// A line has four fields, or seven with colour. Colour is decided for the scan as a whole, so its
// lines have the same number of fields.
QString cellLine(const Cell &c, bool color)
{
    QString line = num(c.x) + ' ' + num(c.y) + ' ' + num(c.z) + ' ' + num(c.i);
    if (color) {
        line += QStringLiteral(" %1 %2 %3").arg(c.r).arg(c.g).arg(c.b);
    }
    return line;
}

// The k-th cell from the bottom of column c is row rows - 1 - k.
QStringList pointLines(PtxScan &s, bool rowOrder)
{
    QStringList lines;
    // Both orders begin at the bottom left cell. With 4 rows and 3 columns the fifth line is k =
    // 1, c = 1 in row order, which is grid row 2; in column order it is c = 1, k = 0, which is
    // grid row 3.
    if (rowOrder) {
        for (int k = 0; k < s.rows; ++k) {
            for (int c = 0; c < s.cols; ++c) {
                lines << cellLine(s.at(s.rows - 1 - k, c), s.color);
            }
        }
    } else {
        for (int c = 0; c < s.cols; ++c) {
            for (int k = 0; k < s.rows; ++k) {
                lines << cellLine(s.at(s.rows - 1 - k, c), s.color);
            }
        }
    }
    return lines;
}

// Ten lines: columns, rows, position, three axes and four transform rows. The counts come with the
// columns first. The axes are written as a unit frame whatever the transform is.
QStringList headerLines(const PtxScan &s)
{
    QStringList lines;
    lines << QString::number(s.cols) << QString::number(s.rows);
    lines << num(s.position[0]) + ' ' + num(s.position[1]) + ' ' + num(s.position[2]);
    lines << "1 0 0" << "0 1 0" << "0 0 1";
    for (const auto &row : s.transform) {
        lines << num(row[0]) + ' ' + num(row[1]) + ' ' + num(row[2]) + ' ' + num(row[3]);
    }
    return lines;
}

QByteArray ptxText(std::vector<PtxScan> &scans, bool rowOrder, const char *eol = "\n", bool finalEol = true)
{
    QStringList lines;
    for (PtxScan &s : scans) {
        lines << headerLines(s) << pointLines(s, rowOrder);
    }
    // join puts the line end between lines only, so the last line has none unless finalEol adds
    // it.
    QByteArray text = lines.join(QLatin1String(eol)).toUtf8();
    if (finalEol) {
        text += eol;
    }
    return text;
}

QString writeFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = folder + '/' + name;
    QFile file(path);
    // An EXPECT, because the fatal ASSERT macros can only be used in functions that return void.
    // The file is closed when the function returns, before a source opens the path.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
}

// Independent parse of the point lines of one scan in the file: line index
// in the scan's point lines -> numbers.
std::vector<std::vector<double>> parsePoints(const QByteArray &text, int firstLine, int count)
{
    const QStringList lines = QString::fromUtf8(text).split(QRegularExpression("\r?\n"));
    std::vector<std::vector<double>> out;
    for (int k = 0; k < count; ++k) {
        std::vector<double> v;
        for (const QString &f : lines.at(firstLine + k).split(' ', Qt::SkipEmptyParts)) {
            v.push_back(f.toDouble());
        }
        out.push_back(v);
    }
    return out;
}

// The caller may keep the returned object and insert other values later, as the test of the first
// block parsed at open does.
std::shared_ptr<ScanSourceProperties> props(const QString &order, int blockCols)
{
    auto p = std::make_shared<ScanSourceProperties>();
    p->insert(QStringLiteral("ssp_ptx_order"), order);
    p->insert(QStringLiteral("ssp_blockCols"), blockCols);
    return p;
}

// Reads every block of a scan; false when a read failed.
bool readAll(ScanSource &source, int scan, std::vector<std::shared_ptr<zrd::ScanLineBlock>> &blocks)
{
    blocks.clear();
    // openScan comes first on each call, so a scan that was left halfway is expected to start
    // again at its first column.
    if (source.openScan(scan) != 0) {
        return false;
    }
    // The bound makes a reader that never reports an end fail the test instead of hanging it.
    for (int guard = 0; guard < 100000; ++guard) {
        auto block = std::make_shared<zrd::ScanLineBlock>();
        const int status = source.readBlock(scan, block);
        // A null block stands for the end as well as for a failure; the status tells them apart.
        // The scan is closed in both cases, and the blocks read before a failure stay in the
        // vector.
        if (!block) {
            source.closeScan(scan);
            return status == ScanSource::READ_END;
        }
        blocks.push_back(block);
    }
    return false;
}

// The scans of the first fixture: 3 x 4 with colour and a rotated, moved
// transform; 5 x 2 without colour and a scaled transform.
std::vector<PtxScan> firstFixture()
{
    std::mt19937 rng(7);
    // Thousandths up to 99.999 either way have at most five digits, so the text gives back the
    // very same double.
    std::uniform_int_distribution<int> milli(-99999, 99999);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<PtxScan> scans(2);
    scans[0].cols = 3;
    scans[0].rows = 4;
    scans[0].color = true;
    // For row vectors, so 10.5, -20.25 and 3 in the last row are the translation. The upper part
    // turns by a quarter about z.
    const double t0[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {10.5, -20.25, 3, 1}};
    std::copy(&t0[0][0], &t0[0][0] + 16, &scans[0].transform[0][0]);
    scans[1].cols = 5;
    scans[1].rows = 2;
    const double t1[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {1, 2, 3, 1}};
    std::copy(&t1[0][0], &t1[0][0] + 16, &scans[1].transform[0][0]);
    for (PtxScan &s : scans) {
        s.grid.resize(size_t(s.rows * s.cols));
        for (Cell &c : s.grid) {
            // The extra 0.0004 moves the scaled intensity 0.102 above a whole number, away from a
            // rounding limit: 128 / 255 + 0.0004 gives 128.102 and so 128. The draws within the
            // braces are evaluated from left to right, which keeps the fixture the same on each
            // run.
            c = {milli(rng) / 1000.0, milli(rng) / 1000.0, milli(rng) / 1000.0,
                 byte(rng) / 255.0 + 0.0004, byte(rng), byte(rng), byte(rng)};
        }
    }
    scans[0].at(1, 2) = Cell{};           // no return
    // Only the coordinates decide whether there is a return: this cell has to be invalid and still
    // keep its reflectance, 0.5 * 255 = 127.5, rounded to 128.
    scans[0].at(3, 0) = Cell{0, 0, 0, 0.5}; // no return with an intensity
    scans[1].at(0, 4) = Cell{};
    // Out of the range 0 to 1 on purpose: 1.7 has to read as 255 and, in the next cell, -0.2 as 0.
    scans[0].at(0, 0).i = 1.7;  // clamped
    scans[0].at(0, 1).i = -0.2; // clamped
    return scans;
}

// One way of writing the same scans: the point order "cr" (column after column) or "rc" (row after
// row), the line end, and whether the last line has one.
struct OrderCase
{
    const char *order;
    const char *eol;
    bool finalEol;
};

class PtxSourceOrderTest : public ::testing::TestWithParam<OrderCase>
{
};

// Reads the fixture in blocks of two columns and checks each cell against the numbers parsed from
// its line. Comparing with the text rather than the grid allows exact equality, because the
// rounding done by num() is then in both values.
TEST_P(PtxSourceOrderTest, BlocksHoldEveryCellOfTheText)
{
    const OrderCase oc = GetParam();
    const bool rowOrder = QLatin1String(oc.order) == QLatin1String("rc");
    std::vector<PtxScan> scans = firstFixture();
    const QByteArray text = ptxText(scans, rowOrder, oc.eol, oc.finalEol);
    const QString path = writeFile(kvtest::makeTempDir("ptx"), "site.ptx", text);

    PtxSource source;
    source.setProperties(props(oc.order, 2));
    source.start();
    ASSERT_EQ(source.openFiles({path}), ScanSource::OPEN_OK);
    ASSERT_EQ(source.getScanCount(), 2);
    QList<int> ids;
    source.getScanIds(ids);
    EXPECT_EQ(ids, (QList<int>{0, 1}));
    EXPECT_EQ(source.getScanName(0), "site_1");
    EXPECT_EQ(source.getScanName(1), "site_2");
    EXPECT_TRUE(source.hasColor(0));
    EXPECT_FALSE(source.hasColor(1));
    // With -1, which is no scan id, the answer is true although scan 1 has no colour.
    EXPECT_TRUE(source.hasColor(-1));
    EXPECT_TRUE(source.hasReflectance(1));
    EXPECT_TRUE(source.isAvailable(1));

    // A line index counted from zero over the whole text. Scan 0 has its points at 10 to 21; the
    // header of scan 1 takes 22 to 31 and its points begin at 32.
    int firstLine = 0;
    for (int s = 0; s < 2; ++s) {
        const PtxScan &ps = scans[size_t(s)];
        int rows = 0, cols = 0;
        source.getScanSize(s, rows, cols);
        EXPECT_EQ(rows, ps.rows);
        EXPECT_EQ(cols, ps.cols);
        cv::Mat motion;
        source.getScanMotion(s, motion);
        ASSERT_EQ(motion.type(), CV_64F);
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                // The motion is the transpose of the written matrix, as it applies to column
                // vectors: motion(0, 3) is transform[3][0], 10.5 in scan 0. Equality is exact
                // because the numbers are only moved, not calculated.
                EXPECT_EQ(motion.at<double>(r, c), ps.transform[c][r]) << s << r << c;
            }
        }
        firstLine += 10;
        const auto parsed = parsePoints(text, firstLine, ps.rows * ps.cols);
        firstLine += ps.rows * ps.cols;

        std::vector<std::shared_ptr<zrd::ScanLineBlock>> blocks;
        ASSERT_TRUE(readAll(source, s, blocks));
        // The number of columns halved and rounded up: 3 columns give 2 blocks, 5 give 3. The last
        // block is then one column wide.
        ASSERT_EQ(int(blocks.size()), (ps.cols + 1) / 2);
        int seen = 0;
        for (const auto &b : blocks) {
            EXPECT_EQ(b->startRow, 0);
            EXPECT_EQ(b->endRow, ps.rows - 1);
            // seen is the first column not yet covered. Together with the check after the loop it
            // proves that the blocks join without gap or overlap and reach the last column. endCol
            // and endRow are inclusive.
            EXPECT_EQ(b->startCol, seen);
            EXPECT_LE(b->endCol - b->startCol + 1, 2);
            EXPECT_EQ(b->color.empty(), !ps.color);
            for (int r = 0; r <= b->endRow; ++r) {
                for (int cc = 0; cc <= b->endCol - b->startCol; ++cc) {
                    const int col = b->startCol + cc;
                    // Block row 0 is the top, while the text counts k from the bottom. In scan 0
                    // (4 rows, 3 columns) row 3 of column 1 has k = 0, so its line is 1 * 4 + 0 =
                    // 4 in column order and 0 * 3 + 1 = 1 in row order.
                    const int k = ps.rows - 1 - r;
                    const int line = rowOrder ? k * ps.cols + col : col * ps.rows + k;
                    const std::vector<double> &v = parsed[size_t(line)];
                    SCOPED_TRACE(testing::Message() << "scan " << s << " row " << r << " col " << col);
                    EXPECT_EQ(b->X(r, cc), v[0]);
                    EXPECT_EQ(b->Y(r, cc), v[1]);
                    EXPECT_EQ(b->Z(r, cc), v[2]);
                    const bool none = v[0] == 0 && v[1] == 0 && v[2] == 0;
                    EXPECT_EQ(b->valid(r, cc), none ? 0 : 1);
                    // The intensity is clamped before it is scaled; rounding first and clamping
                    // afterwards could wrap around in a byte. This holds for cells without a
                    // return as well.
                    EXPECT_EQ(b->refl(r, cc), int(std::lround(std::min(1.0, std::max(0.0, v[3])) * 255)));
                    if (ps.color) {
                        // The text lists red, green and blue as fields 4 to 6, counted from zero;
                        // the block stores them in OpenCV's order, blue first.
                        EXPECT_EQ(b->color(r, cc), cv::Vec3b(uchar(v[6]), uchar(v[5]), uchar(v[4])));
                    }
                }
            }
            seen = b->endCol + 1;
        }
        EXPECT_EQ(seen, ps.cols);
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, PtxSourceOrderTest,
                         ::testing::Values(OrderCase{"cr", "\n", true}, OrderCase{"rc", "\n", true},
                                           OrderCase{"cr", "\r\n", false}, OrderCase{"rc", "\r\n", false}));

// A site survey as scanners export it: scanner positions at map
// coordinates, a scale in one transform, a ring without returns, scans of
// different sizes with and without colour.
TEST(PtxSourceTest, ScannerExportReadsWithHeaderTransformsAndUprightRows)
{
    // The three setups differ in size, colour, turn and scale within one file, so a header value
    // or count carried over from the scan before would show.
    struct Setup
    {
        int cols, rows;
        bool color;
        double yawDeg, scale;
        double t[3];
        int ringRow; // a row without returns, -1 for none
    };
    const Setup setups[] = {
        {12, 7, true, 30.0, 1.0, {512345.678, 5412345.125, 312.5}, 1},
        {6, 5, false, -75.0, 0.5, {512360.25, 5412330.5, 311.75}, -1},
        {9, 3, false, 0.0, 1.0, {512390.0, 5412300.0, 310.0}, -1},
    };
    std::vector<PtxScan> scans;
    for (const Setup &st : setups) {
        PtxScan s;
        s.cols = st.cols;
        s.rows = st.rows;
        s.color = st.color;
        const double a = st.yawDeg * CV_PI / 180.0;
        const double sc = st.scale;
        // Row vector form: the sine in the first row is positive, so that p * T gives x * cos - y
        // * sin, the turn by yaw about z that is worked out again below.
        const double t[4][4] = {{sc * std::cos(a), sc * std::sin(a), 0, 0},
                                {-sc * std::sin(a), sc * std::cos(a), 0, 0},
                                {0, 0, sc, 0},
                                {st.t[0], st.t[1], st.t[2], 1}};
        std::copy(&t[0][0], &t[0][0] + 16, &s.transform[0][0]);
        std::copy(st.t, st.t + 3, s.position);
        s.grid.resize(size_t(s.rows * s.cols));
        for (int row = 0; row < s.rows; ++row) {
            // Row 0 looks highest: elevation from +60 degrees down to -40.
            const double el = (60.0 - 100.0 * row / (s.rows - 1)) * CV_PI / 180.0;
            for (int col = 0; col < s.cols; ++col) {
                const double az = 2 * CV_PI * col / s.cols;
                const double range = 5.0 + 0.25 * col;
                Cell c;
                // Rounded to four decimals, as an export would write them, so the coordinates fit
                // into the digits that num() writes.
                c.x = std::round(range * std::cos(el) * std::cos(az) * 1e4) / 1e4;
                c.y = std::round(range * std::cos(el) * std::sin(az) * 1e4) / 1e4;
                c.z = std::round(range * std::sin(el) * 1e4) / 1e4;
                c.i = 0.25 + 0.5 * row / s.rows;
                c.r = 10 * row;
                c.g = 20 + col;
                c.b = 200;
                if (row == st.ringRow) {
                    // The ring loses its coordinates and colour but keeps an intensity of 0.5, so
                    // it must be recognised by the zero coordinates.
                    c = Cell{0, 0, 0, 0.5, 0, 0, 0};
                }
                s.at(row, col) = c;
            }
        }
        scans.push_back(s);
    }
    const QString folder = kvtest::makeTempDir("ptx");
    const QString path = writeFile(folder, "Station North.ptx", ptxText(scans, false));

    PtxSource source;
    // 512 columns are more than any of these scans has, so each scan comes as a single block and
    // the checks can index it by the scan's own columns.
    source.setProperties(props("cr", 512));
    ASSERT_EQ(source.openFiles({path}), ScanSource::OPEN_OK);
    ASSERT_EQ(source.getScanCount(), 3);
    EXPECT_EQ(source.getScanName(2), "Station North_3");
    for (int s = 0; s < 3; ++s) {
        const Setup &st = setups[s];
        int rows = 0, cols = 0;
        source.getScanSize(s, rows, cols);
        EXPECT_EQ(rows, st.rows);
        EXPECT_EQ(cols, st.cols);
        EXPECT_EQ(source.hasColor(s), st.color);
        cv::Mat motion;
        source.getScanMotion(s, motion);
        // The translation is in the last column of the motion. It has to match exactly even at map
        // coordinates in the millions, which a detour through float would not allow.
        EXPECT_EQ(motion.at<double>(0, 3), st.t[0]);
        EXPECT_EQ(motion.at<double>(1, 3), st.t[1]);
        EXPECT_EQ(motion.at<double>(2, 3), st.t[2]);

        std::vector<std::shared_ptr<zrd::ScanLineBlock>> blocks;
        ASSERT_TRUE(readAll(source, s, blocks));
        ASSERT_EQ(blocks.size(), 1u);
        const zrd::ScanLineBlock &b = *blocks[0];

        // The points moved by the motion equal p * T worked out by hand.
        const cv::Mat moved = b.transform(motion, false); // 3 x N, N in memory order
        const double a = st.yawDeg * CV_PI / 180.0;
        for (int r = 0; r < st.rows; ++r) {
            for (int c = 0; c < st.cols; ++c) {
                // Cells without a return have no position to compare.
                if (!b.valid(r, c)) {
                    continue;
                }
                const double x = b.X(r, c), y = b.Y(r, c), z = b.Z(r, c);
                const double gx = st.scale * (x * std::cos(a) - y * std::sin(a)) + st.t[0];
                const double gy = st.scale * (x * std::sin(a) + y * std::cos(a)) + st.t[1];
                const double gz = st.scale * z + st.t[2];
                // The moved points are stored row after row: row 2, column 3 of the scan with 12
                // columns is point 2 * 12 + 3 = 27.
                const int n = r * st.cols + c;
                // The products are summed in a different way here than in the block, so the last
                // bits may differ. Near 5.4 million neighbouring doubles are about 1e-9 apart,
                // which leaves the limit well above rounding.
                EXPECT_NEAR(moved.at<double>(0, n), gx, 1e-6);
                EXPECT_NEAR(moved.at<double>(1, n), gy, 1e-6);
                EXPECT_NEAR(moved.at<double>(2, n), gz, 1e-6);
            }
        }
        // The ring has no returns.
        if (st.ringRow >= 0) {
            EXPECT_EQ(cv::countNonZero(b.valid.row(st.ringRow)), 0);
            // With the ring in row 1 of 7 and 12 columns, 6 * 12 = 72 cells are left, so the rows
            // next to the ring must have kept their returns.
            EXPECT_EQ(cv::countNonZero(b.valid), (st.rows - 1) * st.cols);
        }
        // Upright: row 0 looks further up (smaller polar angles from the
        // zenith) than the last row.
        auto polar = [&](int r, int c) {
            // The angle from the zenith, 30 degrees for an elevation of 60 and 130 for -40. The
            // length must not be zero, so the rows compared must have returns; the ring is in
            // neither of them.
            return std::acos(b.Z(r, c) / std::sqrt(b.X(r, c) * b.X(r, c) + b.Y(r, c) * b.Y(r, c) +
                                                   b.Z(r, c) * b.Z(r, c)));
        };
        for (int c = 0; c < st.cols; ++c) {
            EXPECT_LT(polar(0, c), polar(st.rows - 1, c));
        }
    }
}

// Two files: positions count across the files, a single scan keeps the
// file's base name.
TEST(PtxSourceTest, ScansOfSeveralFilesAreListedInOrder)
{
    std::vector<PtxScan> one = firstFixture();
    // One scan only, a copy of the second of the fixture, so that this file is named without a
    // number.
    std::vector<PtxScan> two(1, one[1]);
    const QString folder = kvtest::makeTempDir("ptx");
    const QString a = writeFile(folder, "a.ptx", ptxText(one, false));
    // The dot inside the name checks that only the last suffix is cut off: the scan is "b.v2", not
    // "b".
    const QString b = writeFile(folder, "b.v2.ptx", ptxText(two, false));
    PtxSource source;
    ASSERT_EQ(source.openFiles({a, b}), ScanSource::OPEN_OK);
    ASSERT_EQ(source.getScanCount(), 3);
    EXPECT_EQ(source.getScanName(0), "a_1");
    EXPECT_EQ(source.getScanName(1), "a_2");
    EXPECT_EQ(source.getScanName(2), "b.v2");
    std::vector<std::shared_ptr<zrd::ScanLineBlock>> blocks;
    ASSERT_TRUE(readAll(source, 2, blocks));
    ASSERT_EQ(blocks.size(), 1u);
    // Row 1 is the bottom row of this scan with two rows, so this is the first point line of the
    // second file. It differs if the reader continued in the first file.
    EXPECT_EQ(blocks[0]->X(1, 0), two[0].at(1, 0).x);
    // A failed open leaves no scans behind.
    EXPECT_NE(source.openFiles({a, folder + "/missing.ptx"}), ScanSource::OPEN_OK);
    EXPECT_EQ(source.getScanCount(), 0);
}

struct FaultCase
{
    const char *name;
    std::function<QByteArray()> text;
    // Counted from one over the whole file, headers included. For a text that ends too early it is
    // the line that would have come next.
    int line;        // line named in the log
    bool atOpen;     // refused by openFiles (else by the block read)
};

// The counts are given as text so that a case can write one that is no valid number. Without the
// transform the header has six lines, and a case can add its own rows.
QByteArray header(const char *cols, const char *rows, bool withTransform = true)
{
    QByteArray h = QByteArray(cols) + "\n" + rows + "\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n";
    if (withTransform) {
        h += "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n";
    }
    return h;
}

// Point k of the text, counted from one, has x = k; y, z and the intensity are the same in all
// points. A wrong cell in a block therefore shows at once in X.
QByteArray points(int count, int fields = 4)
{
    QByteArray out;
    for (int k = 0; k < count; ++k) {
        out += QByteArray::number(k + 1) + " 2 3 0.5";
        if (fields == 7) {
            out += " 1 2 3";
        }
        out += "\n";
    }
    return out;
}

QByteArray replaceLine(QByteArray text, int line, const QByteArray &with)
{
    // Splitting at "\n" gives a last, empty entry when the text ends with one, and join restores
    // it, so the other lines stay as they are. The line number must exist in the text.
    QList<QByteArray> lines = text.split('\n');
    lines[line - 1] = with;
    return lines.join('\n');
}

TEST(PtxSourceTest, FaultsAreRefusedWithFileAndLine)
{
    const FaultCase cases[] = {
        {"transform line with three fields", [] { return replaceLine(header("2", "2") + points(4), 8, "0 1 0"); }, 8, true},
        {"first point with five fields", [] { return replaceLine(header("2", "2") + points(4), 11, "1 2 3 4 5"); }, 11, true},
        {"later point with five fields", [] { return replaceLine(header("2", "2") + points(4), 13, "1 2 3 4 5"); }, 13, false},
        {"colour scan with a plain point", [] { return replaceLine(header("2", "2") + points(4, 7), 12, "1 2 3 0.5"); }, 12, false},
        {"non-numeric coordinate", [] { return replaceLine(header("2", "2") + points(4), 14, "1 two 3 0.5"); }, 14, false},
        {"non-numeric intensity", [] { return replaceLine(header("2", "2") + points(4), 12, "1 2 3 nan"); }, 12, false},
        {"non-numeric axis", [] { return replaceLine(header("2", "2") + points(4), 5, "0 1 x"); }, 5, true},
        {"blank point line", [] { return replaceLine(header("2", "2") + points(4), 12, ""); }, 12, false},
        {"zero columns", [] { return header("0", "2") + points(4); }, 1, true},
        {"negative rows", [] { return header("2", "-2") + points(4); }, 2, true},
        {"fractional rows", [] { return header("2", "2.5") + points(5); }, 2, true},
        {"huge columns", [] { return header("99999999999999999999", "2") + points(4); }, 1, true},
        {"huge product", [] { return header("100000", "100000") + points(4); }, 2, true},
        {"header ends early", [] { return header("2", "2", false); }, 7, true},
        {"truncated last scan", [] { return header("2", "2") + points(4) + header("3", "2") + points(5); }, 30, true},
        {"empty file", [] { return QByteArray(); }, 1, true},
        {"trailing text", [] { return header("2", "2") + points(4) + "\nend of data\n"; }, 16, true},
        {"overlong line", [] { return header("2", "2") + QByteArray(5000, '1') + "\n" + points(3); }, 11, true},
        // Files of more than one chunk of the line count (1 MiB).
        {"truncated scan over several chunks", [] { return header("100", "1000") + points(100000 - 3); }, 100008, true},
        {"overlong line deep in the points",
         [] { return replaceLine(header("100", "1000") + points(100000), 90000, QByteArray(5000, '1')); }, 90000, true},
        {"last point line cut short without line end",
         [] {
             QByteArray text = header("100", "1000") + points(100000);
             // The last line is "100000 2 3 0.5". Six bytes fewer leave two fields and no line
             // end. The line still counts, so the open succeeds, and the fault appears when the
             // point is parsed.
             text.chop(6);
             return text;
         },
         100010, false},
    };
    const QString folder = kvtest::makeTempDir("ptxfaults");
    for (const FaultCase &fc : cases) {
        SCOPED_TRACE(fc.name);
        const QString path = writeFile(folder, QStringLiteral("fault.ptx"), fc.text());
        // A new capture for each case, so a message of an earlier case cannot satisfy the check.
        kvtest::LogCapture log;
        PtxSource source;
        const int opened = source.openFiles({path});
        bool refused = opened != ScanSource::OPEN_OK;
        EXPECT_EQ(refused, fc.atOpen);
        if (!refused) {
            std::vector<std::shared_ptr<zrd::ScanLineBlock>> blocks;
            for (int s = 0; s < source.getScanCount(); ++s) {
                // The short circuit stops reading after the first failure, so the vector is not
                // filled again by a later scan.
                refused = refused || !readAll(source, s, blocks);
            }
            // A failed scan keeps failing instead of ending as if whole.
            auto block = std::make_shared<zrd::ScanLineBlock>();
            // readAll has closed the scan by now. The failure must outlast that, or a caller that
            // asks once more would take the part already read for the whole scan.
            EXPECT_EQ(source.readBlock(0, block), PtxSource::READ_FAILED);
            EXPECT_FALSE(block);
        }
        EXPECT_TRUE(refused);
        const QString expected = QStringLiteral("%1 line %2:").arg(path).arg(fc.line);
        EXPECT_TRUE(log.contains(expected)) << log.text().toStdString();
    }
}

// A transform that cannot place a scan is refused at open, naming the file,
// the line of its last row and the scan's number in the file; rotations as
// written with six decimals, far-off grid positions, a scale of the units or
// of one axis, mirrors and shears keep the scan a solid and are accepted.
TEST(PtxSourceTest, TransformsThatPlaceNothingAreRefused)
{
    const auto withTransform = [](const QByteArray &rows) {
        return header("2", "2", false) + rows + points(4);
    };
    // The refused matrices have an upper part of determinant zero or a position that is too far
    // off. In "axes in one plane" the third row is the sum of the first two. A mirror has
    // determinant -1 and the scale of millimetres only 1e-9, yet both must be accepted, so neither
    // the sign nor the bare size of the determinant can decide.
    const struct {
        const char *name;
        QByteArray text;
        const char *message; // empty: accepted
    } cases[] = {
        {"position 1e300", withTransform("1 0 0 0\n0 1 0 0\n0 0 1 0\n1e300 0 0 1\n"),
         "line 10: the transform of scan 1 of the file cannot place it: the position 1e+300 0 0 lies beyond"},
        {"position -2e9 in z", withTransform("1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 -2e9 1\n"), "lies beyond"},
        {"all zero", withTransform("0 0 0 0\n0 0 0 0\n0 0 0 0\n0 0 0 0\n"), "line 10: the transform of scan 1"},
        {"all zero but w", withTransform("0 0 0 0\n0 0 0 0\n0 0 0 0\n0 0 0 1\n"), "flattens the scan"},
        {"axes in one plane", withTransform("1 0 0 0\n0 1 0 0\n1 1 0 0\n5 6 7 1\n"), "flattens the scan"},
        {"one axis of no length", withTransform("1 0 0 0\n0 1 0 0\n0 0 0 0\n5 6 7 1\n"), "flattens the scan"},
        {"mirror", withTransform("-1 0 0 0\n0 1 0 0\n0 0 1 0\n5 6 7 1\n"), ""},
        {"shear", withTransform("1 0.5 0 0\n0 1 0 0\n0 0 1 0\n5 6 7 1\n"), ""},
        {"height scaled by 2, far off", withTransform("1 0 0 0\n0 1 0 0\n0 0 2 0\n600000 800000 400 1\n"), ""},
        {"second scan at 1e300",
         withTransform("1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n") +
             withTransform("1 0 0 0\n0 1 0 0\n0 0 1 0\n0 1e300 0 1\n"),
         "line 24: the transform of scan 2 of the file"},
        {"rotation with six decimals far off",
         withTransform("0.866025 0.5 0 0\n-0.5 0.866025 0 0\n0 0 1 0\n2612345.678 1254321.125 412.5 1\n"), ""},
        {"scale of millimetres", withTransform("0.001 0 0 0\n0 0.001 0 0\n0 0 0.001 0\n5 6 7 1\n"), ""},
    };
    const QString folder = kvtest::makeTempDir("ptxposes");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeFile(folder, QStringLiteral("pose.ptx"), c.text);
        kvtest::LogCapture log;
        PtxSource source;
        const bool accepted = QByteArray(c.message).isEmpty();
        EXPECT_EQ(source.openFiles({path}) == ScanSource::OPEN_OK, accepted);
        if (!accepted) {
            const QString message = QLatin1String(c.message);
            // A message that begins with "line " is checked with the path before it; the others
            // are fragments from the middle of a message and are searched for as they stand.
            const QString expected = message.startsWith(QLatin1String("line ")) ? path + QLatin1Char(' ') + message
                                                                                 : message;
            EXPECT_TRUE(log.contains(expected)) << log.text().toStdString();
            EXPECT_EQ(source.getScanCount(), 0);
        }
    }
}

// The columns of a block are read in pieces on all cores: of two faults in
// different pieces the one first in the file is reported, with its line.
TEST(PtxSourceTest, TheFirstFaultOfABlockReadInPiecesIsReported)
{
    const QString folder = kvtest::makeTempDir("ptxpieces");
    const int late = 11 + 40 * 300 + 5, early = 11 + 10 * 300 + 7;
    const struct
    {
        // The second case has the late fault alone. It shows that this fault is found by itself,
        // so in the first case it is really the order that decides.
        std::vector<int> faults;
        int reported;
    } cases[] = {{{late, early}, early}, {{late}, late}};
    for (const auto &c : cases) {
        QByteArray text = header("64", "300") + points(64 * 300);
        for (int line : c.faults) {
            text = replaceLine(text, line, "1 2 x 0.5");
        }
        const QString path = writeFile(folder, QStringLiteral("pieces.ptx"), text);
        kvtest::LogCapture log;
        PtxSource source;
        ASSERT_EQ(source.openFiles({path}), ScanSource::OPEN_OK);
        std::vector<std::shared_ptr<zrd::ScanLineBlock>> blocks;
        EXPECT_FALSE(readAll(source, 0, blocks));
        EXPECT_TRUE(log.contains(QStringLiteral("%1 line %2: field 3 is no number").arg(path).arg(c.reported)))
            << log.text().toStdString();
        // The later fault must not be logged either: a piece that fails behind an earlier fault
        // has to keep its message to itself.
        if (c.reported != late) {
            EXPECT_FALSE(log.contains(QStringLiteral("line %1:").arg(late)));
        }
    }
}

// A scan of many columns in row order crosses many blocks and buffer
// refills; every block must still be the columns of every row.
TEST(PtxSourceTest, RowOrderAcrossManyBlocks)
{
    std::vector<PtxScan> scans(1);
    PtxScan &s = scans[0];
    s.cols = 700;
    s.rows = 9;
    s.grid.resize(size_t(s.rows * s.cols));
    for (int r = 0; r < s.rows; ++r) {
        for (int c = 0; c < s.cols; ++c) {
            // Each cell carries its own column and row, so a cell that ended up in the wrong place
            // shows which one it is. The added fractions are exact in binary and allow equality.
            s.at(r, c) = Cell{double(c) + 0.5, double(r) + 0.25, -1.0, 0.5};
        }
    }
    const QString path = writeFile(kvtest::makeTempDir("ptx"), "wide.ptx", ptxText(scans, true));
    PtxSource source;
    source.setProperties(props("rc", 64));
    ASSERT_EQ(source.openFiles({path}), ScanSource::OPEN_OK);
    std::vector<std::shared_ptr<zrd::ScanLineBlock>> blocks;
    ASSERT_TRUE(readAll(source, 0, blocks));
    // 10 blocks of 64 columns hold 640, and the last one holds the other 60.
    ASSERT_EQ(blocks.size(), 11u);
    for (const auto &b : blocks) {
        for (int r = 0; r < s.rows; ++r) {
            for (int c = 0; c <= b->endCol - b->startCol; ++c) {
                // Block columns count from the start of the block, so startCol has to be added to
                // get the column of the scan.
                ASSERT_EQ(b->X(r, c), b->startCol + c + 0.5);
                ASSERT_EQ(b->Y(r, c), r + 0.25);
            }
        }
    }
}

// The next block of a column-order scan is parsed while the caller holds
// the one before: a fault in it fails that block only, when it is asked
// for; a scan left after one block and read again, or another scan read in
// between, still gives every block from its first column on.
TEST(PtxSourceTest, BlocksParsedAheadKeepTheirOrderAndFaults)
{
    const QString folder = kvtest::makeTempDir("ptxahead");
    // 20 columns of 3 rows in blocks of 4: the fault is in column 9, block 3.
    const int faultLine = 11 + 9 * 3 + 1;
    const QByteArray good = header("20", "3") + points(60);
    const QString faulty = writeFile(folder, QStringLiteral("faulty.ptx"), replaceLine(good, faultLine, "1 2 x 0.5"));
    {
        kvtest::LogCapture log;
        PtxSource source;
        source.setProperties(props("cr", 4));
        ASSERT_EQ(source.openFiles({faulty}), ScanSource::OPEN_OK);
        ASSERT_EQ(source.openScan(0), 0);
        for (int k = 0; k < 2; ++k) {
            auto block = std::make_shared<zrd::ScanLineBlock>();
            ASSERT_EQ(source.readBlock(0, block), 0);
            ASSERT_TRUE(block);
            EXPECT_EQ(block->startCol, 4 * k);
            // Column c holds points 3c + 1 .. 3c + 3, lowest row first.
            EXPECT_EQ(block->X(2, 0), 3 * (4 * k) + 1);
            // The third block may have been parsed by the time the second is handed out. Its error
            // must not reach the log before that block is asked for.
            EXPECT_FALSE(log.contains(QStringLiteral("line %1:").arg(faultLine))) << k;
        }
        auto block = std::make_shared<zrd::ScanLineBlock>();
        EXPECT_EQ(source.readBlock(0, block), PtxSource::READ_FAILED);
        EXPECT_FALSE(block);
        EXPECT_TRUE(log.contains(QStringLiteral("%1 line %2: field 3 is no number").arg(faulty).arg(faultLine)))
            << log.text().toStdString();
    }

    const QString a = writeFile(folder, QStringLiteral("a.ptx"), good);
    const QString b = writeFile(folder, QStringLiteral("b.ptx"), header("6", "3") + points(18));
    PtxSource source;
    source.setProperties(props("cr", 4));
    ASSERT_EQ(source.openFiles({a, b}), ScanSource::OPEN_OK);
    // Scan 0 is left open after one block, and its next one may already be on the way, when
    // readAll opens scan 1. The later block must not be handed out as part of scan 1.
    ASSERT_EQ(source.openScan(0), 0);
    auto first = std::make_shared<zrd::ScanLineBlock>();
    ASSERT_EQ(source.readBlock(0, first), 0);
    std::vector<std::shared_ptr<zrd::ScanLineBlock>> blocks;
    ASSERT_TRUE(readAll(source, 1, blocks));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1]->startCol, 4);
    // The second block begins at column 4, so its column 1 is column 5 of the scan; the bottom
    // point there is number 16. In scan 0 the same place would hold the same number, so the block
    // count above is what tells the scans apart.
    EXPECT_EQ(blocks[1]->X(2, 1), 3 * 5 + 1);
    ASSERT_TRUE(readAll(source, 0, blocks));
    ASSERT_EQ(blocks.size(), 5u);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(blocks[size_t(k)]->startCol, 4 * k);
        // Row 0 is the top and thus the last point of a column: for the first block column 3 ends
        // with point 12. The full set of 5 blocks shows that the scan began again at column 0.
        EXPECT_EQ(blocks[size_t(k)]->X(0, 3), 3 * (4 * k + 3) + 3);
    }
}

// With the first block parsed at open, every block is the one a reader
// without it gives, whatever the caller reads first or changes after the
// open; a fault in that block fails the block, not the open.
TEST(PtxSourceTest, FirstBlockParsedAtOpenGivesTheSameBlocks)
{
    const QString folder = kvtest::makeTempDir("ptxearly");
    // Scan 0: 20 columns of 3 rows; scan 1: 6 columns of 3 rows.
    const QByteArray text = header("20", "3") + points(60) + header("6", "3") + points(18);
    const QString good = writeFile(folder, QStringLiteral("good.ptx"), text);
    const int faultLine = 11 + 1 * 3 + 2; // column 1, in the first block
    const QString faulty = writeFile(folder, QStringLiteral("faulty.ptx"), replaceLine(text, faultLine, "1 2 x 0.5"));
    // A first block of 3 MB, which the count of its lines overtakes: the
    // rest of it is parsed on all cores from where the first piece stopped.
    const QString large = writeFile(folder, QStringLiteral("large.ptx"), header("64", "3000") + points(64 * 3000));
    const int lateFault = 11 + 60 * 3000 + 5;
    const QString largeFaulty = writeFile(folder, QStringLiteral("largefaulty.ptx"),
                                          replaceLine(header("64", "3000") + points(64 * 3000), lateFault, "1 2 x 0.5"));
    // A case describes how the file is read after the open. The open itself takes place in column
    // order with blocks of 4 columns, or 64 for the large files, so the changed width or order
    // makes the block parsed early unfit for use.
    const struct
    {
        const char *name;
        QString file;
        std::vector<int> order;  // scans in the order read
        const char *readOrder;   // "ssp_ptx_order" when reading
        int readBlockCols;       // "ssp_blockCols" when reading
    } cases[] = {
        {"as opened", good, {0, 1}, "cr", 4},
        {"another scan first", good, {1, 0}, "cr", 4},
        {"narrower blocks asked for after the open", good, {0, 1}, "cr", 3},
        {"row order asked for after the open", good, {0, 1}, "rc", 4},
        {"fault in the first block", faulty, {0, 1}, "cr", 4},
        {"large first block", large, {0}, "cr", 64},
        {"large first block with a fault late in it", largeFaulty, {0}, "cr", 64},
    };
    // Turns the blocks into plain numbers that can be compared with ==: first and last column,
    // then X, Y, Z and the valid flags. The blocks before a failure are included. read tells for
    // each scan, in the order read, whether it was read to its end.
    auto blocksOf = [](PtxSource &source, const std::vector<int> &order, std::vector<bool> &read) {
        std::vector<std::vector<double>> out;
        read.clear();
        for (int scan : order) {
            std::vector<std::shared_ptr<zrd::ScanLineBlock>> blocks;
            read.push_back(readAll(source, scan, blocks));
            for (const auto &b : blocks) {
                std::vector<double> v{double(b->startCol), double(b->endCol)};
                for (const cv::Mat_<double> &m : {b->X, b->Y, b->Z}) {
                    v.insert(v.end(), m.begin(), m.end());
                }
                v.insert(v.end(), b->valid.begin(), b->valid.end());
                out.push_back(v);
            }
        }
        return out;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::LogCapture log;
        auto p = props("cr", c.file == large || c.file == largeFaulty ? 64 : 4);
        PtxSource early;
        // Has to be set before openFiles, since that call is the one that parses the first block.
        early.setFirstBlockAtOpen(true);
        early.setProperties(p);
        ASSERT_EQ(early.openFiles({c.file}), ScanSource::OPEN_OK);
        EXPECT_FALSE(log.contains(QStringLiteral("is no number"))) << "refused at the first read, not at open";
        // Changes the object that the source was given, without another setProperties. A width of
        // 3 turns 20 columns into 7 blocks instead of 5. Read as "rc" the text, which is in column
        // order, puts points into other cells, but it must do so in the same way for both sources.
        p->insert(QStringLiteral("ssp_ptx_order"), QString::fromLatin1(c.readOrder));
        p->insert(QStringLiteral("ssp_blockCols"), c.readBlockCols);
        std::vector<bool> earlyRead;
        const auto got = blocksOf(early, c.order, earlyRead);
        if (c.file == faulty || c.file == largeFaulty) {
            // Both files with a fault have it in scan 0, which is read first, so the first entry
            // is the failed one.
            EXPECT_EQ(earlyRead[0], false);
            EXPECT_TRUE(log.contains(QStringLiteral("%1 line %2: field 3 is no number")
                                         .arg(c.file)
                                         .arg(c.file == faulty ? faultLine : lateFault)))
                << log.text().toStdString();
        }

        // The reference: it never parses a block at open and has the final order and width from
        // the start.
        PtxSource plain;
        plain.setProperties(props(c.readOrder, c.readBlockCols));
        ASSERT_EQ(plain.openFiles({c.file}), ScanSource::OPEN_OK);
        std::vector<bool> plainRead;
        const auto expected = blocksOf(plain, c.order, plainRead);
        // Compared as well as the blocks, so that a scan failing in one source only is noticed
        // even if the blocks before the failure agree.
        EXPECT_EQ(earlyRead, plainRead);
        EXPECT_EQ(got, expected);
    }
}

// A block the caller has let go of lends its memory to a later block; one
// still held keeps its values, and a block let go of after the caller wrote
// into it is filled anew in every cell.
TEST(PtxSourceTest, BlocksLetGoOfAreFilledAnewAndBlocksHeldStayIntact)
{
    // 45 / 9 = 5 blocks, all of the full width, so a released block has the size that a later one
    // needs.
    const int cols = 45, rows = 20, width = 9;
    const QString path = writeFile(kvtest::makeTempDir("ptxreuse"), QStringLiteral("reuse.ptx"),
                                   header("45", "20") + points(cols * rows, 7));
    // Column c holds points rows * c + 1 .. rows * c + rows, lowest row first.
    auto check = [&](const zrd::ScanLineBlock &b) {
        for (int r = 0; r < rows; ++r) {
            for (int cc = 0; cc < width; ++cc) {
                // In the second block, which starts at column 9, the bottom row 19 holds point 20
                // * 9 + 0 + 1 = 181 and the top row 200. The intensity 0.5 becomes 128, and the
                // colour "1 2 3" is stored with blue first.
                const double x = rows * (b.startCol + cc) + (rows - 1 - r) + 1;
                if (b.X(r, cc) != x || b.Y(r, cc) != 2 || b.Z(r, cc) != 3 || b.refl(r, cc) != 128 ||
                    b.valid(r, cc) != 1 || b.color(r, cc) != cv::Vec3b(3, 2, 1)) {
                    return testing::AssertionFailure() << "block at " << b.startCol << " row " << r << " col " << cc;
                }
            }
        }
        return testing::AssertionSuccess();
    };
    PtxSource source;
    source.setProperties(props("cr", width));
    ASSERT_EQ(source.openFiles({path}), ScanSource::OPEN_OK);
    ASSERT_EQ(source.openScan(0), 0);
    std::vector<std::shared_ptr<zrd::ScanLineBlock>> kept;
    for (int k = 0; k < cols / width; ++k) {
        auto block = std::make_shared<zrd::ScanLineBlock>();
        ASSERT_EQ(source.readBlock(0, block), 0);
        ASSERT_TRUE(block);
        EXPECT_EQ(block->startCol, k * width);
        EXPECT_TRUE(check(*block));
        // Blocks 0, 2 and 4 are kept. The others lose the caller's reference at the end of this
        // pass, which makes their memory free to be used again while the kept ones are still in
        // use.
        if (k % 2 == 0) {
            kept.push_back(block);
        } else {
            // Each value written here differs from what check() expects in that field, so a cell
            // that a later block failed to fill cannot pass unnoticed.
            block->X.setTo(-1.0);
            block->Y.setTo(-1.0);
            block->Z.setTo(-1.0);
            block->refl.setTo(7);
            block->valid.setTo(0);
            block->color.setTo(cv::Vec3b(9, 9, 9));
        }
    }
    auto end = std::make_shared<zrd::ScanLineBlock>();
    EXPECT_EQ(source.readBlock(0, end), ScanSource::READ_END);
    ASSERT_EQ(kept.size(), 3u);
    // Checked again after the last block, because a kept block could have been overwritten at any
    // read that came after it.
    for (const auto &b : kept) {
        EXPECT_TRUE(check(*b));
    }
}

// The plug-in library, loaded through the manager, answers as the reader.
TEST(PtxSourceTest, PlugInLoadsThroughTheManager)
{
    const QString folder = kvtest::makeTempDir("ptxplugins");
    // The library goes alone into a new folder, so the checks of the filter and the source type do
    // not depend on other plug-ins in the build folder. The macro is a string literal that is
    // joined with the one after it.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KV_SCAN_PLUGIN_DIR "/libPtxPlugin.so"), folder + "/libPtxPlugin.so"));
    auto manager = ScanReaderPlugInManager::getInstance();
    // The manager is one shared object, which may still hold plug-ins from an earlier test in the
    // same process.
    manager->unloadPlugins();
    ASSERT_TRUE(manager->loadPlugins(folder));
    std::shared_ptr<ScanSource> source = manager->getScanSource(QStringLiteral("ptx"));
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->isReader());
    EXPECT_EQ(source->getType(), 2);
    EXPECT_EQ(ScanSource::getScanSourceTypeName(source->getType()), "ptx");
    EXPECT_EQ(source->getDescription(), "PTX Files");
    EXPECT_EQ(source->isMultiImportAvailable(), 1);
    // Only the first 24 characters are compared, the entry for all supported files; what the
    // manager adds after it is left open.
    EXPECT_EQ(manager->getImportFilter().left(24), "All supported (*.ptx; );");

    std::vector<PtxScan> scans = firstFixture();
    const QString path = writeFile(kvtest::makeTempDir("ptx"), "plug.ptx", ptxText(scans, false));
    source->setProperties(props("cr", 512));
    source->start();
    ASSERT_EQ(source->openFiles({path}), ScanSource::OPEN_OK);
    EXPECT_EQ(source->getScanCount(), 2);
    EXPECT_TRUE(source->isAvailable(-1));
    EXPECT_EQ(source->getScanName(1), "plug_2");
    std::vector<std::shared_ptr<zrd::ScanLineBlock>> blocks;
    ASSERT_TRUE(readAll(*source, 0, blocks));
    ASSERT_EQ(blocks.size(), 1u);
    // The grid value can be compared directly here, since coordinates in thousandths survive the
    // text unchanged. Neither this cell nor the one for the colour is among those that the fixture
    // overwrites.
    EXPECT_EQ(blocks[0]->X(0, 2), scans[0].at(0, 2).x);
    EXPECT_EQ(blocks[0]->color(3, 1), cv::Vec3b(uchar(scans[0].at(3, 1).b), uchar(scans[0].at(3, 1).g),
                                                uchar(scans[0].at(3, 1).r)));
    // The shared pointer keeps the plug-in object past the unload.
    manager->unloadPlugins();
    // This call still runs code from the plug-in library, so both the object and the library's
    // code must have outlived the unload.
    EXPECT_EQ(source->getScanCount(), 2);
}

} // namespace

} // namespace kvt_ptx_PtxSourceTest
