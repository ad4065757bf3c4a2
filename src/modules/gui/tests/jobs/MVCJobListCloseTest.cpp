// Closing the project while the job list runs: the jobs end with the
// project, none of them runs on after it.
#include "JobListFixture.h"
#include "import/ConverterRunner.h"

#include "FileFaults.h"
#include "LayoutJobFixture.h"
#include "TestEnv.h"
#include "files/AtomicFile.h"
#include "export/KvoExport.h"
#include "LogCapture.h"

#include <QFileInfo>

#include <csignal>
#include <sys/types.h>

namespace kvt_jobs_MVCJobListCloseTest {

using jobtest::JobListTest;
using jobtest::statusOf;
using jobtest::waitFor;

namespace {

// An empty project P.qvp in folder.
bool writeEmptyProject(const QString &folder)
{
    return AtomicFile::writeFile(folder + QStringLiteral("/P.qvp"),
                                 "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE QVP>\n"
                                 "<QVP version=\"4\">\n<Project><Name>P</Name></Project>\n</QVP>\n");
}

// The three standard views of folder, queued in this order, as when a
// project whose views are missing opens; exports: DXF and Collada ticked.
QList<std::shared_ptr<ElementBaseSection>> standardViews(MVCModelBase *model, const QString &folder, bool exports)
{
    QList<std::shared_ptr<ElementBaseSection>> views;
    qint64 time = 1;
    for (const char *name : {"Standard_Top", "Standard_Front", "Standard_Left"}) {
        auto view = layoutjobtest::layoutAroundTwoScans(folder, QLatin1String(name));
        view->setExportType(qvdefs::EXPORT_DXF, exports);
        view->setExportType(qvdefs::EXPORT_COLLADA, exports);
        view->setTime(time++);
        model->updateElement(view, false);
        views << view;
    }
    return views;
}

// Whatever failed, the job thread is ended before the next test and the
// stand-in programs are put back.
struct EndJobs {
    std::shared_ptr<JobProcessHelper> jobs;
    ~EndJobs()
    {
        jobs->stopJobs(nullptr);
        jobs->wait(30000);
        ConverterRunner::setProcessProgram(QString());
        qvdefs::setKvo2DwgProgram(QString());
    }
};

} // namespace

// The three standard views are computed one after the other, as when a
// project whose views are missing opens; the project is closed while the
// converter of the first one still works. The converter is stopped as the
// row's Stop button stops it, the other two jobs leave the queue and never
// start, and nothing of them is written.
TEST_F(JobListTest, ClosingTheProjectStopsTheRunningJobAndEmptiesTheQueue)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("closejobs"));
    ASSERT_TRUE(writeEmptyProject(folder));
    ASSERT_TRUE(manager()->openProject(folder + QStringLiteral("/P.qvp")));
    // Each start of the converter is noted with its output; the converter
    // then waits (as its own process, which a stop must end) until it is
    // ended.
    ConverterRunner::setProcessProgram(layoutjobtest::standInConverter(
        folder, QStringLiteral("echo \"$out\" >> '%1/started'\n"
                               "echo 'Progress 1 Scan 1 of 1: A'\n"
                               "echo $$ > '%1/pid.tmp' && mv '%1/pid.tmp' '%1/pid'\n"
                               "exec sleep 60\n")
                    .arg(folder)));
    const std::shared_ptr<JobProcessHelper> jobs = dock->getJobHelper();
    const EndJobs end{jobs};
    const QList<std::shared_ptr<ElementBaseSection>> views = standardViews(model, folder, false);
    dock->onProcessAll();
    const QString pidFile = folder + QStringLiteral("/pid");
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(pidFile); }));
    const pid_t converter = pid_t(kvtest::readAll(pidFile).trimmed().toLongLong());
    ASSERT_GT(converter, 0);

    EXPECT_TRUE(manager()->closeProject());
    const bool threadRuns = jobs->isRunning();
    EXPECT_FALSE(threadRuns);
    // The converter has ended (and was reaped): no process of that id.
    EXPECT_NE(::kill(converter, 0), 0);
    for (int i = 1; i < views.size(); ++i) {
        EXPECT_FALSE(jobs->isQueued(views[i])) << views[i]->getOutputFile().toStdString();
    }
    // Only the first job ever started the converter; nothing was computed.
    const QByteArray started = kvtest::readAll(folder + QStringLiteral("/started"));
    EXPECT_EQ(started.trimmed(), views[0]->getOutputFile().toUtf8());
    for (const auto &view : views) {
        EXPECT_FALSE(QFileInfo::exists(view->getOutputFile())) << view->getOutputFile().toStdString();
        EXPECT_NE(statusOf(view), ElementProcessable::JOB_DONE);
    }
}

// The project is closed while the first job's export step runs: the CAD
// converter writing its drawing is ended as the scan converter of a render
// is, the unfinished file it left goes, the job's other exports are not
// written, the job counts as stopped (not done) and the queue's other jobs
// never start.
TEST_F(JobListTest, ClosingTheProjectStopsTheExportStep)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("closeexports"));
    ASSERT_TRUE(writeEmptyProject(folder));
    ASSERT_TRUE(manager()->openProject(folder + QStringLiteral("/P.qvp")));
    // The scan converter renders each layout at once; the CAD converter
    // begins its drawing (the atomic writer's temporary file beside it),
    // notes its id and then waits until it is ended.
    ConverterRunner::setProcessProgram(layoutjobtest::standInConverter(
        folder, layoutjobtest::converterCases(folder).front().body +
                    QStringLiteral("echo \"$out\" >> '%1/started'\n").arg(folder)));
    const QString cad = folder + QStringLiteral("/cad.sh");
    ASSERT_TRUE(AtomicFile::writeFile(
        cad, QStringLiteral("#!/bin/sh\n"
                            "mkdir -p '%1/Standard_Top_results'\n"
                            "echo partial > '%1/Standard_Top_results/.Standard_Top_layout.dxf.0123456789ab.tmp'\n"
                            "echo $$ > '%1/cad.tmp' && mv '%1/cad.tmp' '%1/cad'\n"
                            "exec sleep 60\n")
                 .arg(folder)
                 .toUtf8()));
    QFile::setPermissions(cad, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qvdefs::setKvo2DwgProgram(cad);
    const std::shared_ptr<JobProcessHelper> jobs = dock->getJobHelper();
    const EndJobs end{jobs};
    const QList<std::shared_ptr<ElementBaseSection>> views = standardViews(model, folder, true);
    const kvtest::LogCapture log;
    dock->onProcessAll();
    const QString pidFile = folder + QStringLiteral("/cad");
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(pidFile); }));
    const pid_t converter = pid_t(kvtest::readAll(pidFile).trimmed().toLongLong());
    ASSERT_GT(converter, 0);

    EXPECT_TRUE(manager()->closeProject());
    EXPECT_FALSE(jobs->isRunning());
    // The CAD converter has ended (and was reaped): no process of that id.
    EXPECT_NE(::kill(converter, 0), 0);
    // Only the first layout was rendered; of its exports nothing is there,
    // not even the unfinished drawing.
    EXPECT_EQ(kvtest::readAll(folder + QStringLiteral("/started")).trimmed(), views[0]->getOutputFile().toUtf8());
    EXPECT_EQ(kvtest::entriesOf(folder + QStringLiteral("/Standard_Top_results")), QStringList());
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Standard_Top_layout.dae")));
    EXPECT_TRUE(log.contains(QStringLiteral("were stopped"))) << log.text().toStdString();
    for (const auto &view : views) {
        EXPECT_NE(statusOf(view), ElementProcessable::JOB_DONE) << view->getOutputFile().toStdString();
    }
}

} // namespace kvt_jobs_MVCJobListCloseTest
