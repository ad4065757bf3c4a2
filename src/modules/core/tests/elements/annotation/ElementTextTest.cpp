/*
 * Checks a text element, type 1007, for its defaults, XML form, log output and cloning. Each test
 * builds its own elements through the factory, and the XML tests read a written or parsed node
 * into one of them. Together they fix which properties a node carries, which ones reading resets
 * and which ones keep their former value.
 */
#include "elements/annotation/ElementText.h"

#include "AnnotationTestUtil.h"
#include "LogCapture.h"
#include "elements/ElementFactory.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kvt_elements_annotation_ElementTextTest {

namespace {

std::shared_ptr<ElementText> newText()
{
    auto text = std::dynamic_pointer_cast<ElementText>(ElementFactory::getInstance()->createElement(1007));
    EXPECT_TRUE(text);
    return text;
}

} // namespace

TEST(ElementTextTest, Defaults)
{
    auto text = newText();
    EXPECT_EQ(text->getFlags(), 374);
    EXPECT_EQ(text->getTextColor(), QColor(0, 0, 255, 255));
    EXPECT_EQ(text->getShadowColor(), QColor(0, 0, 0, 255));
    EXPECT_FALSE(text->getShadow());
    EXPECT_EQ(text->getScaleX(), 1.0);
    EXPECT_EQ(text->getScaleY(), 1.0);
    EXPECT_EQ(text->getAngle(), 0.0f);
    EXPECT_TRUE(text->getText().isEmpty());
    EXPECT_EQ(text->getCadLayer(), "QuarvindText");
}

TEST(ElementTextTest, ColourIsWrittenWithoutAlpha)
{
    auto text = newText();
    text->setTextColor(QColor(255, 0, 0, 128));
    text->setText("Höhe < 3 & \"x\"");
    text->setPosition({12.5, -3});
    QDomDocument document;
    const QDomElement node = text->toDomElement(document, QString());
    EXPECT_EQ(node.attribute("type"), "text");
    QStringList tags;
    // The walk records the child elements in document order, so the comparison fixes their order
    // as well as their names.
    for (QDomElement c = node.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        tags << c.tagName();
    }
    EXPECT_EQ(tags, QStringList({"Point2d", "Text", "Font"}));
    // The colour is written as #rrggbb, so the alpha of 128 is lost and reading yields an opaque
    // 255. Cloning, in contrast, keeps the alpha.
    EXPECT_EQ(node.firstChildElement("Text").attribute("color"), "#ff0000");
    auto read = newText();
    EXPECT_TRUE(read->fromDomElement(document, node, QString()));
    EXPECT_EQ(read->getTextColor(), QColor(255, 0, 0, 255));
    EXPECT_EQ(read->getText(), "Höhe < 3 & \"x\"");
    EXPECT_EQ(read->getPosition(), QPointF(12.5, -3));
}

TEST(ElementTextTest, AngleIsAFloatInRadians)
{
    QDomDocument document;
    const QDomElement node = annotest::node(document, "<Element type='text'><Text angle='90'>t</Text></Element>");
    auto text = newText();
    EXPECT_TRUE(text->fromDomElement(document, node, QString()));
    EXPECT_EQ(text->getAngle(), float(M_PI / 2));
    const QDomElement written = text->toDomElement(document, QString());
    const double degrees = written.firstChildElement("Text").attribute("angle").toDouble();
    EXPECT_NE(degrees, 90.0);
    // The node holds degrees, the element a float in radians. float(pi / 2) lies about 4.37e-8
    // above pi / 2, which times 180 / pi is about 2.5e-6 degrees, hence 90.0000025 instead of 90.
    EXPECT_NEAR(degrees, 90.0000025, 1e-7);
    EXPECT_EQ(degrees, double(float(M_PI / 2)) * 57.29577951308232);
    // Reading the written angle gives the same float.
    auto again = newText();
    EXPECT_TRUE(again->fromDomElement(document, written, QString()));
    EXPECT_EQ(again->getAngle(), text->getAngle());
}

TEST(ElementTextTest, BoldItalicFromTheFlagsAndScaleAfterReading)
{
    QDomDocument document;
    const QDomElement node = annotest::node(
        document, "<Element type='text' flags='saveable,textbold,textitalic'>"
                  "<Point2d x='1' y='2'/><Text color='#00ff00' angle='0'>A</Text>"
                  "<Font family='DejaVu Serif' pointsize='15'/></Element>");
    auto text = newText();
    // The node mentions none of these properties. Reading leaves the X scale, offset and shadow as
    // set here, yet sets the Y scale to -1.
    text->setScaleX(2.5);
    text->setOffset({3, 4});
    text->setShadow(true);
    EXPECT_TRUE(text->fromDomElement(document, node, QString()));
    EXPECT_EQ(text->getFont().family(), "DejaVu Serif");
    EXPECT_EQ(text->getFont().pointSize(), 15);
    // 75 is QFont::Bold on Qt 5's weight scale. It comes from the textbold flag, since the Font
    // child gives just family and size.
    EXPECT_EQ(text->getFont().weight(), 75);
    EXPECT_TRUE(text->getFont().italic());
    EXPECT_EQ(text->getScaleY(), -1.0);
    EXPECT_EQ(text->getScaleX(), 2.5);
    EXPECT_EQ(text->getOffset(), QPointF(3, 4));
    EXPECT_TRUE(text->getShadow());

    // The same element is read a second time, so bold and italic must be cleared when their flags
    // are absent, not left over from the first node.
    const QDomElement plain = annotest::node(
        document, "<Element type='text' flags='saveable'><Font family='DejaVu Serif' pointsize='15'/></Element>");
    EXPECT_TRUE(text->fromDomElement(document, plain, QString()));
    EXPECT_EQ(text->getFont().weight(), QFont::Normal);
    EXPECT_FALSE(text->getFont().italic());
    // No Text child: empty text, invalid colour, angle 0.
    EXPECT_TRUE(text->getText().isEmpty());
    EXPECT_FALSE(text->getTextColor().isValid());
    EXPECT_EQ(text->getAngle(), 0.0f);
}

TEST(ElementTextTest, Print)
{
    auto text = newText();
    text->setText("Hello");
    text->setPosition({1.5, 2});
    kvtest::LogCapture log;
    text->print(false);
    // ASSERT ends the test on a wrong count, before the lines are indexed.
    ASSERT_EQ(log.lines().size(), 3);
    EXPECT_EQ(log.lines()[0], "Element Type: Text");
    EXPECT_EQ(log.lines()[1], "Text: Hello");
    EXPECT_EQ(log.lines()[2], "Pos : 1.5 2");
}

TEST(ElementTextTest, DuplicateKeepsTheText)
{
    auto text = newText();
    text->setText("Door");
    text->setPosition({4, 5});
    text->setOffset({1, 2});
    text->setTextColor(QColor(1, 2, 3, 4));
    text->setAngle(0.5f);
    text->setScaleX(2);
    text->setScaleY(-1);
    text->setShadow(true);
    text->setShadowColor(Qt::gray);
    text->setFont(QFont("DejaVu Serif", 20));
    auto copy = newText();
    text->clone(copy);
    EXPECT_EQ(copy->getText(), "Door");
    EXPECT_EQ(copy->getPosition(), QPointF(4, 5));
    EXPECT_EQ(copy->getOffset(), QPointF(1, 2));
    EXPECT_EQ(copy->getTextColor(), QColor(1, 2, 3, 4));
    EXPECT_EQ(copy->getAngle(), 0.5f);
    EXPECT_EQ(copy->getScaleX(), 2.0);
    EXPECT_EQ(copy->getScaleY(), -1.0);
    EXPECT_TRUE(copy->getShadow());
    EXPECT_EQ(copy->getShadowColor(), QColor(Qt::gray));
    EXPECT_EQ(copy->getFont().family(), "DejaVu Serif");
    // The copy takes over the content but keeps an identity of its own.
    EXPECT_NE(copy->getUuid(), text->getUuid());
}

} // namespace kvt_elements_annotation_ElementTextTest
