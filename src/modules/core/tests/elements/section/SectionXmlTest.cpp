#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "files/XmlFiles.h"

#include "LogCapture.h"
#include "TestEnv.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QProcess>
#include <QStandardPaths>

namespace kvt_elements_section_SectionXmlTest {

namespace {

// The cast gives null if the factory builds another class for this id. The tests use the result
// unchecked, so the id must stay registered for sections.
std::shared_ptr<ElementBaseSection> newSection()
{
    return std::dynamic_pointer_cast<ElementBaseSection>(ElementFactory::getInstance()->createElement(1008));
}

cv::Mat_<double> pt(double x, double y, double z)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, 1.0);
}

// The returned element belongs to the caller's document, which has to stay alive while the element
// is read.
QDomElement parse(QDomDocument &doc, const QString &xml)
{
    EXPECT_TRUE(doc.setContent(xml)) << xml.toStdString();
    return doc.documentElement();
}

// The node written into a document of its own and saved as a file.
QString writeNode(ElementBaseSection &s, const QString &path)
{
    // The path serves twice, as the target of the save and as the layout path for the node. File
    // paths in the node are therefore relative to the folder the file is saved in.
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction("xml", "version=\"1.0\" encoding=\"utf-8\""));
    doc.appendChild(s.toDomElement(doc, path));
    EXPECT_TRUE(qvdefs::saveDomToFile(doc, path, 1));
    return path;
}

// Runs xmllint and returns its standard output. The arguments go to the process as a list without
// a shell, so XPath expressions need no quoting. Trimming removes the final line break, which lets
// results be compared directly.
QString xmllint(const QStringList &args)
{
    QProcess p;
    p.start("xmllint", args);
    EXPECT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Names of the direct child elements in document order. Text and comments between them are passed
// over, so indentation in the file does not matter.
QStringList childNames(const QDomElement &e)
{
    QStringList names;
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        names << c.tagName();
    }
    return names;
}

} // namespace

TEST(SectionXmlTest, NewSectionNodeCheckedByXmllint)
{
    // A machine without xmllint skips this test and does not fail it.
    if (QStandardPaths::findExecutable("xmllint").isEmpty()) {
        GTEST_SKIP() << "xmllint not installed";
    }
    const auto s = newSection();
    // Projection 1 is what makes the node's type "section". With projection 0 it would be written
    // as a layout.
    s->setProjection(1);
    const QString dir = kvtest::makeTempDir("node");
    // The output file lies in the same folder as the node, so it must appear in FilePath as the
    // bare name.
    s->setOutputFile(dir + "/Section_1.kvo");
    const QString file = writeNode(*s, dir + "/node.xml");

    xmllint({"--noout", file});
    EXPECT_EQ(xmllint({"--xpath", "string(/Element/@type)", file}), "section");
    EXPECT_EQ(xmllint({"--xpath", "string(/Element/Process/@status)", file}), "none");
    EXPECT_EQ(xmllint({"--xpath", "string(/Element/Process/FilePath)", file}), "Section_1.kvo");
    EXPECT_EQ(xmllint({"--xpath", "count(/Element/Process/Sheets/Sheet)", file}), "2");
    EXPECT_EQ(xmllint({"--xpath", "string(/Element/Process/Sheets/Sheet[1]/@type)", file}), "layout");
    EXPECT_EQ(xmllint({"--xpath", "string(/Element/Process/Sheets/Sheet[1]/@background)", file}), "white");
    EXPECT_EQ(xmllint({"--xpath", "string(/Element/Process/Sheets/Sheet[1]/@amplifying)", file}), "0");
    EXPECT_EQ(xmllint({"--xpath", "string(/Element/Process/Sheets/Sheet[2]/@type)", file}), "elevation");
    EXPECT_EQ(xmllint({"--xpath", "string(/Element/Process/Sheets/Sheet[2]/@model)", file}), "maximum");
    EXPECT_EQ(xmllint({"--xpath", "count(/Element/Geometry/*)", file}), "6");
    EXPECT_EQ(xmllint({"--xpath", "string(/Element/Geometry/PY/@rows)", file}), "4");
    EXPECT_EQ(xmllint({"--xpath", "string(/Element/Export/@extra)", file}), "none");
    EXPECT_EQ(xmllint({"--xpath", "string(/Element/Export/@unit)", file}), "meter");
    EXPECT_EQ(xmllint({"--xpath", "string(/Element/Export/@extension)", file}), "png");
    // Joining the three attributes checks them with one call. A missing attribute would add an
    // empty text and the result would be shorter.
    EXPECT_EQ(xmllint({"--xpath", "concat(/Element/Export/@dxf, /Element/Export/@dwg, /Element/Export/@dae)", file}),
              "truetruetrue");
    EXPECT_EQ(xmllint({"--xpath", "count(/Element/Export/@pdf)", file}), "0");

    // The file is parsed again with Qt to check the order of the children, which the queries by
    // name above cannot show.
    QDomDocument doc;
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_TRUE(doc.setContent(&f));
    EXPECT_EQ(childNames(doc.documentElement()), QStringList({"Process", "Geometry", "Export"}));
    EXPECT_EQ(childNames(doc.documentElement().firstChildElement("Process")),
              QStringList({"FilePath", "UsedScans", "Sheets"}));
    EXPECT_EQ(childNames(doc.documentElement().firstChildElement("Geometry")),
              QStringList({"PX", "NX", "PY", "NY", "PZ", "NZ"}));
    EXPECT_EQ(childNames(doc.documentElement().firstChildElement("Export")), QStringList({"custom", "PDF"}));
}

TEST(SectionXmlTest, WriteThenReadGivesBackEveryValue)
{
    const QString dir = kvtest::makeTempDir("node");
    const QString layout = dir + "/Site_Results/Orthophotos/Plan.kvo";
    QDir().mkpath(QFileInfo(layout).absolutePath());
    // The two kinds are written as different type attributes, section and layout. Kind 16 must
    // also come back with the stretch flag set, and kind 1 without it.
    for (int kind : {1, 16}) {
        SCOPED_TRACE(kind);
        const auto s = newSection();
        s->setProjection(kind);
        s->setOutputFile(layout);
        s->setProcessStatus(2);
        // The getter returns a reference, so this assignment changes the list inside the element.
        // A scan number of 0 is valid and must survive.
        s->getUsedScans() = {3, 0, 12};
        // The mix values and the elevation model travel with their sheets, so the flags of those
        // sheets have to be set or the values would not reach the node.
        s->setSheetTypes(1 | 2 | 4 | 8 | 16 | 32 | 256);
        s->setBackground(QColor(10, 20, 30, 40));
        s->setAmplifying(1.25);
        // The four mixes are different exact binary fractions. Two attributes swapped between
        // writer and reader would therefore show up.
        s->setMixRefl(0.5);
        s->setMixColor(0.25);
        s->setMixShading(0.125);
        s->setMixIndex(0.75);
        s->setElevationModel(4);
        s->setTileRes(0.002);
        s->setRangeMax(42.5);
        s->setCadUnit(6);
        s->setImgExt(4);
        s->setForceProjection(3);
        s->setBaseShift(1.5);
        s->setDiscrete(true);
        s->setDynamic(false);
        s->setColorRamp("Ramp: QLinearGradient(x1: 0, y1: 0, x2: 1, y2: 0, stop: 0 #ff000000, stop: 1 #ffffffff)");
        s->setPdfFilePath(dir + "/Site_Results/Documentation/Plan.pdf");
        s->setTitle("Hall 3");
        s->setComment("a\nb");
        s->setDateFrom(QDate(2023, 5, 6));
        s->setGrid(true);
        s->setExportType(7, true);
        s->setExportType(3, true); // KMZ is not part of the node
        s->handles[2] = cv::Mat(pt(1.5, -2.25, 3.125));
        // Values such as -0.1 and 1234.5678 have no exact binary form. The comparison with 0.0
        // below holds only if the text carries enough digits to restore the same double.
        s->handles[3] = cv::Mat(pt(-0.1, 1e-3, 1234.5678));

        QDomDocument doc;
        const QDomElement node = s->toDomElement(doc, layout);
        const auto r = newSection();
        // Type 3 is switched off in the reader before the read. It stays off although the writer
        // had it on, which shows that the node does not carry it.
        r->setExportType(3, false);
        ASSERT_TRUE(r->fromDomElement(doc, node, layout));
        EXPECT_EQ(r->getProjection(), kind);
        EXPECT_EQ(r->isStretch(), kind == 16);
        EXPECT_EQ(r->getOutputFile(), layout);
        EXPECT_EQ(r->getProcessStatus(), 2);
        EXPECT_EQ(r->getUsedScans(), QList<qint64>({3, 0, 12}));
        EXPECT_EQ(r->getSheetTypes(), quint64(1 | 2 | 4 | 8 | 16 | 32 | 256));
        EXPECT_EQ(r->getBackground(), QColor(10, 20, 30, 40));
        EXPECT_EQ(r->getAmplifying(), 1.25);
        EXPECT_EQ(r->getMixRefl(), 0.5);
        EXPECT_EQ(r->getMixColor(), 0.25);
        EXPECT_EQ(r->getMixShading(), 0.125);
        EXPECT_EQ(r->getMixIndex(), 0.75);
        EXPECT_EQ(r->getElevationModel(), 4);
        EXPECT_EQ(r->getTileRes(), 0.002);
        // The tile size is not set here but follows from the resolution: 0.002 * 1000 = 2.
        EXPECT_DOUBLE_EQ(r->getImgTileSize(), 0.002 * 1000);
        EXPECT_EQ(r->getRangeMax(), 42.5);
        EXPECT_EQ(r->getCadUnit(), 6);
        EXPECT_EQ(r->getImgExt(), 4);
        EXPECT_EQ(r->getForceProjection(), 3);
        EXPECT_EQ(r->getBaseShift(), 1.5);
        EXPECT_TRUE(r->isDiscrete());
        EXPECT_FALSE(r->isDynamic());
        EXPECT_EQ(r->getColorRamp(), s->getColorRamp());
        EXPECT_EQ(r->getPdfFilePath(), s->getPdfFilePath());
        EXPECT_EQ(r->getTitle(), "Hall 3");
        EXPECT_EQ(r->getComment(), "a\nb");
        EXPECT_EQ(r->getDateFrom(), QDate(2023, 5, 6));
        EXPECT_TRUE(r->isGrid());
        EXPECT_EQ(r->getExportTypes(), QList<int>({0, 1, 2, 7}));
        for (int id = 2; id <= 7; ++id) {
            EXPECT_EQ(cv::norm(r->handles[id], s->handles[id], cv::NORM_INF), 0.0) << id;
        }
        // After the read the element's projection matrix already matches the frame of the written
        // box, so reading brings the cached matrix in line with the new handles.
        EXPECT_EQ(cv::norm(r->getProjectM(), s->getBoxProjectionM(), cv::NORM_INF), 0.0);
    }
}

// Only the kinds 1 and 256 are set, so the 0.9 given for reflectivity, kind 2, has no sheet to be
// written on. The reader keeps its own 0.3, a value chosen to differ from the writer's.
TEST(SectionXmlTest, MixesOfUnsetKindsAreNotWritten)
{
    const auto s = newSection();
    s->setSheetTypes(1 | 256);
    s->setMixRefl(0.9);
    s->setElevationModel(17); // no such model: written as the default
    QDomDocument doc;
    const QDomElement node = s->toDomElement(doc, "/p/a.kvo");
    EXPECT_EQ(node.attribute("type"), "layout") << "projection 0 is written as a layout";
    EXPECT_EQ(node.firstChildElement("Process").firstChildElement("Sheets").lastChildElement().attribute("model"),
              "maximum");
    const auto r = newSection();
    r->setMixRefl(0.3);
    ASSERT_TRUE(r->fromDomElement(doc, node, "/p/a.kvo"));
    EXPECT_EQ(r->getMixRefl(), 0.3);
    // The unknown model 17 was written as "maximum", which reads back as 2.
    EXPECT_EQ(r->getElevationModel(), 2);
}

// The first part lists which nodes must be present for a read to succeed, the second which damaged
// values are tolerated. Structure decides between true and false, while a bad number inside a
// present part does not.
TEST(SectionXmlTest, RequiredPartsAndTolerantValues)
{
    const QString geometry = "<Geometry><PX>1 0 0 1</PX><NX>-1 0 0 1</NX><PY>0 0 2 1</PY><NY>0 0 -2 1</NY>"
                             "<PZ>0 1 0 1</PZ><NZ>0 -1 0 1</NZ></Geometry>";
    // The text mixes good and bad input on purpose: a capital letter in the status, a word and a
    // negative number among the scans, a sheet type that adds no kind and a mix that is no number.
    const QString process = "<Process status='Extern'><FilePath/><UsedScans>1 x -2 3</UsedScans>"
                            "<Sheets><Sheet type='gray'/><Sheet type='reflectivity' mix='abc'/></Sheets></Process>";
    struct Case {
        const char *what;
        QString xml;
        bool ok;
    };
    // A missing Sheets element fails the read, but an empty one is accepted and means no sheets.
    // For a handle, neither an empty node nor one with two numbers in place of four is enough. The
    // order of the rows matters, because rows 0 and 8 are used again below by index.
    const Case cases[] = {
        {"complete", "<Element type='section'>" + process + geometry + "</Element>", true},
        {"no Process", "<Element type='section'>" + geometry + "</Element>", false},
        {"no UsedScans", "<Element type='section'><Process><Sheets/></Process>" + geometry + "</Element>", false},
        {"no Sheets", "<Element type='section'><Process><UsedScans/></Process>" + geometry + "</Element>", false},
        {"no Geometry", "<Element type='section'>" + process + "</Element>", false},
        {"no NZ", "<Element type='section'>" + process + QString(geometry).replace("<NZ>0 -1 0 1</NZ>", "") + "</Element>",
         false},
        {"empty NZ", "<Element type='section'>" + process + QString(geometry).replace("<NZ>0 -1 0 1</NZ>", "<NZ/>") +
                         "</Element>",
         false},
        {"short PX", "<Element type='section'>" + process + QString(geometry).replace("<PX>1 0 0 1</PX>", "<PX>1 0</PX>") +
                         "</Element>",
         false},
        {"empty Sheets", "<Element type='section'><Process><UsedScans/><Sheets/></Process>" + geometry + "</Element>",
         true},
    };
    for (const Case &c : cases) {
        QDomDocument doc;
        const auto s = newSection();
        EXPECT_EQ(s->fromDomElement(doc, parse(doc, c.xml), "/p/a.kvo"), c.ok) << c.what;
    }

    QDomDocument doc;
    const auto s = newSection();
    ASSERT_TRUE(s->fromDomElement(doc, parse(doc, cases[0].xml), "/p/a.kvo"));
    EXPECT_EQ(s->getProcessStatus(), 2);
    // From "1 x -2 3" the word and the negative number are dropped, and the remaining scans keep
    // their order.
    EXPECT_EQ(s->getUsedScans(), QList<qint64>({1, 3}));
    EXPECT_EQ(s->getSheetTypes(), 2u) << "gray adds nothing";
    EXPECT_EQ(s->getMixRefl(), 0.0);
    // No sheet or attribute gives a resolution or range, so these are the values used when they
    // are absent.
    EXPECT_EQ(s->getTileRes(), 0.005);
    EXPECT_EQ(s->getRangeMax(), 30.0);

    QDomDocument empty;
    // The same element is read a second time, now from the row with empty Sheets. Its kinds go
    // from 2 to 0, so a read replaces the earlier set and does not add to it.
    ASSERT_TRUE(s->fromDomElement(empty, parse(empty, cases[8].xml), "/p/a.kvo"));
    EXPECT_EQ(s->getSheetTypes(), 0u);
}

TEST(SectionXmlTest, KindsAndExportTexts)
{
    const QString body = "<Process><UsedScans/><Sheets/></Process><Geometry><PX>1 0 0 1</PX><NX>-1 0 0 1</NX>"
                         "<PY>0 0 2 1</PY><NY>0 0 -2 1</NY><PZ>0 1 0 1</PZ><NZ>0 -1 0 1</NZ></Geometry>";
    struct Case {
        const char *typeAttr; // null: no attribute
        int before;
        int projection;
        bool logged;
    };
    // The type is matched without regard to case or surrounding blanks. "delta" keeps the
    // projection the element had, shown with 16 and with 4. A missing or unknown type logs an
    // error and falls back to 1, which is visible because those rows start at 16.
    const Case kinds[] = {{" Layout ", 1, 16, false}, {"SECTION", 16, 1, false}, {"delta", 16, 16, false},
                          {"delta", 4, 4, false},     {nullptr, 16, 1, true},   {"unfold", 16, 1, true}};
    for (const Case &c : kinds) {
        const QString attr = c.typeAttr ? QString(" type='%1'").arg(c.typeAttr) : QString();
        QDomDocument doc;
        const auto s = newSection();
        s->setProjection(c.before);
        kvtest::LogCapture log;
        ASSERT_TRUE(s->fromDomElement(doc, parse(doc, "<Element" + attr + ">" + body + "</Element>"), "/p/a.kvo"));
        EXPECT_EQ(s->getProjection(), c.projection) << (c.typeAttr ? c.typeAttr : "none");
        EXPECT_EQ(s->isStretch(), c.projection == 16);
        // For a missing attribute the expected message ends after the equals sign. That is also
        // the beginning of the message for an unknown type, so this check cannot tell the two
        // apart.
        EXPECT_EQ(log.contains(QString("Error in parsing ElementBaseSection type = %1").arg(c.typeAttr ? c.typeAttr : "")),
                  c.logged);
    }

    struct ExportCase {
        const char *attrs;
        int unit;
        int ext;
        int force;
    };
    // The extension ignores case and blanks, as "JPEG" and " Tiff " show, but extra is compared
    // exactly, so "Planar" counts as unknown. Unknown or missing values become 0.
    const ExportCase exports[] = {{"unit='inch' extension='JPEG' extra='planar'", 3, 1, 1},
                                  {"unit='parsec' extension='gif' extra='Planar'", 0, 0, 0},
                                  {"extension=' Tiff ' extra='planarorigin'", 0, 2, 2},
                                  {"", 0, 0, 0}};
    for (const ExportCase &c : exports) {
        QDomDocument doc;
        const auto s = newSection();
        // These settings come from before the read. The row without attributes must turn 5, 3 and
        // 2 into 0, so an empty Export resets what a missing one would leave alone.
        s->setCadUnit(5);
        s->setImgExt(3);
        s->setForceProjection(2);
        ASSERT_TRUE(s->fromDomElement(
            doc, parse(doc, QString("<Element>%1<Export %2/></Element>").arg(body, c.attrs)), "/p/a.kvo"));
        EXPECT_EQ(s->getCadUnit(), c.unit) << c.attrs;
        EXPECT_EQ(s->getImgExt(), c.ext) << c.attrs;
        EXPECT_EQ(s->getForceProjection(), c.force) << c.attrs;
    }

    // Without Export the element keeps its export settings.
    QDomDocument doc;
    // The same starting values as above, now with no Export node at all. They must come through
    // unchanged, as must the title and the export type.
    const auto s = newSection();
    s->setCadUnit(5);
    s->setImgExt(3);
    s->setForceProjection(2);
    s->setTitle("kept");
    s->setExportType(15, true);
    ASSERT_TRUE(s->fromDomElement(doc, parse(doc, "<Element>" + body + "</Element>"), "/p/a.kvo"));
    EXPECT_EQ(s->getCadUnit(), 5);
    EXPECT_EQ(s->getImgExt(), 3);
    EXPECT_EQ(s->getForceProjection(), 2);
    EXPECT_EQ(s->getTitle(), "kept");
    EXPECT_TRUE(s->isExportType(15));

    // An index outside the list is written as "none".
    s->setForceProjection(-1);
    QDomDocument out;
    EXPECT_EQ(s->toDomElement(out, "/p/a.kvo").firstChildElement("Export").attribute("extra"), "none");
}

// The layout lies two folders below the temporary directory, so the third step up in the stored
// path leaves it.
TEST(SectionXmlTest, OutputOutsideTheProjectIsRefused)
{
    QDomDocument doc;
    const auto s = newSection();
    const QString xml = "<Element type='section'><Process><FilePath>../../../etc/x.kvo</FilePath><UsedScans/><Sheets/>"
                        "</Process><Geometry><PX>1 0 0 1</PX><NX>-1 0 0 1</NX><PY>0 0 2 1</PY><NY>0 0 -2 1</NY>"
                        "<PZ>0 1 0 1</PZ><NZ>0 -1 0 1</NZ></Geometry></Element>";
    const QString dir = kvtest::makeTempDir("node");
    // The refused output path does not make the read fail. The element is loaded and only its
    // output file stays empty.
    ASSERT_TRUE(s->fromDomElement(doc, parse(doc, xml), dir + "/a/b/L.kvo"));
    EXPECT_TRUE(s->getOutputFile().isEmpty());
}

} // namespace kvt_elements_section_SectionXmlTest
