/*
 * The dock gives its text view to the shared console, which writes debug messages into it as they
 * come, until the dock is destroyed.
 */
#include "log/DebugConsole.h"
#include "log/DebugDock.h"

#include <gtest/gtest.h>

#include <QDebug>
#include <QTextEdit>

namespace kvt_log_DebugDockTest {

TEST(DebugDockTest, ShowsMessagesWhileItLives)
{
    auto console = DebugConsole::getInstance();
    auto dock = std::make_unique<DebugDock>();
    auto *view = dock->findChild<QTextEdit *>(QStringLiteral("DebugDockText"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(console->outputWidget(), view);

    qDebug().noquote() << "shown in the dock";
    EXPECT_EQ(view->toPlainText(), QStringLiteral("D: shown in the dock"));

    dock.reset();
    // The console must let go of the view, or the next message would go to a deleted widget.
    EXPECT_EQ(console->outputWidget(), nullptr);
    qDebug().noquote() << "logging goes on without a view";
}

} // namespace kvt_log_DebugDockTest
