// The project grid drawn in a viewer: the sky dome around the camera, the
// grid lines on the ground and the coordinate arrows at the origin. With
// KV_WIDGET_SCREENSHOTS naming a folder the frame is also saved there, for
// looking at it by eye.
#include "GlTestSupport.h"

#include "config/ConfigFileHandler.h"
#include "elements/ElementGrid.h"
#include "qt3d/Qt3DGridEntity.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace kvt_Qt3DGridSkyRenderTest {

using namespace gltest;

namespace {

const QColor kBackground(60, 60, 60, 255);

// Share of the rectangle's pixels darker than its median grey by more than
// the margin: the grid lines on the lit ground.
double darkShare(const QImage &image, QRect rect, int margin)
{
    std::vector<int> grey;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            grey.push_back(qGray(image.pixel(x, y)));
        }
    }
    std::vector<int> sorted = grey;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const int median = sorted[sorted.size() / 2];
    const auto dark = std::count_if(grey.begin(), grey.end(), [&](int g) { return g < median - margin; });
    return double(dark) / double(grey.size());
}

} // namespace

TEST(Qt3DGridEntity, GridAxesAndSkyDomeAreDrawnInTheViewer)
{
    useCrispFormat();
    auto config = ConfigFileHandler::getInstance();
    config->setQColor(QStringLiteral("Background3D"), kBackground);
    // The sky picture the build writes beside the program.
    const QString sky = QStringLiteral(KV_SKY_IMAGE);
    ASSERT_TRUE(QFileInfo::exists(sky)) << sky.toStdString();
    config->setQString(QStringLiteral("View3D_SkyDomeImage"), sky);

    Qt3DViewerBase viewer;
    Qt3DRender::QRenderCapture *capture = attachCapture(viewer);
    viewer.resize(800, 600);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.window));

    auto grid = std::make_shared<ElementGrid>();
    grid->setRect(QRectF(-100, -100, 200, 200));
    grid->setStep(5);
    grid->setOrigin(cv::Mat_<double>::zeros(4, 1));
    auto *entity = new Qt3DGridEntity(viewer.rootEntity);
    entity->setGrid(grid);

    Qt3DRender::QCamera *camera = viewer.getCamera();
    camera->setPosition(QVector3D(40, -60, 25));
    camera->setViewCenter(QVector3D(0, 0, 0));
    camera->setUpVector(QVector3D(0, 0, 1));
    camera->setFarPlane(20000);

    const QImage frame = grab(capture);
    ASSERT_FALSE(frame.isNull());
    if (const char *dir = std::getenv("KV_WIDGET_SCREENSHOTS"); dir && *dir) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        frame.save(QString::fromLocal8Bit(dir) + QStringLiteral("/Qt3DGridSky.png"));
    }
    // Above the horizon the sky's blue covers the background everywhere.
    for (int x = 0; x < frame.width(); x += 40) {
        const QColor c(frame.pixel(x, 5));
        EXPECT_GT(c.blue(), c.red() + 20) << x << " " << c.name().toStdString();
    }
    // Below it, dark grid lines cross the lit ground, with ground between them.
    const double lines = darkShare(frame, QRect(0, frame.height() * 5 / 6, frame.width(), frame.height() / 6), 25);
    EXPECT_GT(lines, 0.01);
    EXPECT_LT(lines, 0.4);
    // The coordinate arrows at the origin: red Z upwards, blue X.
    const QPoint origin = frame.rect().center();
    EXPECT_TRUE(boxOf(frame, origin, 120, QColor(255, 0, 0)).height() > 40);
    EXPECT_TRUE(boxOf(frame, origin, 120, QColor(0, 0, 255)).width() > 40);
}

} // namespace kvt_Qt3DGridSkyRenderTest
