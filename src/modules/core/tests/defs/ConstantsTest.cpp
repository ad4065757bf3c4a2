/*
 * Guards shared lists and style texts against edits that shift or resize them: the format lists
 * must run parallel, the inch steps must stay at their indices, and the style strings must keep
 * their lengths.
 */
#include "defs/Constants.h"
#include "defs/Styles.h"

#include <gtest/gtest.h>

namespace kvt_defs_ConstantsTest {

TEST(ConstantsTest, ExportFormatListsStayAligned)
{
    // Both sizes are asserted, since the indexing below would run past the end of a shorter list.
    ASSERT_EQ(qvdefs::FileFormatExtensions.size(), 24);
    ASSERT_EQ(qvdefs::FileFormatNames.size(), qvdefs::FileFormatExtensions.size());
    EXPECT_EQ(qvdefs::FileFormatExtensions[13], QStringLiteral("x"));
    EXPECT_EQ(qvdefs::FileFormatNames[13], QStringLiteral("DirectX"));
    EXPECT_EQ(qvdefs::FileFormatExtensions[16], QStringLiteral("stp"));
    EXPECT_EQ(qvdefs::FileFormatNames[16], QStringLiteral("Step"));
    EXPECT_EQ(qvdefs::FileFormatExtensions[23], QStringLiteral("ptx"));
    // Every display name is the extension's name, except the spelled-out ones.
    for (int i = 0; i < qvdefs::FileFormatExtensions.size(); ++i) {
        const QString ext = qvdefs::FileFormatExtensions[i];
        const QString name = qvdefs::FileFormatNames[i];
        // Case is ignored, so a name such as PTX would match ptx; x (DirectX) and stp (Step) need
        // the exception.
        if (name.compare(ext, Qt::CaseInsensitive) != 0) {
            EXPECT_TRUE(ext == "dae" || ext == "obj" || ext == "x" || ext == "stp") << ext.toStdString();
        }
    }
}

TEST(ConstantsTest, TileResolutionInchStepsAreExactInches)
{
    const double inches[] = {0.1, 0.125, 0.25, 0.5, 1, 2, 4};
    for (int i = 0; i < 7; ++i) {
        // Indices 12 to 18 hold the inch steps in metres: 0.1 inch is 0.00254, 4 inches are
        // 0.1016.
        EXPECT_DOUBLE_EQ(qvdefs::TileResolutions.at(12 + i), inches[i] * 0.0254) << i;
    }
    EXPECT_EQ(qvdefs::TileResolutions.size(), 26);
    EXPECT_DOUBLE_EQ(qvdefs::ConvertMaxErrors.at(1), 0.0005);
}

TEST(ConstantsTest, LabelStylesDifferOnlyInTheirColours)
{
    for (const QString &style : {qvdefs::LabelStyleNormal, qvdefs::LabelStyleDisabled, qvdefs::LabelStyleError,
                                 qvdefs::LabelStyleActive}) {
        // A colour replaced by one of equal length keeps the count, while an added or dropped
        // property changes it.
        EXPECT_EQ(style.size(), 149);
    }
    EXPECT_EQ(qvdefs::LabelStyleSelected.size(), 145);
    EXPECT_EQ(qvdefs::DepthColorMapStyle.size(), 285);
    EXPECT_EQ(qvdefs::ProgressBarStyleDefault, qvdefs::ProgressBarStyleLow);
    EXPECT_NE(qvdefs::ProgressBarStyleDefault, qvdefs::ProgressBarStyleDisabled);
}

} // namespace kvt_defs_ConstantsTest
