#include "ConverterRun.h"

#include "FileFaults.h"
#include "IndexRunRecord.h"
#include "MemoryFaults.h"
#include "TestEnv.h"
#include "files/ZipArchive.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <algorithm>
#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kvt_RunRepairTest {

namespace {

using convertertest::writeBytes;

const QString kProgram = QStringLiteral(KV_ZRDCONVERTER_BIN);
const QString kKillLibrary = QStringLiteral(KV_KILL_AT_STEP_LIB);
const QString kShortOfMemoryLibrary = QStringLiteral(KV_SHORT_OF_MEMORY_LIB);

// A run of the converter, killed (SIGKILL) just before the call numbered
// killAt that makes a file final (0: not killed; see KillAtFileStep.c).
// Without a kill the number of those calls goes to steps. The libraries
// preloaded are extra's LD_PRELOAD if it has one, else that library alone.
struct KilledRun {
    int exitCode = -1; // -1: ended by a signal
    int signal = 0;
    QByteArray err;
};

KilledRun runCounted(const QStringList &args, long killAt, const QString &steps = QString(),
                     const QProcessEnvironment &extra = QProcessEnvironment())
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), kKillLibrary);
    env.insert(extra);
    // A sanitized program takes a preloaded library before its runtime.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    if (killAt > 0) {
        env.insert(QStringLiteral("KV_KILL_AT_STEP"), QString::number(killAt));
    }
    if (!steps.isEmpty()) {
        env.insert(QStringLiteral("KV_FILE_STEPS_OUT"), steps);
    }
    p.setProcessEnvironment(env);
    p.start(kProgram, args);
    KilledRun run;
    if (!p.waitForFinished(120000)) {
        ADD_FAILURE() << "the converter did not end";
        p.kill();
        p.waitForFinished();
        return run;
    }
    run.err = p.readAllStandardError();
    if (p.exitStatus() == QProcess::NormalExit) {
        run.exitCode = p.exitCode();
    } else {
        run.signal = p.exitCode();
    }
    return run;
}

// The first run of the converter whose settings file (config.xml in the
// data folder) is missing stores the default settings, three file steps more
// than any later run makes. A run that reads the settings and fails at once
// (its scan file is missing) goes first, so that each run counted or killed
// below makes the same steps.
void storeSettings(const QString &folder)
{
    const convertertest::ConverterRun first = convertertest::runConverter(
        {folder + QStringLiteral("/missing.ptx"), QStringLiteral("-o"), folder + QStringLiteral("/none/x.zrdx")});
    ASSERT_EQ(first.exitCode, 1) << first.err.toStdString();
    ASSERT_FALSE(QFileInfo::exists(folder + QStringLiteral("/none")));
}

// Every entry below dir with its content's digest, uuids (which every run
// makes anew) and the project's folder replaced: two runs of one scan list
// the same when they made the same files byte for byte.
QStringList contentListing(const QString &dir)
{
    static const QRegularExpression uuid(
        QStringLiteral("\\{?[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}?"));
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QString line = QDir(dir).relativeFilePath(path);
        line.replace(uuid, QStringLiteral("{uuid}"));
        const QFileInfo info(path);
        if (info.isFile() && !info.isSymLink()) {
            QByteArray bytes = kvtest::readAll(path);
            const bool text = path.endsWith(QLatin1String(".qvp")) || path.endsWith(QLatin1String(".kvo")) ||
                              path.endsWith(QLatin1String(".xml")) || path.endsWith(QLatin1String(".zrdx")) ||
                              path.endsWith(QLatin1String(".bak")) || path.endsWith(QLatin1String(".qvxml"));
            if (text) {
                // The files name the project's folder, which differs.
                bytes = QString::fromUtf8(bytes)
                            .replace(uuid, QStringLiteral("{uuid}"))
                            .replace(QDir::cleanPath(dir), QStringLiteral("{project}"))
                            .toUtf8();
            }
            line += QLatin1Char(' ') + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16));
        }
        out << line;
    }
    out.sort();
    return out;
}

// What one listing has that the other has not, for the failure message.
std::string difference(const QStringList &made, const QStringList &expected)
{
    QStringList extra, missing;
    for (const QString &line : made) {
        if (!expected.contains(line)) {
            extra << line;
        }
    }
    for (const QString &line : expected) {
        if (!made.contains(line)) {
            missing << line;
        }
    }
    return ("left or differing: " + extra.join(", ") + "; missing: " + missing.join(", ")).toStdString();
}

} // namespace

// A project run killed just before each of a spread of the calls that make
// a file final (a container's, the scan index's, a level-of-detail block's,
// a tile's, the project file's rename or sync), and then the same command
// again: the second run ends 0, and the project is exactly the one a run
// that was never killed makes, with nothing of the killed run left.
TEST(RunRepairTest, AKilledProjectRunIsRepairedByTheSameCommand)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("repair"));
    const QString scans = folder + QStringLiteral("/scans.ptx");
    writeBytes(scans, convertertest::spherePtx(2, 36, 18));
    storeSettings(folder);
    const QString stepsFile = folder + QStringLiteral("/steps");
    const KilledRun clean = runCounted({QStringLiteral("--project"), folder + QStringLiteral("/clean/Site.qvp"), scans}, 0, stepsFile);
    ASSERT_EQ(clean.exitCode, 0) << clean.err.toStdString();
    const long steps = kvtest::readAll(stepsFile).trimmed().toLong();
    ASSERT_GT(steps, 10);
    const QStringList expected = contentListing(folder + QStringLiteral("/clean"));

    // The first and last few calls, and ones spread between.
    std::vector<long> points{1, 2, 3, steps - 2, steps - 1, steps};
    for (int k = 1; k <= 8; ++k) {
        points.push_back(3 + k * (steps - 6) / 9);
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    for (const long at : points) {
        SCOPED_TRACE(at);
        const QString site = folder + QStringLiteral("/at%1").arg(at);
        const QString project = site + QStringLiteral("/Site.qvp");
        const KilledRun cut = runCounted({QStringLiteral("--project"), project, scans}, at);
        // Every run of the command makes the same steps: each point is met.
        EXPECT_EQ(cut.signal, SIGKILL) << cut.exitCode << cut.err.toStdString();
        const convertertest::ConverterRun again = convertertest::runConverter({QStringLiteral("--project"), project, scans});
        EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
        const QStringList made = contentListing(site);
        EXPECT_TRUE(made == expected) << difference(made, expected);
        QDir(site).removeRecursively();
    }
}

// The conversion forms that write beside a scan index: the direct form, and
// the import's job (scan positions, or one output container per scan).
enum class Form { Direct, Job, DockJob };

// The command of a conversion into folder/r.zrdx. For a job, the job file
// and the index's empty placeholder are written as the import writes them;
// the same command run again finds them as the run before left them.
QStringList conversionCommand(Form form, const QString &folder, const QString &scans)
{
    const QString index = folder + QStringLiteral("/r.zrdx");
    if (form == Form::Direct) {
        return {scans, QStringLiteral("-o"), index};
    }
    const QString job = folder + QStringLiteral("/r.zrdx.qvxml");
    QByteArray text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ZRDXConvert>\n<InputFiles><File>" + scans.toUtf8() +
                      "</File></InputFiles>\n<ScanIndices>0 1</ScanIndices>\n";
    if (form == Form::DockJob) {
        text += "<OutputFiles><File>" + folder.toUtf8() + "/East.zrd</File><File>" + folder.toUtf8() +
                "/West.zrd</File></OutputFiles>\n";
    }
    text += "<ExitStatus>6</ExitStatus>\n</ZRDXConvert>\n";
    writeBytes(job, text);
    writeBytes(index, QByteArray());
    return {QStringLiteral("-c"), QStringLiteral("--enc"), QStringLiteral("-d"), QStringLiteral("wqm!"),
            QStringLiteral("-i"), qvdefs::toBase64(job), QStringLiteral("-o"), qvdefs::toBase64(index),
            QStringLiteral("--com"), QStringLiteral("Quarvind")};
}

// What the user had in the folder before: a container the converter did
// not make, and a partial file of the converter's naming that no record of
// this index names (another index's run, live or not): both stay.
void writeUsersFiles(const QString &folder)
{
    writeBytes(folder + QStringLiteral("/mine.zrd"), "mine");
    writeBytes(folder + QStringLiteral("/.other.zrd.4242.part"), "theirs");
}

// The direct form and the import's jobs killed just before each of a spread
// of the calls that make a file final (the run record's entries, a
// container's sync and rename, the scan index's, the job file's), and then
// the same command again: the second run ends 0, and the folder is exactly
// the one a run that was never killed leaves, with no container of the
// killed run beside a renamed copy, no partial or temporary file, and the
// user's files as they were.
TEST(RunRepairTest, AKilledConversionIsRepairedByTheSameCommand)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("reconvert"));
    const QString scans = folder + QStringLiteral("/scans.ptx");
    writeBytes(scans, convertertest::spherePtx(2, 12, 6));
    storeSettings(folder);
    const struct {
        const char *name;
        Form form;
    } cases[] = {{"direct form", Form::Direct}, {"job", Form::Job}, {"job with output files", Form::DockJob}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString stepsFile = folder + QStringLiteral("/steps");
        const QString cleanFolder = folder + QStringLiteral("/clean");
        writeUsersFiles(cleanFolder);
        const KilledRun clean = runCounted(conversionCommand(c.form, cleanFolder, scans), 0, stepsFile);
        ASSERT_EQ(clean.exitCode, 0) << clean.err.toStdString();
        const long steps = kvtest::readAll(stepsFile).trimmed().toLong();
        ASSERT_GT(steps, 4);
        const QStringList expected = contentListing(cleanFolder);
        QDir(cleanFolder).removeRecursively();

        // The first call, the last ones (the index's and the job's) and
        // ones spread between.
        std::vector<long> points{1, steps / 3, 2 * steps / 3, steps - 1, steps};
        std::sort(points.begin(), points.end());
        points.erase(std::unique(points.begin(), points.end()), points.end());
        for (const long at : points) {
            SCOPED_TRACE(at);
            const QString site = folder + QStringLiteral("/at%1").arg(at);
            writeUsersFiles(site);
            const QStringList command = conversionCommand(c.form, site, scans);
            const KilledRun cut = runCounted(command, at);
            EXPECT_EQ(cut.signal, SIGKILL) << cut.exitCode << cut.err.toStdString();
            const convertertest::ConverterRun again = convertertest::runConverter(command);
            EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
            const QStringList made = contentListing(site);
            EXPECT_TRUE(made == expected) << difference(made, expected);
            QDir(site).removeRecursively();
        }
    }
}

// The record of a run that is still going (its lock held) is never taken
// back: a second run of the same index is refused naming the first, and the
// containers the record names stay; once the first has gone, the same
// command takes them back and converts.
TEST(RunRepairTest, ALiveRunsConversionIsLeftAlone)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("liverun"));
    const QString scans = folder + QStringLiteral("/scans.ptx");
    writeBytes(scans, convertertest::spherePtx(2, 12, 6));
    const QString index = folder + QStringLiteral("/out/r.zrdx");
    const QStringList command{scans, QStringLiteral("-o"), index};
    // A run killed just after it placed its first container.
    long at = 1;
    for (; at < 40; ++at) {
        QDir(folder + QStringLiteral("/out")).removeRecursively();
        ASSERT_EQ(runCounted(command, at).signal, SIGKILL);
        if (QFileInfo::exists(folder + QStringLiteral("/out/scans_1.zrd"))) {
            break;
        }
    }
    ASSERT_LT(at, 40);
    const QByteArray container = kvtest::readAll(folder + QStringLiteral("/out/scans_1.zrd"));
    // The test takes the record's lock, as a run that is still going holds it.
    const int fd = ::open(QFile::encodeName(IndexRunRecord::pathFor(index)).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const convertertest::ConverterRun refused = convertertest::runConverter(command);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QByteArray("another run (process ") + QByteArray::number(qint64(::getpid())) + ")"))
        << refused.err.toStdString();
    EXPECT_EQ(kvtest::readAll(folder + QStringLiteral("/out/scans_1.zrd")), container);
    EXPECT_FALSE(QFileInfo::exists(index));
    ::close(fd);

    const convertertest::ConverterRun again = convertertest::runConverter(command);
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(QDir(folder + QStringLiteral("/out")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"r.zrdx", "scans_1.zrd", "scans_2.zrd"}));
}

// Another program's files put into every folder of a project run (those of
// the point cloud and the results, each scan's level-of-detail folder, each
// standard view's "_info" and "_results" folders and the sheet folders in
// them) just before one of the run's files is renamed into place, while the
// run goes on: when the run is then stopped (SIGTERM) every one of them
// stays with the folders that hold it, and what the run made goes; when its
// views then fail for want of memory (exit 2) every one of them stays, the
// project is kept, and the views' own files go.
TEST(RunRepairTest, WhatOthersPutIntoTheRunsFoldersStays)
{
    enum End { Stopped, ViewsOutOfMemory };
    const struct {
        const char *name;
        const char *at; // the first rename onto a path holding this
        End end;
    } cases[] = {
        {"stopped in the level of detail", "/LevelOfDetail/{", Stopped},
        {"stopped while the sheets are written", "_results/", Stopped},
        {"views out of memory while the sheets are written", "_results/", ViewsOutOfMemory},
    };
    const QString folder = kvtest::makeTempDir(QStringLiteral("theirs"));
    const QString scans = folder + QStringLiteral("/scans.ptx");
    // In colour, so that the views have colour sheets too.
    writeBytes(scans, convertertest::spherePtx(2, 36, 18, true, true));
    QStringList skipped;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A sanitized converter's runtime owns malloc, so the memory fault
        // cannot be preloaded into it.
        if (c.end == ViewsOutOfMemory && !kvtest::ThreadMemoryFault::mallocFails()) {
            skipped << QString::fromLatin1(c.name);
            continue;
        }
        const QString site = folder + QStringLiteral("/site");
        ASSERT_TRUE(QDir().mkpath(site));
        const QString list = folder + QStringLiteral("/planted");
        QFile::remove(list);
        QProcessEnvironment plant;
        plant.insert(QStringLiteral("KV_PLANT_ROOT"), site);
        plant.insert(QStringLiteral("KV_PLANT_AT"), QString::fromLatin1(c.at));
        plant.insert(QStringLiteral("KV_PLANT_LIST"), list);
        if (c.end == Stopped) {
            plant.insert(QStringLiteral("KV_PLANT_THEN"), QStringLiteral("term"));
        } else {
            plant.insert(QStringLiteral("KV_PLANT_THEN"), QStringLiteral("memory"));
            plant.insert(QStringLiteral("LD_PRELOAD"), kKillLibrary + QLatin1Char(':') + kShortOfMemoryLibrary);
        }
        const KilledRun run = runCounted({QStringLiteral("--project"), site + QStringLiteral("/Site.qvp"), scans}, 0,
                                         QString(), plant);
        QStringList planted;
        for (const QByteArray &line : kvtest::readAll(list).split('\n')) {
            if (!line.isEmpty()) {
                planted << QDir(site).relativeFilePath(QString::fromUtf8(line));
            }
        }
        planted.sort();
        // Every folder of the run's own had one put into it.
        static const QRegularExpression lodFolder(QStringLiteral("^Site_PointCloud/LevelOfDetail/\\{[0-9a-f-]{36}\\}/theirs\\.txt$"));
        EXPECT_EQ(planted.filter(lodFolder).size(), c.end == Stopped && QByteArray(c.at).contains("Level") ? 1 : 2)
            << planted.join(", ").toStdString();
        if (QByteArray(c.at) == "_results/") {
            for (const char *view : {"Top", "Front", "Left"}) {
                for (const char *sub : {"_info", "_results", "_results/layout", "_results/elevation",
                                        "_results/reflectivity", "_results/color"}) {
                    const QString file = QStringLiteral("Site_Results/Orthophotos/Standard_%1%2/theirs.txt").arg(view, sub);
                    EXPECT_TRUE(planted.contains(file)) << file.toStdString();
                }
            }
        }
        // Each stays as it was put there.
        for (const QString &file : qAsConst(planted)) {
            EXPECT_EQ(kvtest::readAll(site + QLatin1Char('/') + file), "theirs") << file.toStdString();
        }
        QStringList files;
        QDirIterator it(site, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files << QDir(site).relativeFilePath(it.next());
        }
        files.sort();
        if (c.end == Stopped) {
            EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains("stopped")) << run.err.toStdString();
            // Nothing of the run's own is left.
            EXPECT_EQ(files, planted);
        } else {
            EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains("out of memory")) << run.err.toStdString();
            EXPECT_TRUE(files.contains(QStringLiteral("Site.qvp")));
            // Of the views, only the other program's files are left.
            const QStringList views = files.filter(QRegularExpression(QStringLiteral("^Site_Results/")));
            EXPECT_EQ(views, planted.filter(QRegularExpression(QStringLiteral("^Site_Results/"))));
            // The level-of-detail data are the project's.
            EXPECT_EQ(files.filter(QRegularExpression(QStringLiteral("^Site_PointCloud/LevelOfDetail/\\{.*\\.zrdx$"))).size(), 2);
        }
        QDir(site).removeRecursively();
    }
    if (!skipped.isEmpty()) {
        GTEST_SKIP() << "a sanitized program owns malloc, so these cases were left out: "
                     << skipped.join(QStringLiteral("; ")).toStdString();
    }
}

} // namespace kvt_RunRepairTest
