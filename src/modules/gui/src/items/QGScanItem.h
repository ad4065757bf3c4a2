#pragma once

#include "items/QGBaseItem.h"

class QGMarkerItem;
class QGTextItem;

// Draws a scan position (qvdefs::TYPE_SCAN). Display mode 0, in the view of a layout
// or section: a marker at the scan's sheet position with its name beside it;
// in top views also the red sector an open panorama of the scan looks at
// and, while the scan is selected, its two horizontal axes. Display mode 1,
// in the panorama of another scan: a marker at the panorama pixel where the
// scan stands, with its name in red. The item is translated to the marker's
// place and sizes everything in pixels times the view resolution.
//
// The item only reads the scan: an unregistered scan hides the item, and the
// item shows again once the scan is registered.
class QGScanItem : public QGBaseItem
{
    Q_OBJECT

public:
    explicit QGScanItem(QGraphicsItem *parent = nullptr);
    ~QGScanItem() override;

    virtual int getDisplayMode() const { return displayMode; }
    virtual void setDisplayMode(int mode) { displayMode = mode; }

    void notify(std::shared_ptr<Element> element) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    QGMarkerItem *getMarker() const { return marker; }
    QGTextItem *getLabel() const { return label; }

private:
    // False when the scan has no place in this view (the item is hidden).
    bool updateSheetPosition();
    bool updatePanoramaPosition();

    int displayMode = 0;
    QGMarkerItem *marker = nullptr;
    QGTextItem *label = nullptr;
};
