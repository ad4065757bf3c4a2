#include "StartOptions.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace kvt_StartOptionsTest {

namespace {

StartOptions parse(const QStringList &args)
{
    QCommandLineParser parser;
    return parseStartOptions(parser, QStringList{QStringLiteral("/opt/kv/Kelvane")} + args);
}

QString makeProject(const QString &name)
{
    const QString dir = kvtest::makeTempDir(QStringLiteral("proj"));
    QFile f(dir + QLatin1Char('/') + name);
    f.open(QIODevice::WriteOnly);
    return f.fileName();
}

} // namespace

TEST(StartOptionsTest, CommandLineTable)
{
    const QString project = makeProject(QStringLiteral("North.QVP"));
    QString windowsForm = project;
    windowsForm.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QString missing = kvtest::makeTempDir() + QStringLiteral("/missing.qvp");
    const QString other = makeProject(QStringLiteral("notes.txt"));
    const QString backslashed = kvtest::makeTempDir(QStringLiteral("Hall\\2024")) + QStringLiteral("/Hall.qvp");
    QFile(backslashed).open(QIODevice::WriteOnly);

    struct Case
    {
        QStringList args;
        bool parsed;
        bool debugGiven;
        QString debugValue;
        bool noCheck;
        QString file;
    } cases[] = {
        {{}, true, false, {}, false, {}},
        {{QStringLiteral("--bogus")}, false, false, {}, false, {}},
        {{QStringLiteral("-d")}, false, false, {}, false, {}},
        {{QStringLiteral("-o")}, false, false, {}, false, {}},
        {{QStringLiteral("-d"), QStringLiteral("x")}, true, true, QStringLiteral("x"), false, {}},
        {{QStringLiteral("--debug"), QStringLiteral("wqm!")}, true, true, QStringLiteral("wqm!"), false, {}},
        {{QStringLiteral("-e")}, true, false, {}, true, {}},
        {{QStringLiteral("--help")}, true, false, {}, false, {}},
        {{QStringLiteral("--version")}, true, false, {}, false, {}},
        // One existing project, upper-case suffix, Windows separators: opened with slashes.
        {{windowsForm}, true, false, {}, false, project},
        {{project}, true, false, {}, false, project},
        // A backslash in a Linux name is kept where the name exists as given.
        {{backslashed}, true, false, {}, false, backslashed},
        {{QStringLiteral("-o"), backslashed}, true, false, {}, false, backslashed},
        // Missing file, wrong suffix, or more than one positional: nothing.
        {{missing}, true, false, {}, false, {}},
        {{other}, true, false, {}, false, {}},
        {{project, project}, true, false, {}, false, {}},
        // -o is taken without existence test and wins over a positional project.
        {{QStringLiteral("-o"), QStringLiteral("C:\\scans\\gone.qvp")}, true, false, {}, false,
         QStringLiteral("C:/scans/gone.qvp")},
        {{project, QStringLiteral("--open"), missing}, true, false, {}, false, missing},
        // A restarted instance sees its own program path as positional argument.
        {{QStringLiteral("/opt/kv/Kelvane"), QStringLiteral("-e")}, true, false, {}, true, {}},
    };
    for (const Case &c : cases) {
        const StartOptions o = parse(c.args);
        const std::string label = c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(o.parsed, c.parsed) << label;
        if (!c.parsed) {
            EXPECT_FALSE(o.errorText.isEmpty()) << label;
            EXPECT_TRUE(o.helpText.contains(QStringLiteral("Open a QVP file"))) << label;
            continue;
        }
        EXPECT_EQ(o.debugGiven, c.debugGiven) << label;
        EXPECT_EQ(o.debugValue, c.debugValue) << label;
        EXPECT_EQ(o.noInstanceCheck, c.noCheck) << label;
        EXPECT_EQ(o.fileToOpen, c.file) << label;
    }
}

TEST(StartOptionsTest, DebugPasswordComesFromTheSettingAsDigest)
{
    EXPECT_TRUE(isDebugPassword(QStringLiteral("wqm!")));
    for (const QString &wrong : {QString(), QStringLiteral("wqm"), QStringLiteral("WQM!"), QStringLiteral("wqm!!")}) {
        EXPECT_FALSE(isDebugPassword(wrong)) << wrong.toStdString();
    }
    // The well-known SHA-256 test vector: the digest really is SHA-256.
    EXPECT_EQ(debugPasswordDigest(QStringLiteral("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

TEST(StartOptionsTest, RestartArgumentsAndTheirLogForm)
{
    const QStringList args{QStringLiteral("/opt/kv/Kelvane"), QStringLiteral("-d"), QStringLiteral("wqm!"),
                           QStringLiteral("--debug=wqm!"), QStringLiteral("-dwqm!"), QStringLiteral("a.qvp")};
    const QStringList restart = restartArguments(args);
    EXPECT_EQ(restart, args + QStringList{QStringLiteral("-e")});
    const QString logged = argumentsForLog(restart);
    EXPECT_FALSE(logged.contains(QStringLiteral("wqm"))) << logged.toStdString();
    EXPECT_EQ(logged, QStringLiteral("/opt/kv/Kelvane -d **** --debug=**** -d**** a.qvp -e"));
}

} // namespace kvt_StartOptionsTest
