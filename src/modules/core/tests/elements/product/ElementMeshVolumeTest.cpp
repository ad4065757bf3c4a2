/*
 * Checks the mesh and volume elements that ElementFactory builds under the numbers 1013 and 1012.
 * The constructors read defaults from the ConfigFileHandler singleton, so a test that changes a
 * setting builds its element in between and puts the old value back at once. The state of a mesh
 * then travels three ways, each keeping a different part: the XML node carries outline and
 * settings but no mesh, the stream carries the mesh but no outline, and clone carries outline and
 * settings without the mesh. Outlines that pass through a node are compared with ==, which works
 * because the projection used is exact.
 */
#include "elements/product/ElementMesh.h"
#include "elements/product/ElementVolume.h"

#include "LogCapture.h"
#include "config/ConfigFileHandler.h"
#include "elements/ElementFactory.h"
#include "elements/annotation/ElementDataStream.h"
#include "mesh/Mesh.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <limits>

namespace kvt_elements_product_ElementMeshVolumeTest {

namespace {

// Uses EXPECT, since ASSERT needs a function returning void. A wrong type therefore reports a
// failure but still hands back null, and the caller goes on to use it.
std::shared_ptr<ElementMesh> newMesh()
{
    auto mesh = std::dynamic_pointer_cast<ElementMesh>(ElementFactory::getInstance()->createElement(1013));
    EXPECT_TRUE(mesh);
    return mesh;
}

std::shared_ptr<ElementVolume> newVolume()
{
    auto volume = std::dynamic_pointer_cast<ElementVolume>(ElementFactory::getInstance()->createElement(1012));
    EXPECT_TRUE(volume);
    return volume;
}

// Homogeneous 4x1 column. The trailing 1 makes the shift column of a 4x4 motion take effect.
cv::Mat_<double> point(double x, double y, double z)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, 1.0);
}

// A quarter turn about x and a shift by whole numbers: exact both ways.
cv::Mat_<double> frontView()
{
    // Maps (x, y, z) to (x - 100, z - 20, 7 - y), so (100, 7, 20) lands on the origin. Entries of
    // 0, 1 and -1 with whole shifts leave no rounding for the small whole coordinates used here.
    return (cv::Mat_<double>(4, 4) << 1, 0, 0, -100, 0, 0, 1, -20, 0, -1, 0, 7, 0, 0, 0, 1);
}

std::shared_ptr<Triangle> face(int a, int b, int c)
{
    auto t = std::make_shared<Triangle>();
    t->vertexIds[0] = a;
    t->vertexIds[1] = b;
    t->vertexIds[2] = c;
    return t;
}

// Two triangles over a square.
std::shared_ptr<Mesh> square()
{
    // One part: the vertex, triangle and motion lists get one entry each. Both triangles index
    // into that part's four vertices and share the diagonal from 0 to 2. The z values all differ,
    // so a swapped or lost vertex shows up after a round trip.
    auto mesh = std::make_shared<Mesh>();
    mesh->partVertices.append({point(0, 0, 1), point(1, 0, 2), point(1, 1, 3), point(0, 1, -4)});
    mesh->partTriangles.append({face(0, 1, 2), face(0, 2, 3)});
    mesh->partMotions.append(cv::Mat_<double>::eye(4, 4));
    mesh->tileColumns.append(3);
    mesh->tileRows.append(4);
    return mesh;
}

// Serializes into memory and also checks that serialize returns the number of bytes it wrote. The
// stream is set up by openElementDataStream, as in readStream, so that writer and reader use the
// same stream settings.
QByteArray streamOf(Element &element)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream stream;
    openElementDataStream(stream, &buffer);
    const qint64 written = element.serialize(stream);
    EXPECT_EQ(written, bytes.size());
    EXPECT_EQ(stream.status(), QDataStream::Ok);
    return bytes;
}

// Returns the stream status instead of expecting Ok, because one test feeds it a cut stream on
// purpose. The count is optional and receives what deserialize returned.
QDataStream::Status readStream(Element &element, const QByteArray &bytes, qint64 *count = nullptr)
{
    QBuffer buffer;
    // QBuffer accepts new data only while it is closed, so this has to come before open.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream;
    openElementDataStream(stream, &buffer);
    const qint64 n = element.deserialize(stream);
    if (count) {
        *count = n;
    }
    return stream.status();
}

// Lists direct child elements in document order, without descending. Comparing the list thus pins
// both which children a node has and their order.
QStringList childTags(const QDomElement &node)
{
    QStringList tags;
    for (QDomElement c = node.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        tags << c.tagName();
    }
    return tags;
}

// Closed outline: the first point is repeated at the end, giving five points for four corners. The
// XML node stores four.
const QPolygonF kSquare = QPolygonF(QVector<QPointF>{{0, 0}, {4, 0}, {4, 3}, {0, 3}, {0, 0}});

} // namespace

TEST(ElementMeshTest, ConfigurationDefaults)
{
    // The handler is shared by the tests in this process, so the old values are saved here and
    // written back below. A key that had no value ends up holding the fallback given here.
    const auto config = ConfigFileHandler::getInstance();
    const QString projection = config->getQString("ForceProjection", "none");
    const bool obj = config->getBool("WriteOBJ", false);
    const bool dwg = config->getBool("WriteDWG", true);
    config->setQString("ForceProjection", "planarorigin");
    config->setBool("WriteOBJ", true);
    config->setBool("WriteDWG", false);
    // The element has to be built while the changed settings are in force. The asserts further
    // down run after the restore and so show that the element kept what it read at construction.
    auto mesh = newMesh();
    config->setQString("ForceProjection", "sideways");
    auto unknown = newMesh();
    config->setQString("ForceProjection", projection);
    config->setBool("WriteOBJ", obj);
    config->setBool("WriteDWG", dwg);

    // The name "planarorigin" becomes 2, while a name that is not known becomes -1 rather than 0.
    EXPECT_EQ(mesh->getForceProjection(), 2);
    EXPECT_EQ(unknown->getForceProjection(), -1);
    // dwg is always on; the others follow their keys.
    EXPECT_TRUE(mesh->isExportType(0));
    EXPECT_TRUE(mesh->isExportType(10));
    EXPECT_EQ(mesh->isExportType(11), config->getBool("WriteSTL", false));
    EXPECT_EQ(mesh->getName(), "New Mesh");
    // 374 is 256 + 64 + 32 + 16 + 4 + 2, so 512 is a further bit and the sum is 886.
    EXPECT_EQ(mesh->getFlags(), 374 | 512);
    EXPECT_EQ(mesh->getMethod(), 0);
    EXPECT_TRUE(mesh->isTexture());
    EXPECT_EQ(mesh->getArea3d(), 0.0);
    EXPECT_FALSE(mesh->getMesh());
    EXPECT_EQ(mesh->getColor2d(), QColor(255, 255, 255, 255));
    // The settings the constructor read are in the store.
    EXPECT_EQ(mesh->getMeshAccuracy(), config->getDouble("MeshAccuracy", -1));
    // The fallback of -1 differs from the kernel default of 5, so a match means the key really has
    // a value in the store and the fallback was not used.
    EXPECT_EQ(mesh->getKernel(), config->getLong("ElevationMedianKernel", -1));
    EXPECT_EQ(mesh->getColor3d(), config->getQColor("Mesh3D_General", QColor()));
    EXPECT_EQ(mesh->getCadLayer(), "QuarvindMesh");
}

// One key feeds both element types: MeshAccuracy sets the accuracy of a mesh and the approximation
// of a volume, and ElevationMedianKernel sets both kernels. The values 0.25 and 9 differ from the
// fallbacks 0.1 and 5, so defaults cannot pass by chance.
TEST(ElementMeshTest, SettingsReachTheElement)
{
    const auto config = ConfigFileHandler::getInstance();
    const double accuracy = config->getDouble("MeshAccuracy", 0.1);
    const qint64 kernel = config->getLong("ElevationMedianKernel", 5);
    const QColor color = config->getQColor("Mesh3D_General", QColor(192, 192, 255, 128));
    config->setDouble("MeshAccuracy", 0.25);
    config->setLong("ElevationMedianKernel", 9);
    config->setQColor("Mesh3D_General", QColor(1, 2, 3, 4));
    auto mesh = newMesh();
    auto volume = newVolume();
    config->setDouble("MeshAccuracy", accuracy);
    config->setLong("ElevationMedianKernel", kernel);
    config->setQColor("Mesh3D_General", color);
    EXPECT_EQ(mesh->getMeshAccuracy(), 0.25);
    EXPECT_EQ(mesh->getKernel(), 9);
    EXPECT_EQ(mesh->getColor3d(), QColor(1, 2, 3, 4));
    EXPECT_EQ(volume->getMeshApprox(), 0.25);
    EXPECT_EQ(volume->getKernel(), 9);
}

// Writes a mesh node and reads it into a second element with the same projection. The outline
// loses its repeated last point on writing and gets it back on reading: five points, four Point2d
// nodes, five points.
TEST(ElementMeshTest, NodeKeepsTheOutlineClosed)
{
    auto mesh = newMesh();
    mesh->setLivesProjM(frontView());
    mesh->setPolygon(kSquare);
    mesh->setTexture(false);
    mesh->setMeshAccuracy(0.05);
    mesh->setKernel(7);
    // This value does not survive the trip unchanged: -1 is written as "none", and "none" reads
    // back as 0.
    mesh->setForceProjection(-1);
    mesh->setCadUnit(4);
    QDomDocument document;
    const QDomElement node = mesh->toDomElement(document, "/p/Layouts/L.kvo");
    EXPECT_EQ(node.attribute("type"), "mesh");
    EXPECT_EQ(childTags(node), QStringList({"Process", "Geometry", "Export"}));
    const QDomElement process = node.firstChildElement("Process");
    EXPECT_EQ(process.attribute("approximation").toDouble(), 0.05);
    EXPECT_EQ(process.attribute("medianfilter"), "7");
    EXPECT_EQ(node.firstChildElement("Geometry").elementsByTagName("Point2d").size(), 4);
    const QDomElement exports = node.firstChildElement("Export");
    EXPECT_EQ(exports.attribute("dwg"), "true");
    EXPECT_EQ(exports.attribute("texture"), "false");
    EXPECT_EQ(exports.attribute("unit"), "ft");
    EXPECT_EQ(exports.attribute("extra"), "none");
    EXPECT_TRUE(node.firstChildElement("Color").isNull());

    auto read = newMesh();
    read->setLivesProjM(frontView());
    // The node has no Color child, so this colour has to be still there after reading.
    read->setAreaColor(QColor(1, 1, 1));
    ASSERT_TRUE(read->fromDomElement(document, node, "/p/Layouts/L.kvo"));
    EXPECT_EQ(read->getPoints().size(), 5);
    // Exact comparison is possible because frontView and its inverse introduce no rounding. A
    // projection with a general angle would need a tolerance here.
    EXPECT_EQ(read->getPolygon(), kSquare);
    EXPECT_TRUE(read->isClosed());
    EXPECT_EQ(read->getCursorPoint(), QPointF(0, 0));
    EXPECT_FALSE(read->isTexture());
    EXPECT_EQ(read->getMeshAccuracy(), 0.05);
    EXPECT_EQ(read->getKernel(), 7);
    EXPECT_EQ(read->getCadUnit(), 4);
    EXPECT_EQ(read->getForceProjection(), 0);
    EXPECT_EQ(read->getAreaColor(), QColor(1, 1, 1));
    EXPECT_FALSE(read->getMesh());
}

// Reads small hand-written nodes to show what happens to values that are missing or unknown. Both
// Process and Geometry are required; Export may be absent.
TEST(ElementMeshTest, NodeCases)
{
    // The columns after ok are compared only for nodes that read successfully. They give the state
    // after reading, starting from texture false and projection 3.
    struct Case {
        const char *xml;
        bool ok;
        bool texture;
        int projection;
        int points;
    };
    // The point counts include the closing point: three Point2d give 4, a single one gives 2, and
    // none gives 0. Of the projection names, "planar" becomes 1 and "nonsense" becomes -1, while a
    // node without Export leaves the 3 set beforehand.
    const Case cases[] = {
        // Export without texture: texture true.
        {"<Element><Process/><Geometry><Point2d x='1' y='2'/><Point2d x='3' y='2'/><Point2d x='3' y='5'/></Geometry>"
         "<Export extra='planar'/></Element>",
         true, true, 1, 4},
        // No Export: texture and projection stay.
        {"<Element><Process/><Geometry><Point2d x='1' y='2'/></Geometry></Element>", true, false, 3, 2},
        // An empty outline stays empty.
        {"<Element><Process/><Geometry/><Export extra='nonsense' texture='0'/></Element>", true, false, -1, 0},
        {"<Element><Geometry/></Element>", false, false, 3, 0},
        {"<Element><Process/></Element>", false, false, 3, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xml);
        QDomDocument document;
        ASSERT_TRUE(document.setContent(QString::fromLatin1(c.xml)));
        auto mesh = newMesh();
        mesh->setLivesProjM(cv::Mat_<double>::eye(4, 4));
        // Texture and projection are set to values that differ from what the first node yields, so
        // a value that was kept can be told from one that was read.
        mesh->setTexture(false);
        mesh->setForceProjection(3);
        EXPECT_EQ(mesh->fromDomElement(document, document.documentElement(), "/p/L.kvo"), c.ok);
        if (!c.ok) {
            continue;
        }
        EXPECT_EQ(mesh->isTexture(), c.texture);
        EXPECT_EQ(mesh->getForceProjection(), c.projection);
        EXPECT_EQ(mesh->getPoints().size(), c.points);
        // None of the nodes has an approximation or medianfilter attribute, so 0.1 and 5 are what
        // a mesh ends up with when both are absent. This also relies on the other tests having
        // restored the settings.
        EXPECT_EQ(mesh->getMeshAccuracy(), 0.1);
        EXPECT_EQ(mesh->getKernel(), 5);
    }
}

// Covers a full stream, a stream of an element without a mesh, and a cut stream. The fields set
// here differ from the defaults of the element they are read into, so a skipped field is noticed.
TEST(ElementMeshTest, StreamRoundTripWithAMesh)
{
    auto mesh = newMesh();
    mesh->setName("M");
    mesh->setMethod(2);
    mesh->setColor3d(QColor(10, 20, 30, 40));
    mesh->setColor2d(QColor(50, 60, 70, 80));
    mesh->setMeshAccuracy(0.02);
    mesh->setKernel(11);
    mesh->setTexture(false);
    mesh->setArea3d(17.5);
    mesh->setMesh(square());
    // Set only so that the check on the points can show that the outline stays out of the stream.
    mesh->setPolygon(kSquare);
    const QByteArray bytes = streamOf(*mesh);

    auto read = newMesh();
    qint64 count = 0;
    EXPECT_EQ(readStream(*read, bytes, &count), QDataStream::Ok);
    EXPECT_EQ(count, bytes.size());
    EXPECT_EQ(read->getName(), "M");
    EXPECT_EQ(read->getMethod(), 2);
    EXPECT_EQ(read->getColor3d(), QColor(10, 20, 30, 40));
    EXPECT_EQ(read->getColor2d(), QColor(50, 60, 70, 80));
    EXPECT_EQ(read->getMeshAccuracy(), 0.02);
    EXPECT_EQ(read->getKernel(), 11);
    EXPECT_FALSE(read->isTexture());
    EXPECT_EQ(read->getArea3d(), 17.5);
    ASSERT_TRUE(read->getMesh());
    ASSERT_EQ(read->getMesh()->partVertices.size(), 1);
    ASSERT_EQ(read->getMesh()->partVertices[0].size(), 4);
    // A maximum norm of 0 means that all four coordinates came back unchanged. Vertex 3 is the
    // last one and has the negative height.
    EXPECT_EQ(cv::norm(read->getMesh()->partVertices[0][3], point(0, 1, -4), cv::NORM_INF), 0.0);
    ASSERT_EQ(read->getMesh()->partTriangles[0].size(), 2);
    // The second face is (0, 2, 3), so its last index is 3. A list read in the wrong order would
    // give 2 from the first face.
    EXPECT_EQ(read->getMesh()->partTriangles[0][1]->vertexIds[2], 3);
    EXPECT_EQ(read->getMesh()->tileColumns, QList<int>({3}));
    // The outline is not part of the stream.
    EXPECT_TRUE(read->getPoints().isEmpty());

    // Without a mesh the stream holds an empty one, which reads back empty.
    auto bare = newMesh();
    const QByteArray bareBytes = streamOf(*bare);
    auto again = newMesh();
    // The reader starts with a mesh, so the empty lists below must come from the stream and not
    // from its initial state.
    again->setMesh(square());
    EXPECT_EQ(readStream(*again, bareBytes), QDataStream::Ok);
    // A null mesh does not come back as null. After reading, the pointer is set and its lists are
    // empty, so code that asks whether there is a mesh has to look at the lists too.
    ASSERT_TRUE(again->getMesh());
    EXPECT_TRUE(again->getMesh()->partVertices.isEmpty());
    EXPECT_TRUE(again->getMesh()->partTriangles.isEmpty());

    // A cut stream leaves the element as it was.
    auto kept = newMesh();
    kept->setMethod(1);
    kvtest::LogCapture log;
    // Just the last ten bytes are missing, yet the method stays 1 although the full stream holds
    // 2. The element may therefore take over values only once the whole stream has been read.
    EXPECT_NE(readStream(*kept, bytes.left(bytes.size() - 10)), QDataStream::Ok);
    EXPECT_EQ(kept->getMethod(), 1);
    EXPECT_FALSE(kept->getMesh());
}

// Separates what belongs to the setup from what a calculation adds. A clone gets outline, 2d
// colour, accuracy, kernel, unit and process status, while mesh, method, texture and area stay at
// the defaults of the new element.
TEST(ElementMeshTest, CleanProcessedAndClone)
{
    auto mesh = newMesh();
    mesh->setLivesProjM(frontView());
    mesh->setPolygon(kSquare);
    mesh->setMesh(square());
    mesh->setMethod(2);
    mesh->setTexture(false);
    mesh->setArea3d(3);
    mesh->setColor2d(QColor(9, 9, 9));
    mesh->setMeshAccuracy(0.3);
    mesh->setKernel(3);
    mesh->setCadUnit(2);
    mesh->setProcessStatus(2);

    auto copy = newMesh();
    mesh->clone(copy);
    EXPECT_FALSE(copy->getMesh());
    EXPECT_EQ(copy->getMethod(), 0);
    EXPECT_TRUE(copy->isTexture());
    EXPECT_EQ(copy->getArea3d(), 0.0);
    EXPECT_EQ(copy->getColor2d(), QColor(9, 9, 9));
    EXPECT_EQ(copy->getMeshAccuracy(), 0.3);
    EXPECT_EQ(copy->getKernel(), 3);
    EXPECT_EQ(copy->getCadUnit(), 2);
    // The status is copied although the mesh is not, so a clone can have status 2 and no mesh.
    EXPECT_EQ(copy->getProcessStatus(), 2);
    EXPECT_EQ(copy->getPolygon(), kSquare);

    // Cleaning drops the mesh but keeps method and accuracy, unlike clone, which leaves the method
    // behind.
    EXPECT_TRUE(mesh->cleanProcessed());
    EXPECT_FALSE(mesh->getMesh());
    EXPECT_EQ(mesh->getMethod(), 2);
    EXPECT_EQ(mesh->getMeshAccuracy(), 0.3);

    kvtest::LogCapture log;
    mesh->print(false);
    EXPECT_TRUE(log.contains("Mesh Col3d: "));
    EXPECT_TRUE(log.contains("meshApp: 0.3"));
    EXPECT_TRUE(log.contains("Kernel: 3"));
    EXPECT_TRUE(log.contains("Texture: false"));
}

TEST(ElementVolumeTest, Defaults)
{
    auto volume = newVolume();
    // A volume that has not been computed is marked by a huge number, not by 0, since 0 is a
    // possible result. The product is computed the same way here, so comparing with == is exact.
    const double v0 = 0.9 * std::numeric_limits<double>::max();
    EXPECT_EQ(v0, 1.6179238213760842e308);
    EXPECT_EQ(volume->getVolume(), v0);
    EXPECT_EQ(volume->getVolumeUp(), v0);
    EXPECT_EQ(volume->getVolumeDown(), v0);
    EXPECT_EQ(volume->getName(), "New Volume");
    EXPECT_EQ(volume->getFlags(), 374 | 512 | 1024);
    // The mesh flags plus 1024 give 1910. The added bit is the highest one, and its name comes
    // last in the text.
    EXPECT_EQ(volume->flags2String(volume->getFlags()).split(',').last(), "volumetext");
    EXPECT_EQ(volume->getMeshSheet(), 256u);
    EXPECT_EQ(volume->getAuxValue(), 0.1);
    EXPECT_TRUE(volume->isPdfMeshList());
    EXPECT_FALSE(volume->getSurface());
    EXPECT_FALSE(volume->getFloor());
    EXPECT_EQ(volume->getCadLayer(), "QuarvindVolume");
}

// The marker for a missing volume must not reach the file: the attribute is left out until a real
// value is set. A volume node also has no Export child, unlike that of a mesh.
TEST(ElementVolumeTest, VolumeAttributeOnlyWhenComputed)
{
    auto volume = newVolume();
    volume->setLivesProjM(frontView());
    volume->setPolygon(kSquare);
    QDomDocument document;
    QDomElement node = volume->toDomElement(document, "/p/L.kvo");
    EXPECT_EQ(node.attribute("type"), "volume");
    EXPECT_EQ(childTags(node), QStringList({"Process", "Geometry"}));
    EXPECT_FALSE(node.firstChildElement("Process").hasAttribute("volume"));
    EXPECT_EQ(node.firstChildElement("Geometry").elementsByTagName("Point2d").size(), 4);

    volume->setVolume(12.5);
    node = volume->toDomElement(document, "/p/L.kvo");
    // 12.5 has an exact binary form, so its text is short and reads back to the same double.
    EXPECT_EQ(node.firstChildElement("Process").attribute("volume"), "12.5");
    auto read = newVolume();
    read->setLivesProjM(frontView());
    ASSERT_TRUE(read->fromDomElement(document, node, "/p/L.kvo"));
    EXPECT_EQ(read->getVolume(), 12.5);
    // The node holds the total alone. The parts above and below are not stored, so they stay at
    // the marker after reading.
    EXPECT_EQ(read->getVolumeUp(), ElementVolume::NOT_COMPUTED);
    EXPECT_EQ(read->getVolumeDown(), ElementVolume::NOT_COMPUTED);
    EXPECT_EQ(read->getPoints().size(), 5);
    EXPECT_EQ(read->getPolygon(), kSquare);

    // Reading a node without the attribute keeps the value.
    volume->setVolume(ElementVolume::NOT_COMPUTED);
    EXPECT_TRUE(read->fromDomElement(document, volume->toDomElement(document, "/p/L.kvo"), "/p/L.kvo"));
    EXPECT_EQ(read->getVolume(), 12.5);
}

// The method name is matched with its case: "REB_Plane" gives 1, while "reb_plane", "REB" and a
// missing attribute give 0. A plane height that is not a number reads as 0.
TEST(ElementVolumeTest, MethodCases)
{
    struct Case {
        const char *process;
        int method;
        double plane;
    };
    const Case cases[] = {
        {"<Process method='REB_Plane' planeheight='101.25' status='done'/>", 1, 101.25},
        {"<Process method='reb_plane'/>", 0, 0.0},
        {"<Process/>", 0, 0.0},
        {"<Process method='REB' planeheight='x'/>", 0, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.process);
        QDomDocument document;
        ASSERT_TRUE(document.setContent(QStringLiteral("<Element>%1<Geometry/></Element>").arg(c.process)));
        auto volume = newVolume();
        // Starts at 1 so that a result of 0 shows that reading overwrites the method even where
        // the attribute is absent. The volume value behaves differently and is kept.
        volume->setMethod(1);
        EXPECT_TRUE(volume->fromDomElement(document, document.documentElement(), "/p/L.kvo"));
        EXPECT_EQ(volume->getMethod(), c.method);
        EXPECT_EQ(volume->getPlaneHeight(), c.plane);
        EXPECT_TRUE(volume->getPoints().isEmpty());
    }
    // Method 2 is written as "REB" and reads back as 0.
    auto volume = newVolume();
    volume->setMethod(2);
    QDomDocument document;
    const QDomElement node = volume->toDomElement(document, "/p/L.kvo");
    EXPECT_EQ(node.firstChildElement("Process").attribute("method"), "REB");
    auto read = newVolume();
    EXPECT_TRUE(read->fromDomElement(document, node, "/p/L.kvo"));
    EXPECT_EQ(read->getMethod(), 0);
    // Without Process or Geometry nothing is read.
    for (const char *xml : {"<Element><Process/></Element>", "<Element><Geometry/></Element>"}) {
        QDomDocument d;
        d.setContent(QString::fromLatin1(xml));
        EXPECT_FALSE(newVolume()->fromDomElement(d, d.documentElement(), "/p/L.kvo")) << xml;
    }
}

// A clone takes the parameters of the calculation, here all set away from their defaults, but
// neither the two meshes nor the volumes computed from them.
TEST(ElementVolumeTest, CloneLeavesMeshesAndVolumesBehind)
{
    auto volume = newVolume();
    volume->setMethod(1);
    volume->setPlaneHeight(3.5);
    volume->setMeshSheet(4);
    volume->setMeshApprox(0.7);
    volume->setAuxValue(9);
    volume->setKernel(13);
    volume->setPdfMeshList(false);
    volume->setSurface(newMesh());
    volume->setFloor(newMesh());
    volume->setVolume(1);
    volume->setVolumeUp(2);
    volume->setVolumeDown(3);
    auto copy = newVolume();
    volume->clone(copy);
    EXPECT_EQ(copy->getMethod(), 1);
    EXPECT_EQ(copy->getPlaneHeight(), 3.5);
    EXPECT_EQ(copy->getMeshSheet(), 4u);
    EXPECT_EQ(copy->getMeshApprox(), 0.7);
    EXPECT_EQ(copy->getAuxValue(), 9);
    EXPECT_EQ(copy->getKernel(), 13);
    EXPECT_FALSE(copy->isPdfMeshList());
    EXPECT_FALSE(copy->getSurface());
    EXPECT_FALSE(copy->getFloor());
    EXPECT_EQ(copy->getVolume(), ElementVolume::NOT_COMPUTED);
    EXPECT_EQ(copy->getVolumeUp(), ElementVolume::NOT_COMPUTED);

    kvtest::LogCapture log;
    volume->print(false);
    EXPECT_TRUE(log.contains("RefZ: 3.5"));
    EXPECT_TRUE(log.contains("VolumeDown_: 3"));
    EXPECT_TRUE(log.contains("Volume: 1"));
    // The base's clean-up only says it has nothing to do.
    EXPECT_TRUE(volume->cleanProcessed());
}

} // namespace kvt_elements_product_ElementMeshVolumeTest
