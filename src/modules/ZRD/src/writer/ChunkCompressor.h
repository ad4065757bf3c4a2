#pragma once

#include <QList>
#include <QRunnable>
#include <QString>

#include <opencv2/core.hpp>

#include <memory>
#include <vector>

namespace zrd {

class ChunkData;
class ChunkRectlinLayer;

// Codes one layer of a block on a pool thread: X, Y, Z as quantised byte
// planes, reflectance, colour and validity as whole images, each payload PNG
// or DTSZ by the header's Compress, optionally enciphered. Completes the
// header's MinVal, MaxVal and QuantiL. The writer owns it (no auto-delete).
class ChunkCompressor : public QRunnable
{
public:
    explicit ChunkCompressor(std::shared_ptr<ChunkRectlinLayer> layer);
    ~ChunkCompressor() override;

    void run() override;

    // False when coding failed; the writer then refuses the block.
    bool succeeded() const { return ok; }

    cv::Mat matrix;
    std::shared_ptr<ChunkRectlinLayer> layer;
    QList<std::shared_ptr<ChunkData>> chunks;
    std::vector<std::vector<uchar>> payloads;
    int compressionLevel = 9;
    QString cryptType;
    QString password;

private:
    bool addPayload(std::vector<uchar> &&bytes);
    bool ok = false;
};

} // namespace zrd
