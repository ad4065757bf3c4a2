#pragma once

#include "controller/Strategy.h"

#include <QPointF>

class ElementAreaAdapter;

// Draws and edits a closed outline (mode qvdefs::TYPE_AREA, an area; the job tools of the
// merger, mesh, volume and cloud export reuse its outline drawing). Presses
// add vertices until a press near the first vertex closes the outline; a
// vertex that would make the outline cross itself is refused. Afterwards
// vertices are dragged and a press on an edge inserts a vertex there.
//
// Handle codes: 0 nothing, 200 + i edge i (vertex i to vertex i + 1),
// 1000 + i vertex i (1000 also moves the closing last vertex). Codes below
// 200 belong to derived tools (box handles) and are grabbed like vertices.
class AreaStrategy : public Strategy
{
    Q_OBJECT

public:
    explicit AreaStrategy(MVCController2d *controller);

    // A closed outline still flagged as being drawn is kept (only the
    // selection is cleared); anything else ends as every tool ends.
    void stopStrategy() override;
    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event) override;
    // The outline handle under the position; 0 for a job that is running or
    // processed (its outline must not change under the result).
    int getHandle(MVCViewer2d *view, QPoint viewPos) override;

    // Whether the outline has at least three vertices and the first lies
    // within 8 view pixels (Manhattan, 8 included) of the position.
    bool isNearFirstPoint(MVCViewer2d *view, QPoint viewPos);
    // Takes the handle under the press. A press on an edge inserts the press
    // position as a new vertex between the edge's ends and then holds that
    // vertex, so the drag that follows moves it. Accepts the event for any
    // handle.
    void grabHandle(MVCViewer2d *view, QMouseEvent *event);
    // Moves the held vertex to the mouse (the first vertex takes the closing
    // vertex along); a move that would make the outline cross itself is
    // refused and the vertex stays. Accepts the event either way.
    void moveHandle(MVCViewer2d *view, QMouseEvent *event);
    // Cross cursor off the outline, pointing hand over an edge, size-all
    // over a vertex or a box handle.
    void updateHoverCursor(MVCViewer2d *view, QMouseEvent *event);

protected:
    // The current element's outline part, or null.
    ElementAreaAdapter *outline() const;
    // One press while the outline is drawn: closes it near the first vertex
    // (handing the element to the controller's setMode) or appends the press
    // position unless the new edge would cross the outline. Returns true
    // when the outline was closed. The caller accepts the event.
    bool outlineStep(MVCViewer2d *view, QPointF at, QPoint viewPos);
    // Closes the outline; the default hands the element to setMode.
    virtual void onOutlineClosed();
    // A move while the outline is drawn: closed-hand cursor near the first
    // vertex, the rubber band follows the mouse; accepts.
    void rubberBandMove(MVCViewer2d *view, QMouseEvent *event);
    // Sets up a new element the way every outline tool does: projection and
    // living projection of the shown element, selected and active.
    void takeViewFrame(MVCViewer2d *view);
    void addToBase(MVCViewer2d *view);
    // Creates the job element of a type as the current element: a child of
    // the view's base element, prepared by the project manager (before or
    // after it joins the base), in the shown element's frame, selected,
    // active and being drawn. False when the type makes no outline job.
    bool createJob(MVCViewer2d *view, int type, bool initBeforeAdding);
    // The press of a job tool while its outline is drawn, without line-point
    // snapping; accepts.
    void jobOutlinePress(MVCViewer2d *view, QMouseEvent *event);
};
