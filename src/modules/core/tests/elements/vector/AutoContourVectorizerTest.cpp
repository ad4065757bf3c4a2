/*
 * Creates two vectorizer elements through the element factory, one by type number and one by name,
 * and checks their default values, their printed lines and their XML node. The configuration
 * singleton is shared state: defaults of the new elements are compared with what it returns once
 * they have been created. Both tests end by changing settings and passing the element to one
 * helper, which shows that such settings do not reach the node.
 */
#include "elements/vector/ElementAutoVectorizer.h"
#include "elements/vector/ElementContourVectorizer.h"

#include "LogCapture.h"
#include "config/ConfigFileHandler.h"
#include "elements/ElementFactory.h"

#include <gtest/gtest.h>

#include <QDomDocument>

namespace kvt_elements_vector_AutoContourVectorizerTest {

namespace {

// The node carries the base attributes of Element and nothing else.
void expectBaseNodeOnly(Element &element)
{
    QDomDocument doc;
    const QDomElement node = element.toDomElement(doc, QString());
    EXPECT_EQ(node.tagName(), "Element");
    EXPECT_TRUE(node.firstChild().isNull());
    const QDomNamedNodeMap attributes = node.attributes();
    // The list is an upper bound: an attribute from it may be missing, but one outside it fails
    // and is named in the message.
    for (int i = 0; i < attributes.size(); ++i) {
        const QString name = attributes.item(i).nodeName();
        EXPECT_TRUE(QStringList({"name", "flags", "time", "uuid", "cadlayer"}).contains(name)) << name.toStdString();
    }
}

} // namespace

TEST(AutoVectorizer, NewElement)
{
    // The cast gives null if the factory returns nothing or another type, so the assertion has to
    // come before the first use.
    auto e = std::dynamic_pointer_cast<ElementAutoVectorizer>(ElementFactory::getInstance()->createElement(1040));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->getName(), "New Vectorizer");
    EXPECT_EQ(e->getCadLayer(), "QuarvindVectorizerGroup");
    EXPECT_EQ(e->getRegion(), QRectF(0, 0, 0, 0));
    EXPECT_EQ(e->getSheetType(), 1u);
    EXPECT_EQ(e->getBinThreshold(), 0.5);
    EXPECT_TRUE(e->getInterCorners());
    EXPECT_EQ(e->getGapDist(), 0.1);
    auto config = ConfigFileHandler::getInstance();
    // These keys are read after the element was created. The fallback of -1 matches only if the
    // element itself holds -1.
    EXPECT_EQ(e->getMinLineLength(), config->getDouble("Vectorizer_LineMinLength", -1));
    EXPECT_EQ(e->getContourMinPixel(), config->getLong("Vectorizer_ContourMinPixel", -1));
    EXPECT_EQ(e->getMergeAngle(), config->getDouble("Vectorizer_MergeAngle", -1));
    {
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        e->print(false);
        EXPECT_TRUE(log.lines().contains("On Sheet: 1"));
        EXPECT_TRUE(log.lines().contains("Histo: 0 0"));
    }
    // The histogram is shared, the selection points copied.
    cv::Mat histogram = cv::Mat::zeros(1, 256, CV_64F);
    e->setHistogram(histogram);
    // Writing after the setter is what tells sharing from copying: assigning a cv::Mat copies only
    // the header, so 3.0 written to bin 7 here shows up through the element.
    histogram.at<double>(0, 7) = 3.0;
    EXPECT_EQ(e->getHistogram().at<double>(0, 7), 3.0);
    e->setSelPoints({QPointF(1, 2)});
    // The append changes only the returned list, so the element still has one point.
    e->getSelPoints().append(QPointF(3, 4));
    EXPECT_EQ(e->getSelPoints().size(), 1);
    // The corners are given in reverse, so this rectangle has width -4 and height -3. It and the
    // threshold differ from the defaults, so writing them out would give the node something the
    // helper rejects.
    e->setRegion(QRectF(QPointF(5, 5), QPointF(1, 2)));
    e->setBinThreshold(0.7);
    expectBaseNodeOnly(*e);
}

TEST(ContourVectorizer, NewElement)
{
    auto e = std::dynamic_pointer_cast<ElementContourVectorizer>(ElementFactory::getInstance()->createElement("contour"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->getType(), 1030);
    EXPECT_EQ(e->getName(), "New Contour");
    EXPECT_EQ(e->getCadLayer(), "QuarvindContour");
    EXPECT_EQ(e->getSheetType(), 256u);
    EXPECT_EQ(e->getContourOffset(), 0.0);
    EXPECT_EQ(e->getContourStep(), 5.0);
    // The configured step is stored on first use.
    EXPECT_EQ(ConfigFileHandler::getInstance()->getDouble("Vectorizer_ContourStep", -1.0), 5.0);
    {
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        e->print(false);
        EXPECT_TRUE(log.lines().contains("On Sheet : 256"));
        EXPECT_TRUE(log.lines().contains("ContourOffset: 0"));
        EXPECT_TRUE(log.lines().contains("ContourStep : 5"));
    }
    // Values other than the defaults, so that a node which stored only changed settings would be
    // caught too.
    e->setContourStep(2.5);
    e->setRegion(QRectF(1, 1, 4, 4));
    expectBaseNodeOnly(*e);
}

} // namespace kvt_elements_vector_AutoContourVectorizerTest
