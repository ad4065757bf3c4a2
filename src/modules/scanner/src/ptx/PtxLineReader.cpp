/*
 * Hands out text lines as pointers into one sliding buffer, so no line is copied. Reading and
 * skipping both search the buffered bytes for "\n" and, when none is left, have the partial line
 * moved to the front and more appended behind it. Between calls the file's own position stays at
 * bufferStart + len, which lets a refill continue without seeking.
 */
#include "ptx/PtxLineReader.h"

#include <algorithm>
#include <cstring>

PtxLineReader::PtxLineReader() = default;

bool PtxLineReader::open(const QString &path)
{
    close();
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    return seek(0);
}

void PtxLineReader::close()
{
    if (file.isOpen()) {
        file.close();
    }
    // The buffer's memory is kept: a reader opened again for every piece of
    // a scan would otherwise take fresh pages from the system each time.
    bufferStart = 0;
    // With start and length both 0, the seek(0) in open() counts as a target inside the buffer and
    // leaves the freshly opened file at its beginning.
    pos = len = 0;
    atEnd = failed = false;
}

void PtxLineReader::setChunkSize(int bytes)
{
    chunk = std::clamp(bytes, 2 * maxLineLength, 1 << 24);
}

bool PtxLineReader::seek(qint64 offset)
{
    // A target inside the buffer needs no read.
    if (offset >= bufferStart && offset <= bufferStart + len && !failed) {
        // The end of the buffer counts as inside: nothing is unread then, and the next refill
        // reads on from there.
        pos = int(offset - bufferStart);
        return true;
    }
    pos = len = 0;
    bufferStart = offset;
    atEnd = false;
    failed = !file.seek(offset);
    return !failed;
}

bool PtxLineReader::refill()
{
    if (atEnd || failed) {
        return false;
    }
    // Both callers refuse more than maxLineLength unread bytes first, so keep is at most 4096 and
    // the buffer stays bounded by that plus the chunk.
    const int keep = len - pos;
    if (buffer.size() < keep + chunk) {
        buffer.resize(keep + chunk);
    }
    char *data = buffer.data();
    if (keep > 0 && pos > 0) {
        std::memmove(data, data + pos, size_t(keep));
    }
    bufferStart += pos;
    pos = 0;
    len = keep;
    const qint64 got = file.read(data + len, chunk);
    if (got < 0) {
        failed = true;
        return false;
    }
    if (got == 0) {
        atEnd = true;
        return false;
    }
    len += int(got);
    return true;
}

PtxLineReader::Result PtxLineReader::next(const char *&begin, const char *&end)
{
    for (;;) {
        const char *data = buffer.constData();
        const void *nl = pos < len ? std::memchr(data + pos, '\n', size_t(len - pos)) : nullptr;
        if (nl) {
            const char *lineEnd = static_cast<const char *>(nl);
            begin = data + pos;
            // A "\r" counts towards the limit: 4096 characters before "\n" pass, before "\r\n"
            // they make 4097 and are refused. pos stays put, so offset() still names the line's
            // start.
            if (lineEnd - begin > maxLineLength) {
                return TooLong;
            }
            pos = int(lineEnd - data) + 1;
            end = (lineEnd > begin && lineEnd[-1] == '\r') ? lineEnd - 1 : lineEnd;
            return Line;
        }
        if (len - pos > maxLineLength) {
            return TooLong;
        }
        if (!refill()) {
            if (failed) {
                return ReadError;
            }
            if (pos >= len) {
                return End;
            }
            // The last line has no line end.
            data = buffer.constData();
            begin = data + pos;
            end = data + len;
            pos = len;
            if (end > begin && end[-1] == '\r') {
                --end;
            }
            return Line;
        }
    }
}

PtxLineReader::Result PtxLineReader::skip(qint64 count, qint64 &skipped)
{
    skipped = 0;
    while (skipped < count) {
        const char *data = buffer.constData();
        const char *p = data + pos;
        const char *stop = data + len;
        while (skipped < count && p < stop) {
            const void *nl = std::memchr(p, '\n', size_t(stop - p));
            if (!nl) {
                break;
            }
            p = static_cast<const char *>(nl) + 1;
            ++skipped;
        }
        // Stored before the refill, which then keeps only the unfinished line.
        pos = int(p - data);
        if (skipped == count) {
            break;
        }
        if (len - pos > maxLineLength) {
            return TooLong;
        }
        if (!refill()) {
            if (failed) {
                return ReadError;
            }
            if (pos < len) {
                // A last line without line end.
                pos = len;
                ++skipped;
            }
            // With 3 lines left and count 5, skipped is 3 and the result End.
            return skipped == count ? Line : End;
        }
    }
    return Line;
}
