// Layout-file nodes of the unrolled sections: written, checked by xmllint,
// read back; old cylinder nodes and a version 3.3 layout.
#include "elements/spacewarp/ElementCurveSection.h"
#include "elements/spacewarp/ElementCylindricalSection.h"
#include "elements/spacewarp/ElementPolySection.h"

#include "../annotation/AnnotationTestUtil.h"
#include "LogCapture.h"
#include "TestEnv.h"
#include "curves/Curve.h"
#include "curves/EllipseCurve.h"
#include "elements/ElementFactory.h"
#include "files/XmlFiles.h"
#include "geometry/Motions.h"
#include "layout/KvoFileHandler.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>

namespace kvt_elements_spacewarp_SpaceWarpXmlTest {

namespace {

using annotest::pt4;

// Returns null when the factory yields no ElementSpaceWarp, and sets the view only otherwise. The
// clone keeps elements from sharing one matrix.
std::shared_ptr<ElementSpaceWarp> create(int code, const cv::Mat_<double> &view)
{
    auto e = std::dynamic_pointer_cast<ElementSpaceWarp>(ElementFactory::getInstance()->createElement(code));
    if (e) {
        e->setLivesProjM(view.clone());
    }
    return e;
}

double diff(const cv::Mat &a, const cv::Mat &b)
{
    // Two missing handles count as equal. If only one is missing the result is so large that every
    // tolerance fails, which reports the case without an exception from cv::norm.
    if (a.empty() || b.empty()) {
        return a.empty() && b.empty() ? 0.0 : 1e300;
    }
    return cv::norm(cv::Mat_<double>(a.reshape(1, 4)), cv::Mat_<double>(b.reshape(1, 4)), cv::NORM_INF);
}

// The node written into a layout-like document saved to disk; the path.
QString saveNode(ElementSpaceWarp &e, QDomDocument &document, QDomElement &node)
{
    // Wraps the node in KVO and Annotation so that the saved file has the nesting of a layout. The
    // caller gets the node through the last parameter and the path as the result.
    QDomElement root = document.createElement("KVO");
    document.appendChild(root);
    QDomElement annotation = document.createElement("Annotation");
    root.appendChild(annotation);
    const QString path = kvtest::makeTempDir("spacewarp") + "/Unrolled.kvo";
    node = e.toDomElement(document, path);
    annotation.appendChild(node);
    // EXPECT is used since the ASSERT macros work only in functions returning void. The path is
    // returned even when saving fails.
    EXPECT_TRUE(qvdefs::saveDomToFile(document, path, 1));
    return path;
}

// Placeholders: %1 is the type, %2 further Geometry attributes, %3 the children of Geometry and %4
// the Export extra. The fixed resolution, range and two scans are what the attribute test compares
// with.
const char *const kMinimalNode = R"(<Element type="%1" name="N">
 <Process status="none"><FilePath>N.kvo</FilePath><UsedScans>1 2 </UsedScans><Sheets><Sheet type="layout"/></Sheets></Process>
 <Geometry resolution="0.01" range="40" %2>%3</Geometry>
 <Export extra="%4" unit="meter" extension="png"/>
</Element>)";

QString minimalNode(const QString &type, const QString &attributes, const QString &children,
                    const QString &extra = "planarorigin")
{
    // The arg overload with several strings fills all places in one pass, so a percent sign inside
    // an inserted string is not replaced in turn.
    return QString::fromLatin1(kMinimalNode).arg(type, attributes, children, extra);
}

} // namespace

TEST(SpaceWarpXml, EachKindWritesAndReadsBack)
{
    // The fixed seed repeats the same views on every run, while the generator moves on from kind
    // to kind, so each gets a different one.
    std::mt19937 rng(44);
    for (int code : {1024, 1025, 1026}) {
        SCOPED_TRACE(code);
        const cv::Mat_<double> view = annotest::randomProjection(rng);
        const cv::Mat_<double> inverse = cv::getInverseMotion(view, false);
        auto e = create(code, view);
        ASSERT_TRUE(e);
        e->setName("Pipe");
        for (int i = 0; i < 6; ++i) {
            const double t = 0.2 + i;
            // Six points of one ellipse in the plane z = 0.25 of the view, one more than the
            // cylinder's fit needs; the other kinds simply take them in order.
            e->addCurveHandle(cv::Mat(inverse * pt4(4.0 * std::cos(t), 2.5 * std::sin(t), 0.25)));
        }
        // Neither offset is a default, so finding them again after reading shows that they came
        // from the file. They are set before recreateHandles so that the bound handles are placed
        // by them.
        e->getCurve()->setBegin(-0.3);
        e->getCurve()->setEnd(0.7);
        // A cylinder node without the attribute reads as clockwise, so false is the value that
        // proves it was written and read.
        e->setClockwise(false);
        ASSERT_TRUE(e->recreateHandles());
        e->setForceProjection(1);

        QDomDocument document;
        QDomElement node;
        const QString path = saveNode(*e, document, node);
        annotest::expectXmllintAccepts(path);
        const QString expectedType = code == 1024 ? "cylindricalsection" : code == 1025 ? "polysection" : "curvesection";
        EXPECT_EQ(node.attribute("type"), expectedType);
        const QDomElement geometry = node.firstChildElement("Geometry");
        EXPECT_TRUE(geometry.firstChildElement("NY").isNull());
        // The node holds the six points as given by the handles, also for the spline, whose curve
        // has more control points than that.
        EXPECT_EQ(geometry.elementsByTagName("Point3d").size(), 6);
        EXPECT_FALSE(geometry.firstChildElement("C").isNull());
        // The direction is written for the cylinder alone; the other two kinds leave the attribute
        // out.
        EXPECT_EQ(geometry.hasAttribute("clockwise"), code == 1024);
        EXPECT_EQ(geometry.attribute("inner").toDouble(), -0.3);

        // Read back from the file, as the layout reader would.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QDomDocument again;
        ASSERT_TRUE(again.setContent(&file));
        const QDomElement read =
            again.documentElement().firstChildElement("Annotation").firstChildElement("Element");
        // The new element gets the same view before reading, because the derived handles 1, 6, 100
        // and 101 are compared with ones that were built in that view.
        auto back = create(code, view);
        kvtest::LogCapture log;
        ASSERT_TRUE(back->fromDomElement(again, read, path)) << log.text().toStdString();
        EXPECT_EQ(back->getName(), "Pipe");
        EXPECT_EQ(back->getCurve()->getBegin(), -0.3);
        EXPECT_EQ(back->getCurve()->getEnd(), 0.7);
        EXPECT_FALSE(back->getClockwise());
        EXPECT_EQ(back->getForceProjection(), 1);
        EXPECT_EQ(back->getTileRes(), e->getTileRes());
        // Curve points have the ids from 1000 upwards in order. They are stored in the file, hence
        // the closer tolerance than for the handles derived from them.
        for (int i = 0; i < 6; ++i) {
            EXPECT_LE(diff(back->handles.value(1000 + i), e->handles.value(1000 + i)), 1e-9) << i;
        }
        EXPECT_FALSE(back->handles.contains(1006));
        for (int id : {1, 100, 101, 6}) {
            EXPECT_LE(diff(back->handles.value(id), e->handles.value(id)), 1e-7) << id;
        }
        // Handle 7 is the mirror image of handle 6 through the centre, twice the centre minus
        // handle 6. The w works out as 2 - 1 = 1, so the result is again a point.
        const cv::Mat_<double> mirror =
            2.0 * cv::Mat_<double>(back->handles.value(1)) - cv::Mat_<double>(back->handles.value(6));
        EXPECT_LE(diff(back->handles.value(7), mirror), 1e-7);
        // Five cubic segments with shared ends have 3 * 5 + 1 = 16 control points. The other two
        // curves keep just the six points.
        EXPECT_EQ(back->getCurve()->getControlPoints().size(), code == 1026 ? 16 : 6);
    }
}

TEST(SpaceWarpXml, MissingAttributesAndExtra)
{
    const cv::Mat_<double> eye = cv::Mat_<double>::eye(4, 4);
    // Two points are too few for an ellipse, yet reading a cylinder with them still succeeds: the
    // reader does not fail when the handles cannot be built.
    const QString points = "<Point3d id='0'>0 0 0 1</Point3d><Point3d id='1'>4 0 0 1</Point3d>";
    struct Case {
        int code;
        QString type;
        QString attributes;
        QString extra;
        // A missing attribute means true for a cylinder. The value is read without regard to case
        // or outer spaces, as ' FALSE ' shows, and a polyline ignores it even when it says true.
        bool clockwise;
        // A missing inner attribute reads as 0, not as the -0.5 of a new element.
        double inner;
        // The Export extra maps planar to 1, planarorigin to 2 and projectiveplanar to 3. An
        // unknown word gives 0 and does not stop the reading.
        int force;
    } cases[] = {
        {1024, "cylindricalsection", "", "planarorigin", true, 0.0, 2},
        {1024, "cylindricalsection", "clockwise=' FALSE '", "planar", false, 0.0, 1},
        {1025, "polysection", "clockwise='true' inner='-2'", "nonsense", false, -2.0, 0},
        {1026, "curvesection", "inner='-1' outer='3'", "projectiveplanar", false, -1.0, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attributes.toStdString());
        QDomDocument document;
        const QDomElement node = annotest::node(document, minimalNode(c.type, c.attributes, points, c.extra));
        auto e = create(c.code, eye);
        ASSERT_TRUE(e->fromDomElement(document, node, "/tmp/x.kvo"));
        EXPECT_EQ(e->getClockwise(), c.clockwise);
        EXPECT_EQ(e->getCurve()->getBegin(), c.inner);
        EXPECT_EQ(e->getForceProjection(), c.force);
        EXPECT_EQ(e->getTileRes(), 0.01);
        EXPECT_EQ(e->getRangeMax(), 40.0);
        // The scan list in the template ends with a space, which must not count as a third entry.
        EXPECT_EQ(e->getUsedScans().size(), 2);
    }
}

// Each case adds the part that the one before was missing, so the messages follow the order of the
// checks: Process, UsedScans, Sheets, Geometry. UsedScans and Sheets pass even when empty, since
// only their presence is tested here.
TEST(SpaceWarpXml, FailuresStopTheReader)
{
    const struct {
        const char *xml;
        const char *log;
    } cases[] = {
        {"<Element type='polysection'/>", "Failed: Process"},
        {"<Element type='polysection'><Process/></Element>", "Failed: Process UsedScans"},
        {"<Element type='polysection'><Process><UsedScans/></Process></Element>", "Failed: Process Sheets"},
        {"<Element type='polysection'><Process><UsedScans/><Sheets/></Process></Element>", "Failed: No Geometry"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.xml);
        QDomDocument document;
        const QDomElement node = annotest::node(document, c.xml);
        auto e = create(1025, cv::Mat_<double>::eye(4, 4));
        kvtest::LogCapture log;
        EXPECT_FALSE(e->fromDomElement(document, node, "/tmp/x.kvo"));
        EXPECT_TRUE(log.contains(c.log));
    }
}

TEST(SpaceWarpXml, OldCylinderNodeBuildsItsEllipseFromTheBox)
{
    // PX minus C is (3, 4), of length 5, and PY minus C is (-1.6, 1.2), of length 2 and at right
    // angles to it. These are the two radii expected below. NX is deliberately out of place and
    // has no effect on the axis ends.
    const QString box = "<C rows='4' cols='1' type='double'>10 20 0 1</C>"
                        "<PX rows='4' cols='1' type='double'>13 24 0 1</PX>"
                        "<NX rows='4' cols='1' type='double'>0 0 0 1</NX>"
                        "<PY rows='4' cols='1' type='double'>8.4 21.2 0 1</PY>"
                        "<PZ rows='4' cols='1' type='double'>10 20 5 1</PZ>"
                        "<NZ rows='4' cols='1' type='double'>99 99 99 1</NZ>";
    QDomDocument document;
    const QDomElement node = annotest::node(document, minimalNode("cylindricalsection", "", box));
    auto e = create(1024, cv::Mat_<double>::eye(4, 4));
    kvtest::LogCapture log;
    ASSERT_TRUE(e->fromDomElement(document, node, "/tmp/x.kvo"));
    // The lack of Point3d nodes is logged as an error, but the reader goes on to the box instead
    // of giving up.
    EXPECT_TRUE(log.contains("ElementSpaceWarp::fromDomElement Error: Reading Point3D from Dom"));
    // Exactly five curve points, ids 1000 to 1004, are made from the box, the smallest number that
    // the ellipse fit accepts.
    ASSERT_TRUE(e->handles.contains(1004));
    EXPECT_FALSE(e->handles.contains(1005));
    auto ellipse = std::dynamic_pointer_cast<EllipseCurve>(e->getCurve());
    ASSERT_TRUE(ellipse);
    EXPECT_NEAR(ellipse->getR1(), 5.0, 1e-9);
    EXPECT_NEAR(ellipse->getR2(), 2.0, 1e-9);
    EXPECT_LE(diff(e->handles.value(1), pt4(10, 20, 0)), 1e-9);
    // The axis ends either way round (the fitted angle is defined up to pi).
    const double a = diff(e->handles.value(2), pt4(13, 24, 0)) + diff(e->handles.value(3), pt4(7, 16, 0));
    const double b = diff(e->handles.value(3), pt4(13, 24, 0)) + diff(e->handles.value(2), pt4(7, 16, 0));
    EXPECT_LE(std::min(a, b), 1e-9);
    // Handle 7 mirrors handle 6 through the centre; NZ is not read.
    EXPECT_LE(diff(e->handles.value(6), pt4(10, 20, 5)), 1e-9);
    // The centre is at z = 0 and handle 6 at z = 5, so the mirror gives 2 * 0 - 5 = -5.
    EXPECT_LE(diff(e->handles.value(7), pt4(10, 20, -5)), 1e-9);
    EXPECT_TRUE(e->handles.contains(100));

    // Nothing to build from: the handles it has, no curve points.
    QDomDocument bare;
    const QDomElement empty = annotest::node(bare, minimalNode("cylindricalsection", "", ""));
    auto f = create(1024, cv::Mat_<double>::eye(4, 4));
    // With neither points nor a box the read still returns true, so a caller cannot conclude from
    // the result that the element has any handles.
    ASSERT_TRUE(f->fromDomElement(bare, empty, "/tmp/x.kvo"));
    EXPECT_TRUE(f->handles.isEmpty());
    EXPECT_TRUE(f->getCurve()->getControlPoints().isEmpty());
}

TEST(SpaceWarpXml, TypeFollowsTheCurve)
{
    auto e = create(1025, cv::Mat_<double>::eye(4, 4));
    // Gives an element of code 1025 the cylinder's curve. The written type and the clockwise
    // attribute depend on the curve, not on the element's own code.
    e->setCurve(Curve::create(2));
    QDomDocument document;
    const QDomElement node = e->toDomElement(document, "/tmp/x.kvo");
    EXPECT_EQ(node.attribute("type"), "cylindricalsection");
    EXPECT_TRUE(node.firstChildElement("Geometry").hasAttribute("clockwise"));
    // No curve at all: no type, offsets 0, no points.
    e->setCurve(nullptr);
    kvtest::LogCapture log;
    const QDomElement bare = e->toDomElement(document, "/tmp/x.kvo");
    // Without a curve there is nothing to take the type from. The node is still returned, and the
    // log is the only sign that its points are missing.
    EXPECT_FALSE(bare.hasAttribute("type"));
    EXPECT_TRUE(log.contains("ElementSpaceWarp::toDomElement Error: Writing Point3D to Dom"));
}

TEST(SpaceWarpXml, UnfoldNodeOfVersion33ReadsAsCylinder)
{
    // The box is given in project coordinates and the layer has a shift of its own, so a frame
    // mix-up would move the centre by 100 and 200. Process has no Sheets here, which a direct
    // fromDomElement call refuses but the layout reader accepts.
    const QByteArray layout = R"(<?xml version="1.0" encoding="utf-8"?>
<KVO version="3.3">
 <Project><Created>Hand-written</Created></Project>
 <Layer id="0" type="layout" projection="top">
  <ProjectionMatrix rows="4" cols="4" type="double">1 0 0 -100 0 1 0 -200 0 0 1 0 0 0 0 1</ProjectionMatrix>
 </Layer>
 <Annotation>
  <Element type="unfold" name="Tank" uuid="{11111111-2222-4333-8444-555555555544}">
   <Process status="done"><FilePath>Tank.kvo</FilePath><UsedScans>3 </UsedScans></Process>
   <Geometry resolution="0.02" range="25">
    <C rows="4" cols="1" type="double">110 210 1 1</C>
    <PX rows="4" cols="1" type="double">113 210 1 1</PX>
    <PY rows="4" cols="1" type="double">110 212 1 1</PY>
    <PZ rows="4" cols="1" type="double">110 210 4 1</PZ>
   </Geometry>
   <Export unit="meter" extension="png"/>
  </Element>
 </Annotation>
</KVO>
)";
    const QString path = kvtest::makeTempDir("unfold") + "/Tank.kvo";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(layout);
    file.close();
    kvtest::LogCapture log;
    KvoFileHandler reader(path);
    // The constructor has already read the file, so the log is captured before it and printed if
    // the element was not taken over.
    ASSERT_EQ(reader.annoElements.size(), 1) << log.text().toStdString();
    auto cyl = std::dynamic_pointer_cast<ElementCylindricalSection>(reader.annoElements.first());
    ASSERT_TRUE(cyl);
    EXPECT_EQ(cyl->getType(), 1024);
    EXPECT_EQ(cyl->getTileRes(), 0.02);
    // The old node has no clockwise attribute, so the cylinder's default of true applies.
    EXPECT_TRUE(cyl->getClockwise());
    EXPECT_TRUE(cyl->handles.contains(1004));
    // The centre is stored in the project frame: it keeps (110, 210, 1) and is not moved by the
    // layer's matrix.
    EXPECT_LE(diff(cyl->handles.value(1), pt4(110, 210, 1)), 1e-9);
    auto ellipse = std::dynamic_pointer_cast<EllipseCurve>(cyl->getCurve());
    // The radii come from the box: 113 - 110 = 3 and 212 - 210 = 2.
    EXPECT_NEAR(ellipse->getR1(), 3.0, 1e-9);
    EXPECT_NEAR(ellipse->getR2(), 2.0, 1e-9);

    // Written back, the node passes xmllint and reads again.
    QDomDocument document;
    QDomElement node;
    // Writing turns the old box form into one with curve points, so this second read takes the
    // ordinary path.
    const QString written = saveNode(*cyl, document, node);
    annotest::expectXmllintAccepts(written);
    // Uses the view that the layout reader gave the first cylinder, so that both build their
    // handles in the same frame.
    auto again = create(1024, cyl->getLivesProjM());
    ASSERT_TRUE(again->fromDomElement(document, node, written));
    EXPECT_LE(diff(again->handles.value(1003), cyl->handles.value(1003)), 1e-9);
}

} // namespace kvt_elements_spacewarp_SpaceWarpXmlTest
