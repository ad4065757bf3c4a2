/*
 * Draws a photo placed on a sheet by a homography, with markers on its corners and centre. The
 * item works in image pixels and its transform maps them to the sheet, while the markers live
 * beside it in sheet coordinates. notify() updates geometry, markers and an image pyramid for the
 * current picture; paint() picks a pyramid level by zoom and falls back to the full image. A mutex
 * shared by both keeps paint() from using state that notify() is changing, and pyrcomputed() asks
 * for a repaint when the pyramid is finished.
 */
#include "items/QGPhotoMatchItem.h"

#include "defs/ElementTypes.h"

#include "items/QGMarkerItem.h"

#include "cache/PyramideImageCache.h"
#include "cache/QImageTile.h"
#include "config/colorSetting.h"
#include "elements/ElementBaseSection.h"
#include "elements/product/ElementPhotoMatch.h"
#include "layout/KvoFileHandler.h"

#include <QGraphicsScene>
#include <QPainter>

#include <cmath>

namespace {

// The homography (image pixels to sheet) as a projective transform. H is
// scaled so that its last element is 1; a homography stored unscaled then
// maps the same points.
QTransform homographyTransform(const cv::Mat &stored)
{
    // Without a 3x3 matrix the identity is used, so image pixels count as sheet units.
    if (stored.rows != 3 || stored.cols != 3) {
        return QTransform();
    }
    cv::Mat_<double> h;
    stored.convertTo(h, CV_64F);
    // Division by zero or a non-finite number would spoil all elements, so such a matrix stays
    // unscaled.
    if (h(2, 2) != 0 && std::isfinite(h(2, 2))) {
        h = h / h(2, 2);
    }
    // Qt multiplies row vectors, so the matrix goes in transposed. A stored matrix with rows
    // (2,0,10), (0,2,14), (0,0,2) is first halved and then gives a shift by (5, 7).
    return QTransform(h(0, 0), h(1, 0), h(2, 0), h(0, 1), h(1, 1), h(2, 1), h(0, 2), h(1, 2), 1.0);
}

} // namespace

QGPhotoMatchItem::QGPhotoMatchItem(QGraphicsItem *parent) : QGBaseItem(parent, qvdefs::TYPE_PHOTOMATCH)
{
    // The markers get no parent here: as children they would be distorted by the projective
    // transform. notify() puts them into the scene.
    centreMarker = new QGMarkerItem(0x400);
    centreMarker->setZValue(2);
    for (auto &corner : corners) {
        corner = new QGMarkerItem(1);
        corner->setZValue(2);
    }
    setFlag(QGraphicsItem::ItemIsSelectable, true);
}

QGPhotoMatchItem::~QGPhotoMatchItem()
{
    if (pyramid) {
        // Disconnected first, so that a pyramid finishing later no longer signals this item.
        disconnect(pyramid.get(), SIGNAL(finished()), this, SLOT(pyrcomputed()));
        PyramideImageCache::getInstance()->removePyramideImage(pyramid);
    }
    QGMarkerItem *markers[5] = {centreMarker, corners[0], corners[1], corners[2], corners[3]};
    // The centre marker answers for all five, because notify() adds them together. Markers in a
    // scene are deleted from the event loop, the others at once.
    if (centreMarker->scene()) {
        for (QGMarkerItem *marker : markers) {
            marker->deleteLater();
        }
    } else {
        for (QGMarkerItem *marker : markers) {
            delete marker;
        }
    }
    pyramid.reset();
}

// Numbers start at 1 and follow the order in notify(): left upper, left bottom, right upper, right
// bottom. Other numbers give null.
QGMarkerItem *QGPhotoMatchItem::getCornerMarker(int number) const
{
    return number >= 1 && number <= 4 ? corners[number - 1] : nullptr;
}

// Takes one level less than the whole powers of two between view and sheet resolution, limited to
// 0 to 4. A ratio of 8 gives 3 - 1 = 2, a ratio of 1 gives -1 and so 0, and a ratio of 100 gives 5
// and so 4.
int QGPhotoMatchItem::pyramidLevel(double r, double sheetRes)
{
    // Written as negated comparisons so that NaN is caught as well.
    if (!(r > 0) || !(sheetRes > 0)) {
        return 0;
    }
    const double level = std::floor(std::log2(r / sheetRes)) - 1;
    if (!std::isfinite(level)) {
        return 0;
    }
    return static_cast<int>(std::min(4.0, std::max(0.0, level)));
}

void QGPhotoMatchItem::notify(std::shared_ptr<Element> element)
{
    // Held until return, including the early one; paint() skips its frame meanwhile.
    QMutexLocker locker(&lock);
    QGBaseItem::notify(element);
    auto photo = std::dynamic_pointer_cast<ElementPhotoMatch>(element);
    if (!photo) {
        return;
    }
    auto parentSheet = std::dynamic_pointer_cast<ElementBaseSection>(photo->getParent());
    if (photo->rawImage && !photo->rawImage->isNull()) {
        imageRect = photo->rawImage->rect();
    }
    // The layout file is opened only until it has delivered a positive resolution; later calls
    // reuse the value.
    if (!(sheetResolution > 0) && parentSheet) {
        const QString path = parentSheet->getLayoutPath();
        if (!path.isEmpty()) {
            KvoFileHandler layout(path);
            if (layout.setActiveSheet(0)) {
                sheetResolution = layout.getResolution();
            }
        }
    }
    // In image pixels, since the item's transform takes the rectangle to the sheet.
    setBoundRect(QRectF(imageRect), false);

    const QTransform transform = homographyTransform(photo->getHomography());
    auto mapped = [&](int key) { return transform.map(photo->imageCorners.value(key)); };
    const QPointF q3 = mapped(ElementPhotoMatch::LEFT_UPPER);
    const QPointF q2 = mapped(ElementPhotoMatch::RIGHT_UPPER);
    const QPointF q4 = mapped(ElementPhotoMatch::RIGHT_BOTTOM);
    const QPointF q5 = mapped(ElementPhotoMatch::LEFT_BOTTOM);
    // The mean of the mapped corners, which under perspective differs from the mapped image
    // centre.
    const QPointF centre = (q3 + q2 + q4 + q5) / 4.0;

    const bool imageMode = photo->isHandleMode();
    std::shared_ptr<colorSetting> cornerStyle = m_style;
    if (imageMode && m_style) {
        // A copy, because changing the shared style would recolour its other users, the centre
        // marker among them.
        cornerStyle = std::make_shared<colorSetting>(*m_style);
        *cornerStyle->color(15 + 1) = styleColor(m_style.get(), 0);
    }
    centreMarker->setStyle(m_style);
    for (QGMarkerItem *corner : corners) {
        // Handle mode shows circles with a cross (2), otherwise squares with a cross (1).
        corner->setMarkerType(imageMode ? 2 : 1);
        corner->setStyle(cornerStyle);
    }
    // Runs on the first notify() with a scene. The markers become siblings of this item, so both
    // share one coordinate system.
    if (scene() && !centreMarker->scene()) {
        for (QGMarkerItem *marker : {centreMarker, corners[0], corners[1], corners[2], corners[3]}) {
            if (parentItem()) {
                marker->setParentItem(parentItem());
            } else {
                scene()->addItem(marker);
            }
        }
    }
    const double r = m_viewResolution;
    const bool active = photo->isActive();
    const bool done = photo->getProcessStatus() == ElementProcessable::JOB_DONE;
    centreMarker->setFullTransform(centre, 0, r);
    centreMarker->setVisible(active && !imageMode && !done);
    const QPointF places[4] = {q3, q5, q2, q4};
    for (int i = 0; i < 4; ++i) {
        corners[i]->setFullTransform(places[i], 0, r);
        corners[i]->setVisible(active && !done);
    }
    setTransform(transform);

    // A pyramid is stale once the element's prepared image is another one.
    // Compared with the image the pyramid was made from rather than by
    // taking its level 0: the builder holds level 0 while it runs, so a
    // replacement would go unseen, and releasing a level this item did not
    // take would pull it from under the builder.
    if (pyramid && pyramidSource.lock() != photo->drawImage) {
        disconnect(pyramid.get(), SIGNAL(finished()), this, SLOT(pyrcomputed()));
        PyramideImageCache::getInstance()->removePyramideImage(pyramid);
        pyramid.reset();
        pyramidSource.reset();
    }
    if (photo->drawImage && !photo->drawImage->isNull() && !pyramid) {
        std::shared_ptr<PyramideImageCache> cache = PyramideImageCache::getInstance();
        pyramid = cache->createPyramideFromImage(photo->drawImage, 5, false);
        pyramidSource = photo->drawImage;
        if (pyramid) {
            // The queued connection runs the slot from this object's event loop instead of in the
            // thread that finishes the pyramid. It is made before the cache receives the pyramid,
            // so no signal is missed.
            connect(pyramid.get(), SIGNAL(finished()), this, SLOT(pyrcomputed()), Qt::QueuedConnection);
            cache->addPyramideImage(pyramid);
        }
    }
    invalidateInScene();
}

void QGPhotoMatchItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    auto photo = std::dynamic_pointer_cast<ElementPhotoMatch>(m_element);
    if (!photo || !m_style) {
        return;
    }
    clipToExposed(painter, option);
    // From here on the lock is held up to the unlock at the end, so a new early return in between
    // would have to release it.
    if (!lock.tryLock()) {
        return; // notify runs: skip this frame rather than wait
    }
    const double r = m_viewResolution;
    if (photo->drawImage && !photo->drawImage->isNull()) {
        int level = r != 0 ? pyramidLevel(r, sheetResolution) : 0;
        std::shared_ptr<QImage> image = photo->drawImage;
        std::shared_ptr<Tile> tile;
        if (level > 0 && pyramid) {
            // A level obtained here must be given back with freeLevel(): at once if it holds no
            // usable image, otherwise after drawing.
            tile = pyramid->requestTile(level);
            auto *imageTile = dynamic_cast<QImageTile *>(tile.get());
            std::shared_ptr<QImage> levelImage = imageTile ? imageTile->getData() : nullptr;
            if (levelImage && !levelImage->isNull()) {
                image = levelImage;
            } else {
                if (tile) {
                    pyramid->freeLevel(level);
                }
                tile.reset();
                // Back to the full image; level 0 also prevents a second release below.
                level = 0;
            }
        } else {
            level = 0;
        }
        painter->save();
        painter->setOpacity(1.0 - photo->getTransparency());
        painter->setRenderHint(QPainter::Antialiasing, false);
        // The source is the whole level image and the target the full pixel rectangle, so a
        // smaller level covers the same area.
        painter->drawImage(QRectF(imageRect), *image, QRectF(image->rect()));
        painter->restore();
        if (level > 0) {
            pyramid->freeLevel(level);
        }
        paintedLevel = level;
        if (photo->isHandleMode()) {
            const QColor c0 = styleColor(m_style.get(), 0);
            painter->setPen(QPen(QBrush(c0), 5 * r, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
            painter->setBrush(c0);
            const double w = imageRect.width();
            const double h = imageRect.height();
            painter->drawLine(QPointF(0, 0), QPointF(w, h));
            painter->drawLine(QPointF(0, h), QPointF(w, 0));
        }
    } else {
        const bool selected = photo->isSelected();
        painter->setPen(QPen(QBrush(styleColor(m_style.get(), selected ? 5 : 7)), r, Qt::SolidLine, Qt::SquareCap,
                             Qt::BevelJoin));
        QColor fill = styleColor(m_style.get(), selected ? 3
                                                : (photo->getProcessStatus() == ElementProcessable::JOB_DONE ? 2 : 4));
        // Clamped because setAlphaF() accepts only 0 to 1.
        fill.setAlphaF(std::min(1.0, std::max(0.0, photo->getTransparency())));
        painter->setBrush(fill);
        painter->drawRect(boundingRect());
        paintedLevel = 0;
    }
    lock.unlock();
}

void QGPhotoMatchItem::pyrcomputed()
{
    // A queued call can arrive after notify() has dropped the pyramid, hence the test.
    if (pyramid) {
        disconnect(pyramid.get(), SIGNAL(finished()), this, SLOT(pyrcomputed()));
    }
    invalidateInScene();
}
