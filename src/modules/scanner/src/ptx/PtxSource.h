#pragma once

#include "ptx/PtxLineReader.h"
#include "reader/ScanSource.h"

#include <QMutex>
#include <QString>
#include <QVector>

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
// openFiles walks every file once (headers parsed, point lines counted,
// where columns begin noted); readBlock parses and checks each point line,
// the columns of a block on all cores. Blocks span all rows and at most
// "ssp_blockCols" columns; a scan is never held in memory as a whole.
// Faults are logged with file and line and fail the call.
//
// In "cr" order the columns of the next block are parsed in the background
// while the caller works on the block just delivered (a writer coding it):
// into the buffer a block is parsed into anyway, so no more memory is held
// than without it. Closing or changing the scan waits for that parse.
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
    };

    // The matrices of a block (headers sharing the block's data).
    struct Grid
    {
        cv::Mat_<double> X, Y, Z;
        cv::Mat_<uchar> refl, valid;
        cv::Mat_<cv::Vec3b> color;
    };

    // The columns of one block parsed in the background into the cursor's
    // transposed block.
    struct Ahead
    {
        std::thread thread;
        int col = -1; // first column; -1: none under way
        int count = 0;
        bool ok = false;
        qint64 end = 0;
        Fault fault;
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
        Grid buffer;     // "cr": memory of the transposed blocks
        Grid transposed; // "cr": the block as read, one row per column (rows of buffer)
        Ahead ahead;     // "cr": the next block's columns being parsed into transposed
    };

    bool valid(int scan) const { return scan >= 0 && scan < scans.size(); }
    bool scanFile(const QString &path, QVector<Scan> &out);
    int blockColumns(int rows) const;
    bool rowOrder() const;
    bool startCursor(int scan);
    // Reads count point lines into the block: the k-th line is the block's
    // cell (row + k * rowStep, col + k * colStep) and line firstLine + k of
    // the file. False with the fault when a line is not a point line.
    static bool readLines(const Scan &s, PtxLineReader &reader, int count, qint64 firstLine, Grid &block, int row,
                          int rowStep, int col, int colStep, Fault &fault);
    // "cr": columns c0 .. c0 + n - 1, beginning at byte offset start, into
    // rows 0 .. n - 1 of the transposed block, on all cores. end receives
    // the offset after them.
    static bool readColumns(const Scan &s, int c0, int n, qint64 start, Grid &transposed, qint64 &end,
                            Fault &fault);
    // The transposed block for n columns of s: the first n rows of buffer,
    // which grows when too small.
    static void shapeTransposed(const Scan &s, int n, Grid &buffer, Grid &view);

    mutable QMutex mutex;
    std::shared_ptr<ScanReaderPlugInManager> manager;
    std::shared_ptr<ScanSourceProperties> properties;
    QVector<Scan> scans;
    std::unique_ptr<Cursor> cursor;
};
