#include "strategies/LayoutElevation.h"

#include "ProjectManager.h"
#include "mdi/QCustomMdiSubWindow.h"
#include "messages/MessageDialog.h"
#include "messages/StandardMessages.h"
#include "messages/StandardMessagesHelper.h"
#include "strategies/StrategyHelpers.h"

#include "cache/CImgCache.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "elements/annotation/HeightPointGeometry.h"
#include "layout/KvoFileHandler.h"
#include "util/Timing.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QProgressBar>

#include <cmath>

namespace layoutelevation {

namespace {

WindowLookup &windowLookup()
{
    static WindowLookup lookup;
    return lookup;
}

// The elevation sheet of a window's image cache.
class CacheElevation : public heightpoint::ElevationSource
{
public:
    explicit CacheElevation(CImgCache &cache) : cache(cache) {}

    bool hasTileAt(qint64 x, qint64 y) override
    {
        qint64 column = 0;
        qint64 row = 0;
        cache.pixelToTile(x, y, column, row, cache.getTileSize(kElevationSheet));
        return cache.hasTile(int(column), int(row), kElevationSheet);
    }

    double pixel(double x, double y, bool &valid) override
    {
        return cache.getPixel(x, y, kElevationSheet, valid);
    }

    cv::Mat_<double> window(const QRectF &area, bool requireOverlap) override
    {
        const cv::Mat read =
            cache.getRect(kElevationSheet, area, requireOverlap, cv::Scalar::all(heightpoint::kInvalidHeight));
        cv::Mat_<double> values;
        if (!read.empty()) {
            read.convertTo(values, CV_64F);
        }
        return values;
    }

private:
    CImgCache &cache;
};

// The elevation sheet of the window's layout, made active and in the
// window's cache; r its resolution. False (logged) when there is none.
bool prepareSheet(QCustomMdiSubWindow *window, const char *missing, const char *timer,
                  std::shared_ptr<CImgCache> &cache, double &r)
{
    std::shared_ptr<KvoFileHandler> layout = window ? window->kvoHandler : nullptr;
    if (!layout || !layout->setActiveSheetType(kElevationSheet)) {
        qWarning() << missing;
        return false;
    }
    cache = window->getImgCache();
    if (!cache) {
        return false;
    }
    if (!cache->hasSheet(kElevationSheet)) {
        TicTocHelper timing{QString::fromLatin1(timer)};
        if (!cache->importKVOFile(layout, kElevationSheet, true)) {
            return false;
        }
    }
    r = layout->getResolution();
    return r > 0.0 && std::isfinite(r);
}

} // namespace

void setWindowLookup(WindowLookup lookup)
{
    windowLookup() = std::move(lookup);
}

QCustomMdiSubWindow *layoutWindow(const QString &file)
{
    if (windowLookup()) {
        return windowLookup()(file);
    }
    return ProjectManager::getInstance()->getSubWindow(file);
}

bool updateElevation(const QString &layoutFile, QList<std::shared_ptr<Element>> &points, bool removeFailed)
{
    return updateElevationIn(layoutWindow(layoutFile), points, removeFailed);
}

bool updateElevationNormal(const QString &layoutFile, QList<std::shared_ptr<Element>> &points)
{
    return updateElevationNormalIn(layoutWindow(layoutFile), points);
}

bool updateElevationIn(QCustomMdiSubWindow *window, QList<std::shared_ptr<Element>> &points, bool removeFailed)
{
    if (!window || points.isEmpty()) {
        return false;
    }
    std::shared_ptr<CImgCache> cache;
    double r = 0.0;
    if (!prepareSheet(window, "No ELEVMAX sheet", "Import sheet", cache, r)) {
        return false;
    }
    qDebug() << "PropHP::updateElevation"
             << "TileCache Max Sheet: " << cache->hasSheet(kElevationSheet) << " Res: " << r;
    // The pixel area of the sheet's tiles, which bounds every mean window.
    QRectF sheet;
    if (!cache->getSheetArea(sheet, kElevationSheet)) {
        sheet = QRectF();
    }
    CacheElevation source(*cache);
    for (int n = points.size() - 1; n >= 0; --n) {
        QCoreApplication::processEvents();
        auto hp = std::dynamic_pointer_cast<ElementHeightPoint>(points.at(n));
        const bool elevated = hp && heightpoint::elevate(source, r, sheet, *hp);
        if (!elevated && removeFailed) {
            points.removeAt(n);
        }
    }
    return !points.isEmpty();
}

bool updateElevationNormalIn(QCustomMdiSubWindow *window, QList<std::shared_ptr<Element>> &points)
{
    if (!window || points.isEmpty()) {
        return false;
    }
    std::shared_ptr<CImgCache> cache;
    double r = 0.0;
    if (!prepareSheet(window, "No ELEVMAX Sheet", "Import Sheet", cache, r)) {
        return false;
    }
    TicTocHelper timing(QStringLiteral("Search Intersection %1").arg(points.size()));
    StandardMessagesHelper progress(366);
    // The shared dialog's bar counts the points still to search.
    QPointer<QProgressBar> bar;
    if (const auto dialog = StandardMessages::getInstance()->getDialog()) {
        bar = dialog->ui.progress1;
    }
    if (bar) {
        bar->setFormat(QString());
        bar->setMinimum(0);
        bar->setMaximum(points.size());
    }
    qDebug() << "TileCache Max Sheet: " << cache->hasSheet(kElevationSheet) << " Res: " << r;
    CacheElevation source(*cache);
    for (int k = 0; k < points.size(); ++k) {
        const auto &e = points.at(k);
        if (bar) {
            bar->setValue(points.size() - k);
        }
        QCoreApplication::processEvents();
        if (auto hp = std::dynamic_pointer_cast<ElementHeightPoint>(e)) {
            heightpoint::elevateAlongNormal(source, r, *hp);
        }
    }
    return true;
}

} // namespace layoutelevation
