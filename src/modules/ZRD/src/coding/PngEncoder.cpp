#include "coding/PngEncoder.h"

#include <QtEndian>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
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

// Whether every pixel of a row equals its first (the row repeats itself a
// pixel further on).
bool plainRow(const uchar *row, std::size_t cols, int channels)
{
    const std::size_t c = std::size_t(channels);
    return cols < 2 || std::memcmp(row, row + c, (cols - 1) * c) == 0;
}

// Plain rows from this share of the rows on are coded from the kept pieces
// (the other rows then take zlib, slower than libdeflate).
constexpr std::size_t kPlainShare = 2; // a half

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
            // Rows of one value are coded alike by every filter (encode
            // codes them "sub" where most rows are such).
            if (plainRow(in, std::size_t(image.cols), channels)) {
                continue;
            }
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
    if (m_zlib) {
        deflateEnd(m_zlib);
        delete m_zlib;
    }
}

bool PngEncoder::deflatePiece(const uchar *data, std::size_t n, std::vector<uchar> &out)
{
    if (!m_zlib) {
        auto stream = std::make_unique<z_stream>();
        // Raw deflate (no header: the pieces go into one stream), zlib's
        // level 2, which codes the rows around a few points at its speed.
        const int status = deflateInit2(stream.get(), 2, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        if (status == Z_MEM_ERROR) {
            // Said as the encoder says every lack of memory: a false return
            // would be taken for an image it cannot code.
            throw std::bad_alloc();
        }
        if (status != Z_OK) {
            return false;
        }
        m_zlib = stream.release();
    } else if (deflateReset(m_zlib) != Z_OK) {
        return false;
    }
    const std::size_t at = out.size();
    // A sync flush adds an empty stored block of at most 10 bytes; the
    // output grows until the flush is complete.
    std::size_t done = at;
    out.resize(at + deflateBound(m_zlib, uLong(n)) + 16);
    m_zlib->next_in = const_cast<uchar *>(data);
    m_zlib->avail_in = uInt(n);
    for (;;) {
        m_zlib->next_out = out.data() + done;
        m_zlib->avail_out = uInt(out.size() - done);
        const int status = deflate(m_zlib, Z_SYNC_FLUSH);
        done = out.size() - m_zlib->avail_out;
        if (status != Z_OK && status != Z_BUF_ERROR) {
            out.resize(at);
            return false;
        }
        if (m_zlib->avail_out > 0) {
            break;
        }
        out.resize(out.size() + 4096);
    }
    out.resize(done);
    return m_zlib->avail_in == 0;
}

PngEncoder::PlainRows &PngEncoder::plainRows(const uchar *row, std::size_t cols, int channels)
{
    for (PlainRows &p : m_plainRows) {
        if (p.channels == channels && p.cols == cols && std::memcmp(p.value, row, std::size_t(channels)) == 0) {
            return p;
        }
    }
    m_plainRows.emplace_back();
    PlainRows &p = m_plainRows.back();
    p.channels = channels;
    p.cols = cols;
    std::memcpy(p.value, row, std::size_t(channels));
    return p;
}

bool PngEncoder::packWithPlainRows(const cv::Mat &image, const std::vector<std::uint8_t> &plain, Filter filter)
{
    const int channels = image.channels();
    const std::size_t rows = std::size_t(image.rows);
    const std::size_t cols = std::size_t(image.cols);
    const std::size_t stride = cols * std::size_t(channels) + 1;
    m_packed.clear();
    // A zlib header: deflate with a 32 KiB window, no dictionary.
    m_packed.push_back(0x78);
    m_packed.push_back(0x01);
    uLong sum = adler32(0L, Z_NULL, 0);
    for (std::size_t y = 0; y < rows;) {
        // A run of rows that are not plain, or of plain rows of one value.
        const uchar *first = image.ptr<uchar>(int(y));
        std::size_t end = y + 1;
        while (end < rows && plain[end] == plain[y] &&
               (!plain[y] || std::memcmp(image.ptr<uchar>(int(end)), first, std::size_t(channels)) == 0)) {
            ++end;
        }
        if (plain[y]) {
            // Pieces of 2^k rows, the largest first.
            const uchar *row = first;
            PlainRows &p = plainRows(row, cols, channels);
            std::size_t left = end - y;
            while (left > 0) {
                std::size_t k = 0;
                while ((std::size_t(2) << k) <= left) {
                    ++k;
                }
                while (p.pieces.size() <= k) {
                    const std::size_t n = std::size_t(1) << p.pieces.size();
                    m_filtered.resize(n * stride);
                    for (std::size_t r = 0; r < n; ++r) {
                        uchar *out = m_filtered.data() + r * stride;
                        out[0] = uchar(Filter::Sub);
                        filterRow(row, nullptr, out + 1, cols, channels, Filter::Sub);
                    }
                    std::vector<uchar> piece;
                    if (!deflatePiece(m_filtered.data(), m_filtered.size(), piece)) {
                        return false;
                    }
                    p.pieces.push_back(std::move(piece));
                    p.sums.push_back(adler32(adler32(0L, Z_NULL, 0), m_filtered.data(), uInt(m_filtered.size())));
                }
                m_packed.insert(m_packed.end(), p.pieces[k].begin(), p.pieces[k].end());
                sum = adler32_combine(sum, p.sums[k], z_off_t((std::size_t(1) << k) * stride));
                left -= std::size_t(1) << k;
            }
        } else {
            m_filtered.resize((end - y) * stride);
            for (std::size_t r = y; r < end; ++r) {
                uchar *out = m_filtered.data() + (r - y) * stride;
                out[0] = uchar(filter == Filter::Up && r == 0 ? Filter::None : filter);
                filterRow(image.ptr<uchar>(int(r)), r > 0 ? image.ptr<uchar>(int(r) - 1) : nullptr, out + 1, cols,
                          channels, filter);
            }
            if (!deflatePiece(m_filtered.data(), m_filtered.size(), m_packed)) {
                return false;
            }
            sum = adler32_combine(sum, adler32(adler32(0L, Z_NULL, 0), m_filtered.data(), uInt(m_filtered.size())),
                                  z_off_t(m_filtered.size()));
        }
        y = end;
    }
    // The last block: empty, fixed codes, final; then the checksum.
    m_packed.push_back(0x03);
    m_packed.push_back(0x00);
    uchar tail[4];
    qToBigEndian<quint32>(quint32(sum), tail);
    m_packed.insert(m_packed.end(), tail, tail + 4);
    return true;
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
    m_plain.resize(rows);
    std::size_t plainCount = 0;
    for (std::size_t y = 0; y < rows; ++y) {
        m_plain[y] = plainRow(image.ptr<uchar>(int(y)), cols, channels) ? 1 : 0;
        plainCount += m_plain[y];
    }
    std::size_t packed = 0;
    if (plainCount * kPlainShare >= rows && rows > 1) {
        if (!packWithPlainRows(image, m_plain, filter)) {
            return false;
        }
        packed = m_packed.size();
    } else {
        m_filtered.resize(rows * stride);
        for (std::size_t y = 0; y < rows; ++y) {
            uchar *out = m_filtered.data() + y * stride;
            out[0] = uchar(filter);
            filterRow(image.ptr<uchar>(int(y)), y > 0 ? image.ptr<uchar>(int(y) - 1) : nullptr, out + 1, cols,
                      channels, filter);
        }
        m_packed.resize(libdeflate_zlib_compress_bound(m_compressor, m_filtered.size()));
        packed = libdeflate_zlib_compress(m_compressor, m_filtered.data(), m_filtered.size(), m_packed.data(),
                                          m_packed.size());
        if (packed == 0) {
            return false;
        }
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
