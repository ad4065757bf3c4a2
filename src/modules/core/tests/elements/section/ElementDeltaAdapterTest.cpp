/*
 * Checks how the delta settings of a section element, meaning base shift, colour ramp and two
 * flags, are written into a Sheet node and read back. The adapter's methods are called by
 * qualified name on an ElementBaseSection, because the section has node methods of its own. The
 * base shift is an attribute of the sheet itself, while the flags sit on a ColorRamp child whose
 * text is the ramp's style sheet. The second test reads several nodes into one element in turn, so
 * each step depends on the values left by the one before.
 */
#include "color/QLinearRamp.h"
#include "elements/ElementBaseSection.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDomDocument>

namespace kvt_elements_section_ElementDeltaAdapterTest {

namespace {

// The caller passes in the document so that it outlives the returned element. A parse error is
// reported with EXPECT, since ASSERT cannot be used in a function that returns a value.
QDomElement parse(QDomDocument &doc, const QString &xml)
{
    EXPECT_TRUE(doc.setContent(xml)) << xml.toStdString();
    return doc.documentElement();
}

} // namespace

TEST(ElementDeltaAdapterTest, DefaultRampIsTheDefaultLinearRampNamedDeltaColorMap)
{
    ElementBaseSection s;
    EXPECT_EQ(s.getColorRamp(), QLinearRamp().toStyleSheet("DeltaColorMap"));
    // Read back by the ramp itself: five stops, hues 255 down to 0.
    QLinearRamp ramp;
    ASSERT_TRUE(ramp.fromStyleSheet(s.getColorRamp()));
    EXPECT_EQ(ramp.getName(), "DeltaColorMap");
    ASSERT_EQ(ramp.stopCount(), 5);
    const int hues[] = {255, 192, 128, 64, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ramp.getStopColors().at(i).hue(), hues[i]);
        // Five evenly spaced stops lie at 0, 0.25, 0.5, 0.75 and 1.
        EXPECT_DOUBLE_EQ(ramp.getStopPositions(false).at(i), i * 0.25);
    }
}

TEST(ElementDeltaAdapterTest, NodeRoundTripAndMissingParts)
{
    ElementBaseSection s;
    s.setBaseShift(-2.5);
    s.setDiscrete(true);
    s.setDynamic(false);
    s.setColorRamp("R: QLinearGradient(x1: 0, y1: 0, x2: 1, y2: 0, stop: 0 #ff000000, stop: 1 #ffffffff)");
    QDomDocument doc;
    QDomElement sheet = doc.createElement("Sheet");
    doc.appendChild(sheet);
    s.ElementDeltaAdapter::toDomElement(sheet, "/p/a.kvo");
    EXPECT_EQ(sheet.attribute("baseshift"), "-2.5");
    const QDomElement ramp = sheet.firstChildElement("ColorRamp");
    EXPECT_EQ(ramp.attribute("discrete"), "true");
    EXPECT_EQ(ramp.attribute("dynamic"), "false");

    ElementBaseSection back;
    EXPECT_TRUE(back.ElementDeltaAdapter::fromDomElement(sheet, "/p/a.kvo"));
    EXPECT_EQ(back.getBaseShift(), -2.5);
    EXPECT_TRUE(back.isDiscrete());
    EXPECT_FALSE(back.isDynamic());
    EXPECT_EQ(back.getColorRamp(), s.getColorRamp());

    // Without ColorRamp only the base shift is read; a text that is no number is 0.
    QDomDocument bare;
    // The text 'abc' turns the shift from -2.5 into 0, while the flags and the ramp keep what the
    // first read left behind.
    EXPECT_TRUE(back.ElementDeltaAdapter::fromDomElement(parse(bare, "<Sheet baseshift='abc'/>"), QString()));
    EXPECT_EQ(back.getBaseShift(), 0.0);
    EXPECT_TRUE(back.isDiscrete());
    EXPECT_FALSE(back.isDynamic());
    EXPECT_EQ(back.getColorRamp(), s.getColorRamp());

    // Missing flags take their defaults.
    QDomDocument flags;
    // The flags are still true and false from the first read, so the defaults false and true show
    // up as real changes. The ramp text is taken with its blanks.
    back.ElementDeltaAdapter::fromDomElement(parse(flags, "<Sheet><ColorRamp> 1 </ColorRamp></Sheet>"), QString());
    EXPECT_FALSE(back.isDiscrete());
    EXPECT_TRUE(back.isDynamic());
    EXPECT_EQ(back.getColorRamp(), " 1 ");
}

} // namespace kvt_elements_section_ElementDeltaAdapterTest
