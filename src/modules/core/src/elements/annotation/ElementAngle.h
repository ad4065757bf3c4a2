#pragma once

#include "elements/Element.h"

#include <QPointF>

// An angle on the sheet: a vertex and the ends of its two legs, all sheet
// points.
class ElementAngle : public Element
{
public:
    enum AngleFlag { ANGLETEXT = 1024 };

    ElementAngle();
    ~ElementAngle() override;

    virtual QPointF getOriginPoint() const { return m_originPoint; }
    virtual void setOriginPoint(QPointF point) { m_originPoint = point; }
    virtual QPointF getStartPoint() const { return m_startPoint; }
    virtual void setStartPoint(QPointF point) { m_startPoint = point; }
    virtual QPointF getEndPoint() const { return m_endPoint; }
    virtual void setEndPoint(QPointF point) { m_endPoint = point; }

    // Degrees from the end leg to the start leg, in [0, 360].
    double getAngle() const;

    void print(bool full) override;
    // The base copy and the three points, so a duplicate measures the same.
    void clone(std::shared_ptr<Element> target) override;
    QDomElement toDomElement(QDomDocument &document, const QString &path) override;
    bool fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path) override;

private:
    QPointF m_originPoint;
    QPointF m_startPoint;
    QPointF m_endPoint;
};
