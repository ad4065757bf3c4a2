#pragma once

#include "elements/ElementFeature.h"

// A geodetic control point; manually set (fixed) from construction on. XML
// "Point3d" with type "geodetic".
class ElementGeodeticPoint : public ElementFeature
{
public:
    ElementGeodeticPoint();

    void print(bool full) override;
    QDomElement toDomElement(QDomDocument &document, const QString &path) override;
    bool fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path) override;
};
