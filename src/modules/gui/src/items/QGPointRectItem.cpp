/*
 * Draws a point feature as a small cross around the local origin and leaves placing and sizing to
 * the item's transform. The constructor creates the label and a first bound rectangle; notify then
 * refreshes the text, the bound rectangle and the transform. paint needs no feature coordinates,
 * only the style, the selection and the bound rectangle.
 */
#include "items/QGPointRectItem.h"

#include "defs/ElementTypes.h"

#include "items/FeatureLabels.h"
#include "items/QGTextItem.h"

#include "config/ConfigFileHandler.h"
#include "elements/ElementFeature.h"
#include "elements/annotation/ElementText.h"

#include <QDebug>
#include <QPainter>

namespace {

constexpr int kPointLabelColour = 31;
constexpr int kPointFillColour = 3;
constexpr int kSelectedPointFillColour = 0;

} // namespace

QGPointRectItem::QGPointRectItem(QGraphicsItem *parent) : QGBaseItem(parent, qvdefs::TYPE_POINT)
{
    m_style = ConfigFileHandler::getInstance()->getColorSetting(true);
    m_label = featurelabels::createLabel(this, styleColor(m_style.get(), kPointLabelColour));
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    setAcceptHoverEvents(false);
    setZValue(2);
    unsetCursor();
    setBoundRect(QRectF(-5, -5, 11, 11), true, 10);
}

QGPointRectItem::~QGPointRectItem() = default;

void QGPointRectItem::notify(std::shared_ptr<Element> element)
{
    QGBaseItem::notify(element);
    auto feature = std::dynamic_pointer_cast<ElementFeature>(m_element);
    // The cast gives null for an empty element and for one that is not a feature; label and
    // transform then stay unchanged.
    if (!feature) {
        return;
    }
    std::shared_ptr<ElementText> text = m_label->getLabelElement();
    text->setText(feature->getName());
    featurelabels::orientLabel(m_label, feature);
    text->setTextColor(featurelabels::labelColour(feature, m_style.get(), kPointLabelColour));
    text->setPosition(QPointF(0, 0));
    // The item's transform already scales by the view resolution, so the label gets 1 here.
    m_label->setViewResolution(1);
    m_label->setStyle(m_style);
    setBoundRect(QRectF(-5, -5, 11, 11));
    const QPointF centre = feature->getProjectRect().center();
    QTransform transform;
    // Qt applies the later call first: local points are scaled, then moved. With centre (200, 100)
    // and resolution 2, the local point (4, 0) lands at (208, 100).
    transform.translate(centre.x(), centre.y());
    transform.scale(m_viewResolution, m_viewResolution);
    setTransform(transform);
    m_label->notify(text);
    invalidateInScene();
}

void QGPointRectItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    if (!m_element || !m_style) {
        qDebug().noquote() << " No Element Set";
        return;
    }
    clipToExposed(painter, option);
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QLineF cross[2] = {QLineF(0, -4, 0, 4), QLineF(-4, 0, 4, 0)};
    // This black pass is wider than the coloured one on top: 2.5 against 1.5 leaves a rim of 0.5
    // on both sides of an unselected cross.
    painter->setBrush(Qt::black);
    painter->setPen(QPen(QBrush(Qt::black), 2.5));
    painter->drawLines(cross, 2);
    if (isSelected()) {
        const QColor fill = styleColor(m_style.get(), kSelectedPointFillColour);
        painter->setBrush(fill);
        painter->setPen(QPen(fill));
        painter->drawRect(m_boundRect.adjusted(1, 1, -1, -1));
    } else {
        const QColor colour = styleColor(m_style.get(), kPointFillColour);
        painter->setBrush(colour);
        painter->setPen(QPen(QBrush(colour), 1.5));
    }
    painter->drawLines(cross, 2);
}
