#include "mainwindow/MainWindowQuarvind.h"

#include "ProjectManager.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QStatusBar>
#include <QMenuBar>
#include <QTimer>

TEST(MainWindowQuarvindTest, RestartEndsTheEventLoopWithElevenAndWindowIsRegistered)
{
    MainWindowQuarvind window;
    EXPECT_EQ(ProjectManager::getInstance()->getMainWindow(), &window);
    EXPECT_FALSE(window.menuBar()->actions().isEmpty());
    QTimer::singleShot(0, &window, &MainWindowQuarvind::onRestart);
    EXPECT_EQ(QApplication::exec(), MainWindowQuarvind::RestartExitCode);
}

TEST(MainWindowQuarvindTest, MissingProjectIsReportedNotOpened)
{
    MainWindowQuarvind window;
    EXPECT_FALSE(window.openQvpProject(QStringLiteral("/no/such/project.qvp"), true));
}

TEST(MainWindowQuarvindTest, UnreadableProjectFileIsRefused)
{
    const QString path = kvtest::makeTempDir() + QStringLiteral("/Broken.qvp");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<QVP version=\"9\"><Project/></QVP>");
    file.close();
    MainWindowQuarvind window;
    EXPECT_FALSE(window.openQvpProject(path, true));
    EXPECT_TRUE(window.statusBar()->currentMessage().contains(QStringLiteral("can not be read")));
}
