// The project's 3D view: the item made for each element kind, the grid
// motion, home views around the grid, keys and the overlay button, and the
// one "3D View" window of the project manager.
#include "GlTestSupport.h"
#include "SceneMatrix.h"
#include "../tests/mainwindow/ProjectFixture.h"

#include "LogCapture.h"
#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "TestEnv.h"
#include "config/ConfigFileHandler.h"
#include "config/colorSetting.h"
#include "defs/ElementTypes.h"
#include "elements/Element3DView.h"
#include "elements/ElementFactory.h"
#include "elements/ElementFeature.h"
#include "elements/ElementGrid.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementScan.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "elements/product/ElementMesh.h"
#include "elements/product/ElementVolume.h"
#include "elements/vector/ElementVecPoint.h"
#include "fullscreen/QFullScreenAdapter.h"
#include "index/ZRDx.h"
#include "mainwindow/MainWindowForm.h"
#include "mainwindow/MainWindowQuarvind.h"
#include "mdi/QCustomMdiArea.h"
#include "startpage/StartInfoPage.h"
#include "mdi/QCustomMdiSubWindow.h"
#include "mesh/Mesh.h"
#include "mvc/MVCModelBase.h"
#include "mvc/ViewStep.h"
#include "overlay/QControlOverlay.h"
#include "qt3d/MVCViewer3D.h"
#include "qt3d/QColorizedPointCloudMaterial.h"
#include "qt3d/Qt3DGridEntity.h"
#include "qt3d/Qt3DLineMesh.h"
#include "qt3d/Qt3DObjects.h"
#include "qt3d/Qt3DPointCloudManager.h"
#include "qt3d/Qt3DTriangleMesh.h"
#include "qt3d/Qt3dCameraController.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QMdiSubWindow>
#include <QUuid>
#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QCuboidMesh>
#include <Qt3DExtras/QExtrudedTextMesh>
#include <Qt3DExtras/QSphereMesh>
#include <Qt3DRender/QAttribute>
#include <Qt3DRender/QBuffer>
#include <Qt3DRender/QEffect>
#include <Qt3DRender/QGeometry>
#include <Qt3DRender/QParameter>

#include <cstring>

namespace kvt_MVCViewer3DTest {

inline namespace local {

using kvtest::LogCapture;

template <typename T>
std::shared_ptr<T> make(int type)
{
    return std::dynamic_pointer_cast<T>(ElementFactory::getInstance()->createElement(type));
}

cv::Mat_<double> point4(double x, double y, double z)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, 1.0);
}

// A rigid motion: rotation about z by the angle (degrees), then the shift.
cv::Mat_<double> motion(double degrees, double x, double y, double z)
{
    const double a = degrees * M_PI / 180.0;
    return (cv::Mat_<double>(4, 4) << std::cos(a), -std::sin(a), 0, x, std::sin(a), std::cos(a), 0, y, 0, 0, 1, z,
            0, 0, 0, 1);
}

Eigen::Matrix4d toEigen(const cv::Mat_<double> &m)
{
    Eigen::Matrix4d e;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            e(r, c) = m(r, c);
        }
    }
    return e;
}

Eigen::Vector3d mapped(const Eigen::Matrix4d &m, double x, double y, double z)
{
    return (m * Eigen::Vector4d(x, y, z, 1.0)).head<3>();
}

void expectNear(const QVector3D &v, const Eigen::Vector3d &e, double tolerance = 1e-4)
{
    EXPECT_NEAR(v.x(), e.x(), tolerance);
    EXPECT_NEAR(v.y(), e.y(), tolerance);
    EXPECT_NEAR(v.z(), e.z(), tolerance);
}

template <typename T>
T *component(Qt3DCore::QEntity *entity)
{
    if (!entity) {
        return nullptr;
    }
    for (Qt3DCore::QComponent *c : entity->components()) {
        if (auto *t = qobject_cast<T *>(c)) {
            return t;
        }
    }
    return nullptr;
}

// x, y, z of each vertex of a geometry whose position attribute reads
// three floats with its stride.
QList<QVector3D> vertices(Qt3DRender::QGeometryRenderer *renderer)
{
    QList<QVector3D> out;
    Qt3DRender::QGeometry *g = renderer ? renderer->geometry() : nullptr;
    if (!g) {
        return out;
    }
    for (Qt3DRender::QAttribute *a : g->attributes()) {
        if (a->name() != Qt3DRender::QAttribute::defaultPositionAttributeName()) {
            continue;
        }
        const QByteArray data = a->buffer()->data();
        const uint stride = a->byteStride() ? a->byteStride() : 12;
        for (uint i = 0; i < a->count(); ++i) {
            float xyz[3];
            std::memcpy(xyz, data.constData() + a->byteOffset() + i * stride, 12);
            out.append(QVector3D(xyz[0], xyz[1], xyz[2]));
        }
    }
    return out;
}

QString labelText(Qt3DCore::QEntity *item)
{
    const auto meshes = item ? item->findChildren<Qt3DExtras::QExtrudedTextMesh *>() : QList<Qt3DExtras::QExtrudedTextMesh *>();
    return meshes.isEmpty() ? QString() : meshes.first()->text();
}

QKeyEvent key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return QKeyEvent(QEvent::KeyPress, code, modifiers);
}

std::shared_ptr<ElementMesh> meshElement(const QList<std::array<double, 9>> &triangles, QColor color)
{
    auto mesh = std::make_shared<Mesh>();
    mesh->partMotions.append(cv::Mat_<double>::eye(4, 4));
    mesh->partVertices.append(QList<cv::Mat_<double>>());
    mesh->partTriangles.append(QList<std::shared_ptr<Triangle>>());
    for (const auto &t : triangles) {
        auto tri = std::make_shared<Triangle>();
        tri->p1 = point4(t[0], t[1], t[2]);
        tri->p2 = point4(t[3], t[4], t[5]);
        tri->p3 = point4(t[6], t[7], t[8]);
        mesh->partTriangles.last().append(tri);
    }
    auto element = make<ElementMesh>(qvdefs::TYPE_MESH);
    element->setMesh(mesh);
    element->setColor3d(color);
    return element;
}

class MVCViewer3DTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gltest::useCrispFormat();
        window = std::make_unique<MainWindowQuarvind>();
        dir = kvtest::makeTempDir("view3d");
        manager()->setQvpFile(std::make_shared<QvpFileHandler>(dir + "/Site.qvp"));
        model = manager()->requestNewModel();
        settings = make<Element3DView>(qvdefs::TYPE_3DVIEW);
        model->updateElement(settings, false);
        ConfigFileHandler::getInstance()->setDouble(QStringLiteral("Vectorizer_PointSize"), 3.0);
    }
    void TearDown() override
    {
        QFullScreenAdapter::setFileNameProvider(nullptr);
        // The render aspect's set-up calls, queued at construction, run
        // while the engine exists, as the application's event loop runs them.
        QCoreApplication::processEvents();
        viewer.reset();
        manager()->closeProject();
        window.reset();
    }
    static std::shared_ptr<ProjectManager> manager() { return ProjectManager::getInstance(); }

    std::shared_ptr<ElementGrid> addGrid(QRectF rect, double x, double y, double z)
    {
        auto grid = make<ElementGrid>(qvdefs::TYPE_GRID);
        grid->setRect(rect);
        grid->setOrigin(point4(x, y, z));
        model->updateElement(grid, false);
        return grid;
    }
    std::shared_ptr<ElementScan> addScan(const QString &name, const cv::Mat_<double> &pose)
    {
        auto scan = make<ElementScan>(qvdefs::TYPE_SCAN);
        scan->setName(name);
        scan->setMotion(pose);
        model->updateElement(scan, false);
        return scan;
    }
    MVCViewer3D &makeViewer(bool withManager)
    {
        viewer = std::make_unique<MVCViewer3D>();
        if (withManager) {
            viewer->setPointCloudManager(true);
        }
        // Shown as the project manager shows it: the render aspect only
        // comes up cleanly, and goes down cleanly, with an exposed window.
        viewer->resize(320, 240);
        viewer->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(viewer->window));
        return *viewer;
    }
    Qt3DCore::QEntity *item(const std::shared_ptr<Element> &element) const { return viewer->getViewItem(element); }
    Qt3DRender::QMaterial *phong(QColor ambient, QColor diffuse)
    {
        return viewer->objectBuffer->getPhongMaterial(ambient, diffuse, 0.0f);
    }

    std::unique_ptr<MainWindowQuarvind> window;
    QString dir;
    MVCModelBase *model = nullptr;
    std::shared_ptr<Element3DView> settings;
    std::unique_ptr<MVCViewer3D> viewer;
};

} // namespace

TEST_F(MVCViewer3DTest, ScansGridAndGeodeticPointsArePlacedByTheGridMotion)
{
    auto grid = addGrid(QRectF(-100, -50, 200, 100), 10, 20, 5);
    auto shown = addScan("A", motion(90, 1, 2, 3));
    auto hidden = addScan("B", motion(0, 4, 5, 6));
    hidden->setVisible(false);
    auto geodetic = make<ElementFeature>(qvdefs::TYPE_GEODETIC);
    geodetic->setName("GP1");
    geodetic->setPosition(point4(12, 24, 7));
    MVCViewer3D &view = makeViewer(true);
    for (const std::shared_ptr<Element> &e : {std::static_pointer_cast<Element>(grid),
                                              std::static_pointer_cast<Element>(shown),
                                              std::static_pointer_cast<Element>(hidden),
                                              std::static_pointer_cast<Element>(geodetic)}) {
        view.updateElement(e);
    }
    const Eigen::Matrix4d G = toEigen(view.getSceneMotion());
    EXPECT_TRUE(G.isApprox(toEigen(grid->getGridMotion())));

    auto *gridItem = qobject_cast<Qt3DGridEntity *>(item(grid));
    ASSERT_TRUE(gridItem);
    EXPECT_EQ(gridItem->parentNode(), view.rootEntity);

    // A hidden scan keeps its entry: the manager's entity, in the scene.
    for (const auto &scan : {shown, hidden}) {
        Qt3DScanEntity *entity = view.getPointCloudManager()->getScanEntity(scan);
        ASSERT_TRUE(entity) << scan->getName().toStdString();
        EXPECT_EQ(item(scan), entity);
        EXPECT_EQ(entity->parentNode(), view.rootEntity);
    }

    Qt3DCore::QEntity *marker = item(geodetic);
    ASSERT_TRUE(marker);
    auto *transform = component<Qt3DCore::QTransform>(marker);
    ASSERT_TRUE(transform);
    expectNear(transform->translation(), mapped(G, 12, 24, 7));
    EXPECT_FLOAT_EQ(transform->scale(), 0.15f);
    EXPECT_TRUE(component<Qt3DExtras::QSphereMesh>(marker));
    EXPECT_EQ(component<Qt3DRender::QMaterial>(marker), phong(QColor(255, 255, 0), QColor()));
    EXPECT_EQ(labelText(marker), QStringLiteral("GP1"));
}

TEST_F(MVCViewer3DTest, MeshVerticesAreTheTrianglesInSceneCoordinatesAndAVolumeNeedsBothMeshes)
{
    auto grid = addGrid(QRectF(-100, -100, 200, 200), 10, 20, 5);
    const QColor colour(200, 100, 51);
    auto mesh = meshElement({{10, 20, 5, 11, 20, 5, 10, 21, 5}, {0, 0, 0, 3, 0, 1, 0, 4, 2}}, colour);
    auto noFloor = make<ElementVolume>(qvdefs::TYPE_VOLUME);
    noFloor->setSurface(meshElement({{0, 0, 0, 1, 0, 0, 0, 1, 0}}, colour));
    auto volume = make<ElementVolume>(qvdefs::TYPE_VOLUME);
    volume->setFloor(meshElement({{0, 0, 0, 1, 0, 0, 0, 1, 0}}, Qt::green));
    volume->setSurface(meshElement({{0, 0, 1, 1, 0, 1, 0, 1, 1}}, Qt::blue));
    auto empty = make<ElementMesh>(qvdefs::TYPE_MESH);

    MVCViewer3D &view = makeViewer(true);
    view.updateElement(grid);
    LogCapture log;
    for (const std::shared_ptr<Element> &e :
         {std::static_pointer_cast<Element>(mesh), std::static_pointer_cast<Element>(noFloor),
          std::static_pointer_cast<Element>(volume), std::static_pointer_cast<Element>(empty)}) {
        view.updateElement(e);
    }
    EXPECT_TRUE(log.contains("Mesh Diffuse Color:"));

    Qt3DCore::QEntity *meshItem = item(mesh);
    ASSERT_TRUE(meshItem);
    auto *geometry = component<Qt3DTriangleMesh>(meshItem);
    ASSERT_TRUE(geometry);
    // Each triangle's corners first, third, second, placed by the motion.
    const QList<std::shared_ptr<Triangle>> expected = mesh->getMesh()->getTriangles(grid->getGridMotion());
    const QList<QVector3D> got = vertices(geometry);
    ASSERT_EQ(got.size(), 3 * expected.size());
    for (int t = 0; t < expected.size(); ++t) {
        const cv::Mat_<double> *corners[3] = {&expected[t]->p1, &expected[t]->p3, &expected[t]->p2};
        for (int k = 0; k < 3; ++k) {
            expectNear(got[3 * t + k], Eigen::Vector3d((*corners[k])(0), (*corners[k])(1), (*corners[k])(2)));
        }
    }
    expectNear(got[0], Eigen::Vector3d(0, 0, 0));
    EXPECT_EQ(component<Qt3DRender::QMaterial>(meshItem), phong(QColor(100, 50, 25, 255), colour));

    EXPECT_FALSE(item(noFloor));
    EXPECT_FALSE(item(empty));
    Qt3DCore::QEntity *volumeItem = item(volume);
    ASSERT_TRUE(volumeItem);
    const auto parts = volumeItem->findChildren<Qt3DCore::QEntity *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(component<Qt3DRender::QMaterial>(parts[0]), phong(QColor(0, 127, 0, 255), QColor(Qt::green)));
    EXPECT_EQ(component<Qt3DRender::QMaterial>(parts[1]), phong(QColor(0, 0, 127, 255), QColor(Qt::blue)));
}

TEST_F(MVCViewer3DTest, HeightPointsTheirColourLabelAndPlaceBelowAScan)
{
    auto grid = addGrid(QRectF(-100, -100, 200, 200), 10, 20, 5);
    auto scan = addScan("S", motion(30, 1, 2, 3));
    auto heightPoint = [&](const QString &name, qint64 number, int state, cv::Mat_<double> p) {
        auto hp = make<ElementHeightPoint>(qvdefs::TYPE_HEIGHTPOINT);
        hp->setName(name);
        hp->setNumber(number);
        hp->setInterpolation(state);
        hp->setPoint3d(p);
        return hp;
    };
    auto invalid = heightPoint("HP", 12, 1, point4(11, 22, 6));
    auto nearest = heightPoint("N", 3, 2, point4(0, 0, 0));
    nearest->setNormal(point4(0, 0, 1));
    nearest->setTextVisible(false);
    auto onScan = heightPoint("U", 4, 3, point4(5, 6, 7));
    scan->addChild(onScan);
    auto hidden = heightPoint("H", 5, 2, point4(1, 1, 1));
    hidden->setVisible(false);

    MVCViewer3D &view = makeViewer(true);
    view.updateElement(grid);
    view.updateElement(scan);
    for (const auto &hp : {invalid, nearest, onScan, hidden}) {
        view.updateElement(hp);
    }
    const Eigen::Matrix4d G = toEigen(grid->getGridMotion());

    Qt3DCore::QEntity *red = item(invalid);
    ASSERT_TRUE(red);
    EXPECT_EQ(component<Qt3DRender::QMaterial>(red), phong(QColor(127, 0, 0, 255), QColor(Qt::red)));
    EXPECT_EQ(labelText(red), QStringLiteral("HP|12"));
    auto *transform = component<Qt3DCore::QTransform>(red);
    EXPECT_FLOAT_EQ(transform->scale(), 0.1f);
    expectNear(transform->translation(), mapped(G, 11, 22, 6));

    Qt3DCore::QEntity *magenta = item(nearest);
    ASSERT_TRUE(magenta);
    EXPECT_EQ(component<Qt3DRender::QMaterial>(magenta), phong(QColor(127, 0, 127, 255), QColor(Qt::magenta)));
    EXPECT_TRUE(labelText(magenta).isEmpty());
    const auto lines = magenta->findChildren<Qt3DLineMesh *>();
    ASSERT_EQ(lines.size(), 1);
    const QList<QVector3D> normal = vertices(lines.first());
    ASSERT_EQ(normal.size(), 2);
    expectNear(normal[1], Eigen::Vector3d(0, 0, 1));

    // Below the scan's entity, in the scan's own frame.
    Qt3DCore::QEntity *local = item(onScan);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->parentNode(), view.getPointCloudManager()->getScanEntity(scan));
    const Eigen::Matrix4d inverse = toEigen(scan->getMotion()).inverse();
    expectNear(component<Qt3DCore::QTransform>(local)->translation(), mapped(inverse, 5, 6, 7));

    // A hidden point gets nothing; hiding a shown one removes its item.
    EXPECT_FALSE(item(hidden));
    invalid->setVisible(false);
    view.updateElement(invalid);
    EXPECT_FALSE(item(invalid));
    EXPECT_FALSE(view.getItemElements().contains(invalid));
}

// A height point measured on a georeferenced scan, whether the scan's pose
// or its points (world coordinates under an identity pose) lie millions of
// metres out: its marker, below the scan's entity, stands within a
// millimetre of the point's place in the scene.
TEST_F(MVCViewer3DTest, HeightPointsOnFarScansLandWithinAMillimetre)
{
    // The project grid's origin near the scans, as the project manager sets it.
    auto grid = addGrid(QRectF(-50, -50, 100, 100), 512345, 5402345, 306);
    const cv::Mat_<double> onTheRoom = point4(512346.5528, 5402345.3256, 310.95);
    struct Case {
        const char *name;
        cv::Mat_<double> pose;
    };
    const Case cases[] = {
        {"pose far from the origin", motion(30, 512346.55, 5402345.33, 312.45)},
        {"world coordinates under an identity pose", cv::Mat_<double>::eye(4, 4)},
    };
    MVCViewer3D &view = makeViewer(true);
    view.updateElement(grid);
    const Eigen::Matrix4d G = toEigen(grid->getGridMotion());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto scan = addScan("S", c.pose);
        auto hp = make<ElementHeightPoint>(qvdefs::TYPE_HEIGHTPOINT);
        hp->setPoint3d(onTheRoom.clone());
        scan->addChild(hp);
        view.updateElement(scan);
        view.updateElement(hp);
        Qt3DCore::QEntity *marker = item(hp);
        ASSERT_TRUE(marker);
        ASSERT_EQ(marker->parentNode(), view.getPointCloudManager()->getScanEntity(scan));

        // The transforms' float values, multiplied in double.
        const Eigen::Matrix4d shown = kvtest::sceneMatrix(marker);
        const Eigen::Vector3d want = mapped(G, onTheRoom(0), onTheRoom(1), onTheRoom(2));
        EXPECT_LT((shown.col(3).head<3>() - want).norm(), 1e-3) << "metres";

        view.removeElement(hp);
        view.removeElement(scan);
    }
}

TEST_F(MVCViewer3DTest, VectorPointsAndLines)
{
    auto grid = addGrid(QRectF(-100, -100, 200, 200), 10, 20, 5);
    const cv::Mat_<double> P = motion(90, 100, 0, 0);
    auto vecPoint = [&](double x, double y) {
        auto p = make<ElementVecPoint>(qvdefs::TYPE_VECPOINT);
        p->setPosition(point4(x, y, 0));
        p->setLivesProjM(P.clone());
        return p;
    };
    auto lineOf = [&](const QList<std::shared_ptr<ElementVecPoint>> &points) {
        auto line = make<Element>(qvdefs::TYPE_VECLINE);
        line->setLivesProjM(P.clone());
        for (const auto &p : points) {
            line->addChild(p);
        }
        return line;
    };
    auto shared = vecPoint(5, 6);
    auto end = vecPoint(7, 8);
    auto single = vecPoint(1, 2);
    auto line = lineOf({shared, end});
    auto other = lineOf({shared});
    auto three = lineOf({vecPoint(0, 0), vecPoint(1, 0), vecPoint(2, 0)});
    auto lonely = lineOf({single});
    ASSERT_EQ(shared->getParentList().size(), 2);

    MVCViewer3D &view = makeViewer(true);
    view.updateElement(grid);
    LogCapture log(LogCapture::Simplify);
    for (const std::shared_ptr<Element> &e :
         {std::static_pointer_cast<Element>(shared), std::static_pointer_cast<Element>(single), line, three, lonely}) {
        view.updateElement(e);
    }
    EXPECT_TRUE(log.lines().contains("Error: Line has childs: 3"));
    EXPECT_TRUE(log.lines().contains("Error: Line has childs: 1"));
    EXPECT_FALSE(item(three));
    EXPECT_FALSE(item(lonely));
    Q_UNUSED(other);

    const Eigen::Matrix4d scene = toEigen(grid->getGridMotion()) * toEigen(P).inverse();
    const auto colors = ConfigFileHandler::getInstance()->getColorSetting(false);
    Qt3DCore::QEntity *cube = item(shared);
    ASSERT_TRUE(cube);
    EXPECT_TRUE(component<Qt3DExtras::QCuboidMesh>(cube));
    EXPECT_FLOAT_EQ(component<Qt3DCore::QTransform>(cube)->scale(), 0.03f);
    expectNear(component<Qt3DCore::QTransform>(cube)->translation(), mapped(scene, 5, 6, 0));
    EXPECT_EQ(component<Qt3DRender::QMaterial>(cube), phong(colors->styleColor38, QColor()));
    Qt3DCore::QEntity *sphere = item(single);
    ASSERT_TRUE(sphere);
    EXPECT_TRUE(component<Qt3DExtras::QSphereMesh>(sphere));

    Qt3DCore::QEntity *segment = item(line);
    ASSERT_TRUE(segment);
    const QList<QVector3D> ends = vertices(component<Qt3DLineMesh>(segment));
    ASSERT_EQ(ends.size(), 2);
    expectNear(ends[0], mapped(scene, 5, 6, 0));
    expectNear(ends[1], mapped(scene, 7, 8, 0));
    EXPECT_EQ(component<Qt3DRender::QMaterial>(segment), view.objectBuffer->getLineMaterial(colors->styleColor40));

    // A selected line takes the selected colour.
    line->setSelected(true);
    view.updateElement(line);
    EXPECT_EQ(component<Qt3DRender::QMaterial>(item(line)),
              view.objectBuffer->getLineMaterial(colors->styleColor41));
}

TEST_F(MVCViewer3DTest, ANewGridMotionMakesEveryItemAgainWithTheNewMotion)
{
    auto grid = addGrid(QRectF(-100, -100, 200, 200), 10, 20, 5);
    auto scan = addScan("S", motion(0, 1, 2, 3));
    auto hp = make<ElementHeightPoint>(qvdefs::TYPE_HEIGHTPOINT);
    hp->setPoint3d(point4(1, 1, 1));
    auto below = make<ElementHeightPoint>(qvdefs::TYPE_HEIGHTPOINT);
    below->setPoint3d(point4(2, 2, 2));
    scan->addChild(below);
    MVCViewer3D &view = makeViewer(true);
    // The item below the scan comes first: the re-made items must not
    // depend on the order the view first met them in.
    for (const std::shared_ptr<Element> &e : {std::static_pointer_cast<Element>(grid), std::static_pointer_cast<Element>(below),
                                              std::static_pointer_cast<Element>(scan), std::static_pointer_cast<Element>(hp)}) {
        view.updateElement(e);
    }
    view.updateElement(below);
    ASSERT_TRUE(item(hp));
    ASSERT_TRUE(item(below));
    Qt3DCore::QEntity *oldScan = item(scan);
    const QVector3D before = component<Qt3DCore::QTransform>(item(hp))->translation();

    // The same motion again changes nothing.
    view.updateElement(grid);
    EXPECT_EQ(item(scan), oldScan);
    EXPECT_EQ(view.getItemElements().size(), 4);

    // A new origin: the view keeps showing the scan and both points, each
    // made again with the new motion (the scan's old entity is gone).
    grid->setOrigin(point4(0, 0, 0));
    view.updateElement(grid);
    EXPECT_EQ(view.getItemElements().size(), 4);
    ASSERT_TRUE(item(scan));
    ASSERT_TRUE(view.getPointCloudManager()->getScanEntity(scan));
    EXPECT_EQ(item(scan), view.getPointCloudManager()->getScanEntity(scan));
    ASSERT_TRUE(item(below));
    EXPECT_EQ(item(below)->parentNode(), item(scan));
    ASSERT_TRUE(item(hp));
    EXPECT_EQ(item(hp)->parentNode(), view.rootEntity);
    const QVector3D after = component<Qt3DCore::QTransform>(item(hp))->translation();
    EXPECT_NEAR((after - before).length(), QVector3D(10, 20, 5).length(), 1e-4);

    // Removing a scan leaves its entity to the manager; the item below goes with it.
    view.removeElement(scan);
    EXPECT_FALSE(view.getPointCloudManager()->getScanEntity(scan));
    EXPECT_FALSE(item(below));
    view.removeElement(below);
    EXPECT_FALSE(view.getItemElements().contains(below));
}

TEST_F(MVCViewer3DTest, AManagerThatOutlivesItsViewNeverReadsTheGoneScene)
{
    auto grid = addGrid(QRectF(-100, -100, 200, 200), 10, 20, 5);
    auto scan = addScan("S", motion(0, 1, 2, 3));
    MVCViewer3D &view = makeViewer(true);
    view.updateElement(grid);
    view.updateElement(scan);
    std::shared_ptr<Qt3DPointCloudManager> clouds = view.getPointCloudManager();
    ASSERT_TRUE(clouds->getScanEntity(scan));
    ASSERT_TRUE(clouds->getCamera());

    // The camera and the scan entity lived in the view's scene.
    QCoreApplication::processEvents();
    viewer.reset();
    EXPECT_FALSE(clouds->getCamera());
    EXPECT_FALSE(clouds->getScanEntity(scan));
    // A frame asked for afterwards (as a queued timer does) reads nothing.
    clouds->computeFrame(7);
    // The scan comes back with an entity of its own.
    clouds->updateElement(scan);
    EXPECT_TRUE(clouds->getScanEntity(scan));
    clouds->removeElement(scan);
}

TEST_F(MVCViewer3DTest, ItemsBelowAScanWithoutEntityStayOutOfTheScene)
{
    auto scan = addScan("S", motion(0, 1, 2, 3));
    auto hp = make<ElementHeightPoint>(qvdefs::TYPE_HEIGHTPOINT);
    hp->setPoint3d(point4(2, 2, 2));
    scan->addChild(hp);
    MVCViewer3D &view = makeViewer(true);
    view.updateElement(hp);
    ASSERT_TRUE(item(hp));
    EXPECT_FALSE(item(hp)->parentNode());
    // Belonging to no scene, it goes with the view.
    QPointer<Qt3DCore::QEntity> outside = item(hp);
    viewer.reset();
    EXPECT_TRUE(outside.isNull());
}

TEST_F(MVCViewer3DTest, HomeViewsLookAtTheGridOrigin)
{
    auto grid = addGrid(QRectF(-100, -50, 200, 100), 0, 0, 0);
    MVCViewer3D &view = makeViewer(true);
    view.updateElement(grid);
    struct Case {
        Qt3DViewerBase::HOMEVIEWS kind;
        const char *log;
        Eigen::Vector3d position;
    } cases[] = {
        {Qt3DViewerBase::HOME_ALL, "MVCViewer3D - Home All", {-100, -100, 141.42136}},
        {Qt3DViewerBase::HOME_TOP, "MVCViewer3D - Home Top", {0, 0, 200}},
        {Qt3DViewerBase::HOME_FRONT, "MVCViewer3D - Home Front", {0, -200, 0}},
    };
    Qt3DRender::QCamera *camera = view.getCamera();
    for (const Case &c : cases) {
        LogCapture log;
        view.homeView(c.kind);
        EXPECT_TRUE(log.contains(c.log));
        const QVector3D p = camera->position();
        expectNear(p, c.position, 1e-3);
        const Eigen::Vector3d eye(p.x(), p.y(), p.z());
        const QVector3D vc = camera->viewCenter();
        const Eigen::Vector3d look = (Eigen::Vector3d(vc.x(), vc.y(), vc.z()) - eye).normalized();
        EXPECT_NEAR(look.dot((-eye).normalized()), 1.0, 1e-5) << c.log;
        // The orbit turns about the grid origin.
        expectNear(vc, Eigen::Vector3d(0, 0, 0), 1e-3);
    }
    // A refresh does not move the camera; an unknown kind does nothing.
    const QVector3D at = camera->position();
    view.homeView(Qt3DViewerBase::HOME_REFRESH);
    view.homeView(static_cast<Qt3DViewerBase::HOMEVIEWS>(7));
    EXPECT_EQ(camera->position(), at);
}

TEST_F(MVCViewer3DTest, HomeBeforeTheGridItemMovesTheCameraOnceItAppears)
{
    MVCViewer3D &view = makeViewer(true);
    Qt3DRender::QCamera *camera = view.getCamera();
    const QVector3D start = camera->position();
    for (int code : {Qt::Key_H, Qt::Key_T, Qt::Key_H}) {
        QKeyEvent event = key(code);
        EXPECT_TRUE(view.onActionButton(&event));
    }
    EXPECT_TRUE(view.isHomeRetryPending());
    EXPECT_EQ(camera->position(), start);
    // The retry finds no grid yet and waits again.
    view.onHomeRetry();
    EXPECT_TRUE(view.isHomeRetryPending());
    EXPECT_EQ(camera->position(), start);

    view.updateElement(addGrid(QRectF(-100, -50, 200, 100), 0, 0, 0));
    view.onHomeRetry();
    EXPECT_FALSE(view.isHomeRetryPending());
    expectNear(camera->position(), Eigen::Vector3d(-100, -100, 141.42136), 1e-3);
}

TEST_F(MVCViewer3DTest, SettingsOfThe3DViewElement)
{
    auto grid = addGrid(QRectF(-100, -50, 200, 100), 0, 0, 0);
    settings->setSkyDomeVisible(false);
    settings->setGridVisible(false);
    settings->setController(0);
    settings->setZoomSpeed(2.0);
    settings->setFOV(60.0);
    settings->setLowerZ(-3.0);
    settings->setUpperZ(9.0);
    settings->setMoveLOD(3);
    MVCViewer3D &view = makeViewer(true);
    view.updateElement(grid);
    EXPECT_FALSE(item(grid)->isEnabled());
    auto *controller = qobject_cast<QCamera3DViewOrbitalController *>(view.cameraController);
    ASSERT_TRUE(controller);
    EXPECT_FLOAT_EQ(controller->linearSpeed(), 400.0f);
    EXPECT_FLOAT_EQ(view.getCamera()->fieldOfView(), 60.0f);
    EXPECT_EQ(view.getPointCloudManager()->getMoveLevel(), 3);

    // With the sky on, applying the element switches the grid on too.
    settings->setSkyDomeVisible(true);
    view.on3DView(settings);
    EXPECT_TRUE(settings->isGridVisible());
    EXPECT_TRUE(item(grid)->isEnabled());
    Qt3DCore::QEntity *sky = view.rootEntity->findChild<Qt3DCore::QEntity *>(QStringLiteral("SkyDome"));
    if (sky) {
        EXPECT_TRUE(sky->isEnabled());
    }
    // A later controller kind needs a new view.
    settings->setController(1);
    view.on3DView(settings);
    EXPECT_EQ(view.cameraController, controller);
}

// Lower and upper Z are heights of the project, as the read-outs show them.
// A hall far from the project origin: floor at 312.0, ceiling at 315.5, the
// grid's origin 4 m below the floor (where the project manager puts it for
// scanners standing 1.5 m above the floor). Each point is shown exactly when
// its project height lies in the range, whichever of the grid and the
// settings reaches the view first, and after the grid moves.
TEST_F(MVCViewer3DTest, HeightRangeIsInProjectHeights)
{
    const auto parameter = [](QColorizedPointCloudMaterial *m, const char *name) {
        for (Qt3DRender::QParameter *p : m->effect()->parameters()) {
            if (p->name() == QLatin1String(name)) {
                return double(p->value().toFloat());
            }
        }
        ADD_FAILURE() << name;
        return 0.0;
    };
    const struct {
        const char *name;
        double height;
    } points[] = {{"below the floor", 311.9}, {"floor", 312.05}, {"scanner height", 313.6},
                  {"top of the wall", 314.9}, {"ceiling", 315.5}};
    const double lower = 312.0, upper = 315.0;
    for (const bool gridFirst : {true, false}) {
        SCOPED_TRACE(gridFirst ? "grid first" : "settings first");
        settings->setLowerZ(lower);
        settings->setUpperZ(upper);
        MVCViewer3D &view = makeViewer(true);
        auto grid = addGrid(QRectF(-50, -50, 100, 100), 506.0, 304.0, 308.0);
        if (gridFirst) {
            view.updateElement(grid);
            view.on3DView(settings);
        } else {
            view.on3DView(settings);
            view.updateElement(grid);
        }
        QColorizedPointCloudMaterial *material = view.getPointCloudManager()->getPointCloudMaterial();
        ASSERT_TRUE(material);
        for (const double originZ : {308.0, 311.0}) {
            if (originZ != 308.0) {
                grid->setOrigin(point4(506.0, 304.0, originZ));
                view.updateElement(grid);
            }
            const double minZ = parameter(material, "minZ"), maxZ = parameter(material, "maxZ");
            for (const auto &p : points) {
                // The scene height the vertex stage compares, as the scan
                // entities place their points.
                const cv::Mat_<double> scene = view.getSceneMotion() * point4(503.0, 301.0, p.height);
                const double sceneZ = scene(2);
                EXPECT_EQ(sceneZ >= minZ && sceneZ <= maxZ, p.height >= lower && p.height <= upper)
                    << p.name << " at origin " << originZ;
            }
        }
        viewer.reset();
        model->removeElement(grid, nullptr, true);
    }
}

// Each controller kind of the element builds the controller its name says.
TEST_F(MVCViewer3DTest, TheViewBuildsTheControllerTheSettingsName)
{
    auto grid = addGrid(QRectF(-100, -50, 200, 100), 0, 0, 0);
    for (const int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        settings->setController(kind);
        MVCViewer3D &view = makeViewer(true);
        view.updateElement(grid);
        EXPECT_EQ(qobject_cast<QCamera3DViewOrbitalController *>(view.cameraController) != nullptr, kind == 0);
        EXPECT_EQ(qobject_cast<QCamera3DViewShooterController *>(view.cameraController) != nullptr, kind == 1);
        viewer.reset();
    }
}

TEST_F(MVCViewer3DTest, Keys)
{
    auto grid = addGrid(QRectF(-100, -50, 200, 100), 0, 0, 0);
    auto withLod = addScan("L", motion(0, 0, 0, 0));
    withLod->setLODEnabled(true);
    withLod->setLODContainer(std::make_shared<zrd::ZRDx>());
    auto withoutLod = addScan("N", motion(0, 0, 0, 0));
    withoutLod->setLODEnabled(true);
    MVCViewer3D &view = makeViewer(false);
    view.updateElement(grid);
    Qt3DCore::QEntity *sky = view.rootEntity->findChild<Qt3DCore::QEntity *>(QStringLiteral("SkyDome"));

    // Alt+D toggles the sky; switching it on switches the grid on.
    settings->setSkyDomeVisible(false);
    settings->setGridVisible(false);
    view.on3DView(settings);
    QKeyEvent altD = key(Qt::Key_D, Qt::AltModifier);
    EXPECT_TRUE(view.onActionButton(&altD));
    EXPECT_TRUE(settings->isSkyDomeVisible());
    EXPECT_TRUE(settings->isGridVisible());
    EXPECT_TRUE(item(grid)->isEnabled());
    if (sky) {
        EXPECT_TRUE(sky->isEnabled());
    }
    EXPECT_TRUE(view.onActionButton(&altD));
    EXPECT_FALSE(settings->isSkyDomeVisible());
    if (sky) {
        EXPECT_FALSE(sky->isEnabled());
    }
    // D alone belongs to the camera controller.
    QKeyEvent d = key(Qt::Key_D);
    EXPECT_FALSE(view.onActionButton(&d));
    EXPECT_FALSE(settings->isSkyDomeVisible());

    // C: only scans with level-of-detail data.
    QKeyEvent c = key(Qt::Key_C);
    EXPECT_TRUE(view.onActionButton(&c));
    EXPECT_FALSE(withLod->isLODEnabled());
    EXPECT_TRUE(withoutLod->isLODEnabled());
    EXPECT_TRUE(view.onActionButton(&c));
    EXPECT_TRUE(withLod->isLODEnabled());

    // G hides the grid item; applying the element shows it again.
    settings->setGridVisible(true);
    view.on3DView(settings);
    QKeyEvent g = key(Qt::Key_G, Qt::ShiftModifier);
    EXPECT_TRUE(view.onActionButton(&g));
    EXPECT_FALSE(item(grid)->isEnabled());
    EXPECT_TRUE(settings->isGridVisible());
    view.on3DView(settings);
    EXPECT_TRUE(item(grid)->isEnabled());

    {
        LogCapture log(LogCapture::Simplify);
        QKeyEvent p = key(Qt::Key_P);
        EXPECT_TRUE(view.onActionButton(&p));
        EXPECT_TRUE(log.contains("MVCViewer3D::onActionButton Scan Positions"));
    }

    // Escape outside full screen is not handled; F11 goes both ways, and
    // Escape leaves full screen.
    QKeyEvent escape = key(Qt::Key_Escape);
    EXPECT_FALSE(view.onActionButton(&escape));
    QKeyEvent f11 = key(Qt::Key_F11);
    EXPECT_TRUE(view.onActionButton(&f11));
    EXPECT_TRUE(view.QWidget::isFullScreen());
    EXPECT_TRUE(view.onActionButton(&escape));
    EXPECT_FALSE(view.QWidget::isFullScreen());
    EXPECT_TRUE(view.onActionButton(&f11));
    EXPECT_TRUE(view.onActionButton(&f11));
    EXPECT_FALSE(view.QWidget::isFullScreen());

    // F12 saves through the file chooser.
    const QString shot = dir + "/shot.png";
    QFullScreenAdapter::setFileNameProvider(
        [shot](QWidget *, const QString &, const QString &, const QString &) { return shot; });
    QKeyEvent f12 = key(Qt::Key_F12);
    EXPECT_TRUE(view.onActionButton(&f12));
    EXPECT_TRUE(QFileInfo::exists(shot));

    QKeyEvent other = key(Qt::Key_X);
    EXPECT_FALSE(view.onActionButton(&other));
}

TEST_F(MVCViewer3DTest, KeysReachTheViewThroughItsWindowAndEveryKeyGoesOn)
{
    auto grid = addGrid(QRectF(-100, -50, 200, 100), 0, 0, 0);
    MVCViewer3D &view = makeViewer(true);
    view.updateElement(grid);
    QKeyEvent t = key(Qt::Key_T);
    // The filter never swallows a key: the camera controllers see it too.
    EXPECT_FALSE(view.eventFilter(view.window, &t));
    EXPECT_TRUE(t.isAccepted());
    expectNear(view.getCamera()->position(), Eigen::Vector3d(0, 0, 200), 1e-3);

    LogCapture log;
    QEvent state(QEvent::WindowStateChange);
    EXPECT_FALSE(view.eventFilter(view.window, &state));
    EXPECT_TRUE(log.contains("Window State Changed"));
}

TEST_F(MVCViewer3DTest, OverlayButtonSelectsOnlyThe3DViewElement)
{
    auto scan = addScan("S", motion(0, 0, 0, 0));
    scan->setSelected(true);
    MVCViewer3D &view = makeViewer(false);
    view.setControlOverlay(true);
    QControlOverlay *overlay = view.getControlOverlay();
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(overlay->parameterButton);
    EXPECT_FALSE(overlay->visibilityButton);
    emit overlay->parameterButton->pressed();
    EXPECT_TRUE(settings->isSelected());
    EXPECT_FALSE(scan->isSelected());
    EXPECT_EQ(model->getSelectedElements(), QList<std::shared_ptr<Element>>{settings});

    // Called without the button and without a key: nothing handled.
    settings->setSelected(false);
    EXPECT_FALSE(view.onActionButton());
    EXPECT_FALSE(settings->isSelected());
}

// The scans' clouds start hidden; while none is shown, the view says how to
// show them and how to get back to the home view.
TEST_F(MVCViewer3DTest, HintTellsHowToShowTheCloudsWhileNoneIsShown)
{
    MVCViewer3D &empty = makeViewer(false);
    empty.setControlOverlay(true);
    ASSERT_TRUE(empty.getHint());
    EXPECT_FALSE(empty.getHint()->isVisibleTo(&empty)) << "a project without scans needs no hint";

    addScan("A", motion(0, 0, 0, 0));
    auto second = addScan("B", motion(1, 0, 0, 0));
    MVCViewer3D &view = makeViewer(false);
    view.setControlOverlay(true);
    QLabel *hint = view.getHint();
    ASSERT_TRUE(hint);
    EXPECT_TRUE(hint->isVisibleTo(&view));
    EXPECT_TRUE(hint->text().contains(QStringLiteral("\"Scan Positions\"")));
    EXPECT_TRUE(hint->text().contains(QStringLiteral("H: home view")));
    // Inside the view, below the overlay button.
    EXPECT_TRUE(view.rect().contains(hint->geometry())) << hint->geometry().y() << " " << hint->height();
    EXPECT_FALSE(hint->geometry().intersects(view.getControlOverlay()->occupiedRect()));

    second->setLODEnabled(true);
    view.updateElement(second);
    EXPECT_FALSE(hint->isVisibleTo(&view));
    second->setLODEnabled(false);
    view.updateElement(second);
    EXPECT_TRUE(hint->isVisibleTo(&view));

    // The navigation named is the one of the chosen controller.
    EXPECT_TRUE(hint->text().contains(QStringLiteral("right drag: orbit")));
    settings->setController(1);
    view.updateElement(settings);
    EXPECT_TRUE(hint->text().contains(QStringLiteral("left drag: look around")));
}

inline namespace local {

bool writeText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// A level-of-detail index as the builder writes it: one entry per block,
// the first the coarsest (level 0) with the top cube's edge.
QByteArray lodIndex(const QList<qint64> &blockPoints, double cubeSize)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE ZRDX>\n<ZRDX version=\"1.0\">\n<Scans>\n";
    for (int k = 0; k < blockPoints.size(); ++k) {
        text += "<Scan datatype=\"cube\" id=\"" + QByteArray::number(k) + "\"><FilePath type=\"zrd\">" +
                QByteArray::number(k) + ".zrd</FilePath><CubeSize>" + QByteArray::number(cubeSize / (1 << k)) +
                "</CubeSize><LevelOfDetail>" + QByteArray::number(k) + "</LevelOfDetail><PointCount>" +
                QByteArray::number(blockPoints[k]) + "</PointCount></Scan>\n";
    }
    return text + "</Scans>\n</ZRDX>\n";
}

} // namespace

// A survey kilometres across: the 3D view's level-of-detail data hold only
// the points within half their cube's edge of each scan's position, 3 of
// the 1,065 points of the survey. The view says so, why, and that the 2D
// views show them all, also once the scans are shown; with the scans not
// shown it names the steps to show them. Data that hold more than one point
// in a hundred, scans without such data, and data that cannot be read leave
// the hint as it is for any project.
TEST_F(MVCViewer3DTest, HintSaysWhenTheLevelOfDetailDataHoldAlmostNoneOfTheScans)
{
    const struct {
        const char *name;
        QList<qint64> blocks; // points per block of each scan's data, empty: no data
        QByteArray broken;    // the data's index instead, when not empty
        bool almostNone;
    } cases[] = {
        {"a sparse survey", {3}, {}, true},
        {"two scans, a few points each", {2, 3}, {}, true},
        {"a dense scan", {1, 200, 700}, {}, false},
        {"no level-of-detail data", {}, {}, false},
        {"unreadable data", {}, "<ZRDX><Scans><Scan><PointCount>3</Point", false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir + QStringLiteral("/case%1/S_PointCloud").arg(n++);
        const QUuid uuids[2] = {QUuid::createUuid(), QUuid::createUuid()};
        const int scansInCase = QByteArray(c.name).startsWith("two") ? 2 : 1;
        QByteArray scanIndex = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE ZRDX>\n<ZRDX version=\"1.0\">\n<Scans>\n";
        for (int k = 0; k < scansInCase; ++k) {
            scanIndex += "<Scan id=\"" + QByteArray::number(k) + "\" uuid=\"" + uuids[k].toByteArray() +
                         "\"><FilePath relative=\"true\" type=\"zrd\">s" + QByteArray::number(k) +
                         ".zrd</FilePath><Name>s</Name><PointCount>" + QByteArray::number(k == 0 ? 1065 : 935) +
                         "</PointCount></Scan>\n";
        }
        scanIndex += "</Scans>\n</ZRDX>\n";
        ASSERT_TRUE(writeText(folder + QStringLiteral("/S.zrdx"), scanIndex));
        // The index lists the scans whose containers are there.
        for (int k = 0; k < scansInCase; ++k) {
            ASSERT_TRUE(writeText(folder + QStringLiteral("/s%1.zrd").arg(k), "container"));
        }
        auto index = std::make_shared<zrd::ZRDx>(folder + QStringLiteral("/S.zrdx"));
        QList<std::shared_ptr<ElementScan>> scans;
        for (int k = 0; k < scansInCase; ++k) {
            const QString id = uuids[k].toString();
            const QString lod = folder + QStringLiteral("/LevelOfDetail/") + id + QLatin1Char('/') + id +
                                QStringLiteral(".zrdx");
            if (!c.broken.isEmpty()) {
                ASSERT_TRUE(writeText(lod, c.broken));
            } else if (!c.blocks.isEmpty()) {
                ASSERT_TRUE(writeText(lod, lodIndex(scansInCase == 2 ? QList<qint64>{c.blocks[k]} : c.blocks, 256.0)));
            }
            auto scan = addScan(QStringLiteral("S%1").arg(k), motion(0, 637000.0 + 100 * k, 851000.0, 450.0));
            scan->setZRDx(index);
            scan->setScanID(k);
            scan->setUuid(uuids[k]);
            model->updateElement(scan, false);
            scans.append(scan);
        }
        MVCViewer3D &view = makeViewer(false);
        view.setControlOverlay(true);
        QLabel *hint = view.getHint();
        ASSERT_TRUE(hint);
        EXPECT_TRUE(hint->isVisibleTo(&view));
        const QString said = QStringLiteral("The 3D view's data of this project hold only %1 of its scans' %2 points")
                                 .arg(scansInCase == 2 ? QStringLiteral("5") : QStringLiteral("3"),
                                      scansInCase == 2 ? QStringLiteral("2,000") : QStringLiteral("1,065"));
        EXPECT_EQ(hint->text().contains(said), c.almostNone) << hint->text().toStdString();
        EXPECT_EQ(hint->text().contains(QStringLiteral("within 128 m of each scan's position along each axis")),
                  c.almostNone);
        EXPECT_EQ(hint->text().contains(QStringLiteral("No point cloud is shown")), !c.almostNone);
        EXPECT_TRUE(hint->text().contains(QStringLiteral("tick the scans under \"Scan Positions\"")));
        EXPECT_TRUE(hint->text().contains(QStringLiteral("H: home view")));

        // Shown, the scans' few points need the words still; others none.
        for (const auto &scan : scans) {
            scan->setLODEnabled(true);
            view.updateElement(scan);
        }
        EXPECT_EQ(hint->isVisibleTo(&view), c.almostNone);
        if (c.almostNone) {
            EXPECT_TRUE(hint->text().contains(said));
            EXPECT_FALSE(hint->text().contains(QStringLiteral("Scan Positions"))) << "the scans are shown";
        }
        // The next case in a project of its own.
        viewer.reset();
        manager()->closeProject();
        manager()->setQvpFile(std::make_shared<QvpFileHandler>(dir + "/Site.qvp"));
        model = manager()->requestNewModel();
        settings = make<Element3DView>(qvdefs::TYPE_3DVIEW);
        model->updateElement(settings, false);
    }
}

// The start page stays behind the views of an open project as the window
// area's viewport. Its windows became native with the 3D view's (a native
// window for OpenGL, whose siblings and theirs turn native too), and one
// left shown, empty, lay over the 3D view's window but for a strip at its
// right edge, hiding what it draws and its button: with a project open the
// start page shows no native window over a view.
TEST_F(MVCViewer3DTest, NothingOfTheStartPageLiesOverThe3DView)
{
    window->resize(1100, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QCustomMdiArea *area = window->getMdiArea();
    ASSERT_TRUE(area && area->getStartPage());
    // As a project opening hides its content.
    area->showStartPage(false);
    auto scan = addScan("S", motion(0, 1, 2, 3));
    manager()->getRegistrationElement()->addChild(scan);
    auto *view = dynamic_cast<MVCViewer3D *>(manager()->getSingletonView(qvdefs::VIEW_3DVIEW, model));
    ASSERT_TRUE(view);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window));
    QCoreApplication::processEvents();
    QWidget *container = view->window->container;
    ASSERT_TRUE(container && container->internalWinId()) << "the 3D view's window is native";
    const QRect viewRect(container->mapTo(area, QPoint(0, 0)), container->size());
    int native = 0;
    for (QWidget *w : area->getStartPage()->findChildren<QWidget *>()) {
        // The views' windows and what lies in them are not the start page's.
        bool inView = false;
        for (QWidget *p = w; p && p != area->getStartPage(); p = p->parentWidget()) {
            inView = inView || qobject_cast<QMdiSubWindow *>(p);
        }
        if (inView || !w->internalWinId()) {
            continue;
        }
        ++native;
        const QRect r(w->mapTo(area, QPoint(0, 0)), w->size());
        EXPECT_FALSE(w->isVisible() && r.intersects(viewRect))
            << w->metaObject()->className() << " " << w->objectName().toStdString() << " " << r.x() << "," << r.y()
            << " " << r.width() << "x" << r.height();
    }
    EXPECT_GT(native, 0) << "the start page has native windows beside the 3D view's";
    manager()->closeProject();
}

TEST_F(MVCViewer3DTest, ProjectManagerMakesOneFilled3DViewWindow)
{
    auto scan = addScan("S", motion(0, 1, 2, 3));
    auto registration = manager()->getRegistrationElement();
    ASSERT_TRUE(registration);
    registration->addChild(scan);
    MVCViewBase *first = manager()->getSingletonView(qvdefs::VIEW_3DVIEW, model);
    auto *view = dynamic_cast<MVCViewer3D *>(first);
    ASSERT_TRUE(view);
    EXPECT_EQ(manager()->getSingletonView(qvdefs::VIEW_3DVIEW), first);
    const QList<QCustomMdiSubWindow *> windows = manager()->getViews(MVCViewBase::WTYPE_3DVIEW);
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows.first()->windowTitle(), QStringLiteral("3D View"));
    EXPECT_EQ(windows.first()->widget(), view);
    EXPECT_TRUE(view->getControlOverlay());
    ASSERT_TRUE(view->getPointCloudManager());
    EXPECT_TRUE(model->getViews().contains(view));

    // The grid was fitted to the project and shown, the scan pushed, and the
    // camera is at the All view of the grid.
    auto grids = model->getElementsOfType(qvdefs::TYPE_GRID);
    ASSERT_EQ(grids.size(), 1);
    EXPECT_TRUE(view->getViewItem(grids.first()));
    EXPECT_TRUE(view->getViewItem(scan));
    const QRectF rect = std::dynamic_pointer_cast<ElementGrid>(grids.first())->getRect();
    const double K = std::max(rect.width(), rect.height());
    expectNear(view->getCamera()->position(), Eigen::Vector3d(-K / 2, -K / 2, K * std::sqrt(0.5)), 1e-3);

    // A new element reaches the view through the model.
    auto hp = make<ElementHeightPoint>(qvdefs::TYPE_HEIGHTPOINT);
    hp->setPoint3d(point4(1, 1, 1));
    model->updateElement(hp, false);
    EXPECT_TRUE(view->getViewItem(hp));
}

// A close, a reopening of the project or another click on 3D View that is
// already waiting when the user clicks 3D View (a hurried user on a busy
// machine) waits until the view is whole: the project is still open when
// the click has been handled, and its 3D view is filled and registered; then
// the request runs. The view's refresh of its camera controller ran the
// event loop inside the opening, where the close deleted the model and the
// views the opening still held.
TEST_F(MVCViewer3DTest, ARequestThatComesWhileThe3DViewOpensWaitsForIt)
{
    manager()->closeProject();
    kvtest::FixtureProject project;
    project.dir = dir;
    project.scans = {{"a", 0, 0, 0}, {"b", 4, 0, 0}};
    const QString file = project.write();
    QAction *close = window->form().action(QStringLiteral("actionMenu_Close"));
    QAction *view3d = window->form().action(QStringLiteral("action_3DView"));
    struct Case {
        const char *what;
        std::function<void()> post;
        bool openAfter;
        int viewsAfter;
    } cases[] = {
        {"File > Close", [&] { QMetaObject::invokeMethod(close, "trigger", Qt::QueuedConnection); }, false, 0},
        {"the project again from the start page",
         [&] {
             QMetaObject::invokeMethod(
                 window.get(), [&] { window->openQvpProject(file, false); }, Qt::QueuedConnection);
         },
         true, 0},
        {"3D View again", [&] { QMetaObject::invokeMethod(view3d, "trigger", Qt::QueuedConnection); }, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(window->openQvpProject(file, false));
        MVCModelBase *opened = manager()->getMVCModel();
        ASSERT_TRUE(opened);
        c.post();
        view3d->trigger();
        ASSERT_EQ(manager()->getMVCModel(), opened);
        const QList<QCustomMdiSubWindow *> windows = manager()->getViews(MVCViewBase::WTYPE_3DVIEW);
        ASSERT_EQ(windows.size(), 1);
        auto *view = qobject_cast<MVCViewer3D *>(windows.first()->widget());
        ASSERT_TRUE(view);
        EXPECT_TRUE(opened->getViews().contains(view));
        EXPECT_EQ(opened->getElementsOfType(qvdefs::TYPE_GRID).size(), 1);

        // The request, from the event loop.
        QCoreApplication::processEvents();
        ASSERT_TRUE(QTest::qWaitFor([] { return ViewStep::waiting().isEmpty(); }, 30000));
        EXPECT_EQ(bool(manager()->getQvpFile()), c.openAfter);
        EXPECT_EQ(manager()->getViews(MVCViewBase::WTYPE_3DVIEW).size(), c.viewsAfter);
        if (MVCModelBase *now = manager()->getMVCModel()) {
            for (QCustomMdiSubWindow *w : manager()->getViews(MVCViewBase::WTYPE_3DVIEW)) {
                EXPECT_TRUE(now->getViews().contains(dynamic_cast<MVCViewBase *>(w->widget())));
            }
        }
        manager()->closeProject();
    }
}

} // namespace kvt_MVCViewer3DTest
