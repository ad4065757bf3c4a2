#include "platform/ChildProcess.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace kvt_platform_ChildProcessTest {

namespace {

// Set for the copy of this program that plays the parent.
constexpr char kParentFolder[] = "KV_CHILDPROCESS_PARENT_FOLDER";

// Whether the process has ended: no such process, or a zombie waiting for
// whoever inherited it.
bool ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

bool waitUntil(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms) {
            return false;
        }
        QThread::usleep(500);
    }
    return true;
}

qint64 readPid(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

ChildProcess::ExitStatus runShell(ChildProcess &process, const QString &script)
{
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    EXPECT_TRUE(process.waitForStarted(10000));
    EXPECT_TRUE(process.waitForFinished(30000));
    return process.exitStatus();
}

} // namespace

// The part of the parent, played by a copy of this program that the next
// test starts: starts a child that would run for a minute, notes its id and
// waits to be ended.
TEST(ChildProcessTest, DISABLED_ParentPart)
{
    const QString folder = qEnvironmentVariable(kParentFolder);
    ASSERT_FALSE(folder.isEmpty());
    ChildProcess child;
    child.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("echo $$ > '%1/child.tmp' && mv '%1/child.tmp' '%1/child' && "
                                                      "exec sleep 60")
                                           .arg(folder)});
    ASSERT_TRUE(child.waitForStarted(10000));
    child.waitForFinished(120000);
}

// The parent ended by SIGKILL (as a crash or the out-of-memory killer ends
// it) and by SIGTERM without a handler: its child is asked to end with it
// and does, instead of running on under another parent.
TEST(ChildProcessTest, AChildEndsWithItsParentHoweverTheParentEnds)
{
    for (const int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal);
        const QString folder = kvtest::makeTempDir(QStringLiteral("childparent"));
        QProcess parent;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kParentFolder), folder);
        // The parent's own sandbox goes with this test's folders.
        env.insert(QStringLiteral("TMPDIR"), folder);
        parent.setProcessEnvironment(env);
        parent.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=ChildProcessTest.DISABLED_ParentPart"),
                      QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(parent.waitForStarted(10000));
        const QString childFile = folder + QStringLiteral("/child");
        ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(childFile); }, 60000));
        const qint64 child = readPid(childFile);
        ASSERT_GT(child, 0);
        ASSERT_FALSE(ended(child));

        ::kill(pid_t(parent.processId()), signal);
        ASSERT_TRUE(parent.waitForFinished(30000));
        const bool childEnded = waitUntil([&] { return ended(child); }, 10000);
        EXPECT_TRUE(childEnded);
        if (!childEnded) {
            ::kill(pid_t(child), SIGKILL);
        }
    }
}

// How a child ended, in the words the user is told.
TEST(ChildProcessTest, EndTextNamesTheSignalOrTheCode)
{
    struct Case {
        const char *script;
        QProcess::ExitStatus status;
        const char *text;
    };
    const Case cases[] = {
        {"kill -9 $$", QProcess::CrashExit, "ended by signal 9 (SIGKILL)"},
        {"kill -SEGV $$", QProcess::CrashExit, "ended by signal 11 (SIGSEGV)"},
        {"exit 3", QProcess::NormalExit, "ended with code 3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        ChildProcess process;
        EXPECT_EQ(runShell(process, QLatin1String(c.script)), c.status);
        EXPECT_EQ(ChildProcess::endText(process.exitStatus(), process.exitCode()), QLatin1String(c.text));
    }
}

} // namespace kvt_platform_ChildProcessTest
