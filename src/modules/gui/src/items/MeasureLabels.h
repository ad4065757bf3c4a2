#pragma once

#include <QString>

class QGraphicsItem;
class QGTextItem;

// Label texts of the measurement items, in the unit and precision of the
// configuration ("GlobalUnit", "Point3DPrecision"), formatted by the default
// locale in fixed notation.
namespace measurelabels {

// A length in metres, e.g. "1.2346 [m]".
QString lengthText(double metres);
// An area in square metres, e.g. "2.0000 [m²]".
QString areaText(double squareMetres);
// An angle in degrees with three decimals and the degree sign, then the
// clockwise arrow: an angle is measured clockwise from its start arm (the
// first arm placed) to its end arm, so a 45 degree wedge reads 315 degrees
// when its end arm lies counter-clockwise of its start arm.
QString angleText(double degrees);

// A label child of a measurement item: not selectable on its own, mirrored
// for the y-up sheet views, with the measurement labels' flags.
QGTextItem *createLabel(QGraphicsItem *parent);

} // namespace measurelabels
