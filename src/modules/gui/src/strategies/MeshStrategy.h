#pragma once

#include "strategies/AreaStrategy.h"

// Draws the outline of a meshing job (mode qvdefs::TYPE_MESH). Moving a vertex of an
// outline whose mesh has been computed drops the mesh at the first move: it
// no longer belongs to the outline. Its menu can open the 3D view.
class MeshStrategy : public AreaStrategy
{
    Q_OBJECT

public:
    explicit MeshStrategy(MVCController2d *controller);

    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseDoubleClickEvent(MVCViewer2d *view, QMouseEvent *event) override;
    // The element menu plus "Open" (the 3D view), enabled once a mesh exists.
    bool onContextMenu(MVCViewer2d *view, QMouseEvent *event) override;
};
