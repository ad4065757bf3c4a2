#pragma once

#include "controller/Strategy.h"

#include <QPointF>

#include <memory>

class ElementPhotoMatch;

// Places and fits a photo match (mode qvdefs::TYPE_PHOTOMATCH): two clicks span an
// axis-parallel quadrilateral on the sheet (the first click its left-upper
// corner); afterwards each corner drags on its own (warping the photo), the
// centre handle moves all four, and in the element's image-handle mode a
// corner drag moves the matching point inside the photo instead, so the
// homography stays. A move that would make the quadrilateral non-convex is
// undone at once.
class PhotoMatchStrategy : public Strategy
{
    Q_OBJECT

public:
    explicit PhotoMatchStrategy(MVCController2d *controller);

    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event) override;
    // The sheet point 3, 2, 5, 4 or 1 (in this order) within 7 view pixels
    // (Manhattan); 0 for none, an inactive photo or a processed one. The
    // centre (1) is not offered in image-handle mode, where it is not shown.
    int getHandle(MVCViewer2d *view, QPoint viewPos) override;

private:
    std::shared_ptr<ElementPhotoMatch> photo() const;
    void createPhoto(MVCViewer2d *view, QPointF p);
    void dragOppositeCorner(ElementPhotoMatch &match, QPointF p);
    void moveImagePoint(ElementPhotoMatch &match, int h, QPointF p);
    void moveSheetPoint(ElementPhotoMatch &match, int h, QPointF p);
};
