#pragma once

#include "util/QDelayedTimer.h"

#include <QVector3D>
#include <Qt3DCore/QEntity>

namespace Qt3DCore {
class QTransform;
}

// Small magenta ball (radius 0.2) at the camera's view centre, shown while
// the camera moves and hidden 3 s after the last move.
class Qt3DTrackBallEntity : public Qt3DCore::QEntity
{
    Q_OBJECT
public:
    explicit Qt3DTrackBallEntity(Qt3DCore::QNode *parent = nullptr);

    // The delay after which the ball hides; exposed for tests.
    QDelayedTimer &hideTimer() { return m_hideTimer; }

public slots:
    // Moves and shows the ball and restarts the hide delay.
    void setPosition(QVector3D position);
    void onHideTrackball();

private:
    Qt3DCore::QTransform *m_transform = nullptr;
    QDelayedTimer m_hideTimer;
};
