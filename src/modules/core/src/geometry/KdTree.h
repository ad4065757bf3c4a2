#pragma once

#include <QMap>
#include <QMutex>
#include <QThread>
#include <opencv2/core.hpp>

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace kdtree {
// A block of bytes for a large array of the tree, aligned so that the system
// can back it by huge pages where it gives them (fewer page faults while it
// is first written, fewer address translations while it is searched);
// throws std::bad_alloc. Freed with releaseBlock.
void *allocateBlock(std::size_t bytes);
void releaseBlock(void *block) noexcept;

// The allocator of those arrays: their elements are made without a value
// (the build writes every field) from blocks of allocateBlock.
template <typename T>
struct BlockAllocator {
    using value_type = T;
    BlockAllocator() = default;
    template <typename U>
    BlockAllocator(const BlockAllocator<U> &) noexcept
    {
    }
    T *allocate(std::size_t n) { return static_cast<T *>(allocateBlock(n * sizeof(T))); }
    void deallocate(T *p, std::size_t) noexcept { releaseBlock(p); }
    template <typename U>
    void construct(U *p) noexcept
    {
        ::new (static_cast<void *>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
    template <typename U>
    bool operator==(const BlockAllocator<U> &) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!=(const BlockAllocator<U> &) const noexcept
    {
        return false;
    }
};
} // namespace kdtree

// Balanced kd-tree over the rows of a double matrix, one point per leaf,
// built once by median splits on the coordinate of largest variance and then
// searched for the exact k nearest rows of a query from any number of
// threads. Each searching thread gets its own search stack.
class CKDTree
{
public:
    // 32 bytes, so that the two children of a node, made together and kept
    // side by side, share one cache line.
    // The build sets every field; a node made otherwise has no values.
    struct Node {
        double splitValue; // internal: median coordinate along splitDim
        double low;        // internal: smallest coordinate of the node's points along splitDim
        double high;       // internal: largest coordinate of the node's points along splitDim
        int splitDim;      // internal node: split coordinate; leaf: ~row
        int left;          // internal: child with the lower half; leaf: kActiveLeaf when active
        // A leaf has no split: its value fields keep the first three
        // coordinates of its point (relative to origin), so that the search
        // reads them without touching the point table.

        static constexpr int kActiveLeaf = -1;
        // The child with the upper half (always left + 1); -1 for a leaf.
        int right() const { return splitDim >= 0 ? left + 1 : -1; }
        // Only active leaves are reported; every node is made active.
        bool active() const { return splitDim >= 0 || left == kActiveLeaf; }
    };

    using NodeList = std::vector<Node, kdtree::BlockAllocator<Node>>;

    CKDTree();

    // Builds the tree over the rows of points (CV_64F, not empty). A negative
    // dimension means all columns, otherwise at most the column count.
    // Returns false, logs the failed condition and leaves an empty tree when
    // the input is not a non-empty CV_64F matrix of a size the tree can index.
    bool buildTree(const cv::Mat &points, int dimension = -1);

    // Fills the k slots of indices and distances (either may be null) with the
    // nearest rows to query, nearest first, Euclidean distances over the first
    // dimension coordinates; unused slots hold -1 and the largest double.
    // Returns the count found (min(k, rows)), or -1 when dimension exceeds the
    // column count of the tree. query holds at least dimension values.
    int findNearest(const double *query, int k, int *indices, double *distances);

    void setDimension(int dim) { dimension = dim; }
    int getDimension() const { return dimension; }
    int getTreeDepth() const { return depth; }
    int getNodeCount() const { return static_cast<int>(nodes.size()); }
    const NodeList &getNodes() const { return nodes; }

    // The calling thread's search stack, one row per tree level (depth + 1
    // rows, CV_64F), made on first use and kept as long as the tree.
    cv::Mat getStack();

    // Reorders indices[left..right] so that position k holds the key it would
    // hold if sorted ascending, smaller-or-equal keys before it, larger-or-equal
    // after it, the smallest key at left and the largest at right. The key of
    // position i is values[indices[i]]. Returns the key at k. depth: pass 0.
    static double qselect3way(int *indices, int left, int right, const double *values, int k, int depth);

    // sums[2c] and sums[2c + 1] = sum of x_c and of x_c^2 over the rows whose
    // element positions are indices[first..last], for every c < dimension.
    void computeVariance(const cv::Mat_<double> &pts, const int *indexList, int first, int last,
                         double *sums) const;

private:
    // The build for at most three coordinates, on the input's rows minus the
    // origin kept in partition order; large trees build on several threads.
    void buildFromItems(const cv::Mat &input);

    NodeList nodes;
    cv::Mat origin;           // 1 x C, the first input row
    cv::Mat_<double> points;  // N x C, input rows minus origin; only kept for more than three coordinates
    int rowCount = 0;         // N
    int colCount = 0;         // C
    int dimension = -1;
    int depth = -1;
    QMutex mutex;             // guards stacks
    QMap<Qt::HANDLE, cv::Mat> stacks;
    quint64 buildId = 0;      // unique per build, keys the per-thread stack cache
};
