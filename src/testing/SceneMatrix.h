#pragma once

#include <Eigen/Core>
#include <QMatrix4x4>
#include <Qt3DCore/QEntity>
#include <Qt3DCore/QTransform>

namespace kvtest {

// The scene matrix of a node: the transforms of it and of its ancestors,
// their float values multiplied in double (what the renderer is handed,
// without the rounding of the product).
inline Eigen::Matrix4d sceneMatrix(Qt3DCore::QNode *node)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    for (Qt3DCore::QNode *n = node; n; n = n->parentNode()) {
        auto *entity = qobject_cast<Qt3DCore::QEntity *>(n);
        if (!entity) {
            continue;
        }
        const auto transforms = entity->componentsOfType<Qt3DCore::QTransform>();
        if (transforms.isEmpty()) {
            continue;
        }
        const QMatrix4x4 q = transforms.first()->matrix();
        Eigen::Matrix4d d;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                d(r, c) = double(q(r, c));
            }
        }
        m = d * m;
    }
    return m;
}

} // namespace kvtest
