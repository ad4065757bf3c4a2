#pragma once

#include <QPoint>
#include <QRectF>

#include <memory>

class Element;
class MVCViewer2d;
class QMouseEvent;
class Strategy;

// What the auto-vectorizer and the contour tool share: the region rectangle
// of their element (sheet units, not normalised: the first click is its
// bottomLeft, the second its topRight) and its two corner handles.
namespace regiontool {

// The region of an auto-vectorizer or contour element; empty for others.
QRectF regionOf(const std::shared_ptr<Element> &element);
// Stores the region; false for other elements.
bool setRegionOf(const std::shared_ptr<Element> &element, const QRectF &region);
// 2 when the bottomLeft corner lies less than 8 view pixels (Manhattan)
// from pos, else 3 for the topRight corner, else 0.
int handleAt(MVCViewer2d *view, const std::shared_ptr<Element> &element, QPoint pos);
// The move of both tools: the dragged corner follows the pointer (accepted),
// or the viewport cursor shows whether a handle is under it (not accepted).
void move(Strategy &tool, MVCViewer2d *view, QMouseEvent *event, bool dragging, int handleIndex);
// The first click: a new region element of the given type under the view's
// shown element, initialised, with the view's projection, active and
// selected, its region the empty rectangle at p. Empty without a shown
// element or when the type makes no region element.
std::shared_ptr<Element> beginRegion(MVCViewer2d *view, int type, QPointF p);
// The second click: the region's topRight corner goes to p; the element
// stays active and selected.
void finishRegion(const std::shared_ptr<Element> &element, QPointF p);

} // namespace regiontool
