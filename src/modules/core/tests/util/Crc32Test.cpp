#include "util/Crc32.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

namespace kvt_util_Crc32Test {

namespace {

// zlib's own crc32 is visible here too: call each with its exact argument types.
quint32 zlibCrc(const std::vector<unsigned char> &bytes)
{
    return static_cast<quint32>(
        ::crc32(uLong(0), static_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size())));
}

quint32 ours(quint32 seed, const void *data, std::size_t length)
{
    return crc32(seed, data, length);
}

} // namespace

TEST(Crc32Test, KnownVectors)
{
    struct Case {
        const char *text;
        quint32 crc;
    };
    // Check values of the IEEE CRC-32 as published for these inputs.
    const Case cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"abc", 0x352441C2u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ours(0, c.text, std::strlen(c.text)), c.crc) << c.text;
    }
}

TEST(Crc32Test, ChainingOverPiecesEqualsWholeBuffer)
{
    const char *digits = "123456789";
    const quint32 first = ours(0, digits, 3u);
    EXPECT_EQ(ours(first, digits + 3, 6u), 0xCBF43926u);

    // Three 4-byte fields chained one after the other, as the scan container does.
    const unsigned char fields[12] = {1, 0, 0, 0, 0xff, 0xfe, 0, 0, 0x10, 0x20, 0x30, 0x40};
    quint32 c = 0;
    for (int i = 0; i < 3; ++i) {
        c = ours(c, fields + 4 * i, 4u);
    }
    EXPECT_EQ(c, ours(0, fields, sizeof fields));
}

TEST(Crc32Test, ZeroLengthKeepsSeed)
{
    EXPECT_EQ(ours(0, "x", 0u), 0u);
    EXPECT_EQ(ours(0xDEADBEEFu, "x", 0u), 0xDEADBEEFu);
}

TEST(Crc32Test, AgreesWithZlibOnRandomData)
{
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (size_t size : {1u, 7u, 64u, 1000u, 65537u}) {
        std::vector<unsigned char> data(size);
        for (auto &b : data) {
            b = static_cast<unsigned char>(byte(gen));
        }
        EXPECT_EQ(ours(0, data.data(), data.size()), zlibCrc(data)) << size;
    }
}

} // namespace kvt_util_Crc32Test
