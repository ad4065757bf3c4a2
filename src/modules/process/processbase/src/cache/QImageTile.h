#pragma once

#include "cache/Tile.h"

#include <QImage>

#include <memory>

// A tile whose data is a QImage (pyramid levels). A kept file is written
// with QImage::save in the format its file name's ending selects; a swap
// file (FileSwap) is a PNG file written fast and not synced, which dies
// with the process.
class QImageTile : public Tile
{
public:
    QImageTile() : Tile(FileReadOnly) {}

    qint64 getMemSize() const override;
    bool unload() override;

    // The image for its holder, reloaded from the file when unloaded (a file
    // that cannot be read gives a null image). Null pointer, with a log line,
    // when the tile is not taken.
    std::shared_ptr<QImage> getData();
    void setData(std::shared_ptr<QImage> image, const QString &fileName);

private:
    std::shared_ptr<QImage> m_image;
};
