#include "defs/BlockSizes.h"

#include <gtest/gtest.h>

namespace kvt_defs_BlockSizesTest {

// Every item sends the size written on it; the texts are the ones the
// import dialogs show.
TEST(BlockSizesTest, EachItemSendsTheSizeWrittenOnIt)
{
    const QStringList texts{"0.5 m", "5 m", "10 m", "50 m", "100 m", "500 m", "1000 m", "5000 m",
                            "10000 m", "50000 m", "100000 m"};
    ASSERT_EQ(qvdefs::ImportBlockSizes.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(qvdefs::importBlockSizeText(i), texts[i]);
        QString number = texts[i];
        number.chop(2);
        EXPECT_DOUBLE_EQ(qvdefs::importBlockSize(i), number.toDouble()) << i;
    }
    EXPECT_EQ(qvdefs::importBlockSizeText(-1), QString());
    EXPECT_EQ(qvdefs::importBlockSizeText(11), QString());
    EXPECT_DOUBLE_EQ(qvdefs::importBlockSize(-1), 5.0);
    EXPECT_DOUBLE_EQ(qvdefs::importBlockSize(11), 5.0);
}

} // namespace kvt_defs_BlockSizesTest
