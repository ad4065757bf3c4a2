/*
 * Checks a list widget of file formats whose rows are addressed by a format id and not by their
 * position. The starting rows are tested first, then adding, enabling, unchecking and clearing,
 * with reported ids collected from the checkStateChanged signal.
 */
#include "widgets/QFileTypeSelection.h"

#include <gtest/gtest.h>

namespace kvt_widgets_QFileTypeSelectionTest {

namespace {

QStringList rowTexts(const QFileTypeSelection &s)
{
    QStringList texts;
    for (int i = 0; i < s.count(); ++i) {
        texts << s.item(i)->text();
    }
    return texts;
}

// The rows carry the checkable flag while disabled, so enabling a type later is enough to let the
// user tick it.
TEST(QFileTypeSelection, StartsWithTheFiveCommonFormatsUncheckedAndDisabled)
{
    QFileTypeSelection s;
    EXPECT_EQ(s.getTypes(), QList<int>({0, 1, 2, 13, 15}));
    EXPECT_EQ(rowTexts(s), QStringList({"DWG", "DXF", "Collada", "DirectX", "3DS"}));
    for (int i = 0; i < s.count(); ++i) {
        EXPECT_EQ(s.item(i)->checkState(), Qt::Unchecked);
        EXPECT_FALSE(s.item(i)->flags() & Qt::ItemIsEnabled);
        EXPECT_TRUE(s.item(i)->flags() & Qt::ItemIsUserCheckable);
    }
    EXPECT_EQ(s.minimumHeight(), 50);
}

TEST(QFileTypeSelection, RowsAreKeyedByFormatId)
{
    QFileTypeSelection s;
    QList<int> reported;
    QObject::connect(&s, &QFileTypeSelection::checkStateChanged, [&](int id) { reported << id; });

    s.addType(0, QStringLiteral("Other"), true, true); // already listed: nothing
    EXPECT_EQ(rowTexts(s).first(), QStringLiteral("DWG"));
    EXPECT_FALSE(s.isChecked(0));
    EXPECT_EQ(s.count(), 5);

    // The starting ids are 0, 1, 2, 13 and 15, so id 13 sits in row 3, which the item checks below
    // use.
    s.enableType(13, true, true);
    EXPECT_TRUE(s.isChecked(13));
    EXPECT_TRUE(s.item(3)->flags() & Qt::ItemIsEnabled);

    s.enableType(99, true, true); // unknown id: nothing
    EXPECT_FALSE(s.isChecked(99));
    EXPECT_EQ(s.count(), 5);

    s.addType(17, QStringLiteral("LAS"), true, true);
    EXPECT_EQ(s.getTypes().last(), 17);
    EXPECT_TRUE(s.isChecked(17));

    // The user unchecks "DirectX" (row 3): the id 13 is reported, not the row.
    reported.clear();
    // The signal is delivered directly, so the id is in the list as soon as setCheckState returns.
    s.item(3)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(reported, QList<int>({13}));
    EXPECT_FALSE(s.isChecked(13));

    s.clear();
    EXPECT_EQ(s.count(), 0);
    EXPECT_TRUE(s.getTypes().isEmpty());
    EXPECT_FALSE(s.isChecked(0));
}

} // namespace

} // namespace kvt_widgets_QFileTypeSelectionTest
