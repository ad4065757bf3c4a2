/*
 * Moves a Qt3D camera from mouse and keyboard input. Each frame the current state of the input
 * actions and axes is copied into a CameraInputState, and a step function turns that state and the
 * frame time into camera moves. The base step only adjusts the auto-rotation speed, which a
 * separate timer applies; the orbital, shooter and panorama controllers add their own navigation
 * rules. They share the camera pointer and the look and linear speeds, and do nothing until a
 * camera is set.
 */
#include "qt3d/Qt3dCameraController.h"

#include <QDebug>
#include <QQuaternion>
#include <Qt3DInput/QAction>
#include <Qt3DInput/QActionInput>
#include <Qt3DInput/QAnalogAxisInput>
#include <Qt3DInput/QAxis>
#include <Qt3DInput/QButtonAxisInput>
#include <Qt3DInput/QKeyboardDevice>
#include <Qt3DInput/QLogicalDevice>
#include <Qt3DInput/QMouseDevice>
#include <Qt3DLogic/QFrameAction>
#include <Qt3DRender/QCamera>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kAutoRotateIntervalMs = 25;
// Shift makes walks and wheel moves this many times as fast.
constexpr double kShiftFactor = 50.0;
constexpr float kMaxTilt = 80.0f;
constexpr float kMinFov = 10.0f;
constexpr float kMaxFov = 100.0f;

// Limits the sum of a key axis and a mouse axis, so using both at once is no faster than one at
// full deflection: 1.0 + 0.6 gives 1.0.
float clamp1(float v)
{
    return std::clamp(v, -1.0f, 1.0f);
}

Qt3DInput::QAction *makeAction(Qt3DInput::QAbstractPhysicalDevice *device, int button)
{
    auto *action = new Qt3DInput::QAction();
    auto *input = new Qt3DInput::QActionInput();
    input->setButtons({button});
    input->setSourceDevice(device);
    action->addInput(input);
    return action;
}

Qt3DInput::QAnalogAxisInput *analogInput(Qt3DInput::QAbstractPhysicalDevice *device, int axis)
{
    auto *input = new Qt3DInput::QAnalogAxisInput();
    input->setSourceDevice(device);
    input->setAxis(axis);
    return input;
}

Qt3DInput::QButtonAxisInput *buttonInput(Qt3DInput::QAbstractPhysicalDevice *device, int key, float scale)
{
    auto *input = new Qt3DInput::QButtonAxisInput();
    input->setSourceDevice(device);
    input->setButtons({key});
    input->setScale(scale);
    return input;
}

} // namespace

// Wires the input chain: devices feed actions and axes, these are registered with the logical
// device, and that device is a component of this entity. An action or axis left out of the two
// registration loops would not be updated by Qt3D.
QCamera3DViewController::QCamera3DViewController(Qt3DCore::QNode *parent) : QEntity(parent)
{
    // Devices are adopted by the first input that names them.
    m_keyboardDevice = new Qt3DInput::QKeyboardDevice();
    m_mouseDevice = new Qt3DInput::QMouseDevice();

    m_leftButtonAction = makeAction(m_mouseDevice, Qt::LeftButton);
    m_middleButtonAction = makeAction(m_mouseDevice, Qt::MiddleButton);
    m_rightButtonAction = makeAction(m_mouseDevice, Qt::RightButton);
    m_ctrlAction = makeAction(m_keyboardDevice, Qt::Key_Control);
    m_altAction = makeAction(m_keyboardDevice, Qt::Key_Alt);
    m_shiftAction = makeAction(m_keyboardDevice, Qt::Key_Shift);
    m_keyEAction = makeAction(m_keyboardDevice, Qt::Key_E);
    m_keyWAction = makeAction(m_keyboardDevice, Qt::Key_W);
    m_keySAction = makeAction(m_keyboardDevice, Qt::Key_S);
    m_keyAAction = makeAction(m_keyboardDevice, Qt::Key_A);
    m_keyDAction = makeAction(m_keyboardDevice, Qt::Key_D);

    m_mouseXAxis = new Qt3DInput::QAxis();
    m_mouseXAxis->addInput(analogInput(m_mouseDevice, Qt3DInput::QMouseDevice::X));
    m_mouseYAxis = new Qt3DInput::QAxis();
    m_mouseYAxis->addInput(analogInput(m_mouseDevice, Qt3DInput::QMouseDevice::Y));
    m_txAxis = new Qt3DInput::QAxis();
    m_txAxis->addInput(buttonInput(m_keyboardDevice, Qt::Key_Right, 1.0f));
    m_txAxis->addInput(buttonInput(m_keyboardDevice, Qt::Key_Left, -1.0f));
    m_tyAxis = new Qt3DInput::QAxis();
    m_tyAxis->addInput(buttonInput(m_keyboardDevice, Qt::Key_Up, 1.0f));
    m_tyAxis->addInput(buttonInput(m_keyboardDevice, Qt::Key_Down, -1.0f));
    m_tzAxis = new Qt3DInput::QAxis();
    // Both wheel directions and the paging keys feed one axis, so the step functions cannot tell a
    // wheel move from Page Up or Page Down.
    m_tzAxis->addInput(analogInput(m_mouseDevice, Qt3DInput::QMouseDevice::WheelX));
    m_tzAxis->addInput(analogInput(m_mouseDevice, Qt3DInput::QMouseDevice::WheelY));
    m_tzAxis->addInput(buttonInput(m_keyboardDevice, Qt::Key_PageUp, 1.0f));
    m_tzAxis->addInput(buttonInput(m_keyboardDevice, Qt::Key_PageDown, -1.0f));

    m_logicalDevice = new Qt3DInput::QLogicalDevice();
    for (Qt3DInput::QAction *a : {m_leftButtonAction, m_middleButtonAction, m_rightButtonAction, m_altAction, m_shiftAction,
                       m_ctrlAction, m_keyEAction, m_keyWAction, m_keySAction, m_keyAAction, m_keyDAction}) {
        m_logicalDevice->addAction(a);
    }
    for (Qt3DInput::QAxis *a : {m_mouseXAxis, m_mouseYAxis, m_txAxis, m_tyAxis, m_tzAxis}) {
        m_logicalDevice->addAxis(a);
    }

    m_frameAction = new Qt3DLogic::QFrameAction();
    addComponent(m_frameAction);
    // Each frame steps the camera by the controller's own rules.
    connect(m_frameAction, &Qt3DLogic::QFrameAction::triggered, this, &QCamera3DViewController::onTriggered);
    addComponent(m_logicalDevice);
    // Input follows the entity's enabled state, so a disabled controller stops reading the
    // devices.
    connect(this, &QEntity::enabledChanged, m_logicalDevice, &Qt3DInput::QLogicalDevice::setEnabled);

    autoRotateTimer.setInterval(kAutoRotateIntervalMs);
    connect(&autoRotateTimer, &QTimer::timeout, this, &QCamera3DViewController::autoRotate);
    autoRotateTimer.start();
}

QCamera3DViewController::~QCamera3DViewController() = default;

float QCamera3DViewController::lookSpeed() const
{
    return m_lookSpeed;
}

void QCamera3DViewController::setLookSpeed(float speed)
{
    m_lookSpeed = speed;
}

float QCamera3DViewController::linearSpeed() const
{
    return m_linearSpeed;
}

void QCamera3DViewController::setLinearSpeed(float speed)
{
    m_linearSpeed = speed;
}

// Copies the devices' state into plain values, so that a step depends only on its arguments and
// the controller's own state.
CameraInputState QCamera3DViewController::inputState() const
{
    CameraInputState s;
    s.leftButton = m_leftButtonAction->isActive();
    s.middleButton = m_middleButtonAction->isActive();
    s.rightButton = m_rightButtonAction->isActive();
    s.ctrl = m_ctrlAction->isActive();
    s.alt = m_altAction->isActive();
    s.shift = m_shiftAction->isActive();
    s.keyE = m_keyEAction->isActive();
    s.keyW = m_keyWAction->isActive();
    s.keyS = m_keySAction->isActive();
    s.keyA = m_keyAAction->isActive();
    s.keyD = m_keyDAction->isActive();
    s.mouseX = m_mouseXAxis->value();
    s.mouseY = m_mouseYAxis->value();
    s.tx = m_txAxis->value();
    s.ty = m_tyAxis->value();
    s.tz = m_tzAxis->value();
    return s;
}

void QCamera3DViewController::onTriggered(float dt)
{
    step(inputState(), dt);
}

// Alt+W stops the auto-rotation and Alt+E speeds it up by 0.01 degrees per tick for every frame
// the keys are held, whatever the frame time. With both held, the reset comes first and the step
// ends at 0.01.
void QCamera3DViewController::step(const CameraInputState &input, float dt)
{
    Q_UNUSED(dt);
    if (input.alt && input.keyW) {
        autoRotateStep = 0.0;
        qDebug() << "QCamera3DViewController::onTriggered"
                 << "Decrease to " << autoRotateStep;
    }
    if (input.alt && input.keyE) {
        autoRotateStep += 0.01f;
        qDebug() << "QCamera3DViewController::onTriggered"
                 << "Increase to " << autoRotateStep;
    }
}

// Accepts null, which makes the navigation steps and the auto-rotation idle. Setting the same
// camera again emits no signal.
void QCamera3DViewController::setCamera(Qt3DRender::QCamera *camera)
{
    if (camera == m_camera) {
        return;
    }
    // A camera without a parent is adopted and then lives no longer than this controller; one that
    // has a parent stays with its owner.
    if (camera && !camera->parent()) {
        camera->setParent(static_cast<Qt3DCore::QNode *>(this));
    }
    m_camera = camera;
    emit cameraChanged();
}

void QCamera3DViewController::autoRotate()
{
    if (m_camera && autoRotateStep != 0.0) {
        m_camera->panAboutViewCenter(static_cast<float>(autoRotateStep), QVector3D(0, 0, 1));
    }
}

QCamera3DViewOrbitalController::QCamera3DViewOrbitalController(Qt3DCore::QNode *parent)
    : QCamera3DViewController(parent)
{
}

// Navigates around the view centre. The camera check comes before the base step, so without a
// camera the auto-rotation keys have no effect either.
void QCamera3DViewOrbitalController::step(const CameraInputState &in, float dt)
{
    if (!m_camera) {
        return;
    }
    QCamera3DViewController::step(in, dt);
    const float ls = m_linearSpeed;
    const float look = m_lookSpeed;

    if (in.middleButton) {
        // translate() moves the view centre along by default, so this shifts the view sideways and
        // keeps the orbit distance.
        m_camera->translate(
            QVector3D(clamp1(in.tx + in.mouseX) * dt * ls, clamp1(in.ty + in.mouseY) * dt * ls, 0.0f));
    } else if (in.rightButton) {
        if (in.alt) {
            m_camera->rollAboutViewCenter(in.mouseX * look * dt);
        } else {
            m_camera->panAboutViewCenter(in.mouseX * look * dt, QVector3D(0, 0, 1));
            m_camera->tiltAboutViewCenter(in.mouseY * look * dt);
        }
    }

    // Alt with the right button is already taken by the roll above, so the arrow keys orbit only
    // while that button is up.
    if (in.alt && !in.rightButton) {
        m_camera->panAboutViewCenter(in.tx * look * dt, orbitAxis);
        m_camera->tiltAboutViewCenter(in.ty * look * dt);
    } else if (in.shift) {
        // Towards the view centre at the linear speed, never closer than
        // minOrbitDistance; from inside that distance it backs off.
        const float distance = (m_camera->viewCenter() - m_camera->position()).length();
        float z = 0.0f;
        if (distance > minOrbitDistance) {
            // Only the approach is cut: at distance 2.5 with a limit of 2, a wanted step of 0.8
            // becomes 0.5. A negative step, away from the centre, is the smaller value and passes
            // unchanged.
            z = std::min(in.ty * ls * dt, distance - minOrbitDistance);
        } else if (distance < minOrbitDistance * (1.0f - 1e-5f)) {
            // The tolerance keeps a camera that stopped on the limit from
            // backing off because of rounding.
            z = -0.5f * ls * dt;
        }
        // The view centre has to stay where it is; if it moved along, the distance would not
        // change and the limit would have no meaning.
        if (z != 0.0f) {
            m_camera->translate(QVector3D(0.0f, 0.0f, z), Qt3DRender::QCamera::DontTranslateViewCenter);
        }
    }

    if (in.tz == 0.0f) {
        return;
    }
    // With Shift the speed is 50 + 1 = 51 times the linear speed, without it the linear speed
    // itself. Unlike the Shift approach above, this move takes the view centre along, so
    // minOrbitDistance plays no part.
    const float s = static_cast<float>(double(ls) * kShiftFactor * (in.shift ? 1.0 : 0.0) + double(ls));
    m_camera->translate(QVector3D(clamp1(in.tx) * s * dt, clamp1(in.ty) * s * dt, in.tz * s * dt));
}

QCamera3DViewShooterController::QCamera3DViewShooterController(Qt3DCore::QNode *parent)
    : QCamera3DViewController(parent)
{
}

// Moves the camera as a walker: looking turns it about its own position, and the view centre
// travels with each walk.
void QCamera3DViewShooterController::step(const CameraInputState &in, float dt)
{
    if (!m_camera) {
        return;
    }
    QCamera3DViewController::step(in, dt);
    const float ls = m_linearSpeed;
    const float look = m_lookSpeed;
    // The walking step per frame; Shift walks 51 times as fast.
    const float s = static_cast<float>((1.0 + kShiftFactor * (in.shift ? 1.0 : 0.0)) * double(ls) * double(dt));

    // pan() and tilt() swing the view centre around the camera, unlike the orbital controller's
    // calls, which swing the camera around the view centre. Panning about world z keeps the
    // horizon level.
    if (in.leftButton) {
        m_camera->pan(in.mouseX * look * dt, QVector3D(0, 0, 1));
        m_camera->tilt(in.mouseY * look * dt);
    }
    // Sideways moves use the plain linear speed; Shift does not affect them.
    if (in.middleButton || in.tx != 0.0f || in.ty != 0.0f) {
        const float v = ls * dt;
        m_camera->translate(QVector3D(v * clamp1(in.tx + in.mouseX), v * clamp1(in.ty + in.mouseY), 0.0f));
    }
    if (in.tz != 0.0f) {
        m_camera->translate(QVector3D(s * clamp1(in.tx), s * clamp1(in.ty), s * in.tz));
    }
    // Alt+W and Alt+E belong to the auto-rotation, so walking is off while Alt is down. Opposite
    // keys cancel out, as both translations are applied.
    if (!in.alt) {
        if (in.keyW) {
            m_camera->translate(QVector3D(0.0f, 0.0f, s));
        }
        if (in.keyS) {
            m_camera->translate(QVector3D(0.0f, 0.0f, -s));
        }
        if (in.keyA) {
            m_camera->translate(QVector3D(-s, 0.0f, 0.0f));
        }
        if (in.keyD) {
            m_camera->translate(QVector3D(s, 0.0f, 0.0f));
        }
    }
}

QPanoCameraController::QPanoCameraController(Qt3DCore::QNode *parent) : QCamera3DViewController(parent)
{
    // Applies until the first zoom, which replaces it with the field of view in degrees.
    setLookSpeed(1000.0f);
}

// Turns the view for a panorama and zooms by field of view instead of moving the camera. It does
// not call the base step, so Alt+W and Alt+E do not change the auto-rotation here.
void QPanoCameraController::step(const CameraInputState &in, float dt)
{
    if (!m_camera) {
        qDebug() << "QPanoCameraController::onTriggered"
                 << "No Camera set";
        return;
    }
    if (in.middleButton || (in.leftButton && in.ctrl)) {
        const float pan = in.mouseX * m_lookSpeed * dt;
        float tilt = in.mouseY * m_lookSpeed * dt;
        const QQuaternion q1 = m_camera->panRotation(pan);
        // Elevation of the view direction seen from the sphere centre (the
        // origin); undefined (NaN) for a view centre at the origin, where the
        // limit then does not act.
        const QVector3D c = m_camera->viewCenter();
        const double elevation = qRadiansToDegrees(std::asin(double(c.z()) / double(c.length())));
        // Shortens the tilt so that the view stops at 80 degrees up or down: at elevation 75 a
        // tilt of 10 becomes 5, and at -78 a tilt of -5 becomes -2. Nearer to 90 degrees the view
        // direction would become parallel to the z up vector set below.
        if (elevation + tilt > kMaxTilt) {
            tilt = static_cast<float>(kMaxTilt - elevation);
        } else if (elevation + tilt < -kMaxTilt) {
            tilt = static_cast<float>(-kMaxTilt - elevation);
        }
        // Both rotations are taken from the pose before either is applied.
        const QQuaternion q2 = m_camera->tiltRotation(tilt);
        m_camera->rotate(q1);
        m_camera->rotate(q2);
        // Resetting the up vector to z after the turn keeps roll from building up over many
        // frames.
        m_camera->setUpVector(QVector3D(0, 0, 1));
        // The signal also reports a changed pose or field of view, not only a new camera as in
        // setCamera().
        emit cameraChanged();
    }
    if (in.tz != 0.0f) {
        // A positive wheel value narrows the view by 3 degrees per unit: 60 with a value of 1
        // gives 57, which also becomes the look speed. The result stays within 10 to 100 degrees.
        float fov = m_camera->fieldOfView() - 3.0f * in.tz;
        if (fov < kMinFov) {
            fov = kMinFov;
        } else if (fov > kMaxFov) {
            fov = kMaxFov;
        }
        m_camera->setFieldOfView(fov);
        // A narrow view turns slowly.
        setLookSpeed(fov);
        emit cameraChanged();
    }
}
