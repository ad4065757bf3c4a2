#include "ptx/PtxSource.h"

#include "block/ScanLineBlock.h"
#include "container/ZrdTypes.h"
#include "ptx/PtxLineIndex.h"
#include "parallel/ParallelRun.h"
#include "platform/ProcessorCount.h"
#include "source/ScanSourceProperties.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>

#include <opencv2/core.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>

#include <pthread.h>
#ifdef __linux__
#include <sys/mman.h>
#endif
#include <new>
#include <system_error>
#include <thread>

// Everything here is also compiled into the PTX plug-in library, which links
// Qt Core and OpenCV core only: no symbol of the program may be used.

namespace {

constexpr int kMaxFields = 7;
using Fields = std::array<std::pair<const char *, const char *>, kMaxFields>;

// Splits a line at blanks and tabs. Returns the number of fields, or
// kMaxFields + 1 when there are more.
int splitFields(const char *b, const char *e, Fields &out)
{
    int n = 0;
    while (b < e) {
        while (b < e && (*b == ' ' || *b == '\t')) {
            ++b;
        }
        if (b == e) {
            break;
        }
        const char *start = b;
        while (b < e && *b != ' ' && *b != '\t') {
            ++b;
        }
        if (n == kMaxFields) {
            return kMaxFields + 1;
        }
        out[size_t(n++)] = {start, b};
    }
    return n;
}

// A whole field as a finite double ("+" allowed, which from_chars refuses).
bool toDouble(const char *b, const char *e, double &value)
{
    if (e - b > 1 && *b == '+' && b[1] != '-' && b[1] != '+') {
        ++b;
    }
    const std::from_chars_result r = std::from_chars(b, e, value);
    return r.ec == std::errc() && r.ptr == e && std::isfinite(value);
}

bool toInteger(const char *b, const char *e, qint64 &value)
{
    if (e - b > 1 && *b == '+' && b[1] != '-' && b[1] != '+') {
        ++b;
    }
    long long v = 0;
    const std::from_chars_result r = std::from_chars(b, e, v);
    value = v;
    return r.ec == std::errc() && r.ptr == e;
}

// Parses the blank-separated numbers of a point line in one pass. Returns 0
// with count set, or the 1-based number of the first field that is no
// finite number. count becomes kMaxFields + 1 for longer lines.
int parseNumbers(const char *p, const char *e, double *values, int &count)
{
    count = 0;
    for (;;) {
        while (p < e && (*p == ' ' || *p == '\t')) {
            ++p;
        }
        if (p == e) {
            return 0;
        }
        if (count == kMaxFields) {
            count = kMaxFields + 1;
            return 0;
        }
        const char *start = p;
        if (e - start > 1 && *start == '+' && start[1] != '-' && start[1] != '+') {
            ++start;
        }
        double v = 0;
        const std::from_chars_result r = std::from_chars(start, e, v);
        if (r.ec != std::errc() || (r.ptr != e && *r.ptr != ' ' && *r.ptr != '\t') || !std::isfinite(v)) {
            return count + 1;
        }
        values[count++] = v;
        p = r.ptr;
    }
}

bool isBlank(const char *b, const char *e)
{
    for (; b < e; ++b) {
        if (*b != ' ' && *b != '\t' && *b != '\r') {
            return false;
        }
    }
    return true;
}

// Columns of a block parsed in strips of this many, one line of a column
// after the other into a small row-major stage (which stays in the cache)
// and then row by row into the block: a row of a strip of doubles is one
// cache line, where writing a tall column straight into the block would
// touch a new line for every number.
constexpr int kStrip = 8;

// Rows of a stage's strip into columns j0 .. j0 + w - 1 of the block; W,
// when not 0, is w known at compile time, so that a full strip's row is
// copied in a few register moves.
template <size_t W, typename Stage, typename Grid>
void copyStrip(const Stage &st, bool color, Grid &block, int j0, size_t w = W)
{
    const size_t n = W ? W : w;
    const int rows = block.X.rows;
    for (int r = 0; r < rows; ++r) {
        const size_t from = size_t(r) * kStrip;
        std::memcpy(&block.X(r, j0), st.X.data() + from, n * sizeof(double));
        std::memcpy(&block.Y(r, j0), st.Y.data() + from, n * sizeof(double));
        std::memcpy(&block.Z(r, j0), st.Z.data() + from, n * sizeof(double));
        std::memcpy(&block.refl(r, j0), st.refl.data() + from, n);
        std::memcpy(&block.valid(r, j0), st.valid.data() + from, n);
        if (color) {
            std::memcpy(block.color.template ptr<uchar>(r) + 3 * j0, st.color.data() + 3 * from, 3 * n);
        }
    }
}

// Whether m's memory is held by no other matrix header than m.
bool heldOnlyBy(const cv::Mat &m)
{
    return m.u && __atomic_load_n(&m.u->refcount, __ATOMIC_ACQUIRE) == 1;
}

// Asks for the memory of m in large pages: the strips write every row of a
// block, a page of 4 KiB each, which small pages make a page-table walk per
// row and array.
void preferLargePages(const cv::Mat &m)
{
#ifdef MADV_HUGEPAGE
    const uintptr_t page = 4096;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(m.datastart) + page - 1) & ~(page - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(m.dataend) & ~(page - 1);
    if (end > begin) {
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
    }
#else
    Q_UNUSED(m);
#endif
}

QString readerError(PtxLineReader::Result result)
{
    switch (result) {
    case PtxLineReader::TooLong:
        return QStringLiteral("line longer than %1 characters").arg(PtxLineReader::maxLineLength);
    case PtxLineReader::ReadError:
        return QStringLiteral("read error");
    default:
        return QStringLiteral("file ends early");
    }
}

// Runs a read-ahead parse on its own thread. An exception leaving the
// thread would end the process: memory running out in the parse fails it at
// its first line instead, as a read error does.
template <typename Fault, typename Parse>
void parseAhead(bool &ok, Fault &fault, qint64 firstLine, Parse &&parse)
{
    try {
        ok = parse();
    } catch (...) {
        ok = false;
        fault.line = firstLine;
        fault.reason = QStringLiteral("out of memory");
        fault.noMemory = true;
    }
}

// Starts a read-ahead parse on a thread of its own; when the system refuses
// the thread (no thread or no address space left for its stack), the parse
// runs here at once.
template <typename Parse>
void startAhead(std::thread &thread, Parse parse)
{
    try {
        thread = std::thread([parse]() mutable {
            // Named for the system's thread lists.
            pthread_setname_np(pthread_self(), "ptx read-ahead");
            parse();
        });
    } catch (const std::system_error &) {
        parse();
    } catch (const std::bad_alloc &) {
        parse();
    }
}

void logFault(const QString &file, qint64 line, const QString &reason)
{
    qWarning().noquote() << QStringLiteral("PTX: %1 line %2: %3").arg(file).arg(line).arg(reason);
}

// Beyond any coordinate of a real scan position, in metres (the largest
// grid coordinates with zone prefixes stay below 1e8).
constexpr double kMaxPoseCoordinate = 1e9;

// Why a scan's motion (4 x 4, column vectors) cannot place a scan, or
// empty. Exports scale their units or one axis, so any 3 x 3 part is taken
// that keeps the scan a solid: only one that flattens it onto a plane, a
// line or a point (columns of no length, or lying in one plane) is refused.
QString poseFault(const cv::Mat &motion)
{
    if (!cv::checkRange(motion)) {
        return QStringLiteral("it holds a value that is not a number");
    }
    for (int k = 0; k < 3; ++k) {
        if (std::abs(motion.at<double>(k, 3)) > kMaxPoseCoordinate) {
            return QStringLiteral("the position %1 %2 %3 lies beyond any plausible coordinate")
                .arg(motion.at<double>(0, 3), 0, 'g', 6)
                .arg(motion.at<double>(1, 3), 0, 'g', 6)
                .arg(motion.at<double>(2, 3), 0, 'g', 6);
        }
    }
    const cv::Mat r = motion(cv::Rect(0, 0, 3, 3));
    // |det| over the product of the column lengths is 1 for orthogonal
    // columns and 0 for columns in one plane (Hadamard's inequality).
    const double lengths = cv::norm(r.col(0)) * cv::norm(r.col(1)) * cv::norm(r.col(2));
    const double det = cv::determinant(r);
    const bool solid = lengths > 0 && std::isfinite(det / lengths) && std::abs(det) / lengths >= 1e-6;
    return solid ? QString() : QStringLiteral("its rotation part flattens the scan (no volume: zero, or axes in one plane)");
}

} // namespace

PtxSource::PtxSource() = default;

PtxSource::Cursor::~Cursor()
{
    if (ahead.thread.joinable()) {
        ahead.thread.join();
    }
}

PtxSource::~PtxSource() = default;

void PtxSource::setManager(std::shared_ptr<ScanReaderPlugInManager> m)
{
    QMutexLocker lock(&mutex);
    manager = std::move(m);
}

void PtxSource::setProperties(std::shared_ptr<ScanSourceProperties> p)
{
    QMutexLocker lock(&mutex);
    properties = std::move(p);
}

QString PtxSource::getDescription()
{
    return QStringLiteral("PTX Files");
}

void PtxSource::start()
{
    QMutexLocker lock(&mutex);
    cursor.reset();
}

QStringList PtxSource::getExtensions()
{
    return {QStringLiteral("ptx")};
}

QString PtxSource::getName()
{
    return QStringLiteral("PTX Reader");
}

bool PtxSource::isAvailable(int scan)
{
    QMutexLocker lock(&mutex);
    // Every PTX scan carries its scanner position and transform.
    return scan == -1 || valid(scan);
}

void PtxSource::setFirstBlockAtOpen(bool on)
{
    QMutexLocker lock(&mutex);
    firstBlockAtOpen = on;
}

int PtxSource::openFiles(const QStringList &files)
{
    QMutexLocker lock(&mutex);
    cursor.reset();
    scans.clear();
    scanMotions.clear();
    QVector<Scan> found;
    for (const QString &file : files) {
        if (!scanFile(file, found)) {
            cursor.reset();
            return OPEN_FAILED;
        }
    }
    if (found.isEmpty()) {
        qWarning().noquote() << QStringLiteral("PTX: no input file");
        return OPEN_FAILED;
    }
    scans = found;
    for (int i = 0; i < scans.size(); ++i) {
        scanMotions.insert(i, scans[i].motion);
    }
    return OPEN_OK;
}

bool PtxSource::scanFile(const QString &path, QVector<Scan> &out)
{
    PtxLineReader reader;
    if (!reader.open(path)) {
        qWarning().noquote() << QStringLiteral("PTX: can not open %1: %2").arg(path, reader.errorString());
        return false;
    }
    const int first = out.size();
    PtxLineIndex index;
    bool indexed = false;
    qint64 line = 0; // number of the line read last
    const char *b = nullptr;
    const char *e = nullptr;
    Fields f;

    // The next line, which must exist.
    auto nextLine = [&](const char *what) {
        const PtxLineReader::Result r = reader.next(b, e);
        ++line;
        if (r != PtxLineReader::Line) {
            logFault(path, line, r == PtxLineReader::End ? QStringLiteral("file ends before %1").arg(QLatin1String(what))
                                                         : readerError(r));
            return false;
        }
        return true;
    };
    // A header line of exactly count numbers.
    auto numbers = [&](int count, double *values, const char *what) {
        if (!nextLine(what)) {
            return false;
        }
        const int n = splitFields(b, e, f);
        if (n != count) {
            logFault(path, line, QStringLiteral("%1: %2 fields instead of %3").arg(QLatin1String(what)).arg(n).arg(count));
            return false;
        }
        for (int k = 0; k < count; ++k) {
            if (!toDouble(f[size_t(k)].first, f[size_t(k)].second, values[k])) {
                logFault(path, line, QStringLiteral("%1: field %2 is no number").arg(QLatin1String(what)).arg(k + 1));
                return false;
            }
        }
        return true;
    };
    auto count = [&](qint64 &value, const char *what) {
        if (!nextLine(what)) {
            return false;
        }
        const int n = splitFields(b, e, f);
        if (n != 1 || !toInteger(f[0].first, f[0].second, value)) {
            logFault(path, line, QStringLiteral("%1 is no integer").arg(QLatin1String(what)));
            return false;
        }
        if (value < 1 || value > maxCells) {
            logFault(path, line, QStringLiteral("%1 %2 out of range").arg(QLatin1String(what)).arg(value));
            return false;
        }
        return true;
    };

    for (;;) {
        // Blank lines may separate scans and end the file.
        PtxLineReader::Result r;
        do {
            r = reader.next(b, e);
            ++line;
        } while (r == PtxLineReader::Line && isBlank(b, e));
        if (r == PtxLineReader::End) {
            break;
        }
        if (r != PtxLineReader::Line) {
            logFault(path, line, readerError(r));
            return false;
        }
        Scan scan;
        scan.file = path;
        qint64 cols = 0;
        qint64 rows = 0;
        const int n = splitFields(b, e, f);
        if (n != 1 || !toInteger(f[0].first, f[0].second, cols)) {
            logFault(path, line, QStringLiteral("column count is no integer"));
            return false;
        }
        if (cols < 1 || cols > maxCells) {
            logFault(path, line, QStringLiteral("column count %1 out of range").arg(cols));
            return false;
        }
        if (!count(rows, "row count")) {
            return false;
        }
        if (cols * rows > maxCells || rows > zrd::kMaxBlockSamples) {
            logFault(path, line, QStringLiteral("scan of %1 x %2 cells is too large").arg(cols).arg(rows));
            return false;
        }
        double ignored[3];
        if (!numbers(3, ignored, "scanner position")) {
            return false;
        }
        for (int axis = 0; axis < 3; ++axis) {
            if (!numbers(3, ignored, "scanner axis")) {
                return false;
            }
        }
        cv::Mat motion(4, 4, CV_64F);
        for (int row = 0; row < 4; ++row) {
            double t[4];
            if (!numbers(4, t, "transform")) {
                return false;
            }
            // Written for row vectors: row i of the file is column i of the
            // motion.
            for (int k = 0; k < 4; ++k) {
                motion.at<double>(k, row) = t[k];
            }
        }
        const QString fault = poseFault(motion);
        if (!fault.isEmpty()) {
            logFault(path, line, QStringLiteral("the transform of scan %1 of the file cannot place it: %2")
                                     .arg(out.size() - first + 1)
                                     .arg(fault));
            return false;
        }
        scan.motion = motion;
        scan.cols = int(cols);
        scan.rows = int(rows);
        scan.dataOffset = reader.offset();
        scan.dataLine = line + 1;
        // The first point line tells whether the scan has colour; all of it
        // is checked again when the blocks are read.
        if (!nextLine("the first point")) {
            return false;
        }
        scan.fields = splitFields(b, e, f);
        if (scan.fields != 4 && scan.fields != 7) {
            logFault(path, line, QStringLiteral("%1 fields instead of 4 or 7").arg(scan.fields));
            return false;
        }
        if (firstBlockAtOpen && out.isEmpty()) {
            startFirstBlock(scan, reader.size());
        }
        // The rest of the point lines are counted on all cores (once for
        // the file, when its first scan's points are reached) instead of
        // being walked here; their fields are checked when the blocks are
        // read. Faults are reported in the order one walk through the file
        // meets them: a line too long, a read error, the file ending early.
        if (!indexed) {
            if (!index.build(path)) {
                logFault(path, line + 1, readerError(PtxLineReader::ReadError));
                return false;
            }
            indexed = true;
        }
        const qint64 want = cols * rows;
        const qint64 last = scan.dataLine + want - 1; // the scan's last point line
        const qint64 longLine = index.firstLongLine();
        if (longLine > scan.dataLine && longLine <= last) {
            logFault(path, longLine, readerError(PtxLineReader::TooLong));
            return false;
        }
        if (!index.complete() && index.readableLines() < last) {
            logFault(path, index.readableLines() + 1, readerError(PtxLineReader::ReadError));
            return false;
        }
        if (index.lines() < last) {
            const qint64 present = index.lines() - scan.dataLine + 1;
            logFault(path, index.lines() + 1,
                     QStringLiteral("scan ends after %1 of %2 point lines").arg(present).arg(want));
            return false;
        }
        // Where every stride-th column begins (its lines follow each other
        // in "cr" order), and where the file goes on after the scan; the
        // notes grow with the lines found, never with what the header
        // claims, which the count above has checked.
        scan.stride = int(std::max<qint64>(1, 4096 / rows));
        std::vector<qint64> notes;
        notes.reserve(size_t((cols + scan.stride - 1) / scan.stride + 1));
        for (qint64 j = 0; j < cols; j += scan.stride) {
            notes.push_back(scan.dataLine + j * rows);
        }
        notes.push_back(last + 1);
        if (!index.lineOffsets(notes) || notes.front() != scan.dataOffset || !reader.seek(notes.back())) {
            // The file changed under the reader or could not be read again.
            logFault(path, scan.dataLine, readerError(PtxLineReader::ReadError));
            return false;
        }
        notes.pop_back();
        scan.columnStart = std::move(notes);
        line = last;
        if (out.isEmpty() && cursor && cursor->fresh && cursor->early) {
            finishFirstBlock(scan);
        }
        out.append(scan);
    }
    if (out.size() == first) {
        logFault(path, line, QStringLiteral("no scan in the file"));
        return false;
    }
    const QString base = QFileInfo(path).completeBaseName();
    const int inFile = out.size() - first;
    for (int i = first; i < out.size(); ++i) {
        out[i].name = inFile == 1 ? base : QStringLiteral("%1_%2").arg(base).arg(i - first + 1);
    }
    return true;
}

int PtxSource::getScanCount()
{
    QMutexLocker lock(&mutex);
    return scans.size();
}

void PtxSource::getScanIds(QList<int> &ids)
{
    QMutexLocker lock(&mutex);
    ids.clear();
    for (int i = 0; i < scans.size(); ++i) {
        ids.append(i);
    }
}

QString PtxSource::getScanName(int scan)
{
    QMutexLocker lock(&mutex);
    return valid(scan) ? scans[scan].name : QString();
}

int PtxSource::openScan(int scan)
{
    QMutexLocker lock(&mutex);
    if (!valid(scan)) {
        return OPEN_SCAN_SKIP;
    }
    // A cursor made by openFiles has delivered nothing yet: its first
    // block is the one a new cursor would read first.
    if (!cursor || !cursor->fresh || cursor->scan != scan) {
        cursor.reset();
    }
    return 0;
}

void PtxSource::closeScan(int scan)
{
    QMutexLocker lock(&mutex);
    if (cursor && cursor->scan == scan) {
        cursor.reset();
    }
}

bool PtxSource::hasReflectance(int scan)
{
    QMutexLocker lock(&mutex);
    return scan == -1 ? !scans.isEmpty() : valid(scan);
}

bool PtxSource::hasColor(int scan)
{
    QMutexLocker lock(&mutex);
    if (scan == -1) {
        return std::any_of(scans.begin(), scans.end(), [](const Scan &s) { return s.fields == 7; });
    }
    return valid(scan) && scans[scan].fields == 7;
}

bool PtxSource::isScanEnabled(int scan)
{
    QMutexLocker lock(&mutex);
    return valid(scan);
}

void PtxSource::getScanSize(int scan, int &rows, int &cols)
{
    QMutexLocker lock(&mutex);
    rows = valid(scan) ? scans[scan].rows : 0;
    cols = valid(scan) ? scans[scan].cols : 0;
}

void PtxSource::getScanMotion(int scan, cv::Mat &motion)
{
    QMutexLocker lock(&mutex);
    motion = valid(scan) ? scans[scan].motion.clone() : cv::Mat::eye(4, 4, CV_64F);
}

bool PtxSource::rowOrder() const
{
    if (!properties) {
        return false;
    }
    const QString order = properties->value(QStringLiteral("ssp_ptx_order")).toString().trimmed().toLower();
    return order == QLatin1String("rc");
}

int PtxSource::blockColumns(int rows) const
{
    int cols = 512;
    if (properties && properties->contains(QStringLiteral("ssp_blockCols"))) {
        const int wanted = properties->value(QStringLiteral("ssp_blockCols")).toInt();
        if (wanted > 0) {
            cols = wanted;
        }
    }
    // A block must stay within what a container reader accepts.
    const qint64 most = std::max<qint64>(1, zrd::kMaxBlockSamples / std::max(1, rows));
    return int(std::min<qint64>(cols, most));
}

bool PtxSource::startCursor(int scan)
{
    const Scan &s = scans[scan];
    cursor = std::make_unique<Cursor>();
    cursor->scan = scan;
    cursor->rowOrder = rowOrder();
    if (!cursor->reader.open(s.file)) {
        qWarning().noquote() << QStringLiteral("PTX: can not open %1: %2").arg(s.file, cursor->reader.errorString());
        return false;
    }
    if (!cursor->rowOrder) {
        cursor->offset = s.dataOffset;
        return true;
    }
    // Row order: find where each row's lines begin, so that every block can
    // take its columns from each row without reading the scan twice.
    PtxLineReader &reader = cursor->reader;
    cursor->rowNext.resize(size_t(s.rows));
    if (!reader.seek(s.dataOffset)) {
        logFault(s.file, s.dataLine, QStringLiteral("read error"));
        return false;
    }
    for (int k = 0; k < s.rows; ++k) {
        cursor->rowNext[size_t(k)] = reader.offset();
        qint64 skipped = 0;
        const PtxLineReader::Result r = reader.skip(s.cols, skipped);
        if (skipped < s.cols) {
            logFault(s.file, s.dataLine + qint64(k) * s.cols + skipped, readerError(r));
            return false;
        }
    }
    // Each block reads one stretch of every row: read about that much.
    const double perLine = double(reader.offset() - s.dataOffset) / (double(s.rows) * s.cols);
    const int n = std::min(blockColumns(s.rows), s.cols);
    reader.setChunkSize(int(std::min(double(1 << 20), perLine * n + 1024.0)));
    return true;
}

void PtxSource::startFirstBlock(const Scan &s, qint64 fileSize)
{
    if (rowOrder()) {
        return;
    }
    const int n = std::min(blockColumns(s.rows), s.cols);
    // Nothing the file cannot hold is asked for before the lines are
    // counted: a point line takes at least 8 bytes ("0 0 0 0" and its end).
    if ((fileSize - s.dataOffset) / 8 < qint64(n) * s.rows) {
        return;
    }
    auto c = std::make_unique<Cursor>();
    c->scan = 0;
    c->fresh = true;
    if (!c->reader.open(s.file)) {
        return;
    }
    c->offset = s.dataOffset;
    // No column starts are noted yet: the block is read as one piece, on
    // one core, beside the threads counting the lines.
    c->early = std::make_unique<Scan>(s);
    c->next = takeGrid(s, n, Grid());
    // The stages of every thread that reads the block's rest, made here as
    // a first read on this thread would make them.
    makeStages(s, size_t(qvplatform::usableProcessorCount()), c->stages);
    Ahead &ahead = c->ahead;
    ahead.col = 0;
    ahead.count = n;
    ahead.ok = false;
    ahead.done = 0;
    Cursor *cp = c.get();
    startAhead(ahead.thread, [cp, n]() {
        Ahead &a = cp->ahead;
        parseAhead(a.ok, a.fault, cp->early->dataLine, [&] {
            return readColumns(*cp->early, 0, n, cp->early->dataOffset, cp->next, a.end, a.fault, cp->stages,
                               &a.limit, &a.done);
        });
    });
    cursor = std::move(c);
}

void PtxSource::finishFirstBlock(const Scan &s)
{
    Cursor &c = *cursor;
    Ahead &ahead = c.ahead;
    ahead.limit = 0;
    if (ahead.thread.joinable()) {
        ahead.thread.join();
    }
    c.early->columnStart = s.columnStart;
    c.early->stride = s.stride;
    const int done = ahead.done;
    const int n = ahead.count;
    if (!ahead.ok || done >= n) {
        // Whole, or failed at the fault it keeps for the first read.
        return;
    }
    // Columns done .. n - 1 of the same grid, parsed on from where the
    // single piece stopped.
    Grid rest;
    rest.X = c.next.X.colRange(done, n);
    rest.Y = c.next.Y.colRange(done, n);
    rest.Z = c.next.Z.colRange(done, n);
    rest.refl = c.next.refl.colRange(done, n);
    rest.valid = c.next.valid.colRange(done, n);
    if (!c.next.color.empty()) {
        rest.color = c.next.color.colRange(done, n);
    }
    ahead.ok = false;
    Cursor *cp = &c;
    startAhead(ahead.thread, [cp, rest, done, n, start = ahead.end]() mutable {
        Ahead &a = cp->ahead;
        parseAhead(a.ok, a.fault, cp->early->dataLine + qint64(done) * cp->early->rows, [&] {
            return readColumns(*cp->early, done, n - done, start, rest, a.end, a.fault, cp->stages);
        });
    });
}

bool PtxSource::readLines(const Scan &s, PtxLineReader &reader, int count, qint64 firstLine, const Sink &sink,
                          std::ptrdiff_t index, std::ptrdiff_t step, Fault &fault)
{
    const char *b = nullptr;
    const char *e = nullptr;
    double v[kMaxFields];
    for (int k = 0; k < count; ++k, index += step) {
        const PtxLineReader::Result r = reader.next(b, e);
        if (r != PtxLineReader::Line) {
            fault = {firstLine + k, readerError(r)};
            return false;
        }
        int n = 0;
        const int bad = parseNumbers(b, e, v, n);
        if (bad) {
            fault = {firstLine + k, QStringLiteral("field %1 is no number").arg(bad)};
            return false;
        }
        if (n != s.fields) {
            fault = {firstLine + k, QStringLiteral("%1 fields instead of %2").arg(n).arg(s.fields)};
            return false;
        }
        // No measured point lies farther out than a scan position may: kept,
        // such a point would place the scan there, or pass the container's
        // coordinates.
        if (std::abs(v[0]) > kMaxPoseCoordinate || std::abs(v[1]) > kMaxPoseCoordinate ||
            std::abs(v[2]) > kMaxPoseCoordinate) {
            fault = {firstLine + k, QStringLiteral("the point lies more than 1e9 m from the origin")};
            return false;
        }
        sink.X[index] = v[0];
        sink.Y[index] = v[1];
        sink.Z[index] = v[2];
        sink.valid[index] = (v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0) ? 0 : 1;
        sink.refl[index] = uchar(std::lround(std::clamp(v[3], 0.0, 1.0) * 255.0));
        if (n == 7) {
            auto channel = [](double c) { return uchar(std::lround(std::clamp(c, 0.0, 255.0))); };
            uchar *bgr = sink.color + 3 * index;
            bgr[0] = channel(v[6]);
            bgr[1] = channel(v[5]);
            bgr[2] = channel(v[4]);
        }
    }
    return true;
}

bool PtxSource::readColumns(const Scan &s, int c0, int n, qint64 start, Grid &block, qint64 &end, Fault &fault,
                            std::vector<std::unique_ptr<Stage>> &stages, const std::atomic<int> *limit, int *done)
{
    // Pieces of the block's columns, each beginning where a noted column
    // does (the first where the block does), read on all cores.
    struct Piece
    {
        int first = 0; // block columns first .. last - 1
        int last = 0;
        qint64 offset = 0;
        qint64 end = 0;
        bool ok = true;
        Fault fault;
    };
    std::vector<Piece> pieces;
    pieces.push_back({0, n, start, 0, true, {}});
    const int threads = qvplatform::usableProcessorCount();
    const int wanted = std::max(1, n / std::max(1, 2 * threads));
    for (int j = 1; j < n; ++j) {
        const int col = c0 + j;
        if (col % s.stride != 0 || j - pieces.back().first < wanted) {
            continue;
        }
        const size_t note = size_t(col / s.stride);
        if (note >= s.columnStart.size()) {
            break;
        }
        pieces.back().last = j;
        pieces.push_back({j, n, s.columnStart[note], 0, true, {}});
    }
    const bool color = s.fields == 7;
    const size_t rows = size_t(s.rows);
    const size_t workers = std::min(pieces.size(), size_t(threads));
    makeStages(s, workers, stages);
    std::atomic<size_t> nextPiece{0};
    auto work = [&](size_t worker) {
        Stage &st = *stages[worker];
        const Sink stage{st.X.data(), st.Y.data(), st.Z.data(), st.refl.data(), st.valid.data(),
                         color ? st.color.data() : nullptr};
        for (size_t p = nextPiece.fetch_add(1); p < pieces.size(); p = nextPiece.fetch_add(1)) {
            Piece &piece = pieces[p];
            PtxLineReader &reader = st.reader;
            // Small reads: the pieces of all cores are read at once.
            reader.setChunkSize(1 << 18);
            if (!reader.open(s.file) || !reader.seek(piece.offset)) {
                piece.ok = false;
                piece.fault = {s.dataLine + qint64(c0 + piece.first) * s.rows, QStringLiteral("read error")};
                continue;
            }
            for (int j0 = piece.first; piece.ok && j0 < piece.last;) {
                if (limit && j0 >= limit->load(std::memory_order_relaxed)) {
                    piece.last = j0;
                    break;
                }
                // Strips end on multiples of kStrip, so that their rows
                // begin on the same cache line boundaries as the block's.
                const int j1 = std::min(piece.last, (j0 / kStrip + 1) * kStrip);
                // Column j: its lines follow each other, lowest cell (last
                // row) first.
                for (int j = j0; piece.ok && j < j1; ++j) {
                    piece.ok = readLines(s, reader, s.rows, s.dataLine + qint64(c0 + j) * s.rows, stage,
                                         std::ptrdiff_t(rows - 1) * kStrip + (j - j0), -kStrip, piece.fault);
                }
                if (!piece.ok) {
                    break;
                }
                const size_t w = size_t(j1 - j0);
                if (w == kStrip) {
                    copyStrip<kStrip>(st, color, block, j0);
                } else {
                    copyStrip<0>(st, color, block, j0, w);
                }
                j0 = j1;
            }
            piece.end = reader.offset();
        }
    };
    // Plain threads: a pool that waits actively would take cores from the
    // writer coding the block before.
    cv::parallelRun(int(workers), [&](int, int t) { work(size_t(t)); });
    for (const Piece &piece : pieces) {
        if (!piece.ok) {
            // The first fault in the file, as one pass would have met it.
            fault = piece.fault;
            return false;
        }
    }
    end = pieces.back().end;
    if (done) {
        *done = pieces.back().last;
    }
    return true;
}

void PtxSource::makeStages(const Scan &s, size_t workers, std::vector<std::unique_ptr<Stage>> &stages)
{
    const size_t strip = size_t(s.rows) * kStrip;
    while (stages.size() < workers) {
        stages.push_back(std::make_unique<Stage>());
    }
    for (size_t w = 0; w < workers; ++w) {
        // The stage of one strip: row r of the strip at r * kStrip.
        Stage &st = *stages[w];
        for (std::vector<double> *v : {&st.X, &st.Y, &st.Z}) {
            v->resize(strip);
        }
        st.refl.resize(strip);
        st.valid.resize(strip);
        st.color.resize(s.fields == 7 ? 3 * strip : 0);
    }
}

PtxSource::Grid PtxSource::takeGrid(const Scan &s, int n, Grid spare)
{
    const bool color = s.fields == 7;
    const bool free = heldOnlyBy(spare.X) && heldOnlyBy(spare.Y) && heldOnlyBy(spare.Z) &&
                      heldOnlyBy(spare.refl) && heldOnlyBy(spare.valid) &&
                      (!color || heldOnlyBy(spare.color));
    if (free && spare.X.rows == s.rows && spare.X.cols == n && (!color || spare.color.cols == n)) {
        if (!color) {
            spare.color.release();
        }
        return spare;
    }
    spare = Grid();
    Grid grid;
    grid.X.create(s.rows, n);
    grid.Y.create(s.rows, n);
    grid.Z.create(s.rows, n);
    grid.refl.create(s.rows, n);
    grid.valid.create(s.rows, n);
    if (color) {
        grid.color.create(s.rows, n);
    }
    preferLargePages(grid.X);
    preferLargePages(grid.Y);
    preferLargePages(grid.Z);
    return grid;
}

int PtxSource::readBlock(int scan, std::shared_ptr<zrd::ScanLineBlock> &block)
{
    QMutexLocker lock(&mutex);
    if (!valid(scan) || !block) {
        block.reset();
        return READ_END;
    }
    if (cursor && cursor->fresh) {
        // The block parsed at open serves the first block of its scan in
        // the order asked for then.
        cursor->fresh = false;
        if (cursor->scan != scan || rowOrder()) {
            cursor.reset();
        }
    }
    if (!cursor || cursor->scan != scan) {
        if (!startCursor(scan)) {
            cursor.reset();
            block.reset();
            return READ_FAILED;
        }
    }
    const Scan &s = scans.at(scan);
    Cursor &c = *cursor;
    if (c.nextCol < 0) {
        // An earlier block of this scan failed: the rest is not offered as
        // if the scan ended there.
        block.reset();
        return READ_FAILED;
    }
    if (c.nextCol >= s.cols) {
        block.reset();
        return READ_END;
    }
    const int c0 = c.nextCol;
    const int n = std::min(blockColumns(s.rows), s.cols - c0);
    zrd::ScanLineBlock &out = *block;
    out.startRow = 0;
    out.endRow = s.rows - 1;
    out.startCol = c0;
    out.endCol = c0 + n - 1;
    out.scanId = scan;
    out.scanName = s.name;
    out.scanRows = s.rows;
    out.scanCols = s.cols;
    out.sourceType = getType();
    out.organised = true;
    out.motion = s.motion.clone();
    out.lastBlock = c0 + n == s.cols;

    bool ok = true;
    bool noMemory = false;
    if (!c.rowOrder) {
        Fault fault;
        qint64 end = 0;
        Ahead &ahead = c.ahead;
        if (ahead.thread.joinable()) {
            ahead.thread.join();
        }
        // The grid of the block before, free for the block after this one
        // once the caller has let go of it.
        Grid spare = std::move(c.handed);
        c.handed = Grid();
        Grid grid;
        if (ahead.col == c0 && ahead.count == n) {
            // Parsed while the caller worked on the block before.
            grid = std::move(c.next);
            ok = ahead.ok;
            end = ahead.end;
            fault = ahead.fault;
        } else {
            c.next = Grid();
            grid = takeGrid(s, n, std::move(spare));
            spare = Grid();
            ok = readColumns(s, c0, n, c.offset, grid, end, fault, c.stages);
        }
        c.next = Grid();
        ahead.col = -1;
        if (ok) {
            c.offset = end;
            out.X = grid.X;
            out.Y = grid.Y;
            out.Z = grid.Z;
            out.refl = grid.refl;
            out.valid = grid.valid;
            out.color = grid.color;
            // The next block's columns, parsed while this one is used.
            const int next = c0 + n;
            if (next < s.cols) {
                c.handed = std::move(grid);
                const int count = std::min(blockColumns(s.rows), s.cols - next);
                c.next = takeGrid(s, count, std::move(spare));
                ahead.col = next;
                ahead.count = count;
                ahead.ok = false;
                // The scan stays in place meanwhile: it changes only after
                // the cursor, which waits for this parse, is gone.
                startAhead(ahead.thread, [&ahead, &c, scanOf = &s, next, count, start = end]() {
                    parseAhead(ahead.ok, ahead.fault, scanOf->dataLine + qint64(next) * scanOf->rows, [&] {
                        return readColumns(*scanOf, next, count, start, c.next, ahead.end, ahead.fault, c.stages);
                    });
                });
            }
        } else {
            logFault(s.file, fault.line, QStringLiteral("%1 (scan \"%2\")").arg(fault.reason, s.name));
            noMemory = fault.noMemory;
        }
    } else {
        out.X.create(s.rows, n);
        out.Y.create(s.rows, n);
        out.Z.create(s.rows, n);
        out.refl.create(s.rows, n);
        out.valid.create(s.rows, n);
        if (s.fields == 7) {
            out.color.create(s.rows, n);
        } else {
            out.color.release();
        }
        const Sink sink{out.X[0],    out.Y[0],     out.Z[0],
                        out.refl[0], out.valid[0], s.fields == 7 ? out.color.ptr<uchar>(0) : nullptr};
        // Row k from the bottom: its cells c0 .. c0 + n - 1.
        for (int k = 0; ok && k < s.rows; ++k) {
            const qint64 line = s.dataLine + qint64(k) * s.cols + c0;
            if (!c.reader.seek(c.rowNext[size_t(k)])) {
                logFault(s.file, line, QStringLiteral("read error"));
                ok = false;
                break;
            }
            Fault fault;
            ok = readLines(s, c.reader, n, line, sink, std::ptrdiff_t(s.rows - 1 - k) * n, 1, fault);
            if (!ok) {
                logFault(s.file, fault.line, QStringLiteral("%1 (scan \"%2\")").arg(fault.reason, s.name));
            }
            c.rowNext[size_t(k)] = c.reader.offset();
        }
    }
    if (!ok) {
        c.nextCol = -1;
        block.reset();
        return noMemory ? READ_NO_MEMORY : READ_FAILED;
    }
    c.nextCol = c0 + n;
    return 0;
}
