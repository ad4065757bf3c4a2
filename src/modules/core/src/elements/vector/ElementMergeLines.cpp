/*
 * Holds no line until one is stored; destruction drops its shares.
 */
#include "elements/vector/ElementMergeLines.h"

#include "elements/vector/ElementVecLine.h"

ElementMergeLines::ElementMergeLines() = default;

ElementMergeLines::~ElementMergeLines()
{
    line2.reset();
    line1.reset();
}
