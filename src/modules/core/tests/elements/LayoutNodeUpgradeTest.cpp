/*
 * Runs XML nodes in the 3.3 layout through the upgrade functions and checks how the DOM was
 * rewritten in place. The direct tests parse a short node, call updateOldSectionElement or
 * ElementWeb::updateDomElement with a version number, and then compare the sheet list, single
 * attributes or the whole serialised document. The last test writes a complete file into a
 * temporary directory and reads it with KvoFileHandler, so that the upgrade and the section reader
 * are checked together through the getters of the resulting objects.
 */
#include "elements/ElementBaseSection.h"
#include "elements/LayoutNodeUpgrade.h"
#include "elements/product/ElementWeb.h"
#include "layout/KvoFileHandler.h"

#include "TestEnv.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>

#include <QDomDocument>

namespace kvt_elements_LayoutNodeUpgradeTest {

namespace {

// Returns a handle into the tree held by doc, so a change made through the element shows up in
// doc.toString(). The caller supplies doc for that reason.
QDomElement parse(QDomDocument &doc, const char *xml)
{
    // EXPECT is used because the ASSERT macros need a function returning void; after a parse
    // failure the test goes on with whatever root element the document has.
    EXPECT_TRUE(doc.setContent(QByteArray(xml)));
    return doc.documentElement();
}

// "type[attr=value,...]" for every Sheet of Process/Sheets, attributes sorted.
QStringList sheetsOf(const QDomElement &node)
{
    QStringList out;
    // firstChildElement on a null element gives another null element, so a node without Process or
    // Sheets yields an empty list.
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
        // The attribute map has no guaranteed order; sorting keeps the expected strings stable for
        // a sheet with several attributes.
        attrs.sort();
        out << s.attribute("type") + (attrs.isEmpty() ? QString() : "[" + attrs.join(",") + "]");
    }
    return out;
}

// Geometry carries no elevationmodel here, so the expected elevation sheet shows the default,
// maximum.
const char *kSection = R"(<Element type="section">
  <Process><FilePath type="pdf">a.pdf</FilePath></Process>
  <Geometry/>
  <Contrast intensity="0.5" color="0" indexing="true" background="black"/>
  <Export><PDF><ColorRamp/></PDF></Export>
</Element>)";

// The ColorRamp sits one level deeper than in kSection, under Ramps, so the upgrade has to find it
// at depth.
const char *kDelta = R"(<Element type="delta">
  <Process><FilePath type="pdf">a.pdf</FilePath><FilePath>a.kvo</FilePath></Process>
  <Geometry elevationmodel="minimum"/>
  <Contrast intensity="abc" color="0.25"/>
  <Export><PDF><Ramps><ColorRamp name="r"/></Ramps></PDF></Export>
</Element>)";

} // namespace

TEST(LayoutNodeUpgrade, OnlyVersion33ChangesSectionNodes)
{
    // 3.30001 differs from 3.3 by only 1e-5 and must still count as another version; a coarser
    // comparison would break this case.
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
    // intensity 0.5 becomes the reflectivity mix, color 0 gives no color sheet, and indexing true
    // gives a mix of 1.0. The order of the sheets is part of the check.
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
    // elementsByTagName searches all depths, so a size of 1 rules out a second copy, and the 0
    // below shows that the ramp was moved out of PDF, not copied.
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
    // Matching is case sensitive: Delta keeps its name and gets no delta sheet, while unfold is
    // renamed. polysection and curvesection keep their names but are still treated as delta kinds.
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
        // contains compares whole entries, so this matches only a delta sheet without attributes.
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
        ElementWeb::updateDomElement(node, 3.3);
        const QDomElement pdf = node.firstChildElement("Export").firstChildElement("PDF");
        EXPECT_EQ(pdf.firstChildElement("FilePath").text(), "web/Site.pdf");
    }
    {
        QDomDocument doc;
        QDomElement node = parse(doc, xml);
        const QString before = doc.toString();
        ElementWeb::updateDomElement(node, 4.0);
        EXPECT_EQ(doc.toString(), before);
    }
    {
        QDomDocument doc;
        // Even at 3.3 this node stays untouched: it has no type attribute and its Export has no
        // PDF child.
        QDomElement node = parse(doc, "<Element><Process><FilePath>a.html</FilePath></Process><Export/></Element>");
        const QString before = doc.toString();
        ElementWeb::updateDomElement(node, 3.3);
        EXPECT_EQ(doc.toString(), before);
    }
}

TEST(LayoutNodeUpgrade, MissingProcessLeavesTheSheetsUnattached)
{
    QDomDocument doc;
    QDomElement node = parse(doc, "<Element type='section'><Contrast intensity='1'/></Element>");
    updateOldSectionElement(node, 3.3);
    // There is no Process to hang Sheets under, and Contrast is removed all the same, so the
    // intensity of 1 is not kept in the tree.
    EXPECT_TRUE(node.elementsByTagName("Sheets").isEmpty());
    EXPECT_TRUE(node.firstChildElement("Contrast").isNull());
}

// Old nodes read end to end: upgraded in memory by the layout reader, then
// read by the section reader.
TEST(LayoutNodeUpgrade, Version33LayoutReadsIntoSections)
{
    const QString geometry = "<PX>1 0 0 1</PX><NX>-1 0 0 1</NX><PY>0 0 2 1</PY><NY>0 0 -2 1</NY>"
                             "<PZ>0 1 0 1</PZ><NZ>0 -1 0 1</NZ>";
    const QString xml =
        "<?xml version='1.0' encoding='utf-8'?><KVO version='3.3'>"
        "<Layer type='layout' projection='top'><ProjectionMatrix rows='4' cols='4'>"
        "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</ProjectionMatrix></Layer><Annotation>"
        "<Element type='section' name='S'><Process status='done'><FilePath>S.kvo</FilePath>"
        "<UsedScans>1 2</UsedScans></Process>"
        "<Contrast intensity='0.5' color='0' indexing='true' background='black' amplifying='2'/>"
        "<Geometry resolution='0.01' range='40' elevationmodel='mean'>" + geometry + "</Geometry>"
        "<Export dxf='true' unit='ft'/></Element>"
        "<Element type='delta' name='D'><Process><FilePath>D.kvo</FilePath><FilePath type='pdf'>D.pdf</FilePath>"
        "<UsedScans/></Process><Contrast color='0.25'/><Geometry>" + geometry + "</Geometry>"
        "<Export><PDF scaler='false'><ColorRamp discrete='true' dynamic='false'>Ramp text</ColorRamp></PDF>"
        "</Export></Element>"
        "<Element type='layout' name='L'><Process><FilePath>L.kvo</FilePath><UsedScans/></Process>"
        "<Geometry>" + geometry + "</Geometry></Element>"
        "</Annotation></KVO>";
    const QString dir = kvtest::makeTempDir("kvo33");
    const QString path = dir + "/Old.kvo";
    {
        // The scope closes the file, which flushes the buffered text before the handler opens the
        // same path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml.toUtf8());
    }
    KvoFileHandler handler;
    ASSERT_TRUE(handler.readKVOXMLFile(path));
    ASSERT_EQ(handler.annoElements.size(), 3);
    QList<std::shared_ptr<ElementBaseSection>> s;
    for (const auto &e : handler.annoElements) {
        s << std::dynamic_pointer_cast<ElementBaseSection>(e);
        ASSERT_TRUE(s.last());
    }

    EXPECT_EQ(s[0]->getName(), "S");
    // Sheets are bits of a mask: 1 + 2 + 16 + 256 = 275 for the four sheets S gets. L has no
    // Contrast and is left with 1 + 256 = 257.
    EXPECT_EQ(s[0]->getSheetTypes(), quint64(1 | 2 | 16 | 256));
    EXPECT_EQ(s[0]->getBackground(), QColor(Qt::black));
    EXPECT_EQ(s[0]->getAmplifying(), 2.0);
    EXPECT_EQ(s[0]->getMixRefl(), 0.5);
    EXPECT_EQ(s[0]->getMixIndex(), 1.0);
    EXPECT_EQ(s[0]->getElevationModel(), 3);
    EXPECT_EQ(s[0]->getTileRes(), 0.01);
    EXPECT_EQ(s[0]->getRangeMax(), 40.0);
    EXPECT_EQ(s[0]->getCadUnit(), 4);
    // Relative paths in the file come back joined to the directory the file was read from.
    EXPECT_EQ(s[0]->getOutputFile(), dir + "/S.kvo");
    EXPECT_EQ(s[0]->getUsedScans(), QList<qint64>({1, 2}));
    EXPECT_EQ(s[0]->getProcessStatus(), 2);
    EXPECT_FALSE(s[0]->isExportType(7));

    EXPECT_EQ(s[1]->getName(), "D");
    EXPECT_EQ(s[1]->getSheetTypes(), quint64(1 | 4 | 8 | 256));
    EXPECT_EQ(s[1]->getMixColor(), 0.25);
    EXPECT_EQ(s[1]->getColorRamp(), "Ramp text");
    EXPECT_TRUE(s[1]->isDiscrete());
    EXPECT_FALSE(s[1]->isDynamic());
    EXPECT_EQ(s[1]->getPdfFilePath(), dir + "/D.pdf");
    EXPECT_EQ(s[1]->getOutputFile(), dir + "/D.kvo");
    // Export type 7 is set for D and not for S: of the two, only the delta node gets the pdf
    // switch in the upgrade.
    EXPECT_TRUE(s[1]->isExportType(7));
    EXPECT_FALSE(s[1]->isScaler());

    EXPECT_EQ(s[2]->getName(), "L");
    EXPECT_EQ(s[2]->getSheetTypes(), 257u);
    EXPECT_EQ(s[2]->getElevationModel(), 2);
    EXPECT_EQ(s[2]->getOutputFile(), dir + "/L.kvo");
}

} // namespace kvt_elements_LayoutNodeUpgradeTest
