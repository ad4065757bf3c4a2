// Camera controllers stepped with chosen input states and frame times; the
// expected poses come from Eigen rotations.
#include "qt3d/Qt3dCameraController.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <QSignalSpy>
#include <Qt3DRender/QCamera>

#include <cmath>
#include <functional>
#include <memory>

namespace kvt_qt3d_Qt3dCameraControllerTest {

namespace {

using Vec = Eigen::Vector3d;

// QVector3D holds floats; widening to double here means the rest of the model adds no rounding of
// its own worth counting.
Vec eig(const QVector3D &v)
{
    return Vec(v.x(), v.y(), v.z());
}

struct Pose
{
    Vec position, centre, up;
};

// Copies the three vectors out, so a pose taken before a step or tick does not follow the camera
// afterwards.
Pose poseOf(const Qt3DRender::QCamera &c)
{
    return {eig(c.position()), eig(c.viewCenter()), eig(c.upVector())};
}

// Right-handed turn: 90 degrees about z takes x to y. The axis may have any length except zero,
// because it is normalised here.
Eigen::Matrix3d rot(double degrees, const Vec &axis)
{
    return Eigen::AngleAxisd(degrees * M_PI / 180.0, axis.normalized()).toRotationMatrix();
}

// Turning the camera about its view centre.
Pose orbit(const Pose &p, const Eigen::Matrix3d &r)
{
    // Only the position is turned relative to the centre; up is a direction, so it is turned
    // without the offset. With centre 0, 90 degrees about z takes the position (0, -10, 0) to (10,
    // 0, 0).
    return {p.centre + r * (p.position - p.centre), p.centre, r * p.up};
}

// The camera's own x axis, about which it tilts: up x view direction.
Vec tiltAxis(const Pose &p)
{
    // For the start pose this is (0, 0, 1) x (0, 1, 0) = (-1, 0, 0), so it points to the camera's
    // left. Tilt signs rely on that direction, and the sideways pan has to negate it to get the
    // right.
    return p.up.cross((p.centre - p.position).normalized()).normalized();
}

// Moving position and centre by the same vector keeps the view direction and the distance between
// them.
Pose translate(const Pose &p, const Vec &by)
{
    return {p.position + by, p.centre + by, p.up};
}

// The limit of 2e-4 leaves room for the camera's float arithmetic. Up vectors are normalised
// first, since only their direction matters, while position and centre are compared in scene
// units.
void expectPose(const Qt3DRender::QCamera &c, const Pose &expected)
{
    const Pose got = poseOf(c);
    EXPECT_LT((got.position - expected.position).norm(), 2e-4) << got.position.transpose();
    EXPECT_LT((got.centre - expected.centre).norm(), 2e-4) << got.centre.transpose();
    EXPECT_LT((got.up.normalized() - expected.up.normalized()).norm(), 2e-4) << got.up.transpose();
}

// One auto-rotation tick, as the 25 ms timer fires it.
void tick(QCamera3DViewController &controller)
{
    // QTimer's timeout is a private signal that cannot be emitted from outside, hence the call by
    // name. The direct connection runs it within this call, so the test needs no event loop and
    // decides itself how many ticks happen.
    QMetaObject::invokeMethod(&controller.autoRotateTimer, "timeout", Qt::DirectConnection);
}

enum Kind { Orbital, Shooter };

std::unique_ptr<QCamera3DViewController> make(Kind kind)
{
    if (kind == Orbital) {
        return std::make_unique<QCamera3DViewOrbitalController>();
    }
    return std::make_unique<QCamera3DViewShooterController>();
}

} // namespace

// Each row names one input and a function giving the pose it should lead to. Expected poses are
// computed from the start pose alone, so an error in the controller cannot leak into the value it
// is compared with.
TEST(QCamera3DViewController, StepsMoveTheCameraAsTheEigenModel)
{
    const Pose start{Vec(0, -10, 0), Vec(0, 0, 0), Vec(0, 0, 1)};
    // Degrees per second for an input of 1. One step of 0.02 s therefore turns 10 degrees for tx =
    // 1.
    const float look = 500.0f;
    const float dt = 0.02f; // mouse value 0.1 turns by 1 degree
    struct Case
    {
        const char *name;
        Kind kind;
        CameraInputState input;
        std::function<Pose(const Pose &)> expected;
    };
    // Starts from a default input state, so a row mentions only the inputs that differ from it.
    auto in = [](std::function<void(CameraInputState &)> set) {
        CameraInputState s;
        set(s);
        return s;
    };
    // The linear speed is left at its default, which the expectations take as 1 unit per second.
    // At 0.02 s, W moves 0.02 and a wheel value of 2 moves 0.04, or 51 * 0.04 = 2.04 with Shift.
    const Case cases[] = {
        {"right button with Alt rolls", Orbital, in([](auto &s) { s.rightButton = s.alt = true, s.mouseX = 0.1f; }),
         [&](const Pose &p) {
             const Vec view = (p.centre - p.position).normalized();
             // QCamera turns the up vector clockwise seen along the view.
             return Pose{p.position, p.centre, rot(-1.0, view) * p.up};
         }},
        {"right button pans about z and tilts", Orbital,
         in([](auto &s) { s.rightButton = true, s.mouseX = 0.1f, s.mouseY = -0.2f; }),
         [&](const Pose &p) {
             // The pan comes first and the tilt axis is taken from the panned pose. Using the axis
             // of the start pose would give a different result, as the pan has turned it by 1
             // degree.
             const Pose panned = orbit(p, rot(1.0, Vec(0, 0, 1)));
             return orbit(panned, rot(-2.0, tiltAxis(panned)));
         }},
        {"Alt with arrows orbits about the orbit axis", Orbital, in([](auto &s) { s.alt = true, s.tx = 1, s.ty = 0; }),
         [&](const Pose &p) { return orbit(p, rot(look * dt, Vec(0, 1, 0))); }},
        {"middle button pans sideways", Orbital, in([](auto &s) { s.middleButton = true, s.mouseX = 3, s.ty = 0.5f; }),
         [&](const Pose &p) {
             // mouseX is 3 but the expected move uses 1.0, so sideways input counts as 1 at most.
             // The camera goes 0.02 to the right and, from ty = 0.5, 0.01 up.
             const Vec right = -tiltAxis(p);
             return translate(p, right * (1.0 * dt) + p.up * (0.5 * dt));
         }},
        {"wheel moves along the view", Orbital, in([](auto &s) { s.tz = 2; }),
         [&](const Pose &p) { return translate(p, (p.centre - p.position).normalized() * (2.0 * dt)); }},
        {"wheel with Shift moves 51 times as far", Orbital, in([](auto &s) { s.tz = 2, s.shift = true; }),
         [&](const Pose &p) { return translate(p, (p.centre - p.position).normalized() * (51 * 2.0 * dt)); }},
        {"W walks forward", Shooter, in([](auto &s) { s.keyW = true; }),
         [&](const Pose &p) { return translate(p, (p.centre - p.position).normalized() * dt); }},
        {"Shift W walks 51 times as fast", Shooter, in([](auto &s) { s.keyW = s.shift = true; }),
         [&](const Pose &p) { return translate(p, (p.centre - p.position).normalized() * (51.0 * dt)); }},
        {"Alt W does not walk", Shooter, in([](auto &s) { s.keyW = s.alt = true; }), [&](const Pose &p) { return p; }},
        {"A and D cancel", Shooter, in([](auto &s) { s.keyA = s.keyD = true; }), [&](const Pose &p) { return p; }},
        {"left button looks around the camera position", Shooter,
         in([](auto &s) { s.leftButton = true, s.mouseX = 0.1f; }),
         [&](const Pose &p) {
             // QCamera's pan turns the view clockwise seen from above.
             const Eigen::Matrix3d r = rot(-1.0, Vec(0, 0, 1));
             // The mirror image of an orbit: the position stays and the view centre swings around
             // it.
             return Pose{p.position, p.position + r * (p.centre - p.position), r * p.up};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto controller = make(c.kind);
        // Declared after the controller so that it is destroyed first. setCamera makes a
        // parentless camera a child of the controller, and a QObject deletes the children it still
        // has, which must not happen to a stack object.
        Qt3DRender::QCamera camera;
        camera.setPosition(QVector3D(0, -10, 0));
        camera.setViewCenter(QVector3D(0, 0, 0));
        camera.setUpVector(QVector3D(0, 0, 1));
        controller->setCamera(&camera);
        controller->step(c.input, dt);
        expectPose(camera, c.expected(start));
    }
}

// Auto-rotation has two halves: steps with Alt E or Alt W only set the angle per tick, and the
// timer applies it. The test drives both by hand.
TEST(QCamera3DViewController, AltEAndAltWSetTheAutoRotationThatTicksTurn)
{
    QCamera3DViewOrbitalController controller;
    Qt3DRender::QCamera camera;
    camera.setPosition(QVector3D(5, 0, 3));
    camera.setViewCenter(QVector3D(1, 1, 0));
    camera.setUpVector(QVector3D(0, 0, 1));
    controller.setCamera(&camera);
    EXPECT_TRUE(controller.autoRotateTimer.isActive());
    EXPECT_EQ(controller.autoRotateTimer.interval(), 25);

    // Without a step the ticks change nothing.
    tick(controller);
    EXPECT_EQ(camera.position(), QVector3D(5, 0, 3));

    CameraInputState altE;
    altE.alt = altE.keyE = true;
    // Each step adds the same amount whatever the frame time, so 300 steps give about 3 degrees
    // per tick.
    const int n = 300;
    {
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        for (int i = 0; i < n; ++i) {
            controller.step(altE, 0.016f);
        }
        EXPECT_TRUE(log.contains(QStringLiteral("QCamera3DViewController::onTriggered Increase to")));
    }
    // The literal is 0.01f widened to double. With plain 0.01 the sum would be off by about 7e-8,
    // far beyond the tolerance of 1e-12.
    EXPECT_NEAR(controller.autoRotateStep, n * 0.009999999776482582, 1e-12);

    // Taken after the steps, then carried on from the model's own result. Deviations of the camera
    // would add up over the three ticks instead of being reset at each one.
    Pose pose = poseOf(camera);
    for (int i = 0; i < 3; ++i) {
        tick(controller);
        // The turn is about the world z axis through the view centre (1, 1, 0), not through the
        // origin.
        pose = orbit(pose, rot(controller.autoRotateStep, Vec(0, 0, 1)));
        expectPose(camera, pose);
    }

    CameraInputState altW;
    altW.alt = altW.keyW = true;
    controller.step(altW, 0.016f);
    // A single Alt W step clears all 300 increments at once; it does not count them down.
    EXPECT_EQ(controller.autoRotateStep, 0.0);
    const QVector3D stopped = camera.position();
    tick(controller);
    EXPECT_EQ(camera.position(), stopped);
}

// Two frame rates must cover the same distance in the same time, which holds only if each move is
// scaled by the frame time.
TEST(QCamera3DViewOrbitalController, ShiftMoveIsPerSecondAndStopsAtTheMinimumDistance)
{
    CameraInputState shiftUp;
    shiftUp.shift = true;
    shiftUp.ty = 1;
    for (int fps : {30, 120}) {
        SCOPED_TRACE(fps);
        QCamera3DViewOrbitalController controller;
        controller.setLinearSpeed(2.0f);
        Qt3DRender::QCamera camera;
        camera.setPosition(QVector3D(0, 0, 12));
        camera.setViewCenter(QVector3D(0, 0, 0));
        camera.setUpVector(QVector3D(0, 1, 0));
        controller.setCamera(&camera);
        const float dt = 1.0f / fps;
        for (int i = 0; i < fps; ++i) {
            controller.step(shiftUp, dt);
        }
        // One second at 2 units per second; the view centre stays.
        EXPECT_NEAR(camera.position().z(), 10.0, 1e-3);
        EXPECT_EQ(camera.viewCenter(), QVector3D(0, 0, 0));
        // Ten more seconds would cover 20 units, but only 8 are left down to the distance 2, so
        // most of these steps must hold the camera there.
        for (int i = 0; i < 10 * fps; ++i) {
            controller.step(shiftUp, dt);
        }
        EXPECT_NEAR(camera.position().z(), 2.0, 1e-4);

        // Closer than the minimum: Shift backs off at half the speed.
        camera.setPosition(QVector3D(0, 0, 1));
        // ty stays at its default, so the retreat comes from Shift alone: half of 2 units per
        // second for 0.1 s takes the distance from 1 to 1.1.
        CameraInputState shift;
        shift.shift = true;
        controller.step(shift, 0.1f);
        EXPECT_NEAR(camera.position().z(), 1.1, 1e-5);
    }
}

TEST(QPanoCameraController, TiltLimitAndFieldOfViewZoom)
{
    // Reads the view centre as a direction, which is valid only because the camera sits at the
    // origin.
    auto elevation = [](const Qt3DRender::QCamera &c) {
        const QVector3D v = c.viewCenter();
        return std::asin(v.z() / v.length()) * 180.0 / M_PI;
    };
    struct Case
    {
        double from, request, expected;
    };
    // The limit applies to the resulting elevation, not to the drag: 75 + 10 = 85 ends at 80, 0 -
    // 85 ends at -80, while 10 + 20 = 30 is within range and passes unchanged.
    for (const Case &c : {Case{75, 10, 80}, Case{-78, -5, -80}, Case{10, 20, 30}, Case{0, -85, -80}}) {
        SCOPED_TRACE(c.from);
        QPanoCameraController controller;
        EXPECT_EQ(controller.lookSpeed(), 1000.0f);
        Qt3DRender::QCamera camera;
        camera.setPosition(QVector3D(0, 0, 0));
        const double e = c.from * M_PI / 180.0;
        camera.setViewCenter(QVector3D(float(std::cos(e)), 0, float(std::sin(e))));
        camera.setUpVector(QVector3D(0, 0, 1));
        controller.setCamera(&camera);
        // Created after setCamera, so the signal for the new camera is not counted, only the one
        // from the step.
        QSignalSpy changed(&controller, &QCamera3DViewController::cameraChanged);
        CameraInputState drag;
        drag.middleButton = true;
        const float dt = 0.01f;
        // Inverts look speed * time * mouse value. A request of 20 degrees gives 20 / (1000 *
        // 0.01) = 2, and the whole 20 degrees must arrive.
        drag.mouseY = float(c.request / (1000.0 * dt));
        controller.step(drag, dt);
        EXPECT_NEAR(elevation(camera), c.expected, 1e-3);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(camera.upVector(), QVector3D(0, 0, 1));
    }

    struct Zoom
    {
        float from, tz, expected;
    };
    // One wheel unit changes the angle by 3 degrees, within 10 to 100: 45 - 6 = 39, 12 - 3 = 9 is
    // raised to 10, and 98 + 3 = 101 is cut to 100. The frame time plays no part.
    for (const Zoom &z : {Zoom{12, 1, 10}, Zoom{98, -1, 100}, Zoom{45, 2, 39}}) {
        QPanoCameraController controller;
        Qt3DRender::QCamera camera;
        camera.setFieldOfView(z.from);
        controller.setCamera(&camera);
        CameraInputState wheel;
        wheel.tz = z.tz;
        controller.step(wheel, 0.016f);
        EXPECT_EQ(camera.fieldOfView(), z.expected);
        // After a zoom the look speed equals the field of view, so a narrow view turns more
        // slowly.
        EXPECT_EQ(controller.lookSpeed(), z.expected);
    }

    QPanoCameraController idle;
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    idle.step(CameraInputState(), 0.016f);
    EXPECT_TRUE(log.contains(QStringLiteral("QPanoCameraController::onTriggered No Camera set")));
}

TEST(QCamera3DViewController, SetCameraSignalsChangesAndAdoptsOnlyParentlessCameras)
{
    QCamera3DViewShooterController controller;
    QSignalSpy changed(&controller, &QCamera3DViewController::cameraChanged);

    // Has no parent, so setCamera takes it over and the controller deletes it; the test must not.
    auto *loose = new Qt3DRender::QCamera();
    controller.setCamera(loose);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(loose->parent(), &controller);
    // Setting the camera already in use is not a change and sends no signal.
    controller.setCamera(loose);
    EXPECT_EQ(changed.count(), 1);

    // Declared after the controller, so it and its camera go first. The controller has been given
    // a null camera by then and holds no pointer to it.
    Qt3DCore::QEntity owner;
    auto *owned = new Qt3DRender::QCamera(&owner);
    controller.setLinearSpeed(7.0f);
    controller.autoRotateStep = 0.5;
    controller.setCamera(owned);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(owned->parent(), &owner);
    // Speed and rotation step belong to the controller, so they survive a change of camera.
    EXPECT_EQ(controller.linearSpeed(), 7.0f);
    EXPECT_EQ(controller.autoRotateStep, 0.5);

    controller.setCamera(nullptr);
    EXPECT_EQ(changed.count(), 3);
    // Without a camera a step does nothing.
    CameraInputState walk;
    walk.keyW = true;
    controller.step(walk, 0.1f);
}

} // namespace kvt_qt3d_Qt3dCameraControllerTest
