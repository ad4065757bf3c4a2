/*
 * Finds shortest paths from one source by repeatedly settling the nearest open vertex and relaxing
 * its edges. The constructor prepares the distance, predecessor and visited rows, compute() fills
 * them, and pathTo() then reads the predecessors, so compute() has to run before paths are asked
 * for. Rejected input leaves n at 0, which turns the loops into no-ops.
 */
#include "graph/Dijkstra.h"

#include <QDebug>

#include <limits>

CDijkstra::CDijkstra(cv::Mat weightMatrix, int src)
    : source(src)
    , maxDistance(std::numeric_limits<double>::max())
{
    int n = 0;
    if (weightMatrix.dims == 2 && weightMatrix.type() == CV_64F && weightMatrix.rows == weightMatrix.cols
        && src >= 0 && src < weightMatrix.cols) {
        weights = weightMatrix;
        cv::completeSymm(weights, false);
        n = weights.cols;
    } else if (!weightMatrix.empty()) {
        qDebug() << "CDijkstra" << "needs a square CV_64F weight matrix and a source inside it; type"
                 << weightMatrix.type() << "size" << weightMatrix.rows << "x" << weightMatrix.cols << "source" << src;
    }
    visited = cv::Mat::zeros(1, n, CV_8U);
    predecessors = cv::Mat(1, n, CV_32S, cv::Scalar(-1));
    distances = cv::Mat(1, n, CV_64F, cv::Scalar(maxDistance));
    if (n > 0)
        distances.at<double>(0, source) = 0.0;
}

int CDijkstra::minDistanceVertex() const
{
    const int n = vertexCount();
    const uchar *done = visited.ptr<uchar>(0);
    const double *dist = distances.ptr<double>(0);
    double best = maxDistance;
    // Returned as it stands only when no vertex is open. compute() does not meet that case, as it
    // settles one vertex per step for n steps.
    int vertex = 0;
    for (int v = 0; v < n; ++v) {
        // "<=" settles the higher index first among equal distances and lets
        // unreachable vertices (largest double) qualify as well.
        if (!done[v] && dist[v] <= best) {
            best = dist[v];
            vertex = v;
        }
    }
    return vertex;
}

void CDijkstra::compute()
{
    const int n = vertexCount();
    uchar *done = visited.ptr<uchar>(0);
    double *dist = distances.ptr<double>(0);
    int *pred = predecessors.ptr<int>(0);
    for (int step = 0; step < n; ++step) {
        const int u = minDistanceVertex();
        done[u] = 1;
        const double *row = weights.ptr<double>(u);
        for (int j = 0; j < n; ++j) {
            const double w = row[j];
            if (done[j] || !(w > 0.0))
                continue;
            // With dist[u] = 3 and w = 2, a distance of 7 drops to 5 and u becomes the
            // predecessor. From an unreachable u the sum is not below the largest double, so
            // nothing changes.
            const double candidate = dist[u] + w;
            if (dist[j] > candidate) {
                dist[j] = candidate;
                pred[j] = u;
            }
        }
    }
}

QList<int> CDijkstra::pathTo(int target) const
{
    const int n = vertexCount();
    if (target < 0 || target >= n)
        return {};
    if (target == source)
        return {source};
    // Walk the predecessor chain backwards; it is a tree rooted at the source,
    // so it ends there after at most n steps (bounded all the same).
    QList<int> path;
    const int *pred = predecessors.ptr<int>(0);
    int v = target;
    for (int guard = 0; guard <= n && v != source; ++guard) {
        path.prepend(v);
        v = pred[v];
        // -1 marks a vertex that was never reached.
        if (v < 0)
            return {};
    }
    if (v != source)
        return {};
    path.prepend(source);
    return path;
}
