/*
 * Keeps entities facing a camera. Each frame the triggered signal runs performCameraFrontFacing,
 * which takes the stored camera's view matrix and overwrites the rotation in the transform of each
 * attached entity; translation and scale stay as they are. Without a camera nothing is turned.
 */
#include "qt3d/Qt3DLogicActions.h"

#include "geometry/Poses.h"
#include "qt3d/Qt3DObjects.h"

#include <Qt3DCore/QEntity>
#include <Qt3DCore/QTransform>
#include <Qt3DRender/QCamera>

#include <cmath>

Qt3DLogicFrontCameraFace::Qt3DLogicFrontCameraFace(Qt3DCore::QNode *parent) : QFrameAction(parent)
{
    // The direct connection runs the step inside the signal's emission instead of queueing it for
    // later.
    connect(this, &Qt3DLogic::QFrameAction::triggered, this, &Qt3DLogicFrontCameraFace::performCameraFrontFacing,
            Qt::DirectConnection);
}

Qt3DRender::QCamera *Qt3DLogicFrontCameraFace::getCamera()
{
    return m_camera;
}

void Qt3DLogicFrontCameraFace::setCamera(Qt3DRender::QCamera *camera)
{
    m_camera = camera;
}

void Qt3DLogicFrontCameraFace::performCameraFrontFacing(float dt)
{
    Q_UNUSED(dt);
    if (!m_camera) {
        return;
    }
    const QMatrix4x4 view = m_camera->viewMatrix();
    for (Qt3DCore::QEntity *entity : entities()) {
        Qt3DCore::QTransform *transform = Qt3DExtrasQV::getTransform(entity);
        if (!transform) {
            continue;
        }
        const QMatrix4x4 ancestors = Qt3DExtrasQV::getAncestorMatrix(entity);
        // View, ancestors and own rotation must cancel out, so the own rotation is the inverse of
        // the first two. Below unrotated ancestors, a camera turned by 30 degrees gives the entity
        // the same 30 degrees.
        const cv::Mat_<double> r = Qt3DExtrasQV::toCvMat((view * ancestors).inverted());
        // Scaled ancestors leave a scale in the 3x3 block: take it out of
        // each column so that only the rotation remains.
        cv::Mat_<double> rotation = r(cv::Rect(0, 0, 3, 3)).clone();
        for (int c = 0; c < 3; ++c) {
            const double len = cv::norm(rotation.col(c));
            if (len > 0.0) {
                rotation.col(c) /= len;
            }
        }
        double w = 1.0, x = 0.0, y = 0.0, z = 0.0;
        cv::Rot2Quaternion(rotation, w, x, y, z);
        transform->setRotation(QQuaternion(static_cast<float>(w), static_cast<float>(x), static_cast<float>(y),
                                           static_cast<float>(z)));
    }
}
