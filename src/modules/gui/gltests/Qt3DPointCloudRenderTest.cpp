// The level-of-detail point cloud drawn end to end: a scan's blocks built
// by the updater from the builder's index, loaded for a frame and drawn
// with the manager's one material; a frame cut to nothing hides them again.
#include "GlTestSupport.h"

#include "../pctests/PointCloudFixture.h"
#include "config/ConfigFileHandler.h"
#include "qt3d/QColorizedPointCloudMaterial.h"
#include "qt3d/Qt3DObjects.h"
#include "qt3d/Qt3DPointCloudManager.h"

#include <gtest/gtest.h>

#include <Qt3DCore/QEntity>

#include <functional>

namespace kvt_Qt3DPointCloudRenderTest {

namespace {

const QColor kBackground(60, 60, 60, 255);

int pointPixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += gltest::near(image.pixel(x, y), kBackground, 8) ? 0 : 1;
        }
    }
    return n;
}

// New meshes reach the renderer some frames after they are attached, later
// under load: frames are grabbed until the count of point pixels passes the
// test (at most 30 settled frames).
QImage grabUntil(Qt3DRender::QRenderCapture *capture, const std::function<bool(int)> &done)
{
    QImage image;
    for (int i = 0; i < 30; ++i) {
        image = gltest::grab(capture);
        if (image.isNull() || done(pointPixels(image))) {
            break;
        }
    }
    return image;
}

TEST(Qt3DPointCloudManager, DrawsTheLoadedFrameAndHidesBlocksCutByTheBudget)
{
    gltest::useCrispFormat();
    ConfigFileHandler::getInstance()->setQColor(QStringLiteral("Background3D"), kBackground);
    auto lod = pcfixture::buildLodScan();
    ASSERT_TRUE(lod);
    lod->attachUnreadIndex();

    Qt3DViewerBase viewer;
    Qt3DRender::QRenderCapture *capture = gltest::attachCapture(viewer);
    viewer.resize(400, 300);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.window));
    Qt3DRender::QCamera *camera = viewer.getCamera();
    // Close to the dense cluster of the scan, which only the fine levels
    // hold: the root block has few points there.
    camera->setPosition(QVector3D(1.025f, 1.625f, -2.875f));
    camera->setViewCenter(QVector3D(1.025f, 2.025f, -2.975f));
    camera->setUpVector(QVector3D(0, 0, 1));

    Qt3DPointCloudManager manager;
    manager.setCamera(camera);
    manager.setPointBudget(100000000);
    // The manager's own frame timers run while frames are grabbed; on a
    // busy machine they fire before the first grab. Their frames hold the
    // root alone until the test asks for the fine levels.
    manager.setMaxLevel(0);
    manager.setMoveLevel(0);
    manager.getPointCloudMaterial()->setPointSize(4.0);
    // As the 3D view does: the scan's entity goes into the scene at once,
    // its blocks follow when the updater has built them.
    manager.updateElement(lod->scan);
    Qt3DScanEntity *entity = manager.getScanEntity(lod->scan);
    ASSERT_TRUE(entity);
    entity->setParent(viewer.rootEntity);
    pcfixture::drain(*manager.getUpdater());
    ASSERT_TRUE(entity->rootBlock());

    // Inserting the scan shows its root block alone.
    const int rootOnly = pointPixels(grabUntil(capture, [](int n) { return n > 0; }));
    EXPECT_GT(rootOnly, 0);

    manager.setMaxLevel(7);
    manager.setMoveLevel(7);
    manager.computeFrame(7);
    pcfixture::drain(*manager.getUpdater());
    const QImage shown = grabUntil(capture, [rootOnly](int n) { return n > rootOnly; });
    ASSERT_FALSE(shown.isNull());
    EXPECT_GT(pointPixels(shown), rootOnly);
    if (qEnvironmentVariableIsSet("KV_GL_DUMP")) {
        shown.save(qEnvironmentVariable("KV_GL_DUMP") + "/pointcloud.png");
    }

    // Budget 0: every block of the frame is disabled.
    manager.setPointBudget(0);
    manager.computeFrame(7);
    pcfixture::drain(*manager.getUpdater());
    EXPECT_EQ(pointPixels(grabUntil(capture, [](int n) { return n == 0; })), 0);

    manager.removeElement(lod->scan);
    pcfixture::drain(*manager.getUpdater());
    // The renderer frees the removed blocks' vertex arrays on its own thread
    // in the frames after the removal. Closed before then, the window would
    // leave them to its engine's shutdown on this thread, which does not own
    // the renderer's context, and Qt ends the process there.
    EXPECT_EQ(pointPixels(gltest::grab(capture)), 0);
}

} // namespace

} // namespace kvt_Qt3DPointCloudRenderTest
