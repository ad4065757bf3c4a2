/*
 * Builds k-d trees over small hand-made point sets and larger random ones, then checks their
 * shape, their nearest-neighbour answers and a quickselect that orders row indices. Shape is read
 * by walking the node vector, while answers are held against hand-computed distances, a linear
 * scan or stored hashes. A search needs a successful build first, so tests assert the build before
 * they query. Random data comes from fixed seeds, so a failing case can be repeated. The order of
 * the random draws is therefore part of a test, above all where hashes are compared.
 */
#include "geometry/KdTree.h"

#include "RefusedThreads.h"

#include <gtest/gtest.h>

#include <QtConcurrent/QtConcurrent>

#include <algorithm>
#include <limits>
#include <numeric>
#include <random>

namespace kvt_geometry_KdTreeTest {

namespace {

// Distance expected in result slots that no row fills; the matching index there is -1.
const double kLargest = std::numeric_limits<double>::max();

// Depth of every leaf, found by walking the node vector from the root.
std::vector<int> leafDepths(const CKDTree &tree)
{
    // The right child is pushed last and popped first, so depths are collected from right to left.
    // Callers may use the count, minimum and maximum, but not the position of an entry.
    std::vector<int> depths;
    // Pairs of node number and depth; the root is node 0 at depth 0.
    std::vector<std::pair<int, int>> todo{{0, 0}};
    while (!todo.empty()) {
        auto [n, d] = todo.back();
        todo.pop_back();
        const CKDTree::Node &node = tree.getNodes()[static_cast<size_t>(n)];
        // A negative split coordinate marks a leaf. Inner nodes hold a coordinate number from 0
        // upwards.
        if (node.splitDim < 0) {
            depths.push_back(d);
        } else {
            // Siblings must sit next to each other in the node vector, so that the left number
            // alone locates both.
            EXPECT_EQ(node.right(), node.left + 1);
            todo.push_back({node.left, d + 1});
            todo.push_back({node.right(), d + 1});
        }
    }
    return depths;
}

struct Neighbour {
    double distance;
    int row;
};

// Reference answer by linear scan, sorted by distance. With k above the row count it returns one
// entry per row, without padding. Rows at equal distance come in no defined order, so callers
// compare distances and not row numbers.
std::vector<Neighbour> bruteForce(const cv::Mat_<double> &pts, const double *q, int dim, int k)
{
    std::vector<Neighbour> all;
    for (int r = 0; r < pts.rows; ++r) {
        double s = 0;
        for (int c = 0; c < dim; ++c)
            s += (pts(r, c) - q[c]) * (pts(r, c) - q[c]);
        all.push_back({std::sqrt(s), r});
    }
    const size_t n = static_cast<size_t>(std::min<int>(k, pts.rows));
    // Sorting just the first n entries is enough, because the tail is cut off below.
    std::partial_sort(all.begin(), all.begin() + static_cast<long>(n), all.end(),
                      [](const Neighbour &a, const Neighbour &b) { return a.distance < b.distance; });
    all.resize(n);
    return all;
}

TEST(KdTreeTest, SingleRowIsOneLeaf)
{
    CKDTree tree;
    cv::Mat_<double> pts = (cv::Mat_<double>(1, 2) << 3, 4);
    ASSERT_TRUE(tree.buildTree(pts));
    EXPECT_EQ(tree.getTreeDepth(), 0);
    EXPECT_EQ(tree.getNodeCount(), 1);
    const double q[2] = {0, 0};
    int idx[3];
    double dist[3];
    // Three neighbours are asked for and one exists: the return value counts real rows, and the
    // two spare slots must still be overwritten with the empty markers. The distance is sqrt(3*3 +
    // 4*4) = 5.
    EXPECT_EQ(tree.findNearest(q, 3, idx, dist), 1);
    EXPECT_EQ(idx[0], 0);
    EXPECT_DOUBLE_EQ(dist[0], 5.0);
    EXPECT_EQ(idx[1], -1);
    EXPECT_EQ(idx[2], -1);
    EXPECT_EQ(dist[1], kLargest);
    EXPECT_EQ(dist[2], kLargest);
}

TEST(KdTreeTest, DepthIsCeilLog2AndTreeBalanced)
{
    // Rows halve at each level, so leaves lie at the floor or the ceiling of log2(rows). Five rows
    // split into 3 + 2, then 2 + 1 and 1 + 1, and the remaining pair once more: three leaves at
    // depth 2 and two at depth 3.
    struct Case {
        int rows;
        int depth;
        int minLeafDepth;
    } cases[] = {{2, 1, 1}, {5, 3, 2}, {8, 3, 3}, {9, 4, 3}, {1000, 10, 9}};
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    for (const Case &c : cases) {
        cv::Mat_<double> pts(c.rows, 3);
        for (double &v : pts)
            v = u(rng);
        CKDTree tree;
        ASSERT_TRUE(tree.buildTree(pts));
        EXPECT_EQ(tree.getTreeDepth(), c.depth) << c.rows;
        // With one row per leaf, a binary tree has rows - 1 inner nodes, hence 2 * rows - 1 in
        // total, for example 9 nodes for 5 rows.
        EXPECT_EQ(tree.getNodeCount(), 2 * c.rows - 1) << c.rows;
        const std::vector<int> depths = leafDepths(tree);
        EXPECT_EQ(static_cast<int>(depths.size()), c.rows);
        EXPECT_EQ(*std::min_element(depths.begin(), depths.end()), c.minLeafDepth) << c.rows;
        EXPECT_EQ(*std::max_element(depths.begin(), depths.end()), c.depth) << c.rows;
    }
}

TEST(KdTreeTest, SplitCoordinateChoice)
{
    // Identical rows: no variance anywhere, every split takes coordinate 0.
    CKDTree same;
    ASSERT_TRUE(same.buildTree(cv::Mat_<double>(16, 3, 2.5)));
    EXPECT_EQ(same.getTreeDepth(), 4);
    for (const CKDTree::Node &n : same.getNodes())
        if (n.splitDim >= 0) {
            EXPECT_EQ(n.splitDim, 0);
        }

    // Equal variances in x and y: x is chosen.
    CKDTree square;
    // The x values are 0, 1, 0, 1 and the y values 0, 0, 1, 1, so both variances are 0.25 and the
    // lower coordinate number must win the tie.
    ASSERT_TRUE(square.buildTree((cv::Mat_<double>(4, 2) << 0, 0, 1, 0, 0, 1, 1, 1)));
    EXPECT_EQ(square.getNodes()[0].splitDim, 0);

    // Largest variance along y.
    CKDTree tall;
    ASSERT_TRUE(tall.buildTree((cv::Mat_<double>(4, 2) << 0, 0, 1, 10, 0, 20, 1, 30)));
    EXPECT_EQ(tall.getNodes()[0].splitDim, 1);
    // The node keeps the range of its rows along the split coordinate, here y from 0 to 30.
    EXPECT_DOUBLE_EQ(tall.getNodes()[0].low, 0.0);
    EXPECT_DOUBLE_EQ(tall.getNodes()[0].high, 30.0);
}

TEST(KdTreeTest, DimensionLimitsSplitsAndDistances)
{
    // z varies most but only x and y count.
    cv::Mat_<double> pts = (cv::Mat_<double>(4, 3) << 0, 0, 100, 1, 0, -100, 0, 2, 50, 3, 3, 0);
    CKDTree tree;
    ASSERT_TRUE(tree.buildTree(pts, 2));
    EXPECT_EQ(tree.getDimension(), 2);
    for (const CKDTree::Node &n : tree.getNodes())
        EXPECT_LT(n.splitDim, 2);
    // The query has two values, matching the tree dimension and not the three columns. Row 1 at
    // (1, 0) is off by 0.1 in both, although its z is -100.
    const double q[2] = {0.9, 0.1};
    int idx[1];
    double dist[1];
    ASSERT_EQ(tree.findNearest(q, 1, idx, dist), 1);
    EXPECT_EQ(idx[0], 1);
    EXPECT_NEAR(dist[0], std::hypot(0.1, 0.1), 1e-12);

    // A dimension above the three stored columns makes the search return -1, which differs from
    // the 0 of a tree without rows.
    tree.setDimension(4);
    EXPECT_EQ(tree.findNearest(q, 1, idx, dist), -1);

    CKDTree big;
    // A requested dimension of 7 is cut down to the column count instead of failing the build.
    ASSERT_TRUE(big.buildTree(pts, 7));
    EXPECT_EQ(big.getDimension(), 3);
}

TEST(KdTreeTest, ExactNearestWhereTheIntervalStraddlesTheQuery)
{
    // The root splits on y over [0, 5]; the lower half holds row 2 at
    // distance 1 although both ends of its range are farther than row 4.
    cv::Mat_<double> pts = (cv::Mat_<double>(5, 2) << 0, 0, 0, 5, 0, 2, 5, 0, 2, 3);
    CKDTree tree;
    ASSERT_TRUE(tree.buildTree(pts));
    const double q[2] = {1, 2};
    int idx[5];
    double dist[5];
    ASSERT_EQ(tree.findNearest(q, 1, idx, dist), 1);
    EXPECT_EQ(idx[0], 2);
    EXPECT_DOUBLE_EQ(dist[0], 1.0);

    // All five rows in ascending order: row 4 at (2, 3) differs from the query by (1, 1), giving
    // sqrt(2), and row 3 at (5, 0) differs by (4, -2), giving sqrt(20).
    ASSERT_EQ(tree.findNearest(q, 5, idx, dist), 5);
    const int rows[5] = {2, 4, 0, 1, 3};
    const double d[5] = {1, std::sqrt(2.0), std::sqrt(5.0), std::sqrt(10.0), std::sqrt(20.0)};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(idx[i], rows[i]) << i;
        EXPECT_DOUBLE_EQ(dist[i], d[i]) << i;
    }
    // Both output arrays may be null; the count is still limited to the five rows.
    EXPECT_EQ(tree.findNearest(q, 9, nullptr, nullptr), 5);
}

TEST(KdTreeTest, MatchesBruteForceOnRandomPoints)
{
    std::mt19937 rng(11);
    // 80,000 rows: a tree built on several threads.
    for (const auto &[dim, rows] : {std::pair<int, int>{2, 10000}, {3, 10000}, {3, 80000}}) {
        // Large project coordinates plus a dense cluster to stress the bounds.
        std::uniform_real_distribution<double> u(0, 100);
        std::normal_distribution<double> cluster(0, 0.01);
        cv::Mat_<double> pts(rows, dim);
        for (int r = 0; r < pts.rows; ++r)
            for (int c = 0; c < dim; ++c)
                pts(r, c) = 4.5e6 + (r % 4 == 0 ? 50 + cluster(rng) : u(rng));
        CKDTree tree;
        ASSERT_TRUE(tree.buildTree(pts));
        for (int k : {1, 5, 20}) {
            std::vector<int> idx(static_cast<size_t>(k));
            std::vector<double> dist(static_cast<size_t>(k));
            for (int t = 0; t < 60; ++t) {
                double q[3];
                for (int c = 0; c < dim; ++c)
                    q[c] = 4.5e6 + (t % 3 == 0 ? 50 + cluster(rng) : u(rng) * 1.2 - 10);
                ASSERT_EQ(tree.findNearest(q, k, idx.data(), dist.data()), k);
                const std::vector<Neighbour> ref = bruteForce(pts, q, dim, k);
                for (int i = 0; i < k; ++i) {
                    ASSERT_NEAR(dist[static_cast<size_t>(i)], ref[static_cast<size_t>(i)].distance, 1e-7)
                        << "dim " << dim << " k " << k << " slot " << i;
                    // Recomputes the distance from the reported row, which catches an index that
                    // does not belong to its distance. Comparing row numbers directly would fail
                    // on ties that the two searches order differently.
                    const double dd = std::abs(ref[static_cast<size_t>(i)].distance
                                               - std::sqrt(std::pow(pts(idx[static_cast<size_t>(i)], 0) - q[0], 2)
                                                           + std::pow(pts(idx[static_cast<size_t>(i)], 1) - q[1], 2)
                                                           + (dim == 3 ? std::pow(pts(idx[static_cast<size_t>(i)], 2) - q[2], 2) : 0)));
                    ASSERT_LT(dd, 1e-7) << "slot " << i << " names a row at another distance";
                }
            }
        }
    }
}

TEST(KdTreeTest, KAboveRowCountReturnsAllRowsSorted)
{
    cv::Mat_<double> pts = (cv::Mat_<double>(4, 1) << 7, -1, 3, 10);
    CKDTree tree;
    ASSERT_TRUE(tree.buildTree(pts));
    const double q[1] = {2};
    int idx[6];
    double dist[6];
    // The distances from 2 are 5, 3, 1 and 8 in row order, so sorting them gives rows 2, 1, 0, 3.
    ASSERT_EQ(tree.findNearest(q, 6, idx, dist), 4);
    EXPECT_EQ(std::vector<int>(idx, idx + 6), (std::vector<int>{2, 1, 0, 3, -1, -1}));
    EXPECT_EQ(std::vector<double>(dist, dist + 4), (std::vector<double>{1, 3, 5, 8}));
    EXPECT_EQ(dist[5], kLargest);
}

TEST(KdTreeTest, RejectsWrongInput)
{
    CKDTree tree;
    // Three refused inputs: no rows at all, floats instead of doubles, and two channels instead of
    // one.
    EXPECT_FALSE(tree.buildTree(cv::Mat_<double>()));
    EXPECT_FALSE(tree.buildTree(cv::Mat(3, 2, CV_32F, cv::Scalar(1))));
    EXPECT_FALSE(tree.buildTree(cv::Mat(3, 1, CV_64FC2, cv::Scalar(1))));
    const double q[2] = {0, 0};
    int idx[2] = {5, 5};
    // After failed builds the tree is empty: the search returns 0, not -1, and still clears the
    // index slots.
    EXPECT_EQ(tree.findNearest(q, 2, idx, nullptr), 0);
    EXPECT_EQ(idx[0], -1);
}

TEST(KdTreeTest, RebuildAfterSearchUsesADeeperStack)
{
    CKDTree tree;
    ASSERT_TRUE(tree.buildTree(cv::Mat_<double>(2, 2, 1.0)));
    const double q[2] = {0, 0};
    EXPECT_EQ(tree.findNearest(q, 1, nullptr, nullptr), 1);
    EXPECT_EQ(tree.getStack().rows, 2);  // depth 1

    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0, 1);
    cv::Mat_<double> pts(4096, 2);
    for (double &v : pts)
        v = u(rng);
    ASSERT_TRUE(tree.buildTree(pts));
    // This is read before any new search, so the rebuild itself must have enlarged the stack. 4096
    // rows give depth 12, and the stack has one row more than the depth.
    EXPECT_EQ(tree.getStack().rows, 12 + 1);
    int idx[3];
    double dist[3];
    ASSERT_EQ(tree.findNearest(q, 3, idx, dist), 3);
    EXPECT_NEAR(dist[0], bruteForce(pts, q, 2, 1)[0].distance, 1e-12);
}

TEST(KdTreeTest, ConcurrentSearchesAgreeWithSerialOnes)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(0, 1);
    cv::Mat_<double> pts(5000, 2);
    for (double &v : pts)
        v = u(rng);
    CKDTree tree;
    ASSERT_TRUE(tree.buildTree(pts));
    std::vector<std::array<double, 2>> queries(2000);
    for (auto &q : queries)
        q = {u(rng), u(rng)};
    std::vector<int> serial(queries.size());
    for (size_t i = 0; i < queries.size(); ++i)
        tree.findNearest(queries[i].data(), 1, &serial[i], nullptr);

    // A search writes a row number or -1, so a leftover -2 shows a query that was never answered.
    std::vector<int> parallel(queries.size(), -2);
    std::vector<int> slices(4);
    std::iota(slices.begin(), slices.end(), 0);
    QtConcurrent::blockingMap(slices, [&](int s) {
        // Slice s takes queries s, s + 4, s + 8 and so on. Each result element has one writer, so
        // the threads share nothing writable here except the tree, which they all search by
        // reference without a lock.
        for (size_t i = static_cast<size_t>(s); i < queries.size(); i += 4)
            tree.findNearest(queries[i].data(), 1, &parallel[i], nullptr);
    });
    EXPECT_EQ(parallel, serial);
}

// FNV-1a over the bytes of values, chained through h.
template <typename T>
quint64 mix(quint64 h, const T &value)
{
    // Raw bytes are hashed, so doubles must agree in every bit (0.0 and -0.0 differ) and the width
    // of T counts: returning another integer type changes a fingerprint although the value is
    // equal. T must have no padding bytes.
    const unsigned char *b = reinterpret_cast<const unsigned char *>(&value);
    for (size_t i = 0; i < sizeof(T); ++i) {
        h ^= b[i];
        // Unsigned overflow wraps around by definition, which the hash relies on.
        h *= 1099511628211ull;
    }
    return h;
}

// Fingerprints of the tree (every node field) and of the answers to queries
// with many exact distance ties, on grid points with duplicates and on
// random ones; compared with the values the straightforward build and search
// produced, so that a faster layout or a parallel build keeps every split,
// every node number and every tie decision. The large trees build on
// several threads; they are built again with every thread start refused
// and with only some refused (the build then runs on fewer threads, at the
// least on the calling one), which must neither hang nor change a node.
TEST(KdTreeTest, TreesAndAnswersMatchTheReferenceBuild)
{
    for (const unsigned refused : {0u, ~0u, 0x5u}) {
        SCOPED_TRACE(refused);
        // Needs a name: an unnamed temporary would be destroyed before the first tree is built.
        kvtest::RefusedThreads threads(refused);
        struct Case {
            int rows;
            int cols;
            int dim;
            bool grid;
            quint64 nodes;
            quint64 answers;
        } cases[] = {
            {3000, 2, -1, true, 0x326161c82b9f6af4ull, 0xb2d15cb67725732eull},
            {3000, 3, -1, true, 0x7538df087f6b35ccull, 0x64dc4b595eb9b14bull},
            {3001, 3, 2, false, 0x021daa1ac3aabfb5ull, 0xad095bdd8ee846bbull},
            {2500, 5, -1, true, 0xdfc7ec81039e52e2ull, 0x52ee4e8fb1080558ull},
            {2500, 1, -1, true, 0x34f0b783c2138d80ull, 0x28df79753cf75dcdull},
            {150000, 3, -1, false, 0xa5cb82251d1425abull, 0xc6f64bd02ab61fb2ull},
            {140000, 3, -1, true, 0x2d163cf9cd35ae5dull, 0x98b06bf05d5d2228ull},
            {131073, 2, -1, true, 0x58d0d71fcf5752eeull, 0x59360d7ab5fdd966ull},
        };
        for (const Case &c : cases) {
            // The seed depends on the case alone, so all three rounds of refused threads see
            // identical points and queries.
            std::mt19937 rng(static_cast<unsigned>(c.rows * 7 + c.cols));
            std::uniform_int_distribution<int> cell(0, 40);
            std::uniform_real_distribution<double> u(-3, 3);
            cv::Mat_<double> pts(c.rows, c.cols);
            // Grid coordinates are 41 multiples of 0.5, exact in binary, so equal distances are
            // equal to the last bit. In two dimensions there are 41 * 41 = 1681 cells, so 3000
            // rows must contain duplicates.
            for (double &v : pts)
                v = c.grid ? 1000.0 + 0.5 * cell(rng) : 1000.0 + u(rng);
            CKDTree tree;
            ASSERT_TRUE(tree.buildTree(pts, c.dim));
            quint64 h = 1469598103934665603ull;
            h = mix(h, tree.getTreeDepth());
            // Nodes are hashed in vector order, so a changed numbering shows up even when the tree
            // has the same shape.
            for (const CKDTree::Node &n : tree.getNodes()) {
                h = mix(h, n.active());
                h = mix(h, n.splitDim);
                h = mix(h, n.left);
                h = mix(h, n.right());
                h = mix(h, n.splitValue);
                h = mix(h, n.low);
                h = mix(h, n.high);
            }
            quint64 a = 1469598103934665603ull;
            for (int k : {1, 4, 15}) {
                std::vector<int> idx(static_cast<size_t>(k));
                std::vector<double> dist(static_cast<size_t>(k));
                for (int t = 0; t < 300; ++t) {
                    double q[5];
                    // Five values are drawn whatever the column count. Drawing fewer would shift
                    // all later queries and change the stored answers. On the grid the step is
                    // 0.25, so 1000.25 lies exactly between 1000.0 and 1000.5 and forces ties.
                    for (int d = 0; d < 5; ++d)
                        q[d] = c.grid ? 1000.0 + 0.25 * cell(rng) : 1000.0 + u(rng) * 1.2;
                    a = mix(a, tree.findNearest(q, k, idx.data(), dist.data()));
                    for (int i = 0; i < k; ++i) {
                        a = mix(a, idx[static_cast<size_t>(i)]);
                        a = mix(a, dist[static_cast<size_t>(i)]);
                    }
                }
            }
            EXPECT_EQ(h, c.nodes) << c.rows << " x " << c.cols;
            EXPECT_EQ(a, c.answers) << c.rows << " x " << c.cols;
        }
    }
}

TEST(KdTreeTest, QuickselectPlacesTheKthKeyAndTheExtremes)
{
    const double keys[5] = {5, 1, 4, 1, 3};
    int idx[5] = {0, 1, 2, 3, 4};
    // Sorted, the keys are 1, 1, 3, 4, 5, so k = 2 yields 3. Both range ends are inclusive, and
    // the indices are reordered while the keys stay in place.
    EXPECT_EQ(CKDTree::qselect3way(idx, 0, 4, keys, 2, 0), 3.0);
    EXPECT_EQ(keys[idx[0]], 1.0);
    EXPECT_EQ(keys[idx[4]], 5.0);

    // Random keys with many duplicates, every k, on sub-ranges.
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> small(0, 6);
    for (int trial = 0; trial < 200; ++trial) {
        // Lengths run from 1 to 40. With seven possible key values, any length above 7 must
        // contain duplicates.
        const int n = 1 + trial % 40;
        std::vector<double> values(static_cast<size_t>(n));
        for (double &v : values)
            v = small(rng);
        for (int k = 0; k < n; ++k) {
            std::vector<int> order(static_cast<size_t>(n));
            std::iota(order.begin(), order.end(), 0);
            // A fresh shuffle for each k keeps the selection from starting on a prepared order.
            std::shuffle(order.begin(), order.end(), rng);
            std::vector<double> sorted = values;
            std::sort(sorted.begin(), sorted.end());
            const double got = CKDTree::qselect3way(order.data(), 0, n - 1, values.data(), k, 0);
            ASSERT_EQ(got, sorted[static_cast<size_t>(k)]);
            // A sorted copy is checked, because the order itself is still needed below.
            std::vector<int> check = order;
            std::sort(check.begin(), check.end());
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(check[static_cast<size_t>(i)], i) << "indices must stay a permutation";
            for (int i = 0; i < n; ++i) {
                const double key = values[static_cast<size_t>(order[static_cast<size_t>(i)])];
                if (i < k) {
                    ASSERT_LE(key, got);
                }
                if (i > k) {
                    ASSERT_GE(key, got);
                }
            }
            // Stricter than an ordinary quickselect, which leaves both sides unordered: the
            // smallest and largest keys must stand at the two ends for every k.
            ASSERT_EQ(values[static_cast<size_t>(order[0])], sorted.front());
            ASSERT_EQ(values[static_cast<size_t>(order[static_cast<size_t>(n - 1)])], sorted.back());
        }
    }
}

} // namespace

} // namespace kvt_geometry_KdTreeTest
