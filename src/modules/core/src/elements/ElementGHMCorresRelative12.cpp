#include "elements/ElementGHMCorresRelative12.h"

#include "elements/ElementFeature.h"

ElementGHMCorresRelative12::ElementGHMCorresRelative12()
{
    setName(QStringLiteral("Corres12"));
}
