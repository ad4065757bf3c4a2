#pragma once

// Image caches with sheets written from matrices, and a scanned room, for
// the sheet filter tests.

#include "PythonWith.h"
#include "cache/CImgCache.h"
#include "cache/CImgCacheFactory.h"
#include "cache/MatTile.h"
#include "defs/ElementTypes.h"
#include "defs/SheetTypes.h"
#include "elements/ElementScan.h"
#include "index/ZRDx.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRectF>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>

namespace filtertest {

inline std::shared_ptr<CImgCache> makeCache(bool topDown = true)
{
    auto cache = CImgCacheFactory::getInstance()->createCache();
    cache->setTopDown(topDown ? 1 : 0);
    cache->setRequestTimeout(2000);
    return cache;
}

// Writes data as the sheet (pixel (x, y) = data(y, x), whatever the cache's
// row order) in tiles of the size.
inline void putSheet(CImgCache &cache, quint64 sheet, const cv::Mat &data, QSize tile)
{
    cache.setTileSize(sheet, tile);
    if (cache.requestTile(0, 0, sheet, data.type())) {
        cache.freeTile(0, 0, sheet);
    }
    cv::Mat copy = data.clone();
    if (!cache.isTopDown()) {
        cv::flip(data, copy, 0);
    }
    QRectF area(0, 0, data.cols, data.rows);
    ASSERT_TRUE(cache.setRect(sheet, copy, area, false));
}

// The sheet's pixels over rows x cols from the origin, missing tiles at the
// sheet's default value; rows in sheet order whatever the cache's order.
inline cv::Mat readSheet(CImgCache &cache, quint64 sheet, int rows, int cols)
{
    cv::Mat m = cache.getRect(sheet, QRectF(0, 0, cols, rows), true,
                              cv::Scalar::all(std::numeric_limits<double>::quiet_NaN()));
    if (!cache.isTopDown() && !m.empty()) {
        cv::Mat flipped;
        cv::flip(m, flipped, 0);
        return flipped;
    }
    return m;
}

inline bool sameBytes(const cv::Mat &a, const cv::Mat &b)
{
    if (a.size() != b.size() || a.type() != b.type()) {
        return false;
    }
    for (int y = 0; y < a.rows; ++y) {
        if (std::memcmp(a.ptr(y), b.ptr(y), a.cols * a.elemSize()) != 0) {
            return false;
        }
    }
    return true;
}

// A box room (10 m x 6 m x 3 m with a pillar and a table) scanned from three
// positions by the room project script and the scan converter; Scan_A stands
// at (-2.5, -1.0, 1.5) with heading 0, so its frame is the room's, shifted.
struct Room {
    QTemporaryDir dir;
    std::shared_ptr<zrd::ZRDx> index;
    bool made = false;

    explicit Room(int columns = 180)
    {
        const QString python = kvtest::pythonWith(QStringLiteral("sys"));
        if (python.isEmpty()) {
            return;
        }
        QProcess p;
        p.start(python, {QStringLiteral(KV_ROOM_PROJECT_SCRIPT), QStringLiteral(KV_ZRDCONVERTER_BIN), dir.path(),
                         QStringLiteral("Room"), QString::number(columns)});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            return;
        }
        const QString path = dir.path() + QStringLiteral("/Room_PointCloud/Room.zrdx");
        if (!QFileInfo::exists(path)) {
            return;
        }
        index = std::make_shared<zrd::ZRDx>(path);
        made = true;
    }

    // The scan element of Scan_A (id 0), its angle maps still empty.
    std::shared_ptr<ElementScan> scanA() const
    {
        auto scan = std::make_shared<ElementScan>();
        scan->setType(qvdefs::TYPE_SCAN);
        scan->setZRDx(index);
        scan->setScanID(0);
        scan->setName(QStringLiteral("Scan_A"));
        int rows = 0, cols = 0;
        index->getRowColCount(0, rows, cols);
        scan->setPanoRows(rows);
        scan->setPanoCols(cols);
        return scan;
    }
};

constexpr double kScanAPosition[3] = {-2.5, -1.0, 1.5};

} // namespace filtertest
