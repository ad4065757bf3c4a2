#include "elements/ElementColorize.h"

ElementColorize::ElementColorize() = default;

ElementColorize::~ElementColorize() = default;
