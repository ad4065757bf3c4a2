/*
 * Takes one track ball through its cycle: start look, a move, the end of the hide delay and a
 * second move. setPosition places the ball and also enables it again, while the hide timer's
 * timeout disables it. The test emits timeout itself, so it needs neither a running event loop nor
 * a wait of three seconds.
 */
#include "qt3d/Qt3DTrackBallEntity.h"

#include "qt3d/Qt3DObjects.h"

#include <gtest/gtest.h>

#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QPhongMaterial>
#include <Qt3DExtras/QSphereMesh>

namespace kvt_qt3d_Qt3DTrackBallEntityTest {

TEST(Qt3DTrackBallEntity, MagentaBallThatHidesAfterTheDelayAndShowsOnMove)
{
    Qt3DTrackBallEntity ball;
    EXPECT_EQ(ball.objectName(), QStringLiteral("TrackBall"));
    EXPECT_TRUE(ball.isEnabled());
    // value() gives a null pointer for an index past the end, so a missing component fails the
    // ASSERT_TRUE below instead of reading out of range.
    auto *sphere = qobject_cast<Qt3DExtras::QSphereMesh *>(ball.components().value(0));
    auto *material = qobject_cast<Qt3DExtras::QPhongMaterial *>(ball.components().value(1));
    Qt3DCore::QTransform *t = Qt3DExtrasQV::getTransform(&ball);
    ASSERT_TRUE(sphere && material && t);
    EXPECT_EQ(sphere->radius(), 1.0f);
    EXPECT_EQ(material->ambient(), QColor(255, 0, 255));
    EXPECT_EQ(material->diffuse(), QColor(255, 0, 255));
    EXPECT_EQ(t->scale(), 0.2f);
    EXPECT_EQ(t->translation(), QVector3D(0, 0, 0));

    ball.setPosition(QVector3D(1, 2, 3));
    EXPECT_EQ(t->translation(), QVector3D(1, 2, 3));
    EXPECT_EQ(ball.hideTimer().getDelay(), 3000);
    EXPECT_TRUE(ball.isEnabled());

    emit ball.hideTimer().timeout();
    EXPECT_FALSE(ball.isEnabled());

    ball.setPosition(QVector3D(-4, 0, 0.5f));
    EXPECT_TRUE(ball.isEnabled());
    EXPECT_EQ(t->translation(), QVector3D(-4, 0, 0.5f));
}

} // namespace kvt_qt3d_Qt3DTrackBallEntityTest
