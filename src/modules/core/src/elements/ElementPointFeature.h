#pragma once

#include "elements/ElementFeature.h"

// A natural point picked in a scan (XML "Point3d").
class ElementPointFeature : public ElementFeature
{
public:
    ElementPointFeature();

    void print(bool full) override;
    // "Point3d" with the common part and its "RectLinearProjection".
    QDomElement toDomElement(QDomDocument &document, const QString &path) override;
    bool fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path) override;
};
