/*
 * Checks which controls an overlay makes for a bit mask, where it places them, and that they go
 * when it goes. The buttons are children of the view rather than of the overlay, so the tests look
 * for them in the view and count them there after the overlay's end. The later tests take whole
 * viewers, first to work the sheet button and its box, then to delete views while an application
 * style sheet is in force.
 */
#include "overlay/QControlOverlay.h"

#include "config/ConfigFileHandler.h"
#include "viewer2d/MVCPanoViewer2d.h"
#include "viewer2d/MVCViewer2d.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>

#include <functional>
#include <memory>

namespace kvt_overlay_QControlOverlayTest {

TEST(QControlOverlayTest, PanoramaBitsPlaceButtonsInARow)
{
    // Set before the overlay is built, so that the expected side of 24 does not depend on a stored
    // setting.
    ConfigFileHandler::getInstance()->setLong(QStringLiteral("IconSize"), 36);
    QWidget view;
    // 141 is 128 + 8 + 4 + 1, four bits, and four controls are expected: three buttons and the
    // loading bar. The other four button pointers must stay null.
    QControlOverlay overlay(&view, 141);
    const int s = 24;
    EXPECT_EQ(overlay.size(), QSize(1, 1));
    ASSERT_TRUE(overlay.visibilityButton && overlay.bubbleButton && overlay.sheetButton && overlay.loadingBar);
    EXPECT_EQ(overlay.planarButton, nullptr);
    EXPECT_EQ(overlay.parameterButton, nullptr);
    EXPECT_EQ(overlay.overlapButton, nullptr);
    EXPECT_EQ(overlay.qualityButton, nullptr);
    EXPECT_EQ(overlay.visibilityButton->pos(), QPoint(10, 10));
    // Each place in the row is the side plus a gap of 4, so 28 pixels: the controls start at x =
    // 10, 38, 66 and 94.
    EXPECT_EQ(overlay.bubbleButton->pos(), QPoint(10 + (s + 4), 10));
    EXPECT_EQ(overlay.sheetButton->pos(), QPoint(10 + 2 * (s + 4), 10));
    EXPECT_EQ(overlay.sheetButton->size(), QSize(s, s));
    EXPECT_TRUE(overlay.visibilityButton->isCheckable());
    EXPECT_FALSE(overlay.bubbleButton->isCheckable());
    EXPECT_EQ(overlay.loadingBar->pos(), QPoint(10 + 3 * (s + 4), 10));
    EXPECT_EQ(overlay.loadingBar->size(), QSize(100, 24));
    EXPECT_TRUE(overlay.loadingBar->isHidden());
    ASSERT_NE(overlay.sheetBox, nullptr);
    EXPECT_TRUE(overlay.sheetBox->isHidden());
    // The box belongs under its button: x = 66 and y = 10 + 24 + 2 = 36.
    EXPECT_EQ(overlay.sheetBox->pos(), QPoint(overlay.sheetButton->x(), 10 + s + 2));
    EXPECT_EQ(overlay.visibilityButton->parentWidget(), &view);
}

TEST(QControlOverlayTest, NoBitsNoButtons)
{
    QWidget view;
    {
        QControlOverlay overlay(&view, 0);
        EXPECT_EQ(overlay.size(), QSize(1, 1));
        EXPECT_EQ(view.findChildren<QPushButton *>().size(), 0);
    }
    {
        // The overlay takes its buttons with it.
        QControlOverlay overlay(&view, 96);
        // 96 is 64 + 32, two bits and so two buttons. The inner scope ends the overlay before the
        // view is searched again.
        EXPECT_EQ(view.findChildren<QPushButton *>().size(), 2);
    }
    EXPECT_EQ(view.findChildren<QPushButton *>().size(), 0);
}

TEST(QControlOverlayTest, TheSheetViewerCarriesVisibilityAndSheetButtons)
{
    MVCViewer2d viewer;
    viewer.show();
    auto *box = viewer.findChild<QComboBox *>();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count(), 6);
    EXPECT_EQ(box->itemText(0), QStringLiteral("Layout"));
    EXPECT_EQ(box->itemText(5), QStringLiteral("Indexed"));
    QPushButton *sheets = nullptr;
    // The viewer's overlay is not at hand here, so the button is found by its tool tip.
    for (QPushButton *b : viewer.findChildren<QPushButton *>()) {
        if (b->toolTip() == QStringLiteral("Switch between sheets")) {
            sheets = b;
        }
    }
    ASSERT_NE(sheets, nullptr);
    EXPECT_TRUE(box->isHidden());
    emit sheets->pressed();
    EXPECT_FALSE(box->isHidden());
    emit sheets->pressed();
    EXPECT_TRUE(box->isHidden());
}

// Qt's style sheet caches forget a widget through its destroyed() signal.
// A view with its overlay, deleted while a style sheet is applied, must tell
// every observer that each of its widgets is gone; the style sheet change
// that follows then polishes no freed widget (a crash before).
TEST(QControlOverlayTest, AViewDeletedUnderAStyleSheetTellsEveryWidgetsObservers)
{
    const struct {
        const char *name;
        std::function<QWidget *()> make;
    } views[] = {
        {"bare view with every overlay button",
         [] {
             auto *view = new QWidget;
             new QControlOverlay(view, 0xff);
             return view;
         }},
        {"overlay raised above its buttons, so deleted after them",
         [] {
             // raise() moves the overlay to the end of the view's child list, and Qt deletes
             // children in list order.
             auto *view = new QWidget;
             (new QControlOverlay(view, 0xff))->raise();
             return view;
         }},
        {"2D viewer", [] { return new MVCViewer2d; }},
        {"panorama viewer", [] { return new MVCPanoViewer2d; }},
    };
    for (const auto &v : views) {
        qApp->setStyleSheet(QStringLiteral("QPushButton { color: red; } QProgressBar { color: green; }"));
        QWidget *view = v.make();
        view->resize(300, 200);
        view->show();
        // Collected before the deletion; findChildren() gives descendants only, so the view itself
        // is added.
        QList<QWidget *> widgets = view->findChildren<QWidget *>();
        widgets << view;
        int told = 0;
        for (QWidget *w : widgets) {
            QObject::connect(w, &QObject::destroyed, [&told] { ++told; });
        }
        // From here on the pointers in the list dangle, and only its size may be used. A widget
        // whose connections were cut before its end would leave the count short.
        delete view;
        EXPECT_EQ(told, widgets.size()) << v.name;
        qApp->setStyleSheet(QStringLiteral("QPushButton { color: blue; }"));
        // Clears the sheet, so that neither the next view nor a later test starts with it.
        qApp->setStyleSheet(QString());
    }
}

} // namespace kvt_overlay_QControlOverlayTest
