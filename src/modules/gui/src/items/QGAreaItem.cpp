/*
 * Shows an area measurement, both finished and while it is being drawn. notify takes the outline
 * from the element, extends an open one by the cursor point, and from that sets the bounds, the
 * corner markers, the area label and, for closed areas outside a scan, a length label on each
 * edge. paint reads the outline anew and draws either the closed polygon or the lines with a
 * rubber band to the cursor. Markers are held by shared pointers and are also children of the
 * item, so they have to be detached before they are released.
 */
#include "items/QGAreaItem.h"

#include "defs/ElementTypes.h"

#include "items/MeasureLabels.h"
#include "items/ItemHelpers.h"
#include "items/QGMarkerItem.h"
#include "items/QGTextItem.h"

#include "elements/annotation/ElementAreaAdapter.h"
#include "elements/annotation/ElementText.h"

#include <QGraphicsScene>
#include <QLineF>
#include <QPainter>
#include <QtMath>

namespace {

// Gives null for a missing element or one without the area interface. The pointer does not own
// anything and is good only while the element is held elsewhere.
ElementAreaAdapter *adapterOf(const std::shared_ptr<Element> &element)
{
    return dynamic_cast<ElementAreaAdapter *>(element.get());
}

} // namespace

QGAreaItem::QGAreaItem(QGraphicsItem *parent) : QGBaseItem(parent, qvdefs::TYPE_AREA)
{
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    m_label = measurelabels::createLabel(this);
}

QGAreaItem::~QGAreaItem()
{
    // The markers are shared pointers: take them out of the item's children
    // before the scene graph would delete them a second time.
    for (const std::shared_ptr<QGMarkerItem> &marker : m_markers) {
        if (marker->scene()) {
            marker->scene()->removeItem(marker.get());
        }
        // Once detached, the marker is deleted by its shared pointer alone.
        marker->setParentItem(nullptr);
    }
}

void QGAreaItem::notify(std::shared_ptr<Element> element)
{
    QGBaseItem::notify(element);
    ElementAreaAdapter *area = adapterOf(element);
    if (!area) {
        return;
    }
    const double v = m_viewResolution;
    const QPolygonF outline = area->getPolygon();
    QPolygonF p = outline;
    // A closed outline repeats its first point at the end. A single point equals itself and would
    // pass for closed, hence the separate size test.
    if (p.size() == 1 || (!p.isEmpty() && !(qFuzzyCompare(p.first().x(), p.last().x()) &&
                                               qFuzzyCompare(p.first().y(), p.last().y())))) {
        p << area->getCursorPoint();
    }
    setBoundRect(p.boundingRect(), true, 10);

    // The last point gets no marker, being either the repeated first point or the cursor. A closed
    // square has 5 points and 4 markers; an open outline of 3 points grows to 4 and has 3 markers.
    // The lower bound of 0 covers an empty outline.
    const int markerCount = std::max(0, static_cast<int>(p.size()) - 1);
    if (m_markers.size() != markerCount) {
        for (const std::shared_ptr<QGMarkerItem> &marker : m_markers) {
            if (marker->scene()) {
                marker->scene()->removeItem(marker.get());
            }
            marker->setParentItem(nullptr);
        }
        m_markers.clear();
    }
    while (m_markers.size() < markerCount) {
        auto marker = std::make_shared<QGMarkerItem>(QGMarkerItem::SquareCross);
        marker->setParentItem(this);
        marker->setStyle(m_style);
        m_markers << marker;
    }
    for (int i = 0; i < markerCount; ++i) {
        m_markers[i]->setStyle(m_style);
        m_markers[i]->setFullTransform(p[i], 0, v);
        m_markers[i]->setVisible(element->isSelected());
    }

    QPainterPath path;
    // Uses the outline without the cursor point, so the clickable shape covers only points already
    // placed.
    path.addPolygon(outline);
    m_shapePath = path;

    std::shared_ptr<ElementText> text = m_label->getLabelElement();
    std::shared_ptr<Element> parent = element->getParent();
    bool labelShown = false;
    if (isScan(parent)) {
        text->setScaleY(1);
    } else {
        text->setText(measurelabels::areaText(area->getArea()));
        // Fewer than three points enclose no area, so there is no value worth showing.
        labelShown = outline.size() > 2;
    }
    text->setPosition(outline.boundingRect().center());
    text->setTextColor(styleColor(m_style.get(), 13));
    text->setFont(element->getFont());
    m_label->setStyle(m_style);
    m_label->setViewResolution(v);
    m_label->notify(text);
    if (!isScan(parent)) {
        m_label->setVisible(labelShown);
    }

    if (area->isClosed() && parent && !isScan(parent)) {
        const int edges = static_cast<int>(p.size()) - 1;
        // Labels are rebuilt only when the number of edges changes; otherwise the existing ones
        // are moved and given new texts.
        if (m_edgeLabels.size() != edges) {
            for (QGTextItem *label : m_edgeLabels) {
                if (label->scene()) {
                    label->scene()->removeItem(label);
                }
                // These labels are plain pointers, unlike the markers, so they are deleted by
                // hand; the item destructor also takes them out of the parent's child list.
                delete label;
            }
            m_edgeLabels.clear();
            for (int j = 0; j < edges; ++j) {
                auto *label = measurelabels::createLabel(this);
                label->getLabelElement()->setFont(element->getFont());
                label->getLabelElement()->setTextColor(styleColor(m_style.get(), 13));
                label->setStyle(m_style);
                m_edgeLabels << label;
            }
        }
        const int n = static_cast<int>(p.size());
        for (int j = 0; j < edges; ++j) {
            const QLineF edge(p[j], p[(j + 1) % n]);
            double theta = -edge.angle() * M_PI / 180;
            // QLineF::angle lies from 0 up to 360 degrees, so theta lies between -2 pi and 0.
            // Directions pointing left get half a turn so that the text is not upside down: an
            // edge at 135 degrees gives -135, which becomes 45.
            if (theta > -3 * M_PI / 2 && theta < -M_PI / 2) {
                theta += M_PI;
            }
            std::shared_ptr<ElementText> edgeText = m_edgeLabels[j]->getLabelElement();
            edgeText->setPosition(edge.center());
            edgeText->setAngle(static_cast<float>(theta));
            edgeText->setText(measurelabels::lengthText(edge.length()));
            // Dividing by the resolution gives the length on screen. An edge of 3 at v = 0.02
            // measures 150 and gets its label; at v = 0.05 it measures 60 and does not.
            edgeText->setVisible(element->isSelected() && edge.length() / v > 100);
            m_edgeLabels[j]->setViewResolution(v);
            m_edgeLabels[j]->notify(edgeText);
        }
    }
    invalidateInScene();
}

// With two points or fewer there is at most one edge, and the band starts at its end, so there is
// no earlier edge to cross.
bool QGAreaItem::rubberBandCrosses(const QPolygonF &outline, QPointF labelPoint)
{
    if (outline.size() <= 2) {
        return false;
    }
    return polygonIntersectsLine(outline, QLineF(outline.last(), labelPoint));
}

void QGAreaItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    clipToExposed(painter, option);
    ElementAreaAdapter *area = adapterOf(m_element);
    if (!area || !m_style) {
        return;
    }
    const double v = m_viewResolution;
    const QPolygonF p = area->getPolygon();
    const QPointF label = area->getCursorPoint();
    // The size test keeps a single point, whose first and last are the same, from counting as
    // closed.
    const bool closed = p.size() > 1 && p.last() == p.first();
    const bool selected = m_element->isSelected();
    const QBrush brush = selected ? QBrush(styleColor(m_style.get(), 0)) : QBrush(area->getAreaColor());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(styleColor(m_style.get(), selected ? 14 : 13), 2 * v, Qt::SolidLine, Qt::SquareCap,
                         Qt::BevelJoin));
    painter->setBrush(brush);
    if (closed) {
        painter->drawPolygon(p, Qt::OddEvenFill);
        return;
    }
    // An empty outline has no last point, so the band shrinks to the cursor point itself.
    const QPointF from = p.isEmpty() ? label : p.last();
    const bool crosses = rubberBandCrosses(p, label);
    painter->setPen(QPen(styleColor(m_style.get(), crosses ? 12 : 13), 2 * v, Qt::DashDotLine, Qt::RoundCap,
                         Qt::RoundJoin));
    painter->drawPolyline(p);
    painter->drawLine(from, label);
    if (p.size() > 1) {
        painter->setPen(Qt::NoPen);
        QPolygonF preview = p;
        // Points A and B with the cursor at M give the region A, B, M, A, a preview of the area as
        // if it were closed now. It has no pen, so the dash-dot lines drawn before remain the only
        // border.
        preview << label << p.first();
        painter->drawPolygon(preview, Qt::OddEvenFill);
    }
}
