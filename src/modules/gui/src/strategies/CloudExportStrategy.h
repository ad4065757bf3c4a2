#pragma once

#include "strategies/AreaStrategy.h"

// Draws the region of a point-cloud export job (mode qvdefs::TYPE_CLOUDEXPORT): an outline in
// the sheet, extruded between a lower and an upper bound along the axis of
// the view it was drawn in. In that view the outline is edited as an area's;
// in a view of another direction the box shows three handles on its axis:
// 6 the upper face, 7 the lower face (dragging them sets the bounds) and 1
// the centre (which moves nothing).
class CloudExportStrategy : public AreaStrategy
{
    Q_OBJECT

public:
    explicit CloudExportStrategy(MVCController2d *controller);

    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event) override;
    int getHandle(MVCViewer2d *view, QPoint viewPos) override;

    // Whether the view shows the export in the direction it was drawn in.
    bool isOwnProjection(MVCViewer2d *view) const;

private:
    void createExport(MVCViewer2d *view);
    // A bound handle dragged in a side view; the bounds never cross (a drag
    // past the other bound swaps them and hands the drag over).
    void moveBound(MVCViewer2d *view, QMouseEvent *event);
};
