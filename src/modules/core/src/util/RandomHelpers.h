#pragma once

#include <QtGlobal>
#include <opencv2/core.hpp>

#include <cstdint>

// Random draws from one process-wide Mersenne Twister, and the RANSAC
// iteration count. Safe to call from any thread: every draw takes the
// engine's mutex for that one draw only.

// Restarts the generator from the seed, so that the draws that follow (the
// RANSAC samples and random subsets of the fits among them) repeat.
void setRandomSeed(std::uint32_t seed);

// A uniformly distributed integer in [min(a, b), max(a, b)].
int randomInt(int a, int b);

// A count x 1 CV_32S matrix of distinct integers from [min(a, b), max(a, b)],
// in draw order. A count below 1 gives an empty matrix; a count larger than
// the range can hold is cut to the size of the range, so the call always ends.
cv::Mat randomUniqueIndices(int count, int a, int b);

// Iterations a RANSAC fit needs so that, with probability p, at least one
// sample of n points holds no outlier when the outlier ratio is e:
// log(1 - p) / log(1 - (1 - e)^n), truncated; at least 1.
qint64 computeRansacIterations(int n, double e, double p);
