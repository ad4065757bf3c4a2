#include "qt3d/Qt3DAdvancedWindow.h"

#include <QDebug>
#include <QResizeEvent>
#include <QSurfaceFormat>
#include <QWidget>
#include <Qt3DCore/QAspectEngine>
#include <Qt3DCore/QEntity>
#include <Qt3DInput/QInputAspect>
#include <Qt3DInput/QInputSettings>
#include <Qt3DLogic/QLogicAspect>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QPickingSettings>
#include <Qt3DRender/QRenderAspect>
#include <Qt3DRender/QRenderSettings>

Qt3DAdvancedWindow::Qt3DAdvancedWindow(QWindow *parent)
    : QWindow(parent)
    , aspectEngine(new Qt3DCore::QAspectEngine())
    , renderAspect(new Qt3DRender::QRenderAspect())
    , inputAspect(new Qt3DInput::QInputAspect())
    , logicAspect(new Qt3DLogic::QLogicAspect())
    , renderSettings(new Qt3DRender::QRenderSettings())
    , frameGraph(new QRSForwardRenderer())
    , camera(new Qt3DRender::QCamera())
    , inputSettings(new Qt3DInput::QInputSettings())
    , windowRoot(new Qt3DCore::QEntity())
{
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(QSurfaceFormat::defaultFormat());
    qDebug() << "OpenGL Support: " << supportsOpenGL();
    resize(1024, 768);

    camera->setParent(windowRoot);
    frameGraph->setCamera(camera);
    frameGraph->setSurface(this);

    // Frames are drawn only when the scene or the camera changes.
    renderSettings->setRenderPolicy(Qt3DRender::QRenderSettings::OnDemand);
    renderSettings->setActiveFrameGraph(frameGraph);
    renderSettings->pickingSettings()->setPickMethod(Qt3DRender::QPickingSettings::TrianglePicking);
    renderSettings->pickingSettings()->setFaceOrientationPickingMode(
        Qt3DRender::QPickingSettings::FrontAndBackFace);

    inputSettings->setEventSource(this);

    container = QWidget::createWindowContainer(this, nullptr, Qt::WindowFlags());
    container->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    container->setMinimumSize(0, 0);
    container->setMaximumSize(4096, 2160);
}

Qt3DAdvancedWindow::~Qt3DAdvancedWindow()
{
    container->deleteLater();
    if (!aspectEngine->rootEntity()) {
        // Never shown: the engine owns neither the scene nor the aspects
        // yet. The frame graph belongs to the render settings.
        delete windowRoot;
        delete renderSettings;
        delete inputSettings;
        delete renderAspect;
        delete inputAspect;
        delete logicAspect;
    }
    delete aspectEngine;
}

void Qt3DAdvancedWindow::setUserRoot(Qt3DCore::QEntity *root)
{
    if (root == userRoot) {
        return;
    }
    if (userRoot) {
        userRoot->setParent(static_cast<Qt3DCore::QNode *>(nullptr));
    }
    if (root) {
        root->setParent(windowRoot);
    }
    userRoot = root;
}

void Qt3DAdvancedWindow::showEvent(QShowEvent *event)
{
    if (!aspectEngine->rootEntity()) {
        // The aspects start with the first show: a window that is never
        // shown runs no render thread and makes no OpenGL context. The
        // render aspect's start also queues a call to the main thread that
        // reads its renderer; a window made and deleted again before the
        // event loop ran would leave that call to a renderer that is gone.
        aspectEngine->registerAspect(renderAspect);
        aspectEngine->registerAspect(inputAspect);
        aspectEngine->registerAspect(logicAspect);
        windowRoot->addComponent(renderSettings);
        windowRoot->addComponent(inputSettings);
        aspectEngine->setRootEntity(Qt3DCore::QEntityPtr(windowRoot));
    } else {
        const QRect g = geometry();
        const float width = static_cast<float>(g.right() - g.left() + 1);
        const float height = static_cast<float>(g.bottom() - g.top() + 1);
        if (height > 0.0f) {
            camera->setAspectRatio(width / height);
        }
    }
    if (container) {
        container->update();
    }
    QWindow::showEvent(event);
}

void Qt3DAdvancedWindow::resizeEvent(QResizeEvent *event)
{
    if (camera) {
        const QSize size = event->size();
        // A window of height 0 keeps its aspect ratio.
        if (size.height() > 0) {
            const float aspect = static_cast<float>(size.width()) / static_cast<float>(size.height());
            if (aspect != camera->aspectRatio()) {
                camera->setAspectRatio(aspect);
            }
        }
        camera->setLeft(-size.width() * 0.5f);
        camera->setRight(size.width() * 0.5f);
        camera->setBottom(-size.height() * 0.5f);
        camera->setTop(size.height() * 0.5f);
    }
    QWindow::resizeEvent(event);
}
