/*
 * Draws small symbols selected by a bit mask, in coordinates where one unit is one view pixel.
 * setMarkerType() stores the mask and derives the bound rectangle from shapeRect(), while
 * position, angle and resolution are kept separately and joined into one transform by
 * setFullTransform(). The single setters pass the two other stored values back through that
 * method. paint() hands the drawing to drawShapes(), which tests the bits in a fixed order and
 * lets later shapes inherit the pen and brush of earlier ones.
 */
#include "items/QGMarkerItem.h"

#include "defs/ElementTypes.h"
#include "items/ItemHelpers.h"

#include "config/ConfigFileHandler.h"
#include "config/colorSetting.h"
#include "elements/Element.h"
#include "elements/ElementScan.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QPolygonF>
#include <QStyleOptionGraphicsItem>
#include <QtMath>

namespace {

} // namespace

QGMarkerItem::QGMarkerItem(unsigned int markerType, QGraphicsItem *parent) : QGBaseItem(parent, qvdefs::TYPE_MARKER)
{
    // Builds the hexagon of radius 6 once for later painting. Sine for x and cosine for y put the
    // first corner at (0, 6) and the second at about (5.2, 3); the step at 360 degrees returns to
    // the start.
    for (int deg = 0; deg <= 360; deg += 60) {
        const double a = qDegreesToRadians(double(deg));
        const QPointF p(6.0 * std::sin(a), 6.0 * std::cos(a));
        if (deg == 0) {
            m_markerPath.moveTo(p);
        } else {
            m_markerPath.lineTo(p);
        }
    }
    m_markerPath.closeSubpath();
    setMarkerType(markerType);
    setFlag(QGraphicsItem::ItemIsSelectable, false);
}

QGMarkerItem::~QGMarkerItem() = default;

// The result is one rectangle, not the union of the shapes: SquareCross with Rectangle starts with
// the 12 by 12 square and ends with (-11, -6, 22, 12). A mask such as DashedCircle alone matches
// nothing, returns false and leaves the output untouched.
bool QGMarkerItem::shapeRect(unsigned int t, QRectF *rect)
{
    bool found = false;
    QRectF r;
    if (t & (SquareCross | CircleCross)) {
        r = QRectF(-6, -6, 12, 12);
        found = true;
    }
    // The first of these that applies replaces the square's rectangle.
    struct Row {
        unsigned int bits;
        QRectF rect;
    };
    // The order is the priority, as the search stops at the first match: Arrow with Cross takes
    // the arrow's rectangle.
    static const Row rows[] = {
        {ScanPosition | ScanPositionRed, QRectF(-12, -12, 24, 24)},
        {Arrow, QRectF(-13, -13, 27, 27)},
        {SmallCircle, QRectF(-5, -5, 11, 11)},
        {Rectangle, QRectF(-11, -6, 22, 12)},
        {ArrowHead, QRectF(-1, -6, 17, 12)},
        {BigCircle, QRectF(-40, -40, 80, 80)},
        {DoubleTriangle, QRectF(-11, -11, 22, 22)},
        {FourTriangles | DoubleCircle, QRectF(-10, -10, 20, 20)},
        {Cross, QRectF(-5, -5, 11, 11)},
    };
    for (const Row &row : rows) {
        if (t & row.bits) {
            r = row.rect;
            found = true;
            break;
        }
    }
    // A null rect is allowed for callers that only want to know whether the mask has a rectangle.
    if (found && rect) {
        *rect = r;
    }
    return found;
}

void QGMarkerItem::setMarkerType(unsigned int markertype)
{
    m_markerType = markertype;
    // Qt needs this call before the bounding rectangle changes, otherwise the scene index keeps
    // the old area.
    prepareGeometryChange();
    QRectF rect;
    if (shapeRect(markertype, &rect)) {
        setBoundRect(rect, true, 10);
    }
}

void QGMarkerItem::setFullTransform(QPointF pos, double angle, double vres)
{
    // Keep the parts, because setPosition(), setOrientation() and setViewResolution() each replace
    // one and rebuild the transform from the others.
    m_position = pos;
    m_angle = angle;
    m_viewResolution = vres;
    QTransform transform;
    // A local point is scaled, then turned, then moved. With pos (10, 5), a quarter turn and vres
    // 0.5, the point (4, 0) becomes (2, 0), then (0, 2), then (10, 7).
    transform.translate(pos.x(), pos.y());
    transform.rotateRadians(angle);
    transform.scale(vres, vres);
    setTransform(transform, false);
}

void QGMarkerItem::setPosition(QPointF pos)
{
    setFullTransform(pos, m_angle, m_viewResolution);
}

void QGMarkerItem::setOrientation(double angle)
{
    setFullTransform(m_position, angle, m_viewResolution);
}

void QGMarkerItem::setViewResolution(double vres)
{
    setFullTransform(m_position, m_angle, vres);
}

void QGMarkerItem::notify(std::shared_ptr<Element> element)
{
    // The base class notify() is not called. A marker may get its element before it is in a scene,
    // hence the test before invalidating.
    m_element = std::move(element);
    if (QGraphicsScene *s = scene()) {
        s->invalidate(sceneBoundingRect());
    }
}

void QGMarkerItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    clipToExposed(painter, option);
    // Fetched only when no style has been set, then kept for later frames.
    if (!m_style) {
        m_style = ConfigFileHandler::getInstance()->getColorSetting(false);
    }
    painter->save();
    drawShapes(painter);
    painter->restore();
}

// The block order matters: it is the stacking order, and blocks such as Rectangle and ArrowHead
// set no pen or brush. Arrow together with Rectangle therefore fills the rectangle with colour 16
// even when nothing is selected.
void QGMarkerItem::drawShapes(QPainter *painter)
{
    const colorSetting *style = m_style.get();
    auto color = [style](int n) { return styleColor(style, n); };
    auto pen = [&](int n) { return QPen(QBrush(color(n)), 1.0); };
    const unsigned int t = m_markerType;
    // The element's selection decides when there is one, since the constructor makes the marker
    // itself non-selectable.
    const bool selected = m_element ? m_element->isSelected() : isSelected();
    const bool scan = isScan(m_element.get());

    painter->setPen(pen(17));
    painter->setBrush(QBrush(color(selected ? 16 : 15)));

    auto cross = [painter](double half) {
        painter->drawLine(QPointF(0, -half), QPointF(0, half));
        painter->drawLine(QPointF(-half, 0), QPointF(half, 0));
    };
    auto circle = [painter](double radius) { painter->drawEllipse(QPointF(0, 0), radius, radius); };
    // Without useFallback a non-scan keeps the current brush, as ScanPosition wants; the hexagon
    // asks for colour 36 instead.
    auto scanBrush = [&](QBrush fallback, bool useFallback) {
        // Scans draw their markers in their own scan colour.
        if (scan) {
            if (const auto *scanElement = dynamic_cast<const ElementScan *>(m_element.get())) {
                painter->setBrush(QBrush(scanElement->getScanColor()));
                return;
            }
        }
        if (useFallback) {
            painter->setBrush(fallback);
        }
    };

    if (t & SquareCross) {
        painter->drawRect(QRectF(-5, -5, 10, 10));
        cross(3);
    }
    if (t & Cross) {
        cross(4);
    }
    if (t & CircleCross) {
        painter->drawEllipse(QRectF(-5, -5, 10, 10));
        cross(3);
    }
    if (t & Arrow) {
        painter->setPen(pen(17));
        painter->setBrush(QBrush(color(16)));
        // Points along positive y, with the tip at (0, 12) and the shaft ending at y = -10, so
        // angle 0 means that direction.
        const QPolygonF arrow({QPointF(0, 12), QPointF(10, 0), QPointF(3, 0), QPointF(3, -10), QPointF(-3, -10),
                               QPointF(-3, 0), QPointF(-10, 0)});
        painter->drawPolygon(arrow, Qt::OddEvenFill);
    }
    if (t & SmallCircle) {
        painter->setPen(pen(17));
        painter->setBrush(QBrush(color(16)));
        circle(4);
    }
    if (t & Rectangle) {
        painter->drawRect(QRectF(-10, -5, 20, 10));
    }
    if (t & ArrowHead) {
        // The tip is the origin, so the marker's position is the tip and the body extends along
        // positive x.
        painter->drawPolygon(QPolygonF({QPointF(0, 0), QPointF(15, 5), QPointF(15, -5)}));
    }
    if (t & ScanPosition) {
        scanBrush(QBrush(), false);
        painter->setPen(pen(20));
        circle(5);
    }
    if (t & ScanPositionRed) {
        painter->setPen(QPen(QBrush(QColor(255, 0, 0, 128)), 2.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->setBrush(QBrush(color(19)));
        circle(5);
    }
    if (t & BigCircle) {
        painter->setPen(pen(20));
        painter->setBrush(Qt::NoBrush);
        circle(20);
        painter->setBrush(QBrush(color(15)));
        painter->setPen(pen(17));
        // This handle is centred at (0, 20), exactly on the ring of radius 20, so turning the
        // marker moves it around the ring.
        painter->drawEllipse(QRectF(-5, 15, 10, 10));
    }
    if (t & DoubleTriangle) {
        painter->drawPolygon(QPolygonF({QPointF(-5, 2), QPointF(5, 2), QPointF(0, 10)}));
        painter->drawPolygon(QPolygonF({QPointF(-5, -2), QPointF(5, -2), QPointF(0, -10)}));
    }
    if (t & FourTriangles) {
        painter->drawPolygon(QPolygonF({QPointF(0, 0), QPointF(9, 5), QPointF(9, -5)}));
        painter->drawPolygon(QPolygonF({QPointF(0, 0), QPointF(-9, 5), QPointF(-9, -5)}));
        painter->drawPolygon(QPolygonF({QPointF(0, 0), QPointF(5, 9), QPointF(-5, 9)}));
        painter->drawPolygon(QPolygonF({QPointF(0, 0), QPointF(5, -9), QPointF(-5, -9)}));
    }
    if (t & DoubleCircle) {
        painter->drawEllipse(QRectF(-6, -6, 12, 12));
        painter->drawEllipse(QRectF(-2, -2, 4, 4));
    }
    if (t & DashedCircle) {
        QPen dashed(QBrush(color(24)), 1.0, Qt::CustomDashLine, Qt::RoundCap, Qt::BevelJoin);
        // Qt measures dashes in pen widths: this pen of width 1 gives 3 on and 2 off, while the
        // same pattern in DashedRing with width 2 gives 6 and 4.
        dashed.setDashPattern({3, 2});
        painter->setPen(dashed);
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(QRectF(-6, -6, 12, 12));
        painter->setBrush(QBrush(color(24)));
        painter->setPen(QPen(QColor(0, 0, 0, 64)));
        painter->drawEllipse(QRectF(-4, -4, 8, 8));
    }
    if (t & DashedRing) {
        QPen dashed(QBrush(color(33)), 2.0, Qt::CustomDashLine, Qt::RoundCap, Qt::BevelJoin);
        dashed.setDashPattern({3, 2});
        painter->setPen(dashed);
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(QRectF(-8, -8, 16, 16));
    }
    if (t & FilledCircle) {
        painter->setPen(pen(20));
        painter->setBrush(QBrush(color(35)));
        circle(5);
    }
    // Both bits share one outline, so setting both still draws it once.
    if (t & (Hexagon | Hexagon2)) {
        painter->setPen(pen(20));
        scanBrush(QBrush(color(36)), true);
        painter->drawPath(m_markerPath);
    }
}
