#include "import/ImportHelper.h"

#include "FileFaults.h"
#include "ImportTestSupport.h"
#include "LogCapture.h"
#include "TestEnv.h"
#include "app/QuarvindApplication.h"
#include "files/ZipArchive.h"
#include "index/ZRDx.h"
#include "source/ScanSourceProperties.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace kvt_import_ImportHelperRunTest {

// Converter runs with stand-in converters: the stand-in does what the base
// name of the job's input file says (ok, crash-once, fail, hang) and notes
// every start in "<converter output>.seen".

inline namespace local {

const QString kStandIn = QStringLiteral(KV_STANDIN_CONVERTER);
const QString kPassword = QStringLiteral("Pw-3xample!");

// Keeps the permission bits together with the set-id and sticky bits, so a comparison with 0600 or
// 0700 also fails when one of those is set. A path that cannot be examined gives -1, which no mode
// equals.
int fileMode(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The size of the list is the number of starts: dropping empty parts keeps the line break after
// the last entry from counting as one more.
QStringList seenLines(const QString &output)
{
    return QString::fromUtf8(kvtest::readAll(output + QStringLiteral(".seen"))).split('\n', Qt::SkipEmptyParts);
}

// SetUp prepares everything but the input file. useMode adds that, after SetUp, which replaces
// both folder and helper, and before startImport.
class ImportRunTest : public ::testing::Test
{
protected:
    // Can be called again within one test: assigning the new helper destroys the previous one, and
    // the target path is derived afresh from the folder.
    void SetUp() override
    {
        dir = kvtest::makeTempDir(QStringLiteral("run"));
        target = dir + QStringLiteral("/scans.zrdx");
        helper = std::make_unique<ImportHelper>();
        helper->setConverterProgram(kStandIn);
        helper->targetIndexes = QStringList{target};
        helper->scanSourceProperties->insert(QStringLiteral("ssp_zrdEncrPWD"), kPassword);
        // These three positions reappear as "0 1 2 " in the job file and as the maximum of 3 in
        // the progress text.
        helper->scanList = {0, 1, 2};
        // Several scans from one folder of fixed-position scans: a single
        // converter unless the machine has processors to spare.
        helper->originAvailable = false;
    }

    // The input file is empty; its base name alone carries the instruction, so mode hang gives
    // hang.fls. The temporary QFile closes at the end of its statement, before a converter is
    // started.
    void useMode(const QString &mode)
    {
        const QString input = dir + QLatin1Char('/') + mode + QStringLiteral(".fls");
        QFile(input).open(QIODevice::WriteOnly);
        helper->inputFiles = QStringList{input};
        helper->scanInputFiles = helper->inputFiles;
    }

    // Polls until the run ends (finished emitted) or 20 s have passed.
    int runToEnd(importtest::FinishedLog &log)
    {
        // The poll may emit finished while it runs, which the second look at the log catches in
        // the same round. Once a code is logged there is no further poll, so a test can count the
        // signals before it polls again itself.
        importtest::waitFor([&]() {
            if (log.codes.isEmpty()) {
                helper->onCheckQVXMLState();
            }
            return !log.codes.isEmpty();
        });
        // -1 stands for a run that logged no code in time. The table of expected codes has no such
        // value, so a hang shows as a failed comparison.
        return log.codes.value(0, -1);
    }

    QString dir;
    QString target;
    std::unique_ptr<ImportHelper> helper;
};

} // namespace

// The hang mode keeps the converter alive, so the job file, its folder and the command line can be
// examined before stopImport removes the job.
TEST_F(ImportRunTest, JobFileCommandLineAndStop)
{
    useMode(QStringLiteral("hang"));
    importtest::FinishedLog spy(helper.get());
    kvtest::LogCapture log;
    ASSERT_TRUE(helper->startImport());
    ASSERT_EQ(helper->getConverterCount(), 1);
    ASSERT_TRUE(helper->isImporting());
    EXPECT_EQ(helper->getStartCounts(), (QList<int>{1}));
    EXPECT_EQ(helper->getConverterOutputs(), (QStringList{dir + QStringLiteral("/0_scans.zrdx")}));
    const QString job = helper->getJobFiles().value(0);
    // The job lies in a private folder of the process's temporary folder,
    // never beside the project.
    EXPECT_EQ(QFileInfo(job).fileName(), QStringLiteral("0_scans.zrdx.qvxml"));
    const QString jobFolder = QFileInfo(job).absolutePath();
    EXPECT_TRUE(jobFolder.startsWith(QuarvindApplication::currentTmpPath() + QLatin1Char('/'))) << job.toStdString();
    EXPECT_EQ(fileMode(job), 0600);
    EXPECT_EQ(fileMode(jobFolder), 0700);
    EXPECT_EQ(kvtest::readAll(dir + QStringLiteral("/0_scans.zrdx")), QByteArray());

    // The job as the converter reads it.
    const QByteArray bytes = kvtest::readAll(job);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE QVZRDXFile>\n")) << bytes.left(80).toStdString();
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(bytes));
    const QDomElement root = doc.documentElement();
    EXPECT_EQ(root.tagName(), QStringLiteral("ZRDXConvert"));
    QStringList children;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        children << e.tagName();
    }
    EXPECT_EQ(children, (QStringList{"scanproperties", "InputFiles", "ScanIndices", "ExitStatus"}));
    EXPECT_EQ(root.firstChildElement("InputFiles").firstChildElement("File").text(), helper->inputFiles.first());
    // A blank follows each position, the last one included.
    EXPECT_EQ(root.firstChildElement("ScanIndices").text(), QStringLiteral("0 1 2 "));
    // The job starts out with status 6, the same number the poll further down returns while the
    // converter runs.
    EXPECT_EQ(root.firstChildElement("ExitStatus").text(), QStringLiteral("6"));
    // The converter gets the password through the job alone.
    EXPECT_TRUE(root.firstChildElement("scanproperties").hasAttribute("ssp_zrdEncrPWD"));
    // Counts in the raw text, so a property that is dropped or written twice breaks the equality.
    EXPECT_EQ(bytes.count(QByteArray("ssp_")), helper->scanSourceProperties->size());

    // Both paths go in as base64, so only the program needs quotes. The arg call with several
    // arguments fills the places in one pass, so a %1 inside a path is not taken for a place.
    // Comparing the whole text also shows that the password is not in it.
    const QString command = helper->getCommands().value(0);
    EXPECT_EQ(command, QStringLiteral("\"%1\" -c --enc -d -i %2 -o %3 --com Quarvind")
                           .arg(kStandIn, qvdefs::toBase64(job), qvdefs::toBase64(dir + "/0_scans.zrdx")));

    // The converter runs: one poll says so and starts nothing more.
    importtest::waitFor([&]() { return !seenLines(dir + "/0_scans.zrdx").isEmpty(); });
    EXPECT_EQ(seenLines(dir + "/0_scans.zrdx"), (QStringList{"600 " + job}));
    EXPECT_EQ(helper->onCheckQVXMLState(), 6);
    EXPECT_EQ(helper->getStartCounts(), (QList<int>{1}));

    EXPECT_TRUE(helper->stopImport());
    EXPECT_FALSE(helper->isImporting());
    EXPECT_FALSE(QFile::exists(job));
    EXPECT_FALSE(QFileInfo::exists(jobFolder));
    // Stopping is not an end of its own: no finished signal reaches the owner.
    EXPECT_TRUE(spy.codes.isEmpty());
    EXPECT_FALSE(log.contains(kPassword));
    // Without its last character the password is also found where the exclamation mark was escaped
    // or cut off.
    EXPECT_FALSE(log.contains(QStringLiteral("Pw-3xample")));

    // A new run starts its converters afresh.
    ASSERT_TRUE(helper->startImport());
    EXPECT_EQ(helper->getStartCounts(), (QList<int>{1}));
    EXPECT_TRUE(helper->stopImport());
}

TEST_F(ImportRunTest, RunsEndAsTheirConvertersDo)
{
    struct Case
    {
        const char *mode;
        bool missingProgram;
        int code;
        int starts;
    };
    const Case cases[] = {
        {"ok", false, 0, 1},
        {"crash-once", false, 0, 2}, // restarted after the crash
        {"fail", false, 2, 3},       // three starts, then the run fails
        {"crash", false, 2, 3},      // never a final status: fails, does not wait
        {"ok", true, 2, 3},          // no converter program at all
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.missingProgram ? " missing" : ""));
        // Called by hand because the cases share one test: each needs a helper without the state
        // of the run before it.
        SetUp();
        useMode(QString::fromLatin1(c.mode));
        if (c.missingProgram) {
            helper->setConverterProgram(dir + QStringLiteral("/no such converter"));
        }
        importtest::FinishedLog spy(helper.get());
        ASSERT_TRUE(helper->startImport());
        // The path is taken while the run is on, so that the folder's removal can be checked after
        // the end.
        const QString job = helper->getJobFiles().value(0);
        const QString output = dir + QStringLiteral("/0_scans.zrdx");
        EXPECT_EQ(runToEnd(spy), c.code);
        EXPECT_EQ(spy.codes.size(), 1);
        if (!c.missingProgram) {
            EXPECT_EQ(seenLines(output).size(), c.starts);
        }
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(job).absolutePath())) << "job files stay after the run";
        // Polls after the end change nothing.
        EXPECT_EQ(helper->onCheckQVXMLState(), c.code);
        EXPECT_EQ(spy.codes.size(), 1);
        if (c.code == 0) {
            EXPECT_FALSE(helper->isImporting());
            EXPECT_FALSE(QFile::exists(output)); // merged and removed
            zrd::ZRDx index;
            EXPECT_TRUE(index.readZRDxXMLFile(target));
        } else {
            // This is the helper's own count of attempts, so it reaches 3 even where no process
            // could be started.
            EXPECT_EQ(helper->getStartCounts(), (QList<int>{3}));
            EXPECT_TRUE(helper->isImporting()); // the owner stops a failed run
            EXPECT_TRUE(QFile::exists(output)); // kept for inspection
            EXPECT_TRUE(helper->stopImport());
            EXPECT_FALSE(helper->isImporting());
        }
    }
}

TEST_F(ImportRunTest, AJobFileThatCannotBeWrittenStartsNothing)
{
    useMode(QStringLiteral("ok"));
    // Starts as true, so the check below passes only if startImport really returned false.
    bool started = true;
    {
        // The two lines that open a job file take 39 + 22 = 61 bytes, so a limit of 64 is reached
        // just inside the root element. The inner block lifts the limit again before the checks.
        kvtest::FileSizeLimit limit(64);
        started = helper->startImport();
    }
    EXPECT_FALSE(started);
    EXPECT_FALSE(helper->isImporting());
    EXPECT_TRUE(seenLines(dir + QStringLiteral("/0_scans.zrdx")).isEmpty());
    for (const QString &job : helper->getJobFiles()) {
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(job).absolutePath()));
    }
}

// With no target there is no path to derive the converter outputs from, and the helper must not be
// left in the importing state.
TEST_F(ImportRunTest, NoTargetIndexNoRun)
{
    useMode(QStringLiteral("ok"));
    helper->targetIndexes.clear();
    EXPECT_FALSE(helper->startImport());
    EXPECT_FALSE(helper->isImporting());
}

TEST(ImportHelperProgressTest, OnlyContainersRaiseTheProgress)
{
    ImportHelper helper;
    helper.scanList = {0, 1, 2, 3};
    int signals_ = 0;
    QObject::connect(&helper, &ImportHelper::progressChanged, [&]() { ++signals_; });
    // Two of the five names count, a.zrd and B.ZRD: the suffix is compared without regard to case
    // and has to end the name.
    for (const char *name : {"a.zrd", "B.ZRD", "c.zrdi", "d.zrdx", "e.zrd.tmp"}) {
        helper.onFileAdded(QString::fromLatin1(name));
    }
    QString text;
    float progress = 0, maximum = 0;
    helper.getStatus(text, progress, maximum);
    EXPECT_EQ(progress, 2.0f);
    EXPECT_EQ(maximum, 4.0f);
    EXPECT_EQ(text, QStringLiteral("Scan 2 of 4"));
    EXPECT_EQ(signals_, 2);
    for (const char *name : {"f.zrd", "g.zrd", "h.zrd"}) {
        helper.onFileAdded(QString::fromLatin1(name));
    }
    helper.getStatus(text, progress, maximum);
    // The raw progress goes on to 2 + 3 = 5, past the maximum of 4, while the text stops at 4 of
    // 4.
    EXPECT_EQ(progress, 5.0f);
    EXPECT_EQ(text, QStringLiteral("Scan 4 of 4"));
}

TEST_F(ImportRunTest, ContainersAppearingInTheTargetFolderAreCounted)
{
    useMode(QStringLiteral("hang"));
    // Listed when the watch begins, so that its rename is seen as one.
    QFile(dir + QStringLiteral("/two.part")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(helper->startImport());
    int signals_ = 0;
    QObject::connect(helper.get(), &ImportHelper::progressChanged, [&]() { ++signals_; });
    // Written in place, and renamed from a writer's temporary file.
    QFile(dir + QStringLiteral("/one.zrd")).open(QIODevice::WriteOnly);
    // Waiting for the first signal before the rename keeps the two changes apart. The signals
    // arrive through the event loop that waitFor runs, and the exact comparison does not accept
    // extra ones.
    ASSERT_TRUE(importtest::waitFor([&]() { return signals_ == 1; }));
    ASSERT_TRUE(QFile::rename(dir + QStringLiteral("/two.part"), dir + QStringLiteral("/two.zrd")));
    ASSERT_TRUE(importtest::waitFor([&]() { return signals_ == 2; }));
    QString text;
    float progress = 0, maximum = 0;
    helper->getStatus(text, progress, maximum);
    EXPECT_EQ(progress, 2.0f);
    // The converter's own files and the input lie in the same folder and do not raise the count.
    EXPECT_EQ(text, QStringLiteral("Scan 2 of 3"));
    helper->stopImport();
}

// The position at index i goes to block i modulo count: with 3 blocks, index 4 goes to block 1.
// Block sizes therefore differ by one at most.
TEST(ImportHelperBlocksTest, PositionsAreDealtOutInTurn)
{
    const struct
    {
        int count;
        QStringList blocks;
    } cases[] = {
        {3, {"0 3 6 ", "1 4 ", "2 5 "}},
        {1, {"0 1 2 3 4 5 6 "}},
        {7, {"0 ", "1 ", "2 ", "3 ", "4 ", "5 ", "6 "}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        QStringList texts;
        for (const QList<int> &block : ImportHelper::distribute({0, 1, 2, 3, 4, 5, 6}, c.count)) {
            QString text;
            for (int p : block) {
                text += QStringLiteral("%1 ").arg(p);
            }
            texts << text;
        }
        EXPECT_EQ(texts, c.blocks);
    }
}

// The converter's number in front keeps the files of parallel converters apart. The output path
// stays in the target's folder, while the job name comes without a folder.
TEST(ImportHelperBlocksTest, ConverterFileNames)
{
    EXPECT_EQ(ImportHelper::converterOutputPath(QStringLiteral("/data/p/scans.zrdx"), 0),
              QStringLiteral("/data/p/0_scans.zrdx"));
    EXPECT_EQ(ImportHelper::converterOutputPath(QStringLiteral("/data/p/scans.zrdx"), 1),
              QStringLiteral("/data/p/1_scans.zrdx"));
    EXPECT_EQ(ImportHelper::jobFileName(QStringLiteral("/data/p/scans.zrdx"), 0), QStringLiteral("0_scans.zrdx.qvxml"));
    EXPECT_EQ(ImportHelper::jobFileName(QStringLiteral("/data/p/scans.zrdx"), 1), QStringLiteral("1_scans.zrdx.qvxml"));
}

} // namespace kvt_import_ImportHelperRunTest
