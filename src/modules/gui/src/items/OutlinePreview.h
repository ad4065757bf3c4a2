#pragma once

#include <QBrush>
#include <QColor>
#include <QPointF>
#include <QPolygonF>

class ElementAreaAdapter;
class QPainter;
class colorSetting;

// Shared drawing of the outline items (area jobs and exports).
namespace outlinepreview {

// Style colour 2 for a job that is done, style colour 4 otherwise: the fill
// of an unselected, closed region.
QColor processingFill(const colorSetting *style, int processStatus);

// Whether the rubber band from the outline's last point to the moving point
// would cross the outline drawn so far.
bool bandCrosses(const QPolygonF &outline, QPointF movingPoint);

// The outline being drawn: dash-dot lines of width 2 r through the points
// and from the last point (the moving point for an empty outline) to the
// moving point, in style colour 12 when `crossing` and 13 otherwise; with
// more than one point, the region closed through the moving point is filled
// with `fill` and no pen. Points in the painter's coordinates.
void drawDrawing(QPainter *painter, const colorSetting *style, const QPolygonF &outline, QPointF movingPoint,
                 bool crossing, double r, const QBrush &fill);

} // namespace outlinepreview
