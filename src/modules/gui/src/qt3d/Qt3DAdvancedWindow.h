#pragma once

#include <QWindow>
#include <Qt3DExtras/QForwardRenderer>

class QWidget;

namespace Qt3DCore {
class QAspectEngine;
class QEntity;
} // namespace Qt3DCore
namespace Qt3DRender {
class QCamera;
class QRenderAspect;
class QRenderSettings;
} // namespace Qt3DRender
namespace Qt3DInput {
class QInputAspect;
class QInputSettings;
} // namespace Qt3DInput
namespace Qt3DLogic {
class QLogicAspect;
}

// The frame graph of every 3D window.
class QRSForwardRenderer : public Qt3DExtras::QForwardRenderer
{
    Q_OBJECT
public:
    explicit QRSForwardRenderer(Qt3DCore::QNode *parent = nullptr) : QForwardRenderer(parent) {}
};

// Native OpenGL window running its own Qt3D aspect engine (render, input and
// logic) with a forward renderer, a perspective camera and input settings.
// A viewer widget puts the container widget into its layout and hands in
// its scene root with setUserRoot. The aspects start with the first show.
// Frames are drawn on demand: when the scene or the camera changes, and on
// every expose, since the window system keeps no copy of the window's
// pixels.
class Qt3DAdvancedWindow : public QWindow
{
    Q_OBJECT
public:
    explicit Qt3DAdvancedWindow(QWindow *parent = nullptr);
    ~Qt3DAdvancedWindow() override;

    // Makes the entity the scene below the window root; the previous scene
    // root (if any) loses its parent.
    void setUserRoot(Qt3DCore::QEntity *root);
    // The render aspect's start queues a call to the main thread that reads
    // its renderer, which goes with the window. Whoever deletes a window
    // that was shown, perhaps before the event loop ran (a view opened and
    // closed again within one step), delivers the queued calls first, while
    // every receiver is still whole: a later delivery reads a renderer that
    // is gone.
    void deliverRendererCalls();

    QWidget *container = nullptr;
    Qt3DCore::QAspectEngine *aspectEngine = nullptr;
    Qt3DRender::QRenderAspect *renderAspect = nullptr;
    Qt3DInput::QInputAspect *inputAspect = nullptr;
    Qt3DLogic::QLogicAspect *logicAspect = nullptr;
    Qt3DRender::QRenderSettings *renderSettings = nullptr;
    QRSForwardRenderer *frameGraph = nullptr;
    Qt3DRender::QCamera *camera = nullptr;
    Qt3DInput::QInputSettings *inputSettings = nullptr;
    Qt3DCore::QEntity *windowRoot = nullptr;
    Qt3DCore::QEntity *userRoot = nullptr;

protected:
    void exposeEvent(QExposeEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void startAspects();
    // Perspective aspect ratio and orthographic extents for a window of the
    // size in pixels; a size without height keeps the aspect ratio.
    void fitCamera(const QSize &size);
    // Makes the renderer draw one frame although the scene did not change.
    void requestFrame();
};
