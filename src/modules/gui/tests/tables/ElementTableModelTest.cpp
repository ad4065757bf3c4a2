#include "tables/ElementTableModel.h"

#include "elements/Element.h"
#include "elements/ElementStream.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace kvt_tables_ElementTableModelTest {

namespace {

// The smallest table over the base: the name, and the element wrapper of
// updateElement replaces the row's element.
class NameTable : public ElementTableModel
{
public:
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto element = elementAt(index);
        if (!element || role != Qt::DisplayRole || index.column() != 0) {
            return QVariant();
        }
        return element->getName();
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (!index.isValid() || role != Qt::EditRole) {
            return false;
        }
        if (value.canConvert<std::shared_ptr<Element>>()) {
            elements[index.row()] = value.value<std::shared_ptr<Element>>();
        } else if (const auto element = elementAt(index)) {
            element->setName(value.toString());
        }
        rowChanged(index.row());
        return true;
    }
};

std::shared_ptr<Element> named(const QString &name)
{
    auto element = std::make_shared<Element>();
    element->setName(name);
    return element;
}

} // namespace

TEST(ElementTableModelTest, RowsAddedReplacedAndRemovedKeepTheModelConsistent)
{
    NameTable table;
    QAbstractItemModelTester tester(&table, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto a = named("A");
    auto b = named("B");
    table.updateElement(a);
    table.updateElement(b);
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.index(1, 0).data().toString(), "B");

    // A shown element replaces its own row.
    QSignalSpy changed(&table, &QAbstractItemModel::dataChanged);
    b->setName("B2");
    table.updateElement(b);
    EXPECT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.index(1, 0).data().toString(), "B2");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>(), table.index(1, 0));
    EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>(), table.index(1, 1));

    // Empty rows, then removal by element and by range.
    EXPECT_TRUE(table.insertRows(1, 2));
    EXPECT_EQ(table.rowCount(), 4);
    EXPECT_FALSE(table.index(1, 0).data().isValid());
    table.removeElement(named("not shown"));
    EXPECT_EQ(table.rowCount(), 4);
    table.removeElement(a);
    EXPECT_EQ(table.getElements().size(), 3);
    EXPECT_TRUE(table.removeRows(0, 2));
    ASSERT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.getElements().first(), b);

    // Ranges outside the rows are refused instead of announced.
    EXPECT_FALSE(table.removeRows(1, 1));
    EXPECT_FALSE(table.insertRows(3, 1));
    EXPECT_EQ(table.rowCount(), 1);
}

TEST(ElementTableModelTest, FlagsMarkValidCellsEditable)
{
    NameTable table;
    table.updateElement(named("A"));
    EXPECT_EQ(table.flags(QModelIndex()), Qt::NoItemFlags);
    EXPECT_TRUE(table.flags(table.index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(table.flags(table.index(0, 1)) & Qt::ItemIsSelectable);
}

} // namespace kvt_tables_ElementTableModelTest
