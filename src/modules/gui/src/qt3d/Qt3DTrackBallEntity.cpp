/*
 * Builds a sphere entity with a phong material and a transform, then drives its visibility: each
 * position update moves the sphere, restarts a 3000 ms delay and enables the entity, and the
 * timeout disables it again.
 */
#include "qt3d/Qt3DTrackBallEntity.h"

#include "qt3d/Qt3DObjects.h"

#include <QColor>
#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QSphereMesh>
#include <Qt3DRender/QMaterial>

namespace {
constexpr int kHideDelayMs = 3000;
}

Qt3DTrackBallEntity::Qt3DTrackBallEntity(Qt3DCore::QNode *parent) : QEntity(parent)
{
    setObjectName(QStringLiteral("TrackBall"));
    m_transform = new Qt3DCore::QTransform(this);
    m_transform->setScale(0.2f);
    m_transform->setTranslation(QVector3D(0, 0, 0));

    // The buffer is a child of this entity, so Qt's ownership frees it together with the ball.
    auto *buffer = new Qt3DExtrasQV::Qt3DObjectBuffer();
    buffer->setParent(this);
    addComponent(buffer->getUnitSphere());
    addComponent(buffer->getPhongMaterial(QColor(255, 0, 255, 255), QColor(), 0.0f));
    addComponent(m_transform);

    connect(&m_hideTimer, &QDelayedTimer::timeout, this, &Qt3DTrackBallEntity::onHideTrackball);
}

void Qt3DTrackBallEntity::setPosition(QVector3D position)
{
    m_transform->setTranslation(position);
    m_hideTimer.start(kHideDelayMs);
    if (!isEnabled()) {
        setEnabled(true);
    }
}

void Qt3DTrackBallEntity::onHideTrackball()
{
    if (isEnabled()) {
        setEnabled(false);
    }
}
