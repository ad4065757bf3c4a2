/*
 * Checks the editor's table, with element kinds in column 0 and layers in column 1, and how its
 * check boxes show and hide elements. The elements come from the fixture's model, which the editor
 * reaches through the ProjectManager, and the layer rows from the GeneralLayers2Colors setting.
 * The tests therefore fill the model and the setting before they build the editor, then change
 * check states and look at the elements.
 */
#include "overlay/QVisibilityEditor.h"

#include "ProjectManager.h"
#include "config/ConfigFileHandler.h"
#include "elements/Element.h"
#include "mvc/MVCModelBase.h"

#include <gtest/gtest.h>

#include <QStandardItemModel>
#include <QTableView>

namespace kvt_overlay_QVisibilityEditorTest {

inline namespace local {

std::shared_ptr<Element> element(int type, const QString &layer = QString())
{
    auto e = std::make_shared<Element>();
    e->setType(type);
    e->setCadLayer(layer);
    return e;
}

class QVisibilityEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The setting lives in a singleton, so layers left by an earlier test would otherwise
        // appear as extra rows.
        ConfigFileHandler::getInstance()->setQVariantMap(QStringLiteral("GeneralLayers2Colors"), {});
        ProjectManager::getInstance()->setMVCModel(&model);
    }
    // The model is a member of the fixture and dies with it, so the singleton must let go of it
    // first.
    void TearDown() override { ProjectManager::getInstance()->setMVCModel(nullptr); }

    // Gives one entry per row, with an empty string where the cell has no item, so an index in the
    // list is also the row number even when the two columns are filled to different depths.
    QStringList column(const QVisibilityEditor &editor, int c) const
    {
        QStringList out;
        for (int r = 0; r < editor.getItemModel()->rowCount(); ++r) {
            QStandardItem *item = editor.getItemModel()->item(r, c);
            out << (item ? item->text() : QString());
        }
        return out;
    }

    MVCModelBase model;
};

} // namespace

TEST_F(QVisibilityEditorTest, NewEditorListsTheThreeFixedKinds)
{
    QVisibilityEditor editor;
    EXPECT_EQ(column(editor, 0), (QStringList{QStringLiteral("Tile"), QStringLiteral("Scan position"),
                                              QStringLiteral("Layout & Section")}));
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(editor.getItemModel()->item(r, 0)->checkState(), Qt::Checked);
    }
    EXPECT_EQ(editor.minimumHeight(), 10);
    EXPECT_EQ(editor.minimumWidth(), 50);
}

TEST_F(QVisibilityEditorTest, FixedKindsAreNeverListedAndRowsGrowForNewKinds)
{
    // Of these eight types only 1019 gets a row of its own. It follows the three fixed rows, hence
    // index 3 and a count of 4.
    for (int type : {1001, 1003, 1052, 1021, 1027, 1041, 1019, 1004}) {
        model.updateElement(element(type), false);
    }
    QVisibilityEditor editor;
    editor.showEditor(QPoint(5, 5));
    const QStringList kinds = column(editor, 0);
    EXPECT_EQ(kinds.size(), 4);
    EXPECT_EQ(kinds.value(3), Element::typeToDisplayString(1019));
    // A type without a row of its own still counts as visible.
    EXPECT_TRUE(editor.isTypeVisible(1001));
}

TEST_F(QVisibilityEditorTest, ThirtyRowsAreSizedForTwentySix)
{
    QMap<QString, QVariant> layers;
    for (int i = 0; i < 30; ++i) {
        // The number is padded to two digits because the map sorts its keys as text: Layer2 would
        // come after Layer10, while Layer02 comes before it and row 29 is Layer29.
        layers.insert(QStringLiteral("Layer%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("0 0 0"));
    }
    ConfigFileHandler::getInstance()->setQVariantMap(QStringLiteral("GeneralLayers2Colors"), layers);
    QVisibilityEditor editor;
    editor.showEditor(QPoint(0, 0));
    ASSERT_EQ(editor.getItemModel()->rowCount(), 30);
    const QTableView *table = editor.getTable();
    // One more row height and 3 pixels are added to the 26 rows, so with equal rows of height h
    // the editor is 27 * h + 3 high.
    int expected = table->rowHeight(0) + 3;
    for (int r = 0; r < 26; ++r) {
        expected += table->rowHeight(r);
    }
    EXPECT_EQ(editor.height(), expected);
    EXPECT_EQ(editor.width(), table->columnWidth(0) + 3 + table->columnWidth(1) + 3);
    // The limit of 26 bears on the height only; the last of the 30 rows is still in the table.
    EXPECT_EQ(column(editor, 1).value(29), QStringLiteral("Layer29"));
}

TEST_F(QVisibilityEditorTest, UncheckingTileHidesEveryTileAndIsTypeVisibleFollows)
{
    auto tileA = element(1004);
    auto tileB = element(1004);
    auto scan = element(1031);
    model.updateElement(tileA, false);
    model.updateElement(tileB, false);
    model.updateElement(scan, false);
    QVisibilityEditor editor;
    EXPECT_TRUE(editor.isTypeVisible(1004));
    // Changing the item's state stands in for the user's click. Row 0 is the Tile row, and both
    // elements of type 1004 must follow it.
    editor.getItemModel()->item(0, 0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(tileA->isVisible());
    EXPECT_FALSE(tileB->isVisible());
    EXPECT_TRUE(scan->isVisible());
    EXPECT_FALSE(editor.isTypeVisible(1004));
    // No element of type 1019 is in the model and no row was unchecked for it, so it counts as
    // visible.
    EXPECT_TRUE(editor.isTypeVisible(1019));

    // The call flips the present state: the hidden tiles come back, while the scan, visible until
    // now, is hidden.
    editor.onToogleVisibility(1004);
    EXPECT_TRUE(tileA->isVisible());
    editor.onToogleVisibility(1031);
    EXPECT_FALSE(scan->isVisible());
    EXPECT_FALSE(editor.isTypeVisible(1031));
}

TEST_F(QVisibilityEditorTest, LayerRowsHideTheElementsOnTheLayer)
{
    ConfigFileHandler::getInstance()->setQVariantMap(QStringLiteral("GeneralLayers2Colors"),
                                                     {{QStringLiteral("Walls"), QStringLiteral("255 0 0")},
                                                      {QStringLiteral("Unused"), QStringLiteral("0 0 255")}});
    auto wall = element(1013, QStringLiteral("Walls"));
    auto other = element(1013, QStringLiteral("Doors"));
    model.updateElement(wall, false);
    model.updateElement(other, false);
    QVisibilityEditor editor;
    // The map sorts its keys, so Unused is row 0 and Walls row 1. The three fixed kinds make a
    // third row, which is left out of the comparison.
    EXPECT_EQ(column(editor, 1).mid(0, 2), (QStringList{QStringLiteral("Unused"), QStringLiteral("Walls")}));
    editor.getItemModel()->item(1, 1)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(wall->isVisible());
    // Both elements have type 1013, so this shows that the layer decides and not the type.
    EXPECT_TRUE(other->isVisible());
    // A layer nobody uses changes nothing.
    editor.getItemModel()->item(0, 1)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(other->isVisible());
}

} // namespace kvt_overlay_QVisibilityEditorTest
