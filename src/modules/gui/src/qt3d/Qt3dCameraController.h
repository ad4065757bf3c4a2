#pragma once

#include <QTimer>
#include <QVector3D>
#include <Qt3DCore/QEntity>

namespace Qt3DRender {
class QCamera;
}
namespace Qt3DInput {
class QAction;
class QActionInput;
class QAnalogAxisInput;
class QAxis;
class QButtonAxisInput;
class QKeyboardDevice;
class QLogicalDevice;
class QMouseDevice;
} // namespace Qt3DInput
namespace Qt3DLogic {
class QFrameAction;
}

// States of the controller's actions and axes in one frame. Qt3D's inputs
// fill it before each step; tests run steps with states of their own.
struct CameraInputState
{
    bool leftButton = false;
    bool middleButton = false;
    bool rightButton = false;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool keyE = false;
    bool keyW = false;
    bool keyS = false;
    bool keyA = false;
    bool keyD = false;
    float mouseX = 0.0f;
    float mouseY = 0.0f;
    float tx = 0.0f; // Right +1, Left -1
    float ty = 0.0f; // Up +1, Down -1
    float tz = 0.0f; // wheel; PageUp +1, PageDown -1
};

// Base of the camera controllers: the keyboard and mouse wiring, a per-frame
// step and an auto-rotation about the view centre around the world z axis
// (Alt+E raises the step while held, Alt+W resets it). Moves are scaled by
// the frame time, so they cover the same ground at any frame rate.
class QCamera3DViewController : public Qt3DCore::QEntity
{
    Q_OBJECT
public:
    explicit QCamera3DViewController(Qt3DCore::QNode *parent = nullptr);
    ~QCamera3DViewController() override;

    virtual float lookSpeed() const;
    virtual void setLookSpeed(float speed);
    virtual float linearSpeed() const;
    virtual void setLinearSpeed(float speed);

    Qt3DRender::QCamera *camera() const { return m_camera; }
    // The current states of the wired actions and axes.
    CameraInputState inputState() const;
    // One step with the given states and frame time in seconds.
    virtual void step(const CameraInputState &input, float dt);

    QTimer autoRotateTimer;
    double autoRotateStep = 0.0;  // degrees per tick
    float minOrbitDistance = 2.0f;
    QVector3D orbitAxis = QVector3D(0, 1, 0);

signals:
    void cameraChanged();

public slots:
    virtual void onTriggered(float dt);
    // Adopts a parentless camera; the same camera again changes nothing.
    void setCamera(Qt3DRender::QCamera *camera);
    void autoRotate();

protected:
    float m_lookSpeed = 500.0f;
    float m_linearSpeed = 1.0f;
    Qt3DRender::QCamera *m_camera = nullptr;
    Qt3DLogic::QFrameAction *m_frameAction = nullptr;

private:
    Qt3DInput::QAction *m_leftButtonAction = nullptr;
    Qt3DInput::QAction *m_middleButtonAction = nullptr;
    Qt3DInput::QAction *m_rightButtonAction = nullptr;
    Qt3DInput::QAction *m_ctrlAction = nullptr;
    Qt3DInput::QAction *m_altAction = nullptr;
    Qt3DInput::QAction *m_shiftAction = nullptr;
    Qt3DInput::QAction *m_keyEAction = nullptr;
    Qt3DInput::QAction *m_keyWAction = nullptr;
    Qt3DInput::QAction *m_keySAction = nullptr;
    Qt3DInput::QAction *m_keyAAction = nullptr;
    Qt3DInput::QAction *m_keyDAction = nullptr;
    Qt3DInput::QAxis *m_mouseXAxis = nullptr;
    Qt3DInput::QAxis *m_mouseYAxis = nullptr;
    Qt3DInput::QAxis *m_txAxis = nullptr;
    Qt3DInput::QAxis *m_tyAxis = nullptr;
    Qt3DInput::QAxis *m_tzAxis = nullptr;
    Qt3DInput::QKeyboardDevice *m_keyboardDevice = nullptr;
    Qt3DInput::QMouseDevice *m_mouseDevice = nullptr;
    Qt3DInput::QLogicalDevice *m_logicalDevice = nullptr;
};

// Orbits, rolls and tilts about the view centre, pans with the middle button
// and moves with the wheel (Shift: 51 times as far).
class QCamera3DViewOrbitalController : public QCamera3DViewController
{
    Q_OBJECT
public:
    explicit QCamera3DViewOrbitalController(Qt3DCore::QNode *parent = nullptr);
    void step(const CameraInputState &input, float dt) override;
};

// First-person: looks around from the camera position and walks with W, A,
// S, D, the arrow keys and the wheel (Shift: 51 times as fast).
class QCamera3DViewShooterController : public QCamera3DViewController
{
    Q_OBJECT
public:
    explicit QCamera3DViewShooterController(Qt3DCore::QNode *parent = nullptr);
    void step(const CameraInputState &input, float dt) override;
};

// Looks around from a panorama's centre (the world origin) with the tilt
// kept within +-80 degrees, and zooms by the field of view (10 to 100).
class QPanoCameraController : public QCamera3DViewController
{
    Q_OBJECT
public:
    explicit QPanoCameraController(Qt3DCore::QNode *parent = nullptr);
    void step(const CameraInputState &input, float dt) override;
};
