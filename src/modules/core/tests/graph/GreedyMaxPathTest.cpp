/*
 * Checks greedyMaxPath, which walks from a start vertex to the unvisited vertex with the largest
 * weight in the current row until none is left. It appends the visited vertices to a list and
 * returns the sum of the weights used.
 */
#include "graph/GreedyMaxPath.h"

#include <gtest/gtest.h>

#include <limits>

namespace kvt_graph_GreedyMaxPathTest {

namespace {

TEST(GreedyMaxPathTest, Cases)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In "directed rows" row 0 prefers 4 over 3 and goes to 1, then row 1 adds 9 for vertex 2,
    // giving 13. With only NaN to choose from, the lowest unvisited index is taken and nothing is
    // added.
    struct Case {
        const char *name;
        cv::Mat weights;
        int start;
        QList<int> order;
        double sum;
    } cases[] = {
        {"single", cv::Mat::zeros(1, 1, CV_64F), 0, {0}, 0.0},
        {"all equal", cv::Mat::ones(4, 4, CV_64F), 2, {2, 0, 1, 3}, 3.0},
        {"largest first", (cv::Mat_<double>(3, 3) << 0, 1, 5, 1, 0, 2, 5, 2, 0), 0, {0, 2, 1}, 7.0},
        {"directed rows", (cv::Mat_<double>(3, 3) << 0, 4, 3, 1, 0, 9, 8, 2, 0), 0, {0, 1, 2}, 13.0},
        {"ties to lower", (cv::Mat_<double>(3, 3) << 0, -2, -2, 0, 0, 0, 0, 0, 0), 0, {0, 1, 2}, -2.0},
        {"no number left", (cv::Mat_<double>(3, 3) << 0, nan, nan, nan, 0, nan, nan, nan, 0), 1, {1, 0, 2}, 0.0},
    };
    for (const Case &c : cases) {
        QList<int> order;
        const double sum = greedyMaxPath(c.weights, c.start, order);
        EXPECT_EQ(order, c.order) << c.name;
        EXPECT_DOUBLE_EQ(sum, c.sum) << c.name;
    }
}

TEST(GreedyMaxPathTest, AppendsToTheGivenListAndRefusesBadShapes)
{
    // The 9 already in the list must survive in front of the new vertices.
    QList<int> order{9};
    EXPECT_DOUBLE_EQ(greedyMaxPath(cv::Mat::ones(2, 2, CV_32F), 1, order), 1.0);
    EXPECT_EQ(order, QList<int>({9, 1, 0}));
    QList<int> none;
    // A refused call returns 0 and appends nothing; start 2 is one past the last vertex of a 2 x 2
    // matrix.
    EXPECT_EQ(greedyMaxPath(cv::Mat::ones(2, 3, CV_64F), 0, none), 0.0);
    EXPECT_EQ(greedyMaxPath(cv::Mat::ones(2, 2, CV_64F), 2, none), 0.0);
    EXPECT_TRUE(none.isEmpty());
}

} // namespace

} // namespace kvt_graph_GreedyMaxPathTest
