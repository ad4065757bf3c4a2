/*
 * Removes only SAVEABLE and keeps the other inherited flags.
 */
#include "elements/ElementSelect.h"

ElementSelect::ElementSelect()
{
    setFlags(getFlags() & ~SAVEABLE);
}

ElementSelect::~ElementSelect() = default;
