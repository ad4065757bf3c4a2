// The main window on an X display without a window manager (the test's own
// virtual server, 1280 x 1024): nobody carries out its request to be
// maximised, and the form's size is wider than the screen.
#include "mainwindow/MainWindowQuarvind.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace kvt_MainWindowScreenTest {

TEST(MainWindowScreen, TheWindowFitsTheScreenWithoutAWindowManager)
{
    MainWindowQuarvind window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_LT(room.width(), 1351) << "the screen must be narrower than the form";
    EXPECT_TRUE(room.contains(window.frameGeometry()))
        << window.frameGeometry().width() << "x" << window.frameGeometry().height() << " on " << room.width() << "x"
        << room.height();
    // The room is used, not a corner of it.
    EXPECT_GE(window.frameGeometry().width(), room.width() * 9 / 10);
}

} // namespace kvt_MainWindowScreenTest
