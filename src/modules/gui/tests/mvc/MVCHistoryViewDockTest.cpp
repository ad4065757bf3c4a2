#include "MvcTestSupport.h"

#include "mvc/MVCHistoryViewDock.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTableWidget>

namespace kvt_mvc_MVCHistoryViewDockTest {

using kvtest::named;

namespace {

struct DockScene {
    DockScene()
    {
        dock.setModel(&model);
        model.registerView(&dock);
        model.updateElement(root, false);
    }
    std::shared_ptr<Element> addLine()
    {
        auto line = named(QStringLiteral("line"), 1043);
        line->setUndoable(true);
        root->addChild(line);
        model.notifyAdd(root, line);
        model.updateElement(line, true);
        return line;
    }
    QString row(int i) const { return dock.table()->item(i, 0)->text(); }
    void press(const char *name)
    {
        auto *b = dock.findChild<QPushButton *>(QLatin1String(name));
        ASSERT_NE(b, nullptr);
        b->click();
    }

    MVCModelBase model;
    MVCHistoryViewDock dock;
    std::shared_ptr<Element> root = named(QStringLiteral("root"));
};

} // namespace

TEST(MVCHistoryViewDockTest, FormAndViewType)
{
    MVCHistoryViewDock dock;
    EXPECT_EQ(dock.getViewType(), 16384);
    EXPECT_EQ(dock.windowTitle(), QStringLiteral("History Editor"));
    EXPECT_EQ(dock.table()->columnCount(), 1);
    EXPECT_FALSE(dock.undoLast()) << "without a model";
}

TEST(MVCHistoryViewDockTest, OneAdditionGivesOneRow)
{
    DockScene s;
    auto line = s.addLine();
    ASSERT_EQ(s.dock.table()->rowCount(), 1);
    EXPECT_EQ(s.row(0), QStringLiteral("Add Vectorizer line - RID: %1").arg(qHash(line->getUuid(), 0u)));
    s.model.updateElement(line, false);
    EXPECT_EQ(s.dock.table()->rowCount(), 1) << "only a new record adds a row";
}

TEST(MVCHistoryViewDockTest, UndoWithAnEmptyHistoryDoesNothing)
{
    DockScene s;
    s.press("pb_undo");
    EXPECT_FALSE(s.dock.undoLast());
    EXPECT_EQ(s.model.elementCount(), 1);
    EXPECT_EQ(s.dock.table()->rowCount(), 0);
}

TEST(MVCHistoryViewDockTest, UndoingTheOnlyRecordEmptiesTheTable)
{
    DockScene s;
    auto line = s.addLine();
    s.press("pb_undo");
    EXPECT_EQ(s.dock.table()->rowCount(), 0);
    EXPECT_TRUE(s.model.getEntries().isEmpty());
    EXPECT_EQ(s.model.getElementByUuid(line->getUuid()), nullptr);
    EXPECT_FALSE(s.dock.undoLast());

    // A later record shows again.
    s.addLine();
    EXPECT_EQ(s.dock.table()->rowCount(), 1);
    EXPECT_TRUE(s.dock.undoLast());
    EXPECT_EQ(s.dock.table()->rowCount(), 0);
}

TEST(MVCHistoryViewDockTest, ClearEmptiesHistoryAndTable)
{
    DockScene s;
    s.addLine();
    s.addLine();
    ASSERT_EQ(s.dock.table()->rowCount(), 2);
    s.press("pb_clear");
    EXPECT_TRUE(s.model.getEntries().isEmpty());
    EXPECT_EQ(s.dock.table()->rowCount(), 0);
    EXPECT_EQ(s.model.elementCount(), 3) << "clearing the history removes no element";
}

TEST(MVCHistoryViewDockTest, PastTheLimitTheOldestRowLeavesFromTheTop)
{
    DockScene s;
    std::vector<std::shared_ptr<Element>> lines;
    for (int i = 0; i < 101; ++i) {
        lines.push_back(s.addLine());
    }
    ASSERT_EQ(s.dock.table()->rowCount(), 100);
    EXPECT_EQ(s.row(0), QStringLiteral("Add Vectorizer line - RID: %1").arg(qHash(lines[1]->getUuid(), 0u)));
    EXPECT_EQ(s.row(99), QStringLiteral("Add Vectorizer line - RID: %1").arg(qHash(lines[100]->getUuid(), 0u)));
    EXPECT_TRUE(s.dock.undoLast());
    EXPECT_EQ(s.dock.table()->rowCount(), 99);
    EXPECT_EQ(s.model.getElementByUuid(lines[100]->getUuid()), nullptr);
    EXPECT_EQ(s.model.getElementByUuid(lines[99]->getUuid()), lines[99]);
}

TEST(MVCHistoryViewDockTest, ChangeRecordRow)
{
    DockScene s;
    auto line = s.addLine();
    s.model.notifyChange(line);
    s.model.updateElement(line, false);
    ASSERT_EQ(s.dock.table()->rowCount(), 2);
    // The record holds the factory's copy of the line.
    EXPECT_EQ(s.row(1), QStringLiteral("Change Vectorizer line - RID: %1").arg(qHash(line->getUuid(), 0u)));
}

} // namespace kvt_mvc_MVCHistoryViewDockTest
