#pragma once

#include <QWidget>

namespace Qt3DCore {
class QEntity;
}
namespace Qt3DRender {
class QCamera;
}
namespace Qt3DExtrasQV {
class Qt3DObjectBuffer;
}
class Qt3DAdvancedWindow;

// Base of the 3D views: a widget hosting a Qt3D window, with the scene's
// root entity, a shared object buffer and a directional light. Subclasses
// add their entities below the root entity and their camera controller in
// the controller slot.
class Qt3DViewerBase : public QWidget
{
    Q_OBJECT
public:
    enum HOMEVIEWS { HOME_REFRESH = 0, HOME_ALL = 1, HOME_TOP = 2, HOME_FRONT = 3 };

    explicit Qt3DViewerBase(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~Qt3DViewerBase() override;

    Qt3DRender::QCamera *getCamera();
    // Applies the configured background colour and the camera's start pose again.
    virtual void initView();

    Qt3DCore::QEntity *rootEntity = nullptr;
    Qt3DAdvancedWindow *window = nullptr;
    Qt3DCore::QEntity *cameraController = nullptr;
    Qt3DCore::QEntity *lightEntity = nullptr;
    Qt3DExtrasQV::Qt3DObjectBuffer *objectBuffer = nullptr;
};
