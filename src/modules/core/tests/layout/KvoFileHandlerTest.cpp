/*
 * Checks how layout XML files are read, upgraded, queried, edited, saved and removed. Most tests
 * write XML into a temporary folder and read it with readKVOXMLFile. The sheet getters then answer
 * for the active sheet, so a setActiveSheet or setActiveSheetType call changes what later getters
 * return. Annotations live in the public list annoElements, which some tests alter directly before
 * save carries it back into the file. Removal is static and works from a path alone. A log capture
 * has to exist before the call whose messages it checks.
 */
#include "layout/KvoFileHandler.h"

#include "elements/Element.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "LogCapture.h"
#include "QtPrinters.h"

#include "TestEnv.h"
#include "TreeListing.h"
#include "XmlFaults.h"
#include "FileFaults.h"
#include "elements/annotation/ElementText.h"
#include "files/XmlFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <limits>

namespace kvt_layout_KvoFileHandlerTest {

namespace {

// The value that all four bounds of a tile range take when no range can be computed.
const int kSat = std::numeric_limits<int>::min();

QString layoutsDir()
{
    return kvtest::dataDir() + "/kvo/Site/Layouts";
}

// A failed ASSERT leaves just this helper: the failure is recorded, but the calling test runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    // QFile::open creates no folders, so paths such as "L_results/a/b.txt" need their parents made
    // first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A layout written to a fresh folder; returns its path.
QString writeLayout(const QByteArray &xml, const QString &name = "L.kvo")
{
    const QString path = kvtest::makeTempDir("kvo") + "/" + name;
    writeFile(path, xml);
    return path;
}

// Takes exactly 16 values in row order. std::copy does not look at the matrix size, so the count
// is up to the caller.
cv::Mat_<double> mat4(std::initializer_list<double> values)
{
    cv::Mat_<double> m(4, 4);
    std::copy(values.begin(), values.end(), m.begin());
    return m;
}

// A homogeneous column vector; the final 1 is what lets a 4 x 4 matrix translate the point.
cv::Mat_<double> pt(double x, double y, double z = 0.0)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, 1.0);
}

// The sizes are checked first because cv::norm throws when they differ. The tolerance is absolute
// and applies to the largest single difference.
void expectMat(const cv::Mat_<double> &actual, const cv::Mat_<double> &expected)
{
    ASSERT_EQ(actual.rows, expected.rows);
    ASSERT_EQ(actual.cols, expected.cols);
    EXPECT_LT(cv::norm(actual, expected, cv::NORM_INF), 1e-12) << actual << "\n" << expected;
}

// Order of the result: first column, first row, last column, last row. Both ends are inclusive.
std::vector<int> range(const KvoFileHandler &h)
{
    int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    h.getTilesExtent(c0, r0, c1, r1);
    return {c0, r0, c1, r1};
}

// Same order as range(). rect is not const because the handler normalises it in place, which one
// test relies on.
std::vector<int> selection(const KvoFileHandler &h, QRectF &rect)
{
    int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    h.getSelectionTileRange(rect, c0, r0, c1, r1);
    return {c0, r0, c1, r1};
}

// Version 4 is the current one, so sheets passed without a version are read without an upgrade.
QByteArray sheetsXml(const QByteArray &sheets, const QByteArray &version = "4")
{
    return "<KVO version='" + version + "'>" + sheets + "</KVO>";
}

} // namespace

// The worked example of the format, once as written today and once in the
// form of version 3.3 (sheet named "Layer" of type "unfold"), which must read
// the same after the in-memory upgrade.
class KvoWorkedExample : public ::testing::TestWithParam<const char *>
{
};

TEST_P(KvoWorkedExample, ReadsDocumentedValues)
{
    const QString path = layoutsDir() + "/" + GetParam();
    KvoFileHandler h;
    ASSERT_TRUE(h.readKVOXMLFile(path));
    EXPECT_EQ(h.getFilePath(), path);
    EXPECT_EQ(h.getVersion(), 4.0);
    EXPECT_EQ(h.getSheetCount(), 1);
    EXPECT_EQ(h.getLayoutType(), 1u);
    EXPECT_EQ(h.getProjection(), 1);

    EXPECT_EQ(h.getProjectFilePath(false), QDir::cleanPath(kvtest::dataDir() + "/kvo/Site/Site.qvp"));
    EXPECT_EQ(h.getProjectFilePath(true), "../Site.qvp");
    EXPECT_EQ(h.getScanSources(), QStringList{"C:/scans/station1.e57"});

    int u = 0, v = 0;
    h.getTileSize(u, v);
    EXPECT_EQ(u, 2);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(h.getTileWidth(), 10.0);
    EXPECT_EQ(h.getResolution(), 0.005);
    // 10 units at 0.005 per pixel make a tile edge of 2000 pixels. 0.005 has no exact binary form,
    // hence the tolerant comparison.
    EXPECT_DOUBLE_EQ(h.getTileWidth() / h.getResolution(), 2000.0);
    double lo = -1, hi = -1;
    h.getMinMaxValue(lo, hi);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 1.0);
    EXPECT_EQ(h.getBackColor(false), QColor(255, 255, 255, 255));
    float intensity = -1, color = -1;
    h.getMixing(intensity, color);
    EXPECT_EQ(intensity, 0.5f);
    EXPECT_EQ(color, 0.0f);
    EXPECT_EQ(h.getImageBitDepth(), 8);
    expectMat(h.getAdditionalTileProjectionMatrix(), cv::Mat_<double>::eye(4, 4));
    EXPECT_EQ(h.getThumbnail(true), QString());

    // A grid of 2 x 1 has the ids 0 and 1, so id 2 yields an empty path rather than a made-up one.
    EXPECT_EQ(h.getTileFilePath(1, true), layoutsDir() + "/tiles/t1.png");
    EXPECT_EQ(h.getTileFilePath(1, false), "tiles/t1.png");
    EXPECT_EQ(h.getTileFilePath(2, true), QString());

    cv::Mat_<double> minCorner, maxCorner;
    h.getMinMaxCorners(minCorner, maxCorner);
    expectMat(minCorner, pt(100, 200));
    expectMat(maxCorner, pt(120, 210));
    // With tiles 10 wide, x from 100 to 120 covers columns 10 and 11, and y from 200 to 210 covers
    // row 20. The upper edge itself belongs to the next tile and is not counted.
    EXPECT_EQ(range(h), std::vector<int>({10, 20, 11, 20}));

    // A tile's motion moves to its lower left corner and flips the third axis: tile 1 starts at x
    // = 10, which appears in the last column.
    expectMat(h.getTileMotion(0), mat4({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}));
    expectMat(h.getTileMotion(1), mat4({1, 0, 0, 10, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}));

    cv::Mat_<double> lb, ru, lu, rb;
    ASSERT_TRUE(h.getTileCorners(1, lb, ru, lu, rb));
    // These corners run from 10 to 20 while the extent above ends at 120, so the two are not in
    // the same coordinates and must not be mixed.
    expectMat(lb, pt(10, 0));
    expectMat(ru, pt(20, 10));
    expectMat(lu, pt(10, 10));
    expectMat(rb, pt(20, 0));

    // The annotation element "dist" with the sheet's projection.
    ASSERT_EQ(h.annoElements.size(), 1);
    EXPECT_EQ(h.annoElements.first()->getType(), 1005);
    EXPECT_EQ(h.annoElements.first()->getProjection(), 1);
    expectMat(h.annoElements.first()->getLivesProjM(), h.getProjectionMatrix());
}

// The full names start with "KvoFileHandler/KvoWorkedExample", so a test filter of
// "KvoFileHandler.*" does not select these two runs.
INSTANTIATE_TEST_SUITE_P(KvoFileHandler, KvoWorkedExample, ::testing::Values("Plan.kvo", "Plan33.kvo"));

TEST(KvoFileHandler, UpgradeRenamesLayersAndConvertsNodesOf33)
{
    KvoFileHandler h;
    ASSERT_TRUE(h.readKVOXMLFile(layoutsDir() + "/Sections33.kvo"));
    EXPECT_EQ(h.getVersion(), 4.0);
    // DOM elements are handles onto the handler's own document, not copies, so this shows what the
    // upgrade did in memory.
    const QDomElement root = h.getDom().documentElement();
    EXPECT_EQ(root.attribute("version"), "4");
    EXPECT_TRUE(root.firstChildElement("Layer").isNull());
    // "Unfold" in another letter case is kept, so the sheet has no kind.
    EXPECT_EQ(root.firstChildElement("Sheet").attribute("type"), "Unfold");
    EXPECT_EQ(h.getLayoutType(), 0u);
    EXPECT_EQ(h.getProjection(), 16);

    // Steps over direct children of Annotation, so an Element nested inside one of the nodes would
    // not be counted.
    QList<QDomElement> nodes;
    for (QDomElement e = root.firstChildElement("Annotation").firstChildElement("Element"); !e.isNull();
         e = e.nextSiblingElement("Element")) {
        nodes << e;
    }
    // Has to stop the test on failure, since the list is indexed up to 2 below.
    ASSERT_EQ(nodes.size(), 3);
    // Read without the 3.3 version, this same node stays "delta" and keeps its Contrast child, as
    // the next test shows.
    EXPECT_EQ(nodes[0].attribute("type"), "section");
    EXPECT_TRUE(nodes[0].firstChildElement("Contrast").isNull());
    EXPECT_EQ(nodes[0].firstChildElement("Process").firstChildElement("Sheets").elementsByTagName("Sheet").size(), 5);
    EXPECT_EQ(nodes[1].attribute("type"), "cylindricalsection");
    EXPECT_EQ(nodes[2].firstChildElement("Export").firstChildElement("PDF").firstChildElement("FilePath").text(),
              "web/Site.pdf");
    // The sheets the section nodes now hold count as sheets of the file: the
    // renamed layer, five of the delta section and three of the unrolled one.
    EXPECT_EQ(h.getSheetCount(), 9);
    // The renamed layer has kind 0, so a sheet of kind 8 can only be one held by a section node.
    // The search therefore goes below the top level.
    EXPECT_TRUE(h.setActiveSheetType(8));
}

TEST(KvoFileHandler, OlderVersionsRenameLayersButKeepNodes)
{
    QFile f(layoutsDir() + "/Sections33.kvo");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray xml = f.readAll();
    // replace() edits in place, hence the copy: xml is needed again for the 3.5 variant.
    const QByteArray unversioned = QByteArray(xml).replace("<KVO version=\"3.3\">", "<KVO>");
    // Guards the replacement. If the file wrote its root tag differently, nothing would be
    // replaced and the test would run on a plain 3.3 file.
    ASSERT_NE(unversioned, xml);

    KvoFileHandler h;
    ASSERT_TRUE(h.readKVOXMLFile(writeLayout(unversioned)));
    EXPECT_EQ(h.getVersion(), 4.0);
    const QDomElement root = h.getDom().documentElement();
    EXPECT_TRUE(root.firstChildElement("Layer").isNull());
    const QDomElement first = root.firstChildElement("Annotation").firstChildElement("Element");
    EXPECT_EQ(first.attribute("type"), "delta");
    EXPECT_FALSE(first.firstChildElement("Contrast").isNull());
    // One sheet instead of the nine of the 3.3 upgrade, because the unconverted nodes hold no
    // sheets.
    EXPECT_EQ(h.getSheetCount(), 1);

    // Between 3.3 and 4 only the version changes: a "Layer" stays a layer,
    // so the file has no sheet and gets a new one in memory.
    const QByteArray v35 = QByteArray(xml).replace("<KVO version=\"3.3\">", "<KVO version=\"3.5\">");
    KvoFileHandler h35;
    ASSERT_TRUE(h35.readKVOXMLFile(writeLayout(v35)));
    EXPECT_EQ(h35.getVersion(), 4.0);
    EXPECT_FALSE(h35.getDom().documentElement().firstChildElement("Layer").isNull());
    EXPECT_EQ(h35.getSheetCount(), 1);
    // The added sheet is appended as the last child of the root, behind the layer that was left
    // alone.
    EXPECT_EQ(h35.getDom().documentElement().lastChildElement().attribute("type"), "unknown");
}

TEST(KvoFileHandler, RefusedFilesChangeNothingOnDisk)
{
    const struct {
        const char *xml;
        const char *message;
    } cases[] = {
        {"<KVO version='4.5'><Sheet type='layout'/></KVO>", "This File is not supported!"},
        {"<KVO version='inf'/>", "This File is not supported!"},
        {"<KVO version='4'><Sheet></KVO>", "Error: Could not set XML Content"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.xml);
        const QString path = writeLayout(c.xml);
        // A neighbour carrying the layout's name prefix is part of the listing, so a refused read
        // or save that touched it would show up.
        writeFile(QFileInfo(path).absolutePath() + "/L_layout.png", "png");
        const QStringList before = kvtest::treeListing(QFileInfo(path).absolutePath());
        KvoFileHandler h;
        kvtest::LogCapture log;
        EXPECT_FALSE(h.readKVOXMLFile(path));
        EXPECT_TRUE(log.contains(c.message)) << log.text().toStdString();
        // A refused read also blocks saving, to a given path as well as to its own. Otherwise the
        // handler could replace a file it did not understand with its own content.
        EXPECT_FALSE(h.save(path));
        EXPECT_FALSE(h.save(QString()));
        EXPECT_EQ(kvtest::treeListing(QFileInfo(path).absolutePath()), before);
    }
    // An unsupported file keeps its version and its path.
    const QString path = writeLayout("<KVO version='4.5'/>");
    KvoFileHandler h;
    EXPECT_FALSE(h.readKVOXMLFile(path));
    EXPECT_EQ(h.getVersion(), 4.5);
    EXPECT_EQ(h.getFilePath(), path);

    EXPECT_FALSE(h.readKVOXMLFile(QString()));
    EXPECT_FALSE(h.readKVOXMLFile(path + ".missing"));
}

TEST(KvoFileHandler, SkeletonOfAnEmptyPath)
{
    // A new handler holds a minimal document: version 4 and a Project with its creation time, but
    // no sheet. Reading a file without sheets differs, as that adds one.
    KvoFileHandler h;
    const QDomElement root = h.getDom().documentElement();
    EXPECT_EQ(root.tagName(), "KVO");
    EXPECT_EQ(root.attribute("version"), "4");
    EXPECT_EQ(h.getVersion(), 4.0);
    EXPECT_FALSE(root.firstChildElement("Project").firstChildElement("Created").text().isEmpty());
    EXPECT_EQ(h.getSheetCount(), 0);
    EXPECT_EQ(h.getTileFilePath(0, false), QString());
    EXPECT_TRUE(h.annoElements.isEmpty());
    EXPECT_EQ(h.getProjectFilePath(false), QString());

    // Constructing with a path reads it; a refused file keeps its content.
    KvoFileHandler plan(layoutsDir() + "/Plan.kvo");
    EXPECT_EQ(plan.getSheetCount(), 1);
    EXPECT_EQ(plan.getTileWidth(), 10.0);
    // The constructor returns no result. After broken XML the version is 4 and there is no sheet,
    // exactly as in a fresh handler, so a caller who needs to know uses readKVOXMLFile.
    KvoFileHandler broken(writeLayout("<KVO version='4'>"));
    EXPECT_EQ(broken.getVersion(), 4.0);
    EXPECT_EQ(broken.getSheetCount(), 0);
    KvoFileHandler newer(writeLayout("<KVO version='4.5'><Sheet/></KVO>"));
    EXPECT_EQ(newer.getVersion(), 4.5);
    // The refused document took the place of the initial one instead of being added to it, so
    // there is a single root.
    EXPECT_EQ(newer.getDom().elementsByTagName("KVO").size(), 1);
}

TEST(KvoFileHandler, SelectingSheets)
{
    KvoFileHandler h;
    ASSERT_TRUE(h.readKVOXMLFile(writeLayout(sheetsXml(
        "<Sheet type='layout' projection='top'/><Sheet type=' Reflectivity ' projection='FRONT '/>"
        "<Sheet type='elevation' projection='sideways'/>"))));
    // Kind and projection are matched after trimming and without regard to case: " Reflectivity "
    // reads as 2 and "FRONT " as 16.
    EXPECT_EQ(h.getSheetCount(), 3);
    EXPECT_EQ(h.getLayoutType(), 1u);

    EXPECT_TRUE(h.setActiveSheetType(256));
    EXPECT_EQ(h.getLayoutType(), 256u);
    // "sideways" is no known projection and reads as 0; the sheet can be used all the same.
    EXPECT_EQ(h.getProjection(), 0);
    EXPECT_FALSE(h.setActiveSheetType(8));
    EXPECT_EQ(h.getLayoutType(), 256u); // the last sheet tried stays active

    ASSERT_TRUE(h.setActiveSheet(1));
    EXPECT_EQ(h.getLayoutType(), 2u);
    EXPECT_EQ(h.getProjection(), 16);
    // The question is answered by trying sheets, which moves the active one, so the handler has to
    // restore it afterwards.
    EXPECT_TRUE(h.isSheetTypeAvailable(256));
    EXPECT_FALSE(h.isSheetTypeAvailable(8));
    EXPECT_EQ(h.getLayoutType(), 2u); // selected again

    // With three sheets, 0 to 2 select, 3 appends and 4 is refused. A refused index leaves the
    // active sheet as it was.
    EXPECT_FALSE(h.setActiveSheet(-1));
    EXPECT_FALSE(h.setActiveSheet(4));
    EXPECT_EQ(h.getLayoutType(), 2u);
    EXPECT_TRUE(h.setActiveSheet(3)); // just past the end: a new sheet
    EXPECT_EQ(h.getSheetCount(), 4);
    EXPECT_EQ(h.getLayoutType(), 0u);
    // A new sheet has the projection "custom", which reads as 64.
    EXPECT_EQ(h.getProjection(), 64);
    expectMat(h.getProjectionMatrix(), cv::Mat_<double>::eye(4, 4));
}

TEST(KvoFileHandler, NewSheetContent)
{
    KvoFileHandler h;
    const QDomElement sheet = h.createSheet(2);
    // The sheet belongs to the document but hangs nowhere in it, so it counts as a sheet only once
    // the caller appends it.
    EXPECT_TRUE(sheet.parentNode().isNull());
    // Attribute order is not kept by the DOM; tags, order of children and values are.
    const auto attrs = [](const QDomElement &e) {
        // Sorting makes the text comparable, for instance "id=2 projection=custom type=unknown
        // unit=m".
        QStringList out;
        const QDomNamedNodeMap map = e.attributes();
        for (int i = 0; i < map.count(); ++i) {
            out << map.item(i).nodeName() + "=" + map.item(i).nodeValue();
        }
        out.sort();
        return out.join(' ');
    };
    EXPECT_EQ(sheet.tagName(), "Sheet");
    EXPECT_EQ(attrs(sheet), "id=2 projection=custom type=unknown unit=m");
    QStringList children;
    for (QDomElement c = sheet.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        children << c.tagName() + "[" + attrs(c) + "]" + c.text();
    }
    const QString identity = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
    // Width and resolution are both 0 here, so a pixel count of width / resolution has no meaning
    // until they are set.
    EXPECT_EQ(children.join('\n'), QStringList({"Size[u=0 v=0]", "ProjectionMatrix[cols=4 rows=4 type=double]" + identity,
                                                "AdditionalTileProjectionMatrix[cols=4 rows=4 type=double]" + identity,
                                                "TileGeometry[maxvalue=0 minvalue=0 resolution=0 width=0]",
                                                "ScanGeometry[high=0 low=0 range=0]"})
                                       .join('\n'));
}

TEST(KvoFileHandler, SheetDefaultsAndKinds)
{
    // A file without sheets gets a new one, which no kind selects.
    KvoFileHandler empty;
    ASSERT_TRUE(empty.readKVOXMLFile(writeLayout(sheetsXml(""))));
    EXPECT_EQ(empty.getSheetCount(), 1);
    // The added sheet is of type "unknown", which reads as kind 0, so asking for kind 1 does not
    // find it.
    EXPECT_FALSE(empty.setActiveSheetType(1));

    KvoFileHandler h;
    ASSERT_TRUE(h.readKVOXMLFile(writeLayout(sheetsXml("<Sheet/><Sheet type='unknown'/>"))));
    // A missing type counts as kind 1, but a written "unknown" as kind 0, which the second sheet
    // shows at the end of this test.
    EXPECT_EQ(h.getLayoutType(), 1u); // no type: a layout sheet
    // Starting at -1 shows that the call really writes 0 when the sheet has no Size.
    int u = -1, v = -1;
    h.getTileSize(u, v);
    EXPECT_EQ(u, 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(h.getTileWidth(), 0.0);
    EXPECT_EQ(h.getBackColor(true), QColor(0, 0, 0, 255));
    float intensity = -1, color = -1;
    h.getMixing(intensity, color);
    EXPECT_EQ(intensity, 0.0f);
    EXPECT_EQ(color, 0.0f);
    EXPECT_EQ(h.getImageBitDepth(), 0);
    // The two matrices differ when absent: the additional one defaults to the identity, while the
    // projection matrix comes back empty with a log message. Callers have to test the latter
    // before multiplying.
    expectMat(h.getAdditionalTileProjectionMatrix(), cv::Mat_<double>::eye(4, 4));
    {
        kvtest::LogCapture log;
        EXPECT_TRUE(h.getProjectionMatrix().empty());
        EXPECT_TRUE(log.contains(" NULL ELEMENT "));
    }
    ASSERT_TRUE(h.setActiveSheet(1));
    EXPECT_EQ(h.getLayoutType(), 0u);
}

TEST(KvoFileHandler, BackgroundColourAlpha)
{
    KvoFileHandler h;
    ASSERT_TRUE(h.readKVOXMLFile(writeLayout(sheetsXml(
        "<Sheet><TileColorSettings backcolor='#80FF0000' mixcolor='0.25'/></Sheet>"
        "<Sheet><TileColorSettings/></Sheet><Sheet><TileColorSettings backcolor='no colour'/></Sheet>"))));
    // The text is in the order alpha, red, green, blue, so 80 is an alpha of 128. Passing false
    // returns the colour opaque, passing true with its alpha.
    EXPECT_EQ(h.getBackColor(false), QColor(255, 0, 0, 255));
    EXPECT_EQ(h.getBackColor(true), QColor(255, 0, 0, 128));
    float intensity = -1, color = -1;
    h.getMixing(intensity, color);
    // The two shares are independent: an absent one reads as 0 and is not derived from the other.
    EXPECT_EQ(intensity, 0.0f);
    EXPECT_EQ(color, 0.25f);
    auto section = h.getBaseSection();
    ASSERT_TRUE(section);
    EXPECT_EQ(section->getBackground(), QColor(255, 0, 0, 128)); // alpha as stored
    EXPECT_EQ(section->getMixColor(), 0.25);

    ASSERT_TRUE(h.setActiveSheet(1));
    // A missing colour and an unreadable one both give opaque black, never a transparent or
    // invalid colour.
    EXPECT_EQ(h.getBackColor(true), QColor(0, 0, 0, 255));
    ASSERT_TRUE(h.setActiveSheet(2));
    EXPECT_EQ(h.getBackColor(true), QColor(0, 0, 0, 255));
}

TEST(KvoFileHandler, LayoutElementOfTheFile)
{
    const QString path = layoutsDir() + "/Plan.kvo";
    KvoFileHandler h;
    ASSERT_TRUE(h.readKVOXMLFile(path));
    const std::shared_ptr<ElementBaseSection> s = h.getBaseSection();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getType(), 1008);
    // The sheet's projection and matrix go into the view properties. The element's own projection
    // matrix stays the identity, as checked further down.
    EXPECT_EQ(s->getViewProjection(), 1);
    expectMat(s->getViewMatrix(), h.getProjectionMatrix());
    // The element points back at the layout file it was made from.
    EXPECT_EQ(s->getOutputFile(), path);
    EXPECT_FALSE(s->isActive());
    EXPECT_FALSE(s->isSelected());
    EXPECT_EQ(s->getProcessStatus(), 2);
    EXPECT_TRUE(s->isProcessable());
    EXPECT_EQ(s->getRangeMax(), 50.0);
    EXPECT_EQ(s->getTileRes(), 0.005);
    EXPECT_EQ(s->getImgTileSize(), 10.0);
    EXPECT_EQ(s->getBackground(), QColor(255, 255, 255, 255));
    EXPECT_EQ(s->getMixRefl(), 0.5);
    EXPECT_EQ(s->getMixColor(), 0.0);
    EXPECT_EQ(s->getProjection(), 1);
    expectMat(s->getLivesProjM(), cv::Mat_<double>::eye(4, 4));
    // The layout element is handed out separately. In annoElements it would be treated as an
    // annotation, and save writes that list into the file.
    EXPECT_FALSE(h.annoElements.contains(std::static_pointer_cast<Element>(s)));
}

TEST(KvoFileHandler, ProjectReference)
{
    // The layout lies one folder below dir, so "../Hall.qvp" has to resolve to dir + "/Hall.qvp",
    // independent of the working directory.
    const QString dir = kvtest::makeTempDir("prj");
    const QString path = dir + "/Layouts/L.kvo";
    // Without a flag a reference counts as relative, and the flag is trimmed and read without
    // regard to case. The type is stricter: "QVP" does not match "qvp" and yields no project.
    const struct {
        const char *filePath;
        QString expected;
    } cases[] = {
        {"<FilePath type='qvp'> ../Hall.qvp </FilePath>", dir + "/Hall.qvp"},
        {"<FilePath type='qvp' relative=' TRUE '>../Hall.qvp</FilePath>", dir + "/Hall.qvp"},
        {"<FilePath type='qvp' relative='false'>/nonexistent-kv/Hall.qvp</FilePath>", "/nonexistent-kv/Hall.qvp"},
        {"<FilePath type='QVP'>../Hall.qvp</FilePath>", QString()},
        {"<FilePath type='kvo'>../Hall.qvp</FilePath>", QString()},
        {"<Other/>", QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filePath);
        writeFile(path, "<KVO version='4'><Project>" + QByteArray(c.filePath) + "</Project></KVO>");
        KvoFileHandler h;
        ASSERT_TRUE(h.readKVOXMLFile(path));
        EXPECT_EQ(h.getProjectFilePath(false), c.expected);
    }

    writeFile(path, "<KVO version='4'><Project><FilePath type='qvp'>../Hall.qvp</FilePath></Project></KVO>");
    KvoFileHandler h;
    ASSERT_TRUE(h.readKVOXMLFile(path));
    // The comparison ignores case, on a file system that tells the two names apart as well.
    EXPECT_TRUE(h.isPartOfProject(dir + "/HALL.QVP"));
    {
        kvtest::LogCapture log;
        QString windows = dir + "\\Hall.qvp";
        // Separators are not unified: the same path with a backslash counts as another project,
        // and the log gives both texts.
        EXPECT_FALSE(h.isPartOfProject(windows));
        EXPECT_TRUE(log.contains("*Not part of project*"));
        EXPECT_TRUE(log.contains("PrjPath: " + windows));
        EXPECT_TRUE(log.contains("KvoPath: " + dir + "/Hall.qvp"));
    }

    // A project renamed: the reference is replaced, stored relative.
    h.setProjectFilePath(dir + "/New.qvp", true);
    const QDomElement project = h.getDom().documentElement().firstChildElement("Project");
    // A second FilePath would leave two answers to which project the layout belongs to.
    EXPECT_EQ(project.elementsByTagName("FilePath").size(), 1);
    EXPECT_EQ(project.firstChildElement("FilePath").text(), "../New.qvp");
    EXPECT_EQ(h.getProjectFilePath(false), dir + "/New.qvp");
    EXPECT_EQ(h.getProjectFilePath(true), "../New.qvp");
    h.setProjectFilePath("/elsewhere/X.qvp", false);
    // project is still the live element, so it shows the second call without being fetched again.
    EXPECT_EQ(project.firstChildElement("FilePath").text(), "/elsewhere/X.qvp");

    // Without a Project element one is made.
    KvoFileHandler bare;
    // getDom() shares its content with the handler, so this removes the Project element from the
    // handler's own document.
    bare.getDom().documentElement().removeChild(bare.getDom().documentElement().firstChildElement("Project"));
    bare.setProjectFilePath("/p/A.qvp", false);
    EXPECT_EQ(bare.getProjectFilePath(false), "/p/A.qvp");

    // Only the last extension is cut, "Plan.v2.kvo" becoming "Plan.v2", and the result ends in a
    // slash so that a file name can be appended.
    EXPECT_EQ(KvoFileHandler::deriveFilePath("/p/Layouts/Plan.v2.kvo", true), "./Plan.v2_results/");
    EXPECT_EQ(KvoFileHandler::deriveFilePath("/p/Layouts/Plan.v2.kvo", false), "/p/Layouts/Plan.v2_results/");
}

TEST(KvoFileHandler, ScanSourcesAndRelativeFlag)
{
    // Sources are collected in document order, also from inside a Group. A path that is already
    // absolute stays as it is even when flagged relative, and backslashes become slashes, as in
    // the last entry.
    const QString path = writeLayout("<KVO version='4'><ScanSource>"
                                     "<SourceFile>a.e57</SourceFile>"
                                     "<Group><SourceFile relative='1'>sub/b.e57</SourceFile></Group>"
                                     "<SourceFile relative=' TRUE '>c.e57</SourceFile>"
                                     "<SourceFile relative='yes'>/nonexistent-kv/d.e57</SourceFile>"
                                     "<SourceFile relative='false'>C:\\scans\\e.e57</SourceFile>"
                                     "</ScanSource></KVO>");
    const QString dir = QFileInfo(path).absolutePath();
    KvoFileHandler h;
    ASSERT_TRUE(h.readKVOXMLFile(path));
    EXPECT_EQ(h.getScanSources(), QStringList({dir + "/a.e57", dir + "/sub/b.e57", dir + "/c.e57", "/nonexistent-kv/d.e57",
                                               "C:/scans/e.e57"}));
}

TEST(KvoFileHandler, WindowsPathsResolveOnThisFileSystem)
{
    const QString dir = kvtest::makeTempDir("win");
    // The files have to exist in this exact spelling, because the references below differ in case
    // and separators and get the real spelling from the disk.
    writeFile(dir + "/Site.qvp", "<QVP/>");
    writeFile(dir + "/Layouts/tiles/t0.png", "png");
    writeFile(dir + "/Layouts/Preview/thumb.jpg", "jpg");
    const QString path = dir + "/Layouts/Plan.kvo";
    writeFile(path, "<KVO version='4'><Project><FilePath type='qvp'>..\\SITE.QVP</FilePath></Project>"
                    "<Sheet><Thumbnail>preview\\Thumb.JPG</Thumbnail><Size u='1' v='1'/>"
                    "<Tile id='0'><FilePath>Tiles\\T0.PNG</FilePath></Tile></Sheet></KVO>");
    KvoFileHandler h;
    // The layout path itself may come from a Windows project file.
    ASSERT_TRUE(h.readKVOXMLFile(dir + "\\layouts\\plan.KVO"));
    // The path is reported as it is on disk, not as it was passed, so later relative references
    // build on a folder that exists.
    EXPECT_EQ(h.getFilePath(), path);
    EXPECT_EQ(h.getProjectFilePath(false), dir + "/Site.qvp");
    EXPECT_EQ(h.getTileFilePath(0, true), dir + "/Layouts/tiles/t0.png");
    EXPECT_EQ(h.getThumbnail(true), dir + "/Layouts/Preview/thumb.jpg");
    // The relative form is the text stored in the file, neither resolved nor respelled.
    EXPECT_EQ(h.getThumbnail(false), "preview\\Thumb.JPG");
}

TEST(KvoFileHandler, TileLookups)
{
    KvoFileHandler h;
    ASSERT_TRUE(h.readKVOXMLFile(writeLayout(sheetsXml(
        "<Sheet><Size u='2' v='2'/>"
        "<ProjectionMatrix rows='4' cols='4'>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</ProjectionMatrix>"
        "<TileGeometry width='10'/>"
        "<Tile id='0'><CornerLeftBottom>1 1</CornerLeftBottom><FilePath>old.png</FilePath></Tile>"
        "<Group><Tile id='0'><CornerLeftBottom>5 6</CornerLeftBottom><CornerRightBottom>15 6</CornerRightBottom>"
        "<CornerLeftUpper>5 16</CornerLeftUpper><CornerRightUpper>15 16</CornerRightUpper>"
        "<Sub><FilePath>  new.png  </FilePath></Sub></Tile></Group>"
        "<Tile id=''><CornerLeftBottom>9 9 9</CornerLeftBottom></Tile>"
        "<Tile id='1'><CornerLeftBottom>0 0 0</CornerLeftBottom><CornerRightBottom>10 0</CornerRightBottom>"
        "<FilePath>  </FilePath></Tile>"
        "<Tile id='2'><CornerLeftBottom>0 0 0 1 7</CornerLeftBottom></Tile>"
        "<Tile id='3'><CornerLeftBottom>1 2 3</CornerLeftBottom><CornerRightUpper>4 5 6</CornerRightUpper></Tile>"
        "</Sheet>"))));
    // Tile id "" reads as 0 and, coming last, is the tile of id 0.
    cv::Mat_<double> lb, ru, lu, rb;
    ASSERT_TRUE(h.getTileCorners(0, lb, ru, lu, rb));
    expectMat(lb, pt(9, 9, 9));
    // The last tile of id 0 has no FilePath, and the paths of the earlier two are not used in its
    // place.
    EXPECT_EQ(h.getTileFilePath(0, false), QString());

    // Corners with different or too many values are outside the format.
    kvtest::LogCapture log;
    // Tile 1 has corners of three and of two values, tile 2 has one of five. A corner may hold two
    // or three, but the corners of one tile have to agree.
    EXPECT_FALSE(h.getTileCorners(1, lb, ru, lu, rb));
    EXPECT_FALSE(h.getTileCorners(2, lb, ru, lu, rb));
    // The motion has no failure result: a tile without usable corners gets the identity, which
    // looks like a tile at the origin. Callers who need the difference ask getTileCorners.
    expectMat(h.getTileMotion(1), cv::Mat_<double>::eye(4, 4));
    EXPECT_EQ(h.getTileFilePath(1, true), QString()); // blank: never resolved

    // Missing corners stand for the origin.
    ASSERT_TRUE(h.getTileCorners(3, lb, ru, lu, rb));
    expectMat(lb, pt(1, 2, 3));
    expectMat(ru, pt(4, 5, 6));
    expectMat(lu, pt(0, 0, 0));
    expectMat(rb, pt(0, 0, 0));

    // Unknown ids leave the outputs alone.
    cv::Mat_<double> untouched = pt(7, 7);
    EXPECT_FALSE(h.getTileCorners(9, untouched, ru, lu, rb));
    EXPECT_FALSE(h.getTileExtent(9, untouched, ru));
    // Still (7, 7) after both failed calls, so a caller may preset a default.
    expectMat(untouched, pt(7, 7));
    {
        kvtest::LogCapture missing;
        expectMat(h.getTileMotion(9), cv::Mat_<double>::eye(4, 4));
        EXPECT_TRUE(missing.contains(" Tile not existant for index = 9"));
    }

    // The index is the first argument times v plus the second: with v = 2, (1, 0) gives 2 and (0,
    // 1) gives 1. Ids thus run through one column before the next.
    EXPECT_EQ(h.getTileIndex(1, 0), 2);
    EXPECT_EQ(h.getTileIndex(0, 1), 1);
    EXPECT_EQ(h.getTileIndex(1, 1), 3);
}

TEST(KvoFileHandler, TileRangesOfTheWorkedExample)
{
    KvoFileHandler h;
    ASSERT_TRUE(h.readKVOXMLFile(layoutsDir() + "/Plan.kvo"));
    // With u = 2 and v = 1, (1, 0) gives 1, which shows that the factor is v and not u.
    EXPECT_EQ(h.getTileIndex(1, 0), 1);

    // x from 105 to 115 touches columns 10 and 11. y from 195 to 225 reaches beyond the grid on
    // both sides and is cut to its single row 20.
    QRectF rect(105, 195, 10, 30);
    EXPECT_EQ(selection(h, rect), std::vector<int>({10, 20, 11, 20}));
    QRectF flipped(115, 195, -10, 30);
    EXPECT_EQ(selection(h, flipped), std::vector<int>({10, 20, 11, 20}));
    EXPECT_EQ(flipped, QRectF(105, 195, 10, 30)); // normalised in place
    QRectF outside(500, 500, 10, 10);
    const std::vector<int> empty = selection(h, outside);
    // First lies above last, so a loop from first to last does nothing without a special check.
    EXPECT_GT(empty[0], empty[2]);
    EXPECT_GT(empty[1], empty[3]);
}

TEST(KvoFileHandler, EmptyGridSaturatesRange)
{
    const struct {
        const char *sheet;
    } cases[] = {
        {"<Sheet><Size u='0' v='0'/><ProjectionMatrix rows='4' cols='4'>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"
         "</ProjectionMatrix><TileGeometry width='10'/><Tile id='0'><CornerLeftBottom>0 0</CornerLeftBottom>"
         "<CornerRightUpper>10 10</CornerRightUpper></Tile></Sheet>"},
        // The only tile's id lies outside 0 .. u*v - 1.
        {"<Sheet><Size u='1' v='1'/><ProjectionMatrix rows='4' cols='4'>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"
         "</ProjectionMatrix><TileGeometry width='10'/><Tile id='1'><CornerLeftBottom>0 0</CornerLeftBottom>"
         "<CornerRightUpper>10 10</CornerRightUpper></Tile></Sheet>"},
        // No projection matrix: no extent.
        {"<Sheet><Size u='1' v='1'/><TileGeometry width='10'/><Tile id='0'><CornerLeftBottom>0 0</CornerLeftBottom>"
         "<CornerRightUpper>10 10</CornerRightUpper></Tile></Sheet>"},
        // Tile width 0.
        {"<Sheet><Size u='1' v='1'/><ProjectionMatrix rows='4' cols='4'>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"
         "</ProjectionMatrix><TileGeometry width='0'/><Tile id='0'><CornerLeftBottom>0 0</CornerLeftBottom>"
         "<CornerRightUpper>10 10</CornerRightUpper></Tile></Sheet>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sheet);
        KvoFileHandler h;
        ASSERT_TRUE(h.readKVOXMLFile(writeLayout(sheetsXml(c.sheet))));
        // Unlike a selection outside the grid, the four bounds are equal here, so an inclusive
        // loop would run once with kSat as its index. Callers have to test for it.
        EXPECT_EQ(range(h), std::vector<int>({kSat, kSat, kSat, kSat}));
    }
}

TEST(KvoFileHandler, AnnotationElements)
{
    const QString path = writeLayout(
        "<KVO version='4'><Sheet type='layout' projection='front'>"
        "<ProjectionMatrix rows='4' cols='4'>1 0 0 5 0 1 0 6 0 0 1 0 0 0 0 1</ProjectionMatrix></Sheet>"
        "<Annotation>"
        "<Element type=' Ticket ' name='outer' uuid='{00000000-0000-4000-8000-000000000001}'>"
        "<Element type='ticket' name='inner' uuid='{00000000-0000-4000-8000-000000000002}'/></Element>"
        "<Element type='nosuchkind' name='x'/>"
        "<Element type='layout' name='sheet'/>"
        "<Group><Element type='TICKET' name='deep' uuid='{00000000-0000-4000-8000-000000000003}'/></Group>"
        "</Annotation></KVO>");
    KvoFileHandler h;
    // Created before reading, because annotations are parsed, and the refused ones reported,
    // inside readKVOXMLFile.
    kvtest::LogCapture log;
    ASSERT_TRUE(h.readKVOXMLFile(path));
    QStringList names;
    // Nested elements are listed flat and in document order, "inner" right after the "outer" that
    // holds it. The kind is matched after trimming and without regard to case.
    for (const auto &e : h.annoElements) {
        names << e->getName();
        EXPECT_EQ(e->getType(), 1051);
        // 16 is the sheet's "front". Projection and matrix come from the sheet, as the elements
        // themselves store neither.
        EXPECT_EQ(e->getProjection(), 16);
        expectMat(e->getLivesProjM(), h.getProjectionMatrix());
    }
    EXPECT_EQ(names, QStringList({"outer", "inner", "deep"}));
    EXPECT_TRUE(log.contains(" No Element definition available: nosuchkind"));
    // A layout node without its Process and Geometry parts is refused.
    EXPECT_TRUE(log.contains(" Error parsing Element Type: 1008"));

    // Without an Annotation element nothing changes.
    KvoFileHandler none;
    ASSERT_TRUE(none.readKVOXMLFile(writeLayout(sheetsXml("<Sheet/>"))));
    // Copies pointers, so both handlers now hold the same elements. A failed parse has to leave
    // this list as it is instead of emptying it.
    none.annoElements = h.annoElements;
    EXPECT_FALSE(none.parseAnnoElements());
    EXPECT_EQ(none.annoElements.size(), 3);
    // As the elements are shared, clearing their links is left to h alone.
    none.setAutoClearRelations(false);
}

TEST(KvoFileHandler, SetViewProjectionReachesDescendants)
{
    KvoFileHandler h;
    ASSERT_TRUE(h.readKVOXMLFile(layoutsDir() + "/Plan.kvo"));
    auto factory = ElementFactory::getInstance();
    // The factory takes either a type number or the type name used in the files.
    std::shared_ptr<Element> top = factory->createElement(1001);
    std::shared_ptr<Element> child = factory->createElement("ticket");
    std::shared_ptr<Element> grandChild = factory->createElement("ticket");
    top->addChild(child);
    child->addChild(grandChild);
    h.setViewProjection(top);
    // The call is made for top alone, so the other two can only have been reached through the
    // child links.
    for (const auto &e : {top, child, grandChild}) {
        EXPECT_EQ(e->getProjection(), 1);
        expectMat(e->getLivesProjM(), h.getProjectionMatrix());
    }
    // These elements were never put into annoElements, so the destructor of h does not touch their
    // links and the test undoes them itself.
    child->removeChild(grandChild);
    top->removeChild(child);
}

TEST(KvoFileHandler, RemoveDuplicateElementsKeepsLastOfEachUuid)
{
    auto factory = ElementFactory::getInstance();
    auto a1 = factory->createElement("ticket");
    auto b = factory->createElement("ticket");
    auto a2 = factory->createElement("ticket");
    // Two separate objects with one identifier, as when an element is read again after a change.
    a2->setUuid(a1->getUuid());
    KvoFileHandler h;
    h.annoElements = {a1, b, a2};
    EXPECT_EQ(h.removeDuplicateElements(), 1);
    // Compares pointers, so it shows which object stayed: a1 went although it came first, and the
    // order of the rest is kept.
    EXPECT_EQ(h.annoElements, (QList<std::shared_ptr<Element>>{b, a2}));
    EXPECT_EQ(h.removeDuplicateElements(), 0);
}

TEST(KvoFileHandler, DestructorClearsDescendantLinksWhenAsked)
{
    auto factory = ElementFactory::getInstance();
    for (bool autoClear : {true, false}) {
        auto top = factory->createElement("ticket");
        auto child = factory->createElement("ticket");
        auto grandChild = factory->createElement("ticket");
        top->addChild(child);
        child->addChild(grandChild);
        {
            // The inner block ends the handler's life before the checks, since the destructor does
            // the work under test.
            KvoFileHandler h;
            EXPECT_TRUE(h.isAutoClearRelations());
            h.setAutoClearRelations(autoClear);
            h.annoElements.append(top);
        }
        // The annotation element itself keeps its links.
        EXPECT_EQ(top->getChildList().size(), 1);
        // With clearing on, child loses its links in both directions while top still lists it, so
        // the link between them is left one-sided.
        EXPECT_EQ(child->getParentList().isEmpty(), autoClear);
        EXPECT_EQ(child->getChildList().isEmpty(), autoClear);
        EXPECT_EQ(grandChild->getParentList().isEmpty(), autoClear);
        for (const auto &e : {top, child, grandChild}) {
            // Brings both rounds to the same end; in the round without clearing, parents and
            // children still refer to each other here.
            e->clearRelations();
        }
    }
}

// Files of layouts whose names hold wildcard characters: removing one layout
// takes exactly its own files.
TEST(KvoFileHandler, RemoveLayoutMatchesExactPrefixOnly)
{
    const QString dir = kvtest::makeTempDir("rm");
    const QStringList ownStar = {"A*.kvo", "A*_layout.png", "A*_delta.tif", "A*_indexed.", "A*_results/x.dwg",
                                 "A*_results/sub/y.png", "A*_info/z.txt"};
    const QStringList ownBracket = {"A[1].kvo", "A[1]_layout.png", "A[1]_color.jpg", "A[1]_info/i.txt"};
    // Names that a looser match would take: as wildcards, "A*" also fits "AB_layout.png" and
    // "A[1]" fits "A1_layout.png". The rest differ in case, in a longer suffix or in a suffix that
    // is not a layout's.
    const QStringList others = {"A.kvo",           "A_layout.png",    "AB_layout.png",  "Ax_layout.png",
                                "A1_layout.png",   "A1_shading.png",  "A*_layoutx.png", "A*_notes.txt",
                                "a*_layout.png",   "A1_results/k.txt", "Ab_info/j.txt", "A*x_layout.png"};
    for (const QString &f : ownStar + ownBracket + others) {
        writeFile(dir + "/" + f, f.toUtf8());
    }
    QStringList expected;
    for (const QString &f : others) {
        expected << f;
    }

    EXPECT_TRUE(KvoFileHandler::removeKVOProject(dir + "/A*.kvo", true));
    EXPECT_TRUE(KvoFileHandler::removeKVOProject(dir + "/A[1].kvo", true));
    QStringList left;
    for (const QString &line : kvtest::treeListing(dir)) {
        // A listing line starts with the entry's name, and none of the names used here holds a
        // space, so the first field is the whole name.
        left << line.section(' ', 0, 0);
    }
    QStringList expectedEntries = expected;
    // The listing has lines for folders too, and the two folders of other layouts must remain
    // along with their files.
    expectedEntries << "A1_results" << "Ab_info";
    expectedEntries.sort();
    EXPECT_EQ(left, expectedEntries);
}

TEST(KvoFileHandler, RemoveLayoutStaysInsideItsFolder)
{
    const QString dir = kvtest::makeTempDir("rm");
    const QString outside = kvtest::makeTempDir("outside");
    writeFile(outside + "/keep.txt", "keep");
    writeFile(dir + "/L.kvo", "<KVO/>");
    // The names match the layout's own files, but they are links. Removal has to take the link and
    // not follow it, or it would empty a folder elsewhere.
    ASSERT_TRUE(QFile::link(outside, dir + "/L_results"));
    ASSERT_TRUE(QFile::link(outside + "/keep.txt", dir + "/L_layout.png"));
    EXPECT_TRUE(KvoFileHandler::removeKVOProject(dir + "/L.kvo", true));
    EXPECT_TRUE(kvtest::treeListing(dir).isEmpty()) << kvtest::treeListing(dir).join('\n').toStdString();
    // keep.txt is still there, although both a folder link and a file link led to it.
    EXPECT_EQ(kvtest::treeListing(outside).size(), 1);

    // Only layout files name a set of layout files.
    writeFile(dir + "/Hall.qvp", "<QVP/>");
    writeFile(dir + "/Hall_layout.png", "png");
    writeFile(dir + "/Hall_results/r.txt", "r");
    const QStringList before = kvtest::treeListing(dir);
    // Each of these is refused before anything is deleted: a wrong extension, an empty base name,
    // a folder and an empty path. An empty base name would otherwise leave a prefix that fits
    // names like "_layout.png" of no layout.
    for (const QString &p : {dir + "/Hall.qvp", dir + "/.kvo", dir + "/Hall_results", QString()}) {
        kvtest::LogCapture log;
        EXPECT_FALSE(KvoFileHandler::removeKVOProject(p, true)) << p.toStdString();
    }
    EXPECT_EQ(kvtest::treeListing(dir), before);
}

TEST(KvoFileHandler, RemoveLayoutWithoutFoldersEmptiesThem)
{
    const QString dir = kvtest::makeTempDir("rm");
    writeFile(dir + "/L.kvo", "<KVO/>");
    writeFile(dir + "/L_results/a/b.txt", "b");
    writeFile(dir + "/L_info/c.txt", "c");
    EXPECT_TRUE(KvoFileHandler::removeKVOProject(dir + "/L.kvo", false));
    // With false, the two result folders remain but are emptied completely, including the
    // subfolder "a".
    EXPECT_EQ(kvtest::treeListing(dir), QStringList({"L_info", "L_results"}));
}

TEST(KvoFileHandler, DeeplyNestedLayoutIsRefused)
{
    // 30,000 levels are well-formed XML, but handling them by recursion could exhaust the stack.
    // The file is refused with the same message as broken XML.
    const QString path = writeLayout(kvtest::nestedXml("<KVO version='4'><Annotation>", "</Annotation></KVO>", 30000));
    KvoFileHandler h;
    kvtest::LogCapture log;
    EXPECT_FALSE(h.readKVOXMLFile(path));
    // The log is cut to 400 characters, as it could quote much of the huge document when the test
    // fails.
    EXPECT_TRUE(log.contains("Error: Could not set XML Content")) << log.text().left(400).toStdString();
}

namespace {

// A layout with one sheet and its tile, the four kinds of sheet annotation
// and a node of a kind this edition does not know.
const QByteArray kAnnotatedLayout =
    "<?xml version='1.0' encoding='utf-8'?>"
    "<KVO version='4'><Project><FilePath type='qvp' relative='true'>../Site.qvp</FilePath></Project>"
    "<Sheet id='0' type='layout' projection='front' unit='m'><Size u='1' v='1'/>"
    "<ProjectionMatrix rows='4' cols='4' type='double'>1 0 0 5 0 1 0 6 0 0 1 0 0 0 0 1</ProjectionMatrix>"
    "<TileGeometry width='10' resolution='0.01' minvalue='0' maxvalue='1'/>"
    "<Tile id='0'><FilePath relative='true'>tiles/t0.png</FilePath></Tile></Sheet>"
    "<Annotation>"
    "<Element type='dist' name='D' uuid='{00000000-0000-4000-8000-0000000000d1}'>"
    "<Color linecolor='#ff00ff00'/><Point2d x='1.5' y='2'/><Point2d x='4.5' y='6'/>"
    "<Font family='Sans' pointsize='9'/></Element>"
    "<Element type='text' name='T' uuid='{00000000-0000-4000-8000-0000000000d2}'>"
    "<Point2d x='3' y='4'/><Text color='#ff0000' angle='30'>Door &amp; frame</Text>"
    "<Font family='Sans' pointsize='12'/></Element>"
    "<Element type='area' name='A' uuid='{00000000-0000-4000-8000-0000000000d3}'>"
    "<Color areacolor='#800000ff'/><Point2d x='0' y='0'/><Point2d x='2' y='0'/><Point2d x='2' y='3'/>"
    "<Font family='Sans' pointsize='8'/></Element>"
    "<Element type='point' name='P' number='7' uuid='{00000000-0000-4000-8000-0000000000d4}'>"
    "<Point3d>1 2 3.25</Point3d></Element>"
    "<Element type='futurekind' name='F'><Detail value='kept'/></Element>"
    "</Annotation></KVO>";

// A node as XML with its attributes in a fixed order (a DOM lists them in
// the order of its hash table, which differs between two reads of a file).
QString nodeText(const QDomNode &node)
{
    QDomDocument document;
    // importNode makes a deep copy. Appending the node itself would move it out of the document
    // under test.
    document.appendChild(document.importNode(node, true));
    return QString::fromUtf8(qvdefs::orderedXml(document, 0));
}

QString elementXml(const std::shared_ptr<Element> &element)
{
    // The element needs a document to create its nodes in; a throwaway one keeps the handler's
    // document unchanged.
    QDomDocument document;
    return nodeText(element->toDomElement(document, QString()));
}

QStringList annotationXml(const KvoFileHandler &h)
{
    QStringList out;
    for (const auto &e : h.annoElements) {
        out << elementXml(e);
    }
    return out;
}

} // namespace

TEST(KvoFileHandler, SaveWritesAnnotationsBackAndKeepsTheRest)
{
    const QString path = writeLayout(kAnnotatedLayout);
    KvoFileHandler first(path);
    first.setAutoClearRelations(false);
    // Four of the five nodes: "futurekind" is not in the list, so save has to carry it over from
    // the document itself.
    ASSERT_EQ(first.annoElements.size(), 4);
    // Taken before the edit, to be compared with the edited state below.
    const QStringList expected = annotationXml(first);
    const QString sheet = nodeText(first.getDom().documentElement().firstChildElement("Sheet"));
    const QString project = nodeText(first.getDom().documentElement().firstChildElement("Project"));

    // Edited in memory, written to a new file, read back: the same elements.
    auto text = std::dynamic_pointer_cast<ElementText>(first.annoElements.at(1));
    ASSERT_TRUE(text);
    // The "<" has to be escaped on writing and restored on reading, or the copy would not parse.
    text->setText(QStringLiteral("Window < 2 m"));
    const QStringList edited = annotationXml(first);
    const QString copy = QFileInfo(path).absolutePath() + "/Copy.kvo";
    // Saving to another path writes a complete layout there, not just the annotations.
    ASSERT_TRUE(first.save(copy));

    KvoFileHandler second(copy);
    second.setAutoClearRelations(false);
    EXPECT_EQ(annotationXml(second), edited);
    // Makes sure that the edit changed the XML at all; without this, the comparison above could
    // pass with the edit lost.
    EXPECT_NE(edited, expected);
    ASSERT_EQ(second.annoElements.size(), 4);
    EXPECT_EQ(std::dynamic_pointer_cast<ElementText>(second.annoElements.at(1))->getText(), "Window < 2 m");
    QStringList kinds;
    for (const auto &e : second.annoElements) {
        kinds << e->getName() + ":" + e->getUuid().toString();
    }
    // Identifiers and order survive as well, so references to an element by its uuid stay valid
    // after saving.
    EXPECT_EQ(kinds, QStringList({"D:{00000000-0000-4000-8000-0000000000d1}", "T:{00000000-0000-4000-8000-0000000000d2}",
                                  "A:{00000000-0000-4000-8000-0000000000d3}", "P:{00000000-0000-4000-8000-0000000000d4}"}));
    EXPECT_EQ(nodeText(second.getDom().documentElement().firstChildElement("Sheet")), sheet);
    EXPECT_EQ(nodeText(second.getDom().documentElement().firstChildElement("Project")), project);
    EXPECT_EQ(second.getTileFilePath(0, false), "tiles/t0.png");
    // The unknown node survives, and is not read twice.
    EXPECT_TRUE(kvtest::readAll(copy).contains("<Detail value=\"kept\"/>"));

    // Saving again (own path) gives the same bytes; the source file is untouched.
    const QByteArray once = kvtest::readAll(copy);
    ASSERT_TRUE(second.save(QString()));
    EXPECT_EQ(kvtest::readAll(copy), once);
    KvoFileHandler third(copy);
    third.setAutoClearRelations(false);
    ASSERT_TRUE(third.save(QString()));
    EXPECT_EQ(kvtest::readAll(copy), once);
    EXPECT_EQ(kvtest::readAll(path), kAnnotatedLayout);
    // Nothing but the two layouts may remain, so any intermediate file used for writing has to be
    // gone.
    EXPECT_EQ(kvtest::entriesOf(QFileInfo(path).absolutePath()), QStringList({"Copy.kvo", "L.kvo"}));
}

TEST(KvoFileHandler, FailedSaveKeepsTheOldFile)
{
    const QString path = writeLayout(kAnnotatedLayout);
    KvoFileHandler h(path);
    h.setAutoClearRelations(false);
    // 4000 characters cannot fit under the limit of 512 bytes below, and the change makes sure
    // that save attempts a write.
    std::dynamic_pointer_cast<ElementText>(h.annoElements.at(1))->setText(QString(4000, QChar('x')));
    {
        kvtest::LogCapture log;
        // Lives until the end of this block; the checks after it run without the limit.
        kvtest::FileSizeLimit limit(512);
        EXPECT_FALSE(h.save(path));
        EXPECT_TRUE(log.contains("KvoFileHandler::save Error: could not write the layout file"));
    }
    // The old bytes are complete, so a save must not cut or overwrite the file before the new
    // content is fully written.
    EXPECT_EQ(kvtest::readAll(path), kAnnotatedLayout);
    EXPECT_EQ(kvtest::entriesOf(QFileInfo(path).absolutePath()), QStringList({"L.kvo"}));

    // Without a file path there is nowhere to write.
    KvoFileHandler unnamed;
    kvtest::LogCapture log;
    EXPECT_FALSE(unnamed.save(QString()));
    EXPECT_TRUE(log.contains("has no file path"));
}

// Annotations the file holds already are not written again: under a limit
// that fails every write, saving the unchanged layout succeeds and leaves
// the file as it is, so a full disk keeps no project open over layouts
// nobody changed. A change is written once; saved again it needs no write.
TEST(KvoFileHandler, UnchangedAnnotationsAreNotWrittenAgain)
{
    const QString path = writeLayout(kAnnotatedLayout);
    KvoFileHandler h(path);
    h.setAutoClearRelations(false);
    ASSERT_EQ(h.annoElements.size(), 4);
    {
        // 16 bytes are fewer than any layout needs, so a save that returns true here cannot have
        // written the file.
        kvtest::FileSizeLimit limit(16);
        EXPECT_TRUE(h.save(QString()));
        // Naming the handler's own path counts as the same target as an empty path.
        EXPECT_TRUE(h.save(path));
    }
    EXPECT_EQ(kvtest::readAll(path), kAnnotatedLayout);

    std::dynamic_pointer_cast<ElementText>(h.annoElements.at(1))->setText(QStringLiteral("Door 2"));
    {
        kvtest::FileSizeLimit limit(16);
        // The failed write must not mark the change as stored; otherwise the next save would skip
        // it and the new text would be lost.
        EXPECT_FALSE(h.save(QString()));
    }
    ASSERT_TRUE(h.save(QString()));
    const QByteArray written = kvtest::readAll(path);
    EXPECT_TRUE(written.contains("Door 2"));
    {
        kvtest::FileSizeLimit limit(16);
        // After a successful write the handler compares with the new content, not with what it
        // once read, so a repeated save has nothing to do.
        EXPECT_TRUE(h.save(QString()));
    }
    EXPECT_EQ(kvtest::readAll(path), written);
    // Another target is always written.
    const QString other = QFileInfo(path).absolutePath() + QStringLiteral("/Other.kvo");
    // The skip applies to the handler's own file; a file elsewhere does not hold the annotations
    // yet.
    ASSERT_TRUE(h.save(other));
    EXPECT_TRUE(kvtest::readAll(other).contains("Door 2"));
}

} // namespace kvt_layout_KvoFileHandlerTest
