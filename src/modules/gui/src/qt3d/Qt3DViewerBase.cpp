/*
 * Sets up a 3D view: the constructor creates the window, embeds its container in the widget,
 * builds the root entity with the object buffer and light below it, and hands that tree to the
 * window at the end. The camera and frame graph belong to the window, so it has to exist before
 * initView() configures them.
 */
#include "qt3d/Qt3DViewerBase.h"

#include "config/ConfigFileHandler.h"
#include "geometry/Motions.h"
#include "qt3d/Qt3DAdvancedWindow.h"
#include "qt3d/Qt3DObjects.h"

#include <QHBoxLayout>
#include <Qt3DCore/QEntity>
#include <Qt3DCore/QTransform>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QDirectionalLight>

namespace {

// Light from above, tilted towards +x and +y: roll 25 degrees, yaw -45 degrees.
constexpr double kLightRoll = 0.4363323129985824;
constexpr double kLightYaw = -0.7853981633974483;

// Turns the straight-down vector by the roll and yaw above. With roll about x applied before yaw
// about z, the result is about (0.30, 0.30, -0.91).
QVector3D lightDirection()
{
    cv::Mat_<double> motion = cv::Mat_<double>::eye(4, 4);
    cv::rotRollPitchYaw(kLightRoll, 0.0, kLightYaw, motion);
    const cv::Mat_<double> down = (cv::Mat_<double>(4, 1) << 0.0, 0.0, -1.0, 1.0);
    const cv::Mat_<double> d = motion * down;
    return QVector3D(static_cast<float>(d(0)), static_cast<float>(d(1)), static_cast<float>(d(2)));
}

} // namespace

Qt3DViewerBase::Qt3DViewerBase(QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    window = new Qt3DAdvancedWindow(windowHandle());

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 0, 1, 0);
    layout->addWidget(window->container, 0, Qt::Alignment());

    rootEntity = new Qt3DCore::QEntity();
    rootEntity->setObjectName(QStringLiteral("Root Entity"));

    objectBuffer = new Qt3DExtrasQV::Qt3DObjectBuffer();
    objectBuffer->setParent(rootEntity);
    auto *userTransform = new Qt3DCore::QTransform();
    userTransform->setObjectName(QStringLiteral("UserRoot Transform"));
    rootEntity->addComponent(userTransform);

    // Called from a constructor, so this version runs even when a subclass overrides initView(); a
    // subclass has to make its own call for its additions.
    initView();

    lightEntity = new Qt3DCore::QEntity();
    auto *light = new Qt3DRender::QDirectionalLight(lightEntity);
    light->setColor(QColor(QStringLiteral("white")));
    light->setIntensity(0.8f);
    light->setWorldDirection(lightDirection());
    auto *lightTransform = new Qt3DCore::QTransform();
    lightTransform->setTranslation(QVector3D(0, 0, 0));
    lightEntity->addComponent(lightTransform);
    lightEntity->addComponent(light);
    lightEntity->setParent(rootEntity);

    window->setUserRoot(rootEntity);
}

Qt3DViewerBase::~Qt3DViewerBase()
{
    // A QObject deleted early leaves its parent's child list, so the root entity does not delete
    // the buffer a second time.
    delete objectBuffer;
}

Qt3DRender::QCamera *Qt3DViewerBase::getCamera()
{
    return window->camera;
}

void Qt3DViewerBase::initView()
{
    const QColor background =
        ConfigFileHandler::getInstance()->getQColor(QStringLiteral("Background3D"), QColor(45, 45, 100, 255));
    window->frameGraph->setClearColor(background);

    Qt3DRender::QCamera *camera = window->camera;
    // The camera starts on the z axis looking along -z, 30 units from its view centre.
    camera->setPosition(QVector3D(0, 0, 20));
    camera->setUpVector(QVector3D(0, 1, 0));
    camera->setViewCenter(QVector3D(0, 0, -10));
    camera->lens()->setPerspectiveProjection(45.0f, 16.0f / 9.0f, 0.1f, 10000.0f);
}
