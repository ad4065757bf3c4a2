#pragma once

#include "elements/Element.h"

#include <memory>

class ElementPointFeature;

// The pair of corresponding points being picked with the correspondence
// tool. Named "Correspondences" and never saved.
class ElementCorrespondence : public Element
{
public:
    ElementCorrespondence();

    // "P1: Available" or "P1: -", and the same for P2.
    void print(bool full) override;

    std::shared_ptr<ElementPointFeature> P1;
    std::shared_ptr<ElementPointFeature> P2;
};
