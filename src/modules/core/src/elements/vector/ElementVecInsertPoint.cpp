/*
 * Defines an element whose construction and destruction add nothing to the base class.
 */
#include "elements/vector/ElementVecInsertPoint.h"

ElementVecInsertPoint::ElementVecInsertPoint() = default;

ElementVecInsertPoint::~ElementVecInsertPoint() = default;
