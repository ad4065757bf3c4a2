/*
 * Draws a section along a cubic Bezier axis, while the base class picks the mode and does the
 * shared steps. On notify the base calls updatePlanView or updateSideView, which turn the curve
 * and the handles into cached paths, bounds and marker positions. paintPlan and paintSide then
 * draw from that cached geometry, so paint shows the state of the last notify.
 */
#include "items/QGCurveSectionItem.h"

#include "defs/ElementTypes.h"

#include "items/QGVectorizerItems.h"

#include "config/colorSetting.h"
#include "curves/PolyBezierCurve.h"
#include "elements/spacewarp/ElementSpaceWarp.h"
#include "geometry/Polygons.h"

#include <QPainter>
#include <QPen>

#include <cmath>

namespace {

double tangentAngle(const cv::Mat &tangent)
{
    // Fewer than two elements give no direction, so the angle falls back to 0.
    if (tangent.total() < 2) {
        return 0;
    }
    cv::Mat t;
    tangent.convertTo(t, CV_64F);
    return std::atan2(t.at<double>(1), t.at<double>(0));
}

QPointF firstPoint(const std::shared_ptr<Curve> &curve)
{
    const QPolygonF points = cv::polygonFromPoints(curve->getControlPoints().mid(0, 1), cv::Mat());
    return points.isEmpty() ? QPointF() : points.first();
}

} // namespace

QGCurveSectionItem::QGCurveSectionItem(QGraphicsItem *parent)
    : QGCylidricalSectionItem(parent)
{
    // The delegated base constructor has already set the cylindrical section's type, which is
    // replaced here.
    setType(qvdefs::TYPE_CURVESECTION);
}

void QGCurveSectionItem::updatePlanView()
{
    const std::shared_ptr<ElementSpaceWarp> warp = section();
    const auto spline = std::dynamic_pointer_cast<PolyBezierCurve>(warp ? warp->getCurve() : nullptr);
    if (!spline) {
        return;
    }
    m_curvePath = curveToPainterPath(spline);
    m_bandPath = QPainterPath();
    // One cubic segment needs four control points; with fewer, the band and the shape path stay
    // empty.
    if (spline->getControlPoints().size() >= 4) {
        const std::shared_ptr<Curve> outer = spline->offsetCurve(spline->getEnd());
        const std::shared_ptr<Curve> inner = spline->offsetCurve(spline->getBegin());
        inner->reverse();
        // One closed outline: along the outer curve, across to the end of the
        // inner one, back along it and across to the start.
        m_bandPath.addPath(curveToPainterPath(outer));
        m_bandPath.lineTo(firstPoint(inner));
        m_bandPath.connectPath(curveToPainterPath(inner));
        m_bandPath.lineTo(firstPoint(outer));
    }
    setBoundRect(m_bandPath.boundingRect(), true, 1);

    const double a0 = tangentAngle(spline->getTangent(0.0));
    const double aHalf = tangentAngle(spline->getTangent(0.5));
    const bool active = warp->isActive();
    QPointF at;
    if (viewPoint(100, at)) {
        placeMarker(m_offsetInner, at, a0, active);
    }
    if (viewPoint(101, at)) {
        placeMarker(m_offsetOuter, at, a0, active);
    }
    if (viewPoint(1, at)) {
        placeMarker(m_direction, at, aHalf, active);
    }
    // Unlike the other markers, this one follows the section's visibility and not its active
    // state.
    if (viewPoint(200, at)) {
        placeMarker(m_projection, at, a0 + M_PI, warp->isVisible());
    }
    m_shapePath = m_bandPath;
}

void QGCurveSectionItem::updateSideView()
{
    updateAxisSideView(false);
}

void QGCurveSectionItem::paintSide(QPainter *painter)
{
    paintSideBox(painter);
}

void QGCurveSectionItem::paintPlan(QPainter *painter)
{
    const double r = m_viewResolution;
    const colorSetting *style = m_style.get();
    painter->setBrush(stateFill());
    painter->setPen(roundPen(styleColor(style, 10), r));
    painter->drawPath(m_bandPath);
    // The brush is cleared because drawPath would otherwise fill the open axis curve too.
    painter->setBrush(Qt::NoBrush);
    painter->setPen(axisPen());
    painter->drawPath(m_curvePath);
}
