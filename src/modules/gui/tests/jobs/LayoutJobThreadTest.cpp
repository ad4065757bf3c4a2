#include "jobs/JobProcessHelper.h"
#include "import/ConverterRunner.h"

#include "QvpFileHandler.h"
#include "FileFaults.h"
#include "LayoutJobFixture.h"
#include "TestEnv.h"
#include "defs/ElementTypes.h"
#include "defs/EnumTexts.h"
#include "defs/SheetTypes.h"
#include "defs/TaskStatus.h"
#include "elements/ElementBaseSection.h"
#include "files/AtomicFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <atomic>

namespace kvt_jobs_LayoutJobThreadTest {

// The job thread runs a layout job through the layout job of the export
// module (its own tests cover what the job does): the job's status lands on
// the element, the converter's progress on the job's row, and Stop reaches
// the converter.

namespace {

using layoutjobtest::standInConverter;

int statusOf(const std::shared_ptr<ElementBaseSection> &section)
{
    return section->getProcessStatus();
}

// Runs the section's job and presses Stop once the converter reported its
// first scan; returns when the job thread has ended.
void runAndStopOnceReported(const std::shared_ptr<ElementBaseSection> &section)
{
    auto helper = JobProcessHelper::getInstance();
    std::atomic<bool> reported{false};
    const auto connection = QObject::connect(
        helper.get(), &JobProcessHelper::updateStatusElement, helper.get(),
        [&reported](std::shared_ptr<Element>, QString text, float, float) {
            if (text.startsWith(QStringLiteral("Scan 1"))) {
                reported = true;
            }
        },
        Qt::DirectConnection);
    ASSERT_TRUE(helper->enqueueJob(section));
    helper->start();
    const bool seen = QTest::qWaitFor([&]() { return reported.load(); }, 20000);
    helper->stopJobs(section);
    QObject::disconnect(connection);
    ASSERT_TRUE(seen);
    ASSERT_TRUE(helper->wait(20000));
}

} // namespace

TEST(LayoutJobThreadTest, LayoutJobRunsTheConverterWithAJobFile)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("renderjob"));
    auto helper = JobProcessHelper::getInstance();
    for (const auto &c : layoutjobtest::converterCases(folder)) {
        SCOPED_TRACE(c.name);
        ConverterRunner::setProcessProgram(standInConverter(folder, c.body));
        auto section = layoutjobtest::layoutAroundTwoScans(folder, QStringLiteral("Section_%1").arg(c.status));
        QStringList progress;
        const auto connection = QObject::connect(
            helper.get(), &JobProcessHelper::updateStatusElement, helper.get(),
            [&progress](std::shared_ptr<Element>, QString text, float part, float) {
                progress << QStringLiteral("%1 %2").arg(text).arg(part);
            },
            Qt::DirectConnection);
        ASSERT_TRUE(helper->enqueueJob(section));
        helper->start();
        ASSERT_TRUE(helper->wait(20000));
        QObject::disconnect(connection);
        EXPECT_EQ(statusOf(section), c.status);
        EXPECT_EQ(QFileInfo::exists(section->getOutputFile()), c.file);
        // The command line names the job file only; the job file names the
        // output and the element, and is gone after the run.
        const QString args = QString::fromUtf8(kvtest::readAll(folder + QStringLiteral("/args"))).trimmed();
        EXPECT_TRUE(args.startsWith(QStringLiteral("--layout "))) << args.toStdString();
        EXPECT_FALSE(QFileInfo::exists(args.section(QLatin1Char(' '), 1)));
        const QByteArray job = kvtest::readAll(folder + QStringLiteral("/job"));
        EXPECT_TRUE(job.contains(section->getOutputFile().toUtf8()));
        EXPECT_TRUE(job.contains("elementtype=\"1008\""));
        if (c.file) {
            EXPECT_TRUE(progress.contains(QStringLiteral("Scan 1 of 1: A 50"))) << progress.join('|').toStdString();
        }
    }
    ConverterRunner::setProcessProgram(QString());
}

TEST(LayoutJobThreadTest, StopEndsTheConverter)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("renderstop"));
    ConverterRunner::setProcessProgram(standInConverter(folder, QStringLiteral("echo 'Progress 1 Scan 1 of 1: A'\nexec sleep 60\n")));
    auto section = layoutjobtest::layoutAroundTwoScans(folder, QStringLiteral("Section_stop"));
    ASSERT_NO_FATAL_FAILURE(runAndStopOnceReported(section));
    EXPECT_EQ(statusOf(section), ElementProcessable::JOB_INTERRUPTED);
    EXPECT_FALSE(QFileInfo::exists(section->getOutputFile()));
    ConverterRunner::setProcessProgram(QString());
}

} // namespace kvt_jobs_LayoutJobThreadTest
