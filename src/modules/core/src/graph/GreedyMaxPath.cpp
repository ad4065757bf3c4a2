/*
 * Walks greedily through all vertices, taking the heaviest edge to an unvisited one at each step
 * without ever revising a choice, so the sum need not be the largest possible.
 */
#include "graph/GreedyMaxPath.h"

#include <QDebug>

#include <limits>
#include <vector>

double greedyMaxPath(cv::Mat weights, int start, QList<int> &order)
{
    if (weights.dims != 2 || weights.rows != weights.cols || weights.channels() != 1 || start < 0
        || start >= weights.rows) {
        qDebug() << "greedyMaxPath" << "needs a square one-channel matrix and a start inside it";
        return 0.0;
    }
    cv::Mat w;
    if (weights.depth() == CV_64F)
        w = weights;
    else
        weights.convertTo(w, CV_64F);

    const int n = w.rows;
    std::vector<uchar> visited(static_cast<size_t>(n), 0);
    visited[static_cast<size_t>(start)] = 1;
    order.reserve(order.size() + n);
    order.append(start);
    double sum = 0.0;
    for (int step = 1; step < n; ++step) {
        // The last entry is start on the first step, so entries the caller already had in order do
        // not influence the walk.
        const double *row = w.ptr<double>(order.last());
        double best = std::numeric_limits<double>::lowest();
        int next = -1;
        int firstFree = -1;
        for (int j = 0; j < n; ++j) {
            if (visited[static_cast<size_t>(j)])
                continue;
            if (firstFree < 0)
                firstFree = j;
            // The strict comparison keeps the lower index on ties and rejects NaN. From vertex 0
            // with the row (0, 5, 5), vertex 1 follows and 5 is added.
            if (row[j] > best) {
                best = row[j];
                next = j;
            }
        }
        if (next < 0) {
            next = firstFree;
        } else {
            sum += best;
        }
        visited[static_cast<size_t>(next)] = 1;
        order.append(next);
    }
    return sum;
}
