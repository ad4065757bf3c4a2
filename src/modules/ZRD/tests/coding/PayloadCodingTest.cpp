#include "coding/PayloadCoding.h"

#include "container/ZrdTypes.h"

#include "LogCapture.h"
#include "MemoryFaults.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <opencv2/imgcodecs.hpp>

#include <zlib.h>

#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace kvt_coding_PayloadCodingTest {

namespace {

using zrd::decodePayload;

// What OpenCV's own PNG decoder (libpng) gives for the bytes: the reference
// every PNG payload decoding must match, damaged payloads included.
cv::Mat reference(const std::vector<uchar> &png)
{
    try {
        return cv::imdecode(cv::Mat(1, int(png.size()), CV_8U, const_cast<uchar *>(png.data())), cv::IMREAD_ANYCOLOR);
    } catch (const cv::Exception &) {
        return cv::Mat();
    }
}

bool identical(const cv::Mat &a, const cv::Mat &b)
{
    if (a.empty() || b.empty()) {
        return a.empty() && b.empty();
    }
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

cv::Mat image(int rows, int cols, int type, int kind)
{
    cv::Mat m(rows, cols, type);
    cv::RNG rng(uint64(rows * 131 + cols * 7 + kind));
    for (int r = 0; r < rows; ++r) {
        uchar *p = m.ptr<uchar>(r);
        for (int i = 0; i < cols * m.channels(); ++i) {
            switch (kind) {
            case 0: p[i] = uchar(rng.uniform(0, 256)); break;              // noise
            case 1: p[i] = uchar(r * 3 + i * 2 + (i % 3) * 40); break;      // gradients
            case 2: p[i] = uchar(r % 7 == 0 ? 200 : (i / 5) * 11 + r); break; // steps
            default: p[i] = 77; break;                                      // constant
            }
        }
    }
    return m;
}

void appendChunk(std::vector<uchar> &png, const char *type, const std::vector<uchar> &body)
{
    uchar head[8];
    qToBigEndian<quint32>(quint32(body.size()), head);
    std::memcpy(head + 4, type, 4);
    png.insert(png.end(), head, head + 8);
    png.insert(png.end(), body.begin(), body.end());
    uLong crc = crc32(0, head + 4, 4);
    if (!body.empty()) { // zlib's crc32 of a null buffer is its initial value
        crc = crc32(crc, body.data(), uInt(body.size()));
    }
    uchar tail[4];
    qToBigEndian<quint32>(quint32(crc), tail);
    png.insert(png.end(), tail, tail + 4);
}

// A PNG written by hand: IHDR for 8-bit grey (colourType 0) or RGB (2),
// the zlib stream of the given filtered rows cut into IDAT chunks of
// idatSize bytes, then IEND.
std::vector<uchar> handMade(int rows, int cols, int colourType, const std::vector<uchar> &filtered,
                            size_t idatSize, const std::vector<uchar> &extraStream = {})
{
    std::vector<uchar> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uchar> ihdr(13, 0);
    qToBigEndian<quint32>(quint32(cols), ihdr.data());
    qToBigEndian<quint32>(quint32(rows), ihdr.data() + 4);
    ihdr[8] = 8;
    ihdr[9] = uchar(colourType);
    appendChunk(png, "IHDR", ihdr);
    uLongf packedLen = compressBound(uLong(filtered.size()));
    std::vector<uchar> packed(packedLen);
    EXPECT_EQ(compress2(packed.data(), &packedLen, filtered.data(), uLong(filtered.size()), 6), Z_OK);
    packed.resize(packedLen);
    packed.insert(packed.end(), extraStream.begin(), extraStream.end());
    for (size_t at = 0; at < packed.size(); at += idatSize) {
        const size_t n = std::min(idatSize, packed.size() - at);
        appendChunk(png, "IDAT", std::vector<uchar>(packed.begin() + long(at), packed.begin() + long(at + n)));
    }
    appendChunk(png, "IEND", {});
    return png;
}

// Filtered rows: row r uses filter filters[r % size] on bytes that are not
// checked (any byte sequence is a valid filtered row).
std::vector<uchar> filteredRows(int rows, size_t rowLen, const std::vector<uchar> &filters)
{
    std::vector<uchar> out;
    cv::RNG rng(9);
    for (int r = 0; r < rows; ++r) {
        out.push_back(filters[size_t(r) % filters.size()]);
        for (size_t i = 0; i < rowLen; ++i) {
            out.push_back(uchar(rng.uniform(0, 6)));
        }
    }
    return out;
}

TEST(PayloadCoding, PngPayloadsDecodeAsLibpngDecodesThem)
{
    // Widths as cv::Size's first member: one pixel, a column, a row, odd
    // widths, and the wide rows of a scan's plane.
    const cv::Size sizes[] = {{1, 1}, {37, 1}, {1, 23}, {64, 48}, {131, 200}, {5003, 3}, {256, 97}};
    for (int type : {CV_8UC1, CV_8UC3}) {
        for (const cv::Size &size : sizes) {
            for (int kind = 0; kind < 4; ++kind) {
                const cv::Mat m = image(size.height, size.width, type, kind);
                std::vector<std::vector<uchar>> codings(1);
                ASSERT_TRUE(zrd::encodePayload(m, zrd::COMPRESS_PNG, 3, codings[0]));
                // Other levels and strategies make libpng choose other filters.
                for (const std::vector<int> &params :
                     {std::vector<int>{cv::IMWRITE_PNG_COMPRESSION, 9},
                      std::vector<int>{cv::IMWRITE_PNG_COMPRESSION, 0},
                      std::vector<int>{cv::IMWRITE_PNG_STRATEGY, cv::IMWRITE_PNG_STRATEGY_FILTERED}}) {
                    codings.emplace_back();
                    ASSERT_TRUE(cv::imencode(".png", m, codings.back(), params));
                }
                for (const auto &png : codings) {
                    const std::string what = "type " + std::to_string(type) + " size " +
                                             std::to_string(size.width) + "x" + std::to_string(size.height) +
                                             " kind " + std::to_string(kind);
                    const cv::Mat got = decodePayload(png.data(), png.size(), zrd::COMPRESS_PNG, m.rows, m.cols);
                    EXPECT_TRUE(identical(got, m)) << what;
                    EXPECT_TRUE(identical(got, reference(png))) << what;
                    // Into a matrix of the image's size and type: its memory.
                    cv::Mat into(m.rows, m.cols, type, cv::Scalar::all(1));
                    const cv::Mat again = decodePayload(png.data(), png.size(), zrd::COMPRESS_PNGQ, m.rows, m.cols, into);
                    EXPECT_EQ(again.data, into.data) << what;
                    EXPECT_TRUE(identical(again, m)) << what;
                }
            }
        }
    }
}

// A payload is appended after what out holds; a refused image leaves out
// as it was.
TEST(PayloadCoding, PngPayloadIsAppended)
{
    const cv::Mat m = image(9, 13, CV_8UC3, 1);
    const std::vector<uchar> before = {1, 2, 3, 4, 5};
    std::vector<uchar> out = before;
    ASSERT_TRUE(zrd::encodePayload(m, zrd::COMPRESS_PNG, 3, out));
    ASSERT_GT(out.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), out.begin()));
    const std::vector<uchar> png(out.begin() + long(before.size()), out.end());
    EXPECT_TRUE(identical(reference(png), m));

    const std::vector<uchar> kept = out;
    EXPECT_FALSE(zrd::encodePayload(cv::Mat(4, 4, CV_16UC1, cv::Scalar(9)), zrd::COMPRESS_PNGQ, 3, out));
    EXPECT_FALSE(zrd::encodePayload(cv::Mat(), zrd::COMPRESS_PNG, 3, out));
    EXPECT_EQ(out, kept);
}

TEST(PayloadCoding, HandMadeAndDamagedPngPayloadsDecodeAsLibpngDecodesThem)
{
    const int rows = 9, cols = 11;
    struct Case {
        const char *name;
        int colourType;
        std::vector<uchar> png;
    };
    std::vector<Case> cases;
    for (int colourType : {0, 2}) {
        const size_t rowLen = size_t(cols) * (colourType == 2 ? 3 : 1);
        const auto all = filteredRows(rows, rowLen, {0, 1, 2, 3, 4, 4, 3, 1});
        cases.push_back({"every filter, one IDAT", colourType, handMade(rows, cols, colourType, all, 1 << 20)});
        cases.push_back({"every filter, IDATs of 7 bytes", colourType, handMade(rows, cols, colourType, all, 7)});
        cases.push_back({"filter byte 5", colourType,
                         handMade(rows, cols, colourType, filteredRows(rows, rowLen, {0, 5}), 64)});
        cases.push_back({"a row too few", colourType,
                         handMade(rows, cols, colourType,
                                  std::vector<uchar>(all.begin(), all.end() - long(rowLen + 1)), 64)});
        auto more = all;
        more.insert(more.end(), all.begin(), all.begin() + long(rowLen + 1));
        cases.push_back({"a row too many", colourType, handMade(rows, cols, colourType, more, 64)});
        cases.push_back({"bytes after the zlib stream", colourType,
                         handMade(rows, cols, colourType, all, 64, {1, 2, 3, 4})});

        const auto good = handMade(rows, cols, colourType, all, 16);
        auto badCrc = good;
        badCrc[8 + 25 + 8 + 3] ^= 0x10; // inside the first IDAT
        cases.push_back({"IDAT check sum wrong", colourType, badCrc});
        auto truncated = good;
        truncated.resize(truncated.size() - 12); // no IEND
        cases.push_back({"no IEND", colourType, truncated});
        auto trailing = good;
        trailing.push_back(0);
        cases.push_back({"a byte after IEND", colourType, trailing});
        // A text chunk between IHDR and IDAT.
        std::vector<uchar> text(good.begin(), good.begin() + 33);
        appendChunk(text, "tEXt", {'k', 0, 'v'});
        text.insert(text.end(), good.begin() + 33, good.end());
        cases.push_back({"tEXt chunk", colourType, text});
        auto interlaced = handMade(rows, cols, colourType, all, 64);
        interlaced[8 + 8 + 12] = 1;
        cases.push_back({"interlace flag with a wrong check sum", colourType, interlaced});
    }
    for (const Case &c : cases) {
        const cv::Mat expected = reference(c.png);
        const cv::Mat got = decodePayload(c.png.data(), c.png.size(), zrd::COMPRESS_PNG, rows, cols);
        EXPECT_TRUE(identical(got, expected))
            << c.name << " colour type " << c.colourType << ": libpng " << (expected.empty() ? "fails" : "decodes")
            << ", ours " << (got.empty() ? "fails" : "decodes");
    }
}

// Memory that runs out while a PNG payload is decoded is said to be memory
// (std::bad_alloc or OpenCV's StsNoMem), so that the reader reports it and
// can ask again: the payload is neither handed to the general decoder,
// whose library may end the process when memory is short, nor taken for
// damage (an empty image, read as zeros).
TEST(PayloadCoding, MemoryRunningOutWhileDecodingAPngIsReportedAsSuch)
{
    const cv::Mat m = image(120, 90, CV_8UC1, 2);
    std::vector<uchar> png;
    ASSERT_TRUE(zrd::encodePayload(m, zrd::COMPRESS_PNG, 3, png));
    enum Outcome { Image, Empty, Memory, Other };
    const struct {
        const char *what;
        int kind;
        bool stateMade; // the thread decoded a payload before
    } cases[] = {
        {"a new thread, operator new fails", kvtest::ThreadMemoryFault::OperatorNew, false},
        {"operator new fails", kvtest::ThreadMemoryFault::OperatorNew, true},
        {"the image's allocation fails", kvtest::ThreadMemoryFault::MatrixAllocation, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<int> outcome{Other};
        const kvtest::ThreadMemoryFault fault({"kvt-no-memory"}, c.kind);
        // Named only once it should fail: allocations fail on the threads of
        // that name.
        std::thread decoder([&] {
            if (c.stateMade) {
                decodePayload(png.data(), png.size(), zrd::COMPRESS_PNG, m.rows, m.cols);
            }
            prctl(PR_SET_NAME, "kvt-no-memory", 0, 0, 0);
            try {
                const cv::Mat got = decodePayload(png.data(), png.size(), zrd::COMPRESS_PNG, m.rows, m.cols);
                outcome = got.empty() ? Empty : Image;
            } catch (const std::bad_alloc &) {
                outcome = Memory;
            } catch (const cv::Exception &e) {
                outcome = e.code == cv::Error::StsNoMem ? Memory : Other;
            } catch (...) {
                outcome = Other;
            }
        });
        decoder.join();
        EXPECT_EQ(outcome.load(), Memory);
    }
    // Afterwards the same payload decodes.
    EXPECT_TRUE(identical(decodePayload(png.data(), png.size(), zrd::COMPRESS_PNG, m.rows, m.cols), m));
}

// The C library's memory running out where a PNG payload most of whose rows
// hold one value is coded (zlib's state for the other rows, made on the
// thread's first such payload): the coding fails as for want of memory,
// with the payload's bytes left as they were, instead of logging a warning
// that needs memory too (here the capture's list) and ends the process
// when it cannot have it. The thread coded a payload of other rows before,
// so that its encoder is there.
TEST(PayloadCoding, MemoryRunningOutInZlibWhileCodingAPngFailsTheCoding)
{
    if (!kvtest::ThreadMemoryFault::mallocFails()) {
        GTEST_SKIP() << "a sanitized build keeps the C library's allocations";
    }
    const cv::Mat noise = image(64, 80, CV_8UC1, 0);
    // Every row but every 8th of one value, each row of its own.
    cv::Mat plain(64, 80, CV_8UC1);
    for (int r = 0; r < plain.rows; ++r) {
        plain.row(r).setTo(r * 3);
        if (r % 8 == 0) {
            noise.row(r).copyTo(plain.row(r));
        }
    }
    enum Outcome { Coded, Failed, Memory, Other };
    std::atomic<int> outcome{Other};
    std::vector<uchar> bytes{1, 2, 3};
    const kvtest::LogCapture log;
    {
        const kvtest::ThreadMemoryFault fault({"kvt-no-malloc"}, kvtest::ThreadMemoryFault::Malloc);
        std::thread coder([&] {
            std::vector<uchar> warm;
            if (!zrd::encodePayload(noise, zrd::COMPRESS_PNG, 3, warm)) {
                return;
            }
            prctl(PR_SET_NAME, "kvt-no-malloc", 0, 0, 0);
            try {
                outcome = zrd::encodePayload(plain, zrd::COMPRESS_PNG, 3, bytes) ? Coded : Failed;
            } catch (const std::bad_alloc &) {
                outcome = Memory;
            } catch (...) {
                outcome = Other;
            }
        });
        coder.join();
    }
    EXPECT_GT(kvtest::ThreadMemoryFault::failures(), 0);
    EXPECT_EQ(outcome.load(), Failed);
    EXPECT_EQ(bytes, (std::vector<uchar>{1, 2, 3}));
    EXPECT_TRUE(log.empty()) << log.text().toStdString();
    // With memory the same payload codes, as libpng reads it.
    bytes.clear();
    ASSERT_TRUE(zrd::encodePayload(plain, zrd::COMPRESS_PNG, 3, bytes));
    EXPECT_TRUE(identical(reference(bytes), plain));
}

} // namespace

} // namespace kvt_coding_PayloadCodingTest
