#pragma once

#include "controller/Strategy.h"

#include <QPoint>

// Places and edits a user frame (a transform element, mode
// qvdefs::TYPE_TRANSFORM) drawn as an axis cross. On a top, left or front
// section the first click sets the frame's origin and the mouse turns its
// first axis until the second click; on a scan panorama one click puts the
// origin at the scan's 3D point under the cursor. Afterwards the origin and
// the three axis ends are handles. The context menu adds "Apply to project".
//
// Handle codes: 1 origin, 2 x-axis end, 4 y-axis end, 6 z-axis end.
class AlignStrategy : public Strategy
{
    Q_OBJECT

public:
    explicit AlignStrategy(MVCController2d *controller);

    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event) override;
    bool onContextMenu(MVCViewer2d *view, QMouseEvent *event) override;
    // The first of the handles 1, 2, 4, 6 within 7 view pixels (Manhattan)
    // of the position; 0 for none. Active flag and job state do not matter.
    int getHandle(MVCViewer2d *view, QPoint viewPos) override;

    void mousePressEventSection(MVCViewer2d *view, QMouseEvent *event);
    // A press on a scan panorama: the frame's origin at the scan's 3D point
    // under the press (project coordinates, axes parallel to the scan's).
    // Without a 3D point there (or outside a panorama view) the new frame is
    // removed again and message 353 is shown.
    void mousePressEventScan(MVCViewer2d *view, QMouseEvent *event);

private:
    // The axis the mouse turns while a frame is created: 2 in top and
    // front views, 4 in left views, 0 in any other.
    static int firstAxisHandle(int viewProjection);
};
