#pragma once

#include "elements/Element.h"

// Brush element (qvdefs::TYPE_BRUSH): a plain element with the base defaults.
class ElementBrush : public Element
{
public:
    ElementBrush();
    ~ElementBrush() override;
};
