#include "ConverterRun.h"
#include "ProjectMaker.h"

#include "FileFaults.h"
#include "QvpFileHandler.h"
#include "StandardLayouts.h"
#include "TestEnv.h"
#include "TreeListing.h"
#include "defs/SheetTypes.h"
#include "elements/ElementBaseSection.h"
#include "index/ZRDx.h"
#include "layout/KvoFileHandler.h"
#include "layout/LayoutJobFile.h"
#include "source/ScanSourceProperties.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <csignal>

#include <sys/stat.h>

namespace kvt_ViewLockTest {

namespace {

using convertertest::ConverterRun;
using convertertest::runConverter;
using convertertest::writeBytes;

const QString kProgram = QStringLiteral(KV_ZRDCONVERTER_BIN);
const QString kKillLibrary = QStringLiteral(KV_KILL_AT_STEP_LIB);

// The environment of a run with KillAtFileStep.c preloaded and the
// variables given.
QProcessEnvironment preloaded(const QList<QPair<QString, QString>> &variables)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), kKillLibrary);
    // A sanitized program takes a preloaded library before its runtime.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    for (const auto &variable : variables) {
        env.insert(variable.first, variable.second);
    }
    return env;
}

// The state letter of a process ("T" stopped), empty when it is gone.
QByteArray processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1);
}

// Every tile the layout file names, by sheet kind and id, that is not on
// the disk; "unreadable" when the file does not read.
QStringList missingTiles(const QString &kvo)
{
    KvoFileHandler layout;
    if (!layout.readKVOXMLFile(kvo)) {
        return {QStringLiteral("unreadable %1").arg(kvo)};
    }
    QStringList missing;
    for (int i = 0; i < layout.getSheetCount(); ++i) {
        if (!layout.setActiveSheet(i)) {
            missing << QStringLiteral("sheet %1").arg(i);
            continue;
        }
        for (const int id : layout.getGridTileIds()) {
            const QString path = layout.getTileFilePath(id, true);
            if (!QFileInfo(path).isFile()) {
                missing << QStringLiteral("sheet %1 tile %2 %3").arg(i).arg(id).arg(path);
            }
        }
    }
    return missing;
}

// The standard views' layout files the project file references.
QStringList referencedViews(const QString &project)
{
    QvpFileHandler qvp(QString{});
    if (!qvp.readQVPXMLFile(project)) {
        return {};
    }
    QStringList names, paths;
    QList<bool> standard;
    qvp.getLayoutReferences(names, paths, standard, 0, true);
    return paths;
}

} // namespace

// A render of a standard view (the program's job) started while a project
// run writes that view waits for the project run to end its writing, then
// renders; both end 0, and every layout file names only tiles that are
// there. The project run stops itself at its first tile and goes on only
// once the render has said it waits.
TEST(ViewLockTest, ARenderOfAViewWaitsForTheProjectRunWritingIt)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("together"));
    const QString scans = folder + QStringLiteral("/scans.ptx");
    writeBytes(scans, convertertest::spherePtx(2, 36, 18));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/none")));
    const QString project = folder + QStringLiteral("/Site/Site.qvp");

    QProcess making;
    making.setProcessEnvironment(preloaded({{QStringLiteral("KV_PLANT_ROOT"), folder + QStringLiteral("/none")},
                                            {QStringLiteral("KV_PLANT_AT"), QStringLiteral("_results/")},
                                            {QStringLiteral("KV_PLANT_THEN"), QStringLiteral("pause")}}));
    making.start(kProgram, {QStringLiteral("--project"), project, scans});
    ASSERT_TRUE(making.waitForStarted());
    const qint64 makingPid = making.processId();
    ASSERT_TRUE(kvtest::waitFor([&] { return processState(makingPid) == "T" || processState(makingPid).isEmpty(); },
                                120000));
    ASSERT_EQ(processState(makingPid), "T") << making.readAllStandardError().toStdString();

    // The top view's job, as the program writes it for the view.
    zrd::ZRDx index;
    ASSERT_TRUE(index.readZRDxXMLFile(folder + QStringLiteral("/Site/Site_PointCloud/Site.zrdx")));
    QvpFileHandler qvp(project);
    const QList<std::shared_ptr<ElementBaseSection>> views = standardlayouts::build(index, qvp);
    ASSERT_EQ(views.size(), 3);
    views[0]->setSheetTypes(qvdefs::renderedSheets(~quint64(0), true, true));
    LayoutJobFile job;
    job.project = project;
    job.scanIndex = index.getFilePath();
    job.output = views[0]->getOutputFile();
    job.element = views[0];
    QString error;
    ASSERT_TRUE(job.write(folder + QStringLiteral("/top.job"), &error)) << error.toStdString();

    QProcess render;
    render.start(kProgram, {QStringLiteral("--layout"), folder + QStringLiteral("/top.job")});
    QByteArray renderOut;
    const QByteArray waitLine =
        QStringLiteral("Waiting for another render (process %1) of %2").arg(makingPid).arg(job.output).toUtf8();
    kvtest::waitFor(
        [&] {
            render.waitForReadyRead(10);
            renderOut += render.readAllStandardOutput();
            return renderOut.contains(waitLine) || render.state() == QProcess::NotRunning;
        },
        60000);
    EXPECT_TRUE(renderOut.contains(waitLine)) << renderOut.toStdString();

    kill(pid_t(makingPid), SIGCONT);
    ASSERT_TRUE(making.waitForFinished(120000));
    EXPECT_EQ(making.exitCode(), 0) << making.readAllStandardError().toStdString();
    ASSERT_TRUE(render.state() == QProcess::NotRunning || render.waitForFinished(120000));
    renderOut += render.readAllStandardOutput();
    EXPECT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();

    const QStringList layouts = referencedViews(project);
    EXPECT_EQ(layouts.size(), 3);
    for (const QString &layout : layouts) {
        SCOPED_TRACE(layout.toStdString());
        EXPECT_EQ(missingTiles(layout), QStringList());
    }
}

// A project run that another program's files in the folders of its views
// outlive, stopped (SIGTERM) or killed (SIGKILL) just after they were put
// there, while its tiles are written: the same command then makes the
// project whole with its three views around those files, which stay as
// they were.
TEST(ViewLockTest, ARunStoppedAfterOthersFilesCameIntoItsViewsIsCompleted)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("around"));
    const QString scans = folder + QStringLiteral("/scans.ptx");
    writeBytes(scans, convertertest::spherePtx(2, 36, 18));
    for (const char *then : {"term", "kill"}) {
        SCOPED_TRACE(then);
        const QString site = folder + QStringLiteral("/%1").arg(QLatin1String(then));
        ASSERT_TRUE(QDir().mkpath(site));
        const QString project = site + QStringLiteral("/Site.qvp");
        const QString list = folder + QStringLiteral("/planted-%1").arg(QLatin1String(then));
        QProcess cut;
        cut.setProcessEnvironment(preloaded({{QStringLiteral("KV_PLANT_ROOT"), site},
                                             {QStringLiteral("KV_PLANT_AT"), QStringLiteral("_results/")},
                                             {QStringLiteral("KV_PLANT_LIST"), list},
                                             {QStringLiteral("KV_PLANT_THEN"), QLatin1String(then)}}));
        cut.start(kProgram, {QStringLiteral("--project"), project, scans});
        ASSERT_TRUE(cut.waitForFinished(120000));
        EXPECT_FALSE(cut.exitStatus() == QProcess::NormalExit && cut.exitCode() == 0);
        QStringList planted;
        for (const QByteArray &line : kvtest::readAll(list).split('\n')) {
            if (!line.isEmpty()) {
                planted << QString::fromUtf8(line);
            }
        }
        for (const char *sub : {"_info", "_results", "_results/layout"}) {
            const QString file = site + QStringLiteral("/Site_Results/Orthophotos/Standard_Top%1/theirs.txt").arg(QLatin1String(sub));
            EXPECT_TRUE(planted.contains(file)) << file.toStdString();
        }

        const ConverterRun again = runConverter({QStringLiteral("--project"), project, scans});
        EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
        EXPECT_FALSE(again.err.contains("exists")) << again.err.toStdString();
        const QStringList layouts = referencedViews(project);
        EXPECT_EQ(layouts.size(), 3);
        for (const QString &layout : layouts) {
            SCOPED_TRACE(layout.toStdString());
            EXPECT_EQ(missingTiles(layout), QStringList());
        }
        for (const QString &file : qAsConst(planted)) {
            EXPECT_EQ(kvtest::readAll(file), "theirs") << file.toStdString();
        }
        // Nothing of a run is left beside them: no record, no lock file.
        QDirIterator it(site, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString name = QFileInfo(it.next()).fileName();
            EXPECT_FALSE(name.endsWith(QLatin1String(".run")) || name.endsWith(QLatin1String(".lock")))
                << it.filePath().toStdString();
        }
    }
}

// A standard view the run may not write (a layout file of the user's, or
// tiles of a render without their layout file in a view's folder) refuses
// the project before a scan is converted, naming what is in the way, and
// the run leaves the folder as it was.
TEST(ViewLockTest, AViewInTheWayIsNamedBeforeTheScansAreConverted)
{
    const struct {
        const char *name;
        const char *file; // below the project's folder
    } cases[] = {
        {"a layout file", "Site_Results/Orthophotos/Standard_Front.kvo"},
        {"a tile", "Site_Results/Orthophotos/Standard_Top_results/layout/t3.png"},
        {"a render's settings", "Site_Results/Orthophotos/Standard_Left_info/layout.xml"},
    };
    const QString folder = kvtest::makeTempDir(QStringLiteral("inway"));
    const QString scans = folder + QStringLiteral("/scans.ptx");
    writeBytes(scans, convertertest::spherePtx(1, 36, 18));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString site = folder + QStringLiteral("/site");
        const QString file = site + QLatin1Char('/') + QLatin1String(c.file);
        writeBytes(file, "mine");
        const QStringList before = kvtest::treeListing(folder);
        const ConverterRun run = runConverter({QStringLiteral("--project"), site + QStringLiteral("/Site.qvp"), scans});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(file.toUtf8())) << run.err.toStdString();
        EXPECT_FALSE(run.out.contains("Scan 1 of 1")) << run.out.toStdString();
        EXPECT_EQ(kvtest::treeListing(folder), before);
        QDir(site).removeRecursively();
    }
}

// A run killed once its project file is in place, up to the moment it has
// said all it says (the last line "Project: ..."), leaves what the next run
// of the same command finds complete: it says so and ends 0, as the direct
// form does. A project file without such a record, the user's own, is
// never called complete.
TEST(ViewLockTest, AProjectPlacedByARunKilledBeforeItEndedIsFoundComplete)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("placed"));
    const QString scans = folder + QStringLiteral("/scans.ptx");
    writeBytes(scans, convertertest::spherePtx(1, 36, 18));
    const QString site = folder + QStringLiteral("/Site");
    const QString record = site + QStringLiteral("/Site_PointCloud/.Site.run");
    // What a kill at the last line leaves: the record as it is then, beside
    // the very files the run placed, and the lock file.
    QByteArray recorded;
    {
        ProjectMaker maker([&](const QString &line) {
            if (line.startsWith(QLatin1String("Project: "))) {
                QFile file(record);
                recorded = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            }
        });
        ASSERT_TRUE(maker.make(site + QStringLiteral("/Site.qvp"), {scans}, std::make_shared<ScanSourceProperties>(),
                               QString()))
            << maker.error().toStdString();
    }
    ASSERT_FALSE(recorded.isEmpty());
    writeBytes(record, recorded);
    ASSERT_EQ(::chmod(QFile::encodeName(record).constData(), 0644), 0);
    writeBytes(site + QStringLiteral("/Site_PointCloud/.run.lock"), QByteArray());
    const QStringList before = kvtest::treeListing(site);

    const ConverterRun again = runConverter({QStringLiteral("--project"), site + QStringLiteral("/Site.qvp"), scans});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.contains(
        QStringLiteral("Project: %1/Site.qvp (completed by the run before)").arg(site).toUtf8()))
        << again.out.toStdString();
    // Only the record and the lock file of the run went.
    QStringList left;
    for (const QString &line : before) {
        if (!line.startsWith(QLatin1String("Site_PointCloud/.Site.run ")) &&
            !line.startsWith(QLatin1String("Site_PointCloud/.run.lock "))) {
            left << line;
        }
    }
    EXPECT_EQ(kvtest::treeListing(site), left);
    EXPECT_EQ(before.size(), left.size() + 2) << before.join(QStringLiteral(", ")).toStdString();

    // The run that ended: its project is the user's now.
    const ConverterRun once = runConverter({QStringLiteral("--project"), site + QStringLiteral("/Site.qvp"), scans});
    EXPECT_EQ(once.exitCode, 1);
    EXPECT_TRUE(once.err.contains("Site.qvp exists; name a new project")) << once.err.toStdString();

    // A copy of it all (new folders and files, whatever they hold) is not
    // what the run made: the record and what it names are kept.
    const QString copy = folder + QStringLiteral("/Copy");
    writeBytes(record, recorded);
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), site, copy}), 0);
    const QStringList copied = kvtest::treeListing(copy);
    const ConverterRun ofCopy = runConverter({QStringLiteral("--project"), copy + QStringLiteral("/Site.qvp"), scans});
    EXPECT_EQ(ofCopy.exitCode, 1);
    EXPECT_TRUE(ofCopy.err.contains(
        QStringLiteral("%1/Site_PointCloud is not the folder the run made").arg(copy).toUtf8()))
        << ofCopy.err.toStdString();
    EXPECT_EQ(kvtest::treeListing(copy), copied);
}

} // namespace kvt_ViewLockTest
