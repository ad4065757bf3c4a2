#pragma once

#include "elements/Element.h"

#include <QPolygonF>

class Curve;
class ElementVecPoint;

// A curve of a vector drawing (qvdefs::TYPE_VECCURVE) through its point children in
// order; the curve object (polygon, cubic Bezier spline or ellipse) is built
// from their positions. A curve may hold no curve object (configured kind
// "none" or an unknown name); every use checks it.
class ElementVecCurve : public Element
{
public:
    ElementVecCurve();
    ~ElementVecCurve() override;

    // Element part, int32 curve kind (3 without a curve object), int32 point
    // count, the points, control-point count, the control points.
    qint64 serialize(QDataStream &stream) override;
    qint64 deserialize(QDataStream &stream) override;
    void print(bool full) override;
    // Copies the curve object's kind, points and parameters into the target's
    // curve object; the child points are not copied.
    void clone(std::shared_ptr<Element> target) override;
    // The child takes this curve's CAD layer.
    void addChild(std::shared_ptr<Element> child) override;

    std::shared_ptr<Curve> getCurve() const { return curve; }
    void setCurve(std::shared_ptr<Curve> value) { curve = std::move(value); }
    // Rebuilds the curve object from the points' positions.
    void updateCurve();
    // (x, y) of the points in order, not closed.
    QPolygonF getPolygon() const;

    QList<std::shared_ptr<ElementVecPoint>> points() const;

private:
    std::shared_ptr<Curve> curve;
};
