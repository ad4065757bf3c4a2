#include "ConverterRun.h"
#include "ProjectMaker.h"
#include "RunLock.h"

#include "QtPrinters.h"
#include "SpawnedRun.h"
#include "TestEnv.h"
#include "TreeListing.h"
#include "FileFaults.h"
#include "defs/SheetTypes.h"
#include "layout/KvoFileHandler.h"
#include "layout/LayoutJobFile.h"
#include "elements/ElementBaseSection.h"
#include "QvpFileHandler.h"
#include "StandardLayouts.h"
#include "index/ZRDx.h"
#include "platform/RunEnvironment.h"
#include "source/ScanSourceProperties.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cmath>
#include <new>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace kvt_ProjectMakerTest {

// A project the form makes is whole or not there at all: runs that fail or
// are stopped (in-process and by the signals a terminal sends) leave the
// folders as they found them, and the next run is not blocked.

namespace {

const QString kProgram = QStringLiteral(KV_ZRDCONVERTER_BIN);

using convertertest::ConverterRun;
using convertertest::runConverter;
using convertertest::writeBytes;

// Scans standing 2 m apart along x (36 columns, 18 rows each).
QByteArray spherePtx(int scans, bool points = true)
{
    return convertertest::spherePtx(scans, 36, 18, points);
}

// The converter started by kvtest::spawnWithPipes (see there for the two
// kinds of output and the ignored SIGINT).
using Output = kvtest::SpawnedOutput;
using StartedRun = kvtest::SpawnedRun;
using kvtest::readUntil;

StartedRun startConverter(const QStringList &args, Output output, bool ignoreInterrupt = false)
{
    QList<QByteArray> argv{kProgram.toLocal8Bit()};
    for (const QString &a : args) {
        argv << a.toLocal8Bit();
    }
    return kvtest::spawnWithPipes(argv, output, {}, ignoreInterrupt);
}

// Whether the process has blocked SIGTERM in its main thread, the first
// thing the converter does: from then on a signal waits for the converter's
// own thread instead of ending the process.
bool stopSignalsBlocked(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    const quint64 term = quint64(1) << (SIGTERM - 1);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigBlk:")) {
            bool ok = false;
            const quint64 mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (mask & term) == term;
        }
    }
    return false;
}

// Reads what a started run still prints, to its end, and waits for it; its
// wait status.
int finishRun(const StartedRun &run, QByteArray &out, QByteArray &err)
{
    return kvtest::finishSpawned(run, out, err);
}

// Sends the signal while the run waits on its first line of progress, and
// lets it go on once it has said it stops (or at once, for a signal the run
// is to ignore).
ConverterRun signalHeld(const QStringList &args, int signal, bool ignoreInterrupt = false)
{
    ConverterRun result;
    StartedRun run = startConverter(args, Output::Held, ignoreInterrupt);
    if (run.pid < 0) {
        ADD_FAILURE() << "the converter does not start";
        return result;
    }
    EXPECT_TRUE(kvtest::waitFor([&] { return stopSignalsBlocked(run.pid); }, 60000));
    kill(run.pid, signal);
    const bool stopping = ignoreInterrupt || readUntil(run.err, "stopping", result.err);
    EXPECT_TRUE(stopping) << result.err.toStdString();
    readUntil(run.out, QByteArray("\x01 never printed"), result.out);
    readUntil(run.err, QByteArray("\x01 never printed"), result.err);
    if (!stopping) {
        kill(run.pid, SIGKILL);
    }
    close(run.out);
    close(run.err);
    int status = 0;
    waitpid(run.pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace

// A stop at each stage: the run fails with the word "stopped", leaves
// nothing of the project, and the next run makes it.
TEST(ProjectMakerTest, StopAtEachStageRemovesTheHalfProject)
{
    const struct {
        const char *stage;
        const char *line; // the progress line at which the stop comes
    } cases[] = {{"conversion", "Scan 1 of 2"},
                 {"level of detail", "Level of detail 2 of 2"},
                 {"standard views", "Standard views"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stage);
        const QString folder = kvtest::makeTempDir("stop");
        writeBytes(folder + "/scans.ptx", spherePtx(2));
        const QStringList before = kvtest::treeListing(folder);
        const QString project = folder + "/Site/Site.qvp";

        ProjectMaker *self = nullptr;
        bool stopSent = false;
        ProjectMaker maker([&](const QString &line) {
            if (line.startsWith(QLatin1String(c.line)) && !stopSent) {
                stopSent = true;
                self->stop();
            }
        });
        self = &maker;
        EXPECT_FALSE(maker.make(project, {folder + "/scans.ptx"}, std::make_shared<ScanSourceProperties>(), QString()));
        EXPECT_TRUE(stopSent);
        EXPECT_TRUE(maker.error().startsWith("stopped")) << maker.error().toStdString();
        EXPECT_EQ(kvtest::treeListing(folder), before);

        ProjectMaker again([](const QString &) {});
        EXPECT_TRUE(again.make(project, {folder + "/scans.ptx"}, std::make_shared<ScanSourceProperties>(), QString()))
            << again.error().toStdString();
        EXPECT_TRUE(QFileInfo::exists(project));
    }
}

// Memory running out while the scans are converted or their level of
// detail is built (the exception thrown where the stage reports its
// progress): the exception reaches the caller after the run has taken back
// everything it made. (The standard views' render ends out of memory with
// the project kept without them.)
TEST(ProjectMakerTest, OutOfMemoryAtEachStageRemovesTheHalfProject)
{
    const char *stages[] = {"Scan 2 of 2", "Level of detail 1 of 2", "Level of detail 2 of 2"};
    for (const char *stage : stages) {
        SCOPED_TRACE(stage);
        const QString folder = kvtest::makeTempDir("oom");
        writeBytes(folder + "/scans.ptx", spherePtx(2));
        const QStringList before = kvtest::treeListing(folder);
        bool thrown = false;
        ProjectMaker maker([&](const QString &line) {
            if (line.startsWith(QLatin1String(stage)) && !thrown) {
                thrown = true;
                throw std::bad_alloc();
            }
        });
        EXPECT_THROW(maker.make(folder + "/Site/Site.qvp", {folder + "/scans.ptx"},
                                std::make_shared<ScanSourceProperties>(), QString()),
                     std::bad_alloc);
        EXPECT_TRUE(thrown);
        EXPECT_EQ(kvtest::treeListing(folder), before);
    }
}

// Failed runs in folders that hold files of the user's: those stay as they
// were, what the run added goes, and nothing of the user's is written over.
TEST(ProjectMakerTest, FailedRunsKeepWhatTheyFound)
{
    const struct {
        const char *name;
        QStringList userFiles; // below the folder, each holding "mine"
        const char *project;   // below the folder
        bool points;           // the scans have valid points
        const char *error;
        bool rerunMakesIt;     // a run with good scans afterwards succeeds
    } cases[] = {
        {"scans without a valid point into the project's own folders",
         {"Site/Site_PointCloud/notes.txt", "Site/Site_PointCloud/LevelOfDetail/mine/a.txt",
          "Site/Site_Results/Orthophotos/Other.kvo", "Site/other.txt"},
         "Site/Site.qvp", false, "no valid point", true},
        {"a standard view of the same name", {"Site/Site_Results/Orthophotos/Standard_Front.kvo"}, "Site/Site.qvp",
         true, "Standard_Front.kvo exists", false},
        {"the tiles of a standard view of the same name",
         {"Site/Site_Results/Orthophotos/Standard_Left_results/layout/t0.png"}, "Site/Site.qvp", true,
         "Standard_Left_results/layout/t0.png); name a new project", false},
        {"folders the run makes", {}, "Site/a/b/Site.qvp", false, "no valid point", true},
        {"a project without a name", {}, "Site/.qvp", true, "needs a name", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = kvtest::makeTempDir("keep");
        writeBytes(folder + "/good.ptx", spherePtx(1));
        writeBytes(folder + "/empty.ptx", spherePtx(1, false));
        for (const QString &file : c.userFiles) {
            writeBytes(folder + "/" + file, "mine");
        }
        const QStringList before = kvtest::treeListing(folder);
        const QString project = folder + "/" + c.project;
        const ConverterRun run = runConverter({"--project", project, folder + (c.points ? "/good.ptx" : "/empty.ptx")});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.error)) << run.err.toStdString();
        EXPECT_FALSE(run.out.contains("Project:")) << run.out.toStdString();
        EXPECT_EQ(kvtest::treeListing(folder), before);
        if (c.rerunMakesIt) {
            const ConverterRun again = runConverter({"--project", project, folder + "/good.ptx"});
            EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
            for (const QString &file : c.userFiles) {
                QFile f(folder + "/" + file);
                EXPECT_TRUE(f.open(QIODevice::ReadOnly) && f.readAll() == "mine") << file.toStdString();
            }
        }
    }
}

// Files and folders another program puts into the project's folders while
// a run makes the project stay when the run is stopped, fails or runs out
// of memory, in the folders that were there before the run and in those the
// run made; what the run made itself goes. The tree afterwards is the tree
// before with the other program's files.
TEST(ProjectMakerTest, WhatOthersAddDuringARunStaysWhenItEndsWithout)
{
    enum End { Stop, Throw, Fail };
    const struct {
        const char *name;
        QStringList found;    // the user's files before the run
        const char *line;     // the progress line at which the others add theirs
        End end;
        bool points;          // the scans have valid points
    } cases[] = {
        {"stopped in the level of detail, in folders that were there",
         {"Site/Site_PointCloud/mine.txt", "Site/Site_Results/Orthophotos/Mine.kvo"}, "Level of detail 1 of 2", Stop,
         true},
        {"stopped in the standard views, in folders that were there",
         {"Site/Site_PointCloud/mine.txt", "Site/Site_Results/Orthophotos/Mine.kvo"}, "Standard views", Stop, true},
        {"out of memory, in folders that were there",
         {"Site/Site_PointCloud/mine.txt", "Site/Site_Results/Orthophotos/Mine.kvo"}, "Level of detail 2 of 2", Throw,
         true},
        {"failed, in folders that were there",
         {"Site/Site_PointCloud/mine.txt", "Site/Site_Results/Orthophotos/Mine.kvo"}, "Scan 1 of 1", Fail, false},
        {"stopped, in folders the run made", {}, "Level of detail 2 of 2", Stop, true},
        {"failed, in folders the run made", {}, "Scan 1 of 1", Fail, false},
    };
    // What the other program adds: a file and a folder with a file.
    const QStringList theirs = {"Site/Site_PointCloud/theirs.txt", "Site/Site_PointCloud/Theirs/notes.txt",
                                "Site/Site_Results/Orthophotos/Theirs.kvo",
                                "Site/Site_Results/Orthophotos/Theirs_results/layout/t0.png"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = kvtest::makeTempDir("others");
        writeBytes(folder + "/scans.ptx", c.points ? spherePtx(2) : spherePtx(1, false));
        for (const QString &file : c.found) {
            writeBytes(folder + "/" + file, "mine");
        }
        // The tree expected afterwards: the one before, with the other
        // program's files and their folders.
        QStringList expected = kvtest::treeListing(folder);
        const QByteArray content = "theirs";
        const QString hash = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex().left(16));
        for (const QString &file : theirs) {
            expected << file + " " + hash;
            for (QString up = QFileInfo(file).path(); up != "." && !expected.contains(up); up = QFileInfo(up).path()) {
                expected << up;
            }
        }
        expected.sort();

        ProjectMaker *self = nullptr;
        bool added = false;
        ProjectMaker maker([&](const QString &line) {
            if (!line.startsWith(QLatin1String(c.line)) || added) {
                return;
            }
            added = true;
            for (const QString &file : theirs) {
                writeBytes(folder + "/" + file, content);
            }
            if (c.end == Stop) {
                self->stop();
            } else if (c.end == Throw) {
                throw std::bad_alloc();
            }
        });
        self = &maker;
        bool made = true;
        if (c.end == Throw) {
            EXPECT_THROW(maker.make(folder + "/Site/Site.qvp", {folder + "/scans.ptx"},
                                    std::make_shared<ScanSourceProperties>(), QString()),
                         std::bad_alloc);
            made = false;
        } else {
            made = maker.make(folder + "/Site/Site.qvp", {folder + "/scans.ptx"}, std::make_shared<ScanSourceProperties>(),
                              QString());
        }
        EXPECT_FALSE(made);
        EXPECT_TRUE(added);
        if (c.end == Stop) {
            EXPECT_TRUE(maker.error().startsWith("stopped")) << maker.error().toStdString();
        }
        EXPECT_EQ(kvtest::treeListing(folder), expected);
    }
}

// The converter's main thread has its stack at hand from the start: under
// an address space limit the stack could only grow while the limit left
// room, and a run whose memory had taken the rest ended with SIGSEGV and no
// word as soon as a call on that thread went deeper than before (as the
// last message of a run out of memory may). The stack the system gave the
// program is seen in its memory map once it has started.
TEST(ProjectMakerTest, TheMainThreadsStackIsTakenAtTheStart)
{
    StartedRun run = startConverter({"--help"}, Output::Held);
    ASSERT_GE(run.pid, 0);
    EXPECT_TRUE(kvtest::waitFor([&] { return stopSignalsBlocked(run.pid); }, 60000));
    qint64 stackBytes = -1;
    QFile maps(QStringLiteral("/proc/%1/maps").arg(run.pid));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    for (const QByteArray &line : maps.readAll().split('\n')) {
        if (line.endsWith("[stack]")) {
            const QList<QByteArray> range = line.left(line.indexOf(' ')).split('-');
            stackBytes = qint64(range.value(1).toULongLong(nullptr, 16) - range.value(0).toULongLong(nullptr, 16));
        }
    }
    kill(run.pid, SIGKILL);
    QByteArray out, err;
    finishRun(run, out, err);
    EXPECT_GE(stackBytes, qint64(1) << 20);
}

// What a killed run leaves (the folders without the project file) blocks
// the next run with a word on what to do; once the folders are gone the
// project is made.
TEST(ProjectMakerTest, LeftoversOfAKilledRunAreNamed)
{
    const QString folder = kvtest::makeTempDir("killed");
    writeBytes(folder + "/scans.ptx", spherePtx(1));
    const QString project = folder + "/Site/Site.qvp";
    ASSERT_EQ(runConverter({"--project", project, folder + "/scans.ptx"}).exitCode, 0);
    ASSERT_TRUE(QFile::remove(project));
    const QStringList before = kvtest::treeListing(folder);

    const ConverterRun blocked = runConverter({"--project", project, folder + "/scans.ptx"});
    EXPECT_EQ(blocked.exitCode, 1);
    const QString expected = QStringLiteral("%1/Site/Site_PointCloud/Site.zrdx exists, but not the project file; name a new "
                                            "project, or remove %1/Site/Site_PointCloud and %1/Site/Site_Results")
                                 .arg(folder);
    EXPECT_TRUE(blocked.err.contains(expected.toUtf8())) << blocked.err.toStdString();
    EXPECT_EQ(kvtest::treeListing(folder), before);

    ASSERT_TRUE(QDir(folder + "/Site/Site_PointCloud").removeRecursively());
    ASSERT_TRUE(QDir(folder + "/Site/Site_Results").removeRecursively());
    const ConverterRun again = runConverter({"--project", project, folder + "/scans.ptx"});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
}

// A password file that cannot be used ends the run before anything is made,
// naming the file and what is wrong with it.
TEST(ProjectMakerTest, UnusablePasswordFilesAreNamed)
{
    const QString folder = kvtest::makeTempDir("password");
    writeBytes(folder + "/scans.ptx", spherePtx(1));
    writeBytes(folder + "/empty.txt", "");
    QDir().mkpath(folder + "/folder");
    const struct {
        const char *name;
        QString file;
        QString error;
    } cases[] = {
        {"missing", folder + "/missing.txt", "can not read the password file " + folder + "/missing.txt: "},
        {"a folder", folder + "/folder", "can not read the password file " + folder + "/folder: it is a folder"},
        {"empty", folder + "/empty.txt", "the password file holds no password"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = kvtest::treeListing(folder);
        const ConverterRun run =
            runConverter({"--project", folder + "/Site/Site.qvp", "--password-file", c.file, folder + "/scans.ptx"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.error.toUtf8())) << run.err.toStdString();
        EXPECT_EQ(kvtest::treeListing(folder), before);
    }
}

// Ctrl-C, SIGTERM and a closed terminal's hang-up in the middle of the
// project, direct and layout forms: the run says it stops, removes what it
// made (no layout file), and fails.
TEST(ProjectMakerTest, SignalsStopTheRunCleanly)
{
    const QString folder = kvtest::makeTempDir("signals");
    writeBytes(folder + "/scans.ptx", spherePtx(2));
    const QString project = folder + "/Site/Site.qvp";
    ASSERT_EQ(runConverter({"--project", project, folder + "/scans.ptx"}).exitCode, 0);

    // A section of the top view for the layout form.
    QvpFileHandler qvp(QString{});
    ASSERT_TRUE(qvp.readQVPXMLFile(project));
    zrd::ZRDx index;
    ASSERT_TRUE(index.readZRDxXMLFile(folder + "/Site/Site_PointCloud/Site.zrdx"));
    const QList<std::shared_ptr<ElementBaseSection>> views = standardlayouts::build(index, qvp);
    ASSERT_EQ(views.size(), 3);
    views[0]->setStandardView(false);
    LayoutJobFile job;
    job.project = project;
    job.scanIndex = index.getFilePath();
    job.output = qvp.getOrthoFolder() + "Section_1.kvo";
    job.element = views[0];
    QString error;
    ASSERT_TRUE(job.write(folder + "/layout.job", &error)) << error.toStdString();

    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        {
            const QString other = folder + "/Other/Other.qvp";
            const QStringList before = kvtest::treeListing(folder);
            const ConverterRun run = signalHeld({"--project", other, folder + "/scans.ptx"}, signal);
            EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains("stopped; the project was not made")) << run.err.toStdString();
            EXPECT_EQ(kvtest::treeListing(folder), before);
        }
        {
            // The direct form: no container and no scan index.
            const QStringList before = kvtest::treeListing(folder);
            const ConverterRun run = signalHeld({"-o", folder + "/Direct/direct.zrdx", folder + "/scans.ptx"}, signal);
            EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains("stopped; no container of the run")) << run.err.toStdString();
            EXPECT_TRUE(QDir(folder + "/Direct").isEmpty());
            QDir(folder + "/Direct").removeRecursively();
            EXPECT_EQ(kvtest::treeListing(folder), before);
        }
        {
            const ConverterRun run = signalHeld({"--layout", folder + "/layout.job"}, signal);
            EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains("stopped; the layout file was not written")) << run.err.toStdString();
            EXPECT_FALSE(QFileInfo::exists(job.output));
        }
    }
    // Runs that are not stopped are not disturbed.
    const ConverterRun layout = runConverter({"--layout", folder + "/layout.job"});
    EXPECT_EQ(layout.exitCode, 0) << layout.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(job.output));
}

// What does not ask the project form to stop does not end it half-way: a
// Ctrl-C its caller has it ignore, and a standard output nobody reads.
TEST(ProjectMakerTest, IgnoredInterruptsAndClosedOutputLetTheRunFinish)
{
    const QString folder = kvtest::makeTempDir("finish");
    writeBytes(folder + "/scans.ptx", spherePtx(2));
    {
        const QString project = folder + "/Ignored/Ignored.qvp";
        const ConverterRun run = signalHeld({"--project", project, folder + "/scans.ptx"}, SIGINT, true);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains("Project: " + project.toUtf8())) << run.out.toStdString();
        EXPECT_TRUE(QFileInfo::exists(project));
    }
    {
        const QString project = folder + "/Closed/Closed.qvp";
        StartedRun run = startConverter({"--project", project, folder + "/scans.ptx"}, Output::Closed);
        ASSERT_GE(run.pid, 0);
        QByteArray err;
        readUntil(run.err, QByteArray("\x01 never printed"), err);
        close(run.err);
        int status = 0;
        waitpid(run.pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << " " << err.toStdString();
        EXPECT_TRUE(QFileInfo::exists(project));
        QvpFileHandler qvp(QString{});
        ASSERT_TRUE(qvp.readQVPXMLFile(project));
        QStringList names, paths;
        QList<bool> standard;
        ASSERT_TRUE(qvp.getLayoutReferences(names, paths, standard, 0, true));
        EXPECT_EQ(names.size(), 3);
    }
}

// A second run making the same project while the first is under way is
// refused, also when it names the project through a link to its folder;
// the first makes it with its own scans.
TEST(ProjectMakerTest, OneRunAtATimeMakesAProject)
{
    for (const bool throughLink : {false, true}) {
        SCOPED_TRACE(throughLink ? "through a link" : "by the same path");
        const QString folder = kvtest::makeTempDir("twice");
        writeBytes(folder + "/first.ptx", spherePtx(2));
        writeBytes(folder + "/second.ptx", spherePtx(1));
        const QString project = folder + "/Site/Site.qvp";
        StartedRun first = startConverter({"--project", project, folder + "/first.ptx"}, Output::Held);
        ASSERT_GE(first.pid, 0);
        // The first run waits on its first line of progress, its first scan converted.
        QByteArray out;
        EXPECT_TRUE(
            kvtest::waitFor([&] { return QFileInfo::exists(folder + "/Site/Site_PointCloud/first_1.zrd"); }, 60000));
        QString secondProject = project;
        if (throughLink) {
            EXPECT_TRUE(QFile::link(folder + "/Site", folder + "/Linked"));
            secondProject = folder + "/Linked/Site.qvp";
        }

        const ConverterRun second = runConverter({"--project", secondProject, folder + "/second.ptx"});
        EXPECT_EQ(second.exitCode, 1);
        EXPECT_TRUE(second.err.contains(
            QStringLiteral("another run (process %1) is making %2").arg(first.pid).arg(secondProject).toUtf8()))
            << second.err.toStdString();

        QByteArray err;
        const int status = finishRun(first, out, err);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err.toStdString();
        zrd::ZRDx index;
        ASSERT_TRUE(index.readZRDxXMLFile(folder + "/Site/Site_PointCloud/Site.zrdx"));
        EXPECT_EQ(index.getScanIDs().size(), 2);
        EXPECT_FALSE(QFileInfo::exists(folder + "/Site/Site_PointCloud/second.zrd"))
            << kvtest::treeListing(folder + "/Site/Site_PointCloud").join(' ').toStdString();
        EXPECT_EQ(kvtest::entriesOf(folder + "/Site/Site_PointCloud/LevelOfDetail").size(), 2)
            << kvtest::treeListing(folder + "/Site/Site_PointCloud").join(' ').toStdString();

        // Afterwards the project is there and a new run says so.
        const ConverterRun late = runConverter({"--project", secondProject, folder + "/second.ptx"});
        EXPECT_EQ(late.exitCode, 1);
        EXPECT_TRUE(late.err.contains("exists; name a new project")) << late.err.toStdString();
    }
}

// The layout form names what is wrong with the scan index instead of
// rendering an empty or partial layout; a scan taken out of the project is
// simply left out.
TEST(ProjectMakerTest, LayoutFormChecksTheScanIndex)
{
    const QString folder = kvtest::makeTempDir("layoutindex");
    writeBytes(folder + "/scans.ptx", spherePtx(2));
    const QString project = folder + "/Site/Site.qvp";
    ASSERT_EQ(runConverter({"--project", project, folder + "/scans.ptx"}).exitCode, 0);
    QvpFileHandler qvp(QString{});
    ASSERT_TRUE(qvp.readQVPXMLFile(project));
    const QString indexPath = folder + "/Site/Site_PointCloud/Site.zrdx";
    zrd::ZRDx index;
    ASSERT_TRUE(index.readZRDxXMLFile(indexPath));
    const QList<qint64> ids = index.getScanIDs();
    ASSERT_EQ(ids.size(), 2);
    const QList<std::shared_ptr<ElementBaseSection>> views = standardlayouts::build(index, qvp);
    ASSERT_EQ(views.size(), 3);
    views[0]->setStandardView(false);

    // A copy of the index without the second scan's container, and one
    // listing no scan at all.
    const QString partial = folder + "/partial/Site.zrdx";
    QDir().mkpath(folder + "/partial");
    ASSERT_TRUE(QFile::copy(indexPath, partial));
    ASSERT_TRUE(QFile::copy(index.getScanFilePath(ids[0]),
                            folder + "/partial/" + QFileInfo(index.getScanFilePath(ids[0])).fileName()));
    // One whose second scan was taken out of the project.
    const QString fewer = folder + "/fewer/Site.zrdx";
    QDir().mkpath(folder + "/fewer");
    {
        QFile file(indexPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(&file));
        const QDomNodeList scans = doc.elementsByTagName("Scan");
        for (int i = scans.size() - 1; i >= 0; --i) {
            if (scans.at(i).toElement().attribute("id").toLongLong() == ids[1]) {
                scans.at(i).parentNode().removeChild(scans.at(i));
            }
        }
        writeBytes(fewer, doc.toByteArray());
        ASSERT_TRUE(QFile::copy(index.getScanFilePath(ids[0]),
                                folder + "/fewer/" + QFileInfo(index.getScanFilePath(ids[0])).fileName()));
    }
    const QString none = folder + "/none/Site.zrdx";
    QDir().mkpath(folder + "/none");
    ASSERT_TRUE(QFile::copy(indexPath, none));

    const struct {
        const char *name;
        QString scanIndex;
        QString error;
    } cases[] = {
        {"no scan index", folder + "/missing.zrdx", "can not read the scan index " + folder + "/missing.zrdx"},
        {"a container of the layout's scans is missing", partial,
         QStringLiteral("scan %1 of the layout is not in the scan index").arg(ids[1])},
        {"no container there", none, "missing containers: " + folder + "/none/"},
        {"a scan taken out of the project", fewer, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LayoutJobFile job;
        job.project = project;
        job.scanIndex = c.scanIndex;
        job.output = folder + "/Site/out/Section.kvo";
        job.element = views[0];
        QString error;
        ASSERT_TRUE(job.write(folder + "/layout.job", &error)) << error.toStdString();
        const ConverterRun run = runConverter({"--layout", folder + "/layout.job"});
        if (c.error.isEmpty()) {
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_TRUE(QFileInfo::exists(job.output));
            QDir(folder + "/Site/out").removeRecursively();
            continue;
        }
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.error.toUtf8())) << run.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder + "/Site/out"));
    }
}

// Two renders of one layout file at once, also when one names it through a
// link to the project's folder: the second waits for the first and then
// writes the whole layout with its own settings, instead of the two mixing
// their tiles.
TEST(ProjectMakerTest, RendersOfOneLayoutTakeTurns)
{
    const QString folder = kvtest::makeTempDir("turns");
    writeBytes(folder + "/scans.ptx", spherePtx(2));
    const QString project = folder + "/Site/Site.qvp";
    ASSERT_EQ(runConverter({"--project", project, folder + "/scans.ptx"}).exitCode, 0);
    QvpFileHandler qvp(QString{});
    ASSERT_TRUE(qvp.readQVPXMLFile(project));
    zrd::ZRDx index;
    ASSERT_TRUE(index.readZRDxXMLFile(folder + "/Site/Site_PointCloud/Site.zrdx"));
    const QList<std::shared_ptr<ElementBaseSection>> views = standardlayouts::build(index, qvp);
    ASSERT_EQ(views.size(), 3);
    views[0]->setStandardView(false);
    const QString output = folder + "/Site/out/Section.kvo";
    ASSERT_TRUE(QFile::link(folder + "/Site", folder + "/Linked"));
    for (const bool throughLink : {false, true}) {
        SCOPED_TRACE(throughLink ? "the second through a link" : "both by the same path");
        QDir(folder + "/Site/out").removeRecursively();
        // The first render with coarser pixels than the second.
        const QString secondOutput = throughLink ? folder + "/Linked/out/Section.kvo" : output;
        for (const auto &job : {std::make_pair(QStringLiteral("/first.job"), 0.02), std::make_pair(QStringLiteral("/second.job"), 0.005)}) {
            views[0]->setTileRes(job.second);
            LayoutJobFile file;
            file.project = project;
            file.scanIndex = index.getFilePath();
            file.output = job.first == QLatin1String("/first.job") ? output : secondOutput;
            file.element = views[0];
            QString error;
            ASSERT_TRUE(file.write(folder + job.first, &error)) << error.toStdString();
        }
        // The tiles the layout file names, sheet by sheet and id by id, with
        // their bytes, and the files beside them (those it does not name too).
        const auto tiles = [&] {
            QStringList named;
            KvoFileHandler layout;
            EXPECT_TRUE(layout.readKVOXMLFile(output));
            for (const quint64 kind : {quint64(qvdefs::SHEET_LAYOUT), quint64(qvdefs::SHEET_REFLECTIVITY),
                                       quint64(qvdefs::SHEET_ELEVATION)}) {
                if (!layout.setActiveSheetType(kind)) {
                    continue;
                }
                for (const int id : layout.getGridTileIds()) {
                    const QString path = layout.getTileFilePath(id, true);
                    named << QStringLiteral("%1 %2 %3")
                                 .arg(kind)
                                 .arg(id)
                                 .arg(QString::fromLatin1(
                                     QCryptographicHash::hash(kvtest::readAll(path), QCryptographicHash::Sha256).toHex()));
                }
            }
            named << QString::number(kvtest::treeListing(folder + "/Site/out/Section_results").size());
            return named;
        };

        // The first run takes the layout's lock and waits on its first line
        // until the test reads it; the second, started then, waits for it.
        StartedRun first = startConverter({"--layout", folder + "/first.job"}, Output::Held);
        ASSERT_GE(first.pid, 0);
        EXPECT_TRUE(kvtest::waitFor([&] { return RunLock(output).holder() == first.pid; }, 60000));
        QProcess second;
        second.start(kProgram, {"--layout", folder + "/second.job"});
        QByteArray secondOut;
        const QByteArray waitLine =
            QStringLiteral("Waiting for another render (process %1) of %2").arg(first.pid).arg(secondOutput).toUtf8();
        EXPECT_TRUE(kvtest::waitFor(
            [&] {
                second.waitForReadyRead(10);
                secondOut += second.readAllStandardOutput();
                return secondOut.contains(waitLine) || second.state() == QProcess::NotRunning;
            },
            60000));
        EXPECT_TRUE(secondOut.contains(waitLine)) << secondOut.toStdString();

        QByteArray firstOut, err;
        const int status = finishRun(first, firstOut, err);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err.toStdString();
        ASSERT_TRUE(second.state() == QProcess::NotRunning || second.waitForFinished(120000));
        secondOut += second.readAllStandardOutput();
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
        const QStringList together = tiles();

        // The same as the second run alone.
        QDir(folder + "/Site/out").removeRecursively();
        ASSERT_EQ(runConverter({"--layout", folder + "/second.job"}).exitCode, 0);
        EXPECT_EQ(together, tiles());
    }
}

// Enciphered scans and the password of the job: without it or with another
// one the layout form fails naming the scan instead of rendering a layout
// the scans are missing from.
TEST(ProjectMakerTest, LayoutFormChecksThePassword)
{
    const QString folder = kvtest::makeTempDir("layoutpassword");
    writeBytes(folder + "/scans.ptx", spherePtx(1));
    writeBytes(folder + "/password.txt", "geheim\n");
    const QString project = folder + "/Site/Site.qvp";
    const ConverterRun made =
        runConverter({"--project", project, "--password-file", folder + "/password.txt", folder + "/scans.ptx"});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    QvpFileHandler qvp(QString{});
    ASSERT_TRUE(qvp.readQVPXMLFile(project));
    zrd::ZRDx index;
    ASSERT_TRUE(index.readZRDxXMLFile(folder + "/Site/Site_PointCloud/Site.zrdx"));
    const QList<std::shared_ptr<ElementBaseSection>> views = standardlayouts::build(index, qvp);
    ASSERT_EQ(views.size(), 3);
    views[0]->setStandardView(false);

    const struct {
        const char *name;
        const char *password;
        const char *error; // empty: the layout is made
    } cases[] = {
        {"no password", "", "the job file gives no password for the enciphered scan 0 (scans)"},
        {"another password", "falsch", "the job file's password does not open the enciphered scan 0 (scans)"},
        {"the scans' password", "geheim", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LayoutJobFile job;
        job.project = project;
        job.scanIndex = index.getFilePath();
        job.output = folder + "/Site/out/Section.kvo";
        job.password = QString::fromUtf8(c.password);
        job.element = views[0];
        QString error;
        ASSERT_TRUE(job.write(folder + "/layout.job", &error)) << error.toStdString();
        const ConverterRun run = runConverter({"--layout", folder + "/layout.job"});
        if (*c.error) {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(run.err.contains(c.error)) << run.err.toStdString();
            EXPECT_FALSE(QFileInfo::exists(folder + "/Site/out"));
        } else {
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_TRUE(QFileInfo::exists(job.output));
        }
    }
}

// The layout form writes only inside the project its job names: a layout
// file whose path leads out of it (up the folders, or through a link to a
// folder elsewhere, for the file, the folders beside it or a sheet folder
// in them, one of a kind the render writes or one it clears), or a job that
// names no project, is refused and nothing is written or removed anywhere.
TEST(ProjectMakerTest, LayoutFormWritesOnlyInsideTheProject)
{
    const QString folder = kvtest::makeTempDir("inside");
    writeBytes(folder + "/scans.ptx", spherePtx(2));
    const QString project = folder + "/Site/Site.qvp";
    ASSERT_EQ(runConverter({"--project", project, folder + "/scans.ptx"}).exitCode, 0);
    QvpFileHandler qvp(QString{});
    ASSERT_TRUE(qvp.readQVPXMLFile(project));
    zrd::ZRDx index;
    ASSERT_TRUE(index.readZRDxXMLFile(folder + "/Site/Site_PointCloud/Site.zrdx"));
    const QList<std::shared_ptr<ElementBaseSection>> views = standardlayouts::build(index, qvp);
    ASSERT_EQ(views.size(), 3);
    views[0]->setStandardView(false);
    const QString ortho = qvp.getOrthoFolder();
    const QString outside = folder + "/escape";
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QFile::link(outside, ortho + "elsewhere"));
    ASSERT_TRUE(QFile::link(outside, ortho + "Linked_results"));
    // Sheet folders linked to folders elsewhere that hold files named as
    // tiles and previews are.
    const QString sheets = folder + "/sheets";
    for (const QString &file : {"/layout/t7.png", "/layout/t3_9.png", "/layout/t1.pgw", "/color/t0.png"}) {
        writeBytes(sheets + file, "the user's");
    }
    ASSERT_TRUE(QDir().mkpath(ortho + "Sheet_results"));
    ASSERT_TRUE(QFile::link(sheets + "/layout", ortho + "Sheet_results/layout"));
    ASSERT_TRUE(QDir().mkpath(ortho + "Cleared_results"));
    ASSERT_TRUE(QFile::link(sheets + "/color", ortho + "Cleared_results/color"));
    const QStringList sheetsBefore = kvtest::treeListing(sheets);
    const QStringList projectBefore = kvtest::treeListing(folder + "/Site");

    const struct {
        const char *name;
        QString project;
        QString output;
        QString error;
    } cases[] = {
        {"up and out", project, ortho + "../../../escape/Section.kvo",
         "the layout file " + outside + "/Section.kvo lies outside the project " + project},
        {"through a link", project, ortho + "elsewhere/Section.kvo", "lies outside the project"},
        {"its tiles through a link", project, ortho + "Linked.kvo", "lies outside the project"},
        {"a sheet folder through a link", project, ortho + "Sheet.kvo",
         "the sheet folder " + ortho + "Sheet_results/layout of the layout file " + ortho +
             "Sheet.kvo lies outside the project " + project},
        {"a sheet folder it clears through a link", project, ortho + "Cleared.kvo",
         "the sheet folder " + ortho + "Cleared_results/color"},
        {"no project", QString(), ortho + "Section.kvo", "the job names no project"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LayoutJobFile job;
        job.project = c.project;
        job.scanIndex = index.getFilePath();
        job.output = c.output;
        job.element = views[0];
        QString error;
        ASSERT_TRUE(job.write(folder + "/layout.job", &error)) << error.toStdString();
        const ConverterRun run = runConverter({"--layout", folder + "/layout.job"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.error.toUtf8())) << run.err.toStdString();
        EXPECT_TRUE(kvtest::entriesOf(outside).isEmpty()) << kvtest::entriesOf(outside).join(' ').toStdString();
        EXPECT_EQ(kvtest::treeListing(sheets), sheetsBefore);
        EXPECT_EQ(kvtest::treeListing(folder + "/Site"), projectBefore);
    }
}

// Lock files another user makes where the locks of the project and layout
// forms are or used to be: the shared temporary folder (here one the test
// makes, open to all as /tmp is), and the data folder that holds the locks
// without a runtime folder, planted while it was open to others (0777)
// before the program made it private. Empty, as a run that crashed leaves
// them, which no run may take as stale by its content, and one of each held
// locked by that user's process. None of them keeps a project from being
// made or makes a render wait.
TEST(ProjectMakerTest, LocksPlantedByAnotherUserDoNotBlock)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "planting files as another user needs root";
    }
    const passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const QString folder = kvtest::makeTempDir("planted");
    writeBytes(folder + "/scans.ptx", spherePtx(1));
    // A project to render a layout of, and one the project form is to make.
    const QString site = folder + "/Site/Site.qvp";
    ASSERT_EQ(runConverter({"--project", site, folder + "/scans.ptx"}).exitCode, 0);
    const QString project = folder + "/Hall/Hall.qvp";
    const QString output = folder + "/Site/Site_Results/Orthophotos/Section_1.kvo";

    // The runs below see the test's shared folder as their temporary folder
    // and no runtime folder.
    const QString shared = folder + "/shared";
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(chmod(QFile::encodeName(shared).constData(), 01777), 0);
    struct Environment {
        QByteArray tmp = qgetenv("TMPDIR");
        QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        ~Environment()
        {
            tmp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", tmp);
            qputenv("XDG_RUNTIME_DIR", runtime);
        }
    } environment;
    qputenv("TMPDIR", QFile::encodeName(shared));
    qunsetenv("XDG_RUNTIME_DIR");
    const auto sharedLock = [&shared](const QString &target) {
        const QByteArray key = QDir::cleanPath(QFileInfo(target).absoluteFilePath()).toUtf8();
        return shared + QStringLiteral("/ZrdConverter-%1.lock")
                            .arg(QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex()));
    };
    // Where the locks were in the data folder.
    const QString data = runenv::dataPath();
    ASSERT_TRUE(QDir().mkpath(data));
    const auto dataLock = [&data](const QString &target) {
        const QByteArray key = QDir::cleanPath(QFileInfo(target).absoluteFilePath()).toUtf8();
        return data + QStringLiteral("/ZrdConverter-%1.lock")
                          .arg(QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex()));
    };
    ASSERT_EQ(chmod(QFile::encodeName(data).constData(), 0777), 0);

    // Each planted file is the other user's; the first of each folder is
    // held locked by a process until the test ends.
    struct Holders {
        std::vector<pid_t> pids;
        ~Holders()
        {
            for (pid_t pid : pids) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } holders;
    for (const QString &path : {sharedLock(project), sharedLock(output), dataLock(project), dataLock(output)}) {
        writeBytes(path, QByteArray());
        ASSERT_EQ(chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    for (const QString &path : {sharedLock(output), dataLock(project)}) {
        const QByteArray native = QFile::encodeName(path);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        if (child == 0) {
            close(ready[0]);
            const int fd = open(native.constData(), O_RDONLY);
            const char held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            (void)!write(ready[1], &held, 1);
            for (;;) {
                pause();
            }
        }
        holders.pids.push_back(child);
        close(ready[1]);
        char held = 0;
        EXPECT_EQ(read(ready[0], &held, 1), 1);
        close(ready[0]);
        ASSERT_EQ(held, 'y');
    }

    const ConverterRun made = runConverter({"--project", project, folder + "/scans.ptx"});
    EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(project));

    QvpFileHandler qvp(QString{});
    ASSERT_TRUE(qvp.readQVPXMLFile(site));
    zrd::ZRDx index;
    ASSERT_TRUE(index.readZRDxXMLFile(folder + "/Site/Site_PointCloud/Site.zrdx"));
    const QList<std::shared_ptr<ElementBaseSection>> views = standardlayouts::build(index, qvp);
    ASSERT_EQ(views.size(), 3);
    views[0]->setStandardView(false);
    LayoutJobFile job;
    job.project = site;
    job.scanIndex = index.getFilePath();
    job.output = output;
    job.element = views[0];
    QString error;
    ASSERT_TRUE(job.write(folder + "/layout.job", &error)) << error.toStdString();
    QProcess render;
    render.start(kProgram, {"--layout", folder + "/layout.job"});
    // A bound against a render that waits for ever.
    const bool finished = render.waitForFinished(60000);
    const QByteArray renderOut = render.readAllStandardOutput();
    EXPECT_TRUE(finished) << renderOut.toStdString();
    if (!finished) {
        render.kill();
        render.waitForFinished();
    }
    EXPECT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
    EXPECT_FALSE(renderOut.contains("Waiting for another render")) << renderOut.toStdString();
    EXPECT_TRUE(QFileInfo::exists(output));
}

// Points farther out than any scan position may lie (1e9 m, the rule of
// the header's transform): one at 1e300 and a whole scan 5e9 m out. The
// project is refused naming the file, the line and the scan, instead of
// placing the scan out there or failing to write its container, and
// nothing of it is left.
TEST(ProjectMakerTest, PointsFarBeyondAnyScanPositionAreRefusedNamingTheirLine)
{
    // Lines 1 to 10 are the header; the points follow column by column.
    const QList<QByteArray> sphere = spherePtx(1).split('\n');
    QList<QByteArray> one = sphere;
    one[10 + 300] = "1e300 0 0 0.5";
    QList<QByteArray> shifted = sphere;
    for (int i = 10; i < shifted.size(); ++i) {
        const QList<QByteArray> fields = shifted[i].split(' ');
        if (fields.size() == 4) {
            shifted[i] = QByteArray::number(fields[0].toDouble() + 5e9, 'f', 4) + ' ' + fields[1] + ' ' + fields[2] +
                         ' ' + fields[3];
        }
    }
    const struct {
        const char *name;
        QByteArray ptx;
        int line;
    } cases[] = {
        {"huge", one.join('\n'), 311},
        {"far", shifted.join('\n'), 11},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = kvtest::makeTempDir("far");
        const QString file = folder + "/" + c.name + ".ptx";
        writeBytes(file, c.ptx);
        const ConverterRun run = runConverter({"--project", folder + "/Site/Site.qvp", file});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("PTX: %1 line %2: the point lies more than 1e9 m from the origin "
                                                    "(scan \"%3\")")
                                         .arg(file)
                                         .arg(c.line)
                                         .arg(c.name)
                                         .toUtf8()))
            << run.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder + "/Site")) << kvtest::treeListing(folder).join(' ').toStdString();
    }
}

} // namespace kvt_ProjectMakerTest
