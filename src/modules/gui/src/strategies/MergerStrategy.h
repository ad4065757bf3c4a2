#pragma once

#include "strategies/AreaStrategy.h"

// Draws the outline of a tile merger job (mode qvdefs::TYPE_MERGER) on a layout, section or
// unrolled section. In an unrolled section the merged image gets no grid,
// scale bar or scan markers. Closing the outline records the new job in the
// undo history. The outline of a job that has run cannot be edited.
class MergerStrategy : public AreaStrategy
{
    Q_OBJECT

public:
    explicit MergerStrategy(MVCController2d *controller);

    // Moves are the area tool's.
    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;

protected:
    void onOutlineClosed() override;
};
