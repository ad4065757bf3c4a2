#include "elements/ElementScan.h"

QString ElementScan::renderTypesToString(int renderTypes)
{
    QString text;
    if (renderTypes & (1 << 20)) {
        text += QLatin1String("reflection,");
    }
    if (renderTypes & (1 << 21)) {
        text += QLatin1String("color,");
    }
    if (renderTypes & (1 << 24)) {
        text += QLatin1String("points,");
    }
    text.chop(1);
    return text;
}
