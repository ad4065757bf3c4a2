// The 3D viewer base and the system's own GLSL materials, drawn by Mesa's
// software renderer under a virtual X server.
#include "GlTestSupport.h"

#include "config/ConfigFileHandler.h"
#include "qt3d/QColorizedLineMaterial.h"
#include "qt3d/QColorizedPointCloudMaterial.h"
#include "qt3d/Qt3DLineMesh.h"
#include "qt3d/Qt3DObjects.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScreen>
#include <Qt3DCore/QAspectEngine>
#include <Qt3DCore/QEntity>
#include <Qt3DCore/QTransform>
#include <Qt3DRender/QAttribute>
#include <Qt3DRender/QBuffer>
#include <Qt3DRender/QDirectionalLight>
#include <Qt3DRender/QGeometry>
#include <Qt3DRender/QGeometryRenderer>
#include <Qt3DRender/QRenderSettings>

#include <cstring>
#include <functional>

namespace kvt_Qt3DViewerRenderTest {

using namespace gltest;

namespace {

// Builds small scenes of known size and position in the 3D viewer and checks the pixels that come
// out. The render tests follow one path: set the crisp format and the background colour, build the
// viewer, put the scene under its root entity, show the window, then read pixels at known places.
// Most of the pixels come from a capture attached to the viewer, but the redraw test reads the
// screen itself. The settings object is shared by the tests, so each test that looks at the
// background sets the colour first. This grey marks a pixel on which nothing was drawn.
const QColor kBackground(60, 60, 60, 255);

// One test point in memory. The compiler normally pads the three colour bytes so that index is
// aligned, which makes the struct 20 bytes long and not the 19 of the vertex record. It must
// therefore not be copied into a vertex buffer as a whole.
struct PointRecord
{
    float x, y, z;
    quint8 r, g, b;
    float index;
};

// Points in the 19-byte record of the level-of-detail blocks: position
// (3 floats), colour (3 bytes), cell index (float), packed.
Qt3DCore::QEntity *pointBlock(const std::vector<PointRecord> &points, Qt3DRender::QMaterial *material,
                              Qt3DCore::QEntity *parent)
{
    // The fields are appended one at a time to leave the padding out: 12 bytes of position, 3 of
    // colour and 4 of index. In the buffer the index starts at byte 15 of its record, while in the
    // struct it normally starts at byte 16.
    QByteArray bytes;
    for (const PointRecord &p : points) {
        const float xyz[3] = {p.x, p.y, p.z};
        bytes.append(reinterpret_cast<const char *>(xyz), 12);
        const char rgb[3] = {char(p.r), char(p.g), char(p.b)};
        bytes.append(rgb, 3);
        bytes.append(reinterpret_cast<const char *>(&p.index), 4);
    }
    // Each object is the child of the one before it, from the caller's parent down to the buffer,
    // so deleting the parent frees the whole block. That is why a caller may ignore the returned
    // pointer.
    auto *entity = new Qt3DCore::QEntity(parent);
    auto *renderer = new Qt3DRender::QGeometryRenderer(entity);
    auto *geometry = new Qt3DRender::QGeometry(renderer);
    auto *buffer = new Qt3DRender::QBuffer(geometry);
    buffer->setData(bytes);
    const uint n = uint(points.size());
    // The last two arguments are the byte offset in the record and the stride. They must agree
    // with the appends above: the third record starts at byte 38, its colour at 50 and its index
    // at 53.
    auto *pos = new Qt3DRender::QAttribute(buffer, Qt3DRender::QAttribute::defaultPositionAttributeName(),
                                           Qt3DRender::QAttribute::Float, 3, n, 0, 19);
    auto *col = new Qt3DRender::QAttribute(buffer, Qt3DRender::QAttribute::defaultColorAttributeName(),
                                           Qt3DRender::QAttribute::UnsignedByte, 3, n, 12, 19);
    auto *idx = new Qt3DRender::QAttribute(buffer, QStringLiteral("vertexIndex"), Qt3DRender::QAttribute::Float, 1,
                                           n, 15, 19);
    geometry->addAttribute(pos);
    geometry->addAttribute(col);
    geometry->addAttribute(idx);
    geometry->setBoundingVolumePositionAttribute(pos);
    renderer->setGeometry(geometry);
    renderer->setPrimitiveType(Qt3DRender::QGeometryRenderer::Points);
    entity->addComponent(renderer);
    entity->addComponent(material);
    return entity;
}

} // namespace

// Checks what a viewer holds right after construction, then its answer to resize events. The
// window is never shown here: the events are sent straight to it and handled before sendEvent
// returns, so the camera can be read on the next line.
TEST(Qt3DViewerBase, WindowCameraLightAndResize)
{
    useCrispFormat();
    Qt3DViewerBase viewer;
    Qt3DAdvancedWindow *w = viewer.window;
    EXPECT_EQ(viewer.rootEntity->objectName(), QStringLiteral("Root Entity"));
    EXPECT_EQ(viewer.rootEntity->parentNode(), w->windowRoot);
    EXPECT_EQ(w->userRoot, viewer.rootEntity);
    EXPECT_EQ(viewer.objectBuffer->parentNode(), viewer.rootEntity);
    EXPECT_EQ(viewer.cameraController, nullptr);
    EXPECT_EQ(w->container->maximumSize(), QSize(4096, 2160));
    EXPECT_EQ(viewer.layout()->contentsMargins(), QMargins(1, 0, 1, 0));
    EXPECT_EQ(w->renderSettings->renderPolicy(), Qt3DRender::QRenderSettings::OnDemand);
    EXPECT_EQ(w->frameGraph->camera(), w->camera);

    Qt3DRender::QCamera *camera = viewer.getCamera();
    EXPECT_EQ(camera->position(), QVector3D(0, 0, 20));
    EXPECT_EQ(camera->viewCenter(), QVector3D(0, 0, -10));
    EXPECT_EQ(camera->fieldOfView(), 45.0f);
    EXPECT_EQ(camera->aspectRatio(), 16.0f / 9.0f);
    EXPECT_EQ(camera->nearPlane(), 0.1f);
    EXPECT_EQ(camera->farPlane(), 10000.0f);

    auto *light = viewer.lightEntity->findChild<Qt3DRender::QDirectionalLight *>();
    ASSERT_NE(light, nullptr);
    EXPECT_TRUE(viewer.lightEntity->components().contains(light));
    EXPECT_EQ(viewer.lightEntity->parentNode(), viewer.rootEntity);
    // A unit vector 25 degrees off straight down, leaning equally towards x and y: cos 25° =
    // 0.90631 and sin 25° / √2 = 0.29884.
    EXPECT_NEAR(light->worldDirection().x(), 0.29884, 1e-5);
    EXPECT_NEAR(light->worldDirection().y(), 0.29884, 1e-5);
    EXPECT_NEAR(light->worldDirection().z(), -0.90631, 1e-5);
    EXPECT_FLOAT_EQ(light->intensity(), 0.8f);

    QResizeEvent big(QSize(800, 600), QSize(1024, 768));
    QCoreApplication::sendEvent(w, &big);
    EXPECT_EQ(camera->aspectRatio(), 1.3333334f);
    // The side planes are half the window's size in pixels, 800 / 2 and 600 / 2, so an
    // orthographic view has one world unit per pixel.
    EXPECT_EQ(camera->left(), -400.0f);
    EXPECT_EQ(camera->right(), 400.0f);
    EXPECT_EQ(camera->bottom(), -300.0f);
    EXPECT_EQ(camera->top(), 300.0f);

    // Height 0 keeps the aspect ratio.
    QResizeEvent flat(QSize(800, 0), QSize(800, 600));
    QCoreApplication::sendEvent(w, &flat);
    EXPECT_EQ(camera->aspectRatio(), 1.3333334f);
    // The planes still follow the new size, 0 / 2 = 0; only the aspect ratio, which would need a
    // division by the height, stays at the value of the event before.
    EXPECT_EQ(camera->top(), 0.0f);
}

TEST(Qt3DViewerBase, RendersTheConfiguredBackgroundAndAttachesTheSceneOnce)
{
    useCrispFormat();
    ConfigFileHandler::getInstance()->setQColor(QStringLiteral("Background3D"), QColor(10, 200, 30, 255));
    Qt3DViewerBase viewer;
    Qt3DRender::QRenderCapture *capture = attachCapture(viewer);
    Qt3DAdvancedWindow *w = viewer.window;
    // A window not shown yet runs no aspect (no render thread, no context).
    EXPECT_TRUE(w->aspectEngine->aspects().isEmpty());
    ASSERT_TRUE(showPixelCamera(viewer, 320, 240));
    EXPECT_EQ(w->aspectEngine->aspects().size(), 3);
    Qt3DCore::QEntityPtr root = w->aspectEngine->rootEntity();
    ASSERT_EQ(root.data(), w->windowRoot);

    const QImage frame = grab(capture);
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame.size(), w->size());
    // Two opposite corners and the centre, so a picture that fills only part of the window fails.
    for (QPoint p : {QPoint(0, 0), QPoint(frame.width() - 1, frame.height() - 1), frame.rect().center()}) {
        EXPECT_TRUE(near(frame.pixel(p), QColor(10, 200, 30))) << QColor(frame.pixel(p)).name().toStdString();
    }

    // A second show must not attach the scene again. The same settings object added twice would
    // fail the first count below, a second settings object the next one, and aspects registered
    // again the last.
    viewer.hide();
    viewer.resize(400, 200);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_EQ(w->aspectEngine->rootEntity().data(), w->windowRoot);
    EXPECT_EQ(w->windowRoot->components().count(w->renderSettings), 1);
    EXPECT_EQ(w->windowRoot->componentsOfType<Qt3DRender::QRenderSettings>().size(), 1);
    EXPECT_EQ(w->aspectEngine->aspects().size(), 3);
    // The size changed while the window was hidden, and the camera must still follow it. The ratio
    // is taken from the window, not from 400 / 200: the layout's margins of one pixel left and
    // right leave 398 x 200, which is 1.99.
    EXPECT_FLOAT_EQ(viewer.getCamera()->aspectRatio(), float(w->width()) / float(w->height()));
}

// What the screen shows of the window: the window system's pixels, not a
// frame asked of the renderer (a capture request would draw one itself).
QImage onScreen(QWindow *window)
{
    // This reads the screen in the window's area, so a window lying on top shows up in the
    // picture. The covered case below depends on that.
    return QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage();
}

// Whether the centre and the four corners (two pixels in) show the colour.
bool shows(const QImage &image, QColor colour)
{
    // A failed grab gives an empty image, which counts as not showing the colour. At 5 pixels the
    // insets from both sides meet at pixel 2; in anything smaller they would cross or leave the
    // image.
    if (image.width() < 5 || image.height() < 5) {
        return false;
    }
    const int right = image.width() - 3;
    const int bottom = image.height() - 3;
    for (QPoint p : {QPoint(2, 2), QPoint(right, 2), QPoint(2, bottom), QPoint(right, bottom), image.rect().center()}) {
        if (!near(image.pixel(p), colour, 8)) {
            return false;
        }
    }
    return true;
}

// Frames are drawn on demand, and the window system keeps no copy of the
// window's pixels: what another window covered, or what was not on the
// screen while the window was hidden, must be drawn again although the
// scene did not change.
TEST(Qt3DAdvancedWindow, DrawsAgainWhatTheScreenLost)
{
    useCrispFormat();
    const QColor background(10, 200, 30);
    ConfigFileHandler::getInstance()->setQColor(QStringLiteral("Background3D"), background);
    Qt3DViewerBase viewer;
    viewer.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    viewer.setGeometry(100, 100, 320, 240);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.window));
    // Grabs the screen anew at each call. qWaitFor handles events between the calls, which gives
    // the window the chance to draw.
    auto drawn = [&] { return shows(onScreen(viewer.window), background); };
    ASSERT_TRUE(QTest::qWaitFor(drawn, 30000));

    QWidget cover;
    cover.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    cover.setAutoFillBackground(true);
    QPalette palette = cover.palette();
    palette.setColor(QPalette::Window, Qt::red);
    cover.setPalette(palette);
    // The cover reaches past the viewer on all sides, 50 to 550 across against 100 to 420, so all
    // five sampled points turn red.
    cover.setGeometry(50, 50, 500, 400);

    // The cases run in this order on the same two windows, and each one must end with the cover
    // hidden and the viewer visible for the next to start from.
    const struct
    {
        const char *name;
        std::function<void()> lose;
        std::function<void()> restore;
    } cases[] = {
        {"covered by another window", [&] { cover.show(); }, [&] { cover.hide(); }},
        {"hidden and shown again", [&] { viewer.hide(); }, [&] { viewer.show(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.lose();
        // The loss must be seen on the screen first. Without this wait the old picture could still
        // be there and the last check would pass with nothing drawn again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !drawn(); }, 30000));
        c.restore();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.window));
        EXPECT_TRUE(QTest::qWaitFor(drawn, 30000));
    }
}

TEST(QColorizedPointCloudMaterial, DrawsRoundPointsOverwritesTheColourAndClipsByHeight)
{
    useCrispFormat();
    ConfigFileHandler::getInstance()->setQColor(QStringLiteral("Background3D"), kBackground);
    Qt3DViewerBase viewer;
    Qt3DRender::QRenderCapture *capture = attachCapture(viewer);
    QColorizedPointCloudMaterial *material = viewer.objectBuffer->getPointCloudMaterial();
    // With a size of 9 and the point on a pixel centre, the disc reaches 4 whole pixels to each
    // side: 4 + 1 + 4 = 9. A corner of that square lies 4 across and 4 down, about 5.7 from the
    // centre and outside the radius of 4.5.
    material->setPointSize(9.0);
    // Three points in the plane z = 0 and one above it, each a pixel centre.
    const std::vector<PointRecord> points = {{-60.5f, 0.5f, 0, 0, 255, 0, 1},
                                             {0.5f, 0.5f, 0, 0, 255, 0, 2},
                                             {60.5f, 0.5f, 0, 0, 0, 255, 3},
                                             {0.5f, 60.5f, 5, 0, 255, 0, 4}};
    pointBlock(points, material, viewer.rootEntity);
    ASSERT_TRUE(showPixelCamera(viewer, 322, 240));

    const QColor green(0, 255, 0), blue(0, 0, 255), red(255, 0, 0);
    QImage frame = grab(capture);
    ASSERT_FALSE(frame.isNull());
    for (const PointRecord &p : points) {
        SCOPED_TRACE(p.index);
        const QColor own(p.r, p.g, p.b);
        // The search reaches 12 pixels while the points are 60 apart, so a neighbour cannot get
        // into the box.
        const QRect box = boxOf(frame, pixelOf(viewer, p.x, p.y), 12, own);
        // A disc 9 pixels across: its square's corners keep the background.
        EXPECT_EQ(box.size(), QSize(9, 9));
        EXPECT_TRUE(near(frame.pixel(box.center()), own));
        for (QPoint corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
            EXPECT_TRUE(near(frame.pixel(corner), kBackground));
        }
    }

    // None of the points is red, so red pixels can only come from the overwrite. The block has
    // already been drawn once, so this also checks that changed material values reach a later
    // frame.
    material->setColorOverwrite(red);
    material->setMinMaxZ(-1.0, 1.0);
    frame = grab(capture);
    ASSERT_FALSE(frame.isNull());
    for (size_t i = 0; i < points.size(); ++i) {
        const QPoint at = pixelOf(viewer, points[i].x, points[i].y);
        if (i < 3) {
            EXPECT_EQ(boxOf(frame, at, 12, red).size(), QSize(9, 9)) << i;
            EXPECT_TRUE(boxOf(frame, at, 12, green).isEmpty()) << i;
            EXPECT_TRUE(boxOf(frame, at, 12, blue).isEmpty()) << i;
        } else {
            // Above maxZ: not drawn.
            EXPECT_TRUE(boxOf(frame, at, 12, red).isEmpty());
            EXPECT_TRUE(near(frame.pixel(at), kBackground));
        }
    }
}

TEST(QColorizedLineMaterial, DrawsABandOfTheLineWidth)
{
    useCrispFormat();
    ConfigFileHandler::getInstance()->setQColor(QStringLiteral("Background3D"), kBackground);
    Qt3DViewerBase viewer;
    Qt3DRender::QRenderCapture *capture = attachCapture(viewer);
    const QColor yellow(255, 255, 0);
    auto *line = new Qt3DCore::QEntity(viewer.rootEntity);
    auto *mesh = new Qt3DLineMesh(line);
    // At x = 0.3 a band 3 wide covers -1.2 to 1.8 and holds exactly three pixel centres: -0.5, 0.5
    // and 1.5. At x = 0 both edges would fall on pixel centres, and the count would depend on
    // rounding.
    mesh->setLine((cv::Mat_<double>(3, 1) << 0.3, -80, 0), (cv::Mat_<double>(3, 1) << 0.3, 80, 0));
    auto *material = qobject_cast<QColorizedLineMaterial *>(viewer.objectBuffer->getLineMaterial(yellow));
    ASSERT_NE(material, nullptr);
    material->setLineWidth(3.0);
    line->addComponent(mesh);
    line->addComponent(material);
    ASSERT_TRUE(showPixelCamera(viewer, 322, 240));

    const QImage frame = grab(capture);
    ASSERT_FALSE(frame.isNull());
    for (double y : {-50.0, 0.0, 50.0}) {
        const QPoint at = pixelOf(viewer, 0.3, y);
        int across = 0;
        // The whole row is counted, so yellow anywhere else in it fails the test as well as a band
        // of the wrong width.
        for (int x = 0; x < frame.width(); ++x) {
            across += near(frame.pixel(x, at.y()), yellow);
        }
        EXPECT_EQ(across, 3) << "at y " << y;
        EXPECT_TRUE(near(frame.pixel(at), yellow));
    }
    // Beyond the end points nothing is drawn.
    const QPoint beyond = pixelOf(viewer, 0.3, 100);
    // y = 100 is 20 past the line's end at 80 but still inside the picture, whose upper half is
    // 120 high.
    EXPECT_TRUE(near(frame.pixel(beyond), kBackground));
}

} // namespace kvt_Qt3DViewerRenderTest
