#pragma once

#include <Qt3DLogic/QFrameAction>

namespace Qt3DRender {
class QCamera;
}

// Per-frame component that turns each entity it is attached to so that its
// local x and y axes stay parallel to the screen of the camera: the entity's
// own rotation cancels those of the camera and of its ancestors.
class Qt3DLogicFrontCameraFace : public Qt3DLogic::QFrameAction
{
    Q_OBJECT
public:
    explicit Qt3DLogicFrontCameraFace(Qt3DCore::QNode *parent = nullptr);

    virtual Qt3DRender::QCamera *getCamera();
    virtual void setCamera(Qt3DRender::QCamera *camera);

public slots:
    // One facing step; the frame time is not used.
    void performCameraFrontFacing(float dt);

private:
    Qt3DRender::QCamera *m_camera = nullptr; // not owned
};
