/*
 * Adds a name label to the inherited outline: notify first lets the base class handle the element,
 * then shows or hides the label by whether the area is closed.
 */
#include "items/QGPlaneItem.h"

#include "defs/ElementTypes.h"

#include "items/QGTextItem.h"

#include "elements/annotation/ElementAreaAdapter.h"
#include "elements/annotation/ElementText.h"

namespace {

// The colour of "Vectorizer_LineColor".
constexpr int kPlaneLabelColour = 39;

} // namespace

QGPlaneItem::QGPlaneItem(QGraphicsItem *parent) : QGAreaItem(parent)
{
    setType(qvdefs::TYPE_PLANE);
}

QGPlaneItem::~QGPlaneItem() = default;

void QGPlaneItem::notify(std::shared_ptr<Element> element)
{
    QGAreaItem::notify(element);
    auto *area = dynamic_cast<ElementAreaAdapter *>(m_element.get());
    if (!area) {
        return;
    }
    const bool closed = area->isClosed();
    m_label->setVisible(closed);
    // The label's colour and text are refreshed only for a closed outline; an open one just hides
    // it.
    if (closed) {
        std::shared_ptr<ElementText> text = m_label->getLabelElement();
        text->setTextColor(styleColor(m_style.get(), kPlaneLabelColour));
        text->setText(m_element->getName());
        m_label->notify(text);
    }
}
