#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// Where the lines of a large text file begin, found on all cores: the file is
// cut into chunks that threads read and count the line ends of ("\n"; a
// "\r" before it belongs to its line), each noting where every
// kSampleLines-th line end of its chunk lies. The byte offset of any line is
// then the count of the chunks before it, a note and a search of at most
// kSampleLines lines. Lines are numbered from 1 as PtxLineReader hands them
// out: a last line without line end is a line.
//
// The same pass finds the first line longer than PtxLineReader's
// maxLineLength, so that a reader of the file can refuse it where it is
// without reading every line itself.
//
// Memory: a few bytes per kSampleLines lines, and one chunk per thread
// while building.
class PtxLineIndex
{
public:
    static constexpr int kSampleLines = 256;

    // Reads the whole file. False when it does not open; a read that fails
    // part-way leaves the lines before the failed chunk usable (readable()).
    bool build(const QString &path);

    qint64 size() const { return bytes; }
    // Lines of the file (valid when the whole file was read).
    qint64 lines() const { return lineCount; }
    // False when a chunk could not be read: only lines 1 .. readableLines()
    // are known.
    bool complete() const { return whole; }
    qint64 readableLines() const { return whole ? lineCount : readable; }
    // The first line longer than PtxLineReader::maxLineLength among the
    // readable lines, or 0.
    qint64 firstLongLine() const { return longLine; }

    // Replaces each line number (1 .. readableLines() + 1, ascending or
    // not) by the byte offset where it begins; line lines() + 1 begins at
    // size(). Found on all cores. False when a line lies outside that range
    // or the file could not be read again.
    bool lineOffsets(std::vector<qint64> &lines) const;

private:
    struct Chunk
    {
        qint64 start = 0;   // byte offset in the file
        int length = 0;
        qint64 ends = 0;    // line ends in the chunk
        qint64 before = 0;  // line ends in the chunks before
        int firstEnd = -1;  // offset in the chunk of its first line end
        int lastEnd = -1;   // ... and of its last
        qint64 longEnd = -1; // index in the chunk of the line end of its first long line lying wholly within it
        std::vector<uint32_t> samples; // offset in the chunk of line end k * kSampleLines
        bool ok = false;
    };

    // The line's offset, read through a descriptor of the file (opened for
    // reading) of the calling thread.
    bool offsetOf(qint64 line, int file, std::vector<char> &buffer, qint64 &offset) const;

    QString path;
    qint64 bytes = 0;
    qint64 lineCount = 0;
    qint64 readable = 0;
    qint64 longLine = 0;
    bool whole = false;
    std::vector<Chunk> chunks;
};
