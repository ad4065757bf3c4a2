#include "viewer2d/MVCPanoViewer2d.h"

#include "defs/ElementTypes.h"

#include "viewer2d/PanoramaSwitch.h"
#include "viewer2d/ScanBackgroundLoader.h"

#include "ProjectManager.h"
#include "items/ItemTypeTable.h"
#include "items/OutlinedText.h"
#include "items/QGBaseItem.h"
#include "items/QGScanItem.h"
#include "mdi/QCustomMdiSubWindow.h"
#include "mvc/MVCModelBase.h"
#include "mvc/ProjectAccess.h"
#include "overlay/QControlOverlay.h"

#include "cache/CImgCache.h"
#include "cache/CImgCacheFactory.h"
#include "cache/PyramideImageCache.h"
#include "color/QLinearRamp.h"
#include "config/ConfigFileHandler.h"
#include "config/colorSetting.h"
#include "defs/Constants.h"
#include "defs/EnumTexts.h"
#include "defs/SheetTypes.h"
#include "defs/Units.h"
#include "elements/ElementFactory.h"
#include "elements/ElementScan.h"
#include "elements/ElementTile.h"
#include "geometry/Boxes.h"
#include "geometry/Motions.h"
#include "geometry/PointsAndLines.h"
#include "index/ZRDx.h"
#include "io/ImageFiles.h"
#include "matrix/MatAssembly.h"
#include "matrix/MatImage.h"
#include "matrix/MatStatistics.h"
#include "ProjectHelpers.h"
#include "task/FeatureFindTask.h"
#include "util/Timing.h"

#include <opencv2/imgproc.hpp>

#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace qvdefs;

namespace {

const char *const kDefaultDepthColorMap =
    "DepthColorMap: QLinearGradient(x1: 0, y1: 0, x2: 5, y2: 0, stop: 0 #ffff0000, stop: 0.1 #ffff9900, "
    "stop: 0.2 #ffccff00, stop: 0.3 #ff32ff00, stop: 0.4 #ff00ff65, stop: 0.5 #ff00ffff, stop: 0.6 #ff0065ff, "
    "stop: 0.7 #ff3300ff, stop: 0.8 #ffcb00ff, stop: 0.9 #ffff0098, stop: 1 #ffff0000)";

// Sheet box entries and the sheet each requests (entry 1: colour when the
// scan has it). Entries 6 and 7 are not in the box; they are reached only
// when such a sheet is shown after loading.
const quint64 kIndexSheets[] = {SHEET_PANOREFLECTION, SHEET_PANOCOLOR, SHEET_PANODEPTH, SHEET_PANOVALID,
                                SHEET_PANONORMALS,    SHEET_PANOHISTEQ, SHEET_PANOGHDR, SHEET_PANOSUPERPIX};
const char *const kBoxTexts[] = {QT_TRANSLATE_NOOP("MVCPanoViewer2d", "Reflectivity"),
                                 QT_TRANSLATE_NOOP("MVCPanoViewer2d", "Color"),
                                 QT_TRANSLATE_NOOP("MVCPanoViewer2d", "Distance"),
                                 QT_TRANSLATE_NOOP("MVCPanoViewer2d", "Validity"),
                                 QT_TRANSLATE_NOOP("MVCPanoViewer2d", "Normal"),
                                 QT_TRANSLATE_NOOP("MVCPanoViewer2d", "Enhanced Reflectivity")};

// After a load, the first of these that was requested and is present is shown.
const quint64 kShowOrder[] = {SHEET_PANOCOLOR, SHEET_PANODEPTH,    SHEET_PANONORMALS,    SHEET_PANOHISTEQ,
                              SHEET_PANOGHDR,  SHEET_PANOSUPERPIX, SHEET_PANOREFLECTION, SHEET_PANOVALID};

QStringList boxTexts()
{
    QStringList texts;
    for (const char *text : kBoxTexts) {
        texts << QCoreApplication::translate("MVCPanoViewer2d", text);
    }
    return texts;
}

} // namespace

MVCPanoViewer2d::MVCPanoViewer2d(QWidget *parent)
    : MVCViewer2d(parent, 141, boxTexts())
{
    setTransform(QTransform());
    setViewType(WTYPE_2DPANO);
    showCursorInfo = true;

    // The panorama's overlay adds the bubble button to the sheet viewer's.
    connect(overlay->bubbleButton, &QPushButton::pressed, this, &MVCPanoViewer2d::onOverlayButton,
            Qt::QueuedConnection);

    // A private copy: the darker background must not reach other views.
    std::shared_ptr<colorSetting> shared = ConfigFileHandler::getInstance()->getColorSetting(true);
    colorSet = shared ? std::make_shared<colorSetting>(*shared) : std::make_shared<colorSetting>();
    *colorSet->color(10) = QColor(24, 24, 24, 255);
    setBackgroundBrush(QBrush(*colorSet->color(10), Qt::SolidPattern));

    backgroundLoader = std::make_shared<ScanBackgroundLoader>();
    backgroundLoader->setImageCache(CImgCacheFactory::getInstance()->createCache());
    connect(backgroundLoader.get(), &ScanBackgroundLoader::finished, this, &MVCPanoViewer2d::onBackgroundLoaded,
            Qt::QueuedConnection);
}

MVCPanoViewer2d::~MVCPanoViewer2d()
{
    clearViewBase();
    // Its connection is queued and must not reach a viewer that is gone.
    if (overlay && overlay->bubbleButton) {
        disconnect(overlay->bubbleButton, nullptr, this, nullptr);
    }
    // Blocked, not disconnected: QWidget still emits destroyed(), which Qt's
    // style sheet caches need to forget this viewer.
    blockSignals(true);
    if (backgroundLoader) {
        disconnect(backgroundLoader.get(), nullptr, this, nullptr);
    }
    backgroundLoader.reset();
}

std::shared_ptr<ScanBackgroundLoader> MVCPanoViewer2d::getBackgroundLoader() const
{
    return backgroundLoader;
}

void MVCPanoViewer2d::setBackgroundLoader(std::shared_ptr<ScanBackgroundLoader> loader)
{
    if (backgroundLoader) {
        disconnect(backgroundLoader.get(), nullptr, this, nullptr);
    }
    backgroundLoader = std::move(loader);
    awaitedRun = 0;
    handledRun = 0;
    if (backgroundLoader) {
        connect(backgroundLoader.get(), &ScanBackgroundLoader::finished, this, &MVCPanoViewer2d::onBackgroundLoaded,
                Qt::QueuedConnection);
    }
}

std::shared_ptr<ElementScan> MVCPanoViewer2d::shownScan()
{
    return std::dynamic_pointer_cast<ElementScan>(getBaseElement());
}

bool MVCPanoViewer2d::isLoading() const
{
    return backgroundLoader && backgroundLoader->isRunning();
}

std::shared_ptr<CImgCache> MVCPanoViewer2d::idleCache() const
{
    if (!backgroundLoader || backgroundLoader->isRunning()) {
        return nullptr;
    }
    return backgroundLoader->getImageCache();
}

std::shared_ptr<CImgCache> MVCPanoViewer2d::idlePointsCache() const
{
    std::shared_ptr<CImgCache> cache = idleCache();
    return cache && cache->hasSheet(SHEET_PANOPOINTS) && cache->hasSheet(SHEET_PANOVALID) ? cache : nullptr;
}

bool MVCPanoViewer2d::scanHasData(const std::shared_ptr<ElementScan> &scan, int dataType)
{
    if (!scan) {
        return false;
    }
    std::shared_ptr<zrd::ZRDx> index = ProjectManager::getInstance()->getScanIndex();
    if (!index) {
        index = scan->getZRDx();
    }
    return index && index->hasDataType(scan->getScanID(), dataType);
}

quint64 MVCPanoViewer2d::sheetOfIndex(int index, bool scanHasColor)
{
    if (index == 1) {
        return scanHasColor ? SHEET_PANOCOLOR : SHEET_PANOREFLECTION;
    }
    if (index < 0 || index >= int(sizeof(kIndexSheets) / sizeof(kIndexSheets[0]))) {
        return SHEET_PANOREFLECTION;
    }
    return kIndexSheets[index];
}

int MVCPanoViewer2d::sheetIndexOf(quint64 sheet)
{
    for (int i = 0; i < int(sizeof(kIndexSheets) / sizeof(kIndexSheets[0])); ++i) {
        if (kIndexSheets[i] == sheet) {
            return i;
        }
    }
    return -1;
}

quint64 MVCPanoViewer2d::firstRequest(const QString &preselection, bool scanHasColor)
{
    if (preselection == panoRenderType2QString(SHEET_PANOREFLECTION)) {
        return SHEET_PANOREFLECTION | SHEET_PANOVALID;
    }
    if (preselection == QLatin1String("Color")) {
        // A scan without colour shows its reflectance under "Color", as the
        // sheet box does; asking for the missing colour would fail the
        // import and leave only the (plain white) valid mask to show.
        return scanHasColor ? (SHEET_PANOREFLECTION | SHEET_PANOCOLOR | SHEET_PANOVALID)
                            : (SHEET_PANOREFLECTION | SHEET_PANOVALID);
    }
    return QString2PanoRenderType(preselection) | SHEET_PANOVALID;
}

bool MVCPanoViewer2d::waitForLoader(bool requestStop)
{
    if (!backgroundLoader) {
        return true;
    }
    while (backgroundLoader->isRunning()) {
        if (requestStop) {
            std::shared_ptr<CImgCache> cache = backgroundLoader->getImageCache();
            if (cache) {
                cache->setTryStop(true);
            }
            qDebug().noquote() << "Wait for stop Backgroundloader: " << cache.get();
        } else {
            // The running load completes; the view stays responsive meanwhile.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 25);
        }
        backgroundLoader->wait(25);
    }
    return true;
}

void MVCPanoViewer2d::startLoader(quint64 request)
{
    if (!backgroundLoader) {
        return;
    }
    // A start while the thread still ends its previous run would be ignored:
    // the thread is first seen to end.
    backgroundLoader->wait();
    backgroundLoader->setSheets(request);
    awaitedRun = backgroundLoader->getRunCount() + 1;
    backgroundLoader->start(QThread::InheritPriority);
    overlay->loadingBar->show();
}

void MVCPanoViewer2d::pushScan(const std::shared_ptr<ElementScan> &scan)
{
    if (MVCModelBase *m = ProjectManager::getInstance()->getMVCModel()) {
        m->updateElement(scan, true);
        return;
    }
    // A viewer outside a project shows the scan's children by itself.
    updateElement(scan);
    for (const std::shared_ptr<Element> &child : scan->getChildren(Element::TYPE_ABSTRACT, true)) {
        updateElement(child);
    }
}

bool MVCPanoViewer2d::openScan(std::shared_ptr<ElementScan> scan)
{
    if (!scan) {
        clearViewBase();
        return true;
    }
    TicTocHelper timer(QStringLiteral("%1 Open Scan2d: %2 %3 Upright: %4")
                           .arg(objectName())
                           .arg(scan->getScanID())
                           .arg(scan->getName())
                           .arg(scan->isUpright() ? 1 : 0));
    clearViewBase();
    setBaseElement(scan);
    if (std::shared_ptr<PyramideImageCache> pyramids = PyramideImageCache::getInstance()) {
        pyramids->pickMode = 3;
    }
    // A scan taken upside down is shown turned by half a turn.
    setTransform(scan->isUpright() ? QTransform() : QTransform::fromScale(-1, -1), false);

    if (backgroundLoader->switchToScan(scan)) {
        emit backGroundChanged();
    }

    quint64 request = 0;
    if (scan->getChildren(qvdefs::TYPE_TILE, false).isEmpty()) {
        const QString preselection =
            config()->getQString(QStringLiteral("PanoramaViewLayerPreSelection"), PanoRenderTypeNames.first());
        request = firstRequest(preselection, scanHasData(scan, kLayerColor));
    } else {
        pushScan(scan);
        fitInView();
        request = config()->getBool(QStringLiteral("ScanBackGroundLoader"), true) ? (SHEET_PANOVALID | SHEET_PANOPOINTS)
                                                                                   : SHEET_PANOVALID;
    }
    startLoader(request);
    return true;
}

void MVCPanoViewer2d::onBackgroundLoaded()
{
    if (!backgroundLoader) {
        return;
    }
    const quint64 signalled = backgroundLoader->getSignalledRun();
    if (signalled != awaitedRun || handledRun == awaitedRun) {
        qDebug().noquote() << "MVCPanoViewer2d::onBackgroundLoaded" << " Late signal of an earlier run ignored";
        return;
    }
    handledRun = awaitedRun;
    // finished() is the run's last action: the thread is about to end, and
    // the cache is read only once it has.
    backgroundLoader->wait();

    std::shared_ptr<ElementScan> scan = backgroundLoader->getScan();
    std::shared_ptr<CImgCache> cache = backgroundLoader->getImageCache();
    if (scan && cache) {
        if (scan->getChildren(qvdefs::TYPE_TILE, false).isEmpty()) {
            const bool wasBlocked = overlay->sheetBox->blockSignals(true);
            const quint64 requested = backgroundLoader->getSheets();
            for (quint64 sheet : kShowOrder) {
                if ((requested & sheet) && cache->hasSheet(sheet)) {
                    setPanorama(scan, cache, sheet);
                    overlay->sheetBox->setCurrentIndex(sheetIndexOf(sheet));
                    break;
                }
            }
            pushScan(scan);
            fitInView();
            overlay->sheetBox->blockSignals(wasBlocked);
        } else {
            qDebug().noquote() << "MVCPanoViewer2d::onBackgroundLoaded" << "Tiles reused";
        }
    }
    overlay->loadingBar->hide();

    // The points serve the 3D lookups and the cursor read-out.
    if (scan && cache && scanHasData(scan, kLayerPoints) && !cache->hasSheet(SHEET_PANOPOINTS)
        && config()->getBool(QStringLiteral("ScanBackGroundLoader"), true)) {
        startLoader(SHEET_PANOPOINTS);
    }
    emit backGroundChanged();
}

void MVCPanoViewer2d::onSheetChanged(int index)
{
    std::shared_ptr<ElementScan> scan = shownScan();
    overlay->sheetBox->hide();
    if (!scan) {
        return;
    }
    waitForLoader(false);
    overlay->loadingBar->show();
    const QList<std::shared_ptr<Element>> tiles = scan->getChildren(qvdefs::TYPE_TILE, false);
    if (MVCModelBase *m = ProjectManager::getInstance()->getMVCModel()) {
        m->removeElements(tiles);
    } else {
        for (const std::shared_ptr<Element> &tile : tiles) {
            removeElement(tile);
            scan->removeChild(tile);
        }
    }
    backgroundLoader->setScan(scan);
    startLoader(sheetOfIndex(index, scanHasData(scan, kLayerColor)));
}

bool MVCPanoViewer2d::setPanorama(std::shared_ptr<ElementScan> scan, std::shared_ptr<CImgCache> cache, quint64 sheet)
{
    if (!scan || !cache) {
        return false;
    }
    // The counts come from the scan index; the tiles made are bounded by the
    // sheet the cache holds, whatever the index declares.
    qint64 rows = scan->getPanoRows();
    qint64 cols = scan->getPanoCols();
    qint64 minCol = 0, minRow = 0, maxCol = -1, maxRow = -1;
    const QSize cacheTile = cache->getTileSize(sheet);
    if (!cache->getArea(minCol, minRow, maxCol, maxRow, sheet) || cacheTile.isEmpty()) {
        return true;
    }
    rows = std::min<qint64>(rows, (maxRow + 1) * qint64(cacheTile.height()));
    cols = std::min<qint64>(cols, (maxCol + 1) * qint64(cacheTile.width()));
    TicTocHelper timer(
        QStringLiteral("Set Panorama %1x%2 - %3").arg(rows).arg(cols).arg(layerTypes2QString(sheet)));

    QLinearRamp ramp;
    if (sheet == SHEET_PANODEPTH) {
        ramp.fromStyleSheet(config()->getQString(QStringLiteral("PanoramaDepthColorMap"),
                                                 QString::fromLatin1(kDefaultDepthColorMap)));
    }
    const qint64 nc = (cols + TileEdge - 1) / TileEdge;
    const qint64 nr = (rows + TileEdge - 1) / TileEdge;
    if (nc <= 0 || nr <= 0) {
        return true;
    }
    const QColor bg = *colorSet->color(10);
    const cv::Scalar fill(bg.red(), bg.green(), bg.blue(), 0);
    const cv::Mat uv = cv::getUVList(0, 0, nc - 1, nr - 1);
    for (int k = 0; k < uv.rows; ++k) {
        QCoreApplication::processEvents();
        const qint64 c = uv.ptr<int64_t>(k)[0];
        const qint64 r = uv.ptr<int64_t>(k)[1];
        const qint64 x0 = TileEdge * c;
        const qint64 y0 = TileEdge * r;
        const qint64 w = std::min<qint64>(cols - x0, TileEdge);
        cv::Mat m = cache->getRect(sheet, QRectF(x0, y0, w, TileEdge), false, fill);
        if (m.empty()) {
            continue;
        }
        // Rows below the panorama lie inside the cache's own (larger) tiles;
        // they too show the background.
        const qint64 inside = rows - y0;
        if (inside < m.rows) {
            m.rowRange(int(std::max<qint64>(inside, 0)), m.rows).setTo(fill);
        }
        if (sheet == SHEET_PANOVALID) {
            m.convertTo(m, m.type(), 255);
        } else if (sheet == SHEET_PANODEPTH) {
            m = applyGradient(m, ramp, 0);
        } else if (sheet == SHEET_PANONORMALS) {
            m = cv::matrix2Color(m, 0, 1, false);
        } else if (m.type() == CV_8UC3) {
            // Colour sheets hold blue, green, red (as the scan readers write
            // them); the picture takes red first.
            cv::cvtColor(m, m, cv::COLOR_BGR2RGB);
        }
        auto image = std::make_shared<QImage>(cv::Mat2QImage(m));

        auto tile =
            std::dynamic_pointer_cast<ElementTile>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_TILE));
        if (!tile) {
            return false;
        }
        tile->setProjection(0);
        tile->setLivesProjM(cv::Mat_<double>::eye(4, 4));
        tile->setTileSheet(1);
        tile->setMinMax(QPointF(0, 255));
        tile->setVisible(true);
        tile->setSelected(false);
        tile->setActive(false);
        tile->setName(QStringLiteral("PanoTile_%1_%2_%3").arg(scan->getScanID()).arg(c).arg(r));
        tile->setMinMax(QPointF(0, 255));
        tile->setFlags(0);
        tile->setImage(image);
        tile->setPixWidth(image->width());
        // Columns: the image's corners left-top, right-top, right-bottom,
        // left-bottom in panorama pixels.
        const double x1 = double(x0 + m.cols);
        const double y1 = double(y0 + m.rows);
        cv::Mat_<double> corners = (cv::Mat_<double>(4, 4) << double(x0), x1, x1, double(x0), //
                                    double(y0), double(y0), y1, y1,                           //
                                    0, 0, 0, 0,                                               //
                                    1, 1, 1, 1);
        tile->setMotion(corners);
        scan->addChild(tile);
    }
    return true;
}

bool MVCPanoViewer2d::showsNeighbourScan(const std::shared_ptr<ElementScan> &other)
{
    std::shared_ptr<ElementScan> own = shownScan();
    if (!own || !other || own == other) {
        return false;
    }
    if (!(own->getRegStatus() & ElementScan::REG_REGISTERED) && !(other->getRegStatus() & ElementScan::REG_EXTERN)) {
        return false;
    }
    const cv::Mat_<double> a = own->getMotion();
    const cv::Mat_<double> b = other->getMotion();
    if (a.rows < 3 || a.cols < 4 || b.rows < 3 || b.cols < 4) {
        return false;
    }
    double d2 = 0;
    for (int i = 0; i < 3; ++i) {
        const double d = a(i, 3) - b(i, 3);
        d2 += d * d;
    }
    const double limit = config()->getDouble(QStringLiteral("PanoramaVisualScanDistance"), 20);
    return d2 < limit * limit;
}

QGBaseItem *MVCPanoViewer2d::createViewItem(std::shared_ptr<Element> element)
{
    if (!baseElement || !element) {
        return nullptr;
    }
    if (!(element->getFlags() & Element::MULTIVIEWABLE) && element->getViewAbleParent() != baseElement) {
        return nullptr;
    }
    const int type = element->getType();
    const ItemTypeRow *row = itemtypes::rowOf(type);
    bool accepted = row && row->panoClass;
    if (type == qvdefs::TYPE_SCAN) {
        if (!showsNeighbourScan(std::dynamic_pointer_cast<ElementScan>(element))) {
            return nullptr;
        }
    } else if (type == qvdefs::TYPE_HEIGHTPOINT || type == qvdefs::TYPE_DIST) {
        accepted = accepted && element->getParent() == baseElement;
    } else if (type == qvdefs::TYPE_PLANE && accepted) {
        qDebug().noquote() << "MVCPanoViewer2d::createViewItem" << " Create Plane Feature";
    }
    if (!accepted) {
        qWarning().noquote() << "Not supported by Pano Viewer: " << element->typeName();
        return nullptr;
    }
    QGBaseItem *item = itemtypes::createItem(type, true);
    if (!item) {
        return nullptr;
    }
    if (auto *scanItem = qobject_cast<QGScanItem *>(item)) {
        // The marker of a neighbouring scan, at its place in this panorama.
        scanItem->setDisplayMode(1);
    }
    configureItem(item, row->panoZ);
    return item;
}

void MVCPanoViewer2d::fitInView()
{
    if (scene()) {
        setSceneRect(scene()->itemsBoundingRect());
    }
    const double factor = config()->getDouble(QStringLiteral("InitSceneScale"), 0.7);
    QGraphicsView::fitInView(cv::scaleRectCenter(sceneRect(), factor), Qt::KeepAspectRatio);
    updateViewRes();
}

void MVCPanoViewer2d::clearViewBase()
{
    if (backgroundLoader) {
        waitForLoader(true);
        // A finished() still queued belongs to the scan being cleared.
        handledRun = awaitedRun;
        if (std::shared_ptr<CImgCache> cache = backgroundLoader->getImageCache()) {
            cache->clear();
        }
        CImgCacheFactory::getInstance()->cleanUp();
    }
    viewportEvent(nullptr);
    if (std::shared_ptr<ElementScan> scan = shownScan()) {
        scan->setViewDirection(cv::Mat_<double>());
    }
    MVCViewer2d::clearViewBase();
}

void MVCPanoViewer2d::onOverlayButton()
{
    QObject *from = sender();
    if (from && from == overlay->bubbleButton) {
        switchPanoramaView(shownScan(), false);
        return;
    }
    MVCViewer2d::onOverlayButton();
}

void MVCPanoViewer2d::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    viewportEvent(nullptr);
}

// ---------------------------------------------------------------- 3D points

cv::Mat MVCPanoViewer2d::get3DPoint(QPointF p)
{
    cv::Mat_<double> result;
    std::shared_ptr<ElementScan> scan = shownScan();
    if (!scan) {
        return result;
    }
    if (const std::shared_ptr<CImgCache> cache = idlePointsCache()) {
        if (p.x() < 0 || p.x() >= double(scan->getPanoCols()) || p.y() < 0 || p.y() >= double(scan->getPanoRows())) {
            return result;
        }
        // The pixel that covers the position (the cache's own lookup takes
        // the nearest one, half a pixel off, and would disagree with the
        // file source).
        const double x = std::floor(p.x());
        const double y = std::floor(p.y());
        bool ok = false;
        const double v = cache->getPixel(x, y, SHEET_PANOVALID, ok);
        if (v == 0) {
            return result;
        }
        cv::Mat q = cache->getPixel(x, y, SHEET_PANOPOINTS);
        if (q.empty()) {
            return result;
        }
        q.convertTo(q, CV_64FC3);
        const cv::Vec3d xyz = q.at<cv::Vec3d>(0, 0);
        return cv::create4DPoint(xyz[0], xyz[1], xyz[2], 1);
    }
    return FeatureFindTask::instance()->getFast3dPoint(p, scan);
}

cv::Mat MVCPanoViewer2d::get3DPoints(QPolygonF polygon)
{
    cv::Mat_<double> result;
    std::shared_ptr<ElementScan> scan = shownScan();
    if (!scan) {
        return result;
    }
    if (const std::shared_ptr<CImgCache> cache = idlePointsCache()) {
        TicTocHelper timer(QStringLiteral("Fast3DPoints Tilecache"));
        cv::Mat pts = cache->getPolygonArea(polygon, SHEET_PANOPOINTS);
        cv::Mat mask = cache->getPolygonArea(polygon, SHEET_PANOVALID);
        if (pts.empty() || mask.empty() || pts.size() != mask.size()) {
            return result;
        }
        pts.convertTo(pts, CV_64FC3);
        mask.convertTo(mask, CV_8U);
        const cv::Mat selected = cv::reduceByMask(pts, mask);
        if (selected.empty()) {
            return cv::Mat_<double>(4, 0);
        }
        return cv::vectorToHomogeneous(selected, std::numeric_limits<double>::quiet_NaN());
    }
    TicTocHelper timer(QStringLiteral("Fast3DPoints File"));
    return FeatureFindTask::instance()->getFast3dPointPolygon(polygon, scan);
}

// ---------------------------------------------------------------- read-out

QStringList MVCPanoViewer2d::panoReadoutLines()
{
    std::shared_ptr<ElementScan> scan = shownScan();
    std::shared_ptr<CImgCache> cache = idleCache();
    if (!scan || !showCursorInfo || !cache) {
        return {};
    }
    const QPointF p(std::floor(cursorPos.x()), std::floor(cursorPos.y()));
    const double nan = std::numeric_limits<double>::quiet_NaN();

    cv::Mat_<double> L;
    if (cache->hasSheet(SHEET_PANOPOINTS)) {
        bool ok = false;
        const double v = cache->getPixel(p.x(), p.y(), SHEET_PANOVALID, ok);
        if (ok && v != 0) {
            cv::Mat m = cache->getRect(SHEET_PANOPOINTS, QRectF(p.x(), p.y(), 1, 1), true, cv::Scalar::all(nan));
            if (!m.empty() && m.channels() == 3) {
                m.convertTo(m, CV_64FC3);
                const cv::Vec3d q = m.at<cv::Vec3d>(0, 0);
                L = (cv::Mat_<double>(4, 1) << q[0], q[1], q[2], 1);
            }
        }
    }
    const UNITS u = QString2Unit(config()->getQString(QStringLiteral("GlobalUnit"), QStringLiteral("meter")));
    const QString unit = unit2shortQString(u, 1);
    QStringList lines;
    if (!L.empty()) {
        cv::Mat_<double> pose = scan->getMotion();
        if (pose.rows != 4 || pose.cols != 4) {
            pose = cv::Mat_<double>::eye(4, 4);
        }
        const cv::Mat_<double> G = pose * L;
        const int prec = unitPrec(4, u, 1);
        const char *const names[] = {"X", "Y", "Z"};
        for (int i = 0; i < 3; ++i) {
            lines << QStringLiteral("%1 : %2 [%3]    ")
                         .arg(meter2Unit(G(i), u, 1), 0, 'f', prec)
                         .arg(QLatin1String(names[i]), unit);
        }
        const double range = std::sqrt(L(0) * L(0) + L(1) * L(1) + L(2) * L(2));
        lines << QStringLiteral("%1 : D [%2]    ").arg(meter2Unit(range, u, 1), 0, 'f', 4).arg(unit);
    } else {
        for (const char *name : {"X", "Y", "Z", "D"}) {
            lines << QStringLiteral("- : %1 [%2]     ").arg(QLatin1String(name), unit);
        }
    }

    if (overlay && overlay->sheetBox->currentIndex() == 4 && cache->hasSheet(SHEET_PANONORMALS)) {
        cv::Vec3f n(-0.0f, -0.0f, -0.0f);
        cv::Mat m = cache->getRect(SHEET_PANONORMALS, QRectF(p.x(), p.y(), 1, 1), true, cv::Scalar::all(nan));
        if (!m.empty() && m.channels() == 3) {
            m.convertTo(m, CV_32FC3);
            n = m.at<cv::Vec3f>(0, 0);
        }
        const char *const names[] = {"nx", "ny", "nz"};
        for (int i = 0; i < 3; ++i) {
            lines << QStringLiteral("%1 : %2    ").arg(double(n[i]), 0, 'f', 3).arg(QLatin1String(names[i]));
        }
    }
    return lines;
}

void MVCPanoViewer2d::paintEvent(QPaintEvent *event)
{
    MVCViewer2d::paintEvent(event);
    QPainter painter(viewport());
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const QStringList lines = panoReadoutLines();
    if (lines.isEmpty()) {
        return;
    }
    painter.save();
    QFont font = painter.font();
    font.setPixelSize(13);
    font.setWeight(50);
    const QFontMetricsF metrics(font, this);
    const QColor text = colorSet ? *colorSet->color(19) : QColor(255, 255, 255);
    const QColor outline = QColor::fromRgbF(1 - text.redF(), 1 - text.greenF(), 1 - text.blueF(), text.alphaF());
    const QRect r = rect();
    double right = r.right() - 5;
    if (verticalScrollBar()->isVisible()) {
        right -= verticalScrollBar()->width();
    }
    const int baselines[] = {55, 68, 81, 94, 107, 120, 133};
    for (int i = 0; i < lines.size() && i < 7; ++i) {
        const QPointF at(right - metrics.horizontalAdvance(lines[i]), r.top() + baselines[i]);
        drawOutlinedText(at, &painter, text, outline, lines[i], font);
    }
    painter.restore();
}

bool MVCPanoViewer2d::viewportEvent(QEvent *event)
{
    std::shared_ptr<ElementScan> scan = shownScan();
    if (!scan) {
        // Without a scan there is no direction to publish; the events still
        // reach the base so that the empty view paints and resizes.
        return event ? MVCViewer2d::viewportEvent(event) : false;
    }
    cv::Mat_<double> M;
    double a = 0;
    const qint64 cols = scan->getPanoCols();
    if (cols > 0 && rect().contains(mapFromGlobal(QCursor::pos()))) {
        const QRectF r = getVisibleSceneRect();
        M = cv::Mat_<double>::eye(4, 4);
        cv::rotRollPitchYaw(0, 0, -(r.x() + r.width() / 2) * (2 * M_PI) / double(cols), M);
        a = std::min(2 * M_PI, r.width() * (2 * M_PI) / double(cols));
    }
    if (!cv::isMatEqual(scan->getViewDirection(), M) || scan->getViewAngle() != a) {
        scan->setViewDirection(M);
        scan->setViewAngle(a);
        for (QCustomMdiSubWindow *window : ProjectManager::getInstance()->getViews(WTYPE_STANDARD)) {
            if (auto *view = window ? dynamic_cast<MVCViewBase *>(window->widget()) : nullptr) {
                view->updateElement(scan);
            }
        }
    }
    return event ? MVCViewer2d::viewportEvent(event) : false;
}
