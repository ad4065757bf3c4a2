#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <opencv2/core.hpp>

#include <atomic>
#include <memory>
#include <string>

namespace cv {
class CodingTasks;
}

namespace zrd {

class Chunk;
class ChunkData;
class ChunkRectlinLayer;
class ScanLineBlock;
class ZRDReader;

// Decodes the blocks of one reader on its own thread and keeps the last few
// decoded blocks. A requester schedules the block it needs (and, with
// pre-reading, the blocks below and to the right of it) and waits until it
// is decoded. Every payload of every scheduled block is decoded as its own
// task on the decoding threads all readers share, so the blocks waiting to
// be decoded are decoded together; the thread that waits for a block
// decodes what no thread has taken, so a block is decoded even when the
// system starts no decoding thread. Blocks of one reader are requested from
// one thread at a time.
//
// The cache keeps `capacity` entries after a trim. Blocks already asked for
// are trimmed before pre-read blocks nobody has asked for yet, and a block
// is never trimmed before it is decoded: a caller that walks a scan block by
// block finds the blocks of the next strip still there. A pre-read is only
// scheduled while fewer than `capacity` - 1 pre-read blocks wait to be asked
// for (one place stays for the block a requester waits for), so pre-reading
// never pushes out a block that is about to be used. A request
// for a block that was not scheduled at all means the caller left the path
// the pre-reads followed: those pre-reads are given up.
//
// A block whose layers would decode to more than kMaxBlockDecodeBytes is not
// decoded: it is handed out with its rectangle and without matrices.
//
// A layer whose payload does not decode reads as zeros (a viewer shows what
// is readable) and is recorded in the reader's damage. A block that cannot
// be decoded for lack of memory is not handed out: its request gives no
// block and memoryFailures() grows; the block is decoded again when it is
// asked for again. No exception leaves the decoding thread or its tasks.
class RectLinearDecompressor : public QThread
{
    Q_OBJECT
public:
    enum STRAT_PREREAD { PREREAD_NONE = 0, PREREAD_NEIGHBOURS = 1 };

    explicit RectLinearDecompressor(ZRDReader *reader);
    ~RectLinearDecompressor() override;

    virtual QString getCryptType() const;
    virtual void setCryptType(const QString &type);
    virtual QString getPassword() const;
    virtual void setPassword(const QString &password);

    // Null when no block holds the place, or when the block could not be
    // decoded for lack of memory (memoryFailures() then has grown).
    std::shared_ptr<ScanLineBlock> requestBlock(int row, int col, STRAT_PREREAD strategy);
    bool scheduleBlock(const QList<std::shared_ptr<Chunk>> &layers, STRAT_PREREAD strategy);
    // Null when memory ran out (memoryFailures() then has grown).
    std::shared_ptr<ScanLineBlock> decompressBlock(QList<std::shared_ptr<Chunk>> layers);
    // Decodes the block straight into the matrices of into, which must have
    // the block's rectangle (views into larger matrices are fine): a layer
    // is decoded into its matrix when that has the layer's type, so nothing
    // is decoded into fresh memory and copied again. A matrix whose layer
    // the block lacks, fails or holds in another size is cleared. Empty
    // matrices of into are left alone. Never throws.
    void decompressBlockInto(const QList<std::shared_ptr<Chunk>> &layers, const ScanLineBlock &into);

    // Decodes one layer into block; a layer that fails becomes zeros of the
    // layer's size and type. A layer that would decode to more than
    // kMaxBlockDecodeBytes is left out (logged). Never throws.
    static void decompressChunk(ScanLineBlock &block, const ChunkRectlinLayer &layer,
                                const QList<std::shared_ptr<ChunkData>> &data,
                                const std::string &password);

    // Lets the decoding threads all readers share end once no open reader
    // uses them; the next reader starts them again.
    static void releaseDecodingThreads();

    int cacheCapacity() const { return capacity; }
    // Blocks decoded since construction (pre-reads included).
    quint64 decodedBlockCount() const { return decoded.load(); }
    // Blocks that could not be decoded for lack of memory since construction.
    quint64 memoryFailures() const { return memoryFailed.load(); }

public slots:
    void onUpdateCache();

protected:
    void run() override;

private:
    struct Entry
    {
        std::shared_ptr<ScanLineBlock> block; // empty until decoded
        QList<std::shared_ptr<Chunk>> layers;
        qint64 key = 0;
        quint64 serial = 0;   // names the entry while it is being decoded
        int startRow = 0, endRow = 0, startCol = 0, endCol = 0;
        bool asked = false;   // asked for by a requester, or a pre-read given up
        bool dropped = false; // a pre-read given up before it was decoded
        bool busy = false;    // being decoded
        bool failed = false;  // its decoding ran out of memory; decoded again when asked for
        bool holds(int row, int col) const
        {
            return startRow <= row && row <= endRow && startCol <= col && col <= endCol;
        }
    };
    // One block whose payload decodings have been started.
    struct PendingBlock;

    std::shared_ptr<ScanLineBlock> findDecoded(int row, int col) const;
    // Adds an entry for the block unless its key is there; a pre-read only
    // while there is room for it. Under the mutex.
    void addEntry(const QList<std::shared_ptr<Chunk>> &layers, bool preread);
    void trim();
    // into: matrices to decode into (see decompressBlockInto), or null.
    // Never throws: null, or a block marked as out of memory, when memory
    // runs out.
    // priority: of the block's tasks among those of other blocks.
    std::unique_ptr<PendingBlock> startBlock(const QList<std::shared_ptr<Chunk>> &layers,
                                             const std::shared_ptr<const std::string> &pw,
                                             const ScanLineBlock *into = nullptr, int priority = 0);
    // Fills pending (made empty) and starts the decoding of its payloads;
    // throws when memory runs out.
    void startTasks(PendingBlock *pending, const QList<std::shared_ptr<Chunk>> &layers,
                    const std::shared_ptr<const std::string> &pw, const ScanLineBlock *into);
    // Starts the assembly of layer l of pending once its payloads are
    // decoded; marks the block out of memory when it cannot.
    void startAssembly(PendingBlock *pending, int l);
    // Puts layer l of pending together from its decoded planes.
    void assembleLayer(PendingBlock *pending, int l);
    // Waits for the block's tasks, which assemble it; null (counted in
    // memoryFailures) when memory ran out. Payloads that do not decode are
    // recorded in the reader's damage. Never throws.
    std::shared_ptr<ScanLineBlock> finishBlock(PendingBlock *pending);
    void decodeRound(const std::shared_ptr<const std::string> &pw);
    // Matrices of trimmed blocks that nobody else holds, and the byte planes
    // of coordinates once assembled, are kept for the next decodings: fresh memory costs a page fault per page,
    // which can cost more than decoding into it.
    void keepSpares(const ScanLineBlock &block);
    // Keeps m for reuse when exactly owners references share its memory
    // (the caller's among them) and the spares stay within their bound.
    void giveSpare(const cv::Mat &m, int owners);
    cv::Mat takeSpare(int rows, int cols, int type);
    std::shared_ptr<const std::string> passwordBytes() const;
    // into: a matrix to decode into when it has the plane's size and type.
    // Empty when the payload does not decode; noMemory (when given) is set
    // when memory ran out.
    static cv::Mat decodePlane(const ChunkRectlinLayer &layer, const ChunkData &data,
                               const std::string &password, cv::Mat into = cv::Mat(),
                               std::atomic<bool> *noMemory = nullptr);
    // target: the coordinate matrix to fill (empty: a new one). False when
    // the layer did not decode (it is then zeros) or memory ran out (then
    // noMemory, when given, is set and the layer may be left out).
    static bool storeLayer(ScanLineBlock &block, const ChunkRectlinLayer &layer,
                           const QList<cv::Mat> &planes, cv::Mat target = cv::Mat(),
                           std::atomic<bool> *noMemory = nullptr);

    QString cryptType;
    QString password;
    const int capacity = 5;
    ZRDReader *reader; // not owned; the reader owns this decompressor
    QList<qint64> keys;
    QList<Entry> cache;
    quint64 nextSerial = 1;
    std::atomic<quint64> decoded{0};
    std::atomic<quint64> memoryFailed{0};
    QMutex spareMutex; // guards spares; may be taken while mutex is held, never the reverse
    QList<cv::Mat> spares;
    size_t spareBytes = 0;
    QElapsedTimer idle; // since when nothing was to decode; decoding thread only
    mutable QMutex mutex;
    QWaitCondition published;
    std::shared_ptr<cv::CodingTasks> tasks; // shared with the other readers
};

} // namespace zrd
