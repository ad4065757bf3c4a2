/*
 * Draws a measured distance as a line with two end markers, a centre marker and a text label.
 * notify reads the end points, flags and text settings from the element, stores the line's ends
 * and places the child items. paint then draws only the line itself, from the stored ends and the
 * element's current flags and colour. The markers and the label are child items that paint
 * themselves.
 */
#include "items/QGDistItem.h"

#include "defs/ElementTypes.h"

#include "items/MeasureLabels.h"
#include "items/ItemHelpers.h"
#include "items/QGMarkerItem.h"
#include "items/QGTextItem.h"

#include "elements/annotation/ElementDist.h"
#include "elements/annotation/ElementText.h"

#include <QPainter>
#include <QtMath>

namespace {

} // namespace

QGDistItem::QGDistItem(QGraphicsItem *parent) : QGBaseItem(parent, qvdefs::TYPE_DIST)
{
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    m_label = measurelabels::createLabel(this);
    m_label->getLabelElement()->setFont(QFont(QStringLiteral("Arial"), 11));
    m_startMarker = new QGMarkerItem(QGMarkerItem::SquareCross);
    m_startMarker->setParentItem(this);
    m_endMarker = new QGMarkerItem(QGMarkerItem::SquareCross);
    m_endMarker->setParentItem(this);
    m_centerMarker = new QGMarkerItem(QGMarkerItem::CircleCross);
    m_centerMarker->setParentItem(this);
}

// The markers are child items, so QGraphicsItem deletes them together with this one.
QGDistItem::~QGDistItem() = default;

void QGDistItem::notify(std::shared_ptr<Element> element)
{
    QGBaseItem::notify(element);
    auto dist = std::dynamic_pointer_cast<ElementDist>(element);
    if (!dist) {
        return;
    }
    const double v = m_viewResolution;
    m_start = xy(dist->getStartPointProj());
    m_end = xy(dist->getEndPointProj());
    setBoundRect(QRectF(m_start, m_end), true, 10);

    const QPointF d = m_end - m_start;
    const double phi = std::atan2(d.y(), d.x());
    const double length = std::hypot(d.x(), d.y());
    QTransform turn;
    turn.translate(m_start.x(), m_start.y());
    turn.rotateRadians(phi);
    QPainterPath path;
    // Built along the x axis and then turned onto the line. For a line from (0, 0) to (0, 50) the
    // strip spans -10v to 50 + 10v in length and 10v to either side, rotated by 90 degrees.
    path.addRect(QRectF(QPointF(-10 * v, -10 * v), QPointF(length + 10 * v, 10 * v)));
    m_shapePath = turn.map(path);

    const int flags = dist->getFlags();
    // Marker types are combined as bits: an end can show the cross, the arrow head, both, or
    // neither when the value is 0.
    const unsigned int ends = (flags & ElementDist::DISTMARKER) ? QGMarkerItem::SquareCross : 0u;
    m_startMarker->setMarkerType(ends | ((flags & ElementDist::DISTARROWSTART) ? QGMarkerItem::ArrowHead : 0u));
    m_endMarker->setMarkerType(ends | ((flags & ElementDist::DISTARROWEND) ? QGMarkerItem::ArrowHead : 0u));
    for (QGMarkerItem *marker : {m_startMarker, m_endMarker, m_centerMarker}) {
        marker->setStyle(m_style);
    }
    m_startMarker->setFullTransform(m_start, phi, v);
    // The extra half turn makes the two ends' arrow heads face opposite ways along the line.
    m_endMarker->setFullTransform(m_end, phi + M_PI, v);
    m_centerMarker->setFullTransform(dist->getCenter(), phi, v);
    m_centerMarker->setVisible(dist->isSelected());

    // The label sits 10 pixels beside the line and is turned so that it
    // never reads upside down.
    const QPointF mid = (m_start + m_end) / 2;
    // This is the line's perpendicular, 10v long. For a line to the right (phi = 0) it is (0,
    // 10v); for one to the left it is (0, -10v) and gets subtracted, so the label lands on the
    // same side both times. A vertical line takes the second branch.
    const QPointF side = 10 * v * QPointF(std::sin(-phi), std::cos(-phi));
    std::shared_ptr<ElementText> text = m_label->getLabelElement();
    if (m_end.x() > m_start.x()) {
        text->setAngle(static_cast<float>(phi));
        text->setPosition(mid + side);
    } else {
        text->setAngle(static_cast<float>(phi + M_PI));
        text->setPosition(mid - side);
    }
    std::shared_ptr<Element> parent = dist->getParent();
    if (parent && parent->getType() == qvdefs::TYPE_SCAN) {
        // Shown on a panorama: readable over any image. Mirroring for a scan
        // that is not upright follows once the scan element tells it.
        text->setScaleY(1);
        text->setShadow(true);
        text->setShadowColor(Qt::black);
    }
    text->setText(measurelabels::lengthText(dist->getLength()));
    text->setFont(dist->getFont());
    text->setTextColor(styleColor(m_style.get(), 10));
    m_label->setStyle(m_style);
    m_label->setViewResolution(v);
    // The label is notified after its text, font, colour, angle and position are set, so it sees
    // them all at once.
    m_label->notify(text);
    // A distance of zero length leaves the label's visibility as it was.
    if (length > 0) {
        m_label->setVisible((flags & ElementDist::DISTTEXT) != 0);
    }
    invalidateInScene();
}

void QGDistItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    clipToExposed(painter, option);
    auto dist = std::dynamic_pointer_cast<ElementDist>(m_element);
    if (!dist || !m_style) {
        return;
    }
    const double v = m_viewResolution;
    painter->setRenderHint(QPainter::Antialiasing);
    // The translucent halo is drawn first and is 6v wide, so it shows 2v on each side of the 2v
    // line drawn over it.
    if (dist->isSelected()) {
        painter->setPen(QPen(QColor(255, 0, 0, 64), 6 * v, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawLine(m_start, m_end);
    }
    const int flags = dist->getFlags();
    Qt::PenStyle style = Qt::NoPen;
    // If several line bits are set, dash-dot wins over dotted and dotted over solid.
    if (flags & ElementDist::DISTLINEDASHDOT) {
        style = Qt::DashDotLine;
    } else if (flags & ElementDist::DISTLINEDOT) {
        style = Qt::DotLine;
    } else if (flags & ElementDist::DISTLINESOLID) {
        style = Qt::SolidLine;
    }
    if (style != Qt::NoPen) {
        painter->setPen(QPen(dist->getLineColor(), 2 * v, style, Qt::RoundCap, Qt::RoundJoin));
    }
    painter->drawLine(m_start, m_end);
}
