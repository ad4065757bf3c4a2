#pragma once

#include "parallel/CodingTasks.h"

#include <QList>
#include <QMutex>
#include <QRunnable>
#include <QString>

#include <opencv2/core.hpp>

#include <atomic>
#include <memory>
#include <vector>

namespace zrd {

class ChunkData;
class ChunkRectlinLayer;

// The writer's coding tasks: its own threads, and the writing thread codes
// what no thread has taken.
using cv::CodingTasks;

// Memory for the byte planes and payloads of a writer's blocks, handed back
// when a block is written and taken again by the next: fresh memory costs a
// page fault per page, about as much as the coding. Holds at most what the
// blocks of one shape need. Thread-safe.
class CodingBuffers
{
public:
    // A continuous CV_8U plane of rows x cols, contents undefined.
    cv::Mat plane(int rows, int cols);
    // An empty byte buffer, perhaps with room.
    std::vector<uchar> bytes();
    void give(cv::Mat &&plane);
    void give(std::vector<uchar> &&bytes);

private:
    QMutex mutex;
    std::vector<cv::Mat> planes;
    std::vector<std::vector<uchar>> buffers;
};

// Codes one layer of a block: X, Y, Z as quantised byte planes, reflectance,
// colour and validity as whole images, each payload PNG or DTSZ by the
// header's Compress, optionally enciphered. Completes the header's MinVal,
// MaxVal and QuantiL. The writer owns it (no auto-delete).
//
// With tasks, a coordinate layer is quantised in bands of rows and its byte
// planes are coded, each on its own, by further tasks; the owner waits for
// the tasks and then calls finish(). Without, everything runs inside run().
class ChunkCompressor : public QRunnable
{
public:
    explicit ChunkCompressor(std::shared_ptr<ChunkRectlinLayer> layer);
    ~ChunkCompressor() override;

    void run() override;

    // After run() and every task it started: builds chunks in plane order.
    // False when coding failed; the writer then refuses the block.
    bool finish();

    cv::Mat matrix;
    std::shared_ptr<ChunkRectlinLayer> layer;
    QList<std::shared_ptr<ChunkData>> chunks;
    std::vector<std::vector<uchar>> payloads;
    int compressionLevel = 9;
    QString cryptType;
    QString password;
    // Tasks for the bands and planes of a coordinate layer; null: all on
    // the thread running run().
    CodingTasks *tasks = nullptr;
    // Where planes and payload memory come from and planes go back to once
    // coded; null: fresh memory.
    CodingBuffers *buffers = nullptr;
    // Set when coding failed for want of memory.
    std::atomic<bool> memoryShort{false};

private:
    // Quantises rows of band k of the coordinate layer; the last band done
    // starts the coding of the planes.
    void quantiseBand(int k);
    void startPlanes();
    // Codes plane i (the matrix itself for an image layer) into payloads[i].
    void codePlane(int i);

    std::vector<cv::Mat> planes;
    std::vector<quint32> checksums;
    std::vector<char> planeOk;
    int bands = 1;
    std::atomic<int> bandsLeft{0};
    std::atomic<bool> bandFailed{false};
    bool started = false;
};

} // namespace zrd
