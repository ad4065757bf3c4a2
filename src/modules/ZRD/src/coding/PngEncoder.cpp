#include "coding/PngEncoder.h"

#include <QtEndian>

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace zrd {

namespace {

// An IDAT chunk's length is limited to 2^31 - 1 bytes; larger image data
// goes into several.
constexpr std::size_t kMaxChunkBytes = std::size_t(1) << 30;

void appendBigEndian(std::vector<uchar> &out, std::uint32_t value)
{
    uchar bytes[4];
    qToBigEndian<quint32>(value, bytes);
    out.insert(out.end(), bytes, bytes + 4);
}

// A chunk: length, type, data and the CRC of type and data.
void appendChunk(std::vector<uchar> &out, const char *type, const uchar *data, std::size_t n)
{
    appendBigEndian(out, std::uint32_t(n));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    if (n > 0) {
        out.insert(out.end(), data, data + n);
    }
    appendBigEndian(out, std::uint32_t(libdeflate_crc32(0, out.data() + typeAt, n + 4)));
}

} // namespace

PngEncoder::PngEncoder(int level) : m_compressor(libdeflate_alloc_compressor(level))
{
    if (!m_compressor) {
        throw std::bad_alloc();
    }
}

PngEncoder::~PngEncoder()
{
    libdeflate_free_compressor(m_compressor);
}

std::size_t PngEncoder::workingBytes(int rows, int cols, int channels)
{
    const std::size_t filtered = std::size_t(rows) * (std::size_t(cols) * std::size_t(channels) + 1);
    // The deflated data may exceed its input by a few bytes per block.
    return 2 * filtered + filtered / 64 + 4096;
}

void PngEncoder::releaseLargeBuffers(std::size_t maxBytes)
{
    if (m_filtered.capacity() > maxBytes) {
        std::vector<uchar>().swap(m_filtered);
    }
    if (m_packed.capacity() > maxBytes) {
        std::vector<uchar>().swap(m_packed);
    }
}

bool PngEncoder::encode(const cv::Mat &image, std::vector<uchar> &bytes)
{
    bytes.clear();
    return append(image, bytes);
}

bool PngEncoder::append(const cv::Mat &image, std::vector<uchar> &bytes)
{
    const int channels = image.channels();
    if (image.empty() || image.depth() != CV_8U || (channels != 1 && channels != 3) || image.dims != 2) {
        return false;
    }
    const std::size_t rows = std::size_t(image.rows);
    const std::size_t cols = std::size_t(image.cols);
    const std::size_t stride = cols * std::size_t(channels) + 1;
    m_filtered.resize(rows * stride);
    // Filter "sub" (1): each byte less the byte of the same channel one
    // pixel to the left.
    for (std::size_t y = 0; y < rows; ++y) {
        const uchar *in = image.ptr<uchar>(int(y));
        uchar *out = m_filtered.data() + y * stride;
        out[0] = 1;
        ++out;
        if (channels == 1) {
            out[0] = in[0];
            for (std::size_t x = 1; x < cols; ++x) {
                out[x] = uchar(in[x] - in[x - 1]);
            }
        } else {
            // BGR in, RGB out.
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            for (std::size_t x = 1; x < cols; ++x) {
                const uchar *p = in + 3 * x;
                uchar *o = out + 3 * x;
                o[0] = uchar(p[2] - p[-1]);
                o[1] = uchar(p[1] - p[-2]);
                o[2] = uchar(p[0] - p[-3]);
            }
        }
    }
    m_packed.resize(libdeflate_zlib_compress_bound(m_compressor, m_filtered.size()));
    const std::size_t packed =
        libdeflate_zlib_compress(m_compressor, m_filtered.data(), m_filtered.size(), m_packed.data(), m_packed.size());
    if (packed == 0) {
        return false;
    }

    bytes.reserve(bytes.size() + 8 + 25 + packed + 12 * (packed / kMaxChunkBytes + 1) + 12);
    static const uchar signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    bytes.insert(bytes.end(), signature, signature + 8);
    // Width, height, 8 bits, grey (0) or RGB (2), deflate, adaptive
    // filtering, no interlacing.
    uchar header[13];
    qToBigEndian<quint32>(quint32(cols), header);
    qToBigEndian<quint32>(quint32(rows), header + 4);
    header[8] = 8;
    header[9] = channels == 1 ? 0 : 2;
    header[10] = 0;
    header[11] = 0;
    header[12] = 0;
    appendChunk(bytes, "IHDR", header, sizeof header);
    for (std::size_t at = 0; at < packed; at += kMaxChunkBytes) {
        appendChunk(bytes, "IDAT", m_packed.data() + at, std::min(kMaxChunkBytes, packed - at));
    }
    appendChunk(bytes, "IEND", nullptr, 0);
    return true;
}

} // namespace zrd
