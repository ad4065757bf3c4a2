#pragma once

#include <opencv2/core.hpp>

#include <memory>

class ElementLinePointFind;
class MVCModelBase;
class MVCViewer2d;
class QMouseEvent;

// Alt snapping of the 2D tools: while Alt alone is held over a sheet, the
// point of a drawn line nearest to the cursor is searched in a small window
// of the sheet image and held by a temporary line-point element that the
// view draws and the tools read on a press.
class LinePointFindAdapter
{
public:
    LinePointFindAdapter();
    virtual ~LinePointFindAdapter();

    virtual bool isLinePointEnabled() const { return linePointEnabled; }
    virtual void setLinePointEnabled(bool on) { linePointEnabled = on; }

    // On every mouse move: searches (or drops the element without Alt, or
    // outside an MDI sub window) and refreshes the element in this view.
    void detectLinePoint(MVCViewer2d *view, QMouseEvent *event);
    // The layout search: the window of "EdgeFinderDistance" sheet pixels
    // around the cursor read from the layout sheet (imported into the sub
    // window's image cache on first use), inverted on a white sheet; the
    // element holds the found point in sheet coordinates, or an empty matrix.
    void detectLinePointLayout(MVCViewer2d *view, QMouseEvent *event);
    // The panorama search: along the range gradient through the cursor,
    // the nearest or farthest range of the scan's points, whichever lies
    // nearer the cursor.
    void detectLinePointScan(MVCViewer2d *view, QMouseEvent *event);
    // Removes the line-point element from the model and forgets it.
    void removeLinePoint();
    std::shared_ptr<ElementLinePointFind> getLinePointElement() const { return linePoint; }

    // The line search in one 8-bit grey window: blur, Otsu mask, Guo-Hall
    // skeleton, the skeleton pixel nearest the centre, accepted when it lies
    // at least 2 pixels inside the border and the structure around it is
    // line-like. On success `result` is a 4x4 identity whose translation is
    // the pixel relative to the window centre; else it is empty.
    static bool detectEdge(const cv::Mat &window, cv::Mat &result);
    // The line-likeness rule on the structure tensor's eigenvalues
    // (descending): refused when first / second is below 10; a ratio that is
    // not a number is accepted.
    static bool isLineLike(double first, double second);

protected:
    // The project model the element lives in.
    virtual MVCModelBase *linePointModel() const = 0;

    // A new line-point element in the view's projection, a child of its base.
    void createLinePoint(MVCViewer2d *view);

    bool linePointEnabled = false;
    std::shared_ptr<ElementLinePointFind> linePoint;
};
