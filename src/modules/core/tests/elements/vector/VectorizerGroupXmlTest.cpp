// The vectorizer group's layout-file node: writer order, reader cases,
// shared points, repeated ids, output-file naming; checked by xmllint.
#include "VecTestUtil.h"

#include "../annotation/AnnotationTestUtil.h"
#include "LogCapture.h"
#include "TestEnv.h"
#include "config/ConfigFileHandler.h"
#include "curves/Curve.h"
#include "elements/ElementBaseSection.h"
#include "elements/annotation/ElementDataStream.h"
#include "files/XmlFiles.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>

#include <functional>
#include <string>
#include <vector>

namespace kvt_elements_vector_VectorizerGroupXmlTest {

using vectest::addLine;
using vectest::point;

namespace {

// Wraps the group's node in a KVO root with an Annotation element and writes it to a fresh
// temporary directory. The document must be empty on entry, since it can hold one root. The node
// comes back through the parameter as a handle into that document, so the caller has to keep the
// document alive.
QString saveNode(ElementVectorizerGroup &g, QDomDocument &document, QDomElement &node)
{
    QDomElement root = document.createElement("KVO");
    document.appendChild(root);
    QDomElement annotation = document.createElement("Annotation");
    root.appendChild(annotation);
    const QString path = kvtest::makeTempDir("vecgroup") + "/Drawing.kvo";
    node = g.toDomElement(document, path);
    annotation.appendChild(node);
    EXPECT_TRUE(qvdefs::saveDomToFile(document, path, 1));
    return path;
}

// Reads the node into a new group. The view has to be set before the read, because the file holds
// project coordinates that are turned back into drawing coordinates with it.
std::shared_ptr<ElementVectorizerGroup> readBack(const QDomElement &node, const cv::Mat_<double> &view,
                                                 const QString &path = "/tmp/layout/Drawing.kvo")
{
    auto g = vectest::group();
    // cv::Mat copies share their data, so the clone keeps the group from sharing a matrix with the
    // caller or with another group.
    g->setLivesProjM(view.clone());
    QDomDocument document = node.ownerDocument();
    EXPECT_TRUE(g->fromDomElement(document, node, path));
    return g;
}

// Lists the direct children as tag names, with the name attribute added after a colon, as in
// "Group:QuarvindVectorizerGroup". One comparison then checks both number and order.
QStringList childTags(const QDomElement &e)
{
    QStringList out;
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        out << c.tagName() + (c.hasAttribute("name") ? ":" + c.attribute("name") : QString());
    }
    return out;
}

} // namespace

TEST(VectorizerGroupXml, SharedPointWrittenOnceAndLinkedAgain)
{
    const cv::Mat_<double> view = annotest::exactProjection();
    auto g = vectest::group();
    g->setLivesProjM(view.clone());
    // These coordinates are exact binary fractions, which allows the round trip to be compared
    // with a difference of zero below.
    auto a = point(0.5, 1.25);
    auto shared = point(3.125, -2.5, 0.75);
    auto c = point(7, 8);
    auto first = addLine(*g, a, shared);
    auto second = addLine(*g, shared, c);

    QDomDocument document;
    QDomElement node;
    const QString path = saveNode(*g, document, node);
    annotest::expectXmllintAccepts(path);
    EXPECT_EQ(node.attribute("type"), "vectorizergroup");
    EXPECT_EQ(childTags(node), QStringList({"Process", "Geometry", "Export"}));
    const QDomElement geometry = node.firstChildElement("Geometry");
    EXPECT_EQ(childTags(geometry),
              QStringList({"Point3d", "Point3d", "Point3d", "Group:QuarvindVectorizerGroup"}));
    // Points numbered per file in first-met order; project coordinates to 16 digits.
    const QDomElement p2 = geometry.firstChildElement("Point3d").nextSiblingElement("Point3d");
    EXPECT_EQ(p2.attribute("id"), "2");
    EXPECT_EQ(p2.attribute("uuid"), shared->getUuid().toString());
    // exactProjection: project = (x + 100, 7 - z, y + 20).
    EXPECT_EQ(p2.text(), "103.1250000000000000 6.2500000000000000 17.5000000000000000 1.0000000000000000");
    const QDomElement group = geometry.firstChildElement("Group");
    const QDomElement l1 = group.firstChildElement("Line");
    const QDomElement l2 = l1.nextSiblingElement("Line");
    // Lines in reverse child order.
    EXPECT_EQ(l1.attribute("uuid"), second->getUuid().toString());
    // The shared point is the first end of the second line and the last end of the first one, so
    // number 2 appears once as pref1 and once as pref2.
    EXPECT_EQ(l1.attribute("pref1"), "2");
    EXPECT_EQ(l2.attribute("pref2"), "2");

    auto back = readBack(node, view);
    const auto lines = back->lines();
    ASSERT_EQ(lines.size(), 2);
    // The reader keeps file order, so the line written first, the former second one, is now
    // lines[0].
    const auto backShared = lines[0]->getPoint(0);
    ASSERT_TRUE(backShared);
    // Both lines must hold the same object, not two points at one place; the two parents confirm
    // the link from the other side.
    EXPECT_EQ(lines[1]->getPoint(1), backShared);
    EXPECT_EQ(backShared->getParentList().size(), 2);
    EXPECT_EQ(backShared->getUuid(), shared->getUuid());
    // The uuid is what survives the file. The id is given anew on reading, so it cannot serve to
    // recognise an element across a save.
    EXPECT_NE(backShared->getId(), shared->getId());
    EXPECT_EQ(cv::norm(backShared->getPosition(), shared->getPosition(), cv::NORM_INF), 0.0);
    EXPECT_EQ(lines[0]->getUuid(), second->getUuid());
    EXPECT_EQ(back->getLayoutPath(), "/tmp/layout/Drawing.kvo");
    // The reader clears this flag on the group.
    EXPECT_FALSE(back->getFlags() & Element::DUPLICATEABLE);
}

TEST(VectorizerGroupXml, EqualIdsNeverMergePoints)
{
    // Two lines streamed in carry points with the same id (as two copies of
    // one line would); a write and a read keep four points.
    auto a = point(0, 0);
    auto b = point(1, 0);
    auto source = vectest::line(a, b);
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QDataStream stream;
        openElementDataStream(stream, &buffer);
        // Writing the same line twice puts the same ids into the stream twice, while reading
        // creates separate objects.
        source->serialize(stream);
        source->serialize(stream);
    }
    auto g = vectest::group();
    g->setLivesProjM(cv::Mat_<double>::eye(4, 4));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream;
    openElementDataStream(stream, &buffer);
    for (int i = 0; i < 2; ++i) {
        auto l = std::make_shared<ElementVecLine>();
        l->deserialize(stream);
        g->addChild(l);
    }
    // Confirms the situation the test depends on: equal ids on different points. Without it the
    // counts below would prove nothing.
    ASSERT_EQ(g->lines()[0]->getPoint(0)->getId(), g->lines()[1]->getPoint(0)->getId());
    ASSERT_EQ(g->collectPoints({}).size(), 4);

    QDomDocument document;
    QDomElement node;
    saveNode(*g, document, node);
    EXPECT_EQ(node.firstChildElement("Geometry").elementsByTagName("Point3d").size(), 4);
    auto back = readBack(node, cv::Mat_<double>::eye(4, 4));
    EXPECT_EQ(back->collectPoints({}).size(), 4);
    // The lines must come back with points of their own. A writer that numbered points by id would
    // have joined them here.
    EXPECT_NE(back->lines()[0]->getPoint(0), back->lines()[1]->getPoint(0));
}

TEST(VectorizerGroupXml, WriterGroupsLayersInOrder)
{
    auto g = vectest::group();
    g->setLivesProjM(cv::Mat_<double>::eye(4, 4));
    // Walls and Doors alternate in child order, so the writer has to gather the layers and cannot
    // simply start a new group at each change.
    auto wall1 = addLine(*g, point(0, 0), point(1, 0));
    auto door = addLine(*g, point(0, 1), point(1, 1));
    auto wall2 = addLine(*g, point(0, 2), point(1, 2));
    wall1->setCadLayer("Walls");
    wall2->setCadLayer("Walls");
    door->setCadLayer("Doors");
    auto config = ConfigFileHandler::getInstance();
    auto curve = std::dynamic_pointer_cast<ElementVecCurve>(ElementFactory::getInstance()->createElement(1044));
    g->addChild(curve);
    curve->setCadLayer("Pipes");
    curve->setCurve(Curve::create(0));
    for (int i = 0; i < 3; ++i) {
        curve->addChild(point(i, 5));
    }
    auto doorCurve = std::dynamic_pointer_cast<ElementVecCurve>(ElementFactory::getInstance()->createElement(1044));
    g->addChild(doorCurve);
    doorCurve->setCadLayer("Doors");
    // A curve element without a curve object is still written, with the curve type "none".
    doorCurve->setCurve(nullptr);
    // Shares its first point with a line, so the curve must refer to the number already given to
    // that point.
    doorCurve->addChild(wall1->getPoint(0));
    doorCurve->addChild(point(9, 9));
    // A line lacking a point is skipped by the writer.
    g->addChild(vectest::line(point(3, 3), nullptr));
    g->setForceProjection(1);

    QDomDocument document;
    QDomElement node;
    kvtest::LogCapture log;
    const QString path = saveNode(*g, document, node);
    annotest::expectXmllintAccepts(path);
    EXPECT_TRUE(log.contains("without both points skipped"));
    const QDomElement geometry = node.firstChildElement("Geometry");
    QStringList groups;
    for (QDomElement e = geometry.firstChildElement("Group"); !e.isNull(); e = e.nextSiblingElement("Group")) {
        groups << e.attribute("name") + "=" + childTags(e).join(",");
    }
    // Layers appear in the order they are first met, lines before curves. The lines run backwards:
    // wall2 opens Walls, door opens Doors, and wall1 joins Walls. The curves then add to Doors and
    // open Pipes.
    EXPECT_EQ(groups, QStringList({"Walls=Line,Line", "Doors=Line,Curve", "Pipes=Curve"}));
    const QDomElement walls = geometry.firstChildElement("Group");
    EXPECT_EQ(walls.firstChildElement("Line").attribute("uuid"), wall2->getUuid().toString());
    const QDomElement doorCurveNode = walls.nextSiblingElement("Group").firstChildElement("Curve");
    EXPECT_EQ(doorCurveNode.attribute("curvetype"), "none");
    EXPECT_EQ(doorCurveNode.attribute("controls"), "auto");
    // Point numbers in first-met order: the lines (1-6), the pipe (7-9), then (9, 9).
    EXPECT_EQ(doorCurveNode.text(), "1 10");
    EXPECT_EQ(node.firstChildElement("Export").attribute("extra"), "planar");

    auto back = readBack(node, cv::Mat_<double>::eye(4, 4));
    EXPECT_EQ(back->getForceProjection(), 1);
    // Three lines return, because the incomplete one was never written.
    EXPECT_EQ(back->lines().size(), 3);
    const auto curves = back->getChildren(1044);
    ASSERT_EQ(curves.size(), 2);
    // The order of the curves follows the file: Doors comes before Pipes, so the pipe is now
    // second although it was added first.
    auto pipes = std::dynamic_pointer_cast<ElementVecCurve>(curves[1]);
    EXPECT_EQ(pipes->getCadLayer(), "Pipes");
    EXPECT_EQ(pipes->points().size(), 3);
    // A layer read from a group node reaches the points of its curves as well.
    EXPECT_EQ(pipes->points()[0]->getCadLayer(), "Pipes");
    EXPECT_EQ(pipes->getCurve()->getType(), 0);
    EXPECT_EQ(pipes->getCurve()->getControlPoints().size(), 3);
}

TEST(VectorizerGroupXml, ReaderCases)
{
    auto config = ConfigFileHandler::getInstance();
    QMap<QString, QVariant> colors = config->getQVariantMap("GeneralLayers2Colors", {});
    // The configuration is a singleton that outlives the test. An entry left from earlier would
    // hide whether the reader adds the layer itself, so it is taken out first.
    colors.remove("Fresh layer");
    config->setQVariantMap("GeneralLayers2Colors", colors);

    // Each entry aims at one rule: the blanks around the layer name, a point number that does not
    // exist, an empty one, a point with two coordinates, a capitalised curve type, a stray token
    // in a point list, and an unknown extra value.
    const char *xml = R"(<Element type="vectorizergroup" name="V" flags="saveable,duplicateable"
        uuid="{11111111-2222-4333-8444-555555555547}">
 <Process status="DONE"><FilePath>out/V.dxf</FilePath></Process>
 <Geometry>
  <Point3d id="1" uuid="{aaaaaaaa-2222-4333-8444-555555555501}">1 2 3 1</Point3d>
  <Point3d id="2" uuid="{aaaaaaaa-2222-4333-8444-555555555502}">4 5 6 1</Point3d>
  <Point3d id="3">7 8 9 1</Point3d>
  <Point3d id="4">0 0 0 1</Point3d>
  <Point3d id="5">1 2</Point3d>
  <Line uuid="{bbbbbbbb-2222-4333-8444-555555555501}" pref1="1" pref2="2"/>
  <Group name=" Fresh layer ">
   <Line uuid="{bbbbbbbb-2222-4333-8444-555555555502}" pref1="2" pref2="3"/>
   <Line pref1="2" pref2="99"/>
   <Line pref1="2" pref2=""/>
   <Line pref1="5" pref2="1"/>
   <Curve uuid="{cccccccc-2222-4333-8444-555555555501}" curvetype="Polygon" controls="auto">1  2 x 3</Curve>
   <Curve curvetype="polygon">98 99</Curve>
   <Curve curvetype="polygon" controls="manual">3 1</Curve>
  </Group>
 </Geometry>
 <Export dxf="true" unit="millimeter" extra="sideways"/>
</Element>)";
    QDomDocument document;
    const QDomElement node = annotest::node(document, xml);
    kvtest::LogCapture log;
    auto g = readBack(node, cv::Mat_<double>::eye(4, 4), "/data/site/Plan.kvo");
    EXPECT_EQ(g->getProcessStatus(), 2);
    // The relative path in the node is resolved against the directory of the layout file,
    // /data/site.
    EXPECT_EQ(g->getOutputFile(), "/data/site/out/V.dxf");
    // The unknown value "sideways" falls back to no forced projection.
    EXPECT_EQ(g->getForceProjection(), 0);
    EXPECT_TRUE(g->isExportType(1));
    // The node lists the flag, yet the reader takes it away.
    EXPECT_FALSE(g->getFlags() & Element::DUPLICATEABLE);
    // Two lines kept; three dropped (unknown, empty and unreadable point).
    const auto lines = g->lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0]->getUuid(), QUuid("{bbbbbbbb-2222-4333-8444-555555555501}"));
    // The blanks around the name are trimmed, and the layer is passed on to the line and to its
    // points.
    EXPECT_EQ(lines[1]->getCadLayer(), "Fresh layer");
    EXPECT_EQ(lines[1]->getPoint(1)->getCadLayer(), "Fresh layer");
    EXPECT_TRUE(log.contains("without two points dropped"));
    // Curves: the one with points kept (bad tokens skipped), the one without dropped.
    const auto curves = g->getChildren(1044);
    ASSERT_EQ(curves.size(), 2);
    auto first = std::dynamic_pointer_cast<ElementVecCurve>(curves[0]);
    // From "1  2 x 3" the double blank and the x are skipped and three points remain. With
    // automatic controls, the control points are computed from them, again three.
    EXPECT_EQ(first->points().size(), 3);
    EXPECT_EQ(first->getCurve()->getControlPoints().size(), 3);
    auto manual = std::dynamic_pointer_cast<ElementVecCurve>(curves[1]);
    // Controls other than auto are not read: the curve and its points stay, its control points are
    // empty, and a warning is logged.
    EXPECT_TRUE(manual->getCurve()->getControlPoints().isEmpty());
    EXPECT_TRUE(log.contains("ElementVectorizerGroup::fromDomElement Warning: Controls are not auto"));
    EXPECT_TRUE(log.contains("without points dropped"));
    // The unreferenced point 4 belongs to nothing.
    EXPECT_EQ(g->collectPoints({}).size(), 3);
    EXPECT_EQ(g->collectPoints({})[0]->getUuid(), QUuid("{aaaaaaaa-2222-4333-8444-555555555501}"));
    // The reader has entered the new layer in the colour table.
    EXPECT_EQ(config->getQVariantMap("GeneralLayers2Colors", {}).value("Fresh layer").toString(), "#c0ff00ff");
}

TEST(VectorizerGroupXml, EmptyGroupAndDefaults)
{
    auto g = vectest::group();
    EXPECT_EQ(g->getFlags(), Element::DEFAULT_FLAGS);
    EXPECT_TRUE(g->isAutoRemoveEmpty());
    EXPECT_EQ(g->getGroupParameter(), 2.0);
    EXPECT_TRUE(g->isExportType(0));
    EXPECT_EQ(g->getCadLayer(), "QuarvindVectorizerGroup");
    QDomDocument document;
    QDomElement node;
    kvtest::LogCapture log;
    saveNode(*g, document, node);
    const QDomElement geometry = node.firstChildElement("Geometry");
    // The Geometry element is written even when there is nothing to put in it.
    EXPECT_FALSE(geometry.isNull());
    EXPECT_FALSE(geometry.hasChildNodes());
    EXPECT_EQ(node.firstChildElement("Export").attribute("extra"), "none");
}

// The form checksum changes exactly when the node text does, for changes
// to every part of the node and for one the node does not hold.
TEST(VectorizerGroupXml, FormChecksumFollowsTheNode)
{
    struct Drawing
    {
        std::shared_ptr<ElementVectorizerGroup> group;
        std::shared_ptr<ElementVecLine> wall;
        std::shared_ptr<ElementVecLine> door;
        std::shared_ptr<ElementVecCurve> pipe;
    };
    // Builds the same small drawing afresh for each case, so that one change cannot carry over
    // into the next. The door starts at the end of the wall, which puts a shared point into the
    // node.
    const auto make = [] {
        Drawing d;
        d.group = vectest::group();
        d.group->setLivesProjM(annotest::exactProjection());
        d.wall = addLine(*d.group, point(0, 0), point(1, 0));
        d.door = addLine(*d.group, d.wall->getPoint(1), point(1, 1));
        d.wall->setCadLayer("Walls");
        d.pipe = std::dynamic_pointer_cast<ElementVecCurve>(ElementFactory::getInstance()->createElement(1044));
        d.group->addChild(d.pipe);
        d.pipe->setCurve(Curve::create(0));
        for (int i = 0; i < 3; ++i) {
            d.pipe->addChild(point(i, 5));
        }
        return d;
    };
    const QString path = "/tmp/layout/Drawing.kvo";
    // The node as text is the yardstick for the checksum: whatever shows up here has to show up
    // there.
    const auto text = [&path](ElementVectorizerGroup &g) {
        QDomDocument document;
        document.appendChild(g.toDomElement(document, path));
        return document.toByteArray(1);
    };
    struct Case
    {
        const char *what;
        std::function<void(Drawing &)> change;
    };
    // Each change touches one aspect, and the first two are the controls that must leave the text
    // alone. The move by 0.001 is small but well within the 16 digits written.
    const std::vector<Case> cases = {
        {"nothing", [](Drawing &) {}},
        {"selection, not written", [](Drawing &d) { d.wall->setSelected(true); }},
        {"point moved", [](Drawing &d) {
             d.door->getPoint(1)->setPosition((cv::Mat_<double>(4, 1) << 1.0, 1.001, 0.0, 1.0));
         }},
        {"point id", [](Drawing &d) { d.wall->getPoint(0)->setUuid(QUuid::createUuid()); }},
        {"line id", [](Drawing &d) { d.door->setUuid(QUuid::createUuid()); }},
        {"line layer", [](Drawing &d) { d.door->setCadLayer("Walls"); }},
        {"line added", [](Drawing &d) { addLine(*d.group, d.wall->getPoint(0), point(2, 2)); }},
        {"line removed", [](Drawing &d) { d.group->removeChild(d.door); }},
        {"lines reordered", [](Drawing &d) {
             // Taking the wall out and adding it again moves it behind the door and the pipe. The
             // layer is set once more so that it is "Walls" whatever the re-adding does to it.
             d.group->removeChild(d.wall);
             d.group->addChild(d.wall);
             d.wall->setCadLayer("Walls");
         }},
        {"curve point removed", [](Drawing &d) { d.pipe->removeChild(d.pipe->points().last()); }},
        {"curve type", [](Drawing &d) { d.pipe->setCurve(nullptr); }},
        {"group renamed", [](Drawing &d) { d.group->setName("Other"); }},
        {"unit", [](Drawing &d) { d.group->setCadUnit(d.group->getCadUnit() + 1); }},
        {"forced projection", [](Drawing &d) { d.group->setForceProjection(1); }},
        {"output file", [](Drawing &d) { d.group->setOutputFile("/tmp/layout/other.dxf"); }},
        {"view", [](Drawing &d) {
             cv::Mat_<double> view = annotest::exactProjection();
             // Shifts the view by 1 in x. The elements stay where they are, but their project
             // coordinates in the node change.
             view(0, 3) += 1.0;
             d.group->setLivesProjM(view);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Drawing d = make();
        const QByteArray before = text(*d.group);
        const quint32 checksum = d.group->formChecksum(path);
        c.change(d);
        const bool nodeChanged = text(*d.group) != before;
        // Compares the two answers instead of demanding a change, so it fails both for a change
        // the checksum misses and for one it reports without cause.
        EXPECT_EQ(d.group->formChecksum(path) != checksum, nodeChanged);
        // Guards the table itself: a change that no longer alters the node would otherwise pass
        // unnoticed. The std::string is needed because comparing two char pointers compares
        // addresses.
        EXPECT_EQ(nodeChanged, std::string(c.what) != "nothing" && std::string(c.what) != "selection, not written");
    }
}

TEST(VectorizerGroupXml, InitOutputFileNumbersExistingNames)
{
    const QString dir = kvtest::makeTempDir("results");
    auto g = vectest::group();
    g->setOutputFile(dir + "/Group.dxf");
    auto sheet = std::make_shared<ElementBaseSection>();
    sheet->setLayoutPath("/elsewhere/S1.kvo");
    // Without a sheet there is no name to derive, and the output file stays as it was.
    g->initOutputFile(nullptr);
    EXPECT_EQ(g->getOutputFile(), dir + "/Group.dxf");
    // The directory comes from the current output file and the name from the sheet: S1.kvo gives
    // Vectorize_S1.dxf. If that exists, a counter starting at 0 is appended directly, so S10 here
    // means S1 and 0.
    const QString expected[] = {"Vectorize_S1.dxf", "Vectorize_S10.dxf", "Vectorize_S11.dxf", "Vectorize_S12.dxf"};
    for (const QString &name : expected) {
        // Put back on each round, so that each name is derived from the same starting point.
        g->setOutputFile(dir + "/Group.dxf");
        g->initOutputFile(sheet);
        EXPECT_EQ(g->getOutputFile(), dir + "/" + name);
        EXPECT_EQ(g->getName(), name);
        // Creates the file, which takes the name and forces the next round on to the following
        // number.
        QFile touch(g->getOutputFile());
        ASSERT_TRUE(touch.open(QIODevice::WriteOnly));
    }
    // Nothing to name from.
    auto unnamed = vectest::group();
    // This group has no output file yet, so there is no directory to build on, and the path stays
    // empty even with a sheet.
    unnamed->initOutputFile(sheet);
    EXPECT_TRUE(unnamed->getOutputFile().isEmpty());
}

} // namespace kvt_elements_vector_VectorizerGroupXmlTest
