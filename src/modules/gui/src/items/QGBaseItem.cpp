/*
 * Holds the state and geometry shared by the 2D items and adds the select rectangle on top. An
 * element enters through notify and stays in m_element; setViewResolution stores the new pixel
 * size and by default repeats notify with that element, so pixel-sized geometry follows the zoom.
 * Bounds reach m_boundRect through storeBoundRect, and boundingRect and shape read them back for
 * the scene.
 */
#include "items/QGBaseItem.h"

#include "defs/ElementTypes.h"

#include "config/colorSetting.h"
#include "elements/Element.h"
#include "elements/ElementSelect.h"
#include "elements/ElementViewAble.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

QGBaseItem::QGBaseItem(QGraphicsItem *parent, int type)
    : QGraphicsObject(parent)
    , m_type(type)
{
}

QGBaseItem::~QGBaseItem() = default;

int QGBaseItem::getType() const
{
    return m_type;
}

void QGBaseItem::setType(int type)
{
    m_type = type;
}

void QGBaseItem::notify(std::shared_ptr<Element> element)
{
    m_element = std::move(element);
    // A null element still replaces the stored one, while the item keeps its last selection and
    // visibility.
    if (!m_element) {
        return;
    }
    if (isSelected() != m_element->isSelected()) {
        setSelected(m_element->isSelected());
    }
    if (isVisible() != m_element->isVisible()) {
        setVisible(m_element->isVisible());
    }
}

std::shared_ptr<colorSetting> QGBaseItem::getStyle() const
{
    return m_style;
}

void QGBaseItem::setStyle(std::shared_ptr<colorSetting> style)
{
    m_style = std::move(style);
}

std::shared_ptr<ElementViewAble> QGBaseItem::getViewContext() const
{
    return m_viewContext;
}

void QGBaseItem::setViewContext(std::shared_ptr<ElementViewAble> context)
{
    m_viewContext = std::move(context);
}

QRectF QGBaseItem::boundingRect() const
{
    return m_boundRect;
}

QPainterPath QGBaseItem::shape() const
{
    if (!m_shapePath.isEmpty()) {
        return m_shapePath;
    }
    // Without an outline in m_shapePath the item is hit anywhere in its bounding rectangle,
    // padding included.
    QPainterPath path;
    path.addRect(m_boundRect);
    return path;
}

void QGBaseItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    clipToExposed(painter, option);
}

int QGBaseItem::type() const
{
    return m_type;
}

QColor QGBaseItem::styleColor(const colorSetting *style, int index)
{
    // The style counts its colours from 1, so index 0 reads colour 1 and index 40 reads colour 41.
    const QColor *color = style ? style->color(index + 1) : nullptr;
    return color ? *color : QColor(Qt::black);
}

bool QGBaseItem::setViewResolution(double vres)
{
    m_viewResolution = vres;
    if (!m_element) {
        return false;
    }
    viewResolutionChanged();
    return true;
}

void QGBaseItem::viewResolutionChanged()
{
    notify(m_element);
}

void QGBaseItem::setBoundRect(QRectF rec, bool resAdjust, double fac)
{
    rec = rec.normalized();
    if (resAdjust) {
        // At resolution 0.02 and fac 10 the margin is 0.2, so a rectangle 2 wide is stored 2.4
        // wide.
        const double grow = m_viewResolution * fac;
        rec.adjust(-grow, -grow, grow, grow);
    }
    storeBoundRect(rec);
}

void QGBaseItem::storeBoundRect(const QRectF &rect)
{
    // QRectF's equality is Qt's fuzzy comparison of x, y, width and height.
    if (rect == m_boundRect) {
        return;
    }
    // Must run while boundingRect still returns the old rectangle, or the scene index keeps a
    // stale entry and the old area is not repainted.
    prepareGeometryChange();
    m_boundRect = rect;
}

void QGBaseItem::clipToExposed(QPainter *painter, const QStyleOptionGraphicsItem *option) const
{
    if (m_element && option) {
        painter->setClipRect(option->exposedRect, Qt::ReplaceClip);
    }
}

void QGBaseItem::invalidateInScene()
{
    if (QGraphicsScene *s = scene()) {
        // The rectangle is mapped through the current transform, so callers set bounds and
        // transform before they invalidate.
        s->invalidate(sceneBoundingRect(), QGraphicsScene::AllLayers);
    }
}

QGSelectItem::QGSelectItem(QGraphicsItem *parent) : QGBaseItem(parent, qvdefs::TYPE_SELECT)
{
    // Qt keeps an item without this flag unselected, so the mirroring in the base notify cannot
    // select the band itself.
    setFlag(QGraphicsItem::ItemIsSelectable, false);
}

void QGSelectItem::notify(std::shared_ptr<Element> element)
{
    QGBaseItem::notify(element);
    auto select = std::dynamic_pointer_cast<ElementSelect>(m_element);
    if (!select) {
        return;
    }
    QRectF rect = select->getRect().normalized();
    rect.adjust(-m_viewResolution, -m_viewResolution, m_viewResolution, m_viewResolution);
    storeBoundRect(rect);
    invalidateInScene();
}

void QGSelectItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    clipToExposed(painter, option);
    if (!m_element || !m_style) {
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(QBrush(styleColor(m_style.get(), 6)), m_viewResolution, Qt::SolidLine, Qt::SquareCap,
                         Qt::BevelJoin));
    painter->setBrush(QBrush(styleColor(m_style.get(), 1), Qt::SolidPattern));
    painter->drawRect(m_boundRect);
}
