#pragma once

#include "elements/Element.h"

// Brush element (code 1014): a plain element with the base defaults.
class ElementBrush : public Element
{
public:
    ElementBrush();
    ~ElementBrush() override;
};
