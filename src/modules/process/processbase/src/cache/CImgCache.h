#pragma once

#include "elements/MemChangeAdapter.h"
#include "pipeline/CBase.h"
#include "status/CStatusAdapter.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPolygonF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <opencv2/core.hpp>

#include <atomic>
#include <memory>

class ElementScan;
class KvoFileHandler;
class Tile;
namespace scanangles {
class RawAngleMaps;
}
namespace zrd {
class ZRDx;
}

// The raster layers (sheets) of one scan panorama or layout, cut into tiles.
// A sheet is addressed by its sheet-kind bits (qvdefs::SHEET_...), a tile by its
// column and row. Tiles are leased one holder at a time (requestTile ...
// freeTile), kept in memory up to the memory limit and moved to swap files
// in the cache's own temporary folder beyond it, oldest freed first.
//
// Thread-safe. The cache mutex (the CBase mutex) guards the garbage list and
// the maps of tiles, tile sizes and default values; it is never held while
// tile data is written or read, nor while a retry sleeps. Tile data is not
// guarded: the taken state gives one holder at a time exclusive use. A
// thread must free a tile before it requests it (or an area covering it)
// again. Caches are made by CImgCacheFactory and must be kept alive by their
// users' std::shared_ptr while used.
class CImgCache : public QObject, public CBase, public CStatusAdapter, public MemChangeAdapter
{
    Q_OBJECT
public:
    // No-data value of the elevation sheet (0x100): -0.9 x the largest double.
    static const double NoDataElevation;
    // No-data value of the integer elevation sheet (0x400).
    static const double NoDataElevationInteger;
    // Limit floor of the dynamic budget: 100 MiB.
    static constexpr qint64 MinMemoryLimit = 104857600;

    CImgCache();
    ~CImgCache() override;

    virtual qint64 getMinFreeProcessingMem() const { return m_minFreeMem.load(); }
    virtual void setMinFreeProcessingMem(qint64 bytes) { m_minFreeMem = bytes; }
    virtual int isTopDown() const { return m_topDown.load(); }
    virtual void setTopDown(int topDown) { m_topDown = topDown; }
    virtual QString getTmpPath() const { return m_tmpPath; }
    virtual void setTmpPath(QString path) { m_tmpPath = std::move(path); }
    virtual int getSwapCount() const { return m_swapCount.load(); }
    virtual void setSwapCount(int count) { m_swapCount = count; }
    // Element type of the sheet's first tile (smallest key); -1 (logged) for
    // an unknown sheet or one without tiles.
    virtual int determineSheetType(quint64 sheet);
    // False only while the tile exists and is taken.
    virtual bool isTileAvailable(int column, int row, quint64 sheet);
    // Takes the tile (creating it, filled with the sheet's default value, when
    // it does not exist), retrying while it is taken by another holder or
    // memory is short. Empty, with a log line, when that lasts longer than
    // the request timeout; callers treat an empty tile as missing.
    virtual std::shared_ptr<Tile> requestTile(int column, int row, quint64 sheet, int type);
    // One attempt of requestTile; never waits for the cache mutex.
    virtual std::shared_ptr<Tile> requestTileImpl(int column, int row, quint64 sheet, int type);

    // Both the component's and the status adapter's debug dump.
    void print() override;
    // The cache accepts any command and drops it.
    bool compute(std::shared_ptr<CCommand> command) override;

    void setTileSize(quint64 sheet, QSize size);
    // (0, 0) for an unknown sheet; sheet 0 without a size of its own reads the
    // size of the smallest registered sheet id.
    QSize getTileSize(quint64 sheet);
    void setDefaultValue(quint64 sheet, cv::Scalar value);
    cv::Scalar getDefaultValue(quint64 sheet);
    // The no-data constant of a sheet id (whole-value comparison), else 0.
    static double getNoDataValue(quint64 sheet);
    bool hasSheet(quint64 sheet);
    bool hasTile(int column, int row, quint64 sheet);
    // Sheet pixel -> tile column and row, and the position inside the tile
    // (x, y in-out). Rows inside a tile are stored from its top edge down;
    // with topDown 0 the sheet's y axis points up.
    static void pixelToTile(qint64 &x, qint64 &y, qint64 &column, qint64 &row, QSize tileSize, int topDown);
    void pixelToTile(qint64 &x, qint64 &y, qint64 &column, qint64 &row, QSize tileSize) const
    {
        pixelToTile(x, y, column, row, tileSize, isTopDown());
    }
    // Map key of a tile: column (as unsigned 32 bits) << 32 + row (likewise).
    static qint64 tileKey(int column, int row);
    // The tile's swap file name inside folder.
    static QString tileFileName(const QString &folder, quint64 sheet, int column, int row, int type);

    // Gives a taken tile back (state free, end of the garbage list), then
    // runs the swapping step. True for an unknown sheet; false for an unknown
    // tile, and when the cache mutex stays busy past the request timeout.
    bool freeTile(int column, int row, quint64 sheet);
    // The swapping step: unloads free tiles, oldest first, while the memory
    // in use is at or above the limit. False when below the limit on entry.
    // While parallel swapping is on, the tiles are written by worker threads
    // from a quarter of the limit below it on (at most 256 MiB below), and the
    // step waits for them while the memory in use is still at the limit.
    bool tryGarbage();
    // Drops the sheet with its tiles; when they held 64 MiB or more, the
    // freed memory goes back to the system.
    bool removeSheet(quint64 sheet);
    void clear();

    // Milliseconds after which requestTile, freeTile and isTileAvailable give
    // up (default 5000).
    int getRequestTimeout() const { return m_requestTimeoutMs.load(); }
    void setRequestTimeout(int ms) { m_requestTimeoutMs = ms; }
    // Whether the limit follows the free memory (setting "DynamicImageCache")
    // or stays at "MaxImageCacheSize".
    bool isDynamicLimit() const { return m_dynamicLimit; }
    // The limit a tile request sets: dynamic, max(100 MiB, available + in use
    // - minimum free memory); else the fixed limit.
    qint64 computeMemoryLimit() const;

    // --- Layout sheets (CImgCacheLayout.cpp).

    // Imports the requested sheets of a layout (kinds layout, reflectivity,
    // colour, shading, elevation, delta, indexed, in this order) into this
    // cache: the tile grid counts whole tile widths from the layout's
    // origin. readOnly: each tile refers to the layout's file in place and is
    // read on first use (never written); else every file is read now and
    // the cache keeps its own copy. False only when no accepted kind is
    // requested. Tile files are read on parallel tasks; a stop request ends
    // them.
    bool importKVOFile(std::shared_ptr<KvoFileHandler> layout, quint64 sheets, bool readOnly);

    // --- Area access. Pixel coordinates given as doubles are truncated to
    // integers, then floored by the tile size; negative ones give negative
    // tiles. Matrices are stored like the tiles, first row at the top edge:
    // top-down, the area's smallest y; bottom-up, its largest y.

    // Tile range of a sheet (sheet 0: of all sheets), clipped to area when
    // it has a size. False, with (0, 0, -1, -1), for an unknown sheet != 0.
    bool getArea(qint64 &minCol, qint64 &minRow, qint64 &maxCol, qint64 &maxRow, quint64 sheet,
                 QRectF area = QRectF());
    // The pixel rectangle of the sheet's tile range.
    bool getSheetArea(QRectF &area, quint64 sheet);
    // Whether area overlaps the tile area grown by one pixel on every side.
    bool isValidRect(quint64 sheet, QRectF area);
    // n x 2 rows (column, row) in key order, 64-bit integers stored in a
    // matrix declared CV_64FC1.
    cv::Mat getTileIndices(quint64 sheet);
    // The sheet's pixels over area (the whole sheet when area is empty),
    // aligned outwards to whole pixels; missing tiles read fill (NaN: the
    // sheet's default value). The sheet's default value is never changed.
    // Honours stop requests after every tile.
    cv::Mat getRect(quint64 sheet, QRectF area, bool requireOverlap = true,
                    cv::Scalar fill = cv::Scalar::all(0.0));
    // getRect into out, which keeps its memory when it already has the
    // rectangle's size and the sheet's type (so that a loop over strips
    // touches fresh pages once); out must not share its data with another
    // matrix. False, and out released, where getRect gives an empty matrix.
    bool getRect(quint64 sheet, QRectF area, bool requireOverlap, cv::Scalar fill, cv::Mat &out);
    // Writes data into the sheet over area; existingOnly writes only into
    // existing tiles and refuses an area outside the tolerant tile area.
    bool setRect(quint64 sheet, cv::Mat &data, QRectF &area, bool existingOnly);
    // 1 x 1 matrix with the pixel nearest (x, y); empty for a missing tile or
    // an unsupported type.
    cv::Mat getPixel(double x, double y, quint64 sheet);
    double getPixel(double x, double y, quint64 sheet, bool &valid);
    // The pixels at integer positions; missing tiles give defaultValue.
    cv::Mat_<double> getPixels(QList<cv::Vec<qint64, 2>> &points, quint64 sheet, double defaultValue);
    // getRect over the polygon's bounding rectangle, missing tiles at the
    // sheet's default value.
    cv::Mat getPolygonArea(const QPolygonF &polygon, quint64 sheet);

    // --- scan import (CImgCacheScanImport.cpp) ---------------------------
    // Imports the requested panorama sheets of the scan and completes the
    // scan's angle maps. False when the import failed or was stopped, or
    // when a requested sheet is missing afterwards (a scan without intensity
    // or colour data).
    bool importZRDScan(std::shared_ptr<ElementScan> scan, quint64 sheets);
    // Decodes the container of a scan of the index, block by block, into the
    // requested sheets (every requested sheet is rebuilt). A stopped import
    // removes the requested sheets and returns false.
    bool importZRDFile(std::shared_ptr<zrd::ZRDx> index, int scanId, quint64 sheets, QString password);
    // Builds the phi (1 x cols) and theta (rows x 1) maps from the points
    // sheet unless both are filled already.
    bool createPhiThetaMap(int rows, int cols, cv::Mat_<double> &phiMap, cv::Mat_<double> &thetaMap);

private:
    using TileMap = QMap<qint64, std::shared_ptr<Tile>>;
    // Worker threads that write swapped tiles (CImgCache.cpp).
    class SwapWriters;

    // Parallel swapping on (as long as the returned object lives) and off.
    std::shared_ptr<SwapWriters> startParallelSwap();
    void stopParallelSwap(const std::shared_ptr<SwapWriters> &writers);
    // The import walk of importZRDFile; maps (may be null) gathers the raw
    // angle maps of the points it writes, when it can.
    bool importScanFile(std::shared_ptr<zrd::ZRDx> index, int scanId, quint64 sheets, QString password,
                        scanangles::RawAngleMaps *maps, bool &mapsComplete);
    // createPhiThetaMap, from raw maps gathered by the import when given.
    bool makeAngleMaps(int rows, int cols, cv::Mat_<double> &phiMap, cv::Mat_<double> &thetaMap,
                       const scanangles::RawAngleMaps *raw);

    // The cache mutex is the component's mutex.
    QMutex &cacheMutex() const { return CBase::m_mutex; }

    // The rectangle read of getRect into result; false where it fails.
    bool getRectInto(quint64 sheet, QRectF area, bool requireOverlap, cv::Scalar fill, cv::Mat &result);

    // Tries the cache mutex until it is free or the request timeout passed.
    bool lockPolling(const char *where, int column, int row, quint64 sheet);
    QSize tileSizeLocked(quint64 sheet) const;
    // Removes every garbage-list entry of tile (mutex held).
    void dropFromGarbage(const std::shared_ptr<Tile> &tile);
    // Drops a tile from the cache's books (mutex held).
    void forgetTile(const std::shared_ptr<Tile> &tile);
    // The in-tile row of sheet row y in tile row `row`.
    int inTileRow(qint64 y, qint64 row, int tileHeight) const;

    std::atomic<qint64> m_minFreeMem{1048576000};
    std::atomic<int> m_topDown{0};
    QString m_tmpPath;
    std::atomic<int> m_swapCount{0};
    QList<std::shared_ptr<Tile>> m_garbage;
    QMap<quint64, TileMap> m_tiles;
    QMap<quint64, QSize> m_tileSizes;
    QMap<quint64, cv::Scalar> m_defaultValues;
    bool m_dynamicLimit = true;
    qint64 m_fixedLimit = 104857600;
    std::atomic<int> m_requestTimeoutMs{5000};
    std::shared_ptr<SwapWriters> m_swapWriters; // guarded by the cache mutex
};
