#pragma once

#include "controller/Strategy.h"

// Links two scans by a pair of natural points (mode
// qvdefs::TYPE_CORRESPONDENCE): a click in one scan's panorama makes the
// first point feature, a click in another scan's panorama the second; both
// get the same number and the name "P<number>", which is how the
// registration pairs them. The correspondence element that shows the pair
// is the tool's current element while the pair is built; the project keeps
// one correspondence at a time.
class CorrespondenceStrategy : public Strategy
{
    Q_OBJECT

public:
    explicit CorrespondenceStrategy(MVCController2d *controller);

    // An unfinished pair leaves nothing behind: its first point (when set)
    // and the correspondence element are removed from the model.
    void stopStrategy() override;
    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
    // The generic menu with Duplicate disabled, and "Open" (the 3D view).
    bool onContextMenu(MVCViewer2d *view, QMouseEvent *event) override;
};
