/*
 * Drives the combo box through its own methods and through the list inside its popup, then reads
 * back texts, check states, signals and geometry. Boxes created under a stack window are deleted
 * with it, while the last test deletes its box by hand because that deletion is what it checks.
 * The popup test repeats the placement arithmetic from the real screen size, so it holds on
 * different screens. The style sheet belongs to the application that all tests share, so the test
 * that sets it also resets it.
 */
#include "widgets/QMultiComboBox.h"

#include "LogCapture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

namespace kvt_widgets_QMultiComboBoxTest {

namespace {

TEST(QMultiComboBox, EntriesAndTheirCheckStates)
{
    QWidget window;
    auto *box = new QMultiComboBox(&window);
    EXPECT_EQ(box->getDisplayText(), QStringLiteral("Choose"));
    box->addItem(QString());                       // no check value: checked
    box->addItem(QStringLiteral("b"), false);
    box->addItem(QStringLiteral("c"), QVariant(true));
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->QComboBox::count(), 0); // the base class holds no entries
    // A null text is replaced by a placeholder, so the row can still be read and clicked.
    EXPECT_EQ(box->itemText(0), QStringLiteral("Empty"));
    EXPECT_EQ(box->itemCheckState(0), QVariant(true));
    EXPECT_EQ(box->itemCheckState(1), QVariant(false));
    EXPECT_EQ(box->itemCheckState(2), QVariant(true));

    box->setItemText(1, QStringLiteral("B"));
    // Row 7 is far past the three entries; the call must leave the existing texts alone.
    box->setItemText(7, QStringLiteral("ignored"));
    EXPECT_EQ(box->itemText(1), QStringLiteral("B"));

    // The capture starts only here, so it holds what the two setItemChecked calls log and nothing
    // from the setItemText call on row 7.
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    box->setItemChecked(1, true);
    // With three entries, row 3 is the first index past the end: it changes nothing and logs a
    // warning.
    box->setItemChecked(3, false);
    EXPECT_EQ(box->itemCheckState(1), QVariant(true));
    EXPECT_TRUE(log.contains(QStringLiteral("Warning: Row not exists: 3 3"))) << log.text().toStdString();

    const int before = box->minimumWidth();
    box->setDisplayText(QStringLiteral("A much longer display text"));
    EXPECT_GT(box->minimumWidth(), before);
    // The minimum width is the text's advance in the box's own font plus a fixed 30 px, so it has
    // to be recomputed whenever the display text changes.
    EXPECT_EQ(box->minimumWidth(),
              box->fontMetrics().horizontalAdvance(QStringLiteral("A much longer display text")) + 30);

    box->clear();
    EXPECT_EQ(box->count(), 0);
}

TEST(QMultiComboBox, CheckingOneOfSeveralSelectedEntriesChecksThemAll)
{
    QWidget window;
    auto *box = new QMultiComboBox(&window);
    // All entries start unchecked, so each later check is a real change and emits a signal.
    for (const char *t : {"r0", "r1", "r2", "r3"}) {
        box->addItem(QString::fromLatin1(t), false);
    }
    QListWidget &list = box->popupFrame().list;
    // Several rows can be selected together only if the list's selection mode allows it; in single
    // selection each call would drop the row before. Row 3 stays out as the control.
    for (int row : {2, 0, 1}) {
        list.item(row)->setSelected(true);
    }
    // Both signals write into one list, which makes their relative order testable. Qt::Checked has
    // the value 2, so checking row 0 is noted as "row0:2".
    QStringList order;
    QObject::connect(box, &QMultiComboBox::itemRowChanged, [&](int row, Qt::CheckState s) {
        order << QStringLiteral("row%1:%2").arg(row).arg(s);
    });
    QObject::connect(box, &QMultiComboBox::itemChanged, [&] { order << QStringLiteral("changed"); });

    list.item(1)->setCheckState(Qt::Checked); // what a click on the check box does

    ASSERT_EQ(order.size(), 4) << order.join(QLatin1Char(' ')).toStdString();
    // The two other selected rows may be reported in either order, so they are sorted before
    // comparing. The row that was clicked must come third, and a single itemChanged closes the
    // batch.
    QStringList firstTwo = order.mid(0, 2);
    firstTwo.sort();
    EXPECT_EQ(firstTwo, QStringList({"row0:2", "row2:2"}));
    EXPECT_EQ(order.at(2), QStringLiteral("row1:2"));
    EXPECT_EQ(order.at(3), QStringLiteral("changed"));
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(box->itemCheckState(row), QVariant(true)) << row;
    }
    EXPECT_EQ(box->itemCheckState(3), QVariant(false));
    // The selection is dropped after the batch; otherwise the next check would again spread to
    // rows 0 to 2.
    EXPECT_TRUE(list.selectedItems().isEmpty());

    // Alone, a change reports only its own row.
    order.clear();
    list.item(3)->setCheckState(Qt::Checked);
    EXPECT_EQ(order, QStringList({"row3:2", "changed"}));
}

// The popup opens below when everything fits there or there is more room
// below, else above with its lower edge at the box, keeping 50 px from the
// screen's edge.
TEST(QMultiComboBox, PopupOpensAboveOrBelowByTheRoomLeft)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const struct {
        const char *name;
        int y; // of the box's window, from the screen's top
        int entries;
        bool above;
    } cases[] = {
        {"near the bottom, many entries", screen.height() - 80, 30, true},
        {"near the top, many entries", 20, 30, false},
        {"near the bottom, one entry", screen.height() - 80, 1, true},
        {"in the middle, two entries", screen.height() / 2, 2, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // Without margins the box fills the window, so the window's y is also the y of the box's
        // upper edge.
        layout->setContentsMargins(0, 0, 0, 0);
        auto *box = new QMultiComboBox(&window);
        layout->addWidget(box);
        for (int i = 0; i < c.entries; ++i) {
            box->addItem(QStringLiteral("entry %1").arg(i));
        }
        window.setGeometry(screen.left() + 100, screen.top() + c.y, 200, 30);
        // The window must be on screen before the popup opens, because the placement rests on the
        // box's global position.
        window.show();
        box->showPopup();

        const MultiPopUpFrame &popup = box->popupFrame();
        ASSERT_TRUE(popup.isVisible());
        const QPoint top = box->mapToGlobal(QPoint(0, 0));
        const QPoint bottom = top + QPoint(0, box->height());
        const int needed = popup.list.sizeHintForRow(0) * c.entries + 4;
        // Take a screen 800 px high starting at 0, with a 30 px box at y 720. Below, 799 - 750 -
        // 50 gives -1, so not even one entry fits there; above, 720 - 50 leaves 670 px, or less if
        // the entries need less.
        const int below = std::min(needed, screen.bottom() - bottom.y() - 50);
        const int above = std::min(needed, top.y() - screen.top() - 50);
        const QRect g = popup.geometry();
        if (c.above) {
            // Confirms that the case really calls for opening upwards on this screen before the
            // geometry is compared.
            ASSERT_TRUE(below != needed && above >= below);
            EXPECT_EQ(g.topLeft(), QPoint(top.x(), top.y() - above));
            EXPECT_EQ(g.height(), above);
            // QRect::bottom() is the last row inside the rectangle, one less than top plus height,
            // hence the + 1 for a popup that touches the box.
            EXPECT_EQ(g.bottom() + 1, top.y());
        } else {
            EXPECT_EQ(g.topLeft(), bottom);
            EXPECT_EQ(g.height(), below);
        }
        EXPECT_GE(g.width(), box->width());
        box->hidePopup();
        EXPECT_FALSE(popup.isVisible());
    }
}

} // namespace

// The popup's list must still announce its end: Qt's style sheet caches
// forget it through destroyed(), and a style sheet change after a deleted
// box would otherwise polish freed memory.
TEST(QMultiComboBox, ADeletedBoxLeavesNoWidgetBehindForTheStyleSheet)
{
    qApp->setStyleSheet(QStringLiteral("QListWidget { color: red; }"));
    // No parent, so the delete below is the only one.
    auto *box = new QMultiComboBox;
    box->addItem(QStringLiteral("a"), true);
    box->show();
    // Polishing makes the style sheet style take note of the list; without it there would be no
    // cached entry to forget.
    box->popupFrame().list.ensurePolished();
    int told = 0;
    QObject::connect(&box->popupFrame().list, &QObject::destroyed, [&told] { ++told; });
    delete box;
    EXPECT_EQ(told, 1);
    // A new sheet makes Qt polish widgets again, which would reach the deleted list if it were
    // still remembered.
    qApp->setStyleSheet(QStringLiteral("QListWidget { color: blue; }"));
    qApp->setStyleSheet(QString());
}

} // namespace kvt_widgets_QMultiComboBoxTest
