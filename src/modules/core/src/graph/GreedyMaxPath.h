#pragma once

#include <QList>
#include <opencv2/core.hpp>

// Visiting order over a square weight matrix that always moves from the last
// vertex to the unvisited vertex with the largest weight (ties to the lower
// index). Appends the order, beginning with start, to order and returns the
// sum of the weights taken. A matrix that is not square, or a start outside
// it, appends nothing and returns 0. When no unvisited weight is a number
// above the most negative double, the lowest unvisited vertex follows and
// adds nothing to the sum.
double greedyMaxPath(cv::Mat weights, int start, QList<int> &order);
