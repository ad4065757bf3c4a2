#pragma once

#include "controller/Strategy.h"

// Places an angle (mode qvdefs::TYPE_ANGLE) with three clicks: vertex, start arm, end arm
// (start and end move together before the third click), then edits its
// three points through handles 1 (vertex), 2 (start) and 3 (end).
class AngleStrategy : public Strategy
{
    Q_OBJECT

public:
    explicit AngleStrategy(MVCController2d *controller);

    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event) override;
    int getHandle(MVCViewer2d *view, QPoint viewPos) override;
};
