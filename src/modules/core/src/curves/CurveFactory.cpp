// Curve::create, apart from the base class: the one place that knows every
// kind of curve, so that the base class does not depend on its subclasses.

#include "curves/Curve.h"

#include "curves/EllipseCurve.h"
#include "curves/PolyBezierCurve.h"
#include "curves/PolygonCurve.h"

std::shared_ptr<Curve> Curve::create(int kind)
{
    switch (kind) {
    case 0:
        return std::shared_ptr<Curve>(new PolygonCurve());
    case 1:
        return std::shared_ptr<Curve>(new PolyBezierCurve());
    case 2:
        return std::shared_ptr<Curve>(new EllipseCurve());
    default:
        return nullptr;
    }
}
