#include "elements/product/ElementWeb.h"

#include "LogCapture.h"
#include "TestEnv.h"
#include "elements/ElementFactory.h"

#include "../annotation/AnnotationTestUtil.h"
#include "ProductTestUtil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>

namespace kvt_elements_product_ElementWebTest {

namespace {

std::shared_ptr<ElementWeb> newWeb()
{
    auto web = std::dynamic_pointer_cast<ElementWeb>(ElementFactory::getInstance()->createElement("webexport"));
    EXPECT_TRUE(web);
    web->setLivesProjM(cv::Mat_<double>::eye(4, 4));
    return web;
}

std::shared_ptr<ElementWeb> read(const QString &xml, const QString &path, bool expected = true)
{
    auto web = newWeb();
    QDomDocument doc;
    const QDomElement node = annotest::node(doc, xml);
    EXPECT_EQ(web->fromDomElement(doc, node, path), expected);
    return web;
}

QString geometry(const char *points)
{
    return QString("<Geometry range='12'>%1</Geometry>").arg(points);
}

const char *const kCorners = "<Point3d id='0'>1 2 0 1</Point3d><Point3d id='1'>1 6 0 1</Point3d>"
                             "<Point3d id='2'>4 6 0 1</Point3d><Point3d id='3'>4 2 0 1</Point3d>";

} // namespace

TEST(ElementWeb, NewElementTakesConfiguredDefaults)
{
    auto web = newWeb();
    EXPECT_EQ(web->getType(), 1020);
    EXPECT_EQ(web->getCadLayer(), "QuarvindWeb export");
    EXPECT_TRUE(web->isExportType(6));
    EXPECT_TRUE(web->isExportType(7));
    EXPECT_EQ(web->getSheetTypes(), 1u);
    EXPECT_EQ(web->getPointSizing(), "ADAPTIVE");
    EXPECT_EQ(web->getPointAmount(), 40000000);
    EXPECT_TRUE(web->getHtmlTemplate().endsWith("/plugins/htmlexport/Quarvind.html"));
    {
        prodtest::ConfigText link("WebExport_Link", "https://site.example/");
        EXPECT_EQ(newWeb()->getLinkPath(), "https://site.example/");
    }
}

TEST(ElementWeb, TemplateSettingTakesBareFileNamesOnly)
{
    const struct {
        const char *setting;
        const char *file;
    } cases[] = {
        {" Plain.html ", "Plain.html"}, {"../../etc/passwd", "Quarvind.html"},
        {"/tmp/x.html", "Quarvind.html"}, {"sub\\x.html", "Quarvind.html"},
        {"..", "Quarvind.html"},          {"", "Quarvind.html"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        prodtest::ConfigText setting("HTML-Template", c.setting);
        auto web = newWeb();
        EXPECT_EQ(web->getHtmlTemplate(), QDir(QCoreApplication::applicationDirPath()).path() +
                                              "/plugins/htmlexport/" + c.file);
    }
}

TEST(ElementWeb, RectangleIsStoredInProjectCoordinates)
{
    const QString dir = kvtest::makeTempDir("web");
    auto web = newWeb();
    web->setSheetRect(QRectF(1, 2, 3, 4));
    QDomDocument doc;
    const QDomElement node = web->toDomElement(doc, dir + "/L.kvo");
    const QDomNodeList points = node.firstChildElement("Geometry").elementsByTagName("Point3d");
    ASSERT_EQ(points.size(), 4);
    const QList<double> expected[] = {{1, 2, 0, 1}, {1, 6, 0, 1}, {4, 6, 0, 1}, {4, 2, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(points.at(i).toElement().attribute("id"), QString::number(i));
        QList<double> values;
        for (const QString &v : points.at(i).toElement().text().simplified().split(' ')) {
            values << v.toDouble();
        }
        EXPECT_EQ(values, expected[i]);
    }
    auto back = newWeb();
    ASSERT_TRUE(back->fromDomElement(doc, node, dir + "/L.kvo"));
    EXPECT_EQ(back->getSheetRect(), QRectF(1, 2, 3, 4));

    // Under a front view the corners leave the sheet plane and come back.
    web->setLivesProjM(annotest::exactProjection());
    back->setLivesProjM(annotest::exactProjection());
    QDomDocument front;
    ASSERT_TRUE(back->fromDomElement(front, web->toDomElement(front, dir + "/L.kvo"), dir + "/L.kvo"));
    EXPECT_EQ(back->getSheetRect(), QRectF(1, 2, 3, 4));

    // Fewer than three corners: no region, and the rest is still read.
    auto two = read("<Element type='webexport'><Process/>"
                    "<Geometry range='7'><Point3d>1 2 0 1</Point3d><Point3d>5 5 0 1</Point3d></Geometry>"
                    "<Export><HTML pointsize='2'/></Export></Element>",
                    dir + "/L.kvo");
    EXPECT_TRUE(two->getSheetRect().isNull());
    EXPECT_EQ(two->getRangeMax(), 7.0);
    EXPECT_EQ(two->getPointSize(), 2.0);
}

TEST(ElementWeb, NodeValues)
{
    const QString path = kvtest::makeTempDir("web") + "/L.kvo";
    auto web = read("<Element type='webexport' flags='saveable,duplicateable'>"
                    "<Process pano='bubble' color='TRUE'/>" + geometry(kCorners) +
                        "<Export html='true'><PDF papersize='A3' paperdpi='300' markers='true' names='1'/>"
                        "<HTML filecount='2' pointamount='2.5e7' pointsizing='FIXED'><path_1>b.mp4</path_1></HTML>"
                        "<custom><title>Site</title><LinkPath>https://example.org/</LinkPath></custom>"
                        "</Export></Element>",
                    path);
    EXPECT_FALSE(web->getFlags() & Element::DUPLICATEABLE);
    EXPECT_EQ(web->getPanoViewType(), 2);
    EXPECT_TRUE(web->getUseColorPanos());
    EXPECT_EQ(web->getRangeMax(), 12.0);
    EXPECT_EQ(web->getPaperFormat(), 3);
    EXPECT_EQ(web->getDpi(), 300);
    EXPECT_TRUE(web->getPdfScanPositions());
    EXPECT_TRUE(web->getPdfScanNames());
    EXPECT_FALSE(web->getPdfScanInfo());
    EXPECT_FALSE(web->getPdfAnnotations());
    EXPECT_EQ(web->getPointAmount(), 25000000);
    EXPECT_EQ(web->getPointSizing(), "FIXED");
    EXPECT_EQ(web->getCustomFiles(), QStringList({"", "b.mp4"}));
    EXPECT_EQ(web->getTitle(), "Site");
    EXPECT_EQ(web->getLinkPath(), "https://example.org/");

    // Names not in their lists read as the configuration's defaults (pano
    // planar, paper A4); a huge file count is bounded.
    auto odd = read("<Element type='webexport'><Process pano='sideways'/>" + geometry(kCorners) +
                        "<Export><PDF papersize='B7'/><HTML filecount='2000000000' pointamount='1e300'/></Export>"
                        "</Element>",
                    path);
    EXPECT_EQ(odd->getPanoViewType(), 1);
    EXPECT_EQ(odd->getPaperFormat(), 4);
    EXPECT_EQ(odd->getPointAmount(), 0);
    EXPECT_LE(odd->getCustomFiles().size(), 100000);
    odd->setPanoViewType(-1);
    odd->setPaperFormat(17);
    QDomDocument doc;
    const QDomElement node = odd->toDomElement(doc, path);
    EXPECT_EQ(node.firstChildElement("Process").attribute("pano"), "planar");
    EXPECT_EQ(node.firstChildElement("Export").firstChildElement("PDF").attribute("papersize"), "A4");

    // Process and Geometry are required.
    read("<Element type='webexport'>" + geometry(kCorners) + "</Element>", path, false);
    read("<Element type='webexport'><Process/></Element>", path, false);
}

TEST(ElementWeb, RoundTripAndCopy)
{
    const QString dir = kvtest::makeTempDir("web");
    auto web = newWeb();
    web->setName("Web_1");
    web->setOutputFile(dir + "/web/Web_1.html");
    web->setSheetRect(QRectF(-5, 10, 20, 7.5));
    web->setPanoViewType(3);
    web->setUseColorPanos(false);
    web->setCustomFiles({"v.mp4", "plan.svg", "x.png"});
    web->setPointAmount(1234567);
    web->setPointSize(2.5);
    web->setPointSizing("ATTENUATED");
    web->setPdfAnnotations(false);
    web->setPdfScanNames(true);
    web->setTitle("Hall");
    web->setTeam("Survey <A&B>");
    web->setComment("line 1\nline 2");
    web->setDateFrom(QDate(2024, 3, 1));
    web->setDateTo(QDate(2024, 3, 9));
    web->getUsedScans() = {3, 7};
    QDomDocument doc;
    const QDomElement node = web->toDomElement(doc, dir + "/L.kvo");
    annotest::expectXmllintAccepts(prodtest::saveNode(dir, "w.xml", node));
    const QDomElement html = node.firstChildElement("Export").firstChildElement("HTML");
    EXPECT_EQ(html.attribute("filecount"), "3");
    EXPECT_EQ(html.firstChildElement("path_2").text(), "x.png");

    auto back = newWeb();
    ASSERT_TRUE(back->fromDomElement(doc, node, dir + "/L.kvo"));
    QDomDocument d1, d2;
    d1.appendChild(d1.importNode(node, true));
    d2.appendChild(d2.importNode(back->toDomElement(d2, dir + "/L.kvo"), true));
    EXPECT_EQ(d2.toString(), d1.toString());
    EXPECT_EQ(back->getDateFrom(), QDate(2024, 3, 1));
    EXPECT_EQ(back->getUsedScans(), QList<qint64>({3, 7}));

    auto copy = newWeb();
    web->clone(copy);
    EXPECT_EQ(copy->getSheetRect(), web->getSheetRect());
    EXPECT_EQ(copy->getPanoViewType(), 3);
    EXPECT_EQ(copy->getPointSizing(), "ATTENUATED");
    EXPECT_EQ(copy->getTitle(), "Hall");
    EXPECT_EQ(copy->getOutputFile(), web->getOutputFile());
    // Not copied: the page's own files.
    EXPECT_TRUE(copy->getCustomFiles().isEmpty());
}

TEST(ElementWeb, UpgradeOfVersion33Nodes)
{
    const char *xml = "<Element type='webexport'><Process><FilePath>web/Web_1.html</FilePath></Process>"
                      "<Export><PDF/></Export></Element>";
    for (double version : {3.3, 3.2}) {
        SCOPED_TRACE(version);
        QDomDocument doc;
        QDomElement node = annotest::node(doc, xml);
        const QString before = doc.toString();
        ElementWeb::updateDomElement(node, version);
        if (version == 3.3) {
            EXPECT_EQ(node.firstChildElement("Export").firstChildElement("PDF").firstChildElement("FilePath").text(),
                      "web/Web_1.pdf");
        } else {
            EXPECT_EQ(doc.toString(), before);
        }
    }
}

TEST(ElementWeb, WebFolderKeepsExportsNamedAlikeApart)
{
    EXPECT_EQ(ElementWeb::webFolderPath("/p/Web_1.html"), "/p/Web_1_web");
    EXPECT_EQ(ElementWeb::webFolderPath("/p/Web.v2.html"), "/p/Web.v2_web");
    EXPECT_NE(ElementWeb::webFolderPath("/p/Web.v2.html"), ElementWeb::webFolderPath("/p/Web.v3.html"));
}

TEST(ElementWeb, CleanProcessedRemovesOnlyItsOutputs)
{
    const QString project = kvtest::makeTempDir("webclean");
    const QString p = project + "/Site_Results";
    const char *const outputs[] = {"Web_1.pdf", "Web_1.bat", "Web_1.html", "Web_1_web/index.js",
                                   "Web_1_web/pano/p0.jpg"};
    const char *const others[] = {"Web_1.png",        "Web_10.html",  "Web_1.html.bak", "Web_10_web/a.js",
                                  "Web_1_web2/b.js",  "Other.pdf",    "keep/Web_1.html"};
    for (const char *name : others) {
        prodtest::writeText(p + "/" + name, name);
    }
    prodtest::writeText(project + "/outside.txt", "outside");
    // A link inside the web folder is removed as a link, never followed.
    const QStringList expected = kvtest::treeListing(project);
    for (const char *name : outputs) {
        prodtest::writeText(p + "/" + name, name);
    }
    ASSERT_TRUE(QFile::link(project + "/outside.txt", p + "/Web_1_web/link.txt"));

    auto web = newWeb();
    web->setOutputFile(p + "/Web_1.html");
    ASSERT_TRUE(web->cleanProcessed());
    EXPECT_EQ(kvtest::treeListing(project), expected);
    // Nothing left: success again; no output: success.
    EXPECT_TRUE(web->cleanProcessed());
    web->setOutputFile(QString());
    EXPECT_TRUE(web->cleanProcessed());

    // Order: the PDF goes first, then the batch file; a batch file that
    // cannot be removed (here a folder) stops the clean-up before the page.
    for (const char *name : {"Web_1.pdf", "Web_1.bat/x", "Web_1.html", "Web_1_web/index.js"}) {
        prodtest::writeText(p + "/" + name, name);
    }
    web->setOutputFile(p + "/Web_1.html");
    kvtest::LogCapture log;
    EXPECT_FALSE(web->cleanProcessed());
    EXPECT_TRUE(log.contains("Failed to remove: " + p + "/Web_1.bat"));
    EXPECT_FALSE(QFileInfo::exists(p + "/Web_1.pdf"));
    EXPECT_TRUE(QFileInfo::exists(p + "/Web_1.html"));
    EXPECT_TRUE(QFileInfo::exists(p + "/Web_1_web/index.js"));
}

} // namespace kvt_elements_product_ElementWebTest
