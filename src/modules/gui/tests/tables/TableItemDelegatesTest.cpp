#include "tables/ComboBoxTableItemDelegate.h"
#include "tables/DoublePrecTableItemDelegate.h"
#include "tables/IntergerTableItemDelegate.h"
#include "tables/StringTableItemDelegate.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QWidget>

#include <memory>

namespace kvt_tables_TableItemDelegatesTest {

namespace {

// A model that refuses every edit.
class RefusingModel : public QStandardItemModel
{
public:
    RefusingModel() : QStandardItemModel(1, 1) {}
    bool setData(const QModelIndex &, const QVariant &, int) override { return false; }
};

} // namespace

TEST(TableItemDelegatesTest, DecimalDisplayFollowsThePrecision)
{
    DoublePrecTableItemDelegate delegate(1);
    const QLocale c = QLocale::c();
    EXPECT_EQ(delegate.displayText(3.0, c), "3.0");
    EXPECT_EQ(delegate.displayText(0.123, c), "0.1");
    EXPECT_EQ(delegate.displayText(QStringLiteral("-"), c), "-");
    delegate.setPrecision(3);
    EXPECT_EQ(delegate.displayText(-2.5, c), "-2.500");

    IntergerTableItemDelegate integers(0, 10);
    EXPECT_EQ(integers.displayText(42, c), "42");
    EXPECT_EQ(integers.displayText(QStringLiteral("x"), c), "x");
}

TEST(TableItemDelegatesTest, NumberDelegatesOpenNoEditorUntilEditable)
{
    QWidget parent;
    QStandardItemModel model(1, 1);
    const QModelIndex index = model.index(0, 0);
    DoublePrecTableItemDelegate decimal(2);
    IntergerTableItemDelegate integer(0, 5);
    EXPECT_EQ(decimal.createEditor(&parent, QStyleOptionViewItem(), index), nullptr);
    EXPECT_EQ(integer.createEditor(&parent, QStyleOptionViewItem(), index), nullptr);

    decimal.setEditable(true);
    integer.setEditable(true);
    auto *spin = qobject_cast<QDoubleSpinBox *>(decimal.createEditor(&parent, QStyleOptionViewItem(), index));
    ASSERT_NE(spin, nullptr);
    // Four decimals whatever the display precision.
    EXPECT_EQ(spin->decimals(), 4);
    EXPECT_DOUBLE_EQ(spin->singleStep(), 0.01);
    EXPECT_NE(qobject_cast<QSpinBox *>(integer.createEditor(&parent, QStyleOptionViewItem(), index)), nullptr);
}

TEST(TableItemDelegatesTest, IntegerEditorClampsToItsRange)
{
    QWidget parent;
    QStandardItemModel model(1, 1);
    const QModelIndex index = model.index(0, 0);
    IntergerTableItemDelegate delegate(0, 1000);
    delegate.setEditable(true);
    std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), index));
    auto *spin = qobject_cast<QSpinBox *>(editor.get());
    ASSERT_NE(spin, nullptr);
    spin->setValue(5000);
    delegate.setModelData(spin, &model, index);
    EXPECT_EQ(model.data(index, Qt::EditRole).toInt(), 1000);
    spin->setValue(-3);
    delegate.setModelData(spin, &model, index);
    EXPECT_EQ(model.data(index, Qt::EditRole).toInt(), 0);

    model.setData(index, 250, Qt::EditRole);
    delegate.setEditorData(spin, index);
    EXPECT_EQ(spin->value(), 250);
}

TEST(TableItemDelegatesTest, ComboWithoutListModelAcceptsAnyText)
{
    QWidget parent;
    QStandardItemModel model(1, 1);
    const QModelIndex index = model.index(0, 0);
    model.setData(index, QStringLiteral("Base"), Qt::EditRole);
    ComboBoxTableItemDelegate delegate(nullptr, nullptr);
    std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), index));
    auto *box = qobject_cast<QComboBox *>(editor.get());
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isEditable());
    delegate.setEditorData(box, index);
    EXPECT_EQ(box->currentText(), "Base");
    box->setCurrentText(QStringLiteral("Floor 2"));
    delegate.setModelData(box, &model, index);
    EXPECT_EQ(model.data(index).toString(), "Floor 2");

    // With a list model its entries are offered.
    QStandardItemModel clusters;
    clusters.appendRow(new QStandardItem(QStringLiteral("Hall")));
    clusters.appendRow(new QStandardItem(QStringLiteral("Roof")));
    ComboBoxTableItemDelegate listed(nullptr, &clusters);
    std::unique_ptr<QWidget> listedEditor(listed.createEditor(&parent, QStyleOptionViewItem(), index));
    auto *listedBox = qobject_cast<QComboBox *>(listedEditor.get());
    ASSERT_EQ(listedBox->count(), 2);
    EXPECT_EQ(listedBox->itemText(1), "Roof");
}

TEST(TableItemDelegatesTest, ValueChangedFollowsEvenARefusedValue)
{
    QWidget parent;
    RefusingModel model;
    const QModelIndex index = model.index(0, 0);

    StringTableItemDelegate text(nullptr);
    DoublePrecTableItemDelegate decimal(2);
    decimal.setEditable(true);
    IntergerTableItemDelegate integer(0, 9);
    integer.setEditable(true);
    ComboBoxTableItemDelegate combo(nullptr, nullptr);

    struct Case {
        QStyledItemDelegate *delegate;
        const char *signal;
    } cases[] = {{&text, SIGNAL(valueChanged(QModelIndex))},
                 {&decimal, SIGNAL(valueChanged(QModelIndex))},
                 {&integer, SIGNAL(valueChanged(QModelIndex))},
                 {&combo, SIGNAL(valueChanged(QModelIndex))}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.delegate->metaObject()->className());
        QSignalSpy spy(c.delegate, c.signal);
        std::unique_ptr<QWidget> editor(c.delegate->createEditor(&parent, QStyleOptionViewItem(), index));
        ASSERT_NE(editor, nullptr);
        c.delegate->setModelData(editor.get(), &model, index);
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).value<QModelIndex>(), index);
    }
}

} // namespace kvt_tables_TableItemDelegatesTest
