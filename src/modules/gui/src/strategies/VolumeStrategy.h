#pragma once

#include "strategies/AreaStrategy.h"

// Draws the outline of a volume job (mode qvdefs::TYPE_VOLUME). Moving a vertex of an
// outline whose volume has been computed drops the surface and floor meshes
// and marks the volume as not computed: they no longer belong to the
// outline.
class VolumeStrategy : public AreaStrategy
{
    Q_OBJECT

public:
    explicit VolumeStrategy(MVCController2d *controller);

    // While editing, the grab is followed by this tool's move with the same
    // event.
    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event) override;
};
