#include "coding/PngEncoder.h"

#include <QtEndian>

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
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

// Row y of an image (BGR for colour) filtered into out (RGB for colour); up
// is row y - 1, null for the first row.
void filterRow(const uchar *in, const uchar *up, uchar *out, std::size_t cols, int channels,
               PngEncoder::Filter filter)
{
    const std::size_t n = cols * std::size_t(channels);
    // The first row's up neighbours are zeros.
    if (filter == PngEncoder::Filter::Up && !up) {
        filter = PngEncoder::Filter::None;
    }
    if (channels == 1) {
        switch (filter) {
        case PngEncoder::Filter::None:
            std::memcpy(out, in, n);
            break;
        case PngEncoder::Filter::Sub:
            out[0] = in[0];
            for (std::size_t x = 1; x < n; ++x) {
                out[x] = uchar(in[x] - in[x - 1]);
            }
            break;
        case PngEncoder::Filter::Up:
            for (std::size_t x = 0; x < n; ++x) {
                out[x] = uchar(in[x] - up[x]);
            }
            break;
        }
        return;
    }
    // BGR in, RGB out.
    switch (filter) {
    case PngEncoder::Filter::None:
        for (std::size_t x = 0; x < n; x += 3) {
            out[x] = in[x + 2];
            out[x + 1] = in[x + 1];
            out[x + 2] = in[x];
        }
        break;
    case PngEncoder::Filter::Sub:
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        for (std::size_t x = 3; x < n; x += 3) {
            out[x] = uchar(in[x + 2] - in[x - 1]);
            out[x + 1] = uchar(in[x + 1] - in[x - 2]);
            out[x + 2] = uchar(in[x] - in[x - 3]);
        }
        break;
    case PngEncoder::Filter::Up:
        for (std::size_t x = 0; x < n; x += 3) {
            out[x] = uchar(in[x + 2] - up[x + 2]);
            out[x + 1] = uchar(in[x + 1] - up[x + 1]);
            out[x + 2] = uchar(in[x] - up[x]);
        }
        break;
    }
}

} // namespace

PngEncoder::Filter PngEncoder::cheapest(const cv::Mat &image, std::initializer_list<Filter> candidates)
{
    if (candidates.size() == 0) {
        return Filter::Sub;
    }
    const int channels = image.channels();
    if (candidates.size() == 1 || image.empty() || image.depth() != CV_8U || image.dims != 2) {
        return *candidates.begin();
    }
    constexpr int kRowStep = 16;
    const std::size_t n = std::size_t(image.cols) * std::size_t(channels);
    const std::size_t c = std::size_t(channels);
    Filter best = *candidates.begin();
    double least = std::numeric_limits<double>::infinity();
    for (const Filter filter : candidates) {
        // Counts of the filtered bytes; the channels of a pixel need not be
        // put in file order for them.
        std::uint64_t counts[256] = {};
        std::uint64_t total = 0;
        for (int y = image.rows > 1 ? 1 : 0; y < image.rows; y += kRowStep) {
            const uchar *in = image.ptr<uchar>(y);
            const uchar *up = y > 0 ? image.ptr<uchar>(y - 1) : nullptr;
            switch (filter == Filter::Up && !up ? Filter::None : filter) {
            case Filter::None:
                for (std::size_t x = 0; x < n; ++x) {
                    ++counts[in[x]];
                }
                break;
            case Filter::Sub:
                for (std::size_t x = 0; x < n; ++x) {
                    ++counts[uchar(in[x] - (x >= c ? in[x - c] : 0))];
                }
                break;
            case Filter::Up:
                for (std::size_t x = 0; x < n; ++x) {
                    ++counts[uchar(in[x] - up[x])];
                }
                break;
            }
            total += n;
        }
        // Bits of an ideal order-0 code of those bytes.
        double bits = 0.0;
        for (const std::uint64_t k : counts) {
            if (k > 0) {
                bits += double(k) * std::log2(double(total) / double(k));
            }
        }
        if (bits < least) {
            least = bits;
            best = filter;
        }
    }
    return best;
}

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

bool PngEncoder::encode(const cv::Mat &image, std::vector<uchar> &bytes, Filter filter)
{
    bytes.clear();
    return append(image, bytes, filter);
}

bool PngEncoder::append(const cv::Mat &image, std::vector<uchar> &bytes, Filter filter)
{
    const int channels = image.channels();
    if (image.empty() || image.depth() != CV_8U || (channels != 1 && channels != 3) || image.dims != 2) {
        return false;
    }
    const std::size_t rows = std::size_t(image.rows);
    const std::size_t cols = std::size_t(image.cols);
    const std::size_t stride = cols * std::size_t(channels) + 1;
    m_filtered.resize(rows * stride);
    for (std::size_t y = 0; y < rows; ++y) {
        uchar *out = m_filtered.data() + y * stride;
        out[0] = uchar(filter);
        filterRow(image.ptr<uchar>(int(y)), y > 0 ? image.ptr<uchar>(int(y) - 1) : nullptr, out + 1, cols, channels,
                  filter);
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
    // filtering (the filter type byte of each row), no interlacing.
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
