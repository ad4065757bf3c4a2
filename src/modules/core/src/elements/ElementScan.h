#pragma once

#include <QString>

// A scan of a project. For now only the text form of its render-type bits.
class ElementScan
{
public:
    // "reflection" for bit 20, "color" for bit 21, "points" for bit 24, in
    // this order, joined by commas; other bits are ignored, no bit gives "".
    static QString renderTypesToString(int renderTypes);
};
