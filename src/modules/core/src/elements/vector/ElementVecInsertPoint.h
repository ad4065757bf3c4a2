#pragma once

#include "elements/Element.h"

// State of the insert-point tool of a vector drawing; it carries no data of
// its own. Never written to a layout file.
class ElementVecInsertPoint : public Element
{
public:
    ElementVecInsertPoint();
    ~ElementVecInsertPoint() override;
};
