/*
 * Checks the table model behind a colour ramp, with the colour in column 0, a comparison sign in
 * column 1 and the editable value in column 2. Ramps are built from plain value lists and read
 * back the same way, so a test can compare lists before and after a change. Signal spies and the
 * log capture show what the model announces when a ramp is replaced or a value is accepted or
 * refused. The last test goes through the item delegate, along the path a typed number takes into
 * the model.
 */
#include "widgets/ramp/ColorRampTableModel.h"
#include "widgets/ramp/DoubleSpinnerItemDelegate.h"

#include "LogCapture.h"

#include <QAbstractItemModelTester>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

namespace kvt_widgets_ramp_ColorRampTableModelTest {

namespace {

// Stops at the given values over 0..10, coloured grey by index.
QLinearRamp rampAt(const QList<double> &values, double start = 0.0, double end = 10.0)
{
    // Gradient stops live on 0..1, so each value is scaled first: 2.5 over 0..10 becomes 0.25.
    // start and end must differ, and since the grey level is 20 times the index, at most 13 values
    // stay within 255.
    QLinearRamp ramp;
    QGradientStops stops;
    for (int i = 0; i < values.size(); ++i)
        stops << QGradientStop((values[i] - start) / (end - start), QColor(20 * i, 20 * i, 20 * i));
    ramp.setStops(stops);
    ramp.setRange(start, end);
    return ramp;
}

// Reads the value column from top to bottom as numbers, so row order is part of each comparison.
QList<double> columnValues(const ColorRampTableModel &m)
{
    QList<double> values;
    for (int r = 0; r < m.rowCount(); ++r)
        values << m.data(m.index(r, 2), Qt::DisplayRole).toDouble();
    return values;
}

} // namespace

TEST(ColorRampTableModel, RowsFollowReplacedRampsUnderTheModelTester)
{
    ColorRampTableModel model;
    // The tester listens to the model's signals and checks its consistency on each change, so it
    // must exist before the first setRamp. In Fatal mode a violation aborts the program.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 5); // the default ramp
    EXPECT_EQ(model.columnCount(), 3);

    for (const QList<double> &values :
         {QList<double>{0, 10}, QList<double>{0, 1, 2, 3, 4, 5, 10}, QList<double>{0, 5, 10}}) {
        // The spies are made anew for each ramp, so the counts belong to a single replacement. The
        // row count goes from 5 to 2, 7 and 3, which covers both shrinking and growing.
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.setRamp(rampAt(values));
        EXPECT_EQ(removed.count(), 1);
        // All rows go in one removal and the new ones come in one insertion. This is an ASSERT
        // because the next line reads the first recorded signal.
        ASSERT_EQ(inserted.count(), 1);
        // Argument 2 of rowsInserted is the last new row, so seven values give 6.
        EXPECT_EQ(inserted[0][2].toInt(), values.size() - 1);
        EXPECT_EQ(model.rowCount(), values.size());
        EXPECT_EQ(columnValues(model), values);
    }
}

TEST(ColorRampTableModel, CellsAndHeaders)
{
    ColorRampTableModel model;
    model.setRamp(rampAt({0, 2.5, 7, 10}));
    // The outer rows also stand for everything beyond them, hence the inequality signs at the two
    // ends only.
    const QStringList signs{"<=", "=", "=", ">="};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(model.data(model.index(r, 1)).toString(), signs[r]);
        EXPECT_EQ(model.data(model.index(r, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
        // The sign is derived from the row's place, so it offers no value to an editor.
        EXPECT_FALSE(model.data(model.index(r, 1), Qt::EditRole).isValid());
        EXPECT_EQ(model.data(model.index(r, 0)).value<QColor>(), QColor(20 * r, 20 * r, 20 * r));
        EXPECT_EQ(model.data(model.index(r, 0), Qt::EditRole).value<QColor>(), QColor(20 * r, 20 * r, 20 * r));
        EXPECT_FALSE(model.data(model.index(r, 2), Qt::TextAlignmentRole).isValid());
        EXPECT_TRUE(model.flags(model.index(r, 2)) & Qt::ItemIsEditable);
    }
    EXPECT_DOUBLE_EQ(model.data(model.index(1, 2), Qt::EditRole).toDouble(), 2.5);
    // Views may ask with an invalid index; it yields an empty variant and no flags.
    EXPECT_FALSE(model.data(QModelIndex()).isValid());
    EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Color");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Value");
    EXPECT_FALSE(model.headerData(3, Qt::Horizontal).isValid());
}

// Values are taken only between the neighbours' values; a refused value
// leaves the row as it was and announces nothing.
TEST(ColorRampTableModel, ValueEditsKeepTheStopOrder)
{
    // One edit of the value column: the row, the number entered, whether setData accepts it, and
    // the whole column afterwards.
    struct Case {
        int row;
        double value;
        bool taken;
        QList<double> after;
    };
    const QList<double> start{0, 2, 5, 8, 10};
    const Case cases[] = {
        {2, 3.5, true, {0, 2, 3.5, 8, 10}},
        {2, 2.0, false, start},   // equal to the lower neighbour
        {2, 8.0, false, start},   // equal to the upper neighbour
        {2, 9.0, false, start},   // beyond the upper neighbour
        {0, 1.5, true, {1.5, 2, 5, 8, 10}}, // the first value may be raised
        {0, 2.0, false, start},   // but not onto the second
        {0, -1.0, true, start},   // and never lowered
        {4, 9.0, true, {0, 2, 5, 8, 9}},
        {4, 8.0, false, start},   // onto the neighbour
        {4, 12.0, false, start},  // beyond the end the stop would vanish
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " value " << c.value);
        ColorRampTableModel model;
        model.setRamp(rampAt(start));
        // Created after setRamp, so the spy counts only what the edit itself emits.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        EXPECT_EQ(model.setData(model.index(c.row, 2), c.value, Qt::EditRole), c.taken);
        // An accepted edit announces one change even where the column ends up as before, as with
        // -1.0 in row 0.
        EXPECT_EQ(changed.count(), c.taken ? 1 : 0);
        EXPECT_EQ(log.contains("not possible to set"), !c.taken);
        const QList<double> after = columnValues(model);
        ASSERT_EQ(after.size(), c.after.size());
        // The values were scaled to 0..1 and back, so they are compared with a small tolerance
        // instead of exactly.
        for (int i = 0; i < after.size(); ++i)
            EXPECT_NEAR(after[i], c.after[i], 1e-12);
        // Colours stay with their stops.
        for (int r = 0; r < model.rowCount(); ++r)
            EXPECT_EQ(model.data(model.index(r, 0)).value<QColor>(), QColor(20 * r, 20 * r, 20 * r));
    }
    ColorRampTableModel model;
    // Colours cannot be set through this column, even with the edit role.
    EXPECT_FALSE(model.setData(model.index(1, 0), QColor(Qt::red), Qt::EditRole));
    // Only the edit role writes a value.
    EXPECT_FALSE(model.setData(model.index(1, 2), 0.3, Qt::DisplayRole));
    // Row 9 lies beyond the five rows of the default ramp.
    EXPECT_FALSE(model.setData(model.index(9, 2), 0.3, Qt::EditRole));
}

TEST(ColorRampTableModel, SpinnerDelegateWritesTheTypedValue)
{
    ColorRampTableModel model;
    model.setRamp(rampAt({0, 2, 5, 8, 10}));
    DoubleSpinnerItemDelegate delegate;
    QWidget parent;
    QStyleOptionViewItem option;
    option.rect = QRect(3, 4, 80, 20);
    // Row 2 holds 5 between the neighbours 2 and 8, so the 6.25 typed later is a value the model
    // accepts.
    const QModelIndex index = model.index(2, 2);
    // The editor is a child of parent but owned by this pointer. Being declared later, the pointer
    // is destroyed first and the editor then leaves its parent, so it is not deleted twice.
    std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, option, index));
    auto *box = qobject_cast<QDoubleSpinBox *>(editor.get());
    ASSERT_NE(box, nullptr);
    // Four decimals let 6.25 pass without rounding.
    EXPECT_EQ(box->decimals(), 4);
    EXPECT_EQ(box->minimum(), -100000.0);
    EXPECT_EQ(box->maximum(), 100000.0);
    delegate.setEditorData(box, index);
    EXPECT_DOUBLE_EQ(box->value(), 5.0);
    delegate.updateEditorGeometry(box, option, index);
    EXPECT_EQ(box->geometry(), option.rect);
    // Typed but not yet interpreted: the commit reads the text.
    box->findChild<QLineEdit *>()->setText("6.25");
    delegate.setModelData(box, &model, index);
    EXPECT_DOUBLE_EQ(model.data(index, Qt::EditRole).toDouble(), 6.25);
}

} // namespace kvt_widgets_ramp_ColorRampTableModelTest
