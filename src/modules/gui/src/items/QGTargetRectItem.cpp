/*
 * Draws a selectable rectangle with a cross through its centre and keeps a name label on it.
 * notify copies the feature's name, colour and project rectangle into the item and its label, then
 * invalidates the item. paint works from the stored rectangle, the selection state and the view
 * resolution and changes none of them. An element that is not an ElementFeature leaves the label
 * and the rectangle as they were.
 */
#include "items/QGTargetRectItem.h"

#include "defs/ElementTypes.h"
#include "items/RectItemColours.h"

#include "items/FeatureLabels.h"
#include "items/QGTextItem.h"

#include "config/ConfigFileHandler.h"
#include "elements/ElementFeature.h"
#include "elements/annotation/ElementText.h"

#include <QDebug>
#include <QPainter>

namespace {

constexpr int kTargetLabelColour = 30;

} // namespace

QGTargetRectItem::QGTargetRectItem(QGraphicsItem *parent) : QGBaseItem(parent, qvdefs::TYPE_TARGET)
{
    m_style = ConfigFileHandler::getInstance()->getColorSetting(true);
    m_label = featurelabels::createLabel(this, styleColor(m_style.get(), kTargetLabelColour));
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    setAcceptHoverEvents(false);
    setZValue(2);
}

QGTargetRectItem::~QGTargetRectItem() = default;

void QGTargetRectItem::notify(std::shared_ptr<Element> element)
{
    QGBaseItem::notify(element);
    auto feature = std::dynamic_pointer_cast<ElementFeature>(m_element);
    if (!feature) {
        return;
    }
    std::shared_ptr<ElementText> text = m_label->getLabelElement();
    featurelabels::orientLabel(m_label, feature);
    text->setText(feature->getName());
    text->setTextColor(featurelabels::labelColour(feature, m_style.get(), kTargetLabelColour));
    m_label->setViewResolution(m_viewResolution);
    m_label->setStyle(m_style);
    m_label->setVisible(true);
    const QRectF rect = feature->getProjectRect();
    // The label's anchor is written only when the rectangle changes; otherwise the text keeps the
    // position it has. This has to come before m_label->notify, which builds the label's transform
    // from that position.
    if (rect != m_boundRect) {
        setBoundRect(rect);
        text->setPosition(rect.center());
    }
    m_label->notify(text);
    invalidateInScene();
}

void QGTargetRectItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    if (!m_element || !m_style) {
        qDebug().noquote() << " No Element Set";
        return;
    }
    clipToExposed(painter, option);
    const double v = m_viewResolution;
    const bool selected = isSelected();
    // The width is in sheet units, so 2 * v stays two screen pixels at any zoom: at v = 0.5 the
    // pen is 1 unit wide.
    const QPen white(QBrush(QColor(255, 255, 255, 128)), 2 * v, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter->setBrush(styleColor(m_style.get(), selected ? kSelectedFillColour : kFillColour));
    painter->setPen(QPen(QBrush(QColor(0, 0, 0, 128)), 1));
    painter->drawRect(m_boundRect.adjusted(1, 1, -1, -1));
    if (selected) {
        // Without a brush the white outline leaves the selected fill drawn just before it visible.
        painter->setBrush(Qt::NoBrush);
        painter->setPen(white);
        painter->drawRect(m_boundRect);
    }
    painter->setPen(white);
    const QPointF c = m_boundRect.center();
    const QLineF cross[2] = {QLineF(m_boundRect.left(), c.y(), m_boundRect.right(), c.y()),
                             QLineF(c.x(), m_boundRect.top(), c.x(), m_boundRect.bottom())};
    painter->drawLines(cross, 2);
}
