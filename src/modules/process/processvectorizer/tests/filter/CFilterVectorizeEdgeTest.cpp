// The edge filter against the same steps computed by python3-opencv and
// numpy on each tile's region of the whole image.

#include "LogCapture.h"
#include "PythonWith.h"
#include "SheetFixture.h"
#include "defs/SheetTypes.h"
#include "filter/CFilterVectorizeEdge.h"
#include "pipeline/CCommand.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <opencv2/imgproc.hpp>

namespace kvt_filter_CFilterVectorizeEdgeTest {

namespace {

constexpr quint64 kGrey = qvdefs::SHEET_GRAY;
constexpr quint64 kEdge = qvdefs::SHEET_FILTER3;
constexpr int kW = 24;
constexpr int kH = 20;
// Differs from the grey levels greyImage() draws (10 to 21, 90 to 101, 160 to 171, 220 to 231), so
// a margin filled with the default value stands out from real pixels.
constexpr int kBackground = 37;

// 3 x 2 tiles of lines, boxes and noise over a grey background.
cv::Mat greyImage()
{
    // Both sides are whole multiples of the tile size. The reference script steps its regions from
    // the top row while putSheet() cuts from the bottom, and the two grids coincide only when kH
    // divides the height.
    cv::Mat image(2 * kH, 3 * kW, CV_8UC1, cv::Scalar(90));
    cv::rectangle(image, cv::Rect(5, 4, 30, 22), cv::Scalar(220), cv::FILLED);
    cv::line(image, cv::Point(0, 39), cv::Point(71, 3), cv::Scalar(10), 2);
    cv::circle(image, cv::Point(55, 28), 7, cv::Scalar(160), 1);
    cv::Mat noise(image.size(), CV_8UC1);
    // The fixed seed gives the same image on every call. The upper bound of the noise is
    // exclusive, so the brightest sum is 220 + 11 = 231 and the addition does not saturate.
    cv::RNG rng(12);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 12);
    return image + noise;
}

// Returns void because ASSERT_TRUE needs that. A failure leaves only this helper, and the calling
// test runs on with whatever is in the cache.
void runFilter(const std::shared_ptr<CImgCache> &cache, int threads)
{
    CFilterVectorizeEdge filter(QStringLiteral("EdgeFilter"));
    filter.setSourceSheet(kGrey);
    filter.setDestSheet(kEdge);
    filter.setNumThreads(threads);
    ASSERT_TRUE(filter.compute(std::make_shared<CCommand>(cache)));
}

// The pixels are cloned before freeTile(), so the returned image does not depend on the tile after
// it is handed back.
cv::Mat tileOf(CImgCache &cache, quint64 sheet, int column, int row)
{
    auto tile = std::dynamic_pointer_cast<MatTile>(cache.requestTile(column, row, sheet, CV_8UC1));
    cv::Mat data = tile->getData().clone();
    cache.freeTile(column, row, sheet);
    return data;
}

TEST(CFilterVectorizeEdgeTest, EqualsTheStepsInOpenCvOnEachTileRegion)
{
    const QString python = kvtest::pythonWith(QStringLiteral("cv2"));
    if (python.isEmpty())
        GTEST_SKIP() << "no Python with cv2";
    const cv::Mat whole = greyImage();
    auto cache = vectest::makeCache();
    // Tile (1, 0) is missing: it reads as the sheet's default value and gets
    // no edge tile of its own.
    vectest::putSheet(*cache, kGrey, whole, kW, kH, [](int c, int r) { return c == 1 && r == 0; });
    cache->setDefaultValue(kGrey, cv::Scalar::all(kBackground));
    runFilter(cache, 4);

    // The reference reads the regions from the whole image framed by the
    // default value, with the missing tile at the default value too.
    cv::Mat framed(whole.rows + 6, whole.cols + 6, CV_8UC1, cv::Scalar(kBackground));
    whole.copyTo(framed(cv::Rect(3, 3, whole.cols, whole.rows)));
    // Tile row 0 is the bottom one, so tile (1, 0) covers image rows 20 to 39, which are rows 23
    // to 42 of the framed image.
    framed(cv::Rect(3 + kW, 3 + kH, kW, kH)).setTo(cv::Scalar(kBackground));
    // Each region is filtered separately with a margin of 3 pixels. The kernels reach 1 + 1 + 2 =
    // 4 pixels, so border extrapolation touches the outermost kept pixels, and the scaling uses
    // the region's own maximum; one pass over the whole image would give other values. l1 is the
    // larger eigenvalue of the gradient products summed over 5 x 5 pixels. Halves round away from
    // zero, 2.5 to 3, where numpy's own rounding gives 2. Results up to 1 % of the maximum become
    // 0.
    const QString script = QStringLiteral(
        "import sys, numpy as np, cv2\n"
        "rows, cols, w, h = [int(v) for v in sys.stdin.buffer.readline().split()]\n"
        "img = np.frombuffer(sys.stdin.buffer.read(), dtype=np.uint8).reshape(rows, cols)\n"
        "kx = np.array([[0.5, 0.0, -0.5]]); box = np.full((5, 5), 1.0 / 25.0)\n"
        "out = np.zeros((rows - 6, cols - 6), dtype=np.uint8)\n"
        "for top in range(0, rows - 6, h):\n"
        "  for left in range(0, cols - 6, w):\n"
        "    g = cv2.GaussianBlur(img[top:top + h + 6, left:left + w + 6].copy(), (3, 3), 1.4, sigmaY=1.4)\n"
        "    gx = cv2.filter2D(g, cv2.CV_64F, kx); gy = cv2.filter2D(g, cv2.CV_64F, kx.T.copy())\n"
        "    a = cv2.filter2D(gx * gx, cv2.CV_64F, box); b = cv2.filter2D(gx * gy, cv2.CV_64F, box)\n"
        "    d = cv2.filter2D(gy * gy, cv2.CV_64F, box)\n"
        "    disc = (a + d) * (a + d) * 0.25 - (a * d - b * b)\n"
        "    s = np.sqrt(np.maximum(disc, 0.0)); l1 = (a + d) * 0.5 + s\n"
        "    r = np.where(2.0 * np.abs(l1) < 0.001, 0.0, l1)\n"
        "    r[(a == 0) & (d == 0)] = 0.0\n"
        "    r[0, :] = 0.0; r[:, 0] = 0.0\n"
        "    mx = r.max(); mn = r.min()\n"
        "    v = r * 255.0 / mx - mn if mx > 0 else r\n"
        "    v = np.sign(v) * np.floor(np.abs(v) + 0.5)\n"
        "    res = np.where(r > (mn + mx) * 0.01, v, 0.0).astype(np.uint8)\n"
        "    out[top:top + h, left:left + w] = res[3:3 + h, 3:3 + w]\n"
        "sys.stdout.write(' '.join(str(int(x)) for x in out.ravel()) + '\\n')\n");
    QByteArray input = QByteArray::number(framed.rows) + ' ' + QByteArray::number(framed.cols) + ' ' +
                       QByteArray::number(kW) + ' ' + QByteArray::number(kH) + '\n';
    // A freshly allocated matrix has no padding between rows, so its 46 x 78 single-byte pixels
    // can be sent as one block of 3588 bytes.
    input.append(reinterpret_cast<const char *>(framed.data), int(framed.total()));
    QStringList lines;
    // A fatal failure inside a helper ends only that helper; the wrapper ends this test too,
    // before lines is used.
    ASSERT_NO_FATAL_FAILURE(kvtest::runPythonScript(python, script, input, lines));
    ASSERT_EQ(lines.size(), 1);
    const QStringList values = lines[0].split(' ');
    ASSERT_EQ(values.size(), int(whole.total()));
    cv::Mat expected(whole.size(), CV_8UC1);
    for (int i = 0; i < values.size(); ++i)
        expected.data[i] = uchar(values[i].toInt());

    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 2; ++r) {
            const bool missing = c == 1 && r == 0;
            EXPECT_EQ(cache->hasTile(c, r, kEdge), !missing) << c << " " << r;
            if (missing)
                continue;
            // Turns the bottom-up tile row into an image row: r = 0 starts at 40 - 20 = 20, r = 1
            // at 0.
            const cv::Mat want = expected(cv::Rect(c * kW, whole.rows - (r + 1) * kH, kW, kH));
            const cv::Mat got = tileOf(*cache, kEdge, c, r);
            ASSERT_EQ(got.size(), want.size());
            EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0) << "tile " << c << " " << r;
            // Guards against a comparison that passes only because both images are black.
            EXPECT_GT(cv::countNonZero(got), 0);
        }
    }
    EXPECT_EQ(cache->getTileSize(kEdge), QSize(kW, kH));
    // The edge sheet has its own default of 0 and does not take over the source's 37.
    EXPECT_EQ(cache->getDefaultValue(kEdge), cv::Scalar::all(0));
}

TEST(CFilterVectorizeEdgeTest, SameResultWithOneAndManyThreads)
{
    const cv::Mat whole = greyImage();
    // Separate caches keep the second run from overwriting the first one's edge tiles before they
    // are compared.
    auto one = vectest::makeCache();
    auto many = vectest::makeCache();
    vectest::putSheet(*one, kGrey, whole, kW, kH);
    vectest::putSheet(*many, kGrey, whole, kW, kH);
    runFilter(one, 1);
    runFilter(many, 6);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 2; ++r)
            EXPECT_EQ(cv::norm(tileOf(*one, kEdge, c, r), tileOf(*many, kEdge, c, r), cv::NORM_INF), 0.0);
}

TEST(CFilterVectorizeEdgeTest, UniformSheetGivesZerosAndTileZeroExists)
{
    auto cache = vectest::makeCache();
    // Tiles (2, 1) and (3, 1) only: the filter still creates edge tile (0, 0).
    cv::Mat uniform(2 * kH, 4 * kW, CV_8UC1, cv::Scalar(128));
    vectest::putSheet(*cache, kGrey, uniform, kW, kH, [](int c, int r) { return c < 2 || r < 1; });
    // The default equals the tiles' grey, so the margins read from absent neighbours continue the
    // flat area. Another value would put a step, and therefore edges, along the tile borders.
    cache->setDefaultValue(kGrey, cv::Scalar::all(128));
    runFilter(cache, 3);
    EXPECT_TRUE(cache->hasTile(0, 0, kEdge));
    for (int c : {2, 3})
        EXPECT_EQ(cv::countNonZero(tileOf(*cache, kEdge, c, 1)), 0);
    // Lying next to an existing source tile is not enough to get an edge tile.
    EXPECT_FALSE(cache->hasTile(1, 1, kEdge));
}

TEST(CFilterVectorizeEdgeTest, NoCacheOrNoSourceSheetWritesNothing)
{
    kvtest::LogCapture log;
    CFilterVectorizeEdge filter(QStringLiteral("EdgeFilter"));
    filter.setSourceSheet(kGrey);
    filter.setDestSheet(kEdge);
    EXPECT_FALSE(filter.compute(std::make_shared<CCommand>(nullptr)));
    auto cache = vectest::makeCache();
    // The cache exists this time but holds no source sheet; the filter must fail without creating
    // the destination sheet and must log the reason.
    EXPECT_FALSE(filter.compute(std::make_shared<CCommand>(cache)));
    EXPECT_FALSE(cache->hasSheet(kEdge));
    EXPECT_TRUE(log.contains("has no sheet"));
}

} // namespace

} // namespace kvt_filter_CFilterVectorizeEdgeTest
