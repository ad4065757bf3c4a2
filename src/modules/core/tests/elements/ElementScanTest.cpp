#include "elements/ElementFactory.h"
#include "elements/ElementScan.h"

#include <gtest/gtest.h>

TEST(ElementScanTest, RenderTypesToString)
{
    struct Case {
        int bits;
        const char *text;
    };
    const Case cases[] = {
        {0, ""},
        {1 << 20, "reflection"},
        {1 << 21, "color"},
        {1 << 24, "points"},
        {(1 << 24) | (1 << 20), "reflection,points"},
        {(1 << 20) | (1 << 21) | (1 << 24), "reflection,color,points"},
        {(1 << 22) | (1 << 23) | 1, ""},
        {~0, "reflection,color,points"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ElementScan::renderTypesToString(c.bits), QString::fromLatin1(c.text)) << c.bits;
    }
}

TEST(ElementScanTest, RenderTypesFromStringIsCaseSensitiveAndOrderFree)
{
    EXPECT_EQ(ElementScan::renderTypesFromString(QStringLiteral("points;reflection")), 0x1100000u);
    EXPECT_EQ(ElementScan::renderTypesFromString(QStringLiteral("reflection,color,points")), 0x1300000u);
    EXPECT_EQ(ElementScan::renderTypesFromString(QStringLiteral("Color ")), 0u);
    EXPECT_EQ(ElementScan::renderTypesFromString(QString()), 0u);
}

TEST(ElementScanTest, FactoryMakesAScanWithItsInitialFields)
{
    const std::shared_ptr<Element> made = ElementFactory::getInstance()->createElement(1031);
    auto scan = std::dynamic_pointer_cast<ElementScan>(made);
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->getType(), 1031);
    EXPECT_EQ(scan->getScanID(), -1);
    EXPECT_TRUE(scan->getPassword().isEmpty());
    EXPECT_TRUE(scan->getPhiMap().empty());
    EXPECT_TRUE(scan->getThetaMap().empty());
    EXPECT_FALSE(scan->isLODEnabled());
    EXPECT_FALSE(scan->getLODContainer());
    EXPECT_EQ(scan->getSourceType(), 12);
    EXPECT_EQ(scan->getGroupNumber(), -1);
    EXPECT_TRUE(scan->isRectLinear());
    EXPECT_FALSE(scan->isProcessable());
    EXPECT_TRUE(scan->getFlags() & Element::MULTIVIEWABLE);
    EXPECT_EQ(scan->getScanColor(), QColor(0, 255, 0, 128));
    // Through the processable base the scan reaches its scan index.
    ElementProcessable *processable = scan.get();
    EXPECT_FALSE(processable->getZRDx());
    scan->setRegStatus(ElementScan::REG_VIRTUAL | ElementScan::REG_DISABLED);
    EXPECT_TRUE(scan->isVirtual());
}
