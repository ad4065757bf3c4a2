/*
 * Checks a cloud export element, type 1028: configured defaults, depth range, outline, output
 * format, box geometry, XML round trip and cloning. newExport() supplies an element with an
 * identity projection, and read() feeds XML text to such an element and checks whether reading
 * succeeds as expected. The projection matters because outlines are stored as 3D points but also
 * handled as a 2D polygon; tests that need another one set it before they set, read or query the
 * geometry.
 */
#include "elements/product/ElementCloudExport.h"

#include "LogCapture.h"
#include "TestEnv.h"
#include "elements/ElementFactory.h"

#include "../annotation/AnnotationTestUtil.h"
#include "ProductTestUtil.h"

#include <gtest/gtest.h>

#include <QDomDocument>

namespace kvt_elements_product_ElementCloudExportTest {

namespace {

std::shared_ptr<ElementCloudExport> newExport()
{
    auto e = std::dynamic_pointer_cast<ElementCloudExport>(ElementFactory::getInstance()->createElement("cloudexport"));
    EXPECT_TRUE(e);
    e->setLivesProjM(cv::Mat_<double>::eye(4, 4));
    return e;
}

std::shared_ptr<ElementCloudExport> read(const QString &xml, const QString &path, bool expected = true)
{
    auto e = newExport();
    QDomDocument doc;
    EXPECT_EQ(e->fromDomElement(doc, annotest::node(doc, xml), path), expected);
    return e;
}

// The size checks use ASSERT, which leaves this helper before cv::norm meets matrices of different
// sizes; the calling test carries on.
void expectMat(const cv::Mat_<double> &actual, const cv::Mat_<double> &expected)
{
    ASSERT_EQ(actual.rows, expected.rows);
    ASSERT_EQ(actual.cols, expected.cols);
    EXPECT_LT(cv::norm(actual, expected, cv::NORM_INF), 1e-9) << actual << "\n" << expected;
}

} // namespace

TEST(ElementCloudExport, NewElementTakesConfiguredDefaults)
{
    auto e = newExport();
    EXPECT_EQ(e->getType(), 1028);
    EXPECT_EQ(e->getName(), "New CloudExport");
    EXPECT_EQ(e->getCadLayer(), "QuarvindCloudExport");
    // Masking limits the check to these three bits, so further flags do not affect it.
    const int flags = Element::FIXABLE | Element::MULTIVIEWABLE | Element::DUPLICATEABLE;
    EXPECT_EQ(e->getFlags() & flags, flags);
    EXPECT_EQ(e->getRangeMax(), 50.0);
    EXPECT_EQ(e->getFilterType(), 0);
    EXPECT_EQ(e->getExportTypes(), QList<int>({20}));
    expectMat(e->getMatrix(), cv::Mat_<double>::eye(4, 4));
    EXPECT_EQ(e->getCount(), -1);

    // Configured texts: an empty separator is a blank; names not in their
    // lists read as the configuration's defaults.
    const struct {
        const char *separator;
        const char *format;
        const char *filter;
        QString expectedSeparator;
        int expectedFormat;
        int expectedFilter;
    } cases[] = {
        {"", "LAS", "octree", " ", 17, 1},
        {";", "e57", "surface", ";", 19, 2},
        {"\t", "nosuch", "nosuch", "\t", 20, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        // Defaults are read at creation, so the three entries are in place before newExport(). As
        // named locals they live until the end of the pass. "LAS" and "e57" are both recognised,
        // so the spelling may be in either case.
        prodtest::ConfigText separator("CloudExport_ASCIISeparator", c.separator);
        prodtest::ConfigText format("CloudExport_Format", c.format);
        prodtest::ConfigText filter("CloudExport_FilterType", c.filter);
        auto configured = newExport();
        EXPECT_EQ(configured->getSeparator(), c.expectedSeparator);
        EXPECT_EQ(configured->getExportTypes(), QList<int>({c.expectedFormat}));
        EXPECT_EQ(configured->getFilterType(), c.expectedFilter);
    }
}

TEST(ElementCloudExport, InitRange)
{
    // Each column is a homogeneous corner, (0, 0, 5) and (10, 10, 25), so the box measures 10 x 10
    // x 20.
    const cv::Mat_<double> corners = (cv::Mat_<double>(4, 2) << 0, 10, 0, 10, 5, 25, 1, 1);
    const struct {
        int projection;
        bool withMatrix;
        double upper;
    } cases[] = {
        {1, true, 40}, {2, true, 40}, {16, true, 30}, {32, true, 30}, {4, true, 30},
        {8, true, 30}, {64, true, 10}, {0, true, 10},  {1, false, 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.projection);
        auto e = newExport();
        e->setProjection(c.projection);
        if (!c.withMatrix) {
            e->setLivesProjM(cv::Mat_<double>());
        }
        // The range lies symmetrically about zero, lower being minus upper. Projection 1 gives 40
        // with a matrix but 10 without one, the same value as projections 64 and 0.
        e->initRange(corners);
        EXPECT_EQ(e->getUpper(), c.upper);
        EXPECT_EQ(e->getLower(), -c.upper);
    }
}

TEST(ElementCloudExport, OutlineIsClosedOnRead)
{
    const QString path = kvtest::makeTempDir("cloud") + "/L.kvo";
    const QString open = "<Element type='cloudexport'><Process/><Geometry lower='-2' upper='3'>"
                         "<Point3d id='0'>0 0 1 1</Point3d><Point3d id='1'>4 0 1 1</Point3d>"
                         "<Point3d id='2'>4 3 1 1</Point3d><Point3d id='3'>0 3 1 1</Point3d></Geometry></Element>";
    auto e = read(open, path);
    // Four points are read and the first is appended again to close the ring, 4 + 1 = 5. An
    // outline that already ends on its first point, as below, gets no sixth.
    EXPECT_EQ(e->getPoints().size(), 5);
    expectMat(e->getPoints().last(), annotest::pt4(0, 0, 1));
    EXPECT_EQ(e->getPolygon().size(), 5);
    EXPECT_EQ(e->getLower(), -2.0);
    EXPECT_EQ(e->getUpper(), 3.0);
    // Without a range attribute reading gives 30, not the 50 of a new element.
    EXPECT_EQ(e->getRangeMax(), 30.0);

    QString closed = open;
    closed.replace("</Geometry>", "<Point3d id='4'>0 0 1 1</Point3d></Geometry>");
    EXPECT_EQ(read(closed, path)->getPoints().size(), 5);

    // An empty outline stays empty and the rest is read.
    kvtest::LogCapture log;
    auto empty = read("<Element type='cloudexport'><Process/><Geometry range='9'/>"
                      "<Export filter='scan' downsample='3'/></Element>",
                      path);
    EXPECT_TRUE(empty->getPoints().isEmpty());
    EXPECT_EQ(empty->getRangeMax(), 9.0);
    EXPECT_EQ(empty->getFilterType(), 3);
    EXPECT_EQ(empty->getDownsample(), 3);
    EXPECT_TRUE(log.contains("Error: Reading Point3D from Dom"));
    EXPECT_TRUE(empty->getBoxCorners().empty());
    EXPECT_TRUE(empty->getOutlineMatrix(6).empty());

    // Process and Geometry are both required: leaving out either one makes the read return false.
    read("<Element type='cloudexport'><Geometry/></Element>", path, false);
    read("<Element type='cloudexport'><Process/></Element>", path, false);
}

TEST(ElementCloudExport, OutputSuffixChoosesTheFormat)
{
    const QString dir = kvtest::makeTempDir("cloud");
    const struct {
        const char *file;
        QList<int> switches;
    } cases[] = {
        {"out/Cut.LAS", {17}}, {"out/Cut.e57", {19}}, {"out/Cut.unknown", {}}, {"", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        auto e = read(QString("<Element type='cloudexport'><Process><FilePath>%1</FilePath></Process>"
                              "<Geometry/></Element>")
                          .arg(c.file),
                      dir + "/L.kvo");
        // The suffix is matched without regard to case. An unknown suffix or an empty path leaves
        // the list empty, replacing the entry a new element starts with.
        EXPECT_EQ(e->getExportTypes(), c.switches);
    }
}

TEST(ElementCloudExport, BoxCornersAndHandles)
{
    auto e = newExport();
    e->setPolygon(QPolygonF({QPointF(1, 2), QPointF(5, 2), QPointF(5, 8), QPointF(1, 2)}));
    e->setLower(-3);
    e->setUpper(4);
    // The box spans the outline's bounding rectangle, x 1 to 5 and y 2 to 8, so (1, 8) appears
    // though it is no outline point. Columns 0 to 3 lie at the lower bound -3, columns 4 to 7 at
    // the upper bound 4.
    expectMat(e->getBoxCorners(), (cv::Mat_<double>(4, 8) << 1, 1, 5, 5, 1, 1, 5, 5, //
                                   8, 2, 2, 8, 8, 2, 2, 8,                          //
                                   -3, -3, -3, -3, 4, 4, 4, 4,                      //
                                   1, 1, 1, 1, 1, 1, 1, 1));

    // Drawn on a scan: the fixed cube, whatever the outline and bounds.
    auto scan = std::make_shared<Element>();
    scan->setType(1031);
    scan->addChild(e);
    const cv::Mat_<double> cube = e->getBoxCorners();
    ASSERT_EQ(cube.rows, 4);
    ASSERT_EQ(cube.cols, 8);
    for (int col = 0; col < 8; ++col) {
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(std::abs(cube(row, col)), 1000.0);
        }
        EXPECT_EQ(cube(2, col), col < 4 ? -1000.0 : 1000.0);
        EXPECT_EQ(cube(3, col), 1.0);
    }
    // Detached again, since the handles below are to be computed without a scan as parent.
    scan->removeChild(e);

    // Handles 6 and 7 sit on the top and bottom faces above the outline's
    // centre, in project coordinates: under a front view the view axis is
    // the project's -y.
    e->setLivesProjM(annotest::exactProjection());
    e->setPoints({annotest::pt4(0, 0, 0), annotest::pt4(4, 2, 6)});
    // The centre of the two points is (2, 1, 3). Along -y the upper bound 4 gives y = 1 - 4 = -3,
    // and the lower bound -3 gives y = 1 + 3 = 4.
    expectMat(e->getOutlineMatrix(6), annotest::pt4(2, -3, 3));
    expectMat(e->getOutlineMatrix(7), annotest::pt4(2, 4, 3));
    expectMat(e->getOutlineMatrix(1), annotest::pt4(2, 1, 3));
}

TEST(ElementCloudExport, RoundTripAndCopy)
{
    const QString dir = kvtest::makeTempDir("cloud");
    auto e = newExport();
    e->setLivesProjM(annotest::exactProjection());
    e->setPolygon(QPolygonF({QPointF(0, 0), QPointF(4, 0), QPointF(4, 3), QPointF(0, 0)}));
    e->setOutputFile(dir + "/out/Cut.las");
    e->setLower(-2.5);
    e->setUpper(7);
    e->setRangeMax(33);
    e->setFilterType(1);
    e->setOctreeSize(0.05);
    e->setDownsample(4);
    e->setUseColor(false);
    e->setSeparator(";");
    e->getUsedScans() = {2};
    e->setCount(99);
    QDomDocument doc;
    const QDomElement node = e->toDomElement(doc, dir + "/L.kvo");
    annotest::expectXmllintAccepts(prodtest::saveNode(dir, "c.xml", node));
    EXPECT_EQ(node.firstChildElement("Export").attribute("filter"), "octree");

    auto back = newExport();
    // The node stores 3D points while the polygon compared below is 2D, so the reader needs the
    // writer's projection before it reads.
    back->setLivesProjM(annotest::exactProjection());
    ASSERT_TRUE(back->fromDomElement(doc, node, dir + "/L.kvo"));
    QDomDocument d1, d2;
    // A DOM node belongs to its document, so both nodes are imported into fresh ones and compared
    // as text, which covers attributes and children at once.
    d1.appendChild(d1.importNode(node, true));
    d2.appendChild(d2.importNode(back->toDomElement(d2, dir + "/L.kvo"), true));
    EXPECT_EQ(d2.toString(), d1.toString());
    EXPECT_EQ(back->getExportTypes(), QList<int>({17}));
    EXPECT_EQ(back->getPolygon(), e->getPolygon());

    // A filter index outside the list is written as the default name.
    e->setFilterType(-1);
    QDomDocument odd;
    EXPECT_EQ(e->toDomElement(odd, dir + "/L.kvo").firstChildElement("Export").attribute("filter"), "downsample");
    // Back to 1, so that the filter check on the copy looks for a value other than the default.
    e->setFilterType(1);

    auto copy = newExport();
    e->clone(copy);
    EXPECT_EQ(copy->getLower(), -2.5);
    EXPECT_EQ(copy->getUpper(), 7.0);
    EXPECT_EQ(copy->getFilterType(), 1);
    EXPECT_EQ(copy->getSeparator(), ";");
    EXPECT_FALSE(copy->getUseColor());
    EXPECT_EQ(copy->getOutputFile(), e->getOutputFile());
    // The source's count of 99 is not passed on; the copy keeps the -1 of a new element.
    EXPECT_EQ(copy->getCount(), -1);
}

} // namespace kvt_elements_product_ElementCloudExportTest
