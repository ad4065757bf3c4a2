#include "elements/LayoutNodeUpgrade.h"

#include <gtest/gtest.h>

#include <QDomDocument>

namespace {

QDomElement parse(QDomDocument &doc, const char *xml)
{
    EXPECT_TRUE(doc.setContent(QByteArray(xml)));
    return doc.documentElement();
}

// "type[attr=value,...]" for every Sheet of Process/Sheets, attributes sorted.
QStringList sheetsOf(const QDomElement &node)
{
    QStringList out;
    const QDomElement sheets = node.firstChildElement("Process").firstChildElement("Sheets");
    for (QDomElement s = sheets.firstChildElement("Sheet"); !s.isNull(); s = s.nextSiblingElement("Sheet")) {
        QStringList attrs;
        const QDomNamedNodeMap map = s.attributes();
        for (int i = 0; i < map.count(); ++i) {
            const QDomAttr a = map.item(i).toAttr();
            if (a.name() != "type") {
                attrs << a.name() + "=" + a.value();
            }
        }
        attrs.sort();
        out << s.attribute("type") + (attrs.isEmpty() ? QString() : "[" + attrs.join(",") + "]");
    }
    return out;
}

const char *kSection = R"(<Element type="section">
  <Process><FilePath type="pdf">a.pdf</FilePath></Process>
  <Geometry/>
  <Contrast intensity="0.5" color="0" indexing="true" background="black"/>
  <Export><PDF><ColorRamp/></PDF></Export>
</Element>)";

const char *kDelta = R"(<Element type="delta">
  <Process><FilePath type="pdf">a.pdf</FilePath><FilePath>a.kvo</FilePath></Process>
  <Geometry elevationmodel="minimum"/>
  <Contrast intensity="abc" color="0.25"/>
  <Export><PDF><Ramps><ColorRamp name="r"/></Ramps></PDF></Export>
</Element>)";

} // namespace

TEST(LayoutNodeUpgrade, OnlyVersion33ChangesSectionNodes)
{
    for (double version : {4.0, 3.2, 0.0, 3.30001}) {
        QDomDocument doc;
        QDomElement node = parse(doc, kSection);
        const QString before = doc.toString();
        updateOldSectionElement(node, version);
        EXPECT_EQ(doc.toString(), before) << version;
    }
}

TEST(LayoutNodeUpgrade, SectionGetsSheetsFromContrast)
{
    QDomDocument doc;
    QDomElement node = parse(doc, kSection);
    updateOldSectionElement(node, 3.3);
    EXPECT_EQ(sheetsOf(node),
              QStringList({"layout[background=black]", "reflectivity[mix=0.5]", "indexed[mix=1.0]",
                           "elevation[model=maximum]"}));
    EXPECT_TRUE(node.firstChildElement("Contrast").isNull());
    EXPECT_EQ(node.attribute("type"), "section");
    // Not a delta kind: no PDF switch, the pdf path stays under Process.
    EXPECT_FALSE(node.firstChildElement("Export").hasAttribute("pdf"));
    EXPECT_EQ(node.firstChildElement("Process").firstChildElement("FilePath").text(), "a.pdf");
}

TEST(LayoutNodeUpgrade, DeltaBecomesSectionWithDeltaSheetAndPdfExport)
{
    QDomDocument doc;
    QDomElement node = parse(doc, kDelta);
    updateOldSectionElement(node, 3.3);
    // "abc" reads as 0: no reflectivity sheet.
    EXPECT_EQ(sheetsOf(node), QStringList({"layout", "color[mix=0.25]", "elevation[model=minimum]", "delta"}));
    EXPECT_EQ(node.attribute("type"), "section");
    const QDomElement exportNode = node.firstChildElement("Export");
    EXPECT_EQ(exportNode.attribute("pdf"), "true");
    const QDomElement pdf = exportNode.firstChildElement("PDF");
    EXPECT_EQ(pdf.elementsByTagName("FilePath").size(), 1);
    EXPECT_EQ(pdf.firstChildElement("FilePath").text(), "a.pdf");
    EXPECT_EQ(pdf.elementsByTagName("ColorRamp").size(), 0);
    const QDomElement process = node.firstChildElement("Process");
    EXPECT_EQ(process.firstChildElement("FilePath").text(), "a.kvo");
    QDomElement delta = process.firstChildElement("Sheets").lastChildElement("Sheet");
    EXPECT_EQ(delta.firstChildElement("ColorRamp").attribute("name"), "r");
}

TEST(LayoutNodeUpgrade, TypeRenamesAreExact)
{
    const struct {
        const char *type;
        const char *after;
        bool deltaSheet;
    } cases[] = {
        {"unfold", "cylindricalsection", true},
        {"polysection", "polysection", true},
        {"curvesection", "curvesection", true},
        {"layout", "layout", false},
        {"Delta", "Delta", false},
    };
    for (const auto &c : cases) {
        QDomDocument doc;
        QDomElement node = parse(doc, "<Element><Process/><Export/></Element>");
        node.setAttribute("type", c.type);
        updateOldSectionElement(node, 3.3);
        EXPECT_EQ(node.attribute("type"), c.after) << c.type;
        EXPECT_EQ(sheetsOf(node).contains("delta"), c.deltaSheet) << c.type;
        EXPECT_EQ(node.firstChildElement("Export").attribute("pdf") == "true", c.deltaSheet) << c.type;
    }
}

TEST(LayoutNodeUpgrade, WebExportListsPdfBesideOutput)
{
    const char *xml = "<Element type='webexport'><Process><FilePath>web/Site.html</FilePath></Process>"
                      "<Export><PDF/></Export></Element>";
    {
        QDomDocument doc;
        QDomElement node = parse(doc, xml);
        updateOldWebExportElement(node, 3.3);
        const QDomElement pdf = node.firstChildElement("Export").firstChildElement("PDF");
        EXPECT_EQ(pdf.firstChildElement("FilePath").text(), "web/Site.pdf");
    }
    {
        QDomDocument doc;
        QDomElement node = parse(doc, xml);
        const QString before = doc.toString();
        updateOldWebExportElement(node, 4.0);
        EXPECT_EQ(doc.toString(), before);
    }
    {
        QDomDocument doc;
        QDomElement node = parse(doc, "<Element><Process><FilePath>a.html</FilePath></Process><Export/></Element>");
        const QString before = doc.toString();
        updateOldWebExportElement(node, 3.3);
        EXPECT_EQ(doc.toString(), before);
    }
}
