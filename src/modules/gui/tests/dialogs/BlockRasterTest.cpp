/*
 * Checks the pure arithmetic behind a raster of blocks: the corners that tile an extent, the
 * refusal of extents that are empty, not finite or too large, and the numbered names the blocks
 * get. The corner function reports through its result and a tooMany flag, the naming function
 * through its result and a counter the caller keeps.
 */
#include "dialogs/BlockRaster.h"

#include <gtest/gtest.h>

namespace kvt_dialogs_BlockRasterTest {

TEST(BlockRasterTest, CornersCoverTheExtentStepByStep)
{
    // Preset to true, so the check below proves that the call itself clears the flag.
    bool tooMany = true;
    // y = 10 is not below 10: one row; the last block reaches x = 30.
    EXPECT_EQ(blockraster::corners(0, 0, 25, 10, 10, tooMany),
              (QVector<QPointF>{QPointF(0, 0), QPointF(10, 0), QPointF(20, 0)}));
    EXPECT_FALSE(tooMany);
    // x outer, y inner.
    EXPECT_EQ(blockraster::corners(-5, 0, 5, 15, 10, tooMany), (QVector<QPointF>{QPointF(-5, 0), QPointF(-5, 10)}));
}

TEST(BlockRasterTest, EmptyOrBadExtentsGiveNone)
{
    // Zero width, zero height, reversed x, zero and negative step, then NaN and infinity. The
    // infinite extent counts as bad, not as too many.
    struct Case {
        double xmin, ymin, xmax, ymax, b;
    } cases[] = {{0, 0, 0, 10, 10},  {0, 10, 5, 10, 10}, {5, 0, 0, 10, 1},       {0, 0, 10, 10, 0},
                 {0, 0, 10, 10, -1}, {0, 0, NAN, 10, 1}, {0, 0, 10, INFINITY, 1}};
    for (const Case &c : cases) {
        bool tooMany = true;
        EXPECT_TRUE(blockraster::corners(c.xmin, c.ymin, c.xmax, c.ymax, c.b, tooMany).isEmpty());
        EXPECT_FALSE(tooMany);
    }
}

TEST(BlockRasterTest, MoreThanTenThousandBlocksAreRefusedBeforeListing)
{
    bool tooMany = false;
    EXPECT_EQ(blockraster::corners(0, 0, 10000, 1, 1, tooMany).size(), 10000);
    EXPECT_FALSE(tooMany);
    // The limit holds for the product of both axes: 101 x 100 = 10100 is refused although neither
    // axis is long.
    EXPECT_TRUE(blockraster::corners(0, 0, 10001, 1, 1, tooMany).isEmpty());
    EXPECT_TRUE(tooMany);
    EXPECT_TRUE(blockraster::corners(0, 0, 101, 100, 1, tooMany).isEmpty());
    EXPECT_TRUE(tooMany);
    // A huge extent is refused from its size, without walking it.
    EXPECT_TRUE(blockraster::corners(0, 0, 1e15, 1e15, 1, tooMany).isEmpty());
    EXPECT_TRUE(tooMany);
}

TEST(BlockRasterTest, NamesCountOverAllBlocksAndSkipTakenOutputs)
{
    // The caller's counter is raised before it is used, so it runs on over the calls as 1, 2, 3.
    int counter = 0;
    const QSet<QString> none;
    EXPECT_EQ(blockraster::nextNames("C", "F", "s", 0, 0, counter, none), (QStringList{"C_0_0_1", "F/C_0_0_1.s"}));
    EXPECT_EQ(blockraster::nextNames("C", "F", "s", 10, 0, counter, none), (QStringList{"C_10_0_2", "F/C_10_0_2.s"}));
    EXPECT_EQ(blockraster::nextNames("C", "F", "s", 20, 0, counter, none), (QStringList{"C_20_0_3", "F/C_20_0_3.s"}));

    counter = 0;
    const QSet<QString> taken{"F/C_0_0_1.s", "F/C_0_0_2.s"};
    EXPECT_EQ(blockraster::nextNames("C", "F", "s", 0, 0, counter, taken), (QStringList{"C_0_0_3", "F/C_0_0_3.s"}));
    // 1 and 2 are taken, so the counter stops at the number used.
    EXPECT_EQ(counter, 3);
}

TEST(BlockRasterTest, CoordinatesInNamesHaveSixSignificantDigits)
{
    // Rounding can give neighbouring blocks the same coordinate text; the counter still tells them
    // apart.
    EXPECT_EQ(blockraster::tag(1234567.5, -0.25, 7), "_1.23457e+06_-0.25_7");
    EXPECT_EQ(blockraster::tag(10, 0, 2), "_10_0_2");
}

} // namespace kvt_dialogs_BlockRasterTest
