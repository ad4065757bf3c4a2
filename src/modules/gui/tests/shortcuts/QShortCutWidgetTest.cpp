#include "shortcuts/QShortCutWidget.h"

#include "config/ConfigFileHandler.h"
#include "shortcuts/QShortCutManager.h"
#include "widgets/WidgetScreenshots.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <memory>

namespace kvt_shortcuts_QShortCutWidgetTest {

inline namespace local {

class QShortCutWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConfigFileHandler::getInstance()->setQVariantMap(QStringLiteral("ShortCuts"), {});
        QShortCutManager::releaseInstance();
        manager = QShortCutManager::getInstance();
        add(QStringLiteral("actionSelect"), QStringLiteral("Select"), QKeySequence(Qt::Key_1), 0x0101);
        add(QStringLiteral("actionFixed"), QStringLiteral("Fixed"), QKeySequence(Qt::Key_F9), 0x0001);
        add(QStringLiteral("actionHidden"), QStringLiteral("Hidden"), QKeySequence(Qt::Key_F8), 0x0000);
        add(QStringLiteral("_q_internal"), QStringLiteral("Internal"), QKeySequence(), 0x0101);
        widget = std::make_unique<QShortCutWidget>();
        widget->buildTable();
        widget->show();
        table = widget->findChild<QTableView *>(QStringLiteral("tb_shortcuts"));
        field = widget->findChild<QLineEdit *>(QStringLiteral("le_keysequence"));
        record = widget->findChild<QPushButton *>(QStringLiteral("pb_recordShortCut"));
        ASSERT_TRUE(table && field && record);
    }

    void TearDown() override
    {
        // Every key is let go. Qt takes the application's keyboard state from
        // the last key press only, so a press without key or modifier says
        // so; later tests would inherit a held modifier.
        QKeyEvent released(QEvent::KeyPress, 0, Qt::NoModifier);
        QApplication::sendEvent(widget.get(), &released);
        EXPECT_EQ(QGuiApplication::keyboardModifiers(), Qt::NoModifier);
        widget.reset();
        actions.clear();
        manager.reset();
        QShortCutManager::releaseInstance();
    }

    void add(const QString &name, const QString &text, const QKeySequence &key, int flags)
    {
        auto action = std::make_unique<QAction>(text, nullptr);
        action->setObjectName(name);
        action->setShortcut(key);
        manager->addAction(action.get(), flags);
        actions.push_back(std::move(action));
    }

    int rowOf(const QString &command) const
    {
        for (int r = 0; r < table->model()->rowCount(); ++r) {
            if (table->model()->index(r, 0).data().toString() == command) {
                return r;
            }
        }
        return -1;
    }

    QStringList commands() const
    {
        QStringList names;
        for (int r = 0; r < table->model()->rowCount(); ++r) {
            names << table->model()->index(r, 0).data().toString();
        }
        return names;
    }

    void click(const QString &command)
    {
        const int row = rowOf(command);
        ASSERT_GE(row, 0) << command.toStdString();
        // Through the selection model: the view itself refuses to make a
        // disabled row current, while a click still reports it.
        table->selectionModel()->setCurrentIndex(table->model()->index(row, 0), QItemSelectionModel::NoUpdate);
        widget->currentIndexChanged();
    }

    void press(int key, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(widget.get(), &event);
    }

    // Records the key presses and stops; returns the key field's text.
    QString recordKeys(const QList<QPair<int, Qt::KeyboardModifiers>> &keys)
    {
        record->setChecked(true);
        for (const auto &k : keys) {
            press(k.first, k.second);
        }
        record->setChecked(false);
        return field->text();
    }

    std::shared_ptr<QShortCutManager> manager;
    std::vector<std::unique_ptr<QAction>> actions;
    std::unique_ptr<QShortCutWidget> widget;
    QTableView *table = nullptr;
    QLineEdit *field = nullptr;
    QPushButton *record = nullptr;
};

} // namespace

TEST_F(QShortCutWidgetTest, ListsBuiltInsAndVisibleActionsSorted)
{
    const QStringList names = commands();
    EXPECT_TRUE(names.contains(QStringLiteral("fitInView")));
    EXPECT_TRUE(names.contains(QStringLiteral("actionSelect")));
    EXPECT_TRUE(names.contains(QStringLiteral("actionFixed")));
    EXPECT_FALSE(names.contains(QStringLiteral("actionHidden")));
    EXPECT_FALSE(names.contains(QStringLiteral("_q_internal")));
    EXPECT_FALSE(names.contains(QStringLiteral("AcceptInput")));
    EXPECT_EQ(names.size(), 21 + 2);
    widget->resize(637, 549);
    widgettest::saveScreenshot(*widget, QStringLiteral("QShortCutWidget"));
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted);
    const int fit = rowOf(QStringLiteral("fitInView"));
    EXPECT_EQ(table->model()->index(fit, 1).data().toString(), QStringLiteral("Fit visible area into the view"));
    EXPECT_EQ(table->model()->index(fit, 2).data().toString(), QStringLiteral("H"));
}

TEST_F(QShortCutWidgetTest, BuiltInAndFixedRowsCannotBeSelected)
{
    for (const QString &name : {QStringLiteral("fitInView"), QStringLiteral("actionFixed")}) {
        const QModelIndex key = table->model()->index(rowOf(name), 2);
        EXPECT_FALSE(key.flags() & Qt::ItemIsSelectable) << name.toStdString();
        EXPECT_FALSE(key.flags() & Qt::ItemIsEnabled) << name.toStdString();
        click(name);
        EXPECT_FALSE(record->isEnabled()) << name.toStdString();
        EXPECT_TRUE(field->text().isEmpty());
    }
    click(QStringLiteral("actionSelect"));
    EXPECT_TRUE(record->isEnabled());
    EXPECT_EQ(field->text(), QStringLiteral("1"));
}

TEST_F(QShortCutWidgetTest, RecordingChecksEveryKey)
{
    click(QStringLiteral("actionSelect"));
    record->setChecked(true);
    EXPECT_EQ(record->text(), QStringLiteral("Stop Record"));
    press(Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("Only modifiers nor shift is not allowed!"));
    record->setChecked(false);
    EXPECT_EQ(field->text(), QStringLiteral("Shortcut is invalid"));
    EXPECT_EQ(record->text(), QStringLiteral("Record"));

    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char *shown;
        const char *stored; // empty: nothing stored
    } cases[] = {
        {Qt::Key_K, Qt::ShiftModifier, "Shortcut is invalid", ""},
        {Qt::Key_Home, Qt::ControlModifier, "Shortcut is invalid", ""},
        {Qt::Key_PageDown, Qt::ControlModifier, "Shortcut is invalid", ""},
        {Qt::Key_H, Qt::NoModifier, "Shortcut is used by fitInView", ""},
        {Qt::Key_1, Qt::NoModifier, "Shortcut is used by actionSelect", ""},
        {Qt::Key_F9, Qt::NoModifier, "Shortcut is used by actionFixed", ""},
        {Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+K", "Ctrl+Shift+K"},
        {Qt::Key_K, Qt::NoModifier, "K", "K"},
    };
    for (const auto &c : cases) {
        click(QStringLiteral("actionSelect"));
        const QString before = actions.front()->shortcut().toString(QKeySequence::PortableText);
        EXPECT_EQ(recordKeys({{c.key, c.modifiers}}).toStdString(), c.shown) << before.toStdString();
        const QString after = actions.front()->shortcut().toString(QKeySequence::PortableText);
        if (*c.stored) {
            EXPECT_EQ(after, QString::fromLatin1(c.stored));
            EXPECT_EQ(ConfigFileHandler::getInstance()
                          ->getQVariantMap(QStringLiteral("ShortCuts"), {})
                          .value(QStringLiteral("actionSelect"))
                          .toString(),
                      QString::fromLatin1(c.stored));
            EXPECT_EQ(table->model()->index(rowOf(QStringLiteral("actionSelect")), 2).data().toString(),
                      QString::fromLatin1(c.stored));
        } else {
            EXPECT_EQ(after.toStdString(), before.toStdString()) << c.shown;
        }
    }
}

TEST_F(QShortCutWidgetTest, TheLastCombinationBeforeStopWins)
{
    click(QStringLiteral("actionSelect"));
    EXPECT_EQ(recordKeys({{Qt::Key_J, Qt::ControlModifier}, {Qt::Key_Control, Qt::ControlModifier},
                          {Qt::Key_J, Qt::AltModifier}}),
              QStringLiteral("Alt+J"));
    EXPECT_EQ(actions.front()->shortcut(), QKeySequence(QStringLiteral("Alt+J")));
}

TEST_F(QShortCutWidgetTest, ClearingStoresAnEmptyText)
{
    click(QStringLiteral("actionSelect"));
    QAction *clear = field->findChildren<QAction *>().value(0);
    ASSERT_NE(clear, nullptr);
    clear->trigger();
    EXPECT_TRUE(actions.front()->shortcut().isEmpty());
    const QVariantMap stored = ConfigFileHandler::getInstance()->getQVariantMap(QStringLiteral("ShortCuts"), {});
    ASSERT_TRUE(stored.contains(QStringLiteral("actionSelect")));
    EXPECT_EQ(stored.value(QStringLiteral("actionSelect")).toString(), QString());
    EXPECT_TRUE(table->model()->index(rowOf(QStringLiteral("actionSelect")), 2).data().toString().isEmpty());
}

TEST_F(QShortCutWidgetTest, WithoutASelectedRowNothingIsApplied)
{
    table->setCurrentIndex(QModelIndex());
    widget->resetRecord();
    EXPECT_EQ(recordKeys({{Qt::Key_K, Qt::ControlModifier}}),
              QStringLiteral("No Shortcut is selected. Please select one from the list."));
    // Outside recording, keys are not captured.
    press(Qt::Key_M, Qt::NoModifier);
    EXPECT_EQ(field->text(), QStringLiteral("No Shortcut is selected. Please select one from the list."));
}

} // namespace kvt_shortcuts_QShortCutWidgetTest
