/*
 * Draws an export job's rectangle and keeps two corner handles on it. A notify stores the bound
 * rectangle and places the handles from the element's sheet rectangle; paint then draws from that
 * stored rectangle, but reads selection and job status from the element itself.
 */
#include "items/QGWebItem.h"

#include "defs/ElementTypes.h"

#include "items/OutlinePreview.h"
#include "items/QGMarkerItem.h"

#include "elements/product/ElementWeb.h"

#include <QPainter>

QGWebItem::QGWebItem(QGraphicsItem *parent) : QGBaseItem(parent, qvdefs::TYPE_WEB)
{
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    // Both handles are children of this item, so Qt deletes them with it and their positions are
    // in its coordinates.
    m_first = new QGMarkerItem(QGMarkerItem::SquareCross, this);
    m_second = new QGMarkerItem(QGMarkerItem::SquareCross, this);
    m_first->setVisible(false);
    m_second->setVisible(false);
}

QGWebItem::~QGWebItem() = default;

void QGWebItem::notify(std::shared_ptr<Element> element)
{
    QGBaseItem::notify(element);
    auto web = std::dynamic_pointer_cast<ElementWeb>(element);
    if (!web) {
        return;
    }
    const double r = m_viewResolution;
    const QRectF rect = web->getSheetRect();
    setBoundRect(rect, true, 1);
    const bool shown = web->isActive() && web->getProcessStatus() != ElementProcessable::JOB_DONE;
    // Same order as the handles below. A rectangle at (10, 20) sized 30 x 40 puts the first at
    // (10, 60) and the second at (40, 20).
    const QPointF corners[] = {QPointF(rect.x(), rect.y() + rect.height()), QPointF(rect.x() + rect.width(), rect.y())};
    QGMarkerItem *handles[] = {m_first, m_second};
    for (int i = 0; i < 2; ++i) {
        handles[i]->setStyle(m_style);
        handles[i]->setFullTransform(corners[i], 0, r);
        handles[i]->setVisible(shown);
    }
    invalidateInScene();
}

void QGWebItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    clipToExposed(painter, option);
    auto web = std::dynamic_pointer_cast<ElementWeb>(m_element);
    if (!web || !m_style) {
        return;
    }
    const colorSetting *style = m_style.get();
    const double r = m_viewResolution;
    painter->setRenderHint(QPainter::Antialiasing);
    if (web->isSelected()) {
        painter->setPen(QPen(styleColor(style, 5), r, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->setBrush(styleColor(style, 3));
    } else {
        painter->setPen(QPen(styleColor(style, 7), r, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->setBrush(outlinepreview::processingFill(style, web->getProcessStatus()));
    }
    // Moved in by r on each side: the pen is r wide and reaches r / 2 outwards, so the stroke
    // stays inside the bound rectangle.
    painter->drawRect(m_boundRect.adjusted(r, r, -r, -r));
}
