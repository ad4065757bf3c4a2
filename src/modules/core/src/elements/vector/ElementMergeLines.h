#pragma once

#include "elements/Element.h"

#include <memory>

class ElementVecLine;

// State of the merge-lines tool: the line picked first and the line picked
// later. The references are strong, so a picked line stays alive while the
// tool holds it, even after it left its drawing. Never written to a layout
// file.
class ElementMergeLines : public Element
{
public:
    ElementMergeLines();
    // Releases line2, then line1.
    ~ElementMergeLines() override;

    std::shared_ptr<ElementVecLine> line1;
    std::shared_ptr<ElementVecLine> line2;
};
