#pragma once

#include "controller/Strategy.h"

#include <memory>

class ElementVecLine;
class ElementVectorizerGroup;

// Moves one vector point of the view's vector group (mode qvdefs::TYPE_VECPOINT); the
// controller starts it with the point as current element. It never creates
// a point.
class VectorizerPointStrategy : public Strategy
{
    Q_OBJECT

public:
    explicit VectorizerPointStrategy(MVCController2d *controller);

    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event) override;
    // 1 while the pointer is on the current point (Manhattan distance below
    // 8 pixels) of a group whose job has not run; else 0.
    int getHandle(MVCViewer2d *view, QPoint viewPos) override;
};

// Draws chains of two-point vector lines (mode qvdefs::TYPE_VECLINE). Every click that snaps
// onto nothing finishes the segment into the vector group and starts the next
// from its end point; a click onto a group point ends the chain there; a
// click onto the segment's own start point, or onto a point already joined to
// it, cancels the segment.
class VectorizerLineStrategy : public Strategy
{
    Q_OBJECT

public:
    explicit VectorizerLineStrategy(MVCController2d *controller);
    ~VectorizerLineStrategy() override;

    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event) override;
    bool onContextMenu(MVCViewer2d *view, QMouseEvent *event) override;
    void stopStrategy() override;

private:
    std::shared_ptr<ElementVecLine> lastLine;
};

// Draws a vector curve through clicked points (mode qvdefs::TYPE_VECCURVE); a click onto a
// group point or a double click ends it.
class VectorizerCurveStrategy : public Strategy
{
    Q_OBJECT

public:
    explicit VectorizerCurveStrategy(MVCController2d *controller);

    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseDoubleClickEvent(MVCViewer2d *view, QMouseEvent *event) override;
};
