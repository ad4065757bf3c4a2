#include "coding/ZSTDImage.h"

#include "coding/ImageAllocation.h"
#include "parallel/ThreadCache.h"

#include <QDebug>
#include <QtEndian>

// ZSTD_decompressBound is in the advanced part of the zstd interface.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>

namespace zrd {

namespace {

inline uchar paeth(int a, int b, int c)
{
    const int da = std::abs(b - c);
    const int db = std::abs(a - c);
    const int dc = std::abs(a + b - 2 * c);
    // Written as selects so that the compiler can avoid branches.
    const int bc = db <= dc ? b : c;
    return uchar(da <= db && da <= dc ? a : bc);
}

// Score of a filtered row: None sums the bytes as unsigned values, the other
// filters the magnitude of each byte read as signed (less one if negative).
inline quint64 score(const uchar *row, size_t len, bool none)
{
    quint64 s = 0;
    if (none) {
        for (size_t i = 0; i < len; ++i) {
            s += row[i];
        }
    } else {
        for (size_t i = 0; i < len; ++i) {
            const uchar b = row[i];
            s += b < 128 ? b : uchar(255 - b);
        }
    }
    return s;
}

constexpr uchar kMagic[4] = {'D', 'T', 'S', 'Z'};

// Per-thread decoding state, reused from one image to the next: a fresh
// decoder context and a fresh filtered image per call would cost an
// allocation and, for the image, a page fault per page touched, which costs
// more than the decoding itself. A scratch buffer larger than this is
// released after use so that a thread does not keep a huge image alive.
constexpr size_t kMaxKeptScratch = size_t(32) << 20;

struct DecodeState
{
    ZSTD_DCtx *ctx = nullptr;
    std::vector<uchar> scratch;
    ~DecodeState() { ZSTD_freeDCtx(ctx); }
};

// Throws std::bad_alloc when a thread's state cannot be made, as the
// scratch buffer's growth does.
DecodeState &decodeState()
{
    static cv::ThreadCache<DecodeState> states;
    DecodeState &state = states.get();
    if (!state.ctx) {
        state.ctx = ZSTD_createDCtx();
    }
    return state;
}

} // namespace

void ZSTDImage::applyFilter(uchar *out, const uchar *cur, const uchar *prev, size_t len,
                            size_t width, int filter)
{
    for (size_t i = 0; i < len; ++i) {
        const int a = i >= width ? cur[i - width] : 0;
        const int b = prev ? prev[i] : 0;
        const int c = (prev && i >= width) ? prev[i - width] : 0;
        int p = 0;
        switch (filter) {
        case FILTER_SUB: p = a; break;
        case FILTER_UP: p = b; break;
        case FILTER_AVERAGE: p = (a + b) / 2; break;
        case FILTER_PAETH: p = paeth(a, b, c); break;
        default: p = 0; break;
        }
        out[i] = uchar(cur[i] - p);
    }
}

namespace {

// The filters that chain each byte to its left neighbour (sub, average,
// Paeth), for a channel width of one byte (every byte plane, every 8-bit
// image): the left byte is carried in a register instead of being read back
// from the row just written, which would put a store-to-load round trip into
// every step of the chain. The other filters do not depend on the width.
bool chainsLeft(int filter)
{
    return filter == ZSTDImage::FILTER_SUB || filter == ZSTDImage::FILTER_AVERAGE
           || filter == ZSTDImage::FILTER_PAETH;
}

// len >= 1; filter is one that chainsLeft.
bool unfilterRowByte(uchar *__restrict out, const uchar *__restrict in, const uchar *__restrict prev,
                     int filter, size_t len)
{
    // Without an up row, Paeth predicts the left byte: the sub filter.
    if (filter == ZSTDImage::FILTER_PAETH && !prev) {
        filter = ZSTDImage::FILTER_SUB;
    }
    switch (filter) {
    case ZSTDImage::FILTER_SUB: {
        uchar a = in[0];
        out[0] = a;
        for (size_t i = 1; i < len; ++i) {
            a = uchar(in[i] + a);
            out[i] = a;
        }
        return true;
    }
    case ZSTDImage::FILTER_AVERAGE: {
        if (!prev) {
            uchar a = in[0];
            out[0] = a;
            for (size_t i = 1; i < len; ++i) {
                a = uchar(in[i] + (a >> 1));
                out[i] = a;
            }
            return true;
        }
        uchar a = uchar(in[0] + (prev[0] >> 1));
        out[0] = a;
        for (size_t i = 1; i < len; ++i) {
            a = uchar(in[i] + ((unsigned(a) + unsigned(prev[i])) >> 1));
            out[i] = a;
        }
        return true;
    }
    case ZSTDImage::FILTER_PAETH: {
        uchar a = uchar(in[0] + prev[0]);
        out[0] = a;
        for (size_t i = 1; i < len; ++i) {
            a = uchar(in[i] + paeth(a, prev[i], prev[i - 1]));
            out[i] = a;
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace

bool ZSTDImage::unfilterRow(uchar *out, const uchar *in, const uchar *prev, size_t width,
                            int filter, size_t len)
{
    // The fast path needs rows that do not overlap; callers of the public
    // function may pass anything.
    const auto apart = [len](const uchar *x, const uchar *y) { return !y || x + len <= y || y + len <= x; };
    if (width == 1 && len > 0 && chainsLeft(filter) && apart(out, in) && apart(out, prev)) {
        return unfilterRowByte(out, in, prev, filter, len);
    }
    // The first channel width of a row has no left byte, the first row no
    // up byte; those cases are split off so that the inner loops carry no
    // branches (this is the hottest loop of reading a scan).
    const size_t w = std::min(width, len);
    switch (filter) {
    case FILTER_NONE:
        std::memcpy(out, in, len);
        return true;
    case FILTER_SUB:
        std::memcpy(out, in, w);
        for (size_t i = w; i < len; ++i) {
            out[i] = uchar(in[i] + out[i - width]);
        }
        return true;
    case FILTER_UP:
        if (!prev) {
            std::memcpy(out, in, len);
            return true;
        }
        for (size_t i = 0; i < len; ++i) {
            out[i] = uchar(in[i] + prev[i]);
        }
        return true;
    case FILTER_AVERAGE:
        if (!prev) {
            std::memcpy(out, in, w);
            for (size_t i = w; i < len; ++i) {
                out[i] = uchar(in[i] + (out[i - width] >> 1));
            }
            return true;
        }
        for (size_t i = 0; i < w; ++i) {
            out[i] = uchar(in[i] + (prev[i] >> 1));
        }
        for (size_t i = w; i < len; ++i) {
            out[i] = uchar(in[i] + ((int(out[i - width]) + int(prev[i])) >> 1));
        }
        return true;
    case FILTER_PAETH:
        if (!prev) {
            // Without an up row the predictor is the left byte (or 0).
            std::memcpy(out, in, w);
            for (size_t i = w; i < len; ++i) {
                out[i] = uchar(in[i] + out[i - width]);
            }
            return true;
        }
        // Without a left byte the predictor is the up byte.
        for (size_t i = 0; i < w; ++i) {
            out[i] = uchar(in[i] + prev[i]);
        }
        for (size_t i = w; i < len; ++i) {
            out[i] = uchar(in[i] + paeth(out[i - width], prev[i], prev[i - width]));
        }
        return true;
    default:
        return false;
    }
}

cv::Mat ZSTDImage::filterRows(const cv::Mat &image)
{
    cv::Mat src = image.isContinuous() ? image : image.clone();
    const size_t rowLen = size_t(src.cols) * src.elemSize();
    const size_t width = src.elemSize1();
    cv::Mat out(src.rows, int(rowLen + 1), CV_8U);
    // Scratch for the four filtered candidates besides None.
    std::vector<uchar> scratch(rowLen * 5);
    for (int r = 0; r < src.rows; ++r) {
        const uchar *cur = src.ptr<uchar>(r);
        const uchar *prev = r > 0 ? src.ptr<uchar>(r - 1) : nullptr;
        int best = FILTER_NONE;
        const uchar *bestRow = cur;
        quint64 bestScore = score(cur, rowLen, true);
        for (int f = FILTER_SUB; f <= FILTER_PAETH; ++f) {
            uchar *cand = scratch.data() + rowLen * size_t(f);
            applyFilter(cand, cur, prev, rowLen, width, f);
            const quint64 s = score(cand, rowLen, false);
            if (s < bestScore) {
                bestScore = s;
                best = f;
                bestRow = cand;
            }
        }
        uchar *o = out.ptr<uchar>(r);
        o[0] = uchar(best);
        std::memcpy(o + 1, bestRow, rowLen);
    }
    return out;
}

bool ZSTDImage::compress(const cv::Mat &image, std::vector<uchar> &out, int level)
{
    if (image.empty() || image.dims > 2) {
        qWarning() << "Error: Compress Zstd Image";
        return false;
    }
    const cv::Mat filtered = filterRows(image);
    const size_t n = filtered.total();
    const size_t bound = ZSTD_compressBound(n);
    std::vector<uchar> buf(kHeaderSize + bound);
    std::memcpy(buf.data(), kMagic, 4);
    qToLittleEndian<qint32>(image.cols, buf.data() + 4);
    qToLittleEndian<qint32>(image.rows, buf.data() + 8);
    qToLittleEndian<quint16>(quint16(image.channels()), buf.data() + 12);
    qToLittleEndian<quint16>(quint16(image.elemSize1()), buf.data() + 14);
    const size_t written = ZSTD_compress(buf.data() + kHeaderSize, bound, filtered.data, n, level);
    if (ZSTD_isError(written)) {
        qWarning() << "Error: Compress Zstd Image" << ZSTD_getErrorName(written);
        return false;
    }
    out.insert(out.end(), buf.begin(), buf.begin() + std::ptrdiff_t(kHeaderSize + written));
    return true;
}

cv::Mat ZSTDImage::toMat(const cv::Mat &filtered, int channels, int channelBytes, cv::Mat into)
{
    int type;
    if (channels == 1 && channelBytes == 1) {
        type = CV_8UC1;
    } else if (channels == 3 && channelBytes == 1) {
        type = CV_8UC3;
    } else if (channels == 1 && channelBytes == 8) {
        type = CV_64FC1;
    } else {
        qDebug() << "ZSTD decomprees Mat typer not supported";
        return cv::Mat();
    }
    const size_t elem = size_t(channels) * size_t(channelBytes);
    if (filtered.cols < 1 || (size_t(filtered.cols) - 1) % elem != 0) {
        return cv::Mat();
    }
    const int cols = int((size_t(filtered.cols) - 1) / elem);
    // Rows are written one by one, so into may be a view into a larger matrix.
    cv::Mat result = into;
    if (result.dims != 2 || result.rows != filtered.rows || result.cols != cols || result.type() != type) {
        result = allocateImage(filtered.rows, cols, type);
    }
    const size_t rowLen = size_t(cols) * elem;
    for (int r = 0; r < filtered.rows; ++r) {
        const uchar *in = filtered.ptr<uchar>(r);
        uchar *prev = r > 0 ? result.ptr<uchar>(r - 1) : nullptr;
        if (!unfilterRow(result.ptr<uchar>(r), in + 1, prev, size_t(channelBytes), in[0], rowLen)) {
            qDebug() << "ZSTD decompress: bad row filter" << int(in[0]);
            return cv::Mat();
        }
    }
    return result;
}

cv::Mat ZSTDImage::decompress(const uchar *data, size_t len, cv::Mat into)
{
    if (!data || len < size_t(kHeaderSize) || std::memcmp(data, kMagic, 4) != 0) {
        qDebug() << "ZSTD decomprees not supported";
        return cv::Mat();
    }
    const qint32 cols = qFromLittleEndian<qint32>(data + 4);
    const qint32 rows = qFromLittleEndian<qint32>(data + 8);
    const quint16 channels = qFromLittleEndian<quint16>(data + 12);
    const quint16 channelBytes = qFromLittleEndian<quint16>(data + 14);
    if (cols <= 0 || rows <= 0 || channels == 0 || channelBytes == 0) {
        qDebug() << "ZSTD decomprees not supported";
        return cv::Mat();
    }
    const bool supported = (channels == 1 && (channelBytes == 1 || channelBytes == 8)) ||
                           (channels == 3 && channelBytes == 1);
    if (!supported) {
        qWarning() << "ZSTD decompress error";
        qWarning() << "Error in ZSTD decompression";
        return cv::Mat();
    }
    // All factors are at most 2^31 and 3 * 8, so this cannot overflow 64 bits.
    const quint64 rowBytes = quint64(channels) * channelBytes * quint64(cols) + 1;
    const quint64 expected = quint64(rows) * rowBytes;
    if (expected > kMaxImageBytes || rowBytes > quint64(INT_MAX)) {
        qDebug() << "ZSTD decompress: image too large" << rows << cols;
        return cv::Mat();
    }
    const uchar *frame = data + kHeaderSize;
    const size_t frameLen = len - size_t(kHeaderSize);
    const unsigned long long content = ZSTD_getFrameContentSize(frame, frameLen);
    if (content != expected) {
        // A frame that does not promise exactly the announced image would
        // leave part of it uninitialised: refuse it.
        qDebug() << "ZSTD decompress: " << content << " vs " << expected;
        return cv::Mat();
    }
    // The frame's blocks bound what it can deliver: a few damaged bytes that
    // claim a huge image are refused before the image is allocated.
    const unsigned long long bound = ZSTD_decompressBound(frame, frameLen);
    if (bound == ZSTD_CONTENTSIZE_ERROR || bound < expected) {
        qWarning() << "ZSTD decompress size wrong";
        return cv::Mat();
    }
    DecodeState &state = decodeState();
    if (!state.ctx) {
        qDebug() << "ZSTD decompress: no decoder context";
        return cv::Mat();
    }
    std::vector<uchar> &scratch = state.scratch;
    if (scratch.size() < size_t(expected)) {
        // resize keeps the old bytes; nothing of them is needed.
        std::vector<uchar>().swap(scratch);
        scratch.resize(size_t(expected));
    }
    const size_t got = ZSTD_decompressDCtx(state.ctx, scratch.data(), size_t(expected), frame, frameLen);
    cv::Mat result;
    if (ZSTD_isError(got) || got != expected) {
        qWarning() << "ZSTD decompress size wrong";
    } else {
        const cv::Mat filtered(rows, int(rowBytes), CV_8U, scratch.data());
        result = toMat(filtered, channels, channelBytes, into);
    }
    if (scratch.size() > kMaxKeptScratch) {
        std::vector<uchar>().swap(scratch);
    }
    return result;
}

} // namespace zrd
