/*
 * Checks the Morton coder four ways: known codes, points and cells of a box, random indices and
 * whole point arrays. Single codes are compared with hand-worked values and with a slow bit loop
 * that shares no code with mortonEncode. The array version is then checked element by element
 * against mortonEncodePoint, so it relies on the single-point tests holding.
 */
#include "lod/MortonOrder.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace kvt_lod_MortonOrderTest {

namespace {

// An independent coder: one bit at a time.
std::uint64_t bitLoopEncode(std::uint64_t x, std::uint64_t y, std::uint64_t z)
{
    std::uint64_t code = 0;
    for (int i = 0; i < 21; ++i) {
        // Bit i of x, y and z goes to bits 3i, 3i+1 and 3i+2, so (1, 1, 1) gives 1 + 2 + 4 = 7.
        code |= ((x >> i) & 1u) << (3 * i);
        code |= ((y >> i) & 1u) << (3 * i + 1);
        code |= ((z >> i) & 1u) << (3 * i + 2);
    }
    return code;
}

// Full edge lengths of a box centred on the origin: its low corner is -128 on each axis.
const cv::Mat kBox = (cv::Mat_<double>(3, 1) << 256.0, 256.0, 256.0);

TEST(MortonOrderTest, KnownCodes)
{
    struct Case {
        std::uint64_t x, y, z, code;
    };
    // 127 has seven set bits, so three axes fill 21 bits: 2^21 - 1 = 2097151.
    const Case cases[] = {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 4}, {1, 1, 1, 7}, {2, 0, 0, 8},
                          {127, 127, 127, 2097151}, {0, 0, 0, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(mortonEncode(c.x, c.y, c.z), c.code) << c.x << " " << c.y << " " << c.z;
        std::uint64_t x, y, z;
        mortonDecode(c.code, x, y, z);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(z, c.z);
    }
    // Bit 21 of x lands in bit 63; higher bits are dropped.
    EXPECT_EQ(mortonEncode(std::uint64_t(1) << 21, 0, 0), std::uint64_t(1) << 63);
    // These bits would land in bits 66 and 64, past the end of the code.
    EXPECT_EQ(mortonEncode(std::uint64_t(1) << 22, std::uint64_t(1) << 21, 0), 0u);
}

TEST(MortonOrderTest, BoxCornersAndRounding)
{
    EXPECT_EQ(mortonEncodePoint(-128, -128, -128, 2.0, kBox, false), 0u);
    // (127.5 + 128) / 2 = 127.75, which floors to cell 127 on each axis.
    EXPECT_EQ(mortonEncodePoint(127.5, 127.5, 127.5, 2.0, kBox, false), 2097151u);
    double x, y, z;
    mortonDecodePosition(0, 2.0, kBox, x, y, z);
    EXPECT_EQ(x, -128.0);
    EXPECT_EQ(y, -128.0);
    EXPECT_EQ(z, -128.0);
    mortonDecodePosition(2097151, 2.0, kBox, x, y, z);
    // Decoding gives the low corner of the cell, not its centre: 127 * 2 - 128 = 126.
    EXPECT_EQ(x, 126.0);
    // z = 0 with cell 0.02 and rounding: floor(6400.5) = 6400.
    std::uint64_t ix, iy, iz;
    mortonDecode(mortonEncodePoint(0, 0, 0, 0.02, kBox, true), ix, iy, iz);
    EXPECT_EQ(iz, 6400u);
    mortonDecode(mortonEncodePoint(0, 0, 0.0099, 0.02, kBox, false), ix, iy, iz);
    EXPECT_EQ(iz, 6400u);
    // Below the box: a negative index whose low bits enter the code.
    EXPECT_EQ(mortonEncodePoint(-130, -128, -128, 2.0, kBox, false),
              mortonEncode(std::uint64_t(-1), 0, 0));
}

TEST(MortonOrderTest, TablesAgreeWithABitLoopCoder)
{
    std::mt19937_64 rng(11);
    // Indices stay within 21 bits because bitLoopEncode stops at bit 20, while mortonEncode also
    // takes bit 21 of x.
    std::uniform_int_distribution<std::uint64_t> index(0, (1u << 21) - 1);
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t x = index(rng), y = index(rng), z = index(rng);
        const std::uint64_t code = mortonEncode(x, y, z);
        ASSERT_EQ(code, bitLoopEncode(x, y, z));
        std::uint64_t dx, dy, dz;
        mortonDecode(code, dx, dy, dz);
        ASSERT_EQ(dx, x);
        ASSERT_EQ(dy, y);
        ASSERT_EQ(dz, z);
    }
}

TEST(MortonOrderTest, PointsInOneThreadOrInPartsGiveTheSameCodes)
{
    // None of these sizes divides by 5, so five parts cannot all be equally long.
    for (int n : {16383, 16384, 40001}) {
        SCOPED_TRACE(n);
        std::mt19937 rng(n);
        std::uniform_real_distribution<double> v(-128.0, 128.0);
        std::vector<double> X(n), Y(n), Z(n);
        for (int i = 0; i < n; ++i) {
            X[i] = v(rng);
            Y[i] = v(rng);
            Z[i] = v(rng);
        }
        cv::Mat single, parts, automatic;
        // The three calls differ only in their last argument, so any difference in the codes comes
        // from how the work is split.
        mortonEncodePoints(single, n, X.data(), Y.data(), Z.data(), 2.0, kBox, false, 1);
        mortonEncodePoints(parts, n, X.data(), Y.data(), Z.data(), 2.0, kBox, false, 5);
        mortonEncodePoints(automatic, n, X.data(), Y.data(), Z.data(), 2.0, kBox, false, 0);
        ASSERT_EQ(single.rows, n);
        ASSERT_EQ(single.cols, 1);
        EXPECT_EQ(single.elemSize(), 8u);
        for (int i = 0; i < n; ++i) {
            const std::uint64_t expected = mortonEncodePoint(X[i], Y[i], Z[i], 2.0, kBox, false);
            // Indexing from row 0 reads down the single column, which needs the rows to lie next
            // to each other in memory.
            ASSERT_EQ(single.ptr<std::uint64_t>(0)[i], expected) << i;
            ASSERT_EQ(parts.ptr<std::uint64_t>(0)[i], expected) << i;
            ASSERT_EQ(automatic.ptr<std::uint64_t>(0)[i], expected) << i;
        }
    }
    cv::Mat none;
    mortonEncodePoints(none, 0, nullptr, nullptr, nullptr, 2.0, kBox, false, 3);
    EXPECT_EQ(none.rows, 0);
}

} // namespace

} // namespace kvt_lod_MortonOrderTest
