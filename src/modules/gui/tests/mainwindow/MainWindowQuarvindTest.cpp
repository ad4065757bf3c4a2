#include "mainwindow/MainWindowQuarvind.h"

#include "ProjectManager.h"
#include "config/ConfigFileHandler.h"
#include "messages/MessageCodes.h"
#include "TestEnv.h"
#include "../messages/MessageTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QStatusBar>
#include <QMenuBar>
#include <QTimer>
#include <QToolButton>

namespace kvt_mainwindow_MainWindowQuarvindTest {

TEST(MainWindowQuarvindTest, RestartEndsTheEventLoopWithElevenAndWindowIsRegistered)
{
    MainWindowQuarvind window;
    EXPECT_EQ(ProjectManager::getInstance()->getMainWindow(), &window);
    EXPECT_FALSE(window.menuBar()->actions().isEmpty());
    QTimer::singleShot(0, &window, &MainWindowQuarvind::onRestart);
    EXPECT_EQ(QApplication::exec(), MainWindowQuarvind::RestartExitCode);
}

// A quit before the first-start step runs: the shut-down after the main
// loop still runs events, where the step's modal dialog would never end.
TEST(MainWindowQuarvindTest, QuitBeforeTheFirstStartStepCancelsIt)
{
    MainWindowQuarvind window;
    auto *firstStart = window.findChild<QTimer *>(QStringLiteral("firstTimeInitTimer"));
    ASSERT_TRUE(firstStart);
    ASSERT_TRUE(firstStart->isActive());
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(firstStart->isActive());
}

// Closing the project at quit runs events: a first-start step that comes
// due then (a start slowed down by a busy machine) must show nothing, as
// nobody would answer its dialog and the program would never end.
TEST(MainWindowQuarvindTest, AFirstStartStepDueWhileQuittingShowsNothing)
{
    MainWindowQuarvind *target = nullptr;
    // Connected before the window's own quit steps, so it runs first.
    const QMetaObject::Connection due = QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&target] {
        if (auto *firstStart = target->findChild<QTimer *>(QStringLiteral("firstTimeInitTimer"))) {
            firstStart->start(0);
        }
    });
    auto config = ConfigFileHandler::getInstance();
    const bool wasFirstStart = config->getWaitFlag(kMessageFirstStart);
    config->setWaitFlag(kMessageFirstStart, true); // a first start
    MainWindowQuarvind window;
    target = &window;
    kvtest::Answering answer([](QDialog &d) { d.reject(); });
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    EXPECT_EQ(QApplication::exec(), 0);
    QObject::disconnect(due);
    EXPECT_EQ(answer.runs, 0) << answer.last.title.toStdString();
    config->setWaitFlag(kMessageFirstStart, wasFirstStart);
}

// File > Exit and the stop signals run events before the quit (the jobs'
// stop, the project's close): a first-start step already due then shows
// nothing either, and the program ends.
TEST(MainWindowQuarvindTest, AFirstStartStepDueAtExitShowsNothing)
{
    auto config = ConfigFileHandler::getInstance();
    const bool wasFirstStart = config->getWaitFlag(kMessageFirstStart);
    config->setWaitFlag(kMessageFirstStart, true); // a first start
    MainWindowQuarvind window;
    auto *firstStart = window.findChild<QTimer *>(QStringLiteral("firstTimeInitTimer"));
    ASSERT_TRUE(firstStart);
    firstStart->start(0);
    kvtest::Answering answer([](QDialog &d) { d.reject(); });
    window.onExitSignal();
    // The quit it queued ends this loop.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(answer.runs, 0) << answer.last.title.toStdString();
    config->setWaitFlag(kMessageFirstStart, wasFirstStart);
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

namespace {

// Mean alpha of a pixmap, 0..255.
double meanAlpha(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            sum += qAlpha(image.pixel(x, y));
        }
    }
    return image.isNull() ? 0 : sum / (image.width() * image.height());
}

} // namespace

TEST(MainWindowQuarvindTest, ViewToolsLookDisabledWithoutAProject)
{
    MainWindowQuarvind window;
    window.show();
    QApplication::processEvents();
    ASSERT_FALSE(ProjectManager::getInstance()->getQvpFile());
    for (const char *name :
         {"actionPanorama", "actionHeightPoint", "actionDistance", "actionArea", "actionAngle", "actionText"}) {
        SCOPED_TRACE(name);
        QAction *tool = window.form().action(QString::fromLatin1(name));
        ASSERT_TRUE(tool);
        // Every button of the tool is out of use ...
        for (QWidget *button : tool->associatedWidgets()) {
            if (qobject_cast<QToolButton *>(button)) {
                EXPECT_FALSE(button->isEnabled());
            }
        }
        // ... and looks it: the disabled picture is clearly fainter than the
        // normal one, not only grey (the tool icons are light on dark).
        const QSize size(36, 36);
        const double normal = meanAlpha(tool->icon().pixmap(size, QIcon::Normal, QIcon::Off));
        const double disabled = meanAlpha(tool->icon().pixmap(size, QIcon::Disabled, QIcon::Off));
        ASSERT_GT(normal, 0);
        EXPECT_LT(disabled, 0.5 * normal);
    }
}

} // namespace kvt_mainwindow_MainWindowQuarvindTest
