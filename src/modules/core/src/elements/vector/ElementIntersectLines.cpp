/*
 * Starts with both line references empty and drops its shares on destruction.
 */
#include "elements/vector/ElementIntersectLines.h"

#include "elements/vector/ElementVecLine.h"

ElementIntersectLines::ElementIntersectLines() = default;

ElementIntersectLines::~ElementIntersectLines()
{
    line2.reset();
    line1.reset();
}
