#pragma once

#include "elements/Element.h"
#include "elements/ElementProcessable.h"

#include <memory>

// The job interface of an element; null for elements that are no jobs.
inline ElementProcessable *processableOf(const std::shared_ptr<Element> &element)
{
    return dynamic_cast<ElementProcessable *>(element.get());
}

inline const ElementProcessable *processableOf(const Element &element)
{
    return dynamic_cast<const ElementProcessable *>(&element);
}
