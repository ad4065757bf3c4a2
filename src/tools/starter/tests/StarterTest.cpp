// The starter against fake main programs in a sandbox folder laid out as the
// installation is: <folder>/Kelvaneboot and <folder>/Kelvane/Kelvane. What
// the fake receives is read from strace's execve record, byte for byte.

#include "TestEnv.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

namespace kvt_StarterTest {

namespace {

struct StarterRun
{
    int exitCode = -1;
    QByteArray output;
    // Argument vectors of the programs the starter executed (its own exec
    // left out), in order.
    QList<QList<QByteArray>> execs;
    QList<QByteArray> execPaths;
};

// Decodes one strace string written with -xx ("\x2f\x62...").
QByteArray decodeHex(const QString &escaped)
{
    QByteArray out;
    for (int i = 0; i + 3 < escaped.size() + 1; i += 4) {
        if (escaped.mid(i, 2) != QLatin1String("\\x")) {
            break;
        }
        out.append(static_cast<char>(escaped.mid(i + 2, 2).toInt(nullptr, 16)));
    }
    return out;
}

QString writeScript(const QString &path, const QByteArray &body)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// A copy of the starter in a fresh folder; with a fake main program of the
// given script body beside it when the body is not null.
QString installStarter(const QByteArray &fakeBody)
{
    const QString dir = kvtest::makeTempDir(QStringLiteral("starter"));
    const QString starter = dir + QStringLiteral("/Kelvaneboot");
    EXPECT_TRUE(QFile::copy(QStringLiteral(KV_STARTER_BIN), starter));
    QFile::setPermissions(starter, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!fakeBody.isNull()) {
        QDir(dir).mkpath(QStringLiteral("Kelvane"));
        writeScript(dir + QStringLiteral("/Kelvane/Kelvane"), fakeBody);
    }
    return starter;
}

StarterRun runTraced(const QString &program, const QList<QByteArray> &args, const QString &workDir = QString())
{
    StarterRun run;
    const QString trace = kvtest::makeTempDir(QStringLiteral("trace")) + QStringLiteral("/execve.txt");
    // QProcess hands QStrings to exec as local 8-bit text, so every
    // argument goes through a shell variable built from octal escapes, which
    // carries bytes that are no UTF-8 too.
    // Each argument gets a trailing "x" inside printf and loses it again,
    // since $(...) would strip trailing line feeds.
    QString script = QStringLiteral("set --");
    int n = 0;
    for (const QByteArray &a : args) {
        QString oct;
        for (unsigned char c : a) {
            oct += QStringLiteral("\\%1").arg(static_cast<int>(c), 3, 8, QLatin1Char('0'));
        }
        script = QStringLiteral("a%1=\"$(printf '%2x')\"; a%1=\"${a%1%x}\"; ").arg(n).arg(oct) + script;
        script += QStringLiteral(" \"$a%1\"").arg(n);
        ++n;
    }
    script += QStringLiteral("; exec strace -f -qq -xx -s 65536 -e trace=execve -o '%1' '%2' \"$@\"")
                  .arg(trace, program);
    QProcess p;
    if (!workDir.isEmpty()) {
        p.setWorkingDirectory(workDir);
    }
    // The leak checker of a sanitized build cannot run under a tracer and
    // would end the starter with a failure; the option means nothing to
    // other builds.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("detect_leaks=0"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    EXPECT_TRUE(p.waitForFinished(60000));
    run.exitCode = p.exitCode();
    run.output = p.readAllStandardOutput();

    QFile f(trace);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    static const char *const linePattern = R"re(execve\("((?:\\x[0-9a-f]{2})*)", \[(.*)\], .*\) = 0)re";
    static const char *const itemPattern = R"re("((?:\\x[0-9a-f]{2})*)")re";
    const QRegularExpression line(QString::fromLatin1(linePattern));
    const QRegularExpression item(QString::fromLatin1(itemPattern));
    bool first = true;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const auto m = line.match(QString::fromLatin1(raw));
        if (!m.hasMatch()) {
            continue;
        }
        if (first) { // strace's exec of the starter itself
            first = false;
            continue;
        }
        QList<QByteArray> argv;
        auto it = item.globalMatch(m.captured(2));
        while (it.hasNext()) {
            argv << decodeHex(it.next().captured(1));
        }
        run.execPaths << decodeHex(m.captured(1));
        run.execs << argv;
    }
    return run;
}

bool haveStrace()
{
    return !QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty();
}

struct ArgCase
{
    const char *name;
    QList<QByteArray> args;
    QList<QByteArray> handedOver; // behind the target path
    QByteArray printedArgument;
};

class StarterArguments : public ::testing::TestWithParam<int>
{
};

const QList<ArgCase> &argCases()
{
    static const QList<ArgCase> cases = {
        {"BlanksAndQuote", {QByteArray("a b\".qvp")}, {"-o", "a b\".qvp"}, "-o \"a b\".qvp\""},
        {"None", {}, {}, ""},
        {"Two", {"one.qvp", "two.qvp"}, {}, ""},
        {"Three", {"a", "b", "c"}, {}, ""},
        {"Empty", {QByteArray("")}, {"-o", QByteArray("")}, "-o \"\""},
        {"NotUtf8", {QByteArray("/tmp/R\xe4ume \xff.qvp")}, {"-o", QByteArray("/tmp/R\xe4ume \xff.qvp")},
         QByteArray("-o \"/tmp/R\xe4ume \xff.qvp\"")},
        {"LineFeedAndBackslash", {QByteArray("C:\\x\ny.qvp")}, {"-o", QByteArray("C:\\x\ny.qvp")},
         QByteArray("-o \"C:\\x\ny.qvp\"")},
    };
    return cases;
}

TEST_P(StarterArguments, MainProgramGetsTheArgumentUnchanged)
{
    if (!haveStrace()) {
        GTEST_SKIP() << "strace is not installed";
    }
    const ArgCase &c = argCases().at(GetParam());
    const QString starter = installStarter("exit 0\n");
    const QString target = QFileInfo(starter).absolutePath() + QStringLiteral("/Kelvane/Kelvane");

    const StarterRun run = runTraced(starter, c.args);
    EXPECT_EQ(run.exitCode, 0) << c.name;
    ASSERT_GE(run.execs.size(), 1) << c.name;
    EXPECT_EQ(run.execPaths.first(), target.toUtf8()) << c.name;
    QList<QByteArray> expected{target.toUtf8()};
    expected << c.handedOver;
    EXPECT_EQ(run.execs.first(), expected) << c.name;
    EXPECT_EQ(run.output, "Started external tool: " + starter.toUtf8() + " " + c.printedArgument + " with: 1\n")
        << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, StarterArguments, ::testing::Range(0, 7),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(argCases().at(info.param).name);
                         });

TEST(Starter, EndsWhileTheMainProgramStillRuns)
{
    const QString starter = installStarter(
        // Blocks until the test writes to the first FIFO, then answers on
        // the second: it is still running after the starter has ended.
        "read line < \"$(dirname \"$0\")/go\"\n"
        "echo \"got $line\" > \"$(dirname \"$0\")/reply\"\n");
    const QString dir = QFileInfo(starter).absolutePath() + QStringLiteral("/Kelvane");
    ASSERT_EQ(mkfifo(QFile::encodeName(dir + QStringLiteral("/go")).constData(), 0600), 0);
    ASSERT_EQ(mkfifo(QFile::encodeName(dir + QStringLiteral("/reply")).constData(), 0600), 0);

    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(starter, {QStringLiteral("x.qvp")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);

    // Opening the FIFO for writing succeeds only once the fake has it open
    // for reading; timeout bounds the wait should the fake not run.
    QProcess writer;
    writer.start(QStringLiteral("timeout"),
                 {QStringLiteral("30"), QStringLiteral("sh"), QStringLiteral("-c"),
                  QStringLiteral("echo go > '%1/go'; cat '%1/reply'").arg(dir)});
    ASSERT_TRUE(writer.waitForFinished(60000));
    EXPECT_EQ(writer.exitCode(), 0);
    EXPECT_EQ(writer.readAllStandardOutput(), QByteArray("got go\n"));
}

TEST(Starter, MissingMainProgramFails)
{
    const QString starter = installStarter(QByteArray());
    QProcess p;
    p.start(starter, {QStringLiteral("a.qvp")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_EQ(p.readAllStandardOutput(),
              "CreateProcess failed\nStarted external tool: " + starter.toUtf8() + " -o \"a.qvp\" with: 0\n");
}

TEST(Starter, MainProgramThatIsNoProgramFails)
{
    const QString starter = installStarter("exit 0\n");
    QFile::setPermissions(QFileInfo(starter).absolutePath() + QStringLiteral("/Kelvane/Kelvane"),
                          QFile::ReadOwner | QFile::WriteOwner);
    QProcess p;
    p.start(starter, QStringList());
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardOutput().endsWith(" with: 0\n"));
}

TEST(Starter, FindsTheMainProgramBesideItsRealFileWhenStartedThroughALink)
{
    if (!haveStrace()) {
        GTEST_SKIP() << "strace is not installed";
    }
    const QString starter = installStarter("exit 0\n");
    const QString linkDir = kvtest::makeTempDir(QStringLiteral("link"));
    const QString link = linkDir + QStringLiteral("/boot");
    ASSERT_TRUE(QFile::link(starter, link));
    const QString elsewhere = kvtest::makeTempDir(QStringLiteral("cwd"));

    const StarterRun run = runTraced(link, {"p.qvp"}, elsewhere);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_GE(run.execs.size(), 1);
    const QByteArray target = (QFileInfo(starter).absolutePath() + QStringLiteral("/Kelvane/Kelvane")).toUtf8();
    EXPECT_EQ(run.execPaths.first(), target);
    EXPECT_EQ(run.execs.first(), (QList<QByteArray>{target, "-o", "p.qvp"}));
    // The printed line names the path it was started under.
    EXPECT_TRUE(run.output.startsWith("Started external tool: " + link.toUtf8() + " -o"));
}

} // namespace

} // namespace kvt_StarterTest
