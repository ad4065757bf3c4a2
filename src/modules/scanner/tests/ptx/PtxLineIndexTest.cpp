/*
 * Builds a PtxLineIndex from texts written to a temporary file and checks it against walk(), which
 * finds the same facts with one QByteArray::indexOf per line. The first test runs a table of texts
 * through one sequence: write the file, build the index, compare size, line count and first long
 * line, then ask for offsets in order, out of order and past the end. Line numbers count from one
 * and offsets from zero, so line k is starts[k - 1]. The second test covers a path that has no
 * file.
 */
#include "ptx/PtxLineIndex.h"

#include "TestEnv.h"
#include "ptx/PtxLineReader.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <random>
#include <vector>

namespace kvt_ptx_PtxLineIndexTest {

// The line index counts a file in chunks of 1 MiB on several threads: the
// cases put line ends, "\r\n" pairs and long lines at and across the chunk
// edges, and every line's offset is compared with a plain walk through the
// text.

namespace {

// The sizes in the cases are set around this value, 1048576 bytes. They reach a chunk edge only
// while it equals the chunk size of the index, so the two have to change together.
constexpr qint64 kMiB = 1 << 20;
constexpr int kMax = PtxLineReader::maxLineLength;

// Appends short lines of varied length until text holds exactly size bytes
// (the last one ended by "\n").
void fillTo(QByteArray &text, qint64 size, unsigned seed = 1)
{
    // A fixed seed gives the same text on each run, so a failing case can be repeated. Cases that
    // fill twice pass another seed to get a different run of lengths.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> length(0, 60);
    while (text.size() < size) {
        const qint64 room = size - text.size();
        // A line takes its length plus one byte for the "\n", hence the cap at room - 1. With one
        // byte left the length is 0 and a blank line ends the text exactly at size.
        const int n = int(std::min<qint64>(room - 1, length(rng)));
        text += QByteArray(n, 'x') + '\n';
    }
}

QByteArray line(int length)
{
    return QByteArray(length, 'y') + '\n';
}

// The lines as PtxLineReader hands them out: where each begins, and the
// first longer than maxLineLength (its "\r" counted).
struct Walk
{
    // Entry k is the byte offset of line k + 1.
    std::vector<qint64> starts;
    // The number of the line, counted from one; 0 means that no line is too long.
    qint64 longLine = 0;
};

// For "a\n\nbc" the starts are 0, 2 and 3: the blank line counts. A "\n" as the last byte opens no
// further line, because begin then equals the size and the loop stops.
Walk walk(const QByteArray &text)
{
    Walk w;
    qint64 begin = 0;
    while (begin < text.size()) {
        w.starts.push_back(begin);
        qint64 end = text.indexOf('\n', int(begin));
        if (end < 0) {
            end = text.size();
        }
        // The difference leaves out the "\n" but holds a "\r" before it. The start was pushed
        // above, so the size of starts is already the number of this line. The check for 0 keeps
        // the first long line when more follow.
        if (w.longLine == 0 && end - begin > kMax) {
            w.longLine = qint64(w.starts.size());
        }
        begin = end + 1;
    }
    return w;
}

struct IndexCase
{
    const char *name;
    // A function rather than the text itself, so that a text of several MiB exists only while its
    // case runs.
    std::function<QByteArray()> text;
};

TEST(PtxLineIndexTest, OffsetsCountsAndLongLinesMatchAPlainWalk)
{
    const IndexCase cases[] = {
        {"empty file", [] { return QByteArray(); }},
        {"short lines over three chunks", [] {
             QByteArray t;
             fillTo(t, 2 * kMiB + 1234);
             return t;
         }},
        {"no line end after the last line", [] {
             QByteArray t;
             fillTo(t, kMiB + 100);
             return t + "1 2 3";
         }},
        {"line end as the last byte of a chunk", [] {
             QByteArray t;
             fillTo(t, kMiB);
             fillTo(t, kMiB + 500, 2);
             return t;
         }},
        {"line end as the first byte of a chunk", [] {
             QByteArray t;
             fillTo(t, kMiB - 10);
             // The fill stops at kMiB - 10 and these ten bytes reach the edge. The lone "\n" added
             // next is therefore byte kMiB, a blank line that begins and ends on the first byte of
             // the second chunk.
             t += QByteArray(9, 'z') + "\n";
             t += "\n";
             fillTo(t, 2 * kMiB + 7, 3);
             return t;
         }},
        {"\"\\r\\n\" split by a chunk edge", [] {
             QByteArray t;
             fillTo(t, kMiB - 20);
             // 19 letters and the "\r" fill the first chunk to its last byte, so the "\n" that
             // belongs to the "\r" is the first byte of the second.
             t += QByteArray(19, 'z') + "\r";
             t += "\n1 2 3\r\n4 5 6\r\n";
             return t;
         }},
        {"line of the longest length across a chunk edge", [] {
             QByteArray t;
             fillTo(t, kMiB - 1000);
             return t + line(kMax) + "1 2\n";
         }},
        {"line one longer across a chunk edge", [] {
             QByteArray t;
             fillTo(t, kMiB - 1000);
             return t + line(kMax + 1) + "1 2\n";
         }},
        {"the longest length with its \"\\r\" counted", [] {
             QByteArray t;
             fillTo(t, 5000);
             // This line measures kMax - 1 + 1 = kMax with its "\r" and is still allowed. The next
             // measures kMax + 1 and is the one to be reported.
             t += QByteArray(kMax - 1, 'y') + "\r\n";
             t += QByteArray(kMax, 'y') + "\r\n";
             fillTo(t, kMiB + 5000, 4);
             return t;
         }},
        {"two long lines inside a chunk, the first reported", [] {
             QByteArray t;
             fillTo(t, 300000);
             t += line(kMax + 1);
             fillTo(t, 600000, 5);
             t += line(3 * kMax);
             return t;
         }},
        {"long line in a later chunk only", [] {
             QByteArray t;
             fillTo(t, kMiB + 300000);
             t += line(kMax + 10);
             fillTo(t, 2 * kMiB + 300000, 6);
             return t;
         }},
        {"long last line without line end", [] {
             QByteArray t;
             fillTo(t, kMiB - 50);
             return t + QByteArray(kMax + 1, 'y');
         }},
        {"a whole chunk inside one line", [] {
             QByteArray t;
             fillTo(t, 1000);
             t += line(int(kMiB + kMiB / 2));
             fillTo(t, 3 * kMiB, 7);
             return t;
         }},
        {"no line end at all", [] { return QByteArray(int(kMiB + 10), 'y'); }},
        {"blank lines only", [] { return QByteArray(int(kMiB + 3), '\n'); }},
    };
    const QString folder = kvtest::makeTempDir("ptxindex");
    for (const IndexCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray text = c.text();
        const QString path = folder + QStringLiteral("/lines.txt");
        {
            // The inner block closes the file before the index opens it, so that no bytes are left
            // in the write buffer. Truncate drops what a longer text of an earlier case left under
            // the same path.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(text), text.size());
        }
        const Walk expected = walk(text);
        PtxLineIndex index;
        ASSERT_TRUE(index.build(path));
        ASSERT_TRUE(index.complete());
        EXPECT_EQ(index.size(), text.size());
        // This has to stop the test on a mismatch, since the loops below use the count to index
        // expected.starts.
        ASSERT_EQ(index.lines(), qint64(expected.starts.size()));
        EXPECT_EQ(index.firstLongLine(), expected.longLine);

        // Every line, and the one after the last, which begins at the end.
        std::vector<qint64> offsets;
        // lineOffsets takes line numbers and replaces each with its offset in the same vector. An
        // empty file has no lines, so the vector is just {1} and has to become {0}, the size of
        // the text.
        for (qint64 k = 1; k <= index.lines() + 1; ++k) {
            offsets.push_back(k);
        }
        ASSERT_TRUE(index.lineOffsets(offsets));
        for (size_t k = 0; k < expected.starts.size(); ++k) {
            ASSERT_EQ(offsets[k], expected.starts[k]) << "line " << k + 1;
        }
        EXPECT_EQ(offsets.back(), text.size());
        // Out of order, as asked.
        const qint64 middle = (index.lines() + 1) / 2 + 1;
        std::vector<qint64> some{index.lines() + 1, 1, middle};
        ASSERT_TRUE(index.lineOffsets(some));
        EXPECT_EQ(some[0], text.size());
        EXPECT_EQ(some[1], 0);
        EXPECT_EQ(some[2], middle <= index.lines() ? expected.starts[size_t(middle - 1)] : text.size());
        // Lines past the end are refused, not guessed.
        std::vector<qint64> beyond{index.lines() + 2};
        EXPECT_FALSE(index.lineOffsets(beyond));
    }
}

TEST(PtxLineIndexTest, AMissingFileDoesNotBuild)
{
    PtxLineIndex index;
    EXPECT_FALSE(index.build(kvtest::makeTempDir("ptxindex") + QStringLiteral("/missing.ptx")));
}

} // namespace

} // namespace kvt_ptx_PtxLineIndexTest
