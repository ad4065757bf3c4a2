#include "mainwindow/MainWindowQuarvind.h"

#include "ProjectManager.h"
#include "TestEnv.h"
#include "../messages/MessageTestSupport.h"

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

TEST(MainWindowQuarvindTest, MissingOrNewerProjectIsReportedNotOpened)
{
    const QString newer = kvtest::makeTempDir() + QStringLiteral("/Newer.qvp");
    QFile file(newer);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<QVP version=\"9\"><Project/></QVP>");
    file.close();
    const struct {
        QString path;
        const char *message;
    } cases[] = {
        {QStringLiteral("/no/such/project.qvp"), "could not be read"},
        {newer, "newer version"},
    };
    MainWindowQuarvind window;
    for (const auto &c : cases) {
        kvtest::Answering answer([](QDialog &d) { d.accept(); });
        EXPECT_FALSE(window.openQvpProject(c.path, true));
        EXPECT_FALSE(ProjectManager::getInstance()->getQvpFile());
        EXPECT_EQ(answer.runs, 1);
        EXPECT_TRUE(answer.last.text.contains(QLatin1String(c.message))) << answer.last.text.toStdString();
    }
}
