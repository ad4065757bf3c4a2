#pragma once

#include "items/QGBaseItem.h"

#include <QMutex>
#include <QImage>
#include <QRect>

#include <memory>

class PyramideImageRunnable;
class QGMarkerItem;

// A photograph laid onto a layout or section sheet (qvdefs::TYPE_PHOTOMATCH): the
// element's prepared image drawn through its homography with the element's
// transparency, four corner handles and a centre handle. Zoomed out, a
// coarser level of an image pyramid built on the pyramid cache's pool is
// drawn instead. notify holds the item's mutex; paint only tries it and
// skips the frame when it is busy, so painting never waits on an update.
class QGPhotoMatchItem : public QGBaseItem
{
    Q_OBJECT

public:
    explicit QGPhotoMatchItem(QGraphicsItem *parent = nullptr);
    ~QGPhotoMatchItem() override;

    void notify(std::shared_ptr<Element> element) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // Pyramid level drawn at view resolution r on a sheet of resolution
    // sheetRes: floor(log2(r / sheetRes)) - 1 clamped to 0..4; 0 when either
    // is not positive.
    static int pyramidLevel(double r, double sheetRes);

    double getSheetResolution() const { return sheetResolution; }
    QRect getImageRect() const { return imageRect; }
    QGMarkerItem *getCentreMarker() const { return centreMarker; }
    // Corner marker 1 to 4; null for other numbers.
    QGMarkerItem *getCornerMarker(int number) const;
    std::shared_ptr<PyramideImageRunnable> getPyramid() const { return pyramid; }
    // The level the last painted frame drew (0: the prepared image).
    int getPaintedLevel() const { return paintedLevel; }

public slots:
    void pyrcomputed();

private:
    double sheetResolution = 0;
    QMutex lock;
    QRect imageRect = QRect(QPoint(0, 0), QPoint(99, 99));
    QGMarkerItem *centreMarker = nullptr;
    QGMarkerItem *corners[4] = {};
    std::shared_ptr<PyramideImageRunnable> pyramid;
    // The prepared image the pyramid was made from; weak, so that a swapped
    // out level 0 frees it and a later image never matches a dead one.
    std::weak_ptr<QImage> pyramidSource;
    int paintedLevel = 0;
};
