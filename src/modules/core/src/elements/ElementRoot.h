#pragma once

#include "elements/Element.h"

// Root of the element tree; carries none of the permission flags.
class ElementRoot : public Element
{
public:
    ElementRoot();
    ~ElementRoot() override;
};
