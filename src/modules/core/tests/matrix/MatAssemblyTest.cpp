/*
 * Checks functions that assemble, select from and enumerate matrices, using inputs small enough to
 * work out by hand. Results are mostly compared through the infinity norm of the difference, where
 * 0 means that every element matches exactly, or byte by byte where the element type is not one
 * the norm is meant for. A LogCapture, created just before the calls it watches, separates
 * refusals that write an error from input that is passed over in silence.
 */
#include "matrix/MatAssembly.h"

#include "LogCapture.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <set>

namespace kvt_matrix_MatAssemblyTest {

namespace {

// Reads the elements through a single pointer, so the matrix must hold int and have no gaps
// between its rows. An empty matrix gives an empty vector.
std::vector<int> toVector(const cv::Mat &m)
{
    std::vector<int> v;
    for (size_t i = 0; i < m.total(); ++i)
        v.push_back(m.ptr<int>()[i]);
    return v;
}

TEST(MatAssemblyTest, SetSubMatrixCopiesTheBlock)
{
    const cv::Mat src = (cv::Mat_<double>(3, 3) << 1, 2, 3, 4, 5, 6, 7, 8, 9);
    cv::Mat dst = cv::Mat::zeros(4, 4, CV_64F);
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    // The arguments are source row and column, block height and width, then destination row and
    // column. The block 5, 6, 8, 9 starting at (1, 1) lands at (2, 2).
    cv::setSubMatrix(src, 1, 1, 2, 2, 2, 2, dst);
    const cv::Mat want = (cv::Mat_<double>(4, 4) << 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 6, 0, 0, 8, 9);
    EXPECT_EQ(cv::norm(dst, want, cv::NORM_INF), 0.0);

    // Same byte size is enough: the bytes are copied unchanged.
    cv::Mat ints = cv::Mat::zeros(1, 2, CV_32S);
    const cv::Mat floats = (cv::Mat_<float>(1, 2) << 1.0f, -2.0f);
    cv::setSubMatrix(floats, 0, 0, 1, 2, 0, 0, ints);
    EXPECT_EQ(std::memcmp(ints.data, floats.data, 8), 0);

    cv::Mat same = src.clone();
    // An empty source and a block of zero rows are both no-ops: the destination stays as it was
    // and nothing is logged.
    cv::setSubMatrix(cv::Mat(), 0, 0, 1, 1, 0, 0, same);
    cv::setSubMatrix(src, 0, 0, 0, 3, 0, 0, same);
    EXPECT_EQ(cv::norm(same, src, cv::NORM_INF), 0.0);
    EXPECT_EQ(log.text(), "");
}

TEST(MatAssemblyTest, SetSubMatrixRefusesBadBlocksAndLeavesDestination)
{
    const cv::Mat src = (cv::Mat_<double>(3, 3) << 1, 2, 3, 4, 5, 6, 7, 8, 9);
    // Larger than needed, so that a 4 x 4 window of it has gaps between its rows and is not
    // continuous.
    cv::Mat big = cv::Mat::zeros(6, 6, CV_64F);
    struct Case {
        const char *what;
        cv::Mat src;
        unsigned sr, sc, rows, cols, dr, dc;
        cv::Mat dst;
        const char *log;
    };
    // The numbers in the messages are the ends of the block: rows 1 + 3 = 4 exceed 3. The huge
    // offset gives 4294967295 + 2 = 4294967297, a sum that must be formed in more than 32 bits;
    // wrapped, it would be 1 and look valid. In the destination case 3 + 2 = 5 exceeds 4. The view
    // case has a block that fits and is refused for its layout alone.
    const Case cases[] = {
        {"source rows", src, 1, 0, 3, 1, 0, 0, cv::Mat::zeros(4, 4, CV_64F), "ERROR: Source ( 3 x 3 ) Exeed 4 1"},
        {"huge unsigned does not wrap", src, 0xFFFFFFFFu, 0, 2, 1, 0, 0, cv::Mat::zeros(4, 4, CV_64F),
         "ERROR: Source ( 3 x 3 ) Exeed 4294967297 1"},
        {"element size", src, 0, 0, 1, 1, 0, 0, cv::Mat::zeros(4, 4, CV_32F),
         "ERROR: Source/Dest Elem Type|Size not equal - 6 5 (8U/8UC3/8UC4 0 16 24 ) | 8 4"},
        {"destination", src, 0, 0, 2, 2, 3, 3, cv::Mat::zeros(4, 4, CV_64F),
         "ERROR: Dest ( 4 x 4 ) Exeed 5 5 h/w: 2 2\nSrc: 3 x 3 | 0 0\nDst: 4 x 4 | 3 3"},
        {"view", src, 0, 0, 2, 2, 0, 0, big(cv::Rect(1, 1, 4, 4)), ": Matrix not continues: true false"},
    };
    for (const Case &c : cases) {
        cv::Mat dst = c.dst;
        // Assigning a cv::Mat shares the pixels, so the state before the call has to be a clone; a
        // plain copy would change along with dst.
        const cv::Mat before = dst.clone();
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        cv::setSubMatrix(c.src, c.sr, c.sc, c.rows, c.cols, c.dr, c.dc, dst);
        EXPECT_EQ(cv::norm(dst, before, cv::NORM_INF), 0.0) << c.what;
        EXPECT_EQ(log.text(), c.log) << c.what;
    }
}

TEST(MatAssemblyTest, MatrixFromListAndColumnSelections)
{
    // The second entry has two columns, and its 9s must not show up: the result takes the first
    // column of each entry, side by side in list order.
    const QList<cv::Mat> list{(cv::Mat_<double>(4, 1) << 1, 2, 3, 1), (cv::Mat_<double>(4, 2) << 4, 9, 5, 9, 6, 9, 1, 9)};
    const cv::Mat m = cv::matrixFromList(list);
    EXPECT_EQ(cv::norm(m, cv::Mat((cv::Mat_<double>(4, 2) << 1, 4, 2, 5, 3, 6, 1, 1)), cv::NORM_INF), 0.0);

    const cv::Mat src = (cv::Mat_<float>(2, 3) << 1, 2, 3, 4, 5, 6);
    // The mask keeps columns 0 and 2. The float source comes back as double, whereas reduceByMask
    // below keeps the type of its input.
    const cv::Mat valid = cv::validColumns(src, (cv::Mat_<uchar>(1, 3) << 1, 0, 1));
    ASSERT_EQ(valid.type(), CV_64F);
    EXPECT_EQ(cv::norm(valid, cv::Mat((cv::Mat_<double>(2, 2) << 1, 3, 4, 6)), cv::NORM_INF), 0.0);

    cv::Mat pts(1, 3, CV_64FC3);
    pts.at<cv::Vec3d>(0) = {1, 2, 3};
    pts.at<cv::Vec3d>(1) = {4, 5, 6};
    pts.at<cv::Vec3d>(2) = {7, 8, 9};
    const cv::Mat reduced = cv::reduceByMask(pts, (cv::Mat_<uchar>(1, 3) << 0, 1, 1));
    ASSERT_EQ(reduced.type(), CV_64FC3);
    ASSERT_EQ(reduced.cols, 2);
    EXPECT_EQ(reduced.at<cv::Vec3d>(0), cv::Vec3d(4, 5, 6));
    EXPECT_EQ(reduced.at<cv::Vec3d>(1), cv::Vec3d(7, 8, 9));
}

TEST(MatAssemblyTest, RandomColumnsAreDistinctColumnsOfSource)
{
    cv::Mat src(2, 50, CV_32S);
    for (int c = 0; c < 50; ++c) {
        src.at<int>(0, c) = c;
        // The second row repeats the column number plus 1000, so a result column put together from
        // two different source columns is noticed.
        src.at<int>(1, c) = 1000 + c;
    }
    for (int trial = 0; trial < 20; ++trial) {
        const cv::Mat pick = cv::randomColumns(src, 7);
        ASSERT_EQ(pick.size(), cv::Size(7, 2));
        ASSERT_EQ(pick.type(), CV_32S);
        std::set<int> seen;
        for (int c = 0; c < 7; ++c) {
            EXPECT_EQ(pick.at<int>(1, c), 1000 + pick.at<int>(0, c));
            seen.insert(pick.at<int>(0, c));
        }
        // A set drops duplicates, so seven entries mean that no column was picked twice. Repeating
        // the draw makes an occasional repeat likely to surface.
        EXPECT_EQ(seen.size(), 7u);
    }
}

TEST(MatAssemblyTest, DifferencesAndHomogeneousPoints)
{
    // Each element is the next value minus this one: 4 - 1 = 3, 9 - 4 = 5, 16 - 9 = 7. The last
    // has no successor and is 0, which keeps the length.
    const cv::Mat d = cv::vectorDiff((cv::Mat_<int>(1, 4) << 1, 4, 9, 16));
    EXPECT_EQ(cv::norm(d, cv::Mat((cv::Mat_<double>(1, 4) << 3, 5, 7, 0)), cv::NORM_INF), 0.0);

    cv::Mat pts(3, 1, CV_64FC3);
    pts.at<cv::Vec3d>(0) = {0, 0, 0};
    pts.at<cv::Vec3d>(1) = {0, 0, 1};
    pts.at<cv::Vec3d>(2) = {2, 0, 0};
    // The second argument marks invalid points. With 0 the point (0, 0, 0) is left out, while (0,
    // 0, 1) and (2, 0, 0) stay although they contain zeros. Each remaining point becomes a column
    // with a 1 below it. NaN equals nothing, so with it all three points remain.
    const cv::Mat h = cv::vectorToHomogeneous(pts, 0);
    EXPECT_EQ(cv::norm(h, cv::Mat((cv::Mat_<double>(4, 2) << 0, 2, 0, 0, 1, 0, 1, 1)), cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::vectorToHomogeneous(pts, std::numeric_limits<double>::quiet_NaN()).cols, 3);
}

TEST(MatAssemblyTest, UVListCoversTheRectangle)
{
    // Both ends are included: u runs over 0 to 1 and v over 0 to 2, which gives 2 * 3 = 6 rows,
    // with v changing fastest.
    const cv::Mat uv = cv::getUVList(0, 0, 1, 2);
    ASSERT_EQ(uv.rows, 6);
    ASSERT_EQ(uv.cols, 2);
    ASSERT_EQ(uv.elemSize(), 8u);
    const std::int64_t want[] = {0, 0, 0, 1, 0, 2, 1, 0, 1, 1, 1, 2};
    EXPECT_EQ(std::memcmp(uv.ptr<std::int64_t>(), want, sizeof want), 0);

    // The coordinate does not fit in 32 bits, so it shows that the values stay 64-bit all the way.
    // Equal ends give one row.
    const cv::Mat far = cv::getUVList(5000000000LL, -3, 5000000000LL, -3);
    ASSERT_EQ(far.rows, 1);
    EXPECT_EQ(far.ptr<std::int64_t>()[0], 5000000000LL);
    EXPECT_EQ(far.ptr<std::int64_t>()[1], -3);

    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    // An upper end one below the lower end is an ordinary empty range and is not logged. Going
    // from 5 down to 2 is an error.
    EXPECT_TRUE(cv::getUVList(5, 0, 4, 3).empty());
    EXPECT_EQ(log.text(), "");
    EXPECT_TRUE(cv::getUVList(5, 0, 2, 3).empty());
    EXPECT_TRUE(cv::getUVList(0, 0, 100000, 100000).empty()); // beyond a 32-bit count
    EXPECT_EQ(log.text(), "Error to get UV List 5 -> 2 | 0 -> 3\nError to get UV List 0 -> 100000 | 0 -> 100000");
}

TEST(MatAssemblyTest, SpiralOrder)
{
    // Indices are row * columns + column. Read backwards, the list starts at the top left corner
    // and winds clockwise inwards; read forwards, it therefore starts in the middle and ends at 0.
    // The same holds for the even and the non-square grid below.
    EXPECT_EQ(toVector(cv::spiralIndices(3, 3)), (std::vector<int>{4, 3, 6, 7, 8, 5, 2, 1, 0}));
    EXPECT_EQ(toVector(cv::spiralIndices(4, 4)),
              (std::vector<int>{9, 10, 6, 5, 4, 8, 12, 13, 14, 15, 11, 7, 3, 2, 1, 0}));
    EXPECT_EQ(toVector(cv::spiralIndices(3, 4)), (std::vector<int>{6, 5, 4, 8, 9, 10, 11, 7, 3, 2, 1, 0}));
    EXPECT_EQ(toVector(cv::spiralIndices(1, 1)), (std::vector<int>{0}));
    EXPECT_TRUE(cv::spiralIndices(0, 5).empty());

    // Every cell exactly once, for odd, even and non-square grids.
    for (const auto &rc : {std::pair<int, int>{7, 7}, {8, 8}, {5, 9}, {9, 2}, {1, 6}, {6, 1}}) {
        std::vector<int> v = toVector(cv::spiralIndices(rc.first, rc.second));
        // Once sorted, position i must hold i, so a repeated or skipped cell shows as a mismatch.
        std::sort(v.begin(), v.end());
        for (int i = 0; i < rc.first * rc.second; ++i)
            ASSERT_EQ(v[static_cast<size_t>(i)], i) << rc.first << "x" << rc.second;
    }
}

TEST(MatAssemblyTest, SquareRing)
{
    // The walk starts at (x - r, y - r), raises y first, then x, then lowers y and x again,
    // without repeating the start.
    EXPECT_EQ(toVector(cv::pointsOnSquareRing(10, 20, 1)),
              (std::vector<int>{9, 19, 9, 20, 9, 21, 10, 21, 11, 21, 11, 20, 11, 19, 10, 19}));
    const cv::Mat ring = cv::pointsOnSquareRing(0, 0, 3);
    ASSERT_EQ(ring.rows, 24);
    std::set<std::pair<int, int>> cells;
    for (int i = 0; i < ring.rows; ++i) {
        const int x = ring.at<int>(i, 0), y = ring.at<int>(i, 1);
        // Every point lies at a distance of exactly 3, measured as the larger of the two
        // coordinate offsets. A ring of radius r has 8 * r such cells, here 24, and the set shows
        // that no corner is counted twice.
        EXPECT_EQ(std::max(std::abs(x), std::abs(y)), 3);
        cells.insert({x, y});
    }
    EXPECT_EQ(cells.size(), 24u);
    EXPECT_TRUE(cv::pointsOnSquareRing(1, 1, 0).empty());
}

} // namespace

} // namespace kvt_matrix_MatAssemblyTest
