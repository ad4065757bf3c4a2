#include "MvcTestSupport.h"

#include "mvc/GraphRestoreReplace.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

namespace kvt_mvc_GraphRestoreReplaceTest {

using kvtest::named;
using kvtest::RecordingView;

inline namespace local {

// A parent with two lines a-b and b-c sharing point b; the first is replaced
// by a line a-c the way an edit does it (record, then remove, then push).
struct Replaced : ::testing::Test {
    void SetUp() override
    {
        model.registerView(&view);
        model.updateElement(parent, false);
        for (const auto &l : {ab, bc}) {
            parent->addChild(l);
        }
        ab->addChild(a);
        ab->addChild(b);
        bc->addChild(b);
        bc->addChild(c);
        model.updateElement(ab, true);
        model.updateElement(bc, true);
        parent->addChild(ac);
        ac->addChild(a);
        ac->addChild(c);
        model.notifyRecord(std::make_shared<GraphRestoreReplace>(parent, QList<std::shared_ptr<Element>>{ac},
                                                                 QList<std::shared_ptr<Element>>{ab}));
        model.removeElement(ab, nullptr, true);
        model.updateElement(ac, true);
    }
    bool registered(const std::shared_ptr<Element> &e) const { return model.getElementByUuid(e->getUuid()) == e; }

    MVCModelBase model;
    RecordingView view;
    std::shared_ptr<Element> parent = named(QStringLiteral("parent"));
    std::shared_ptr<Element> ab = named(QStringLiteral("ab")), bc = named(QStringLiteral("bc")),
                             ac = named(QStringLiteral("ac"));
    std::shared_ptr<Element> a = named(QStringLiteral("a")), b = named(QStringLiteral("b")),
                             c = named(QStringLiteral("c"));
};

} // namespace

TEST_F(Replaced, OneUndoPutsTheRemovedElementBackWithItsOwnChildren)
{
    ASSERT_EQ(model.getEntries().size(), 1);
    EXPECT_EQ(model.getLastEntry()->getType(), GraphRestore::Add);
    EXPECT_EQ(model.getLastEntry()->element, ac);
    ASSERT_TRUE(ab->getChildList().isEmpty());

    EXPECT_TRUE(model.restoreLast(&model));
    EXPECT_TRUE(model.getEntries().isEmpty()) << "the undo recorded nothing";
    EXPECT_EQ(parent->getChildList(), (QList<std::shared_ptr<Element>>{bc, ab}));
    EXPECT_EQ(ab->getChildList(), (QList<std::shared_ptr<Element>>{a, b}));
    EXPECT_EQ(b->getParentList().size(), 2);
    EXPECT_EQ(a->getParentList(), QList<std::shared_ptr<Element>>{ab});
    EXPECT_FALSE(registered(ac));
    for (const auto &e : {ab, bc, a, b, c}) {
        EXPECT_TRUE(registered(e)) << e->getName().toStdString();
    }
}

TEST_F(Replaced, UndoWithoutTheParentChangesNothing)
{
    model.removeElement(parent, nullptr, false);
    const int before = model.elementCount();
    kvtest::LogCapture log;
    EXPECT_TRUE(model.restoreLast(&model));
    EXPECT_EQ(model.elementCount(), before);
    EXPECT_TRUE(ab->getChildList().isEmpty());
    EXPECT_FALSE(parent->getChildList().contains(ab));
}

} // namespace kvt_mvc_GraphRestoreReplaceTest
