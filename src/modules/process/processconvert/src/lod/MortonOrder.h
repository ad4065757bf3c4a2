#pragma once

#include <opencv2/core.hpp>

#include <cstdint>

// Morton (Z-order) codes of cells of a box centred on the origin: bit i of
// the x, y and z cell indices goes to bits 3i, 3i + 1 and 3i + 2 of the code
// (21 bits per axis; bit 21 of x lands in bit 63, higher bits are dropped).
// A box is three edge lengths (a 3 x 1 CV_64F matrix); a coordinate v of
// axis a lies in it when -box_a / 2 <= v < box_a / 2. Pure functions.

std::uint64_t mortonEncode(std::uint64_t x, std::uint64_t y, std::uint64_t z);
// Code of the cell of edge cell that holds the point: index =
// floor((v + box / 2) / cell), plus 0.5 inside the floor with rounding; a
// negative index keeps its two's complement bits.
std::uint64_t mortonEncodePoint(double x, double y, double z, double cell, const cv::Mat &box, bool rounding);
void mortonDecode(std::uint64_t code, std::uint64_t &x, std::uint64_t &y, std::uint64_t &z);
// The corner of the code's cell: index * cell - box / 2 per axis.
void mortonDecodePosition(std::uint64_t code, double cell, const cv::Mat &box, double &x, double &y, double &z);
// (Re)creates out as n x 1 8-byte elements (CV_64F used as raw 64-bit
// storage; read with ptr<std::uint64_t>) holding the codes of the n points.
// tasks 0: usable processors - 1, at least 1. Below 16,384 points, or with
// one task, the codes are computed on the calling thread.
cv::Mat &mortonEncodePoints(cv::Mat &out, int n, const double *X, const double *Y, const double *Z, double cell,
                            const cv::Mat &box, bool rounding, int tasks = 0);
