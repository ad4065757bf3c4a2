/*
 * Clears all flags the Element base constructor may have set.
 */
#include "elements/ElementRoot.h"

ElementRoot::ElementRoot()
{
    setFlags(0);
}

ElementRoot::~ElementRoot() = default;
