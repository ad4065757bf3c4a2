/*
 * Shows an angle as two arms and a filled sector around its vertex. notify moves the item to the
 * vertex, so that the arms become vectors from (0, 0), and places the markers and the label, which
 * draw themselves as children. paint takes the arms from the element again and draws only sector
 * and lines. Both count the angle clockwise from the start arm in a y-up view, so their sign
 * conventions have to change together.
 */
#include "items/QGAngleItem.h"

#include "defs/ElementTypes.h"

#include "items/MeasureLabels.h"
#include "items/QGMarkerItem.h"
#include "items/QGTextItem.h"

#include "elements/annotation/ElementAngle.h"
#include "elements/annotation/ElementText.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>

QGAngleItem::QGAngleItem(QGraphicsItem *parent) : QGBaseItem(parent, qvdefs::TYPE_ANGLE)
{
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    m_label = measurelabels::createLabel(this);
    m_label->getLabelElement()->setFont(QFont(QStringLiteral("Arial"), 11));
    m_vertexMarker = new QGMarkerItem(QGMarkerItem::CircleCross);
    m_vertexMarker->setParentItem(this);
    m_startMarker = new QGMarkerItem(QGMarkerItem::ArrowHead);
    m_startMarker->setParentItem(this);
    m_endMarker = new QGMarkerItem(QGMarkerItem::ArrowHead);
    m_endMarker->setParentItem(this);
}

QGAngleItem::~QGAngleItem() = default;

void QGAngleItem::notify(std::shared_ptr<Element> element)
{
    QGBaseItem::notify(element);
    auto angle = std::dynamic_pointer_cast<ElementAngle>(element);
    if (!angle) {
        return;
    }
    const double v = m_viewResolution;
    const QPointF o = angle->getOriginPoint();
    const QPointF s = angle->getStartPoint() - o;
    const QPointF e = angle->getEndPoint() - o;
    setTransform(QTransform::fromTranslate(o.x(), o.y()));
    // The largest coordinate of either arm gives a square around the vertex that holds both arm
    // ends.
    const double r = std::max({std::abs(s.x()), std::abs(s.y()), std::abs(e.x()), std::abs(e.y())});
    setBoundRect(QRectF(-r, -r, 2 * r, 2 * r), true, 10);
    QPainterPath path;
    // The clickable shape is the triangle of the vertex and the two arm ends, not the sector.
    path.addPolygon(QPolygonF({QPointF(0, 0), s, e}));
    path.closeSubpath();
    m_shapePath = path;

    const bool textOn = (angle->getFlags() & ElementAngle::ANGLETEXT) != 0;
    m_label->setVisible(textOn);
    const float a1 = static_cast<float>(std::atan2(s.y(), s.x()));
    const float a2 = static_cast<float>(std::atan2(e.y(), e.x()));
    // Takes the larger coordinate of each arm and keeps the smaller of the two, so that the label,
    // at half that distance, stays within the shorter arm.
    const double m = std::min(std::max(std::abs(s.x()), std::abs(s.y())), std::max(std::abs(e.x()), std::abs(e.y())));
    for (QGMarkerItem *marker : {m_vertexMarker, m_startMarker, m_endMarker}) {
        marker->setStyle(m_style);
    }
    m_vertexMarker->setVisible(angle->isActive());
    m_vertexMarker->setFullTransform(QPointF(0, 0), 0, v);
    m_startMarker->setFullTransform(s, a1 + M_PI, v);
    m_endMarker->setFullTransform(e, a2 + M_PI, v);

    const double degrees = angle->getAngle();
    // Half the swept angle less the start direction gives the bisector, counted clockwise, which
    // is why y is negated below. With a start arm (0, 4), an end arm (4, 0) and 90 degrees, theta
    // is 45 - 90 = -45 degrees and m is 4, so the label lands at about (1.41, 1.41), midway
    // between the arms.
    const double theta = qDegreesToRadians(degrees / 2 - qRadiansToDegrees(std::atan2(s.y(), s.x())));
    std::shared_ptr<ElementText> text = m_label->getLabelElement();
    text->setPosition(QPointF(m / 2 * std::cos(theta), -m / 2 * std::sin(theta)));
    text->setText(measurelabels::angleText(degrees));
    text->setFont(angle->getFont());
    text->setTextColor(styleColor(m_style.get(), 10));
    m_label->setStyle(m_style);
    m_label->setViewResolution(v);
    m_label->notify(text);
    // Repeated after notify so that the ANGLETEXT flag has the last word on visibility.
    m_label->setVisible(textOn);
    invalidateInScene();
}

void QGAngleItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    clipToExposed(painter, option);
    auto angle = std::dynamic_pointer_cast<ElementAngle>(m_element);
    if (!angle || !m_style) {
        return;
    }
    const double v = m_viewResolution;
    const QPointF o = angle->getOriginPoint();
    const QPointF s = angle->getStartPoint() - o;
    const QPointF e = angle->getEndPoint() - o;
    // drawPie counts angles for a y axis pointing down, so the y-up directions are negated and
    // then brought up to zero or above: a start arm (0, 1) gives -90 and then 270 degrees.
    double b1 = -std::atan2(s.y(), s.x());
    double b2 = -std::atan2(e.y(), e.x());
    while (b1 < 0) {
        b1 += 2 * M_PI;
    }
    while (b2 < 0) {
        b2 += 2 * M_PI;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor lines = styleColor(m_style.get(), 10);
    painter->setPen(QPen(lines, 2 * v, Qt::DotLine, Qt::RoundCap, Qt::RoundJoin));
    if (b1 != b2) {
        // The sector ends 20 v before the end of the shorter arm, leaving room for the arrow
        // heads; arms of 50 and 80 at v = 1 give a radius of 30.
        const double rho =
            std::sqrt(std::min(QPointF::dotProduct(s, s), QPointF::dotProduct(e, e))) - 20 * v;
        painter->setBrush(styleColor(m_style.get(), angle->isSelected() ? 0 : 2));
        // Qt expects sixteenths of a degree, so 45 degrees are passed as 720.
        painter->drawPie(QRectF(-rho, -rho, 2 * rho, 2 * rho).normalized(),
                         static_cast<int>(qRadiansToDegrees(b1) * 16), static_cast<int>(angle->getAngle() * 16));
    }
    // The solid arms come last, to lie over the dotted edges of the sector.
    painter->setPen(QPen(lines, 2 * v, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->drawLine(QPointF(0, 0), s);
    painter->drawLine(QPointF(0, 0), e);
}
