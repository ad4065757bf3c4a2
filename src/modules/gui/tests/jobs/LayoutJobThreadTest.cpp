/*
 * Runs layout jobs through the shared JobProcessHelper with a small script in place of the
 * converter program. Each test sets the script, queues a section, starts the thread and waits for
 * it to end. It then judges the run by the section's status, the output file and what is left in
 * the temporary folder. The converter program and the project manager are shared state, so the
 * tests set them back at the end.
 */
#include "jobs/JobProcessHelper.h"
#include "import/ConverterRunner.h"

#include "ProjectManager.h"
#include "crypto/PasswordCipher.h"
#include "index/ZRDx.h"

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
    // Atomic because the direct connection runs the lambda on the job thread while this thread
    // polls the value.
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
    // The result is kept and asserted only after the stop and the disconnect. An assertion here
    // would return early and leave the lambda connected with a reference to a dead local.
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
                // The list needs no lock: the job thread appends to it, and this thread reads it
                // only after wait() has returned.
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
        // Takes everything after the first space, so a job file path that itself contains spaces
        // stays whole.
        EXPECT_FALSE(QFileInfo::exists(args.section(QLatin1Char(' '), 1)));
        const QByteArray job = kvtest::readAll(folder + QStringLiteral("/job"));
        EXPECT_TRUE(job.contains(section->getOutputFile().toUtf8()));
        EXPECT_TRUE(job.contains("elementtype=\"1008\""));
        if (c.file) {
            // The entry is the text followed by the part, so a part of 50 for "Scan 1 of 1: A"
            // gives "Scan 1 of 1: A 50".
            EXPECT_TRUE(progress.contains(QStringLiteral("Scan 1 of 1: A 50"))) << progress.join('|').toStdString();
        }
    }
    // The setting outlasts the test, so it is cleared to keep later tests from running this
    // folder's script.
    ConverterRunner::setProcessProgram(QString());
}

// A layout job of an enciphered project hands the converter the password
// that unlocked the layout's scans when the project was opened (or, without
// one, the password an import set), in its private job file.
TEST(LayoutJobThreadTest, TheJobFileCarriesThePasswordThatUnlockedTheScans)
{
    struct Case {
        const char *name;
        QList<QByteArray> scanPasswords; // of scans 0 and 1; empty: not enciphered
        QString unlockWith;              // the answers when the project opens
        QString importPassword;          // the password an import set
        QList<qint64> usedScans;
        QByteArray expected;             // the job file's password; empty: none
    } cases[] = {
        {"one password for both scans", {"room-key", "room-key"}, "room-key", "", {0, 1}, "room-key"},
        {"the used scan's own password", {"alpha", "beta"}, "alpha|beta", "", {1}, "beta"},
        {"every scan of the index", {"", "gamma"}, "gamma", "", {}, "gamma"},
        {"an import's password", {"imported", "imported"}, "", "imported", {0, 1}, "imported"},
        {"no enciphered scan", {"", ""}, "", "", {0, 1}, ""},
    };
    auto helper = JobProcessHelper::getInstance();
    const auto manager = ProjectManager::getInstance();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = kvtest::makeTempDir(QStringLiteral("renderpassword"));
        ASSERT_TRUE(AtomicFile::writeFile(folder + QStringLiteral("/P.qvp"),
                                          "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE QVP>\n"
                                          "<QVP version=\"4\">\n<Project><Name>P</Name></Project>\n</QVP>\n"));
        ASSERT_TRUE(manager->openProject(folder + QStringLiteral("/P.qvp")));
        QByteArray scans;
        for (int id = 0; id < 2; ++id) {
            const QByteArray name = "s" + QByteArray::number(id) + ".zrd";
            ASSERT_TRUE(AtomicFile::writeFile(folder + QLatin1Char('/') + QString::fromLatin1(name), "ZRD"));
            // A scan with an empty password gets no Crypto element and so counts as not
            // enciphered. Otherwise the index stores only a hash, against which the answers are
            // checked.
            const QByteArray &password = c.scanPasswords.at(id);
            scans += "<Scan id=\"" + QByteArray::number(id) + "\" status=\"registered\" uuid=\"" +
                     QUuid::createUuid().toString().toUtf8() + "\"><FilePath type=\"zrd\">" + name +
                     "</FilePath><Name>" + name + "</Name>" +
                     (password.isEmpty() ? QByteArray()
                                         : "<Crypto type=\"AES-256\" hash=\"" +
                                               QByteArray::fromStdString(cv::buildPasswordHash(password.toStdString())) +
                                               "\"/>") +
                     "</Scan>";
        }
        const QString indexPath = folder + QStringLiteral("/s.zrdx");
        ASSERT_TRUE(AtomicFile::writeFile(indexPath, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE ZRDX>\n"
                                                     "<ZRDX version=\"1.0\">\n<Scans>" + scans + "</Scans>\n</ZRDX>\n"));
        auto index = std::make_shared<zrd::ZRDx>();
        ASSERT_TRUE(index->readZRDxXMLFile(indexPath));
        manager->setScanIndex(index);
        QList<qint64> locked = index->getCryptedScans();
        // The answers are given one after the other: "alpha|beta" makes two calls, and an empty
        // string makes none because empty parts are skipped. The index must already be set on the
        // manager at this point.
        for (const QString &answer : c.unlockWith.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
            manager->unlockScans(answer, locked);
        }
        manager->setPassword(c.importPassword);

        // The converter's own result does not matter here, so the script fails at once. The test
        // looks only at the job file it was given.
        ConverterRunner::setProcessProgram(standInConverter(folder, QStringLiteral("exit 1\n")));
        auto section = layoutjobtest::layoutAroundTwoScans(folder, QStringLiteral("Standard_Top"));
        section->getUsedScans() = c.usedScans;
        ASSERT_TRUE(helper->enqueueJob(section));
        helper->start();
        ASSERT_TRUE(helper->wait(20000));

        QDomDocument job;
        ASSERT_TRUE(job.setContent(kvtest::readAll(folder + QStringLiteral("/job"))));
        const QDomElement password = job.documentElement().firstChildElement(QStringLiteral("Password"));
        EXPECT_EQ(password.text().toUtf8(), c.expected);
        // An empty text alone could also come from an empty Password element. This checks that the
        // element is missing altogether when no password is expected.
        EXPECT_EQ(password.isNull(), c.expected.isEmpty());
        // Mode 600 lets only the owner read and write the job file, which matters because it holds
        // the password in plain text.
        EXPECT_EQ(kvtest::readAll(folder + QStringLiteral("/mode")).trimmed(), "600");
        // The manager is shared by all cases, so a password or project left over would carry into
        // the next one.
        manager->setPassword(QString());
        ASSERT_TRUE(manager->closeProject());
    }
    ConverterRunner::setProcessProgram(QString());
}

TEST(LayoutJobThreadTest, StopEndsTheConverter)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("renderstop"));
    // With exec, sleep takes over the shell's process, so ending the converter ends the sleep too
    // and leaves no child behind. The 60 seconds exceed the 20 second wait for the thread, so the
    // job cannot pass by simply running out.
    ConverterRunner::setProcessProgram(standInConverter(folder, QStringLiteral("echo 'Progress 1 Scan 1 of 1: A'\nexec sleep 60\n")));
    auto section = layoutjobtest::layoutAroundTwoScans(folder, QStringLiteral("Section_stop"));
    // A failed ASSERT inside the helper function returns only from that function. This wrapper
    // ends the test as well.
    ASSERT_NO_FATAL_FAILURE(runAndStopOnceReported(section));
    EXPECT_EQ(statusOf(section), ElementProcessable::JOB_INTERRUPTED);
    EXPECT_FALSE(QFileInfo::exists(section->getOutputFile()));
    ConverterRunner::setProcessProgram(QString());
}

} // namespace kvt_jobs_LayoutJobThreadTest
