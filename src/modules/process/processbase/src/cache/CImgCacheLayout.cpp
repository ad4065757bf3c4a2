// CImgCache::importKVOFile: the raster sheets of a layout file in the cache.

#include "cache/CImgCache.h"

#include "defs/ElementTypes.h"

#include "cache/MatTile.h"
#include "defs/EnumTexts.h"
#include "defs/SheetTypes.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "io/ImageFiles.h"
#include "io/QdimFile.h"
#include "layout/KvoFileHandler.h"
#include "matrix/MatAssembly.h"
#include "parallel/ParallelRun.h"
#include "util/Timing.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cmath>
#include <vector>

namespace {


// Limits against a crafted layout: tiles of more than 32768 pixels a side,
// more than 16.7 million tiles, or a grid offset beyond the tile index range.
constexpr int kMaxTilePixels = 32768;
constexpr qint64 kMaxTiles = KvoFileHandler::MAX_GRID_TILES;
constexpr double kMaxOffset = 1 << 30;

int elementType(int bitDepth)
{
    switch (bitDepth) {
    case 24:
        return CV_8UC3;
    case 32:
        return CV_8UC4;
    case 64:
        return CV_64FC1;
    default:
        return CV_8UC1;
    }
}

struct LayoutTile
{
    int column;
    int row;
    QString path;
};

} // namespace

bool CImgCache::importKVOFile(std::shared_ptr<KvoFileHandler> layout, quint64 sheets, bool readOnly)
{
    setTryStop(false);
    QList<quint64> kinds;
    // The accepted kinds in the table's order, with their debug lines.
    for (const qvdefs::SheetKind &kind : qvdefs::sheetKindTable()) {
        if (kind.cacheImport && (sheets & kind.bit)) {
            qDebug() << kind.cacheImport << kind.bit;
            kinds.append(kind.bit);
        }
    }
    if (kinds.isEmpty() || !layout) {
        qWarning() << " ERROR: sheetType not supported yet here";
        return false;
    }

    for (quint64 kind : qAsConst(kinds)) {
        const QString names = qvdefs::layerTypes2QString(kind);
        if (!layout->setActiveSheetType(kind)) {
            qWarning().noquote() << QStringLiteral(" Requested sheet ") + names + QStringLiteral(" ... not found");
            continue;
        }
        TicTocHelper timer(QStringLiteral("Import sheet %1").arg(names));
        const double resolution = layout->getResolution();
        const double tileWidth = layout->getTileWidth();
        const double pixels = std::floor(tileWidth / resolution + 0.5);
        if (!(resolution > 0) || !(tileWidth > 0) || !(pixels >= 1) || pixels > kMaxTilePixels) {
            qDebug() << "CImgCache::importKVOFile" << " Sheet " << names << " has no usable tile geometry: width "
                     << tileWidth << " resolution " << resolution;
            continue;
        }

        auto element = std::dynamic_pointer_cast<ElementBaseSection>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_SECTION));
        if (element) {
            element->setTileRes(resolution);
            element->setImgTileSize(tileWidth);
        }
        // An image sheet reads its background where no tile lies. A height
        // sheet keeps its no-data value there: the background colour (white
        // in the layouts the program computes) would read as a height of 255
        // or 0 wherever the sheet has no tile, for instance in the mean
        // heights of the height-point tool.
        const double noData = getNoDataValue(kind);
        if (noData != 0.0) {
            setDefaultValue(kind, cv::Scalar(noData, 0, 0, 0));
        } else {
            const bool white = layout->getBackColor(false) == QColor(Qt::white);
            setDefaultValue(kind, cv::Scalar(white ? 255 : 0, 0, 0, 0));
        }

        const int bitDepth = layout->getImageBitDepth();
        int type = elementType(bitDepth);
        qDebug() << "ReadOnly: " << readOnly << " Bits: " << bitDepth << " Type: " << type << CV_8UC1 << CV_8UC3
                 << CV_8UC4;
        setElement(element);

        int columns = 0;
        int rows = 0;
        layout->getTileSize(columns, rows);
        cv::Mat_<double> lower, upper;
        layout->getMinMaxCorners(lower, upper);
        const double du = std::floor(lower(0) / tileWidth + 0.5);
        const double dv = std::floor(lower(1) / tileWidth + 0.5);
        if (columns < 0 || rows < 0 || qint64(columns) * qint64(rows) > kMaxTiles) {
            qDebug() << "CImgCache::importKVOFile" << " Sheet " << names << " has too many tiles: " << columns << rows;
            continue;
        }
        if (qint64(columns) * qint64(rows) == 0) {
            continue;
        }
        if (!(std::abs(du) < kMaxOffset) || !(std::abs(dv) < kMaxOffset)) {
            qDebug() << "CImgCache::importKVOFile" << " Sheet " << names << " lies outside the tile range";
            continue;
        }
        const int size = int(pixels);
        setTileSize(kind, QSize(size, size));

        // The layout handler is read here only, not by the loader tasks. Only
        // the tiles the file holds are listed (id = column x rows + row), so
        // a grid declared far larger than its tiles costs nothing.
        std::vector<LayoutTile> list;
        for (const int id : layout->getGridTileIds()) {
            const int u = id / rows;
            const int v = id % rows;
            list.push_back({u + int(du), v + int(dv), layout->getTileFilePath(id, true)});
        }

        QMutex progressMutex;
        QMutex readOnlyMutex;
        QMutex loadedMutex;
        int progress = 0;
        const int total = int(list.size());
        cv::parallelRun(cv::parallelWorkerCount(), [&](int n, int task) {
            for (size_t i = size_t(task); i < list.size(); i += size_t(n)) {
                {
                    QMutexLocker lock(&progressMutex);
                    setStatus(tr("Load files"), float(++progress), float(total));
                }
                const LayoutTile &entry = list[i];
                if (entry.path.isEmpty()) {
                    continue;
                }
                if (!QFileInfo(entry.path).isFile()) {
                    Tile::warnUnreadableFile(entry.path);
                    continue;
                }
                const bool qdim = entry.path.endsWith(QLatin1String(".qdim"));
                if (readOnly) {
                    QMutexLocker lock(&readOnlyMutex);
                    if (bitDepth == 0 && qdim) {
                        type = CV_64FC1;
                    }
                    auto tile = std::dynamic_pointer_cast<MatTile>(requestTile(entry.column, entry.row, kind, type));
                    if (tile) {
                        // The request made a full tile; only what is in memory
                        // counts, and a read-only tile holds nothing yet.
                        const qint64 before = tile->getMemSize();
                        if (tile->getFileMode() == Tile::FileSwap && tile->getFileName() != entry.path &&
                            QFile::exists(tile->getFileName())) {
                            QFile::remove(tile->getFileName());
                        }
                        tile->setType(type);
                        tile->setFileMode(Tile::FileReadOnly);
                        tile->setData(cv::Mat(), entry.path);
                        addMemChange(-before);
                        freeTile(entry.column, entry.row, kind);
                    }
                } else {
                    cv::Mat data;
                    const bool read = qdim ? cv::LoadBlockQuantization(entry.path, data, cv::Size(size, size))
                                           : cv::imreadUni(entry.path, data);
                    if (!read || data.empty()) {
                        Tile::warnUnreadableFile(entry.path);
                    } else {
                        QMutexLocker lock(&loadedMutex);
                        auto tile = std::dynamic_pointer_cast<MatTile>(
                            requestTile(entry.column, entry.row, kind, data.type()));
                        if (tile) {
                            const qint64 before = tile->getMemSize();
                            // A tile that referred to a layout file gets a
                            // swap file of its own: the layout's file is
                            // never written.
                            if (tile->getFileMode() != Tile::FileSwap) {
                                tile->setFileMode(Tile::FileSwap);
                                tile->setFileName(
                                    tileFileName(getTmpPath(), kind, entry.column, entry.row, data.type()));
                            }
                            tile->setType(data.type());
                            tile->setData(data, QString());
                            addMemChange(tile->getMemSize() - before);
                            freeTile(entry.column, entry.row, kind);
                        }
                    }
                }
                if (isTryStop()) {
                    qDebug() << " Stop Requested";
                    return;
                }
            }
        });
    }
    return true;
}
