#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <opencv2/core.hpp>

#include <memory>
#include <string>

namespace zrd {

class Chunk;
class ChunkData;
class ChunkRectlinLayer;
class ScanLineBlock;
class ZRDReader;

// Decodes the blocks of one reader on its own thread and keeps the last few
// decoded blocks. A requester schedules the block it needs (and, with
// pre-reading, the blocks below and to the right of it) and waits until it
// is decoded. The layers of a block are decoded in parallel on the global
// thread pool. Blocks of one reader are requested from one thread at a time.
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

    std::shared_ptr<ScanLineBlock> requestBlock(int row, int col, STRAT_PREREAD strategy);
    bool scheduleBlock(const QList<std::shared_ptr<Chunk>> &layers, STRAT_PREREAD strategy);
    std::shared_ptr<ScanLineBlock> decompressBlock(QList<std::shared_ptr<Chunk>> layers);

    // Decodes one layer into block; a layer that fails becomes zeros of the
    // layer's size and type. Never throws.
    static void decompressChunk(ScanLineBlock &block, const ChunkRectlinLayer &layer,
                                const QList<std::shared_ptr<ChunkData>> &data,
                                const std::string &password);

    int cacheCapacity() const { return capacity; }

public slots:
    void onUpdateCache();

protected:
    void run() override;

private:
    struct Entry
    {
        std::shared_ptr<ScanLineBlock> block;
        QList<std::shared_ptr<Chunk>> layers;
    };

    std::shared_ptr<ScanLineBlock> findDecoded(int row, int col) const;
    static cv::Mat decodePlane(const ChunkRectlinLayer &layer, const ChunkData &data,
                               const std::string &password);
    static void storeLayer(ScanLineBlock &block, const ChunkRectlinLayer &layer,
                           const QList<cv::Mat> &planes);

    QString cryptType;
    QString password;
    const int capacity = 5;
    ZRDReader *reader; // not owned; the reader owns this decompressor
    QList<qint64> keys;
    QList<Entry> cache;
    mutable QMutex mutex;
    QWaitCondition published;
};

} // namespace zrd
