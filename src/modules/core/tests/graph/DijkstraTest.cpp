/*
 * Checks CDijkstra against a Floyd-Warshall reference on random graphs and against small hand-made
 * graphs with known answers. Each test fills a square weight matrix, runs compute() and then reads
 * getDistances() and pathTo(), which hold results only after that call. The tests fix the
 * conventions: a positive entry is an edge, the upper triangle decides, and a vertex that cannot
 * be reached has distance kMax and an empty path.
 */
#include "graph/Dijkstra.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace kvt_graph_DijkstraTest {

namespace {

// Distance expected for an unreached vertex. It is finite, unlike the infinity used by allPairs,
// so the random test has to translate between the two.
const double kMax = std::numeric_limits<double>::max();

// Floyd-Warshall over the same edge rule (w > 0 is an edge) as an independent reference.
cv::Mat allPairs(const cv::Mat &w)
{
    const int n = w.rows;
    // Infinity plus any weight stays infinity, so a sum through a missing edge never passes for a
    // path.
    cv::Mat d(n, n, CV_64F, cv::Scalar(std::numeric_limits<double>::infinity()));
    for (int i = 0; i < n; ++i) {
        d.at<double>(i, i) = 0;
        for (int j = 0; j < n; ++j)
            if (w.at<double>(i, j) > 0 && i != j)
                d.at<double>(i, j) = w.at<double>(i, j);
    }
    // k has to be the outermost loop: after round k, d(i, j) is the shortest length using only
    // vertices 0 to k in between.
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                d.at<double>(i, j) = std::min(d.at<double>(i, j), d.at<double>(i, k) + d.at<double>(k, j));
    return d;
}

TEST(DijkstraTest, MatchesAllPairsOnRandomSparseGraphs)
{
    std::mt19937 rng(7);
    // The lower bound keeps drawn weights above 0, which would otherwise mean "no edge".
    std::uniform_real_distribution<double> weight(0.1, 10.0);
    std::bernoulli_distribution isEdge(0.25);
    for (int trial = 0; trial < 20; ++trial) {
        const int n = 2 + trial;
        cv::Mat w(n, n, CV_64F, cv::Scalar(0));
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                if (isEdge(rng))
                    w.at<double>(i, j) = weight(rng);
        // The clone leaves w with its upper triangle only, so CDijkstra has to mirror it itself,
        // while the reference gets a matrix that is already symmetric.
        cv::Mat symmetric = w.clone();
        cv::completeSymm(symmetric, false);
        const cv::Mat ref = allPairs(symmetric);
        // n is trial + 2, so the source is vertex n - 2: 0 of 2 vertices in the first round, 19 of
        // 21 in the last.
        const int source = trial % n;

        CDijkstra dijkstra(w, source);
        dijkstra.compute();
        for (int t = 0; t < n; ++t) {
            const double expected = ref.at<double>(source, t);
            const QList<int> path = dijkstra.pathTo(t);
            if (std::isinf(expected)) {
                EXPECT_EQ(dijkstra.getDistances().at<double>(0, t), kMax);
                EXPECT_TRUE(path.isEmpty());
                continue;
            }
            // The two algorithms may add the same weights in a different order, so the sums can
            // differ in their last bits.
            EXPECT_NEAR(dijkstra.getDistances().at<double>(0, t), expected, 1e-9);
            // first() and last() need a non-empty list, so the test stops here if there is no
            // path.
            ASSERT_FALSE(path.isEmpty());
            EXPECT_EQ(path.first(), source);
            EXPECT_EQ(path.last(), t);
            // The edges are added up again instead of comparing vertices with a fixed path,
            // because any path of the shortest length is acceptable.
            double length = 0;
            for (int i = 1; i < path.size(); ++i) {
                const double e = symmetric.at<double>(path[i - 1], path[i]);
                ASSERT_GT(e, 0) << "path uses a non-edge";
                length += e;
            }
            EXPECT_NEAR(length, expected, 1e-9);
        }
    }
}

TEST(DijkstraTest, NoPositiveWeightLeavesEverythingUnreached)
{
    // The only non-zero pair, 0-1, has weight -1 and is no edge. From source 1 only vertex 1
    // itself has a path, the single entry {1}; 3 and -1 lie outside the indices 0 to 2 and give
    // empty paths.
    cv::Mat w = (cv::Mat_<double>(3, 3) << 0, -1, 0, -1, 0, 0, 0, 0, 0);
    CDijkstra dijkstra(w, 1);
    dijkstra.compute();
    EXPECT_EQ(dijkstra.getDistances().at<double>(0, 0), kMax);
    EXPECT_EQ(dijkstra.getDistances().at<double>(0, 2), kMax);
    EXPECT_TRUE(dijkstra.pathTo(0).isEmpty());
    EXPECT_EQ(dijkstra.pathTo(1), QList<int>({1}));
    EXPECT_TRUE(dijkstra.pathTo(3).isEmpty());
    EXPECT_TRUE(dijkstra.pathTo(-1).isEmpty());
}

TEST(DijkstraTest, UpperTriangleWinsAndCallersMatrixBecomesSymmetric)
{
    // The lower triangle would offer 0 -> 2 directly at 1; only the upper one counts.
    cv::Mat w = (cv::Mat_<double>(3, 3) << 0, 1, 0, //
                 5, 0, 1,                             //
                 1, 5, 0);
    CDijkstra dijkstra(w, 0);
    dijkstra.compute();
    EXPECT_EQ(dijkstra.pathTo(2), QList<int>({0, 1, 2}));
    EXPECT_DOUBLE_EQ(dijkstra.getDistances().at<double>(0, 2), 2.0);
    // The search writes into the caller's elements: w now equals its transpose, and the 5 at (1,
    // 0) has become the 1 from (0, 1).
    EXPECT_EQ(cv::norm(w, w.t(), cv::NORM_INF), 0.0);
    EXPECT_EQ(w.at<double>(1, 0), 1.0);
}

TEST(DijkstraTest, EqualDistancesSettleHigherIndexFirst)
{
    // 0-1, 0-2, 1-3, 2-3 all weight 1: vertex 2 is settled before 1 and
    // reaches 3 first; 1 offers the same length and does not replace it.
    cv::Mat w = cv::Mat::zeros(4, 4, CV_64F);
    w.at<double>(0, 1) = w.at<double>(0, 2) = w.at<double>(1, 3) = w.at<double>(2, 3) = 1;
    CDijkstra dijkstra(w, 0);
    // Before compute() the source is already the closest vertex.
    EXPECT_EQ(dijkstra.minDistanceVertex(), 0);
    dijkstra.compute();
    EXPECT_EQ(dijkstra.pathTo(3), QList<int>({0, 2, 3}));
}

TEST(DijkstraTest, BlankedEdgeGivesTheOtherConnection)
{
    // Square 0-1-2-3-0; blanking 0-1 leaves 0-3-2-1 as the way round.
    cv::Mat w = cv::Mat::zeros(4, 4, CV_64F);
    w.at<double>(0, 1) = w.at<double>(1, 2) = w.at<double>(2, 3) = w.at<double>(0, 3) = 1;
    cv::completeSymm(w, false);
    // kMax is still a positive entry, but it loses to any real way round, here three edges of
    // weight 1. Both halves are set to keep the matrix symmetric.
    w.at<double>(0, 1) = w.at<double>(1, 0) = kMax;
    CDijkstra dijkstra(w, 0);
    dijkstra.compute();
    EXPECT_EQ(dijkstra.pathTo(1), QList<int>({0, 3, 2, 1}));
    EXPECT_DOUBLE_EQ(dijkstra.getDistances().at<double>(0, 1), 3.0);
}

TEST(DijkstraTest, BadInputGivesAnEmptySearch)
{
    cv::Mat notSquare = cv::Mat::ones(2, 3, CV_64F);
    // Three kinds of bad input: a matrix that is not square, a start of 3 where 2 is the last
    // vertex, and an empty matrix. compute() must still be callable on each and leave no paths.
    CDijkstra a(notSquare, 0);
    a.compute();
    EXPECT_TRUE(a.pathTo(0).isEmpty());
    cv::Mat square = cv::Mat::ones(3, 3, CV_64F);
    CDijkstra b(square, 3);
    b.compute();
    EXPECT_TRUE(b.pathTo(1).isEmpty());
    CDijkstra c(cv::Mat(), 0);
    c.compute();
    EXPECT_TRUE(c.pathTo(0).isEmpty());
}

} // namespace

} // namespace kvt_graph_DijkstraTest
