#pragma once

#include "controller/Strategy.h"

#include <QPoint>
#include <QPointF>

#include <memory>
#include <optional>

class ElementDist;

// Places a distance (mode qvdefs::TYPE_DIST) with two clicks, or with a drag
// from its start to its end, and edits it through
// handles 2 (start), 3 (end) and 1 (midpoint: moves the whole distance).
// After every change the 3D points are recomputed from the sheet points.
class DistStrategy : public Strategy
{
    Q_OBJECT

public:
    explicit DistStrategy(MVCController2d *controller);

    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event) override;
    int getHandle(MVCViewer2d *view, QPoint viewPos) override;

    // Recomputes the 3D points of the current distance: on a scan from the
    // panorama's points, elsewhere through the inverse view matrix. False
    // without a current element or when a panorama position has no point
    // (both 3D points are then (0, 0, 0, 1)).
    bool updatePoints(MVCViewer2d *view);

private:
    // Ends the placing of the distance at the sheet point `at`: the tool of
    // the finished distance takes over for editing.
    void finishAt(MVCViewer2d *view, const std::shared_ptr<ElementDist> &dist, QPointF at);
    // True when the view position is within a click's play of the start
    // point: a distance ending there would have no length.
    bool atStart(MVCViewer2d *view, const std::shared_ptr<ElementDist> &dist, QPoint viewPos) const;

    // Where the press that started the distance was (view pixels), until
    // its release.
    std::optional<QPoint> m_startPress;
};
