#include "ptx/PtxLineIndex.h"
#include "parallel/ParallelRun.h"
#include "platform/ProcessorCount.h"

#include "ptx/PtxLineReader.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Everything here is also compiled into the PTX plug-in library, which links
// Qt Core and OpenCV core only: no symbol of the program may be used.

namespace {

// Bytes a thread reads and counts at a time; a multiple of kWindow, so that
// windows lie at the same offsets whichever chunk holds them.
constexpr int kChunk = 1 << 20;
// A line longer than maxLineLength holds a whole window of this size without
// a line end (2 x 2048 - 1 <= 4096): only such windows need a closer look.
constexpr int kWindow = 2048;
static_assert(2 * kWindow - 1 <= PtxLineReader::maxLineLength, "a long line must cover a whole window");
static_assert(kChunk % kWindow == 0, "windows must not straddle chunks");

// Line ends in [p, p + n).
size_t countEnds(const char *p, size_t n)
{
    size_t total = 0;
#ifdef __SSE2__
    const __m128i nl = _mm_set1_epi8('\n');
    while (n >= 16) {
        // Byte counters of at most 255 each, summed by _mm_sad_epu8.
        const size_t vectors = std::min<size_t>(n / 16, 255);
        __m128i acc = _mm_setzero_si128();
        for (size_t i = 0; i < vectors; ++i, p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(v, nl));
        }
        n -= vectors * 16;
        const __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
        total += size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_extract_epi16(sums, 4));
    }
#endif
    for (; n > 0; --n, ++p) {
        total += *p == '\n';
    }
    return total;
}

// The k-th (from 0) line end in [p, e); it must be there.
const char *nthEnd(const char *p, const char *e, size_t k)
{
    for (;;) {
        const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(e - p)));
        if (k == 0) {
            return nl;
        }
        --k;
        p = nl + 1;
    }
}

// The last line end in [b, e), or null.
const char *lastEnd(const char *b, const char *e)
{
    while (e > b) {
        if (*--e == '\n') {
            return e;
        }
    }
    return nullptr;
}

// The file opened for reading on a worker thread. A plain descriptor: a
// QFile is a QObject, whose first construction on a thread makes Qt's data
// for the thread, and Qt crashes when memory runs out in a QObject's
// constructor.
class WorkerFile
{
public:
    explicit WorkerFile(const QByteArray &name) : fd(::open(name.constData(), O_RDONLY | O_CLOEXEC)) {}
    ~WorkerFile()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    WorkerFile(const WorkerFile &) = delete;
    WorkerFile &operator=(const WorkerFile &) = delete;
    const int fd;
};

// Reads length bytes at offset; false when fewer came.
bool readAt(int file, qint64 offset, char *data, qint64 length)
{
    while (length > 0) {
        const ssize_t got = ::pread(file, data, size_t(length), off_t(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        data += got;
        offset += got;
        length -= got;
    }
    return true;
}

int threadCount(size_t work)
{
    const size_t cores = size_t(qvplatform::usableProcessorCount());
    return int(std::max<size_t>(1, std::min(cores, work)));
}

} // namespace

bool PtxLineIndex::build(const QString &file)
{
    path = file;
    chunks.clear();
    bytes = lineCount = readable = longLine = 0;
    whole = false;
    {
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly)) {
            return false;
        }
        bytes = probe.size();
    }
    const qint64 count = (bytes + kChunk - 1) / kChunk;
    chunks.resize(size_t(count));
    for (qint64 c = 0; c < count; ++c) {
        chunks[size_t(c)].start = c * kChunk;
        chunks[size_t(c)].length = int(std::min<qint64>(kChunk, bytes - c * kChunk));
    }

    std::atomic<size_t> nextChunk{0};
    const QByteArray name = QFile::encodeName(path);
    auto work = [&](int) {
        const WorkerFile in(name);
        const bool open = in.fd >= 0;
        std::vector<char> buffer;
        for (size_t c = nextChunk.fetch_add(1); c < chunks.size(); c = nextChunk.fetch_add(1)) {
            Chunk &ch = chunks[c];
            buffer.resize(size_t(ch.length));
            if (!open || !readAt(in.fd, ch.start, buffer.data(), ch.length)) {
                continue;
            }
            const char *d = buffer.data();
            const char *end = d + ch.length;
            qint64 ends = 0;
            qint64 nextSample = 0;
            bool previousEmpty = false;
            const char *lineEnd = nullptr; // last line end before an empty window
            for (const char *w = d; w < end; w += kWindow) {
                const char *we = std::min(end, w + kWindow);
                const size_t n = countEnds(w, size_t(we - w));
                if (n == 0) {
                    // The line going on here began after the last line end
                    // of the window before (which is whole).
                    if (!previousEmpty && ends > 0) {
                        lineEnd = lastEnd(w - kWindow, w);
                    }
                    previousEmpty = true;
                    continue;
                }
                if (previousEmpty && ends > 0 && ch.longEnd < 0) {
                    const char *first = static_cast<const char *>(std::memchr(w, '\n', size_t(we - w)));
                    if (first - lineEnd - 1 > PtxLineReader::maxLineLength) {
                        ch.longEnd = ends;
                    }
                }
                for (; nextSample < ends + qint64(n); nextSample += kSampleLines) {
                    ch.samples.push_back(uint32_t(nthEnd(w, we, size_t(nextSample - ends)) - d));
                }
                ends += qint64(n);
                previousEmpty = false;
            }
            ch.ends = ends;
            if (ends > 0) {
                ch.firstEnd = int(ch.samples.front());
                ch.lastEnd = int(lastEnd(d, end) - d);
            }
            ch.ok = true;
        }
    };
    cv::parallelRun(threadCount(chunks.size()), [&](int, int t) { work(t); });

    // Line numbers follow from the counts of the chunks before; the lines
    // that cross chunks are measured here.
    qint64 before = 0;
    qint64 lineStart = 0; // offset of the line not ended yet
    whole = true;
    for (Chunk &ch : chunks) {
        if (!ch.ok) {
            whole = false;
            break;
        }
        ch.before = before;
        if (ch.ends > 0) {
            if (longLine == 0 && ch.start + ch.firstEnd - lineStart > PtxLineReader::maxLineLength) {
                longLine = before + 1;
            }
            if (longLine == 0 && ch.longEnd >= 0) {
                longLine = before + ch.longEnd + 1;
            }
            lineStart = ch.start + ch.lastEnd + 1;
        }
        before += ch.ends;
    }
    if (!whole) {
        // The lines ended before the chunk that failed.
        readable = before;
        chunks.erase(std::find_if(chunks.begin(), chunks.end(), [](const Chunk &ch) { return !ch.ok; }), chunks.end());
        return true;
    }
    lineCount = before;
    if (lineStart < bytes) {
        // A last line without line end.
        ++lineCount;
        if (longLine == 0 && bytes - lineStart > PtxLineReader::maxLineLength) {
            longLine = lineCount;
        }
    }
    return true;
}

bool PtxLineIndex::offsetOf(qint64 line, int file, std::vector<char> &buffer, qint64 &offset) const
{
    if (line == 1) {
        offset = 0;
        return true;
    }
    if (whole && line == lineCount + 1) {
        offset = bytes;
        return true;
    }
    // Line line begins after line end number line - 1, index line - 2.
    const qint64 index = line - 2;
    auto after = std::upper_bound(chunks.begin(), chunks.end(), index,
                                  [](qint64 i, const Chunk &ch) { return i < ch.before + ch.ends; });
    if (line < 2 || after == chunks.end()) {
        return false;
    }
    const Chunk &ch = *after;
    const qint64 local = index - ch.before;
    const qint64 sample = local / kSampleLines;
    qint64 skip = local - sample * kSampleLines;
    qint64 from = ch.start + ch.samples[size_t(sample)];
    const qint64 chunkEnd = ch.start + ch.length;
    // From the noted line end, skip more line ends: the one wanted lies in
    // this chunk.
    for (;;) {
        if (skip == 0) {
            offset = from + 1;
            return true;
        }
        const qint64 at = from + 1;
        const qint64 length = std::min<qint64>(qint64(buffer.size()), chunkEnd - at);
        if (length <= 0 || !readAt(file, at, buffer.data(), length)) {
            return false;
        }
        const char *p = buffer.data();
        const char *e = p + length;
        for (;;) {
            const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(e - p)));
            if (!nl) {
                from = at + length - 1;
                break;
            }
            from = at + (nl - buffer.data());
            if (--skip == 0) {
                break;
            }
            p = nl + 1;
        }
        if (skip == 0) {
            offset = from + 1;
            return true;
        }
    }
}

bool PtxLineIndex::lineOffsets(std::vector<qint64> &lines) const
{
    // A few hundred lines for each thread at least: a search costs a read.
    const int threads = threadCount(lines.size() / 256 + 1);
    std::atomic<bool> ok{true};
    const QByteArray name = QFile::encodeName(path);
    cv::parallelRun(threads, [&](int, int t) {
        const WorkerFile file(name);
        if (file.fd < 0) {
            ok = false;
            return;
        }
        // About kSampleLines lines of a scan file.
        std::vector<char> buffer(16384);
        const size_t begin = lines.size() * size_t(t) / size_t(threads);
        const size_t end = lines.size() * size_t(t + 1) / size_t(threads);
        for (size_t i = begin; i < end && ok; ++i) {
            qint64 offset = 0;
            if (!offsetOf(lines[i], file.fd, buffer, offset)) {
                ok = false;
                return;
            }
            lines[i] = offset;
        }
    });
    return ok;
}
