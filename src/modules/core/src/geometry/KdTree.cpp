#include "geometry/KdTree.h"

#include "parallel/ParallelRun.h"
#include "util/Timing.h"

#include <QDebug>
#include <QMutexLocker>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <limits>
#include <utility>

namespace {

constexpr int kBuildLevels = 64;
constexpr double kLargest = std::numeric_limits<double>::max();
// Coordinates a build item carries; trees using more go the indexed way.
constexpr int kItemCoords = 3;
// The search fetches the nodes of a subtree of at most this many rows at once.
constexpr int kPrefetchRows = 16;
// Subtrees of at most this many rows are searched in one pass over their points.
constexpr int kBucketRows = 8;
// Trees of at least this many rows build their lower subtrees in parallel.
constexpr int kParallelRows = 1 << 16;

struct BuildEntry {
    int first;
    int last;
    int node;
    int depth;
};

// A point of the build in the order the partitioning gives the rows: the
// first coordinates (relative to the origin) and its row. The partitioning
// moves these 32 bytes instead of a row position, so every pass of the build
// reads memory in order instead of jumping through the point table.
struct BuildItem {
    double c[kItemCoords];
    int row;
    int unused;
};

// The three-way quickselect of qselect3way over any sequence: key(i) gives
// the key at position i, swapAt(a, b) exchanges two positions. Both forms of
// the build run this one function, so they order the rows identically.
template <typename Key, typename Swap>
double select3way(int left, int right, int k, int depth, Key key, Swap swapAt)
{
    if (left >= right)
        return key(k);
    const int left0 = left;
    const int right0 = right;

    // Iterative form of the one-sided recursion, so adversarial inputs cannot
    // exhaust the machine stack.
    while (left < right) {
        ++depth;
        if (depth % 100 == 0)
            qDebug() << "RecureDepth: " << depth << "L/R: " << left << right;

        swapAt((left + right) / 2, right);
        const double v = key(right);
        // Bentley-McIlroy three-way partition: keys equal to v gather at both
        // ends and are moved next to the pivot afterwards.
        int i = left - 1;
        int j = right;
        int p = left - 1;
        int q = right;
        for (;;) {
            while (key(++i) < v) {
            }
            while (v < key(--j)) {
                if (j == left)
                    break;
            }
            if (i >= j)
                break;
            swapAt(i, j);
            if (key(i) == v)
                swapAt(++p, i);
            if (key(j) == v)
                swapAt(--q, j);
        }
        swapAt(i, right);
        j = i - 1;
        i = i + 1;
        for (int a = left; a <= p; ++a, --j)
            swapAt(a, j);
        for (int a = right - 1; a >= q; --a, ++i)
            swapAt(a, i);
        // Now keys < v lie in [left, j], keys == v in [j + 1, i - 1], keys > v in [i, right].
        if (k <= j)
            right = j;
        else if (k >= i)
            left = i;
        else
            break;
    }

    // Every key before k is not greater than key(k) and every key after it
    // not smaller, so the extremes of the range sit on either side of k.
    int lowest = left0;
    double lowestKey = key(left0);
    for (int a = left0 + 1; a < k; ++a) {
        const double ka = key(a);
        if (ka < lowestKey) {
            lowest = a;
            lowestKey = ka;
        }
    }
    if (lowest != left0 && k > left0)
        swapAt(lowest, left0);
    int highest = right0;
    double highestKey = key(right0);
    for (int a = right0 - 1; a > k; --a) {
        const double ka = key(a);
        if (ka > highestKey) {
            highest = a;
            highestKey = ka;
        }
    }
    if (highest != right0 && k < right0)
        swapAt(highest, right0);
    return key(k);
}

// sums[2c], sums[2c + 1] = sum of x_c and x_c^2 over items[first..last] for
// c < dim, each summed in item order as computeVariance sums them.
void itemSums(const BuildItem *items, int first, int last, int dim, double *sums)
{
    double s[2 * kItemCoords] = {};
    for (int i = first; i <= last; ++i) {
        const double *p = items[i].c;
        for (int c = 0; c < dim; ++c) {
            const double x = p[c];
            s[2 * c] += x;
            s[2 * c + 1] += x * x;
        }
    }
    for (int c = 0; c < 2 * dim; ++c)
        sums[c] = s[c];
}

// The coordinate of largest variance, ties to the lowest coordinate.
int splitCoordinate(const double *sums, int dim, double count)
{
    int splitDim = 0;
    double best = -1.0;
    for (int c = 0; c < dim; ++c) {
        const double mean = sums[2 * c] / count;
        const double variance = sums[2 * c + 1] / count - mean * mean;
        if (variance > best) {
            best = variance;
            splitDim = c;
        }
    }
    return splitDim;
}

// Makes the leaf node of the one item at position e.first.
inline void makeLeaf(const BuildItem *items, CKDTree::Node *nodes, int cols, const BuildEntry &e)
{
    CKDTree::Node &leaf = nodes[e.node];
    const BuildItem &item = items[e.first];
    leaf.splitDim = ~item.row;
    leaf.left = CKDTree::Node::kActiveLeaf;
    // A leaf has no split: its value fields keep the point's first
    // coordinates (relative to origin) beside the node, so the search reads
    // them without touching the point table.
    leaf.splitValue = cols > 0 ? item.c[0] : 0.0;
    leaf.low = cols > 1 ? item.c[1] : 0.0;
    leaf.high = cols > 2 ? item.c[2] : 0.0;
}

// Splits the node of e (more than one item) at the median of the coordinate
// of largest variance, its children numbered left and left + 1: the items of
// the range are reordered, sums (those of the range) become the lower half's
// and upper receives the upper half's. Returns left.
inline int splitNode(BuildItem *items, CKDTree::Node *nodes, int dim, const BuildEntry &e, int left, double *sums,
                     double *upper)
{
    const int splitDim = splitCoordinate(sums, dim, e.last - e.first + 1);
    const int m = (e.first + e.last) / 2;
    CKDTree::Node &node = nodes[e.node];
    node.splitDim = splitDim;
    node.left = left;
    node.splitValue = select3way(
        e.first, e.last, m, 0, [items, splitDim](int i) { return items[i].c[splitDim]; },
        [items](int a, int b) { std::swap(items[a], items[b]); });
    node.low = items[e.first].c[splitDim];
    node.high = items[e.last].c[splitDim];
    itemSums(items, m + 1, e.last, dim, upper);
    for (int i = 0; i < 2 * dim; ++i)
        sums[i] -= upper[i];
    return left;
}

// The children of a node split by splitNode, the lower and the upper one.
inline BuildEntry lowerChild(const BuildEntry &e, int left)
{
    return {e.first, (e.first + e.last) / 2, left, e.depth + 1};
}
inline BuildEntry upperChild(const BuildEntry &e, int left)
{
    return {(e.first + e.last) / 2 + 1, e.last, left + 1, e.depth + 1};
}

// Builds the subtree of root over items[root.first..root.last] into nodes,
// numbering its descendants from nextFree on: children are made in pairs,
// the upper half is built first, so that a subtree of n rows takes the
// 2n - 2 numbers from nextFree on. Returns the deepest leaf.
int buildItems(BuildItem *items, CKDTree::Node *nodes, int dim, int cols, BuildEntry root, int nextFree,
               const double *rootSums)
{
    const int sumWidth = std::max(1, 2 * dim);
    double work[kBuildLevels * 2 * kItemCoords];
    BuildEntry stack[kBuildLevels];
    std::copy(rootSums, rootSums + 2 * dim, work);
    stack[0] = root;
    int size = 1;
    int depth = root.depth;
    while (size > 0) {
        const int t = size - 1;
        const BuildEntry e = stack[t];
        double *sums = &work[t * sumWidth];
        if (e.first == e.last) {
            makeLeaf(items, nodes, cols, e);
            depth = std::max(depth, e.depth);
            --size;
            continue;
        }
        const int left = splitNode(items, nodes, dim, e, nextFree, sums, sums + sumWidth);
        nextFree += 2;
        stack[t] = lowerChild(e, left);
        stack[t + 1] = upperChild(e, left);
        size = t + 2;
    }
    return depth;
}

// A subtree still to be built: its range and node, the first free node
// number of its descendants and the sums of its range.
struct SubtreeTask {
    BuildEntry entry;
    int nextFree;
    double sums[2 * kItemCoords];
    int rows() const { return entry.last - entry.first + 1; }
};

// The build of a large tree on several threads, giving the nodes of
// buildItems from the root. Each thread takes the largest subtree waiting:
// one of more than grain rows it splits once (its two halves then wait for
// any thread), a smaller one it builds whole. So the top of the tree is
// split by one thread, its halves by two, and so on, and a thread that the
// system runs less often only holds up the subtree it has. The items are
// filled by all threads first (their pages, and those of the nodes, are
// first written by the threads that work on them).
class ParallelBuild
{
public:
    ParallelBuild(const cv::Mat &input, const double *origin, int dim, BuildItem *items, CKDTree::Node *nodes,
                  int threads)
        : input(input), origin(origin), dim(dim), cols(input.cols), rows(input.rows), items(items), nodes(nodes),
          grain(std::max(4096, rows / (16 * threads))), fillParts(std::max(1, std::min(rows / 16384, 64 * threads)))
    {
        // Every subtree waiting covers more than grain / 2 rows: no push
        // ever needs more room than this.
        waiting.reserve(static_cast<size_t>(4 * (rows / std::max(1, grain / 2) + 1)));
        unfilled = fillParts;
    }

    // The work of one thread; returns once the tree is built.
    void work() noexcept
    {
        for (int part = nextPart++; part < fillParts; part = nextPart++)
            fill(part);
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            while (waiting.empty() && (busy > 0 || unfilled > 0))
                ready.wait(lock);
            if (waiting.empty()) {
                ready.notify_all();
                return;
            }
            auto largest = std::max_element(waiting.begin(), waiting.end(),
                                            [](const SubtreeTask &a, const SubtreeTask &b) { return a.rows() < b.rows(); });
            SubtreeTask task = *largest;
            *largest = waiting.back();
            waiting.pop_back();
            ++busy;
            lock.unlock();
            if (task.rows() > grain) {
                double upper[2 * kItemCoords];
                const int left = splitNode(items, nodes, dim, task.entry, task.nextFree, task.sums, upper);
                // The upper half is numbered first, as buildItems does.
                SubtreeTask high;
                high.entry = upperChild(task.entry, left);
                high.nextFree = task.nextFree + 2;
                std::copy(upper, upper + 2 * dim, high.sums);
                SubtreeTask low;
                low.entry = lowerChild(task.entry, left);
                low.nextFree = high.nextFree + 2 * (high.rows() - 1);
                std::copy(task.sums, task.sums + 2 * dim, low.sums);
                lock.lock();
                waiting.push_back(high);
                waiting.push_back(low);
                --busy;
                ready.notify_all();
            } else {
                const int d = buildItems(items, nodes, dim, cols, task.entry, task.nextFree, task.sums);
                lock.lock();
                deepest = std::max(deepest, d);
                if (--busy == 0 && waiting.empty())
                    ready.notify_all();
            }
        }
    }

    int depth() const { return deepest; }

private:
    // Items of one part of the rows: the first coordinates minus the
    // origin. The last part to be filled adds the root.
    void fill(int part)
    {
        int first = 0;
        int last = -1;
        if (cv::getPartRange(fillParts, rows, part, first, last)) {
            const int carried = std::min(cols, kItemCoords);
            for (int r = first; r <= last; ++r) {
                BuildItem &item = items[r];
                const double *p = input.ptr<double>(r);
                for (int c = 0; c < kItemCoords; ++c)
                    item.c[c] = c < carried ? p[c] - origin[c] : 0.0;
                item.row = r;
                item.unused = 0;
            }
        }
        std::unique_lock<std::mutex> lock(mutex);
        if (--unfilled > 0)
            return;
        // The root's sums, in row order as the one-thread build sums them.
        ++busy;
        lock.unlock();
        SubtreeTask root;
        root.entry = {0, rows - 1, 0, 0};
        root.nextFree = 1;
        itemSums(items, 0, rows - 1, dim, root.sums);
        lock.lock();
        waiting.push_back(root);
        --busy;
        ready.notify_all();
    }

    const cv::Mat &input;
    const double *origin;
    const int dim;
    const int cols;
    const int rows;
    BuildItem *const items;
    CKDTree::Node *const nodes;
    const int grain;
    const int fillParts;
    std::atomic<int> nextPart{0};

    std::mutex mutex;
    std::condition_variable ready;
    std::vector<SubtreeTask> waiting;
    int unfilled = 0; // parts not filled yet
    int busy = 0;     // tasks being worked on
    int deepest = 0;
};

// The search's view of a built tree.
struct SearchTree {
    const CKDTree::Node *nodes;
    const double *points; // rows relative to the origin
    int cols;
    int rows;
    int dim;
};

// The result list of a search for one point.
struct NearestOne {
    int row = -1;
    double best = kLargest; // squared distance
    int count = 0;
    bool full() const { return count == 1; }
    double worst() const { return best; }
    void offer(double s, int r)
    {
        if (count == 0 || s < best) {
            best = s;
            row = r;
            count = 1;
        }
    }
};

// The result list of a search for several points, kept in the caller's
// arrays (squared distances until the end), ascending; an equal distance
// stays behind the ones found before it.
struct NearestList {
    int *indices;
    double *distances;
    int capacity;
    int count = 0;
    double worstSeen = kLargest;
    bool full() const { return count == capacity; }
    double worst() const { return worstSeen; }
    void offer(double s, int row)
    {
        if (count == capacity && !(s < worstSeen))
            return;
        int pos = count < capacity ? count++ : capacity - 1;
        while (pos > 0 && distances[pos - 1] > s) {
            distances[pos] = distances[pos - 1];
            indices[pos] = indices[pos - 1];
            --pos;
        }
        distances[pos] = s;
        indices[pos] = row;
        if (count == capacity)
            worstSeen = distances[capacity - 1];
    }
};

inline void prefetchPair(const CKDTree::Node *pair)
{
    const char *p = reinterpret_cast<const char *>(pair);
    __builtin_prefetch(p);
    __builtin_prefetch(p + 2 * sizeof(CKDTree::Node) - 1);
}

// Squared distance of a leaf's point from q over the first dim coordinates.
inline double leafDistance(const SearchTree &tree, const CKDTree::Node &leaf, const double *q)
{
    if (tree.dim <= 3) {
        // The leaf keeps its point's first three coordinates.
        const double d0 = tree.dim > 0 ? leaf.splitValue - q[0] : 0.0;
        const double d1 = tree.dim > 1 ? leaf.low - q[1] : 0.0;
        const double d2 = tree.dim > 2 ? leaf.high - q[2] : 0.0;
        return d0 * d0 + d1 * d1 + d2 * d2;
    }
    const double *p = tree.points + static_cast<size_t>(~leaf.splitDim) * static_cast<size_t>(tree.cols);
    double s = 0.0;
    for (int c = 0; c < tree.dim; ++c) {
        const double d = p[c] - q[c];
        s += d * d;
    }
    return s;
}

// Offers every active leaf below top to the list in visiting order: at every
// node the child on the query's side of the split first.
template <typename List>
void offerInVisitingOrder(const SearchTree &tree, const CKDTree::Node *top, const double *q, List &list)
{
    const CKDTree::Node *todo[kBuildLevels];
    int n = 0;
    todo[n++] = top;
    while (n > 0) {
        const CKDTree::Node *node = todo[--n];
        if (node->splitDim < 0) {
            if (node->active())
                list.offer(leafDistance(tree, *node, q), ~node->splitDim);
            continue;
        }
        const int sd = node->splitDim;
        const bool upperFirst = sd < tree.dim && q[sd] - node->splitValue > 0.0;
        todo[n++] = tree.nodes + (upperFirst ? node->left : (node->left + 1));
        todo[n++] = tree.nodes + (upperFirst ? (node->left + 1) : node->left);
    }
}

// Searches the subtree of top (rows points, at most kBucketRows) in one
// pass over its nodes, which are numbered consecutively below it.
//
// The search finds the k nearest points, ties taken in visiting order; which
// of the points a pruned region holds do not matter, nor does the order in
// which points of distinct distances enter the list. So the points of the
// subtree that can enter the list are offered in node order when their
// distances differ; when some are equal, the subtree is walked in visiting
// order instead.
template <typename List>
void searchBucket(const SearchTree &tree, const CKDTree::Node *top, int rows, const double *q, List &list)
{
    const CKDTree::Node *first = tree.nodes + top->left;
    const int span = 2 * rows - 2;
    double s[kBucketRows];
    int row[kBucketRows];
    int found = 0;
    const bool open = !list.full();
    const double worst = list.worst();
    for (int i = 0; i < span; ++i) {
        const CKDTree::Node &leaf = first[i];
        if (leaf.splitDim >= 0 || !leaf.active())
            continue;
        const double si = leafDistance(tree, leaf, q);
        if (open || si < worst) {
            s[found] = si;
            row[found++] = ~leaf.splitDim;
        }
    }
    for (int a = 1; a < found; ++a) {
        for (int b = 0; b < a; ++b) {
            if (s[a] == s[b]) {
                offerInVisitingOrder(tree, top, q, list);
                return;
            }
        }
    }
    for (int a = 0; a < found; ++a)
        list.offer(s[a], row[a]);
}

// The exact k nearest points of q (relative to the origin) into list.
// gap[c] is the distance from q to the current region along c (all zero at
// the root); stack holds one entry of entry doubles per tree level:
// [node, bound, rows, gap_0 .. gap_(dim-1)].
template <typename List>
void searchTree(const SearchTree &tree, const double *q, double *gap, double *stack, int entry, List &list)
{
    using Node = CKDTree::Node;
    const Node *base = tree.nodes;
    const int dim = tree.dim;
    // Subtrees of a few rows are searched in one pass (coordinates kept in
    // the leaves are needed for it).
    const bool buckets = dim >= 1 && dim <= 3;
    int sp = 0;
    // bound: squared distance from the query to the current region, the sum
    // of the squared gaps. It is a lower bound for every point below the node.
    double bound = 0.0;
    const Node *node = base;
    // Rows below the current node: the lower child holds the larger half.
    int size = tree.rows;
    for (;;) {
        // Descend to a leaf. The near child keeps the region's gaps; the far
        // child lies beyond the split plane, so its gap along the split
        // coordinate is the distance to the plane.
        while (node) {
            if (node->splitDim < 0) {
                if (node->active())
                    list.offer(leafDistance(tree, *node, q), ~node->splitDim);
                break;
            }
            if (buckets && size <= kBucketRows) {
                searchBucket(tree, node, size, q, list);
                break;
            }
            // The descendants of a node are numbered consecutively. A
            // subtree of a few leaves is fetched into the cache at once when
            // the search enters it.
            if (size <= kPrefetchRows && 2 * size > kPrefetchRows) {
                const char *p = reinterpret_cast<const char *>(base + node->left);
                const char *last = reinterpret_cast<const char *>(base + node->left + 2 * size - 2);
                for (; p < last; p += 64)
                    __builtin_prefetch(p);
            }
            const int sd = node->splitDim;
            const int lowerChild = node->left;
            int nearChild = lowerChild;
            int farChild = lowerChild + 1;
            int nearSize = size - size / 2;
            int farSize = size / 2;
            double planeGap = 0.0;
            if (sd < dim) {
                planeGap = q[sd] - node->splitValue;
                if (planeGap > 0.0) {
                    std::swap(nearChild, farChild);
                    std::swap(nearSize, farSize);
                }
            }
            const double farBound = sd < dim ? bound - gap[sd] * gap[sd] + planeGap * planeGap : bound;
            const Node *farNode = base + farChild;
            if (!buckets && farNode->splitDim < 0 && base[nearChild].splitDim < 0) {
                // Two sibling leaves share a cache line or two: visit both now.
                const Node &nearLeaf = base[nearChild];
                if (nearLeaf.active())
                    list.offer(leafDistance(tree, nearLeaf, q), ~nearLeaf.splitDim);
                if ((!list.full() || farBound < list.worst()) && farNode->active())
                    list.offer(leafDistance(tree, *farNode, q), ~farNode->splitDim);
                node = nullptr;
                break;
            }
            if (!list.full() || farBound < list.worst()) {
                double *e = stack + static_cast<size_t>(sp++) * entry;
                e[0] = farChild;
                e[1] = farBound;
                e[2] = farSize;
                for (int c = 0; c < dim; ++c)
                    e[3 + c] = gap[c];
                if (sd < dim)
                    e[3 + sd] = std::abs(planeGap);
            }
            // The children of a node of n rows come in pairs: the upper
            // child's pair right after the node's own, the lower child's
            // 2 * (n / 2) nodes further. The pairs one and two levels below
            // the near child are fetched while this level is worked on.
            if (nearSize >= 2) {
                const int nearLeft = nearChild != lowerChild ? lowerChild + 2 : lowerChild + 2 * (size / 2);
                prefetchPair(base + nearLeft);
                if (nearSize >= 4) {
                    prefetchPair(base + nearLeft + 2);
                    prefetchPair(base + nearLeft + 2 * (nearSize / 2));
                }
            }
            node = base + nearChild;
            size = nearSize;
        }

        // Pop until a node whose region may still hold a nearer point.
        node = nullptr;
        while (sp > 0) {
            const double *e = stack + static_cast<size_t>(--sp) * entry;
            double b = e[1];
            if (list.full() && b >= list.worst())
                continue;
            const Node *candidate = base + static_cast<int>(e[0]);
            if (candidate->splitDim < 0) {
                if (candidate->active())
                    list.offer(leafDistance(tree, *candidate, q), ~candidate->splitDim);
                continue;
            }
            const int sd = candidate->splitDim;
            double own = e[sd < dim ? 3 + sd : 3];
            if (sd < dim) {
                // The node's own interval along its split coordinate can
                // tighten the gap along it.
                const double v = q[sd];
                const double interval = v < candidate->low ? candidate->low - v
                                        : v > candidate->high ? v - candidate->high
                                                              : 0.0;
                if (interval > own) {
                    b += interval * interval - own * own;
                    own = interval;
                }
                if (list.full() && b >= list.worst())
                    continue;
            }
            for (int c = 0; c < dim; ++c)
                gap[c] = e[3 + c];
            if (sd < dim)
                gap[sd] = own;
            bound = b;
            node = candidate;
            size = static_cast<int>(e[2]);
            break;
        }
        if (!node)
            break;
    }
}

} // namespace

namespace kdtree {

namespace {
// Huge pages of the system's usual size; arrays of at least two of them are
// aligned to them.
constexpr std::size_t kHugePage = std::size_t(2) << 20;
} // namespace

void *allocateBlock(std::size_t bytes)
{
    if (bytes < 2 * kHugePage) {
        if (void *block = std::malloc(std::max<std::size_t>(bytes, 1)))
            return block;
        throw std::bad_alloc();
    }
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void *block = nullptr;
    if (posix_memalign(&block, kHugePage, rounded) != 0 || !block)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // Advice only: where the system gives no huge pages, nothing changes.
    madvise(block, rounded, MADV_HUGEPAGE);
#endif
    return block;
}

void releaseBlock(void *block) noexcept
{
    std::free(block);
}

} // namespace kdtree

CKDTree::CKDTree() = default;

bool CKDTree::buildTree(const cv::Mat &input, int dim)
{
    TicTocHelper timer(QStringLiteral("Build KDTree"));
    {
        // A rebuild may change the depth, so the stacks made for the old tree go.
        QMutexLocker lock(&mutex);
        stacks.clear();
    }
    static std::atomic<quint64> builds{0};
    buildId = ++builds;
    nodes.clear();
    nodes.shrink_to_fit();
    points.release();
    origin.release();
    rowCount = 0;
    colCount = 0;
    depth = -1;
    dimension = -1;

    if (input.type() != CV_64F || input.empty() || input.dims != 2) {
        qWarning() << "CKDTree::buildTree" << "points.type() == CV_64F && !points.empty()";
        return false;
    }
    const qint64 inputRows = input.rows;
    const qint64 inputCols = input.cols;
    // Element positions of rows and node numbers are int.
    if (inputRows * inputCols >= std::numeric_limits<int>::max() / 2) {
        qWarning() << "CKDTree::buildTree" << "too many points:" << inputRows << "x" << inputCols;
        return false;
    }

    origin = input.row(0).clone();
    const int n = input.rows;
    const int cols = input.cols;
    rowCount = n;
    colCount = cols;
    dimension = dim < 0 ? cols : std::min(dim, cols);
    if (dimension <= kItemCoords) {
        // The leaves keep every coordinate the search reads.
        buildFromItems(input);
        return true;
    }

    points = input.clone();
    for (int r = 0; r < n; ++r) {
        double *p = points[r];
        const double *o = origin.ptr<double>(0);
        for (int c = 0; c < cols; ++c)
            p[c] -= o[c];
    }

    // More coordinates than a build item carries: the rows are partitioned
    // through their element positions.
    const int sumWidth = std::max(1, 2 * dimension);
    std::vector<double> work(static_cast<size_t>(kBuildLevels) * sumWidth, 0.0);
    BuildEntry stack[kBuildLevels];

    std::vector<int> indices(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r)
        indices[static_cast<size_t>(r)] = r * cols;

    nodes.reserve(static_cast<size_t>(2) * n - 1);
    nodes.emplace_back();
    computeVariance(points, indices.data(), 0, n - 1, &work[0]);
    stack[0] = {0, n - 1, 0, 0};
    int size = 1;
    depth = 0;
    const double *data = points.ptr<double>(0);

    while (size > 0) {
        const int t = size - 1;
        const BuildEntry e = stack[t];
        if (e.first == e.last) {
            Node &leaf = nodes[static_cast<size_t>(e.node)];
            const int row = indices[static_cast<size_t>(e.first)] / cols;
            leaf.splitDim = ~row;
            // A leaf has no split: its value fields keep the point's first
            // coordinates (relative to origin) beside the node, so the search
            // reads them without touching the point table.
            const double *p = points[row];
            leaf.left = Node::kActiveLeaf;
            leaf.splitValue = cols > 0 ? p[0] : 0.0;
            leaf.low = cols > 1 ? p[1] : 0.0;
            leaf.high = cols > 2 ? p[2] : 0.0;
            depth = std::max(depth, e.depth);
            --size;
            continue;
        }
        const double count = e.last - e.first + 1;
        double *sums = &work[static_cast<size_t>(t) * sumWidth];
        int splitDim = 0;
        double best = -1.0;
        for (int c = 0; c < dimension; ++c) {
            const double mean = sums[2 * c] / count;
            const double variance = sums[2 * c + 1] / count - mean * mean;
            if (variance > best) {
                best = variance;
                splitDim = c;
            }
        }
        const int left = static_cast<int>(nodes.size());
        nodes.emplace_back();
        nodes.emplace_back();
        const int m = (e.first + e.last) / 2;
        Node &node = nodes[static_cast<size_t>(e.node)];
        node.splitDim = splitDim;
        node.left = left;
        const double *values = data + splitDim;
        node.splitValue = qselect3way(indices.data(), e.first, e.last, values, m, 0);
        node.low = values[indices[static_cast<size_t>(e.first)]];
        node.high = values[indices[static_cast<size_t>(e.last)]];

        double *upper = sums + sumWidth;
        computeVariance(points, indices.data(), m + 1, e.last, upper);
        for (int i = 0; i < 2 * dimension; ++i)
            sums[i] -= upper[i];

        stack[t] = {e.first, m, left, e.depth + 1};
        stack[t + 1] = {m + 1, e.last, left + 1, e.depth + 1};
        size = t + 2;
    }
    return true;
}

void CKDTree::buildFromItems(const cv::Mat &input)
{
    const int n = rowCount;
    const int cols = colCount;
    const int dim = dimension;
    const double *o = origin.ptr<double>(0);
    std::vector<BuildItem, kdtree::BlockAllocator<BuildItem>> items(static_cast<size_t>(n));
    nodes.resize(static_cast<size_t>(2) * n - 1);

    const int threads = n >= kParallelRows ? cv::usableProcessorCount() : 1;
    if (threads > 1) {
        ParallelBuild build(input, o, dim, items.data(), nodes.data(), threads);
        cv::forEachJob(threads, threads, [&build](int) { build.work(); });
        depth = build.depth();
        return;
    }
    const int carried = std::min(cols, kItemCoords);
    for (int r = 0; r < n; ++r) {
        BuildItem &item = items[static_cast<size_t>(r)];
        const double *p = input.ptr<double>(r);
        for (int c = 0; c < kItemCoords; ++c)
            item.c[c] = c < carried ? p[c] - o[c] : 0.0;
        item.row = r;
        item.unused = 0;
    }
    double rootSums[2 * kItemCoords] = {};
    itemSums(items.data(), 0, n - 1, dim, rootSums);
    depth = buildItems(items.data(), nodes.data(), dim, cols, BuildEntry{0, n - 1, 0, 0}, 1, rootSums);
}

void CKDTree::computeVariance(const cv::Mat_<double> &pts, const int *indexList, int first, int last,
                              double *sums) const
{
    const double *data = pts.ptr<double>(0);
    for (int c = 0; c < dimension; ++c) {
        double s1 = 0.0;
        double s2 = 0.0;
        for (int i = first; i <= last; ++i) {
            const double x = data[indexList[i] + c];
            s1 += x;
            s2 += x * x;
        }
        sums[2 * c] = s1;
        sums[2 * c + 1] = s2;
    }
}

double CKDTree::qselect3way(int *indices, int left, int right, const double *values, int k, int depth)
{
    return select3way(
        left, right, k, depth, [indices, values](int i) { return values[indices[i]]; },
        [indices](int a, int b) { std::swap(indices[a], indices[b]); });
}

cv::Mat CKDTree::getStack()
{
    const Qt::HANDLE thread = QThread::currentThreadId();
    QMutexLocker lock(&mutex);
    auto it = stacks.find(thread);
    if (it == stacks.end()) {
        // One entry per tree level: node, lower bound, row count and the
        // per-coordinate gaps of the node's region (see findNearest).
        it = stacks.insert(thread, cv::Mat(depth + 1, 3 + std::max(1, colCount), CV_64F));
    }
    return it.value();
}

int CKDTree::findNearest(const double *query, int k, int *indices, double *distances)
{
    if (dimension > colCount)
        return -1;
    if (k <= 0)
        return 0;

    std::vector<int> ownIndices;
    std::vector<double> ownDistances;
    if (!indices) {
        ownIndices.resize(static_cast<size_t>(k));
        indices = ownIndices.data();
    }
    if (!distances) {
        ownDistances.resize(static_cast<size_t>(k));
        distances = ownDistances.data();
    }
    std::fill(indices, indices + k, -1);
    std::fill(distances, distances + k, kLargest);
    if (nodes.empty() || !query)
        return 0;

    const int dim = dimension;
    // Query relative to the origin, followed by the gaps of the current
    // region: gap[c] is the distance from the query to the region along c.
    double local[16];
    std::vector<double> heap;
    double *q = local;
    if (2 * dim > 16) {
        heap.resize(static_cast<size_t>(2 * dim));
        q = heap.data();
    }
    double *gap = q + dim;
    const double *o = origin.ptr<double>(0);
    for (int c = 0; c < dim; ++c) {
        q[c] = query[c] - o[c];
        gap[c] = 0.0;
    }

    // Stack entries: [node, bound, rows, gap_0 .. gap_(dim-1)] with room for every
    // column, one entry per level at most (only far children are pushed).
    // The stack map is looked up under the mutex only when this thread last
    // searched another tree or another build of this one.
    thread_local quint64 cachedBuild = 0;
    thread_local cv::Mat cachedStack;
    if (cachedBuild != buildId) {
        cachedStack = getStack();
        cachedBuild = buildId;
    }
    const int entry = cachedStack.cols;
    double *stack = cachedStack.ptr<double>(0);

    const int capacity = static_cast<int>(std::min<qint64>(k, rowCount));
    const SearchTree tree{nodes.data(), points.empty() ? nullptr : points.ptr<double>(0), colCount, rowCount, dim};
    int count;
    if (capacity == 1) {
        NearestOne one;
        searchTree(tree, q, gap, stack, entry, one);
        count = one.count;
        if (count) {
            indices[0] = one.row;
            distances[0] = one.best;
        }
    } else {
        NearestList list{indices, distances, capacity};
        searchTree(tree, q, gap, stack, entry, list);
        count = list.count;
    }
    for (int i = 0; i < count; ++i)
        distances[i] = std::sqrt(distances[i]);
    return count;
}
