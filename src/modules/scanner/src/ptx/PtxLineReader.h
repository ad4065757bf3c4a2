#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Buffered reading of text lines from a file at any byte offset, for readers
// of large text scan files: a line is handed out as a pointer range into the
// buffer (valid until the next call), without its line end ("\n" or "\r\n").
// Lines longer than maxLineLength are refused, so a crafted file cannot make
// the buffer grow without bound.
//
// Not thread-safe: one reader per thread.
class PtxLineReader
{
public:
    enum Result { Line, End, TooLong, ReadError };

    static constexpr int maxLineLength = 4096;

    PtxLineReader();

    bool open(const QString &path);
    void close();
    bool isOpen() const { return file.isOpen(); }
    qint64 size() const { return file.size(); }
    QString errorString() const { return file.errorString(); }

    // Bytes read from the file at a time (at least 2 x maxLineLength); a
    // small chunk suits many short, scattered reads.
    void setChunkSize(int bytes);
    // The next line comes from this byte offset on.
    bool seek(qint64 offset);
    // Offset of the first byte not handed out yet.
    qint64 offset() const { return bufferStart + pos; }

    // Line: begin and end of the next line. End: no more bytes (a last line
    // without line end is still a Line).
    Result next(const char *&begin, const char *&end);
    // Skips up to count lines; skipped receives how many there were.
    Result skip(qint64 count, qint64 &skipped);

private:
    // Moves the unread bytes to the front and appends the next chunk; false
    // when nothing more could be read.
    bool refill();

    QFile file;
    QByteArray buffer;
    int chunk = 1 << 20;
    qint64 bufferStart = 0; // file offset of buffer[0]
    int pos = 0;            // next unread byte in buffer
    int len = 0;            // valid bytes in buffer
    bool atEnd = false;
    bool failed = false;
};
