/*
 * Sends hover and leave events to a view and checks when the label that follows its cursor is
 * visible and where it stands.
 */
#include "fullscreen/QCursorLabel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHoverEvent>

namespace kvt_fullscreen_QCursorLabelTest {

namespace {

void hoverTo(QWidget &widget, const QPoint &at)
{
    // The old position lies one pixel off, so the event describes a real move.
    QHoverEvent move(QEvent::HoverMove, at, at - QPoint(1, 1));
    QApplication::sendEvent(&widget, &move);
}

} // namespace

TEST(QCursorLabelTest, ShowsItsTextBesideTheCursorOnlyWhileItHasText)
{
    QWidget view;
    view.resize(200, 100);
    view.show();
    auto *label = new QCursorLabel(&view);
    hoverTo(view, QPoint(20, 30));
    EXPECT_FALSE(label->isVisible());

    label->setText(QStringLiteral("1.234 m"));
    hoverTo(view, QPoint(20, 30));
    EXPECT_TRUE(label->isVisible());
    // The label stands 10 pixels right of and below the cursor, in screen coordinates: (20, 30)
    // becomes (30, 40) before mapping.
    EXPECT_EQ(label->pos(), view.mapToGlobal(QPoint(30, 40)));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    EXPECT_FALSE(label->isVisible());

    label->setText(QString());
    hoverTo(view, QPoint(50, 50));
    EXPECT_FALSE(label->isVisible());
}

} // namespace kvt_fullscreen_QCursorLabelTest
