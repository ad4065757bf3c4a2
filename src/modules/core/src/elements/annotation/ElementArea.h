#pragma once

#include "elements/Element.h"
#include "elements/annotation/ElementAreaAdapter.h"

// A polygon outline drawn on a scan or sheet, with its enclosed area; the
// base of the outline products (merger, cloud export, mesh, volume), which
// inherit the outline, the copy, the print and the motion.
class ElementArea : public Element, public ElementAreaAdapter
{
public:
    ElementArea();
    ~ElementArea() override;

    // inverse(P) * (x, y, 0, 1) with P the LivesProjM (identity when unset).
    cv::Mat_<double> toPoint3d(QPointF point) override;
    // Rows 0 and 1 of P * point.
    QPointF toPoint2d(cv::Mat_<double> point) override;

    void print(bool full) override;
    // Copies the outline as sheet points (rebuilt in the target's sheet
    // plane), the cursor point and the font; the target keeps its colour.
    void clone(std::shared_ptr<Element> target) override;
    QDomElement toDomElement(QDomDocument &document, const QString &path) override;
    bool fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path) override;
    // Moves every stored vertex; false (nothing moved) unless motion is 4x4.
    bool applyMotion(cv::Mat_<double> motion) override;
};
