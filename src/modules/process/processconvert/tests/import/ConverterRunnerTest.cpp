#include "import/ConverterRunner.h"

#include "FileFaults.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <atomic>

namespace kvt_import_ConverterRunnerTest {

namespace {

// A stand-in converter: a shell script with the given body.
QString script(const QString &folder, const QString &name, const QByteArray &body)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace

// Every form finds the converter the same way: the runner's own setting,
// else the one set for the process, else the one beside the program.
TEST(ConverterRunnerTest, OneLookupOfTheProgram)
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/ZrdConverter");
    ConverterRunner runner(QStringLiteral("test"));
    EXPECT_EQ(ConverterRunner::defaultProgram(), beside);
    EXPECT_EQ(runner.program(), beside);
    ConverterRunner::setProcessProgram(QStringLiteral("/opt/stand-in"));
    EXPECT_EQ(ConverterRunner::defaultProgram(), QStringLiteral("/opt/stand-in"));
    EXPECT_EQ(runner.program(), QStringLiteral("/opt/stand-in"));
    runner.setProgram(QStringLiteral("/opt/own"));
    EXPECT_EQ(runner.program(), QStringLiteral("/opt/own"));
    runner.setProgram(QString());
    ConverterRunner::setProcessProgram(QString());
    EXPECT_EQ(runner.program(), beside);
}

// A single run hands out the standard output line by line, keeps the
// standard error and the exit code; a program that is not there does not
// start and says why.
TEST(ConverterRunnerTest, SingleRunReportsLinesErrorsAndExit)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("runone"));
    ConverterRunner runner(QStringLiteral("test"));
    runner.setProgram(script(folder, QStringLiteral("c.sh"),
                             "echo \"first $1\"\nprintf 'second\\n  third  \\n'\necho 'bad' >&2\nexit 3\n"));
    QStringList lines;
    const ConverterRunner::Finished run =
        runner.runOne({QStringLiteral("x")}, [&lines](const QString &line) { lines << line; }, nullptr);
    EXPECT_TRUE(run.started);
    EXPECT_FALSE(run.stopped);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_FALSE(run.succeeded());
    EXPECT_EQ(lines, (QStringList{"first x", "second", "third"}));
    EXPECT_EQ(run.errors, QByteArray("bad\n"));

    runner.setProgram(folder + QStringLiteral("/absent"));
    const ConverterRunner::Finished absent = runner.runOne({}, nullptr, nullptr);
    EXPECT_FALSE(absent.started);
    EXPECT_FALSE(absent.startError.isEmpty());
}

// Stop asks the converter to end first (SIGTERM): one that catches it ends
// on its own and is not killed; one that ignores it is killed once the
// grace period is over.
TEST(ConverterRunnerTest, StopAsksFirstAndKillsAfterTheGrace)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("runstop"));
    const struct {
        const char *name;
        QByteArray body;
        bool killed;
        const char *ended; // what the stand-in wrote when it ended, or nullptr
    } cases[] = {
        {"ends when asked",
         "sleep 60 & p=$!\ntrap 'kill $p; echo removed > \"$0.ended\"; exit 1' TERM\necho running\nwait $p\n", false,
         "removed\n"},
        {"ignores the request", "trap '' TERM\necho running\nexec sleep 60\n", true, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ConverterRunner runner(QStringLiteral("test"));
        const QString program = script(folder, QString::fromLatin1(c.name).replace(' ', '_'), c.body);
        runner.setProgram(program);
        std::atomic<bool> running{false};
        const ConverterRunner::Finished run = runner.runOne(
            {}, [&running](const QString &line) { running = running || line == QLatin1String("running"); },
            [&running] { return running.load(); }, 300);
        EXPECT_TRUE(run.started);
        EXPECT_TRUE(run.stopped);
        EXPECT_EQ(run.killed, c.killed);
        EXPECT_FALSE(run.succeeded());
        if (c.ended) {
            EXPECT_EQ(kvtest::readAll(program + QStringLiteral(".ended")), QByteArray(c.ended));
        }
    }
}

// The import's runs stop the same way: every converter of the run is asked,
// one that will not end is killed, and none is left running.
TEST(ConverterRunnerTest, StopAllEndsEveryConverterOfARun)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("stopall"));
    ConverterRunner runner(QStringLiteral("test"));
    runner.setProgram(script(folder, QStringLiteral("stubborn.sh"), "trap '' TERM\nexec sleep 60\n"));
    QString error;
    ASSERT_TRUE(runner.makeJobFolder(error)) << error.toStdString();
    for (int i = 0; i < 2; ++i) {
        runner.addCommand(runner.addJobFile(QStringLiteral("%1.qvxml").arg(i)), folder + QStringLiteral("/out.zrdx"));
    }
    runner.createProcesses(ConverterRunner::Disposal::Now);
    runner.startConverter(0);
    runner.startConverter(1);
    ASSERT_TRUE(runner.isActive(0) && runner.isActive(1));
    runner.stopAll(200);
    EXPECT_FALSE(runner.isActive(0));
    EXPECT_FALSE(runner.isActive(1));
    for (const QProcess *process : runner.getProcesses()) {
        EXPECT_EQ(process->exitStatus(), QProcess::CrashExit);
    }
    runner.removeJobFiles();
}

} // namespace kvt_import_ConverterRunnerTest
