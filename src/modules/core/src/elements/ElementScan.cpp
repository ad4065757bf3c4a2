#include "elements/ElementScan.h"

#include "defs/EnumTexts.h"

QString ElementScan::renderTypesToString(int renderTypes)
{
    return qvdefs::scanRenderTypes2QString(renderTypes);
}
