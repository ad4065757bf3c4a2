#include "coding/PayloadCoding.h"

#include "coding/ImageAllocation.h"
#include "coding/PngEncoder.h"
#include "coding/ZSTDImage.h"
#include "container/ZrdTypes.h"
#include "parallel/ThreadCache.h"

#include <QDebug>
#include <QtEndian>

#include <opencv2/imgcodecs.hpp>

#include <libdeflate.h>

#include <cstring>
#include <new>
#include <utility>

namespace zrd {

namespace {

// Width and height from a PNG's IHDR chunk, so that a damaged or hostile
// header cannot make the decoder allocate a huge image.
bool pngSize(const uchar *data, size_t len, quint32 &width, quint32 &height)
{
    static const uchar sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (len < 24 || std::memcmp(data, sig, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0) {
        return false;
    }
    width = qFromBigEndian<quint32>(data + 16);
    height = qFromBigEndian<quint32>(data + 20);
    return true;
}

// Per-thread PNG decoding state, reused from one image to the next (fresh
// buffers would cost a page fault per page, as much as the decoding).
struct PngState
{
    libdeflate_decompressor *inflater = nullptr;
    std::vector<uchar> packed; // the IDAT payloads, joined
    std::vector<uchar> rows;   // the inflated image: filter byte and row
    ~PngState() { libdeflate_free_decompressor(inflater); }
};

// Buffers larger than this are released after use, so that a thread does
// not keep a huge image alive.
constexpr size_t kMaxKeptPngBytes = size_t(32) << 20;

// libdeflate's level for PNG payloads: on the planes of scans and of
// level-of-detail blocks, files 4 to 17 % smaller than zlib's level 3 with
// libpng's filters gave, in about a fifth of the time.
constexpr int kPngPayloadLevel = 1;

// Throws std::bad_alloc when a thread's state cannot be made.
PngState &pngState()
{
    static cv::ThreadCache<PngState> states;
    PngState &state = states.get();
    if (!state.inflater) {
        state.inflater = libdeflate_alloc_decompressor();
    }
    return state;
}

void releaseLarge(std::vector<uchar> &v)
{
    if (v.capacity() > kMaxKeptPngBytes) {
        std::vector<uchar>().swap(v);
    }
}

// RGB pixels to BGR in place.
void swapRedBlue(uchar *p, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i, p += 3) {
        std::swap(p[0], p[2]);
    }
}

// Decodes the PNG images this program writes, 8-bit grey or RGB without
// interlacing made of IHDR, IDAT and IEND chunks only, straight into out
// (into's memory when it has the image's size and type). Every chunk check
// sum, the zlib check sum and the exact amount of image data are checked.
// False for any other PNG and for any damage: the caller then hands the
// payload to the general decoder, which decides what such a file gives.
// Memory that runs out throws (std::bad_alloc, or OpenCV's StsNoMem from the
// image's allocation): the general decoder is not tried then, as its
// library may fail hard without memory, and the failure is not taken for
// damage.
bool decodeOwnPng(const uchar *data, size_t len, int rows, int cols, cv::Mat into, cv::Mat &out)
{
    static const uchar sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (len < 8 + 25 || std::memcmp(data, sig, 8) != 0 || rows <= 0 || cols <= 0) {
        return false;
    }
    PngState &state = pngState();
    if (!state.inflater) {
        throw std::bad_alloc(); // libdeflate fails only for lack of memory
    }
    size_t pos = 8;
    int channels = 0;
    bool ended = false;
    const uchar *single = nullptr; // the only IDAT payload, used in place
    size_t singleLen = 0;
    int idats = 0;
    state.packed.clear();
    while (!ended) {
        if (len - pos < 12) {
            return false;
        }
        const quint32 length = qFromBigEndian<quint32>(data + pos);
        if (length > len - pos - 12) {
            return false;
        }
        const uchar *type = data + pos + 4;
        const uchar *body = type + 4;
        const quint32 stored = qFromBigEndian<quint32>(body + length);
        if (libdeflate_crc32(0, type, size_t(length) + 4) != stored) {
            return false;
        }
        if (pos == 8) {
            // IHDR: width, height, bit depth 8, grey (0) or RGB (2),
            // deflate, adaptive filtering, no interlacing.
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13 ||
                qFromBigEndian<quint32>(body) != quint32(cols) || qFromBigEndian<quint32>(body + 4) != quint32(rows) ||
                body[8] != 8 || (body[9] != 0 && body[9] != 2) || body[10] != 0 || body[11] != 0 || body[12] != 0) {
                return false;
            }
            channels = body[9] == 2 ? 3 : 1;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            if (idats == 1) {
                state.packed.assign(single, single + singleLen);
            }
            if (idats == 0) {
                single = body;
                singleLen = length;
            } else {
                state.packed.insert(state.packed.end(), body, body + length);
            }
            ++idats;
        } else if (std::memcmp(type, "IEND", 4) == 0 && length == 0 && idats > 0) {
            ended = true;
        } else {
            return false;
        }
        pos += size_t(length) + 12;
    }
    if (pos != len) {
        return false;
    }
    const size_t rowLen = size_t(cols) * size_t(channels);
    const size_t expected = size_t(rows) * (rowLen + 1);
    const uchar *packed = idats == 1 ? single : state.packed.data();
    const size_t packedLen = idats == 1 ? singleLen : state.packed.size();
    bool ok = false;
    try {
        state.rows.resize(expected);
        size_t used = 0, produced = 0;
        ok = libdeflate_zlib_decompress_ex(state.inflater, packed, packedLen, state.rows.data(), expected, &used,
                                           &produced) == LIBDEFLATE_SUCCESS &&
             used == packedLen && produced == expected;
        if (ok) {
            const int type = channels == 3 ? CV_8UC3 : CV_8UC1;
            out = (into.rows == rows && into.cols == cols && into.type() == type) ? into : allocateImage(rows, cols, type);
        }
    } catch (const cv::Exception &e) {
        if (e.code == cv::Error::StsNoMem) {
            throw;
        }
        ok = false;
    }
    for (int r = 0; ok && r < rows; ++r) {
        const uchar *in = state.rows.data() + size_t(r) * (rowLen + 1);
        const uchar *prev = r > 0 ? out.ptr<uchar>(r - 1) : nullptr;
        ok = ZSTDImage::unfilterRow(out.ptr<uchar>(r), in + 1, prev, size_t(channels), in[0], rowLen);
        if (ok && channels == 3 && r > 0) {
            // Rows are unfiltered against the row above in file (RGB) order;
            // the row above is turned to the matrix's BGR order once used.
            swapRedBlue(out.ptr<uchar>(r - 1), size_t(cols));
        }
    }
    if (ok && channels == 3) {
        swapRedBlue(out.ptr<uchar>(rows - 1), size_t(cols));
    }
    releaseLarge(state.packed);
    releaseLarge(state.rows);
    return ok;
}

} // namespace

bool encodePayload(const cv::Mat &image, int compress, int zstdLevel, std::vector<uchar> &out)
{
    switch (compress) {
    case COMPRESS_PNG:
    case COMPRESS_PNGQ: {
        const size_t before = out.size();
        try {
            // One encoder per thread, its compressor and buffers kept from
            // one payload to the next.
            static cv::ThreadCache<PngEncoder> encoders([] { return new PngEncoder(kPngPayloadLevel); });
            PngEncoder &encoder = encoders.get();
            const bool ok = encoder.append(image, out);
            encoder.releaseLargeBuffers(kMaxKeptPngBytes);
            if (!ok) {
                qWarning() << "PNG encoding failed for a" << image.rows << "x" << image.cols << "image of type"
                           << image.type();
            }
            return ok;
        } catch (const std::bad_alloc &) {
            // Not logged: a message needs memory too, and Qt's message
            // output fails hard without it. The writer reports the failure.
            out.resize(before);
            return false;
        }
    }
    case COMPRESS_ZSTD:
    case COMPRESS_ZSTDQ:
        return ZSTDImage::compress(image, out, zstdLevel);
    default:
        return false;
    }
}

cv::Mat decodePayload(const uchar *data, size_t len, int compress, int rows, int cols, cv::Mat into)
{
    cv::Mat image;
    switch (compress) {
    case COMPRESS_PNG:
    case COMPRESS_PNGQ: {
        quint32 w = 0, h = 0;
        if (!pngSize(data, len, w, h) || w != quint32(cols) || h != quint32(rows)) {
            qDebug() << "PNG payload is not a" << rows << "x" << cols << "image";
            return cv::Mat();
        }
        if (decodeOwnPng(data, len, rows, cols, into, image)) {
            break;
        }
        try {
            const cv::Mat raw(1, int(len), CV_8U, const_cast<uchar *>(data));
            // Always a new image: a failed decoding cannot be told from a
            // successful one when OpenCV is handed a matrix to fill.
            image = cv::imdecode(raw, cv::IMREAD_ANYCOLOR);
        } catch (const cv::Exception &e) {
            if (e.code == cv::Error::StsNoMem) {
                throw;
            }
            qWarning() << "PNG decoding failed:" << e.what();
            return cv::Mat();
        }
        break;
    }
    case COMPRESS_ZSTD:
    case COMPRESS_ZSTDQ:
        if (len >= size_t(ZSTDImage::kHeaderSize)) {
            // Refuse a block of another size before anything is allocated.
            const qint32 c = qFromLittleEndian<qint32>(data + 4);
            const qint32 r = qFromLittleEndian<qint32>(data + 8);
            if (c != cols || r != rows) {
                qDebug() << "ZSTD payload is not a" << rows << "x" << cols << "image";
                return cv::Mat();
            }
        }
        image = ZSTDImage::decompress(data, len, into);
        break;
    default:
        qDebug() << "Unknown payload coding" << compress;
        return cv::Mat();
    }
    if (image.empty() || image.rows != rows || image.cols != cols) {
        return cv::Mat();
    }
    return image;
}

} // namespace zrd
