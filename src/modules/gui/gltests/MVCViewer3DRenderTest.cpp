// The project's 3D view drawn end to end: three scans ticked for the 3D
// view with their level-of-detail data built, opened through the project
// manager, seen in the All, Top and Front home views.
#include "GlTestSupport.h"

#include "../pctests/PointCloudFixture.h"
#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "TestEnv.h"
#include "config/ConfigFileHandler.h"
#include "elements/Element3DView.h"
#include "elements/ElementFactory.h"
#include "elements/ElementRegistration.h"
#include "mainwindow/MainWindowQuarvind.h"
#include "mdi/QCustomMdiSubWindow.h"
#include "mvc/MVCModelBase.h"
#include "qt3d/MVCViewer3D.h"
#include "qt3d/QColorizedPointCloudMaterial.h"
#include "qt3d/Qt3DPointCloudManager.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

#include <cmath>
#include <functional>

namespace kvt_MVCViewer3DRenderTest {

namespace {

const QColor kBackground(60, 60, 60, 255);
// Points are painted in this colour for counting; nothing else in the
// scene has it.
const QColor kPointColour(255, 128, 0, 255);

int colourPixels(const QImage &image, QColor colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += gltest::near(image.pixel(x, y), colour, 8) ? 1 : 0;
        }
    }
    return n;
}

// New meshes reach the renderer some frames after they are attached, later
// under load: settled frames are grabbed until the test passes (at most 30).
QImage grabUntil(Qt3DRender::QRenderCapture *capture, const std::function<bool(const QImage &)> &done)
{
    QImage image;
    for (int i = 0; i < 30; ++i) {
        image = gltest::grab(capture);
        if (image.isNull() || done(image)) {
            break;
        }
    }
    return image;
}

cv::Mat_<double> pose(double degrees, double x, double y, double z)
{
    const double a = degrees * M_PI / 180.0;
    return (cv::Mat_<double>(4, 4) << std::cos(a), -std::sin(a), 0, x, std::sin(a), std::cos(a), 0, y, 0, 0, 1, z,
            0, 0, 0, 1);
}

} // namespace

TEST(MVCViewer3DRender, ThreeScansInTheHomeViews)
{
    gltest::useCrispFormat();
    ConfigFileHandler::getInstance()->setQColor(QStringLiteral("Background3D"), kBackground);
    auto manager = ProjectManager::getInstance();
    MainWindowQuarvind window;
    window.resize(1000, 800);
    window.show();
    const QString dir = kvtest::makeTempDir("view3drender");
    manager->setQvpFile(std::make_shared<QvpFileHandler>(dir + "/Site.qvp"));
    MVCModelBase *model = manager->requestNewModel();

    // Every frame the view's own timers ask for is the one the test asks
    // for: the same detail level moving and resting.
    auto settings = std::dynamic_pointer_cast<Element3DView>(ElementFactory::getInstance()->createElement(1052));
    settings->setLOD(7);
    settings->setMoveLOD(7);
    settings->setPointSizeMode(0);
    settings->setPointSize(3.0);
    model->updateElement(settings, false);

    // Ticked for the 3D view, their level of detail built by its job.
    auto registration = manager->getRegistrationElement();
    ASSERT_TRUE(registration);
    std::vector<std::unique_ptr<pcfixture::LodScan>> scans;
    const cv::Mat_<double> poses[3] = {pose(0, 0, 0, 0), pose(120, 30, 0, 0), pose(240, 0, 30, 2)};
    for (int i = 0; i < 3; ++i) {
        auto lod = pcfixture::buildLodScan();
        ASSERT_TRUE(lod);
        lod->attachUnreadIndex();
        lod->scan->setName(QStringLiteral("Scan_%1").arg(i));
        lod->scan->setMotion(poses[i]);
        model->updateElement(lod->scan, false);
        registration->addChild(lod->scan);
        scans.push_back(std::move(lod));
    }

    auto *view = dynamic_cast<MVCViewer3D *>(manager->getSingletonView(qvdefs::VIEW_3DVIEW, model));
    ASSERT_TRUE(view);
    manager->getViews(MVCViewBase::WTYPE_3DVIEW).first()->showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window));
    Qt3DRender::QRenderCapture *capture = gltest::attachCapture(*view);
    std::shared_ptr<Qt3DPointCloudManager> clouds = view->getPointCloudManager();
    ASSERT_TRUE(clouds);
    pcfixture::drain(*clouds->getUpdater());
    for (const auto &lod : scans) {
        Qt3DScanEntity *entity = clouds->getScanEntity(lod->scan);
        ASSERT_TRUE(entity) << lod->scan->getName().toStdString();
        EXPECT_EQ(entity->parentNode(), view->rootEntity);
        EXPECT_TRUE(entity->rootBlock()) << lod->scan->getName().toStdString();
    }
    QColorizedPointCloudMaterial *material = clouds->getPointCloudMaterial();

    const struct {
        int key;
        const char *name;
    } views[] = {{Qt::Key_H, "all"}, {Qt::Key_T, "top"}, {Qt::Key_F, "front"}};
    for (const auto &v : views) {
        QKeyEvent press(QEvent::KeyPress, v.key, Qt::NoModifier);
        view->eventFilter(view->window, &press);
        clouds->computeFrame(7);
        pcfixture::drain(*clouds->getUpdater());
        material->setColorOverwrite(Qt::black);
        const QImage shown = grabUntil(capture, [](const QImage &image) { return !image.isNull(); });
        if (qEnvironmentVariableIsSet("KV_GL_DUMP")) {
            shown.save(qEnvironmentVariable("KV_GL_DUMP") + QStringLiteral("/view3d-%1.png").arg(v.name));
        }
        // Painted in one colour, the points are counted.
        material->setColorOverwrite(kPointColour);
        const QImage painted =
            grabUntil(capture, [](const QImage &image) { return colourPixels(image, kPointColour) > 200; });
        EXPECT_GT(colourPixels(painted, kPointColour), 200) << v.name;
    }
    material->setColorOverwrite(Qt::black);
    QCoreApplication::processEvents();
    manager->closeProject();
}

} // namespace kvt_MVCViewer3DRenderTest
