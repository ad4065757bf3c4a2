/*
 * Checks the base element: its defaults, the links between parents and children, cloning, the name
 * tables and the printed block. Links form a graph rather than a tree, since an element may have
 * several parents and even be its own ancestor. A parent owns its children through shared
 * pointers, while a child does not keep its parent alive. Adding or removing a link from either
 * side has to change both lists. Tests that build cycles must call clearRelations at the end,
 * because elements that own each other are never freed.
 */
#include "elements/Element.h"
#include "elements/ElementViewAble.h"

#include "LogCapture.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <memory>

namespace kvt_elements_ElementTest {

namespace {

// Without a name the element keeps the default name "empty". It is created in a shared_ptr because
// the links store and hand back shared pointers.
std::shared_ptr<Element> make(int type, const QString &name = QString())
{
    auto e = std::make_shared<Element>();
    e->setType(type);
    if (!name.isEmpty()) {
        e->setName(name);
    }
    return e;
}

// Reduces a result list to its names in order, so that a failed comparison prints readable text.
// The entries must not be null.
QStringList names(const QList<std::shared_ptr<Element>> &list)
{
    QStringList out;
    for (const auto &e : list) {
        out << e->getName();
    }
    return out;
}

// The smallest class that is both an element and view-able, which lets the parent search find the
// view-able side of an element.
class ViewAbleElement : public Element, public ElementViewAble
{
};

} // namespace

TEST(ElementTest, NewElementHasDocumentedDefaults)
{
    // The creation time is the current clock, so it can only be checked against readings taken
    // just before and just after.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    Element e;
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    EXPECT_EQ(e.getType(), 1000);
    EXPECT_EQ(e.getName(), "empty");
    // 358 is 256 + 64 + 32 + 4 + 2.
    EXPECT_EQ(e.getFlags(), 358);
    EXPECT_TRUE(e.isVisible());
    EXPECT_FALSE(e.isSelected());
    EXPECT_FALSE(e.isActive());
    EXPECT_EQ(e.getFont().family(), "Arial");
    EXPECT_EQ(e.getFont().pointSize(), 11);
    EXPECT_EQ(e.getCadLayer(), "QuarvindLayer");
    // An invalid colour stands for "no colour set"; callers have to check isValid before they use
    // it.
    EXPECT_FALSE(e.getColor().isValid());
    EXPECT_FALSE(e.getUuid().isNull());
    EXPECT_NE(e.getUuid(), Element().getUuid());
    EXPECT_GE(e.getTime(), before);
    EXPECT_LE(e.getTime(), after);
    EXPECT_EQ(e.getProjection(), 0);
    EXPECT_TRUE(e.getLivesProjM().empty());
    EXPECT_TRUE(e.getIconPath().isEmpty());
    EXPECT_FALSE(e.applyMotion(cv::Mat_<double>::eye(4, 4)));
}

TEST(ElementTest, GetChildrenFiltersByTypeAndWalksBreadthFirst)
{
    auto root = make(1000, "R");
    auto a = make(1005, "A");
    auto b = make(1006, "B");
    root->addChild(a);
    root->addChild(b);
    // Type 1000 works as a wildcard: A is of type 1005 and B of type 1006, and both are returned.
    // Any other code has to match, as the next line shows.
    EXPECT_EQ(names(root->getChildren(1000, false)), QStringList({"A", "B"}));
    EXPECT_EQ(names(root->getChildren(1006, false)), QStringList({"B"}));

    // A below both B and C: reached twice before it is expanded.
    auto r = make(1000, "R");
    auto pb = make(1000, "B");
    auto pc = make(1000, "C");
    auto child = make(1000, "A");
    r->addChild(pb);
    r->addChild(pc);
    pb->addChild(child);
    pc->addChild(child);
    // Breadth first: the first level gives B and C, then B's child A and C's child A. An element
    // is listed once for each way that leads to it, so callers may have to remove duplicates.
    EXPECT_EQ(names(r->getChildren(1000, true)), QStringList({"B", "C", "A", "A"}));
    EXPECT_EQ(names(r->getChildren(1000, false)), QStringList({"B", "C"}));
    for (auto &e : {r, pb, pc, child, root, a, b}) {
        e->clearRelations();
    }
}

TEST(ElementTest, GetChildrenEndsOnCycles)
{
    auto x = make(1000, "X");
    auto y = make(1000, "Y");
    x->addChild(y);
    y->addChild(x);
    // X gives Y, Y gives X, and there the walk stops, because X was already expanded. The start
    // element itself can therefore appear in its own result.
    EXPECT_EQ(names(x->getChildren(1000, true)), QStringList({"Y", "X"}));
    EXPECT_TRUE(x->hasDescendant(x));
    // The way up runs in a circle as well; the search has to notice this and return null instead
    // of looping.
    EXPECT_EQ(x->getParentOfType(1005), nullptr);
    // Each of the two elements holds the other as a child, so neither would be freed when the
    // local pointers go.
    x->clearRelations();
    y->clearRelations();
}

TEST(ElementTest, AddChildTwiceWarnsAndKeepsListsConsistent)
{
    auto parent = make(1001);
    auto child = make(1005);
    kvtest::LogCapture log;
    parent->addChild(child);
    parent->addChild(child);
    // Two calls, one warning: the first addChild is silent, the second is refused.
    EXPECT_EQ(log.lines().filter("is already an child of").size(), 1);
    // The warning contains the type name of the child, "Dist" for 1005.
    EXPECT_TRUE(log.contains("Dist"));
    EXPECT_EQ(parent->getChildList().size(), 1);
    ASSERT_EQ(child->getParentList().size(), 1);
    EXPECT_EQ(child->getParent(), parent);

    // One call is enough to unlink, since the second addChild left no extra entry on either side.
    parent->removeChild(child);
    EXPECT_TRUE(parent->getChildList().isEmpty());
    EXPECT_TRUE(child->getParentList().isEmpty());
}

TEST(ElementTest, RemoveChildAndRemoveParentUnlinkBothSides)
{
    auto parent = make(1000);
    auto child = make(1000);
    auto stranger = make(1000);
    parent->addChild(child);

    // Removing an element that is not a child changes nothing, neither here nor in the parent list
    // of the real child. The same holds for removeParent below.
    parent->removeChild(stranger);
    EXPECT_EQ(parent->getChildList().size(), 1);
    EXPECT_EQ(child->getParentList().size(), 1);

    child->removeParent(stranger);
    EXPECT_EQ(child->getParentList().size(), 1);

    // Called on the child, this also has to take the child out of the parent's list.
    child->removeParent(parent);
    EXPECT_TRUE(parent->getChildList().isEmpty());
    EXPECT_TRUE(child->getParentList().isEmpty());
}

TEST(ElementTest, ChildrenNeverKeepTheirParentsAlive)
{
    // Let go of the top of a tree: the whole tree is freed, no link to break
    // first.
    std::weak_ptr<Element> top, middle, leaf;
    {
        // When the block ends, the locals go in reverse order: l is still held by m, and m by t.
        // Only the end of t frees the whole chain, provided that no child holds its parent.
        auto t = make(1001);
        auto m = make(1008);
        auto l = make(1004);
        t->addChild(m);
        m->addChild(l);
        top = t;
        middle = m;
        leaf = l;
    }
    EXPECT_TRUE(top.expired());
    EXPECT_TRUE(middle.expired());
    EXPECT_TRUE(leaf.expired());

    // A child held elsewhere outlives its parent and is left without it; a
    // second parent stays.
    auto shared = make(1004);
    auto keeper = make(1008);
    keeper->addChild(shared);
    {
        auto gone = make(1008);
        gone->addChild(shared);
        EXPECT_EQ(shared->getParentList().size(), 2);
    }
    // The parent that was destroyed no longer shows up in the list, not even as a null entry.
    EXPECT_EQ(shared->getParentList(), QList<std::shared_ptr<Element>>{keeper});
    EXPECT_EQ(shared->getParent(), keeper);
    EXPECT_EQ(shared->getParentAddress(), keeper.get());
}

TEST(ElementTest, ParentQueriesFollowFirstParents)
{
    auto child = make(1000);
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(child->getParentAddress(), nullptr);

    auto first = make(1004);
    auto second = make(1008);
    auto top = make(1008);
    first->addChild(child);
    second->addChild(child);
    top->addChild(first);
    EXPECT_EQ(child->getParent(), first);
    // The section is reached through the first parent's chain (top), not the
    // second parent.
    EXPECT_EQ(child->getParentOfType(1008), top);
    EXPECT_EQ(child->getParentOfType(1005), nullptr);
    EXPECT_EQ(child->getParentAddress(), first.get());
    // With the first parent gone, the next one in the order of adding becomes the parent.
    first->removeChild(child);
    EXPECT_EQ(child->getParentAddress(), second.get());
    for (auto &e : {child, first, second, top}) {
        e->clearRelations();
    }
}

TEST(ElementTest, ViewAbleParentIsSearchedDepthFirst)
{
    auto leaf = make(1000);
    auto plain = make(1000);
    auto deep = std::make_shared<ViewAbleElement>();
    auto second = std::make_shared<ViewAbleElement>();
    // The order of these calls matters: plain becomes the first parent of leaf, second the next
    // one.
    plain->addChild(leaf);
    second->addChild(leaf);
    deep->addChild(plain);
    // The search follows the first parent all the way up before it tries the next. It finds deep
    // two levels up, although second is a direct parent.
    EXPECT_EQ(leaf->getViewAbleParent().get(), deep.get());
    EXPECT_EQ(make(1000)->getViewAbleParent(), nullptr);
    for (std::shared_ptr<Element> e : {leaf, plain, std::shared_ptr<Element>(deep), std::shared_ptr<Element>(second)}) {
        e->clearRelations();
    }
}

TEST(ElementTest, HasDescendantLooksThroughAllLevels)
{
    auto a = make(1000);
    auto b = make(1000);
    auto c = make(1000);
    a->addChild(b);
    b->addChild(c);
    EXPECT_TRUE(a->hasDescendant(b));
    EXPECT_TRUE(a->hasDescendant(c));
    EXPECT_FALSE(c->hasDescendant(a));
    // An element is not its own descendant, unless a cycle leads back to it as in
    // GetChildrenEndsOnCycles.
    EXPECT_FALSE(a->hasDescendant(a));
    a->clearRelations();
    b->clearRelations();
    c->clearRelations();
}

TEST(ElementTest, CloneCopiesSharedStateButNotIdentity)
{
    auto source = make(1005, "Source");
    source->setSelected(true);
    source->setActive(true);
    source->setVisible(false);
    source->setUndoable(true);
    source->setFlags(1234);
    source->setProjection(16);
    source->setPointer(77);
    source->setFont(QFont("DejaVu Sans", 7));
    source->setCadLayer("Layer2");
    source->setColor(Qt::red);
    source->setIconPath("Normal/Distance.svg");
    source->setAbsolutePath(true);
    source->setAutoRemoveEmpty(true);
    cv::Mat_<double> lives = cv::Mat_<double>::eye(4, 4);
    lives(0, 3) = 5;
    source->setLivesProjM(lives);

    // Type, time and UUID of the target differ from those of the source, so a clone that copied
    // one of them would be noticed below.
    auto target = make(1006);
    target->setTime(42);
    const QUuid uuid = target->getUuid();
    source->clone(target);

    EXPECT_EQ(target->getName(), "Source");
    EXPECT_TRUE(target->isSelected());
    EXPECT_TRUE(target->isActive());
    EXPECT_FALSE(target->isVisible());
    EXPECT_TRUE(target->isUndoable());
    EXPECT_EQ(target->getFlags(), 1234);
    EXPECT_EQ(target->getProjection(), 16);
    EXPECT_EQ(target->getPointer(), 77u);
    EXPECT_EQ(target->getFont().family(), "DejaVu Sans");
    EXPECT_EQ(target->getCadLayer(), "Layer2");
    // Deep copy of the lives projection.
    lives(0, 3) = 9;
    EXPECT_EQ(target->getLivesProjM()(0, 3), 5);

    EXPECT_EQ(target->getUuid(), uuid);
    EXPECT_EQ(target->getType(), 1006);
    EXPECT_EQ(target->getTime(), 42);
    // The source has a colour, an icon path and both switches set. None of them is taken over; the
    // target keeps its defaults.
    EXPECT_FALSE(target->getColor().isValid());
    EXPECT_TRUE(target->getIconPath().isEmpty());
    EXPECT_FALSE(target->isAbsolutePath());
    EXPECT_FALSE(target->isAutoRemoveEmpty());
}

TEST(ElementTest, TypeNames)
{
    // Each code has an internal and a display name, which may differ, as with 1008 and 1031. A
    // code without a name gives "UnknownElement" and the number, also when it is negative. The two
    // tables are separate: 1057 has an internal name only.
    struct Case {
        int code;
        const char *internal;
        const char *display;
    } cases[] = {
        {1000, "Abstract", "Abstract"},
        {1005, "Dist", "Distance"},
        {1008, "Section", "Layout & Section"},
        {1020, "Web export", "Web export"},
        {1022, "UnknownElement 1022", "UnknownElement 1022"},
        {1031, "Scan", "Scan position"},
        {1045, "Vectorizer - InsertPoint element", "Vectorizer - InsertPoint element"},
        {1050, "UnknownElement 1050", "UnknownElement 1050"},
        {1057, "GHM_HelmertPlane", "UnknownElement 1057"},
        {1072, "GHM_Inclinometer", "GHM_Inclinometer"},
        {1073, "UnknownElement 1073", "UnknownElement 1073"},
        {5, "UnknownElement 5", "UnknownElement 5"},
        {-3, "UnknownElement -3", "UnknownElement -3"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Element::typeToString(c.code), c.internal) << c.code;
        EXPECT_EQ(Element::typeToDisplayString(c.code), c.display) << c.code;
    }
    Element e;
    e.setType(1052);
    EXPECT_EQ(e.typeName(), "3DView");
}

TEST(ElementTest, SectionHandleNames)
{
    // The codes 1 to 7, 100 and 101 have fixed names. From 1000 on, the name is "C_" with the full
    // code, so 1003 gives "C_1003". The gaps at 8 and 999 as well as 0 and -1 give "none".
    const std::pair<int, const char *> cases[] = {
        {1, "Center"},    {2, "PO_X"},        {3, "NE_X"},        {4, "PO_Y"},   {5, "NE_Y"},
        {6, "PO_Z"},      {7, "NE_Z"},        {100, "BOUND_NE"},  {101, "BOUND_PO"},
        {1000, "C_1000"}, {1003, "C_1003"},   {0, "none"},        {8, "none"},   {999, "none"},
        {-1, "none"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Element::sectionHandleName(c.first), c.second) << c.first;
    }
}

TEST(ElementTest, PrintWritesTheDocumentedBlock)
{
    auto parent = make(1001);
    auto e = make(1005, "Wall");
    parent->addChild(e);
    // UUID and time are fixed because the block prints both and is compared line by line.
    e->setUuid(QUuid("{6f1c2a57-3e1b-4c8a-9d2e-5b7a1c0e4f21}"));
    e->setTime(42);
    e->setCadLayer("QuarvindDist");
    e->setSelected(true);
    e->setProjection(16);
    kvtest::LogCapture log;
    e->print(true);
    const QStringList expected = {
        "Element ------------------",
        "Element RID        : {6f1c2a57-3e1b-4c8a-9d2e-5b7a1c0e4f21}",
        "Element Type       : 1005 Dist",
        "Element Name       : Wall",
        "Element Time       : 42",
        "Element CAD Layer  : QuarvindDist",
        "ParentElementCount : 1",
        "0 Parent Element : Root",
    };
    // Guards the index access below: eight expected lines plus four more, up to index 11.
    ASSERT_GE(log.lines().size(), expected.size() + 4);
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(log.lines()[i].toStdString(), expected[i].toStdString());
    }
    // Only family and size are compared; the rest of the font text is left open.
    EXPECT_TRUE(log.lines()[8].startsWith("ElementFont        : Arial,11"));
    EXPECT_EQ(log.lines()[9], "Element Flags      : 358");
    EXPECT_EQ(log.lines()[10], "Element Sel / Vis  : true / true");
    // Projection 16, set above, is printed as the word "front".
    EXPECT_EQ(log.lines()[11], "Element Proj       : front");
    parent->clearRelations();
    e->clearRelations();
}

} // namespace kvt_elements_ElementTest
