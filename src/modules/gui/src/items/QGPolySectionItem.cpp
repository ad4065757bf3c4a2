/*
 * Turns the curve handles of a section into plan geometry and paints it. updatePlanView derives
 * the axis polygon, thickens it into a band and builds the shape path from that; paintPlan draws
 * from these stored results and computes none of them, so it shows the state of the last
 * successful update. The side view is handed to inherited helpers.
 */
#include "items/QGPolySectionItem.h"

#include "defs/ElementTypes.h"

#include "config/colorSetting.h"
#include "curves/Curve.h"
#include "elements/spacewarp/ElementSpaceWarp.h"
#include "geometry/Polygons.h"

#include <QPainter>
#include <QPen>

#include <cmath>

QGPolySectionItem::QGPolySectionItem(QGraphicsItem *parent)
    : QGCylidricalSectionItem(parent)
{
    setType(qvdefs::TYPE_POLYSECTION);
}

void QGPolySectionItem::updatePlanView()
{
    const std::shared_ptr<ElementSpaceWarp> warp = section();
    const std::shared_ptr<Curve> curve = warp ? warp->getCurve() : nullptr;
    if (!curve) {
        return;
    }
    const cv::Mat_<double> view = viewMatrix();
    QPolygonF axis = cv::polygonFromPoints(warp->getCurveHandles(view), cv::Mat());
    // The first segment gives the direction.
    if (axis.size() < 2) {
        return;
    }
    m_axisPolygon = axis;
    m_bandPolygon = cv::thickenPolyline(axis, curve->getEnd(), curve->getBegin());
    setBoundRect(m_bandPolygon.boundingRect(), true, 10);
    const QPointF d = m_axisPolygon[1] - m_axisPolygon[0];
    // In radians, from the first segment only: a segment from (0, 0) to (10, 10) gives pi/4. All
    // three markers use this angle, even if the axis bends later.
    const double angle = std::atan2(d.y(), d.x());
    const bool active = warp->isActive();
    QPointF at;
    if (viewPoint(100, at)) {
        placeMarker(m_offsetInner, at, angle, active);
    }
    if (viewPoint(101, at)) {
        placeMarker(m_offsetOuter, at, angle, active);
    }
    placeMarker(m_direction, (m_axisPolygon[0] + m_axisPolygon[1]) / 2, angle, active);
    QPainterPath shape;
    // With odd-even filling, an area the band covers twice, as where it crosses itself, counts as
    // outside.
    shape.setFillRule(Qt::OddEvenFill);
    shape.addPolygon(m_bandPolygon);
    shape.closeSubpath();
    m_shapePath = shape;
}

void QGPolySectionItem::updateSideView()
{
    updateAxisSideView(true);
}

void QGPolySectionItem::paintSide(QPainter *painter)
{
    paintSideBox(painter);
}

void QGPolySectionItem::paintPlan(QPainter *painter)
{
    const double r = m_viewResolution;
    const colorSetting *style = m_style.get();
    if (m_element->isSelected()) {
        painter->setPen(roundPen(styleColor(style, 10), r));
        painter->setBrush(styleColor(style, 3));
        painter->drawPolygon(m_bandPolygon, Qt::OddEvenFill);
        // Cross lines at the inner axis vertices, between the band's two sides.
        painter->setPen(roundPen(styleColor(style, 11), r, Qt::DashDotLine));
        const int n = m_axisPolygon.size();
        const int m = m_bandPolygon.size();
        // Band point i is paired with m - 1 - i on the opposite side. With 4 axis points and 8
        // band points the lines join 1 to 6 and 2 to 5; the two ends are left out. The extra
        // conditions keep both indices in range if the band has fewer points.
        for (int i = 1; i <= n - 2 && m - 1 - i >= 0 && i < m; ++i) {
            painter->drawLine(m_bandPolygon[i], m_bandPolygon[m - 1 - i]);
        }
    } else {
        painter->setPen(roundPen(styleColor(style, 10), r));
        painter->setBrush(stateFill());
        painter->drawPath(m_shapePath);
    }
    painter->setBrush(Qt::NoBrush);
    painter->setPen(axisPen());
    for (int i = 0; i + 1 < m_axisPolygon.size(); ++i) {
        painter->drawLine(m_axisPolygon[i], m_axisPolygon[i + 1]);
    }
}
