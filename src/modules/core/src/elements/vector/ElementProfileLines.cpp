/*
 * Starts with an empty line list and both parameters at 0.1.
 */
#include "elements/vector/ElementProfileLines.h"

ElementProfileLines::ElementProfileLines() = default;

ElementProfileLines::~ElementProfileLines() = default;
