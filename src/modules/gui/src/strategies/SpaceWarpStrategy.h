#pragma once

#include "fullscreen/QCursorLabel.h"
#include "controller/Strategy.h"

#include <QPointF>
#include <QPointer>

#include <opencv2/core.hpp>

#include <vector>

class ElementSpaceWarp;

// Draws and edits the axis of an unrolled section (modes
// qvdefs::TYPE_CYLINDRICALSECTION cylinder, TYPE_POLYSECTION polyline,
// TYPE_CURVESECTION curve). Placing: the first press makes the section
// with a fixed and a floating axis point, every further press fixes the
// floating point and adds a new one, a double click (or a press on the last
// fixed point) finishes and drops the floating point. A cylinder needs five
// points on its ellipse; a cursor label counts them. Editing: a press on a
// handle holds it, moves drag it, the release lets it go.
//
// Axis points are handles 1000 + k in project coordinates; the view matrix
// V of the shown element maps them to the sheet.
class SpaceWarpStrategy : public Strategy
{
    Q_OBJECT

public:
    explicit SpaceWarpStrategy(MVCController2d *controller);
    ~SpaceWarpStrategy() override;

    // Releases the cursor label, then ends as every tool does (a section
    // still being placed is removed from the model).
    void stopStrategy() override;
    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event) override;
    // Finishes a section being placed; nothing while no handle is held.
    void mouseDoubleClickEvent(MVCViewer2d *view, QMouseEvent *event) override;
    bool onContextMenu(MVCViewer2d *view, QMouseEvent *event) override;
    // The base handle test; axis points (ids from 1000) count only in a view
    // of the section's own projection.
    int getHandle(MVCViewer2d *view, QPoint viewPos) override;

    // The generic entries and "Open" (enabled for a finished job).
    void createSpaceWarpMenu(QMenu *menu);
    // Carries out a choice of that menu; false for no action of it.
    bool onSpaceWarpMenuAction(QAction *action);

    QCursorLabel *getCursorLabel() const { return cursorLabel.data(); }

private:
    std::shared_ptr<ElementSpaceWarp> section() const;
    // Drops the floating point, rebuilds the curve and either reopens the
    // section for editing or, for a cylinder of fewer than five points,
    // removes it and hands over to the select tool.
    void finish();
    void releaseLabel();
    void updateLabel();
    // Puts handle 200 on the curve sample nearest to the sheet position.
    void showProjection(const std::shared_ptr<ElementSpaceWarp> &warp, QPointF at);

    QPointer<QCursorLabel> cursorLabel;
    QAction *openAction = nullptr;
    // The curve's control points when this tool last sampled it.
    std::vector<double> sampledControlPoints;
};
