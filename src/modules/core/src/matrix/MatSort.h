#pragma once

// In-place sorting of double arrays, optionally carrying an index array, and
// sorting of an index array by the values it refers to. Ranges of at most 26
// elements are insertion-sorted (equal values keep their order); longer
// ranges may reorder equal values. Stack depth stays O(log n) and running
// time O(n log n) for any input, sorted and constant arrays included.
namespace cv {

// Sorts values[lo..hi] ascending; index[lo..hi] is permuted alike when given.
void quickSort(double *values, int lo, int hi, int *index = nullptr);
// Reorders index[lo..hi] so that values[index[i]] ascend; values is only read.
void quickSortIndex(const double *values, int lo, int hi, int *index);

} // namespace cv
