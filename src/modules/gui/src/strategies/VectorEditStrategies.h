#pragma once

#include "controller/Strategy.h"

// The editing tools of a vector drawing. All three work on the vector group
// of the view's sheet (created when missing), refuse a group whose job is
// done (message 362) and accept standard, layout and polygonal-section views.

// Picks a corner, two vector lines sharing a point (mode qvdefs::TYPE_FORCEANGLE), into a
// force-angle tool element whose property page sets the angle. A first pick
// holds a line until a second line that shares a point with it; an Alt click
// on a point of exactly two lines picks that corner at once. The tool element
// lives only while the tool does.
class ForceAngleStrategy : public Strategy
{
    Q_OBJECT

public:
    explicit ForceAngleStrategy(MVCController2d *controller);

    // The picked lines lose their highlight; the tool element leaves the model.
    void stopStrategy() override;
    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event) override;
};

// Splits the vector line under a click in two at the foot of the
// perpendicular from the click (mode qvdefs::TYPE_VECINSERTPOINT); one undo step joins them again.
class InsertPointStrategy : public Strategy
{
    Q_OBJECT

public:
    explicit InsertPointStrategy(MVCController2d *controller);

    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
};

// Replaces two picked vector lines by one line between their outer end
// points (mode qvdefs::TYPE_MERGELINES), reusing a line that joins them already; one undo step
// brings the two lines back. Restarts itself after each merge.
class MergeLinesStrategy : public Strategy
{
    Q_OBJECT

public:
    explicit MergeLinesStrategy(MVCController2d *controller);

    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
};
