#include "elements/Element.h"

#include "TestEnv.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDomNamedNodeMap>
#include <QFile>
#include <QMap>

namespace kvt_elements_ElementXmlTest {

namespace {

QMap<QString, QString> attributes(const QDomElement &node)
{
    QMap<QString, QString> out;
    const QDomNamedNodeMap map = node.attributes();
    for (int i = 0; i < map.count(); ++i) {
        const QDomAttr attr = map.item(i).toAttr();
        out.insert(attr.name(), attr.value());
    }
    return out;
}

QDomElement parse(QDomDocument &doc, const QString &xml)
{
    EXPECT_TRUE(doc.setContent(xml));
    return doc.documentElement();
}

} // namespace

TEST(ElementXmlTest, DefaultElementMatchesGoldenNode)
{
    QFile file(kvtest::dataDir() + "/elements/default-element.xml");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument golden;
    ASSERT_TRUE(golden.setContent(&file));

    Element e;
    e.setUuid(QUuid("{6f1c2a57-3e1b-4c8a-9d2e-5b7a1c0e4f21}"));
    e.setTime(1765700000123);
    QDomDocument doc;
    const QDomElement node = e.toDomElement(doc, "/some/file.kvo");

    EXPECT_EQ(node.tagName(), golden.documentElement().tagName());
    EXPECT_EQ(attributes(node), attributes(golden.documentElement()));
    EXPECT_FALSE(node.hasChildNodes());
    // Created in the document but left for the caller to append.
    EXPECT_TRUE(node.parentNode().isNull());
}

TEST(ElementXmlTest, FlagsToText)
{
    struct Case {
        int type;
        int flags;
        const char *text;
    } cases[] = {
        {1000, 358, "saveable,printable,editable,renameable,removeable"},
        {1000, 0, ""},
        {1000, 1, ""},
        {1000, 2 | 1024, "saveable"},
        {1000, 1022, "saveable,printable,hideable,fixable,editable,renameable,multiviewable,removeable,duplicateable"},
        {1005, 1024, "disttest"},
        {1005, 512 | 2048 | 65536, "duplicateable,distmarker,distlinedot"},
        {1006, 2048, "areamarker"},
        {1028, 1024 | 2048, "areatext,areamarker"},
        {1007, 1024 | 4096, "textbold,textcenter"},
        {1009, 1024 | 2048, "angletext"},
        {1010, 4096, "iconcopy"},
        {1012, 1024, "volumetext"},
        {1031, 1024, ""},
    };
    for (const Case &c : cases) {
        Element e;
        e.setType(c.type);
        EXPECT_EQ(e.flags2String(c.flags), c.text) << c.type << " " << c.flags;
    }
}

TEST(ElementXmlTest, TextToFlags)
{
    const std::pair<const char *, int> cases[] = {
        {"358", 358},
        {"saveable, printable", 6},
        {"Saveable", 0},
        {"textbold", 1024},
        {"disttest,unknown,,removeable", 1024 | 256},
        {"", 0},
        {" duplicateable ,hideable", 512 | 8},
    };
    Element e;
    e.setType(1031);
    for (const auto &c : cases) {
        EXPECT_EQ(e.string2Flags(c.first), c.second) << c.first;
    }
    EXPECT_EQ(Element::flagNameMap().size(), 26);
}

TEST(ElementXmlTest, FlagsTextRoundTripsPerType)
{
    for (int type : {1000, 1005, 1006, 1007, 1009, 1010, 1012, 1028}) {
        Element e;
        e.setType(type);
        const int flags = 0x1fffe; // every named bit from 2 to 65536
        const int back = e.string2Flags(e.flags2String(flags));
        EXPECT_EQ(back & 1022, 1022) << type;
        // Type bits survive exactly when the type names them.
        EXPECT_EQ(e.flags2String(back), e.flags2String(flags)) << type;
    }
}

TEST(ElementXmlTest, ReadingNodeWithoutAttributesTakesDefaults)
{
    QDomDocument doc;
    const QDomElement node = parse(doc, "<Element/>");
    Element e;
    e.setCadLayer("Previous");
    const QUuid before = e.getUuid();
    EXPECT_FALSE(e.fromDomElement(doc, node, QString()));
    EXPECT_EQ(e.getName(), "");
    EXPECT_EQ(e.getFlags(), 256 + 512 + 64);
    EXPECT_EQ(e.getTime(), 0);
    EXPECT_FALSE(e.getUuid().isNull());
    EXPECT_NE(e.getUuid(), before);
    EXPECT_EQ(e.getCadLayer(), "Previous");
}

TEST(ElementXmlTest, ReadingGarbageKeepsNothingBroken)
{
    QDomDocument doc;
    const QDomElement node =
        parse(doc, "<Element name=\"n\" flags=\"printable\" time=\"12x\" uuid=\"not-a-uuid\" cadlayer=\"L\"/>");
    Element e;
    e.fromDomElement(doc, node, QString());
    EXPECT_EQ(e.getName(), "n");
    EXPECT_EQ(e.getFlags(), 4 | 256 | 512 | 64);
    EXPECT_EQ(e.getTime(), 0);
    EXPECT_TRUE(e.getUuid().isNull());
    EXPECT_EQ(e.getCadLayer(), "L");
}

TEST(ElementXmlTest, BaseFieldsRoundTrip)
{
    Element source;
    source.setName("Wall <north> & \"east\"");
    source.setType(1005);
    source.setFlags(2 | 4 | 1024 | 8192);
    source.setCadLayer("QuarvindDist");
    QDomDocument doc;
    doc.appendChild(source.toDomElement(doc, QString()));
    const QString text = doc.toString();

    QDomDocument reread;
    ASSERT_TRUE(reread.setContent(text));
    Element target;
    target.setType(1005);
    target.fromDomElement(reread, reread.documentElement(), QString());
    EXPECT_EQ(target.getName(), source.getName());
    EXPECT_EQ(target.getUuid(), source.getUuid());
    EXPECT_EQ(target.getTime(), source.getTime());
    EXPECT_EQ(target.getCadLayer(), "QuarvindDist");
    EXPECT_EQ(target.getFlags(), 2 | 4 | 1024 | 8192 | 256 | 512 | 64);
}

} // namespace kvt_elements_ElementXmlTest
