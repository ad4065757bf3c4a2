#pragma once

#include "elements/ElementFeature.h"

// A target (checkerboard-like mark); it is refined automatically when the
// setting "RegisterAutoFitTargets" says so.
class ElementTargetFeature : public ElementFeature
{
public:
    ElementTargetFeature();

    void print(bool full) override;
    // The base copy plus the rectangle.
    void clone(std::shared_ptr<Element> target) override;
    // "Target" with the common part and its "RectLinearProjection".
    QDomElement toDomElement(QDomDocument &document, const QString &path) override;
    bool fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path) override;
};
