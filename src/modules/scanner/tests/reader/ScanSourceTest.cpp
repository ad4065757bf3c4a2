#include "reader/ScanSource.h"

#include <gtest/gtest.h>

TEST(ScanSourceTest, TypeNames)
{
    const struct {
        int type;
        const char *name;
    } cases[] = {
        {0, "none"},  {1, "faro"},   {6, "e57"},   {11, "Kvo"},   {12, "Zrdx"},
        {17, "dotProduct"}, {24, "CloudCompare"}, {29, "Artec"},
        {-1, "UNKNOWN"}, {30, "UNKNOWN"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ScanSource::getScanSourceTypeName(c.type), QString::fromLatin1(c.name)) << c.type;
    }
}
