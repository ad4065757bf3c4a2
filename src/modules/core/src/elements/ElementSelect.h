#pragma once

#include "elements/Element.h"

#include <QRectF>

// Rubber-band rectangle of the select tool; never saved.
class ElementSelect : public Element
{
public:
    ElementSelect();
    ~ElementSelect() override;

    // Scene coordinates.
    virtual QRectF getRect() const { return m_rect; }
    virtual void setRect(const QRectF &rect) { m_rect = rect; }
    // isActive/setActive (Element) tell whether the rectangle is being dragged.

private:
    QRectF m_rect;
};
