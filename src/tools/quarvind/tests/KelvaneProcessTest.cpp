// Runs the program itself: exit codes, the debug log of a start and quit,
// and the restart on exit code 11.
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <csignal>
#include <sys/types.h>

namespace kvt_KelvaneProcessTest {

QString converterProject(const QString &folder, const QProcessEnvironment &env);
bool moveViews(const QString &folder, const QStringList &views, bool back);

inline namespace local {

struct RunResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Each piece appears in text, after the one before it.
void expectInOrder(const QString &text, const QStringList &pieces)
{
    int from = 0;
    for (const QString &piece : pieces) {
        const int at = text.indexOf(piece, from);
        ASSERT_GE(at, 0) << "missing or out of order: " << piece.toStdString() << "\n" << text.toStdString();
        from = at + piece.size();
    }
}

// Each run gets a cache folder of its own, so the data folder starts empty.
class KelvaneProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cache = kvtest::makeTempDir(QStringLiteral("cache"));
        dataPath = cache + QStringLiteral("/Kelvane/");
        log = dataPath + QStringLiteral("Kelvane-debug.txt");
    }

    // The program's environment: this run's data folder, no display.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    RunResult run(const QStringList &args, const QString &exitCodes = QStringLiteral("0"),
                  const QString &workingDirectory = QString())
    {
        QProcess p;
        if (!workingDirectory.isEmpty()) {
            p.setWorkingDirectory(workingDirectory);
        }
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("KELVANE_TEST_EXIT_CODES"), exitCodes);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KV_KELVANE_BIN), args);
        RunResult r;
        // A sanitized build on a loaded machine can take minutes to start and quit.
        if (!p.waitForFinished(300000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

    // Starts the program as a user would (no test exit codes) and waits
    // until its log holds line, then sends it signal and waits for its end.
    // False, the program killed, when the line or the end never comes.
    bool signalOnceLogged(QProcess &p, const QStringList &args, const QString &line, int signal)
    {
        return signalsOnceLogged(p, args, line, {signal});
    }
    // The same with several signals, sent one right after the other.
    bool signalsOnceLogged(QProcess &p, const QStringList &args, const QString &line, const QList<int> &signals_)
    {
        QProcessEnvironment env = environment();
        env.remove(QStringLiteral("KELVANE_TEST_EXIT_CODES"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KV_KELVANE_BIN), args);
        if (!p.waitForStarted(30000)) {
            return false;
        }
        const bool logged = QTest::qWaitFor([&] { return logText().contains(line); }, 300000);
        if (logged) {
            for (const int signal : signals_) {
                ::kill(pid_t(p.processId()), signal);
            }
        }
        if (!logged || !p.waitForFinished(300000)) {
            p.kill();
            p.waitForFinished();
            return false;
        }
        return true;
    }

    // No first-start dialog and no update check: a project given opens at
    // once.
    void writeQuietConfig() const
    {
        ASSERT_TRUE(QDir().mkpath(dataPath));
        QFile config(dataPath + QStringLiteral("config.xml"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE KVOConfigFile>\n<KVO version=\"4\">\n"
                     "  <WaitFlags long=\"-16385\"/>\n  <UpdateCheck bool=\"0\"/>\n</KVO>\n");
    }

    // The converter's project in folder, its front and left views there,
    // their jobs noted as cut short: a start with the views missing (their
    // jobs queued) ended by SIGTERM. The next opening runs those jobs again
    // (their exports, which the converter does not write). Empty on failure.
    QString projectWithStoppedViews(const QString &folder)
    {
        const QString project = converterProject(folder, environment());
        const QStringList views{QStringLiteral("Standard_Front"), QStringLiteral("Standard_Left")};
        if (project.isEmpty() || !moveViews(folder, views, false)) {
            return QString();
        }
        writeQuietConfig();
        QProcess p;
        if (!signalOnceLogged(p, {project}, QStringLiteral("Number of Standard views available:"), SIGTERM)
            || !logText().contains(QStringLiteral("run again at the next opening:")) || !moveViews(folder, views, true)) {
            return QString();
        }
        QFile::remove(log);
        return project;
    }

    QString configText() const
    {
        QFile f(dataPath + QStringLiteral("config.xml"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QString logText() const
    {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QString cache;
    QString dataPath;
    QString log;
};

} // namespace

TEST_F(KelvaneProcessTest, StartAndQuitWriteTheDebugLog)
{
    const RunResult r = run({});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QString text = logText();
    const QStringList expectedInOrder{
        QStringLiteral("D: \n\n\n***** Start Kelvane 3.9 R 8 "),
        QStringLiteral("D: FName/AppName: "),
        QStringLiteral("D: ProcessID    : "),
        QStringLiteral("D: SSE2/4 AVX/2: "),
        QStringLiteral("D: Using Font: "),
        QStringLiteral("D: Main Gui Thread  : "),
        QStringLiteral("D: Main Window initialized"),
        QStringLiteral("D: Clear Temp Folder: "),
        QStringLiteral("D: ----- Enter Event Loop -----\n"),
        QStringLiteral("D: ----- Main Loop Exit ----- 0\n"),
        QStringLiteral("D: Release Layout Task Scan Source\n"),
        QStringLiteral("D: Stop Pyramide Cache\n"),
        QStringLiteral("D: Close Start View\n"),
        QStringLiteral("D: Unload PlugIns\n"),
        QStringLiteral("D: Kelvane... shutdown done - Running Threads: "),
    };
    expectInOrder(text, expectedInOrder);
    EXPECT_FALSE(text.contains(QStringLiteral("Restart Quarvind")));
    EXPECT_TRUE(QFile::exists(dataPath + QStringLiteral("config.xml")));
    // A new configuration has no "FontSize" yet: 8 points are used.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("D: Using Font: [^\\n]* 8\\n")))) << text.toStdString();

    // A second run appends to the same log.
    ASSERT_EQ(run({}).exitCode, 0);
    EXPECT_EQ(logText().count(QStringLiteral("***** Start Kelvane")), 2);
}

// A command line that does not parse names what is wrong, with the usage,
// and ends with 1 before anything else: without a display too, and no
// folder is made. A wrong debug password ends with 1 as well, also beside
// the options the application object takes itself.
TEST_F(KelvaneProcessTest, BadCommandLinesEndWithOneAndLeaveTheLogAlone)
{
    struct Case
    {
        QStringList args;
        bool showsHelp;
        const char *names; // in the message, when it shows the usage
        bool display;
    } cases[] = {
        {{QStringLiteral("--bogus")}, true, "Unknown option 'bogus'", false},
        {{QStringLiteral("--bogus")}, true, "Unknown option 'bogus'", true},
        {{QStringLiteral("-d")}, true, "Missing value after '-d'", false},
        {{QStringLiteral("-d"), QStringLiteral("wrong")}, false, "", true},
        // The application object's own options are no unknown options.
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-d"), QStringLiteral("wrong")},
         false, "", true},
        {{QStringLiteral("-style=Fusion"), QStringLiteral("-reverse"), QStringLiteral("-d"), QStringLiteral("wrong")},
         false, "", true},
    };
    for (const Case &c : cases) {
        const std::string label = c.args.join(QLatin1Char(' ')).toStdString() + (c.display ? "" : " (no display)");
        QProcess p;
        QProcessEnvironment env = environment();
        if (!c.display) {
            for (const char *display : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
                env.remove(QString::fromLatin1(display));
            }
        }
        env.insert(QStringLiteral("KELVANE_TEST_EXIT_CODES"), QStringLiteral("0"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KV_KELVANE_BIN), c.args);
        ASSERT_TRUE(p.waitForFinished(300000)) << label;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << label;
        EXPECT_EQ(p.exitCode(), 1) << label;
        const QByteArray err = p.readAllStandardError();
        EXPECT_EQ(err.contains("Open a QVP file"), c.showsHelp) << label << "\n" << err.constData();
        EXPECT_TRUE(err.contains(c.names)) << label << "\n" << err.constData();
        EXPECT_FALSE(QFile::exists(log)) << label;
        if (c.showsHelp) {
            EXPECT_TRUE(QDir(cache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
                << label;
        }
    }
}

// The help and version options the help text offers print the usage or
// the version and end the program with 0, as the only thing it does: no
// window (here there is no display to open one on), no data folder, no log,
// no file in the working folder, also with a project given beside them.
TEST_F(KelvaneProcessTest, HelpAndVersionPrintAndDoNothingElse)
{
    const QString project = kvtest::makeTempDir(QStringLiteral("project")) + QStringLiteral("/P.qvp");
    QFile(project).open(QIODevice::WriteOnly);
    const struct {
        QStringList args;
        const char *printed;
    } cases[] = {
        {{QStringLiteral("--help")}, "Open a QVP file"},
        {{QStringLiteral("-h")}, "Open a QVP file"},
        {{QStringLiteral("--help-all")}, "Open a QVP file"},
        {{project, QStringLiteral("--help")}, "Open a QVP file"},
        {{QStringLiteral("--version")}, "Kelvane 3.9 R 8\n"},
        {{QStringLiteral("-v")}, "Kelvane 3.9 R 8\n"},
    };
    for (const auto &c : cases) {
        const std::string label = c.args.join(QLatin1Char(' ')).toStdString();
        const QString work = kvtest::makeTempDir(QStringLiteral("work"));
        QProcess p;
        p.setWorkingDirectory(work);
        QProcessEnvironment env = environment();
        for (const char *display : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
            env.remove(QString::fromLatin1(display));
        }
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KV_KELVANE_BIN), c.args);
        ASSERT_TRUE(p.waitForFinished(60000)) << label;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << label;
        EXPECT_EQ(p.exitCode(), 0) << label << p.readAllStandardError().constData();
        const QByteArray out = p.readAllStandardOutput();
        EXPECT_TRUE(out.contains(c.printed)) << label << "\n" << out.constData();
        // The usage names the project argument as the README gives it.
        EXPECT_EQ(out.contains("[project.qvp]"), QByteArray(c.printed) == "Open a QVP file")
            << label << "\n" << out.constData();
        EXPECT_TRUE(QDir(cache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
            << label;
        EXPECT_TRUE(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
            << label;
    }
    EXPECT_FALSE(QFile::exists(log));
}

TEST_F(KelvaneProcessTest, DebugModeEchoesToStandardOutput)
{
    const RunResult r = run({QStringLiteral("-d"), QStringLiteral("wqm!")});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.contains("----- Enter Event Loop -----\n")) << r.out.constData();
    EXPECT_TRUE(logText().contains(QStringLiteral("D: ----- Enter Event Loop -----")));
    // The password itself never reaches the log or the configuration file.
    QFile config(dataPath + QStringLiteral("config.xml"));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    EXPECT_FALSE(config.readAll().contains("wqm!"));
    EXPECT_FALSE(logText().contains(QStringLiteral("wqm!")));
}

TEST_F(KelvaneProcessTest, ExitCodeElevenRestartsWithNoInstanceCheck)
{
    const RunResult r = run({QStringLiteral("-d"), QStringLiteral("wqm!")}, QStringLiteral("11,0"));
    ASSERT_EQ(r.exitCode, 11) << r.err.constData();
    // The restarted instance runs detached: wait for its shut-down line.
    EXPECT_TRUE(QTest::qWaitFor([this] { return logText().count(QStringLiteral("shutdown done")) >= 2; }, 300000));
    const QString text = logText();
    ASSERT_EQ(text.count(QStringLiteral("shutdown done")), 2) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("***** Start Kelvane")), 2);
    const int restartAt = text.indexOf(QStringLiteral("D: Restart Quarvind: "));
    ASSERT_GE(restartAt, 0);
    const QString restartLine = text.mid(restartAt, text.indexOf(QLatin1Char('\n'), restartAt) - restartAt);
    EXPECT_TRUE(restartLine.endsWith(QStringLiteral(" -d **** -e"))) << restartLine.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("----- Main Loop Exit ----- 11")));
    EXPECT_TRUE(text.contains(QStringLiteral("----- Main Loop Exit ----- 0")));
    EXPECT_FALSE(text.contains(QStringLiteral("wqm!")));
    // Only one restart: the second instance ended normally.
    EXPECT_EQ(text.count(QStringLiteral("Restart Quarvind")), 1);
}

// A logout, kill, closed terminal or Ctrl-C ends the program as File > Exit
// does: the event loop is left, the shut-down runs to its end and the
// settings are written; the program does not die of the signal.
TEST_F(KelvaneProcessTest, StopSignalsEndTheProgramAsExitDoes)
{
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        // A signal this process was started ignoring (a background job's
        // Ctrl-C) the program inherits ignored, and keeps so.
        struct sigaction inherited = {};
        if (sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) {
            continue;
        }
        SetUp();
        QProcess p;
        ASSERT_TRUE(signalOnceLogged(p, {}, QStringLiteral("----- Enter Event Loop -----"), signal));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        const QString text = logText();
        const QStringList expectedInOrder{
            QStringLiteral("D: Signal %1 received: ending as Exit does").arg(signal),
            QStringLiteral("D: ----- Main Loop Exit ----- 0\n"),
            QStringLiteral("D: Kelvane... shutdown done - Running Threads: "),
        };
        expectInOrder(text, expectedInOrder);
        EXPECT_TRUE(QFile::exists(dataPath + QStringLiteral("config.xml")));
    }
}

// A stop signal while the first-start dialog of a start with a project
// given is up (before the main event loop runs): nobody may be there to
// answer it, so the dialog is declined, the project is not loaded and the
// program ends as Exit does.
TEST_F(KelvaneProcessTest, AStopSignalDuringTheFirstStartDialogEndsTheProgram)
{
    // A project file that exists (a missing one is not opened at all).
    const QString project = kvtest::makeTempDir(QStringLiteral("given")) + QStringLiteral("/P.qvp");
    {
        QFile file(project);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<QVP version=\"1\"><Project/></QVP>");
    }
    QProcess p;
    ASSERT_TRUE(signalOnceLogged(p, {project}, QStringLiteral("First start: asking for the settings"), SIGTERM))
        << "the dialog never came, or the program waited for an answer";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    const QString text = logText();
    expectInOrder(text, {
                            QStringLiteral("D: Signal %1 received: ending as Exit does").arg(SIGTERM),
                            QStringLiteral("D: ----- Main Loop Exit ----- 0\n"),
                            QStringLiteral("D: Kelvane... shutdown done - Running Threads: "),
                        });
    EXPECT_FALSE(text.contains(QStringLiteral("Open Project:"))) << text.toStdString();
}

// The room project of the scan converter, made once for the process.
QString roomProject()
{
    static const QString project = [] {
        const QString folder = kvtest::makeTempDir(QStringLiteral("room"));
        QProcess p;
        p.start(QStringLiteral("python3"), {QStringLiteral(KV_ROOM_PROJECT_SCRIPT), QStringLiteral(KV_ZRDCONVERTER_BIN),
                                            folder, QStringLiteral("Room"), QStringLiteral("120")});
        if (!p.waitForFinished(300000) || p.exitCode() != 0) {
            return QString();
        }
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(QLatin1Char('\n')).last();
    }();
    return project;
}

// Starts an X server of its own in xserver; its display (":N"), empty when
// it named none.
QString startXServer(QProcess &xserver)
{
    xserver.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                          QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                          QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!xserver.waitForStarted(30000) || !QTest::qWaitFor([&] { return xserver.canReadLine(); }, 60000)) {
        return QString();
    }
    return QStringLiteral(":") + QString::fromLatin1(xserver.readLine()).trimmed();
}

// The program's environment on that display.
QProcessEnvironment onDisplay(QProcessEnvironment env, const QString &display)
{
    env.remove(QStringLiteral("KELVANE_TEST_EXIT_CODES"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    // A sanitized program: Mesa's software renderer registers the unwind
    // tables of its compiled code under the unwinder's lock and allocates
    // there, so an allocator that unwinds the slow way would wait for that
    // lock for ever. (Other builds ignore the variable.)
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":fast_unwind_on_malloc=1"));
    return env;
}

// A logout: SIGTERM to the program at the moment its X server ends, with a
// project open. Qt's X layer then ends the program from inside the event
// loop; it ends as Exit does as far as it can without its display, never by
// a crash: a normal exit (0 when the orderly end came first, else the X
// layer's 1) with its settings saved.
TEST_F(KelvaneProcessTest, ALogoutThatEndsTheXServerEndsTheProgramWithoutACrash)
{
    const QString project = roomProject();
    ASSERT_TRUE(QFileInfo::exists(project)) << project.toStdString();
    // No first-start dialog and no update check: the project opens at once.
    ASSERT_TRUE(QDir().mkpath(dataPath));
    {
        QFile config(dataPath + QStringLiteral("config.xml"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE KVOConfigFile>\n<KVO version=\"4\">\n"
                     "  <WaitFlags long=\"-16385\"/>\n  <UpdateCheck bool=\"0\"/>\n</KVO>\n");
    }
    // An X server of its own; it names its display once it takes clients.
    QProcess xserver;
    xserver.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                          QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                          QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(xserver.waitForStarted(30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return xserver.canReadLine(); }, 60000)) << "Xvfb named no display";
    const QString display = QStringLiteral(":") + QString::fromLatin1(xserver.readLine()).trimmed();

    QProcess p;
    QProcessEnvironment env = environment();
    env.remove(QStringLiteral("KELVANE_TEST_EXIT_CODES"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    // A sanitized program: Mesa's software renderer registers the unwind
    // tables of its compiled code under the unwinder's lock and allocates
    // there, so an allocator that unwinds the slow way would wait for that
    // lock for ever. (Other builds ignore the variable.)
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":fast_unwind_on_malloc=1"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KV_KELVANE_BIN), {project});
    ASSERT_TRUE(p.waitForStarted(30000));
    const bool looping = QTest::qWaitFor([&] { return logText().contains(QStringLiteral("----- Enter Event Loop -----")); },
                                         300000);
    if (looping) {
        ::kill(pid_t(p.processId()), SIGTERM);
        ::kill(pid_t(xserver.processId()), SIGTERM);
    }
    const bool ended = p.waitForFinished(300000);
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    xserver.kill();
    xserver.waitForFinished();
    ASSERT_TRUE(looping) << logText().toStdString();
    ASSERT_TRUE(ended) << "the program did not end";
    const QString text = logText();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << text.toStdString() << p.readAllStandardError().constData();
    EXPECT_TRUE(p.exitCode() == 0 || p.exitCode() == 1) << p.exitCode();
    // Whichever of the two the program saw first, its end is a whole one:
    // the orderly shut-down's last line, or the end without display after
    // the settings were saved.
    EXPECT_TRUE(text.contains(QStringLiteral("shutdown done - Running Threads"))
                || text.contains(QStringLiteral("... ended without its display")))
        << text.toStdString();
    EXPECT_TRUE(QFile::exists(dataPath + QStringLiteral("config.xml")));
}

// A project the scan converter made in folder ("P.qvp") of one small scan:
// 40 x 20 samples of a sphere of 3 m around the scanner. Empty on failure.
QString converterProject(const QString &folder, const QProcessEnvironment &env)
{
    const QString ptx = folder + QStringLiteral("/scan.ptx");
    QByteArray text = "40\n20\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 1.5 1\n";
    for (int c = 0; c < 40; ++c) {
        for (int r = 0; r < 20; ++r) {
            const double az = 2 * M_PI * (c + 0.5) / 40;
            const double el = -M_PI / 2 + M_PI * (r + 0.5) / 20;
            text += QByteArray::number(3 * std::cos(el) * std::cos(az), 'f', 4) + " "
                    + QByteArray::number(3 * std::cos(el) * std::sin(az), 'f', 4) + " "
                    + QByteArray::number(3 * std::sin(el), 'f', 4) + " 0.5\n";
        }
    }
    QFile file(ptx);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        return QString();
    }
    file.close();
    const QString project = folder + QStringLiteral("/P.qvp");
    QProcess converter;
    converter.setProcessEnvironment(env);
    converter.start(QStringLiteral(KV_ZRDCONVERTER_BIN), {QStringLiteral("--project"), project, ptx});
    if (!converter.waitForFinished(300000) || converter.exitStatus() != QProcess::NormalExit
        || converter.exitCode() != 0) {
        return QString();
    }
    return project;
}

// Moves the files of the views aside (back: the other way), as if they had
// not been computed yet.
bool moveViews(const QString &folder, const QStringList &views, bool back)
{
    for (const QString &view : views) {
        const QString file = folder + QStringLiteral("/P_Results/Orthophotos/") + view + QStringLiteral(".kvo");
        const QString aside = file + QStringLiteral(".aside");
        if (!(back ? QFile::rename(aside, file) : QFile::rename(file, aside))) {
            return false;
        }
    }
    return true;
}

// The display goes while jobs run (the X server ended alone: a crashed X
// server, a dropped remote display; or at the moment of SIGTERM: a
// logout). The program keeps what File > Exit keeps as far as that needs
// no display: the unfinished jobs stay noted for the next opening, the
// annotations are written, the settings saved, and the log says so.
TEST_F(KelvaneProcessTest, ALostDisplayKeepsWhatExitKeeps)
{
    for (const bool withSignal : {false, true}) {
        SCOPED_TRACE(withSignal ? "SIGTERM as the X server ends" : "the X server ended alone");
        SetUp();
        const QString folder = kvtest::makeTempDir(QStringLiteral("display"));
        const QString project = projectWithStoppedViews(folder);
        ASSERT_FALSE(project.isEmpty()) << logText().toStdString();
        QProcess xserver;
        const QString display = startXServer(xserver);
        ASSERT_FALSE(display.isEmpty()) << "Xvfb named no display";
        QProcess p;
        p.setProcessEnvironment(onDisplay(environment(), display));
        p.start(QStringLiteral(KV_KELVANE_BIN), {project});
        ASSERT_TRUE(p.waitForStarted(30000));
        const QString runAgain = QStringLiteral("last closed run again:");
        const bool running = QTest::qWaitFor([&] { return logText().contains(runAgain); }, 300000);
        if (running) {
            if (withSignal) {
                ::kill(pid_t(p.processId()), SIGTERM);
            }
            ::kill(pid_t(xserver.processId()), SIGTERM);
        }
        const bool ended = p.waitForFinished(300000);
        if (!ended) {
            p.kill();
            p.waitForFinished();
        }
        xserver.kill();
        xserver.waitForFinished();
        const QString text = logText();
        ASSERT_TRUE(running) << text.toStdString();
        ASSERT_TRUE(ended) << "the program did not end";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << text.toStdString();
        if (!withSignal || !text.contains(QStringLiteral("shutdown done - Running Threads"))) {
            EXPECT_TRUE(text.contains(QStringLiteral("Kept without the display: the annotations of the project's "
                                                     "layouts, written")))
                << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("Kept without the display: the settings"))) << text.toStdString();
        }
        // The jobs that had not run to their end when the display went stay
        // noted; one that had is done with.
        const int done = text.mid(text.indexOf(runAgain)).count(QStringLiteral("Job Done:  1008 2 2 JOB_DONE"));
        const QString views = folder + QStringLiteral("/P_Results/Orthophotos/");
        const QString config = configText();
        const int noted = int(config.contains(views + QStringLiteral("Standard_Front.kvo")))
                          + int(config.contains(views + QStringLiteral("Standard_Left.kvo")));
        EXPECT_EQ(noted, 2 - done) << config.toStdString() << "\n" << text.toStdString();
    }
}

// A project made by the converter whose front and left views are missing:
// opening it asks (message 210) and computes them. A stop signal while it
// asks ends the program as Exit does, stopping the views' jobs; the next
// start with the project runs those jobs again (it asks again, and is
// ended the same way). Each run ends whole.
TEST_F(KelvaneProcessTest, JobsAStopSignalStoppedRunAgainAtTheNextStart)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("stopped"));
    const QString project = converterProject(folder, environment());
    ASSERT_FALSE(project.isEmpty());
    const QString views = folder + QStringLiteral("/P_Results/Orthophotos/");
    for (const char *view : {"Standard_Front.kvo", "Standard_Left.kvo"}) {
        ASSERT_TRUE(QFile::remove(views + QLatin1String(view))) << view;
    }

    // The first start's dialog, declined by a signal, does not come again.
    {
        QProcess first;
        ASSERT_TRUE(signalOnceLogged(first, {}, QStringLiteral("First start: asking for the settings"), SIGTERM));
    }
    const QString asks = QStringLiteral("Number of Standard views available:");
    {
        QProcess p;
        ASSERT_TRUE(signalOnceLogged(p, {project}, asks, SIGTERM));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        const QString text = logText();
        expectInOrder(text, {QStringLiteral("D: Signal %1 received: ending as Exit does").arg(SIGTERM),
                             QStringLiteral("jobs cut short by the close, run again at the next opening:"),
                             QStringLiteral("D: ----- Main Loop Exit ----- 0\n"),
                             QStringLiteral("D: Kelvane... shutdown done - Running Threads: ")});
        const int at = text.indexOf(QStringLiteral("run again at the next opening:"));
        const QString noted = text.mid(at, text.indexOf(QLatin1Char('\n'), at) - at);
        EXPECT_TRUE(noted.contains(views + QStringLiteral("Standard_Front.kvo"))) << noted.toStdString();
        EXPECT_TRUE(noted.contains(views + QStringLiteral("Standard_Left.kvo"))) << noted.toStdString();
    }
    // The views are still missing: the next start asks again; what the
    // signal stopped is queued again when the opening has ended.
    QFile::remove(log);
    QProcess p;
    ASSERT_TRUE(signalOnceLogged(p, {project}, asks, SIGTERM));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    const QString text = logText();
    const int at = text.indexOf(QStringLiteral("last closed run again:"));
    ASSERT_GE(at, 0) << text.toStdString();
    const QString resumed = text.mid(at, text.indexOf(QLatin1Char('\n'), at) - at);
    EXPECT_TRUE(resumed.contains(views + QStringLiteral("Standard_Front.kvo"))) << resumed.toStdString();
    EXPECT_TRUE(resumed.contains(views + QStringLiteral("Standard_Left.kvo"))) << resumed.toStdString();
    expectInOrder(text, {QStringLiteral("D: ----- Main Loop Exit ----- 0\n"),
                         QStringLiteral("D: Kelvane... shutdown done - Running Threads: ")});
}

// A logout sends SIGTERM and SIGHUP at once, GNU `timeout` SIGTERM to the
// program and then to its group: the later signal does not cut the end
// short. (The kernel hands on two pending signals in its own order, and
// two pending SIGTERMs as one: the second SIGTERM is sent once the first is
// logged.) A project opens whose front and left views are missing (their
// jobs are queued): the program ends as Exit does, the stopped jobs noted
// and the settings written.
TEST_F(KelvaneProcessTest, TwoStopSignalsAtOnceEndTheProgramAsExitDoes)
{
    const struct {
        int first;
        int second;
        bool atOnce;
    } cases[] = {{SIGTERM, SIGHUP, true}, {SIGTERM, SIGTERM, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " and " + std::to_string(c.second));
        SetUp();
        const QString folder = kvtest::makeTempDir(QStringLiteral("twice"));
        const QString project = converterProject(folder, environment());
        ASSERT_FALSE(project.isEmpty());
        const QString views = folder + QStringLiteral("/P_Results/Orthophotos/");
        for (const char *view : {"Standard_Front.kvo", "Standard_Left.kvo"}) {
            ASSERT_TRUE(QFile::remove(views + QLatin1String(view))) << view;
        }
        writeQuietConfig();
        QProcess p;
        QProcessEnvironment env = environment();
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KV_KELVANE_BIN), {project});
        ASSERT_TRUE(p.waitForStarted(30000));
        const QString received = QStringLiteral("received: ending as Exit does");
        bool sent = QTest::qWaitFor(
            [&] { return logText().contains(QStringLiteral("Number of Standard views available:")); }, 300000);
        if (sent) {
            ::kill(pid_t(p.processId()), c.first);
            if (!c.atOnce) {
                sent = QTest::qWaitFor([&] { return logText().contains(received); }, 300000);
            }
            ::kill(pid_t(p.processId()), c.second);
        }
        if (!p.waitForFinished(300000)) {
            p.kill();
            p.waitForFinished();
        }
        const QString text = logText();
        ASSERT_TRUE(sent) << text.toStdString();
        ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << text.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        // Which of two signals came first is the kernel's choice.
        const bool firstFirst = text.contains(QStringLiteral("Signal %1 %2").arg(c.first).arg(received));
        const int began = firstFirst ? c.first : c.second;
        const int later = firstFirst ? c.second : c.first;
        expectInOrder(text, {QStringLiteral("D: Signal %1 %2").arg(began).arg(received),
                             QStringLiteral("Signal %1 received while ending").arg(later),
                             QStringLiteral("jobs cut short by the close, run again at the next opening:"),
                             QStringLiteral("D: ----- Main Loop Exit ----- 0\n"),
                             QStringLiteral("D: Kelvane... shutdown done - Running Threads: ")});
        const QString config = configText();
        EXPECT_TRUE(config.contains(QStringLiteral("CutShortJobs"))) << config.toStdString();
        EXPECT_TRUE(config.contains(views + QStringLiteral("Standard_Front.kvo"))) << config.toStdString();
        EXPECT_TRUE(config.contains(views + QStringLiteral("Standard_Left.kvo"))) << config.toStdString();
        EXPECT_TRUE(config.contains(QStringLiteral("RecentOpenedQVP"))) << config.toStdString();
    }
}

// A kill (a crash, a power loss) while the jobs a last run left unfinished
// run again: they stay noted until they have run to their end. Jobs a stop
// signal cut short run again at the next start, which is killed at once;
// the start after it, through a link to the project's folder, runs them to
// their end; the one after that has nothing left to run.
TEST_F(KelvaneProcessTest, JobsAKillEndedRunAgainUntilTheyHaveRunToTheirEnd)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("killed"));
    const QString project = projectWithStoppedViews(folder);
    ASSERT_FALSE(project.isEmpty()) << logText().toStdString();
    const QString views = folder + QStringLiteral("/P_Results/Orthophotos/");
    const QString runAgain = QStringLiteral("last closed run again:");
    {
        QProcess p;
        ASSERT_TRUE(signalOnceLogged(p, {project}, runAgain, SIGKILL)) << logText().toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
    }
    const QString config = configText();
    EXPECT_TRUE(config.contains(views + QStringLiteral("Standard_Front.kvo"))) << config.toStdString();
    EXPECT_TRUE(config.contains(views + QStringLiteral("Standard_Left.kvo"))) << config.toStdString();

    const QString link = folder + QStringLiteral("-link");
    ASSERT_TRUE(QFile::link(folder, link));
    QFile::remove(log);
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral(KV_KELVANE_BIN), {link + QStringLiteral("/P.qvp")});
        ASSERT_TRUE(p.waitForStarted(30000));
        // The jobs run again, each to its end.
        const auto resumed = [this, &runAgain] {
            const QString text = logText();
            const int at = text.indexOf(runAgain);
            return at < 0 ? QStringList()
                          : text.mid(at + runAgain.size(), text.indexOf(QLatin1Char('\n'), at) - at - runAgain.size())
                                .trimmed()
                                .split(QStringLiteral(", "));
        };
        const QString done = QStringLiteral("Job Done:  1008 2 2 JOB_DONE");
        const bool ran = QTest::qWaitFor(
            [&] {
                return (!resumed().isEmpty() && logText().count(done) >= resumed().size())
                       || p.state() == QProcess::NotRunning;
            },
            300000);
        ::kill(pid_t(p.processId()), SIGTERM);
        if (!p.waitForFinished(300000)) {
            p.kill();
            p.waitForFinished();
        }
        const QString text = logText();
        ASSERT_TRUE(ran) << text.toStdString();
        const QStringList again = resumed();
        EXPECT_EQ(text.count(done), again.size()) << text.toStdString();
        for (const char *view : {"Standard_Front.kvo", "Standard_Left.kvo"}) {
            EXPECT_TRUE(again.contains(link + QStringLiteral("/P_Results/Orthophotos/") + QLatin1String(view)))
                << again.join(QLatin1Char('\n')).toStdString();
        }
        EXPECT_TRUE(text.contains(QStringLiteral("D: Kelvane... shutdown done"))) << text.toStdString();
    }
    for (const char *view : {"Standard_Front", "Standard_Left"}) {
        EXPECT_TRUE(QFile::exists(views + QLatin1String(view) + QStringLiteral("_results/") + QLatin1String(view)
                                  + QStringLiteral("_layout.dxf")))
            << view;
    }
    for (const char *view : {"Standard_Top.kvo", "Standard_Front.kvo", "Standard_Left.kvo"}) {
        EXPECT_FALSE(configText().contains(QLatin1String(view))) << view << "\n" << configText().toStdString();
    }
    QFile::remove(log);
    {
        QProcess p;
        ASSERT_TRUE(signalOnceLogged(p, {project}, QStringLiteral("----- Enter Event Loop -----"), SIGTERM));
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_FALSE(logText().contains(runAgain)) << logText().toStdString();
    }
}

TEST_F(KelvaneProcessTest, CrashDumpsHandTheLogToTheReportTool)
{
    // A first run makes the configuration (crash uploads on) and the log.
    ASSERT_EQ(run({}).exitCode, 0);
    const QString work = kvtest::makeTempDir(QStringLiteral("work"));
    const RunResult clean = run({}, QStringLiteral("0"), work);
    ASSERT_EQ(clean.exitCode, 0);
    EXPECT_FALSE(QDir(dataPath + QStringLiteral("tmp")).exists());

    QFile dump(work + QStringLiteral("/crash.dmp"));
    ASSERT_TRUE(dump.open(QIODevice::WriteOnly));
    dump.close();
    const RunResult r = run({}, QStringLiteral("0"), work);
    ASSERT_EQ(r.exitCode, 0);
    // This edition names no report tool: the copy is made, the start fails.
    EXPECT_TRUE(r.err.contains("Failed Bug Report Tool")) << r.err.constData();
    EXPECT_TRUE(QFile::exists(dataPath + QStringLiteral("tmp/Kelvane-debug.txt")));
    EXPECT_TRUE(QFile::exists(work + QStringLiteral("/crash.dmp")));
}

} // namespace kvt_KelvaneProcessTest
