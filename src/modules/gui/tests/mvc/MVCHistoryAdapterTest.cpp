#include "MvcTestSupport.h"

#include "mvc/GraphRestore.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

namespace kvt_mvc_MVCHistoryAdapterTest {

using kvtest::named;
using kvtest::RecordingView;

namespace {

std::shared_ptr<Element> undoable(const QString &name)
{
    auto e = named(name);
    e->setUndoable(true);
    return e;
}

// A model with a root, and a view.
struct History {
    History()
    {
        model.registerView(&view);
        model.updateElement(root, false);
        view.calls.clear();
    }
    // Adds element under parent the way a tool does: link, record, push.
    void add(const std::shared_ptr<Element> &parent, const std::shared_ptr<Element> &element)
    {
        parent->addChild(element);
        model.notifyAdd(parent, element);
        model.updateElement(element, true);
    }
    MVCModelBase model;
    RecordingView view;
    std::shared_ptr<Element> root = named(QStringLiteral("root"));
};

} // namespace

TEST(MVCHistoryAdapterTest, OnlyUndoableElementsAreRecordedWhileEnabled)
{
    History h;
    auto plain = named(QStringLiteral("plain"));
    EXPECT_FALSE(h.model.notifyAdd(h.root, plain));
    EXPECT_FALSE(h.model.notifyChange(plain));
    EXPECT_FALSE(h.model.notifyAdd(h.root, nullptr));
    EXPECT_FALSE(h.model.notifyChange(nullptr));
    h.model.setEnabled(false);
    auto u = undoable(QStringLiteral("u"));
    EXPECT_FALSE(h.model.notifyAdd(h.root, u));
    EXPECT_FALSE(h.model.notifyChange(u));
    EXPECT_TRUE(h.model.getEntries().isEmpty());
    h.model.setEnabled(true);
    EXPECT_TRUE(h.model.notifyAdd(h.root, u));
    EXPECT_TRUE(h.model.notifyChange(u));
    ASSERT_EQ(h.model.getEntries().size(), 2);
    EXPECT_EQ(h.model.getEntries()[0]->getType(), GraphRestore::Add);
    EXPECT_EQ(h.model.getEntries()[0]->typeName(), QStringLiteral("Add"));
    EXPECT_EQ(h.model.getEntries()[0]->ids, QList<uint>{MVCModelBase::elementId(*h.root)});
    EXPECT_EQ(h.model.getEntries()[1]->typeName(), QStringLiteral("Change"));
}

TEST(MVCHistoryAdapterTest, TheNewRecordBeyondTheLimitDropsTheOldest)
{
    History h;
    std::vector<std::shared_ptr<Element>> elements;
    for (int i = 0; i < 101; ++i) {
        elements.push_back(undoable(QString::number(i)));
        ASSERT_TRUE(h.model.notifyAdd(h.root, elements.back()));
        ASSERT_LE(h.model.getEntries().size(), 100);
    }
    EXPECT_EQ(h.model.getMaxEntries(), 100);
    EXPECT_EQ(h.model.getEntries().size(), 100);
    EXPECT_EQ(h.model.getEntries().first()->element, elements[1]);
    EXPECT_EQ(h.model.getEntries().last()->element, elements[100]);
}

TEST(MVCHistoryAdapterTest, UndoingAnAddRemovesTheElementWithItsDescendants)
{
    History h;
    auto line = undoable(QStringLiteral("line"));
    auto point = named(QStringLiteral("point"));
    line->addChild(point);
    h.add(h.root, line);
    ASSERT_EQ(h.model.elementCount(), 3);
    h.view.calls.clear();

    EXPECT_TRUE(h.model.restoreLast(&h.model));
    EXPECT_TRUE(h.model.getEntries().isEmpty());
    EXPECT_TRUE(h.model.isEnabled());
    EXPECT_EQ(h.model.elementCount(), 1);
    EXPECT_EQ(h.model.getElementByUuid(line->getUuid()), nullptr);
    EXPECT_EQ(h.model.getElementByUuid(point->getUuid()), nullptr);
    EXPECT_TRUE(h.root->getChildList().isEmpty());
    EXPECT_EQ(h.view.calls, (QStringList{QStringLiteral("remove:line"), QStringLiteral("remove:point")}));
    EXPECT_TRUE(h.model.getEntries().isEmpty()) << "the removal recorded nothing";
}

TEST(MVCHistoryAdapterTest, UndoingAnAddWhoseParentIsGoneOnlyDropsTheRecord)
{
    History h;
    auto group = named(QStringLiteral("group"));
    h.root->addChild(group);
    h.model.updateElement(group, false);
    auto line = undoable(QStringLiteral("line"));
    h.add(group, line);
    h.model.removeElement(group, nullptr, false);
    const int before = h.model.elementCount();
    h.view.calls.clear();
    kvtest::LogCapture log;
    EXPECT_TRUE(h.model.restoreLast(&h.model));
    EXPECT_TRUE(h.model.getEntries().isEmpty());
    EXPECT_EQ(h.model.elementCount(), before);
    EXPECT_TRUE(h.view.calls.isEmpty());
}

TEST(MVCHistoryAdapterTest, TwoChangesAndTwoUndosGiveTheFirstStateBack)
{
    History h;
    auto line = undoable(QStringLiteral("v0"));
    h.add(h.root, line);
    h.model.clearEntries();

    ASSERT_TRUE(h.model.notifyChange(line));
    line->setName(QStringLiteral("v1"));
    line->setVisible(false);
    h.model.updateElement(line, false);
    ASSERT_TRUE(h.model.notifyChange(line));
    line->setName(QStringLiteral("v2"));
    line->setCadLayer(QStringLiteral("Other"));
    h.model.updateElement(line, false);
    ASSERT_EQ(h.model.getEntries().size(), 2);
    h.view.calls.clear();

    EXPECT_TRUE(h.model.restoreLast(&h.model));
    EXPECT_EQ(line->getName(), QStringLiteral("v1"));
    EXPECT_FALSE(line->isVisible());
    EXPECT_EQ(h.view.calls, (QStringList{QStringLiteral("update:v1"), QStringLiteral("update:root")}));
    EXPECT_EQ(h.model.getEntries().size(), 1);

    EXPECT_TRUE(h.model.restoreLast(&h.model));
    EXPECT_EQ(line->getName(), QStringLiteral("v0"));
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->getCadLayer(), named(QString())->getCadLayer());
    EXPECT_TRUE(h.model.getEntries().isEmpty());
    EXPECT_EQ(h.model.getElementByUuid(line->getUuid()), line) << "the live element stays the same object";
}

TEST(MVCHistoryAdapterTest, RecordsThatRestoreNothing)
{
    History h;
    EXPECT_FALSE(h.model.restoreLast(&h.model)) << "empty history";

    // No parent: a record that restores nothing.
    auto orphan = undoable(QStringLiteral("orphan"));
    h.model.updateElement(orphan, false);
    EXPECT_TRUE(h.model.notifyAdd(nullptr, orphan));
    EXPECT_FALSE(h.model.getEntries().last()->restore(&h.model));
    EXPECT_TRUE(h.model.restoreLast(&h.model));
    EXPECT_EQ(h.model.getElementByUuid(orphan->getUuid()), orphan);

    // A type the factory makes nothing for: no copy, nothing restored.
    auto odd = undoable(QStringLiteral("odd"));
    odd->setType(1002);
    h.model.updateElement(odd, false);
    EXPECT_TRUE(h.model.notifyChange(odd));
    EXPECT_EQ(h.model.getEntries().last()->element, nullptr);
    odd->setName(QStringLiteral("changed"));
    kvtest::LogCapture log;
    EXPECT_TRUE(h.model.restoreLast(&h.model));
    EXPECT_EQ(odd->getName(), QStringLiteral("changed"));
    EXPECT_EQ(log.lines().filter(QStringLiteral("ERROR")).size(), 1);

    // The edited element left the model: nothing to restore.
    auto gone = undoable(QStringLiteral("gone"));
    h.model.updateElement(gone, false);
    EXPECT_TRUE(h.model.notifyChange(gone));
    h.model.removeElement(gone, nullptr, true);
    kvtest::LogCapture log2;
    EXPECT_TRUE(h.model.restoreLast(&h.model));
    EXPECT_TRUE(log2.contains(QStringLiteral(" ERROR: No element found to restore")));
    EXPECT_TRUE(h.model.getEntries().isEmpty());
}

TEST(MVCHistoryAdapterTest, TypeNames)
{
    struct Rec : GraphRestore {
        bool restore(MVCModelBase *) override { return false; }
    } r;
    const std::pair<int, const char *> names[] = {{0, "None"}, {1, "Add"}, {2, "Remove"}, {3, "Change"}, {4, "Unknown"}, {-1, "Unknown"}};
    for (const auto &n : names) {
        r.setType(n.first);
        EXPECT_EQ(r.typeName(), QLatin1String(n.second));
    }
}

} // namespace kvt_mvc_MVCHistoryAdapterTest
