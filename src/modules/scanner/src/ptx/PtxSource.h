#pragma once

#include "ptx/PtxLineReader.h"
#include "reader/ScanSource.h"

#include <QMutex>
#include <QString>
#include <QVector>

#include <atomic>
#include <climits>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

// Scan source over PTX files, the text export of structured terrestrial
// scans. A file holds one or more scans, each a header
//
//     <columns>
//     <rows>
//     <scanner position x y z>
//     <three axis lines x y z>
//     <4 x 4 transform in four lines, translation in the fourth>
//
// followed by columns x rows lines "x y z intensity [r g b]". "0 0 0" is a
// cell without return; intensity 0..1 becomes 0..255.
//
// Grid: the transform is written for row vectors, so its transpose is the
// scan's motion. With "ssp_ptx_order" "cr" (default) the lines of a column
// follow each other, each column from its lowest cell upwards; with "rc" the
// lines of a row follow each other, lowest row first. Row 0 of the delivered
// grid is the panorama's top.
//
// openFiles reads every file once (headers parsed, point lines counted on
// all cores, where columns begin noted, see PtxLineIndex); readBlock parses
// and checks each point line, the columns of a block on all cores. Blocks
// span all rows and at most "ssp_blockCols" columns; a scan is never held
// in memory as a whole. Faults are logged with file and line and fail the
// call.
//
// In "cr" order the columns of the next block are parsed in the background
// while the caller works on the block just delivered (a writer coding it).
// The memory of a block the caller has let go of is taken for the block
// after next, so that a scan read block by block holds two blocks and
// touches no fresh memory after its first two. Closing or changing the scan
// waits for that parse.
//
// The members are guarded by one mutex: the plug-in object is shared between
// tasks.
class PtxSource : public ScanSource
{
public:
    // readBlock: the file does not hold what its header promised.
    static constexpr int READ_FAILED = 2;
    // openFiles: a file could not be read or is no valid PTX file.
    static constexpr int OPEN_FAILED = 2;

    PtxSource();
    ~PtxSource() override;

    void setManager(std::shared_ptr<ScanReaderPlugInManager> manager) override;
    void setProperties(std::shared_ptr<ScanSourceProperties> properties) override;
    bool isReader() override { return true; }
    QString getDescription() override;
    int getType() override { return 2; } // "ptx"
    int isMultiImportAvailable() override { return 1; }
    void start() override;
    QStringList getExtensions() override;
    QString getName() override;
    bool isAvailable(int scan) override;

    int openFiles(const QStringList &files) override;
    int getScanCount() override;
    void getScanIds(QList<int> &ids) override;
    QString getScanName(int scan) override;
    int openScan(int scan) override;
    void closeScan(int scan) override;
    bool hasReflectance(int scan) override;
    bool hasColor(int scan) override;
    bool isScanEnabled(int scan) override;
    void getScanSize(int scan, int &rows, int &cols) override;
    int readBlock(int scan, std::shared_ptr<zrd::ScanLineBlock> &block) override;
    void getScanMotion(int scan, cv::Mat &motion) override;

    // Largest rows x columns of one scan.
    static constexpr qint64 maxCells = 0x7FFFFFFF;

    // For a caller that reads the scans it opens (the converter): openFiles
    // then parses the first block of the first scan ("cr" order) while it
    // counts the lines of the file, and the first readBlock of that scan
    // takes it. Off by default: a caller that only lists the scans would
    // pay for a block it never reads.
    void setFirstBlockAtOpen(bool on);

private:
    struct Scan
    {
        QString file;
        QString name;
        int rows = 0;
        int cols = 0;
        cv::Mat motion;      // 4 x 4, 64-bit float, column-vector form
        qint64 dataOffset = 0; // byte offset of the first point line
        qint64 dataLine = 0;   // its line number (1-based)
        int fields = 4;        // 4, or 7 with colour
        // "cr": byte offset of the first line of every stride-th column,
        // where stride keeps them thousands of lines apart.
        std::vector<qint64> columnStart;
        int stride = 1;
    };

    // The first line that could not be taken into a block, and why.
    struct Fault
    {
        qint64 line = 0;
        QString reason;
        bool noMemory = false; // the reason is memory that ran out
    };

    // The matrices of a block (headers sharing the block's data).
    struct Grid
    {
        cv::Mat_<double> X, Y, Z;
        cv::Mat_<uchar> refl, valid;
        cv::Mat_<cv::Vec3b> color;
    };

    // Where readLines puts the values of a line: cell index i of each array
    // (colour three bytes a cell, blue first; null without colour).
    struct Sink
    {
        double *X = nullptr, *Y = nullptr, *Z = nullptr;
        uchar *refl = nullptr, *valid = nullptr, *color = nullptr;
    };

    // The stage of one thread reading columns in strips (see readColumns)
    // and its file reader, kept from block to block.
    struct Stage
    {
        std::vector<double> X, Y, Z;
        std::vector<uchar> refl, valid, color;
        PtxLineReader reader;
    };

    // The columns of one block parsed in the background into the cursor's
    // next grid.
    struct Ahead
    {
        std::thread thread;
        int col = -1; // first column; -1: none under way
        int count = 0;
        bool ok = false;
        qint64 end = 0;
        Fault fault;
        // The first block parsed at open: it stops before the strip at this
        // column, and done is where it stopped.
        std::atomic<int> limit{INT_MAX};
        int done = 0;
    };

    // Reading state of the scan being read.
    struct Cursor
    {
        ~Cursor();
        int scan = -1;
        bool rowOrder = false;       // "rc"
        int nextCol = 0;
        qint64 offset = 0;           // "cr": offset of the next column
        std::vector<qint64> rowNext; // "rc": offset of each row's next cell, lowest row first
        PtxLineReader reader;
        bool fresh = false; // made by openFiles, no block asked for yet
        std::unique_ptr<Scan> early; // the scan the block parsed at open reads (the list of scans is not made yet)
        Grid next;   // "cr": the grid the next block's columns are parsed into
        Grid handed; // "cr": the grid of the block delivered last
        Ahead ahead; // "cr": the parse into next
        std::vector<std::unique_ptr<Stage>> stages; // "cr": one for each thread reading columns
    };

    bool valid(int scan) const { return scan >= 0 && scan < scans.size(); }
    bool scanFile(const QString &path, QVector<Scan> &out);
    int blockColumns(int rows) const;
    bool rowOrder() const;
    bool startCursor(int scan);
    // Starts parsing the first block of s, the first scan of the files
    // being opened, in the background (see setFirstBlockAtOpen).
    void startFirstBlock(const Scan &s, qint64 fileSize);
    // Once the lines are counted: stops that parse at its next strip and
    // parses the rest of the block on all cores from s's column starts.
    void finishFirstBlock(const Scan &s);
    // Reads count point lines: the k-th line is line firstLine + k of the
    // file and goes to cell index + k * step of the sink. False with the
    // fault when a line is not a point line.
    static bool readLines(const Scan &s, PtxLineReader &reader, int count, qint64 firstLine, const Sink &sink,
                          std::ptrdiff_t index, std::ptrdiff_t step, Fault &fault);
    // "cr": columns c0 .. c0 + n - 1, beginning at byte offset start, into
    // the block's grid of all rows by n columns, on all cores, each thread
    // with its stage of stages (made as needed). end receives the offset
    // after them.
    // With limit (s without column starts, so one piece), no strip is begun
    // at a block column at or past *limit, and done receives the columns
    // read.
    static bool readColumns(const Scan &s, int c0, int n, qint64 start, Grid &block, qint64 &end, Fault &fault,
                            std::vector<std::unique_ptr<Stage>> &stages, const std::atomic<int> *limit = nullptr,
                            int *done = nullptr);
    // Stages for workers threads reading columns of s, sized for a strip.
    static void makeStages(const Scan &s, size_t workers, std::vector<std::unique_ptr<Stage>> &stages);
    // A grid of all rows of s by n columns: spare when the caller has let
    // go of it and it has that shape, otherwise new memory (spare is
    // released first).
    static Grid takeGrid(const Scan &s, int n, Grid spare);

    mutable QMutex mutex;
    std::shared_ptr<ScanReaderPlugInManager> manager;
    std::shared_ptr<ScanSourceProperties> properties;
    QVector<Scan> scans;
    std::unique_ptr<Cursor> cursor;
    bool firstBlockAtOpen = false;
};
