#include "matrix/MatSort.h"

#include <utility>

namespace cv {

namespace {

// Values sorted in place, the optional index array following every exchange.
struct ValueSeq {
    double *v;
    int *idx;
    double key(int i) const { return v[i]; }
    void swap(int i, int j) const
    {
        std::swap(v[i], v[j]);
        if (idx)
            std::swap(idx[i], idx[j]);
    }
};

// Index entries sorted by the values they refer to.
struct IndexSeq {
    const double *v;
    int *idx;
    double key(int i) const { return v[idx[i]]; }
    void swap(int i, int j) const { std::swap(idx[i], idx[j]); }
};

template <typename Seq>
void insertionSort(const Seq &s, int lo, int hi)
{
    for (int i = lo + 1; i <= hi; ++i)
        for (int j = i; j > lo && s.key(j - 1) > s.key(j); --j)
            s.swap(j - 1, j);
}

template <typename Seq>
void siftDown(const Seq &s, int base, int root, int size)
{
    for (;;) {
        int child = 2 * root + 1;
        if (child >= size)
            return;
        if (child + 1 < size && s.key(base + child) < s.key(base + child + 1))
            ++child;
        if (!(s.key(base + root) < s.key(base + child)))
            return;
        s.swap(base + root, base + child);
        root = child;
    }
}

template <typename Seq>
void heapSort(const Seq &s, int lo, int hi)
{
    const int size = hi - lo + 1;
    for (int root = size / 2 - 1; root >= 0; --root)
        siftDown(s, lo, root, size);
    for (int end = size - 1; end > 0; --end) {
        s.swap(lo, lo + end);
        siftDown(s, lo, 0, end);
    }
}

// Partition around the value at hi: the left scan stops at the first element
// not less than the pivot, the right scan at the first not greater (or at the
// left scan), so runs of equal values split evenly.
template <typename Seq>
int partition(const Seq &s, int lo, int hi)
{
    const double pivot = s.key(hi);
    int i = lo;
    int j = hi - 1;
    for (;;) {
        while (s.key(i) < pivot)
            ++i;
        while (j > i && s.key(j) > pivot)
            --j;
        if (i >= j)
            break;
        s.swap(i, j);
        ++i;
        --j;
    }
    s.swap(i, hi);
    return i;
}

template <typename Seq>
void sortRange(const Seq &s, int lo, int hi, int depthBudget)
{
    while (lo < hi) {
        if (hi - lo <= 25) {
            insertionSort(s, lo, hi);
            return;
        }
        if (depthBudget-- <= 0) {
            // Only adversarial inputs get here; heap sort bounds the time.
            heapSort(s, lo, hi);
            return;
        }
        // The median of the first, middle and last element becomes the pivot
        // at hi, so sorted and reversed ranges split in halves.
        const int mid = lo + (hi - lo) / 2;
        if (s.key(mid) < s.key(lo))
            s.swap(mid, lo);
        if (s.key(hi) < s.key(lo))
            s.swap(hi, lo);
        if (s.key(mid) < s.key(hi))
            s.swap(mid, hi);
        const int p = partition(s, lo, hi);
        // Recurse into the shorter part, loop on the longer one.
        if (p - lo < hi - p) {
            sortRange(s, lo, p - 1, depthBudget);
            lo = p + 1;
        } else {
            sortRange(s, p + 1, hi, depthBudget);
            hi = p - 1;
        }
    }
}

int depthBudgetFor(int lo, int hi)
{
    int budget = 0;
    for (long long n = static_cast<long long>(hi) - lo + 1; n > 1; n >>= 1)
        budget += 2;
    return budget;
}

} // namespace

void quickSort(double *values, int lo, int hi, int *index)
{
    if (values == nullptr || lo >= hi)
        return;
    sortRange(ValueSeq{values, index}, lo, hi, depthBudgetFor(lo, hi));
}

void quickSortIndex(const double *values, int lo, int hi, int *index)
{
    if (values == nullptr || index == nullptr || lo >= hi)
        return;
    sortRange(IndexSeq{values, index}, lo, hi, depthBudgetFor(lo, hi));
}

} // namespace cv
