/*
 * Checks the elements of type codes 1045 to 1049 as the factory hands them out: their starting
 * values and, for the three with two line slots, that the slots own their lines. The make helper
 * casts each created element to the expected class, and expectHoldsAndReleases watches the lines
 * through weak pointers while the tool is alive and after it is gone.
 */
#include "elements/vector/ElementForceAngle.h"
#include "elements/vector/ElementIntersectLines.h"
#include "elements/vector/ElementMergeLines.h"
#include "elements/vector/ElementProfileLines.h"
#include "elements/vector/ElementVecInsertPoint.h"

#include "VecTestUtil.h"

#include <gtest/gtest.h>

namespace kvt_elements_vector_VecToolElementsTest {

namespace {

// A failed cast is recorded with its code and null is returned. The check cannot be an ASSERT,
// because gtest's fatal macros need a function that returns void.
template <class T>
std::shared_ptr<T> make(int code)
{
    auto e = std::dynamic_pointer_cast<T>(ElementFactory::getInstance()->createElement(code));
    EXPECT_TRUE(e) << code;
    return e;
}

// Lines held only by the tool element (without points: a line and its points
// hold each other).
template <class T>
void expectHoldsAndReleases(std::shared_ptr<T> tool)
{
    std::weak_ptr<ElementVecLine> first;
    std::weak_ptr<ElementVecLine> second;
    {
        // These two strong pointers end with the block, so afterwards the lines live on through
        // the tool's slots alone.
        auto a = vectest::line(nullptr, nullptr);
        auto b = vectest::line(nullptr, nullptr);
        first = a;
        second = b;
        tool->line1 = a;
        tool->line2 = b;
    }
    EXPECT_FALSE(first.expired());
    EXPECT_FALSE(second.expired());
    // The tool comes in by value from a temporary, so this reset gives up the test's last
    // reference to it.
    tool.reset();
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(second.expired());
}

} // namespace

TEST(VecToolElements, NewElements)
{
    auto merge = make<ElementMergeLines>(1046);
    auto intersect = make<ElementIntersectLines>(1047);
    auto force = make<ElementForceAngle>(1048);
    auto profile = make<ElementProfileLines>(1049);
    auto insert = make<ElementVecInsertPoint>(1045);
    ASSERT_TRUE(merge && intersect && force && profile && insert);
    EXPECT_FALSE(merge->line1 || merge->line2);
    EXPECT_FALSE(intersect->line1 || intersect->line2);
    EXPECT_FALSE(force->line1 || force->line2);
    EXPECT_FALSE(intersect->getKeep());
    intersect->setKeep(true);
    EXPECT_TRUE(intersect->getKeep());
    EXPECT_TRUE(profile->lines.isEmpty());
    EXPECT_EQ(profile->getFirstParameter(), 0.1);
    EXPECT_EQ(profile->getSecondParameter(), 0.1);
    for (const std::shared_ptr<Element> &e : std::initializer_list<std::shared_ptr<Element>>{
             merge, intersect, force, profile, insert}) {
        EXPECT_EQ(e->getCadLayer(), "QuarvindLayer") << e->getType();
        EXPECT_EQ(e->getFlags(), Element().getFlags()) << e->getType();
    }
    EXPECT_EQ(profile->typeName(), "Profiler");
}

TEST(VecToolElements, LineReferencesAreStrongAndReleasedWithTheElement)
{
    expectHoldsAndReleases(make<ElementMergeLines>(1046));
    expectHoldsAndReleases(make<ElementIntersectLines>(1047));
    expectHoldsAndReleases(make<ElementForceAngle>(1048));
}

} // namespace kvt_elements_vector_VecToolElementsTest
