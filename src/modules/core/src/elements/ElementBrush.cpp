#include "elements/ElementBrush.h"

ElementBrush::ElementBrush() = default;

ElementBrush::~ElementBrush() = default;
