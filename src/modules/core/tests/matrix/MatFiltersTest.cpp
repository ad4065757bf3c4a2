/*
 * Checks border, convolution, gap filling, maximum, threshold and thinning filters against three
 * kinds of expectation: values worked out by hand, a slow direct evaluation written here, and
 * OpenCV's own functions. Random input comes from fixed seeds, so a failing run can be repeated.
 * Three-dimensional grids are flattened to one row before they are compared. Several filters
 * change their argument in place, so the tests clone or rebuild the input where the original is
 * still needed.
 */
#include "matrix/MatFilters.h"

#include "LogCapture.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace kvt_matrix_MatFiltersTest {

namespace {

// Marks invalid cells in the gap and hole tests; it lies far from the real values there, so a
// marker that leaks into an average is obvious.
const double X = -9999.0;

// Creates a zero-filled grid; the last index runs fastest in memory.
cv::Mat grid3(int a, int b, int c, int type = CV_32F)
{
    const int sizes[3] = {a, b, c};
    return cv::Mat(3, sizes, type, cv::Scalar(0));
}

// The same seed gives the same sequence from the generator. The new grid is continuous, which
// allows filling it through one running index.
cv::Mat randomGrid(int a, int b, int c, unsigned seed)
{
    cv::Mat g = grid3(a, b, c);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-10.f, 10.f);
    for (size_t i = 0; i < g.total(); ++i)
        g.ptr<float>()[i] = u(rng);
    return g;
}

// Moves an index outside the grid to the nearest valid one: for n = 4, -2 becomes 0 and 5 becomes
// 3. The border and convolution expectations both rest on it.
int clampIdx(int i, int n)
{
    return std::min(std::max(i, 0), n - 1);
}

TEST(MatFiltersTest, BorderOf3DGridReplicatesOrZeroes)
{
    cv::Mat one = grid3(1, 1, 1);
    one.at<float>(0, 0, 0) = 5;
    const cv::Mat rep = cv::copyMakeBorder3D(one, 1, cv::BORDER_REPLICATE);
    const cv::Mat zero = cv::copyMakeBorder3D(one, 1, cv::BORDER_CONSTANT);
    ASSERT_EQ(rep.dims, 3);
    for (int d = 0; d < 3; ++d)
        ASSERT_EQ(rep.size[d], 3);
    // The comparison yields a nonzero byte wherever a cell differs from 5, so a count of 0 means
    // that all 27 cells hold it.
    EXPECT_EQ(cv::countNonZero(rep.reshape(1, 1) != 5), 0);
    // The sum is still 5 and the centre holds 5, in line with a border of zeros.
    EXPECT_EQ(cv::sum(zero)[0], 5.0);
    EXPECT_EQ(zero.at<float>(1, 1, 1), 5.f);

    // Every border cell holds the nearest interior cell, corners included.
    const cv::Mat g = randomGrid(2, 3, 4, 1);
    // Two cells are added on each side, so 2 x 3 x 4 grows to 6 x 7 x 8, and cell (i, j, k) of the
    // result corresponds to (i - 2, j - 2, k - 2) of the source. For i = 5 that is 3, which is
    // clamped to 1.
    const cv::Mat big = cv::copyMakeBorder3D(g, 2, cv::BORDER_REPLICATE);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 7; ++j)
            for (int k = 0; k < 8; ++k)
                ASSERT_EQ(big.at<float>(i, j, k),
                          g.at<float>(clampIdx(i - 2, 2), clampIdx(j - 2, 3), clampIdx(k - 2, 4)))
                    << i << ' ' << j << ' ' << k;

    // A negative size crops: back to the original grid.
    const cv::Mat back = cv::copyMakeBorder3D(big, -2, 1);
    ASSERT_EQ(back.size, g.size);
    EXPECT_EQ(cv::norm(back.reshape(1, 1), g.reshape(1, 1), cv::NORM_INF), 0.0);

    cv::Mat cube = randomGrid(4, 4, 4, 2);
    // Removing one cell on each side leaves 2 x 2 x 2, with every index shifted by one: (1, 0, 1)
    // was (2, 1, 2).
    const cv::Mat core = cv::copyMakeBorder3D(cube, -1, 0);
    ASSERT_EQ(core.size[0], 2);
    EXPECT_EQ(core.at<float>(1, 0, 1), cube.at<float>(2, 1, 2));
}

// Direct evaluation: each output cell sums taps over the clamped neighbourhood.
cv::Mat referenceConvolution(const cv::Mat &src, const std::vector<float> &taps)
{
    // Half the kernel width; subtracting it centres the taps on the output cell.
    const int d = static_cast<int>(taps.size()) / 2;
    const int a = src.size[0], b = src.size[1], c = src.size[2];
    cv::Mat out = grid3(a, b, c);
    for (int i = 0; i < a; ++i)
        for (int j = 0; j < b; ++j)
            for (int k = 0; k < c; ++k) {
                // Sums in double and rounds to float once at the end, so the reference adds little
                // rounding error of its own.
                double s = 0;
                for (int ti = 0; ti < static_cast<int>(taps.size()); ++ti)
                    for (int tj = 0; tj < static_cast<int>(taps.size()); ++tj)
                        for (int tk = 0; tk < static_cast<int>(taps.size()); ++tk)
                            s += double(taps[ti]) * taps[tj] * taps[tk]
                                 * src.at<float>(clampIdx(i + ti - d, a), clampIdx(j + tj - d, b),
                                                 clampIdx(k + tk - d, c));
                out.at<float>(i, j, k) = static_cast<float>(s);
            }
    return out;
}

TEST(MatFiltersTest, SeparateConvolution3DMatchesDirectCorrelation)
{
    const cv::Mat src = randomGrid(5, 6, 7, 3);
    // The asymmetric kernels fix the direction. With taps 1, 0, 0 each output takes the neighbour
    // one step lower on every axis; a flipped kernel would take the one above and fail.
    const std::vector<std::vector<float>> kernels = {
        {0.25f, 0.5f, 0.25f}, {0.1f, -0.3f, 0.9f, 0.2f, 0.4f}, {1.f, 0.f, 0.f}};
    for (const auto &taps : kernels) {
        // Wraps the vector's memory without copying, so the taps must outlive the kernel matrix.
        // The constructor takes a non-const pointer, hence the cast.
        const cv::Mat kernel(1, static_cast<int>(taps.size()), CV_32F, const_cast<float *>(taps.data()));
        const cv::Mat got = cv::SeparateConvolution3D(src, kernel);
        ASSERT_EQ(got.type(), CV_32F);
        ASSERT_EQ(got.size, src.size);
        const cv::Mat want = referenceConvolution(src, taps);
        EXPECT_LE(cv::norm(got.reshape(1, 1), want.reshape(1, 1), cv::NORM_INF), 2e-4) << taps.size();
    }

    // A column kernel is accepted as well as a row. With taps 0, 1, 0 the input must come back
    // exactly, without a tolerance.
    const cv::Mat identity = (cv::Mat_<float>(3, 1) << 0, 1, 0);
    const cv::Mat same = cv::SeparateConvolution3D(src, identity);
    EXPECT_EQ(cv::norm(same.reshape(1, 1), src.reshape(1, 1), cv::NORM_INF), 0.0);

    // The taps add up to 1 and are powers of two, so 1 + 2 + 1 = 4 is exact on each axis. Treating
    // cells outside the grid as zero would darken the edges and fail here.
    const cv::Mat four = grid3(3, 4, 5) + 4.0;
    const cv::Mat smooth = cv::SeparateConvolution3D(four, (cv::Mat_<float>(1, 3) << 0.25f, 0.5f, 0.25f));
    EXPECT_EQ(cv::norm(smooth.reshape(1, 1) - 4.0, cv::NORM_INF), 0.0);
}

TEST(MatFiltersTest, SeparateConvolution3DRejectsBadInput)
{
    const cv::Mat src = randomGrid(3, 3, 3, 4);
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    // Four calls are refused but three messages are expected: the two-dimensional source at the
    // end gives an empty result without a log line.
    EXPECT_TRUE(cv::SeparateConvolution3D(src, cv::Mat(1, 4, CV_32F, cv::Scalar(0.25))).empty());
    EXPECT_TRUE(cv::SeparateConvolution3D(src, (cv::Mat_<double>(1, 3) << 0, 1, 0)).empty());
    EXPECT_TRUE(cv::SeparateConvolution3D(src, cv::Mat(1, 1, CV_32F, cv::Scalar(1))).empty());
    EXPECT_TRUE(cv::SeparateConvolution3D(cv::Mat(3, 3, CV_32F), (cv::Mat_<float>(1, 3) << 0, 1, 0)).empty());
    EXPECT_EQ(log.text(), "cv::SeparateConvolution3D Kernel Size is <3 or even 4\n"
                            "cv::SeparateConvolution3D Src and kernel does not have the same type or CV_32F\n"
                            "cv::SeparateConvolution3D Kernel Size is <3 or even 1");
}

TEST(MatFiltersTest, FillGapsInterpolatesAndExtendsEnds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *what;
        std::vector<double> in;
        bool slope;
        std::vector<double> out;
        int filled;
    };
    // Between 2 and 8 lie three steps of 2, which gives 4 and 6. Flat ends repeat the nearest
    // valid value, while sloped ends go on with the last step: 2 - 2 = 0 and 8 + 2 = 10. In the
    // third case the gap between 1 and 3 is filled with 2 first, and the step from 1 to 2 then
    // gives 0 and -1. No valid cell at all returns -1, unlike 0 for nothing to do.
    const Case cases[] = {
        {"flat ends", {X, 2, X, X, 8, X}, false, {2, 2, 4, 6, 8, 8}, 4},
        {"sloped ends", {X, 2, X, X, 8, X}, true, {0, 2, 4, 6, 8, 10}, 4},
        {"sloped ends use interpolated neighbours", {X, X, 1, X, 3}, true, {-1, 0, 1, 2, 3}, 3},
        {"nothing to fill", {1, 2, 3}, true, {1, 2, 3}, 0},
        {"one valid cell stays flat even with slopes", {X, 5, X, X}, true, {5, 5, 5, 5}, 3},
        {"all invalid", {X, X, X}, true, {X, X, X}, -1},
        {"NaN invalid value marks nothing", {1, X, 3}, false, {1, X, 3}, 0},
    };
    for (const Case &c : cases) {
        // Copies the data, because fillGaps writes into the matrix and the cases are const.
        cv::Mat v(c.in, true);
        // The case name selects the invalid value: a name that starts with NaN passes NaN, so
        // renaming that case changes what is tested. Since NaN compares unequal to everything, no
        // cell counts as a gap.
        const double invalid = std::string(c.what).rfind("NaN", 0) == 0 ? nan : X;
        EXPECT_EQ(cv::fillGaps(v, invalid, c.slope), c.filled) << c.what;
        for (size_t i = 0; i < c.out.size(); ++i)
            EXPECT_DOUBLE_EQ(v.at<double>(static_cast<int>(i)), c.out[i]) << c.what << " #" << i;
    }
}

TEST(MatFiltersTest, FillHolesUsesValidNeighboursAndEarlierFills)
{
    cv::Mat m = (cv::Mat_<double>(3, 3) << 1, 2, 3, 4, X, 6, 7, 8, 9);
    cv::Mat strict = m.clone();
    // All eight neighbours are valid and sum to 40, so the hole becomes 5. The third argument is
    // the number of valid neighbours required; asking for 9 below can't be met, and the hole
    // stays.
    cv::fillHoles3x3(m, X, 4);
    EXPECT_EQ(m.at<double>(1, 1), 5.0);
    cv::fillHoles3x3(strict, X, 9);
    EXPECT_EQ(strict.at<double>(1, 1), X);

    // Row-major pass: the cell filled first counts as a neighbour of the next.
    cv::Mat chain = (cv::Mat_<double>(3, 4) << 1, 1, 1, X, 1, X, X, X, 1, 1, 1, X);
    // Cell (1, 1) has seven valid neighbours and is filled at once. Cell (1, 2) starts with four
    // and needs five; the value just written to (1, 1) is the fifth.
    cv::fillHoles3x3(chain, X, 5);
    EXPECT_EQ(chain.at<double>(1, 1), 1.0);
    EXPECT_EQ(chain.at<double>(1, 2), 1.0);
    EXPECT_EQ(chain.at<double>(0, 3), X); // border cells never change
}

TEST(MatFiltersTest, LocalMaximaAreStrict)
{
    cv::Mat u = (cv::Mat_<uchar>(3, 3) << 0, 0, 0, 0, 200, 100, 0, 0, 0);
    // Returns the number of maxima and overwrites each with the given value. The 100 has the 200
    // as its neighbour and stays.
    EXPECT_EQ(cv::local3x3Maxima(u, 255), 1);
    EXPECT_EQ(u.at<uchar>(1, 1), 255);
    EXPECT_EQ(u.at<uchar>(1, 2), 100);

    // The two 7s touch, and neither is greater than the other, so the plateau has no maximum.
    cv::Mat plateau = (cv::Mat_<float>(3, 4) << 0, 0, 0, 0, 0, 7, 7, 0, 0, 0, 0, 0);
    EXPECT_EQ(cv::local3x3Maxima(plateau, -1), 0);

    // Corners have only three neighbours; the test reads the grid as it was.
    cv::Mat d = (cv::Mat_<double>(3, 3) << 9, 1, 8, 1, 1, 1, 2, 1, 3);
    // Each corner is greater than the 1s around it, so all four count.
    EXPECT_EQ(cv::local3x3Maxima(d, 0.5), 4);
    EXPECT_EQ(d.at<double>(0, 0), 0.5);
    EXPECT_EQ(d.at<double>(2, 2), 0.5);

    // A single row has no cells above or below, yet its middle is still found. The new value 300.7
    // loses its fraction, and 300 - 256 = 44 is stored.
    cv::Mat wrapped = (cv::Mat_<uchar>(1, 3) << 1, 5, 1);
    cv::local3x3Maxima(wrapped, 300.7); // low eight bits of 300
    EXPECT_EQ(wrapped.at<uchar>(1), 44);

    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    cv::Mat s(3, 3, CV_16S, cv::Scalar(1));
    EXPECT_EQ(cv::local3x3Maxima(s, 1), 0);
    EXPECT_EQ(log.text(), "Not implemented yet");
}

TEST(MatFiltersTest, OtsuHistogramAgreesWithOpenCV)
{
    // Cutting after bin 0, 1 or 2 separates the two peaks equally well; the first of these is
    // returned.
    EXPECT_EQ(cv::otsuThresholdHist((cv::Mat_<double>(1, 4) << 10, 0, 0, 10)), 0.0);

    std::mt19937 rng(9);
    std::normal_distribution<double> dark(60, 15), bright(170, 25);
    for (int trial = 0; trial < 6; ++trial) {
        cv::Mat img(64, 80, CV_8U);
        // The bright share grows from 0.2 to 0.7 over the trials, so the two peaks are tested with
        // unequal and nearly equal weights.
        const double share = 0.2 + 0.1 * trial;
        for (size_t i = 0; i < img.total(); ++i) {
            const double v = (rng() % 1000) < share * 1000 ? bright(rng) : dark(rng);
            img.data[i] = cv::saturate_cast<uchar>(v);
        }
        cv::Mat dummy;
        const double ref = cv::threshold(img, dummy, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);

        cv::Mat hist;
        const int channels[] = {0};
        const int histSize[] = {256};
        // The upper end of a calcHist range is exclusive, so it must be 256 for the value 255 to
        // be counted.
        const float range[] = {0, 256};
        const float *ranges[] = {range};
        cv::calcHist(&img, 1, channels, cv::Mat(), hist, 1, histSize, ranges);
        EXPECT_EQ(cv::otsuThresholdHist(hist), ref) << trial;

        // Over a full 0..255 range bin i holds value i; the index maps back by i / bins.
        img.data[0] = 0;
        img.data[1] = 255;
        // Computed again because the two pixels just written belong to the image. A bin index of
        // 128 would map to 128 / 256 * 255 = 127.5.
        const double full = cv::threshold(img, dummy, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        EXPECT_DOUBLE_EQ(cv::otsuThreshold(img, 256), full / 256.0 * 255.0) << trial;
    }
}

TEST(MatFiltersTest, OtsuThresholdOfEachType)
{
    cv::Mat constant(4, 4, CV_32F, cv::Scalar(7));
    // With no spread there is nothing to split, and the common value itself is returned.
    EXPECT_EQ(cv::otsuThreshold(constant, 16), 7.0);
    cv::Mat two = (cv::Mat_<double>(1, 6) << 1, 1, 1, 3, 3, 3);
    // One bin can't be divided into two classes; the result is 0, which lies outside the data.
    EXPECT_EQ(cv::otsuThreshold(two, 1), 0.0);
    // Two clusters at the ends of [1, 3] with 4 bins: the split lies after bin 0.
    EXPECT_EQ(cv::otsuThreshold(two, 4), 1.0);
    cv::Mat twoF;
    two.convertTo(twoF, CV_32F);
    EXPECT_EQ(cv::otsuThreshold(twoF, 4), 1.0);

    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    cv::Mat ints = (cv::Mat_<int>(1, 3) << 1, 5, 9);
    // An unsupported type is logged and the result here is 1, the smallest of the values.
    EXPECT_EQ(cv::otsuThreshold(ints, 8), 1.0);
    EXPECT_EQ(log.text(), "cv::otsuThreshold Type not supported yet");
}

// Expects an image of zeros and ones. Passing cv::Mat by value copies just the header, so the work
// is done on the caller's pixels unless the argument is a temporary.
cv::Mat thinToFixedPoint(cv::Mat img01)
{
    for (;;) {
        // A round runs both sub-iterations, and the loop ends when neither removes a pixel.
        // Stopping after one idle sub-iteration would be too early, since the other may still find
        // work.
        const int removed = cv::thinningIteration(img01, 0) + cv::thinningIteration(img01, 1);
        if (removed == 0)
            return img01;
    }
}

TEST(MatFiltersTest, ThinningSubIterations)
{
    cv::Mat zero(8, 8, CV_8U, cv::Scalar(0));
    EXPECT_EQ(cv::thinningIteration(zero, 0), 0);

    cv::Mat dot(5, 5, CV_8U, cv::Scalar(0));
    dot.at<uchar>(2, 2) = 1;
    // A lone pixel must survive, otherwise small components would disappear altogether.
    EXPECT_EQ(cv::thinningIteration(dot, 0) + cv::thinningIteration(dot, 1), 0);
    EXPECT_EQ(dot.at<uchar>(2, 2), 1);

    cv::Mat bar(7, 14, CV_8U, cv::Scalar(0));
    bar(cv::Rect(2, 2, 10, 3)).setTo(1);
    const cv::Mat thin = thinToFixedPoint(bar);
    cv::Mat want(7, 14, CV_8U, cv::Scalar(0));
    // The bar covers rows 2 to 4 and columns 2 to 11. What remains is its middle row, shortened by
    // one pixel at each end: columns 3 to 10.
    want(cv::Rect(3, 3, 8, 1)).setTo(1);
    EXPECT_EQ(cv::countNonZero(thin != want), 0);
}

TEST(MatFiltersTest, ThinningAgreesWithOpenCVGuoHall)
{
    // The shapes mix a straight block, a disc, crossing strokes, lettering and a tilted closed
    // ring, so corners, curves, junctions and holes all occur.
    std::vector<cv::Mat> shapes;
    cv::Mat a(40, 50, CV_8U, cv::Scalar(0));
    cv::rectangle(a, cv::Rect(5, 5, 30, 12), cv::Scalar(255), cv::FILLED);
    shapes.push_back(a);
    cv::Mat b(40, 40, CV_8U, cv::Scalar(0));
    cv::circle(b, cv::Point(20, 20), 12, cv::Scalar(255), cv::FILLED);
    shapes.push_back(b);
    cv::Mat c(40, 40, CV_8U, cv::Scalar(0));
    cv::line(c, cv::Point(5, 5), cv::Point(34, 30), cv::Scalar(255), 5);
    cv::line(c, cv::Point(5, 34), cv::Point(34, 8), cv::Scalar(255), 4);
    shapes.push_back(c);
    cv::Mat d(48, 48, CV_8U, cv::Scalar(0));
    cv::putText(d, "K7", cv::Point(2, 40), cv::FONT_HERSHEY_SIMPLEX, 1.4, cv::Scalar(255), 6);
    shapes.push_back(d);
    cv::Mat e(30, 30, CV_8U, cv::Scalar(0));
    cv::ellipse(e, cv::Point(15, 15), cv::Size(11, 6), 30, 0, 360, cv::Scalar(255), 3);
    shapes.push_back(e);

    for (size_t i = 0; i < shapes.size(); ++i) {
        cv::Mat ref;
        cv::ximgproc::thinning(shapes[i], ref, cv::ximgproc::THINNING_GUOHALL);
        // OpenCV works on 0 and 255, the sub-iterations on 0 and 1. The division also creates a
        // new matrix, so the stored shape is not thinned.
        const cv::Mat ours = thinToFixedPoint(shapes[i] / 255) * 255;
        EXPECT_EQ(cv::countNonZero(ours != ref), 0) << "shape " << i;
        // Two blank images would agree as well, so the result must also contain pixels.
        EXPECT_GT(cv::countNonZero(ours), 0) << "shape " << i;
    }
}

} // namespace

} // namespace kvt_matrix_MatFiltersTest
