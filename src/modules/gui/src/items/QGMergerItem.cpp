/*
 * Draws the polygon of a merger job and keeps a handle marker on each of its points. notify()
 * updates the bound rectangle, the marker list and the shape path from the element; paint() reads
 * polygon and cursor point from the element again and chooses between the closed region and the
 * outline in progress. The markers are child items held by shared pointers, so they must be
 * detached before they are released.
 */
#include "items/QGMergerItem.h"

#include "defs/ElementTypes.h"

#include "items/OutlinePreview.h"
#include "items/QGMarkerItem.h"

#include "elements/product/ElementMerger.h"

#include <QGraphicsScene>
#include <QPainter>

QGMergerItem::QGMergerItem(QGraphicsItem *parent) : QGBaseItem(parent, qvdefs::TYPE_MERGER)
{
    setFlag(QGraphicsItem::ItemIsSelectable, true);
}

QGMergerItem::~QGMergerItem()
{
    // The markers are shared pointers: take them out of the item's children
    // before the scene graph would delete them a second time.
    for (const std::shared_ptr<QGMarkerItem> &marker : m_markers) {
        if (marker->scene()) {
            marker->scene()->removeItem(marker.get());
        }
        marker->setParentItem(nullptr);
    }
}

void QGMergerItem::notify(std::shared_ptr<Element> element)
{
    QGBaseItem::notify(element);
    auto merger = std::dynamic_pointer_cast<ElementMerger>(element);
    if (!merger) {
        return;
    }
    const QPolygonF p = merger->getPolygon();
    // An empty polygon leaves the earlier rectangle, markers and shape path in place.
    if (p.isEmpty()) {
        return;
    }
    const double r = m_viewResolution;
    QPolygonF withBand = p;
    // The rubber band ends at the cursor point, which may lie outside the polygon, so the bounds
    // must include it.
    withBand << merger->getCursorPoint();
    setBoundRect(withBand.boundingRect(), true, 10);

    while (m_markers.size() > p.size()) {
        std::shared_ptr<QGMarkerItem> marker = m_markers.takeLast();
        if (marker->scene()) {
            marker->scene()->removeItem(marker.get());
        }
        marker->setParentItem(nullptr);
    }
    // A closed polygon repeats its first point, so a triangle has four points and gets four
    // markers, two of them in the same place.
    while (m_markers.size() < p.size()) {
        auto marker = std::make_shared<QGMarkerItem>(QGMarkerItem::SquareCross);
        marker->setParentItem(this);
        marker->setStyle(m_style);
        m_markers << marker;
    }
    const bool processed = merger->getProcessStatus() == ElementProcessable::JOB_DONE;
    for (int i = 0; i < p.size(); ++i) {
        m_markers[i]->setFullTransform(p[i], 0, r);
        m_markers[i]->setVisible(!processed && merger->isActive());
    }

    QPainterPath path;
    path.addPolygon(p);
    m_shapePath = path;
    invalidateInScene();
}

void QGMergerItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    clipToExposed(painter, option);
    auto merger = std::dynamic_pointer_cast<ElementMerger>(m_element);
    if (!merger || !m_style) {
        return;
    }
    const colorSetting *style = m_style.get();
    const double r = m_viewResolution;
    const QPolygonF p = merger->getPolygon();
    const QPointF band = merger->getCursorPoint();
    const bool closed = p.isClosed();
    if (isSelected()) {
        QPolygonF q = p;
        if (!closed) {
            // While the outline is open, the cursor point counts as a vertex, so the tint leaves
            // out the region as it would be closed now.
            q << band;
        }
        painter->setPen(Qt::NoPen);
        painter->setBrush(styleColor(style, 4));
        painter->drawPolygon(QPolygonF(q.boundingRect()).subtracted(q));
    }
    QBrush brush(styleColor(style, 3));
    painter->setPen(QPen(styleColor(style, 13), 2 * r, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // A single point also counts as closed, since its first and last point are the same; the size
    // test sends it to the drawing branch.
    if (p.size() > 1 && closed) {
        // A selected region keeps the colour 3 brush set above; the job state colours only
        // unselected ones.
        if (!isSelected()) {
            brush = QBrush(outlinepreview::processingFill(style, merger->getProcessStatus()));
        }
        painter->setBrush(brush);
        painter->drawPolygon(p);
        return;
    }
    painter->setBrush(Qt::NoBrush);
    outlinepreview::drawDrawing(painter, style, p, band, outlinepreview::bandCrosses(p, band), r, brush);
}
