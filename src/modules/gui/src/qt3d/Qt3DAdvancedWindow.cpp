#include "qt3d/Qt3DAdvancedWindow.h"

#include <QCoreApplication>
#include <QDebug>
#include <QExposeEvent>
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
        // Never shown: the engine owns the scene not yet. The frame graph
        // belongs to the render settings.
        delete windowRoot;
        delete renderSettings;
        delete inputSettings;
    }
    // The engine takes the scene down and unregisters the aspects, but
    // deletes only those it made itself by name: the aspects made here are
    // deleted here, after it, with the backend nodes they still hold (else
    // every 3D view that was shown left them behind).
    delete aspectEngine;
    delete renderAspect;
    delete inputAspect;
    delete logicAspect;
}

void Qt3DAdvancedWindow::deliverRendererCalls()
{
    if (aspectEngine->rootEntity()) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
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

void Qt3DAdvancedWindow::startAspects()
{
    // The aspects start with the first show: a window that is never shown
    // runs no render thread and makes no OpenGL context. The render
    // aspect's start also queues a call to the main thread that reads its
    // renderer; a window made and deleted again before the event loop ran
    // would leave that call to a renderer that is gone.
    aspectEngine->registerAspect(renderAspect);
    aspectEngine->registerAspect(inputAspect);
    aspectEngine->registerAspect(logicAspect);
    windowRoot->addComponent(renderSettings);
    windowRoot->addComponent(inputSettings);
    aspectEngine->setRootEntity(Qt3DCore::QEntityPtr(windowRoot));
}

void Qt3DAdvancedWindow::fitCamera(const QSize &size)
{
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

void Qt3DAdvancedWindow::requestFrame()
{
    if (renderSettings->renderPolicy() != Qt3DRender::QRenderSettings::OnDemand) {
        return;
    }
    // The renderer draws a frame whenever the render settings changed;
    // the policy set away and back marks them changed and leaves it as it
    // was.
    renderSettings->setRenderPolicy(Qt3DRender::QRenderSettings::Always);
    renderSettings->setRenderPolicy(Qt3DRender::QRenderSettings::OnDemand);
}

void Qt3DAdvancedWindow::showEvent(QShowEvent *event)
{
    // The geometry may have changed while the window was hidden; its resize
    // and expose events come later.
    fitCamera(size());
    if (!aspectEngine->rootEntity()) {
        startAspects();
    }
    if (container) {
        container->update();
    }
    QWindow::showEvent(event);
}

void Qt3DAdvancedWindow::exposeEvent(QExposeEvent *event)
{
    if (isExposed() && width() > 0 && height() > 0 && aspectEngine->rootEntity()) {
        fitCamera(size());
        // The window system keeps no copy of the window's pixels: where the
        // window was covered, hidden or not yet mapped when the last frame
        // was drawn, they are gone, and with frames on demand nothing would
        // draw them again before the scene changes.
        requestFrame();
    }
    QWindow::exposeEvent(event);
}

void Qt3DAdvancedWindow::resizeEvent(QResizeEvent *event)
{
    fitCamera(event->size());
    QWindow::resizeEvent(event);
}
