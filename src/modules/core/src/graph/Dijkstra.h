#pragma once

#include <QList>
#include <opencv2/core.hpp>

// Single-source shortest paths over a dense, symmetric weight matrix.
// Entry (i, j) > 0 is an edge of that weight; zero or negative entries are no
// edge. An entry equal to the largest double never shortens a path, so
// callers blank an edge by setting both of its entries to it.
class CDijkstra
{
public:
    // The constructor makes the caller's matrix symmetric in place: its upper
    // triangle is copied onto the lower one (the matrix data is shared, not
    // copied). A matrix that is not square CV_64F, or a source outside it,
    // gives a search over no vertices.
    CDijkstra(cv::Mat weights, int source);

    void compute();
    int minDistanceVertex() const;
    // Vertices from the source to the target, both included; empty when no
    // path reaches the target.
    QList<int> pathTo(int target) const;

    const cv::Mat &getDistances() const { return distances; }
    const cv::Mat &getPredecessors() const { return predecessors; }

private:
    int source;
    cv::Mat weights;      // n x n CV_64F, shares the caller's data
    cv::Mat predecessors; // 1 x n CV_32S
    cv::Mat distances;    // 1 x n CV_64F
    cv::Mat visited;      // 1 x n CV_8U
    double maxDistance;

    int vertexCount() const { return distances.cols; }
};
