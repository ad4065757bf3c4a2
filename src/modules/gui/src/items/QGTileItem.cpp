/*
 * Shows one image tile of a sheet from a multi-level pyramid prepared by a shared cache. The first
 * notify with a usable tile sets the item's geometry, creates the pyramid and registers it; later
 * ones refresh just the label while that pyramid exists. When the pyramid reports that it has
 * finished, pyrcomputed drops the tile's own image and repaints. paint picks a level from the
 * zoom, borrows it from the pyramid for the drawing, and falls back to a placeholder when it gets
 * none. stopPyramide, also run by the destructor, detaches the item and takes the pyramid out of
 * the cache.
 */
#include "items/QGTileItem.h"

#include "defs/ElementTypes.h"

#include "items/QGTextItem.h"

#include "cache/PyramideImageCache.h"
#include "cache/QImageTile.h"
#include "config/colorSetting.h"
#include "elements/ElementTile.h"
#include "elements/ElementViewAble.h"
#include "elements/annotation/ElementText.h"

#include <QDebug>
#include <QGraphicsScene>
#include <QMetaType>
#include <QPainter>

#include <cmath>
#include <cstdint>

namespace {

// The look of a tile whose image is not there yet.
const QColor kPendingTint(40, 110, 220, 40);
const QColor kPendingLines(40, 110, 220, 150);

// Rounds to ten decimals to drop floating-point noise from the matrix product: 0.30000000000000004
// becomes 0.3.
double round10(double x)
{
    return std::floor(x * 1e10 + 0.5) / 1e10;
}

// View matrix times the tile's corner columns (left-upper, right-upper,
// right-bottom, ...); empty when the tile has no 4-row corner matrix.
cv::Mat_<double> cornersInView(const ElementTile &tile, const std::shared_ptr<ElementViewAble> &context)
{
    cv::Mat corners = tile.getMotion();
    if (corners.rows != 4 || corners.cols < 3) {
        return cv::Mat_<double>();
    }
    cv::Mat_<double> c;
    corners.convertTo(c, CV_64F);
    // A missing context or a view matrix that is not 4 x 4 counts as identity, so the corners stay
    // in sheet coordinates.
    cv::Mat_<double> view = context ? context->getViewMatrix() : cv::Mat_<double>();
    if (view.rows != 4 || view.cols != 4) {
        view = cv::Mat_<double>::eye(4, 4);
    }
    return view * c;
}

} // namespace

QGTileItem::QGTileItem(QGraphicsItem *parent) : QGBaseItem(parent, qvdefs::TYPE_TILE)
{
    qRegisterMetaType<int64_t>("int64_t");
    label = new QGTextItem;
    label->setFlag(QGraphicsItem::ItemIsSelectable, false);
    label->setFlag(QGraphicsItem::ItemIsFocusable, false);
    label->setZValue(2);
    // The item's own y axis already runs down the image, so the name stays
    // upright without the mirroring other labels need.
    label->setParentItem(this);
    label->hide();
    setFlag(QGraphicsItem::ItemIsSelectable, false);
    setAcceptHoverEvents(false);
}

QGTileItem::~QGTileItem()
{
    stopPyramide();
}

// For r = 3 and f = 1, log2 is 1.58 and the level is 1; a ratio of 0.5 gives -1, raised to 0, and
// a ratio of 100 gives 6, cut to 4. NaN has to be caught first, since both range checks are false
// for it and the cast to int would be undefined.
int QGTileItem::levelFor(double r, double f)
{
    const double level = std::floor(std::log2(r / f));
    if (std::isnan(level)) {
        return -1;
    }
    if (level < 0) {
        return 0;
    }
    return level > 4 ? 4 : int(level);
}

int QGTileItem::sparseLevelFor(double r, double f, int levels)
{
    const double ratio = std::log2(r / f);
    if (std::isnan(ratio)) {
        return -1;
    }
    if (ratio < 1.0) {
        return 0;
    }
    // Subtracting 1e-9 keeps a ratio that rounding pushed just above a power of two on its own
    // level: log2 = 2.0000000001 still gives 2. A true 1.58 goes up to 2, where levelFor gives 1.
    const double level = std::ceil(ratio - 1e-9);
    // Comparing as double before the cast keeps an infinite ratio, as from f = 0, away from the
    // int conversion; it ends at the last level.
    return level >= double(levels - 1) ? std::max(0, levels - 1) : int(level);
}

void QGTileItem::notify(std::shared_ptr<Element> element)
{
    QGBaseItem::notify(element);
    auto tile = std::dynamic_pointer_cast<ElementTile>(m_element);
    if (!tile) {
        return;
    }
    // The pyramid doubles as the mark that setup is done. While it exists, changed corners do not
    // move the item; without one, setup is tried again on the next notify.
    if (!pyramid) {
        const cv::Mat_<double> R = cornersInView(*tile, m_viewContext);
        if (!R.empty()) {
            // The signs tell which way the sheet's axes run. Corners (10, 50), (30, 50), (30, 20)
            // give w = 20 and h = 30, so the area is 20 x 30 and the transform flips y about (10,
            // 50): item point (20, 30) maps to (30, 20), the right-bottom corner.
            const double w = round10(R(0, 1) - R(0, 0));
            const double h = round10(R(1, 0) - R(1, 2));
            area = QRectF(0, 0, std::fabs(w), std::fabs(h));
            setBoundRect(area, true, 5);
            setTransform(QTransform(w < 0 ? -1 : 1, 0, 0, h > 0 ? -1 : 1, round10(R(0, 0)), round10(R(1, 0))));
        }
        std::shared_ptr<PyramideImageCache> cache = PyramideImageCache::getInstance();
        if (std::shared_ptr<QImage> image = tile->getImage()) {
            pyramid = cache->createPyramideFromImage(image, 4, true);
            // With the level 0 file name stored, the tile can still be loaded through the file
            // branch after pyrcomputed has dropped its image.
            tile->setFileName(pyramid->getLevelFileName(0));
        } else if (!tile->getFileName().isEmpty()) {
            pyramid = cache->createPyramideFromFile(tile->getFileName(), 4);
        } else {
            qWarning().noquote() << "QGTileItem::notify" << "*** Houston we have a problem";
        }
        if (pyramid) {
            // Connecting before the pyramid is handed to the cache means a quick finish is not
            // missed. The queued connection runs the slot in the item's own thread, whichever
            // thread emits the signal.
            connect(pyramid.get(), &PyramideImageRunnable::finished, this, &QGTileItem::pyrcomputed,
                    Qt::QueuedConnection);
            cache->addPyramideImage(pyramid);
        }
    }
    const bool border = tile->isLabelVisible();
    std::shared_ptr<ElementText> text = label->getLabelElement();
    text->setVisible(border);
    if (border) {
        text->setText(QStringLiteral("%1").arg(tile->getName()));
        text->setTextColor(styleColor(m_style.get(), 18));
        label->setViewResolution(m_viewResolution);
        label->setStyle(m_style);
        label->notify(text);
    }
    label->setVisible(border);
    invalidateInScene();
}

void QGTileItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    if (!m_element) {
        return;
    }
    clipToExposed(painter, option);
    auto tile = std::dynamic_pointer_cast<ElementTile>(m_element);
    const cv::Mat_<double> R = tile ? cornersInView(*tile, m_viewContext) : cv::Mat_<double>();
    if (R.empty()) {
        return;
    }
    const double w = std::fabs(R(0, 0) - R(0, 1));
    const double h = std::fabs(R(1, 0) - R(1, 2));
    const QRectF rect(0, 0, w, h);
    const double r = m_viewResolution;
    const int pixWidth = tile->getPixWidth();
    // Sheet units per image pixel: a tile 20 units wide with 1000 pixels gives 0.02. An unknown
    // pixel width leads to level -1 below and so to the placeholder.
    const double f = pixWidth > 0 ? w / pixWidth : 0;
    if (pixWidth > 0 && (r == 0 || f == 0)) {
        return;
    }
    const int level = pixWidth <= 0                      ? -1
                      : pyramid && pyramid->isSparse() ? sparseLevelFor(r, f, pyramid->getLevelCount())
                                                       : levelFor(r, f);
    std::shared_ptr<QImageTile> levelTile;
    if (pyramid && level >= 0) {
        levelTile = std::dynamic_pointer_cast<QImageTile>(pyramid->requestTile(level));
    }
    if (levelTile) {
        if (std::shared_ptr<QImage> data = levelTile->getData(); data && !data->isNull()) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->setBrush(Qt::NoBrush);
            painter->setPen(Qt::NoPen);
            painter->drawImage(rect, *data);
            painter->restore();
        }
        // Gives back the level obtained from requestTile; this has to stay paired with the request
        // and come after the drawing.
        pyramid->freeLevel(level);
        if (tile->isLabelVisible()) {
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(QBrush(styleColor(m_style.get(), 0)), 2 * r, Qt::SolidLine, Qt::SquareCap,
                                 Qt::BevelJoin));
            // Insetting by half the pen width keeps the border inside the tile: with w = 20 and r
            // = 0.1 the left line runs at 0.1 and covers 0 to 0.2.
            painter->drawRect(QRectF(r, r, w - 2 * r, h - 2 * r));
        }
        return;
    }
    // Until a level is there the tile shows a look no sheet has: a faint
    // blue with thin blue diagonal lines, in screen pixels whatever the
    // zoom (a grey square looked like the points of a sheet).
    painter->save();
    // The rectangle must be mapped before the transform is reset, because afterwards the painter
    // no longer knows where the tile lies on screen.
    const QRectF onScreen = painter->worldTransform().mapRect(rect);
    painter->resetTransform();
    painter->setPen(Qt::NoPen);
    painter->fillRect(onScreen, kPendingTint);
    painter->fillRect(onScreen, QBrush(kPendingLines, Qt::BDiagPattern));
    painter->restore();
}

void QGTileItem::pyrcomputed()
{
    if (pyramid) {
        // Disconnecting makes this a one-time step for the pyramid. From here on the tile is drawn
        // from pyramid levels, so its own reference to the full image can go.
        disconnect(pyramid.get(), &PyramideImageRunnable::finished, this, &QGTileItem::pyrcomputed);
        if (auto tile = std::dynamic_pointer_cast<ElementTile>(m_element)) {
            tile->setImage(nullptr);
        }
    }
    invalidateInScene();
    update();
}

// Without a pyramid this does nothing, so it may be called before the destructor calls it again.
// The signal is cut before the pyramid leaves the cache, and after the reset the next notify sets
// up a new one.
void QGTileItem::stopPyramide()
{
    if (!pyramid) {
        return;
    }
    disconnect(pyramid.get(), &PyramideImageRunnable::finished, this, &QGTileItem::pyrcomputed);
    if (std::shared_ptr<PyramideImageCache> cache = PyramideImageCache::getInstance()) {
        cache->removePyramideImage(pyramid);
    }
    pyramid.reset();
}
