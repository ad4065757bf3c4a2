#include "elements/ElementScan.h"

#include <gtest/gtest.h>

TEST(ElementScanTest, RenderTypesToString)
{
    struct Case {
        int bits;
        const char *text;
    };
    const Case cases[] = {
        {0, ""},
        {1 << 20, "reflection"},
        {1 << 21, "color"},
        {1 << 24, "points"},
        {(1 << 24) | (1 << 20), "reflection,points"},
        {(1 << 20) | (1 << 21) | (1 << 24), "reflection,color,points"},
        {(1 << 22) | (1 << 23) | 1, ""},
        {~0, "reflection,color,points"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ElementScan::renderTypesToString(c.bits), QString::fromLatin1(c.text)) << c.bits;
    }
}
