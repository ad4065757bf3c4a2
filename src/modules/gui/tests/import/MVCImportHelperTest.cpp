/*
 * Checks the import worker from single calculations up to whole conversions. The early tests call
 * its steps directly: converter count, split into blocks, container names, path checks and scan
 * numbering. The later ones call startImport, which writes a partial index and a job file for each
 * block and starts a converter on it; they then poll by hand until finished is emitted, or stop
 * the run. Configuration, project manager, plug-in manager and memory override are shared by the
 * whole process, so a test depends on the values that the fixture or the test itself sets first.
 */
#include "import/MVCImportHelper.h"
#include "import/ScanRepresentationWidget.h"

#include "../mainwindow/ProjectFixture.h"
#include "../messages/MessageTestSupport.h"
#include "../project/ReleaseProject.h"

#include "ProjectManager.h"
#include "config/ConfigFileHandler.h"
#include "elements/ElementScan.h"
#include "import/ImportHelper.h"
#include "index/ZRDx.h"
#include "memory/AvailableMemory.h"
#include "messages/ModalAnswer.h"
#include "reader/ScanReaderPlugInManager.h"
#include "source/ScanSourceProperties.h"
#include "task/LayoutTask.h"

#include "LogCapture.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>

#include <sys/stat.h>

namespace kvt_import_MVCImportHelperTest {

// The import dock's worker: how many converters run and how the scans are
// split over them, the job files and the converters' runs with stand-ins and
// the real converter, progress, stop and merge.

inline namespace local {

// 64 bits wide, because multiples such as 512 * GiB do not fit into an int.
constexpr qint64 GiB = 1024LL * 1024 * 1024;

// Cards over scans; name, source type, file, position in the file, status.
class CardSet
{
public:
    ScanRepresentationWidget *add(const QString &name, int type = 2, const QString &file = QStringLiteral("/in/a.ptx"),
                                  int index = 0, int status = ElementScan::REG_UNIMPORTED)
    {
        auto card = std::make_unique<ScanRepresentationWidget>(nullptr);
        auto scan = std::make_shared<ElementScan>();
        scan->setName(name);
        scan->setSourceType(type);
        scan->setSourceFile(file);
        scan->setSourceIndex(index);
        scan->setRegStatus(status);
        card->scanElement = scan;
        owned.push_back(std::move(card));
        list << owned.back().get();
        return owned.back().get();
    }
    // Borrowed pointers in the order of the add calls; they are valid only as long as this CardSet
    // lives.
    QList<ScanRepresentationWidget *> list;

private:
    // The cards have no Qt parent, so this vector alone deletes them. When it grows it moves the
    // unique_ptrs and not the cards, which keeps the pointers in list valid.
    std::vector<std::unique_ptr<ScanRepresentationWidget>> owned;
};

QString names(const QList<ScanRepresentationWidget *> &block)
{
    QStringList n;
    for (const ScanRepresentationWidget *card : block) {
        n << card->scanElement->getName();
    }
    return n.join(',');
}

// Gives blocks as text such as "[b,d] [e,c,a]". The order of the blocks and of the cards within
// them is kept, so one string comparison checks grouping and order together.
QString layout(const QList<QList<ScanRepresentationWidget *>> &blocks)
{
    QStringList b;
    for (const auto &block : blocks) {
        b << "[" + names(block) + "]";
    }
    return b.join(' ');
}

// Permission bits of a file, for example 0600 for read and write by the owner alone. A failed stat
// gives -1, which no real mode can equal.
int fileMode(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// A file that cannot be opened gives a null document. Lookups in it return null elements and empty
// texts, so a test fails at its expectations and does not crash.
QDomDocument readXml(const QString &path)
{
    QFile f(path);
    QDomDocument doc;
    if (f.open(QIODevice::ReadOnly)) {
        doc.setContent(&f);
    }
    return doc;
}

// Reads the "File" children of one list directly below the root, in document order. If the list is
// missing, the first lookup is already null and the result is empty.
QStringList fileTexts(const QDomDocument &doc, const char *list)
{
    QStringList texts;
    const QDomElement parent = doc.documentElement().firstChildElement(list);
    for (QDomElement f = parent.firstChildElement("File"); !f.isNull(); f = f.nextSiblingElement("File")) {
        texts << f.text();
    }
    return texts;
}

// Two PTX scans, 3 x 2 with one cell without return and 4 x 2: five and
// eight points.
QByteArray twoScanPtx()
{
    QByteArray text;
    const int sizes[2][2] = {{3, 2}, {4, 2}};
    // Runs on over both scans while k starts again, so the second scan begins at n = 6 with x =
    // 1.56 and repeats no x of the first.
    int n = 0;
    for (int s = 0; s < 2; ++s) {
        const int cols = sizes[s][0];
        const int rows = sizes[s][1];
        text += QByteArray::number(cols) + "\n" + QByteArray::number(rows) + "\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n";
        // PTX keeps the translation in the last row of the matrix. The 14 of the second scan is
        // therefore read back at row 0, column 3 once the reader has turned it into a motion.
        text += s == 0 ? "1 0 0 0\n0 1 0 0\n0 0 1 0\n10 20 30 1\n" : "1 0 0 0\n0 1 0 0\n0 0 1 0\n14 20 30 1\n";
        for (int k = 0; k < cols * rows; ++k, ++n) {
            // Zero coordinates mark a cell without return. The line has to be written all the
            // same, since the header promises 3 * 2 = 6 cells; five of them are points. The
            // continue still advances k and n.
            if (s == 0 && k == 4) {
                text += "0 0 0 0.5\n";
                continue;
            }
            text += QByteArray::number(1.5 + 0.01 * n, 'f', 4) + " " + QByteArray::number(-2.0 + 0.02 * k, 'f', 4) +
                    " " + QByteArray::number(0.25 * (k % 5), 'f', 4) + " 0.5\n";
        }
    }
    return text;
}

class MVCImportHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = kvtest::makeTempDir(QStringLiteral("mvcimport"));
        // A fixed restriction and a fixed amount of free memory keep the number of converters, and
        // with it the blocks and job files, independent of the machine that runs the tests.
        ConfigFileHandler::getInstance()->setLong(QStringLiteral("Import_ZRDConvertRestriction"), 48);
        processmem::setAvailableMemoryOverride(64 * GiB);
    }
    void TearDown() override
    {
        // The memory override, the answerer and the open project outlive the fixture object, so
        // they are reset here and do not reach the next test.
        processmem::setAvailableMemoryOverride(-1);
        ModalAnswer::setAnswerer({});
        kvtest::releaseProject();
    }

    // A project index "Site.zrdx" in dir/Site_PointClouds, given to the
    // project manager.
    std::shared_ptr<zrd::ZRDx> makeProjectIndex()
    {
        // cloud is set only here, so a test has to call this method before it builds paths from
        // it. The index exists twice afterwards, as a saved file and as the object held by the
        // project manager, and tests can check either.
        cloud = dir + "/Site_PointClouds";
        QDir().mkpath(cloud);
        auto index = std::make_shared<zrd::ZRDx>();
        index->create(cloud + "/Site.zrdx");
        EXPECT_TRUE(index->saveZRDxXMLFile(cloud + "/Site.zrdx"));
        ProjectManager::getInstance()->setScanIndex(index);
        return index;
    }

    // Polls until the run has ended, waiting for the converters between
    // polls; at most a number of rounds.
    void runToEnd(MVCImportHelper &helper, QSignalSpy &finished)
    {
        // The state check is called directly, so no timer or event loop is needed. A poll may
        // start a failed converter again, which is why the processes are fetched anew in each
        // round. Running out of rounds is not reported here; callers must check finished
        // themselves.
        for (int round = 0; round < 20 && finished.isEmpty(); ++round) {
            for (QProcess *p : helper.getConverterProcesses()) {
                p->waitForFinished(60000);
            }
            helper.onCheckQVXMLState();
        }
    }

    QString dir;
    QString cloud;
};

} // namespace

TEST_F(MVCImportHelperTest, ConvertersFitProcessorsMemoryAndLimits)
{
    // The expected count is the smallest of half the processors, the scans that fit into memory,
    // the plug-in limit, the restriction and the number of scans, but at least 1. In the first
    // case half of 16 processors would allow 8, but 10 GiB are about 10.7 GB and hold only three
    // scans of 2.8 GB.
    const struct {
        const char *what;
        int processors;
        qint64 freeMemory;
        qint64 rows, cols;
        int scans;
        int restriction;
        int pluginLimit;
        int expected;
    } cases[] = {
        {"memory bounds: 10 GiB for 2.8 GB scans", 16, 10 * GiB, 5000, 10000, 20, 48, 256, 3},
        {"no grid size, 8 GiB", 16, 8 * GiB, 0, 0, 20, 48, 256, 2},
        {"no grid size, 4 GiB", 16, 4 * GiB, 0, 0, 20, 48, 256, 1},
        {"plug-in limit 1", 64, 512 * GiB, 10, 10, 20, 48, 1, 1},
        {"half the processors", 6, 512 * GiB, 10, 10, 20, 48, 256, 3},
        {"one processor still converts", 1, 512 * GiB, 10, 10, 20, 48, 256, 1},
        {"configuration restriction", 64, 512 * GiB, 10, 10, 20, 2, 256, 2},
        {"fewer scans than converters", 64, 512 * GiB, 10, 10, 2, 48, 256, 2},
        {"too little memory for one scan", 16, GiB, 5000, 10000, 20, 48, 256, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MVCImportHelper helper;
        // A tiny scan beside the one of the case: the memory estimate has to follow the larger of
        // the two, or the first case would not be held to 3.
        helper.rowCounts[0] = 10;
        helper.colCounts[0] = 10;
        helper.rowCounts[1] = c.rows;
        helper.colCounts[1] = c.cols;
        // Clears the tiny scan's rows too, so that no scan has a known grid and the estimate must
        // do without one.
        if (c.rows == 0) {
            helper.rowCounts[0] = 0;
        }
        helper.maxParallelImports = c.pluginLimit;
        processmem::setAvailableMemoryOverride(c.freeMemory);
        ConfigFileHandler::getInstance()->setLong(QStringLiteral("Import_ZRDConvertRestriction"), c.restriction);
        EXPECT_EQ(helper.determineNumProcessors(c.scans, c.processors), c.expected);
    }
}

TEST_F(MVCImportHelperTest, BlocksKeepTypesAndWorkspacesApartAndSplitToTheProcessors)
{
    MVCImportHelper helper;
    helper.projectScanSources = QStringList{dir + "/P/Site.zrdx"};
    helper.maxParallelImports = 256;

    CardSet five;
    for (const char *n : {"a", "b", "c", "d", "e"}) {
        five.add(n);
    }
    five.add("old", 2, "/in/a.ptx", 0, ElementScan::REG_REGISTERED);
    // Set by hand because subDevideScans is called without startImport. The card "old" is
    // registered already, so it is not counted and must not turn up in a block.
    helper.numScansToImport = 5;
    const struct {
        int processors;
        const char *blocks;
    } splits[] = {{2, "[a,b,c,d,e]"}, {4, "[b,d] [e,c,a]"}, {6, "[b,d] [c] [a,e]"}, {20, "[b] [c] [a] [d] [e]"}};
    for (const auto &s : splits) {
        SCOPED_TRACE(s.processors);
        // Half the processors become converters: 4 give two blocks and 6 give three. With 20 there
        // would be ten, but five scans fill only five blocks.
        helper.setProcessorCount(s.processors);
        EXPECT_EQ(layout(helper.subDevideScans(five.list)), s.blocks);
    }
    // Scans to import get their container and preview beside the index; the
    // imported one is left alone.
    EXPECT_EQ(five.list[0]->scanElement->getOutputFile(), dir + "/P/a.zrd");
    EXPECT_EQ(five.list[0]->scanElement->getPreviewFile(), dir + "/P/Previews/a.png");
    EXPECT_TRUE(five.list[5]->scanElement->getOutputFile().isEmpty());

    // Types and workspaces: two ".fws" files stay apart even with one
    // converter, as do two ".rcp" files; PTX scans of another type share a
    // block of their own.
    CardSet mixed;
    mixed.add("w1", 5, "/in/one.fws", 0);
    mixed.add("w2", 5, "/in/two.fws", 0);
    mixed.add("p1", 2, "/in/x.ptx", 0);
    // Shares its workspace file with w1 although other cards lie between them, so cards are
    // grouped by file and not by their place in the list.
    mixed.add("w3", 5, "/in/one.fws", 1);
    mixed.add("r1", 7, "/in/a.rcp", 0);
    mixed.add("r2", 7, "/in/b.rcp", 0);
    helper.numScansToImport = 6;
    // One processor limits the converters to one, yet five blocks are expected: the number of
    // blocks can exceed the number of converters.
    helper.setProcessorCount(1);
    EXPECT_EQ(layout(helper.subDevideScans(mixed.list)), "[w1,w3] [p1] [r1] [w2] [r2]");
}

TEST_F(MVCImportHelperTest, ContainerNamesStayInsideTheFolder)
{
    const struct {
        const char *name;
        const char *safe;
    } cases[] = {
        {"Scan 1", "Scan 1"},   {"a/b", "a_b"},     {"..\\x", "__x"},   {"../../etc", "____etc"},
        {"C:name", "C_name"},   {"tab\there", "tab_here"}, {"", "_"},        {".", "_"},
        {"Été", "Été"},
    };
    // A separator, a colon or a tab becomes one underscore, and so does a pair of dots.
    // "../../etc" therefore turns into four underscores and "etc". An empty name still gives "_",
    // so there is something to put before the file suffix.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MVCImportHelper::safeFileName(QString::fromUtf8(c.name)), QString::fromUtf8(c.safe));
    }
}

TEST_F(MVCImportHelperTest, VendorLibrariesRefusePathsTheyCannotOpen)
{
    const QString accent = QString::fromUtf8("/scans/é.3dd");
    const QString cyrillic = QString::fromUtf8("/scans/ж.3dd");
    // The two letters tell encodings apart: é exists in Latin-1 and ж does not. Type 4 takes the
    // first only, types 8, 13, 16 and 17 refuse even that one, and type 2 takes both kinds of
    // path.
    const struct {
        int type;
        QString path;
        bool accepted;
    } cases[] = {
        {4, accent, true},   {4, cyrillic, false}, {4, "/scans/a.3dd", true}, {8, accent, false},
        {13, accent, false}, {16, accent, false},  {17, accent, false},       {17, "/scans/a", true},
        {2, cyrillic, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(c.type).arg(c.path).toStdString());
        EXPECT_EQ(MVCImportHelper::pathAccepted(c.type, c.path), c.accepted);
    }
}

TEST_F(MVCImportHelperTest, DeterminationKnowsEachScansFileAndPosition)
{
    auto plugins = ScanReaderPlugInManager::getInstance();
    plugins->unloadPlugins();
    ASSERT_TRUE(plugins->loadPlugins(QStringLiteral(KV_GUI_SCAN_PLUGIN_DIR)));
    const QString first = dir + QString::fromUtf8("/é-first.ptx");
    const QString second = dir + "/second.ptx";
    kvtest::writeFileText(first, twoScanPtx());
    kvtest::writeFileText(second, twoScanPtx());

    MVCImportHelper helper;
    QStringList files{first, second};
    kvtest::Answering answers([](QDialog &d) { d.accept(); });
    ASSERT_TRUE(helper.setUpScans(files));
    EXPECT_EQ(answers.runs, 0);
    EXPECT_EQ(helper.inputFiles, files);
    // Positions run on over all files, while the index within a file starts at 0 again for each.
    // Position 2 is thus scan 0 of the second file.
    EXPECT_EQ(helper.scanList, (QList<qint64>{0, 1, 2, 3}));
    EXPECT_EQ(helper.scanFiles.values(), (QList<QString>{first, first, second, second}));
    EXPECT_EQ(helper.scanFileIndices.values(), (QList<int>{0, 1, 0, 1}));
    EXPECT_EQ(helper.rowCounts.values(), (QList<qint64>{2, 2, 2, 2}));
    EXPECT_EQ(helper.colCounts.values(), (QList<qint64>{3, 4, 3, 4}));
    ASSERT_EQ(helper.scanMotions[1].rows, 4);
    EXPECT_DOUBLE_EQ(cv::Mat_<double>(helper.scanMotions[1])(0, 3), 14.0);
    // scanPositions is the inverse of scanNames. That works only if the names are distinct, even
    // though both files have the same content.
    for (qint64 p = 0; p < 4; ++p) {
        EXPECT_EQ(helper.scanPositions.value(helper.scanNames[p]), p);
    }

    // The open project's own index is refused without a message, and the
    // scans found before stay.
    makeProjectIndex();
    QStringList own{cloud + "/Site.zrdx"};
    EXPECT_FALSE(helper.setUpScans(own));
    EXPECT_EQ(answers.runs, 0);
    EXPECT_EQ(helper.scanList.size(), 4);
    // The scan source goes before the plug-ins, because an object whose code lies in an unloaded
    // library can no longer be used or destroyed.
    LayoutTask::instance()->releaseScanSource();
    plugins->unloadPlugins();
}

// Three blocks of a project index Site.zrdx, converted by a stand-in that
// waits until it is killed: partial indexes and owner-only job files, three
// converters started by the first poll; stopping removes the partial
// indexes with the containers they list and emits nothing.
TEST_F(MVCImportHelperTest, JobsOfThreeBlocksAndTheirStop)
{
    makeProjectIndex();
    const QString hang = dir + "/hang.ptx";
    kvtest::writeFileText(hang, twoScanPtx());
    // A container of the project that has nothing to do with the run.
    kvtest::writeFileText(cloud + "/Kept.zrd", "kept");

    MVCImportHelper helper;
    helper.setConverterProgram(QStringLiteral(KV_GUI_STANDIN_CONVERTER));
    helper.projectScanSources = QStringList{cloud + "/Site.zrdx"};
    helper.importOptions = std::make_shared<ImportHelper>();
    helper.importOptions->scanSourceProperties->insert(QStringLiteral("ssp_zrdEncrPWD"), QStringLiteral("pw-4-test"));
    // Half of 6 gives three converters, so the five scans are spread over three blocks.
    helper.setProcessorCount(6);
    CardSet cards;
    for (int i = 0; i < 5; ++i) {
        cards.add(QStringLiteral("S%1").arg(i), 2, hang, i);
    }
    QSignalSpy finished(&helper, &MVCImportHelper::finished);
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    ASSERT_TRUE(helper.startImport(cards.list));

    ASSERT_EQ(helper.getBlockIndexFiles(),
              (QStringList{cloud + "/0_Site.zrdx", cloud + "/1_Site.zrdx", cloud + "/2_Site.zrdx"}));
    ASSERT_EQ(helper.getJobFiles().size(), 3);
    EXPECT_EQ(helper.getStartCounts(), (QList<int>{1, 1, 1}));
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(QFileInfo(helper.getBlockIndexFiles()[n]).isFile());
        const QString job = helper.getJobFiles()[n];
        EXPECT_EQ(QFileInfo(job).fileName(), QStringLiteral("%1_Site.zrdx.qvxml").arg(n));
        // The job files hold the password: never beside the scans.
        EXPECT_NE(QFileInfo(job).absolutePath(), cloud);
        EXPECT_EQ(fileMode(job), 0600);
        // xmllint checks that the job is well-formed. QProcess::execute returns a negative value
        // if the program cannot be started, so the test also fails where xmllint is not installed.
        EXPECT_EQ(QProcess::execute("xmllint", {"--noout", job}), 0);
        const QDomDocument doc = readXml(job);
        EXPECT_EQ(doc.doctype().name(), "QVZRDXFile");
        EXPECT_EQ(doc.documentElement().firstChildElement("ExitStatus").text(), "6");
        EXPECT_TRUE(doc.documentElement().firstChildElement("scanproperties").hasAttribute("ssp_zrdEncrPWD"));
        EXPECT_EQ(helper.getConverterProcesses()[n]->state(), QProcess::Running);
        // The message is expected at the very first start as well, since the start counts are
        // still 1.
        EXPECT_TRUE(log.contains(QStringLiteral("#: 1 Try to restart processor: %1").arg(n)));
        // Command lines can be read in the system's process list, so the password may be in the
        // job file but not among the arguments.
        EXPECT_FALSE(helper.getConverterCommands()[n].contains("pw-4-test"));
    }
    // Blocks [S1,S3] [S2] [S0,S4]: the third job lists its scans in block
    // order, each with its container and its position in the file.
    const QDomDocument third = readXml(helper.getJobFiles()[2]);
    // The three lists run in parallel: the first input, output and index describe S0, the second
    // ones S4. The file is therefore named once per scan, and each index is followed by a blank.
    EXPECT_EQ(fileTexts(third, "InputFiles"), (QStringList{hang, hang}));
    EXPECT_EQ(fileTexts(third, "OutputFiles"), (QStringList{cloud + "/S0.zrd", cloud + "/S4.zrd"}));
    EXPECT_EQ(third.documentElement().firstChildElement("ScanIndices").text(), "0 4 ");

    // What a converter had written when it was stopped: a partial index
    // listing a container, and a container not listed yet.
    zrd::ZRDx partial;
    // Saved under the name of the second block's index, this replaces the one that startImport
    // wrote.
    partial.create(cloud + "/1_Site.zrdx");
    QDomElement scan = partial.getScanElement(0);
    QDomElement path = scan.ownerDocument().createElement("FilePath");
    path.appendChild(scan.ownerDocument().createTextNode("S2.zrd"));
    path.setAttribute("relative", "true");
    // QDomElement is a handle on a shared node, so appending to scan changes partial itself and
    // the entry is part of what is saved next.
    scan.appendChild(path);
    ASSERT_TRUE(partial.saveZRDxXMLFile(cloud + "/1_Site.zrdx"));
    kvtest::writeFileText(cloud + "/S2.zrd", "listed");
    // S4 is an output of the third block, so stopping has to remove its container although no
    // index lists it. Kept.zrd belongs to no block and must stay.
    kvtest::writeFileText(cloud + "/S4.zrd", "unlisted");
    // Copied beforehand, because stopImport empties the helper's own list and the paths are still
    // needed to check that the files are gone.
    const QStringList jobs = helper.getJobFiles();

    EXPECT_TRUE(helper.stopImport());
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(helper.getBlockIndexFiles().isEmpty());
    EXPECT_TRUE(helper.getJobFiles().isEmpty());
    EXPECT_TRUE(helper.getConverterProcesses().isEmpty());
    // (The stand-in leaves notes of its starts beside the partial indexes.)
    EXPECT_EQ(QDir(cloud).entryList({"*.zrd", "*.zrdx", ".*.part"}, QDir::Files | QDir::Hidden),
              (QStringList{"Kept.zrd", "Site.zrdx"}));
    for (const QString &job : jobs) {
        EXPECT_FALSE(QFileInfo::exists(job));
    }
}

TEST_F(MVCImportHelperTest, FailedConvertersEndTheRunWithCodeTwo)
{
    makeProjectIndex();
    const struct {
        const char *stub;
        const char *what;
    } cases[] = {{"crash", "crashes at every start"}, {"fail", "reports failure at every start"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString input = dir + "/" + c.stub + ".ptx";
        kvtest::writeFileText(input, twoScanPtx());
        MVCImportHelper helper;
        helper.setConverterProgram(QStringLiteral(KV_GUI_STANDIN_CONVERTER));
        helper.projectScanSources = QStringList{cloud + "/Site.zrdx"};
        helper.setProcessorCount(2);
        CardSet cards;
        cards.add("A", 2, input, 0);
        QSignalSpy finished(&helper, &MVCImportHelper::finished);
        ASSERT_TRUE(helper.startImport(cards.list));
        const QStringList jobs = helper.getJobFiles();
        runToEnd(helper, finished);
        ASSERT_EQ(finished.size(), 1);
        EXPECT_EQ(finished.first().first().toInt(), 2);
        // Two restarts follow the first failure. Only after the third start has failed too does
        // the run end with code 2, in the same way for a crash and for a reported failure.
        EXPECT_EQ(helper.getStartCounts(), (QList<int>{3}));
        // The job file goes at once; the partial index waits for stopImport.
        EXPECT_FALSE(QFileInfo::exists(jobs.first()));
        EXPECT_TRUE(QFileInfo::exists(cloud + "/0_Site.zrdx"));
        // A poll after the end must not emit finished a second time.
        helper.onCheckQVXMLState();
        EXPECT_EQ(finished.size(), 1);
        helper.stopImport();
        EXPECT_FALSE(QFileInfo::exists(cloud + "/0_Site.zrdx"));
    }
}

TEST_F(MVCImportHelperTest, ImportWithoutScansToImportIsRefused)
{
    makeProjectIndex();
    MVCImportHelper helper;
    helper.setConverterProgram(QStringLiteral(KV_GUI_STANDIN_CONVERTER));
    CardSet cards;
    cards.add("done", 2, dir + "/ok.ptx", 0, ElementScan::REG_REGISTERED);
    QSignalSpy finished(&helper, &MVCImportHelper::finished);
    EXPECT_FALSE(helper.startImport(cards.list)); // no project scan sources
    helper.projectScanSources = QStringList{cloud + "/Site.zrdx"};
    // With a project source set, the refusal now comes from the card: its scan is registered, so
    // nothing is left to convert.
    EXPECT_FALSE(helper.startImport(cards.list));
    EXPECT_TRUE(helper.getBlockIndexFiles().isEmpty());
    EXPECT_TRUE(finished.isEmpty());
    // Without a name filter, a partial index or other visible file left in the folder by a refused
    // start would show up here.
    EXPECT_EQ(QDir(cloud).entryList(QDir::Files), QStringList{"Site.zrdx"});
}

TEST_F(MVCImportHelperTest, ProgressCountsContainersUpToTheScansToImport)
{
    MVCImportHelper helper;
    helper.numScansToImport = 8;
    QString text;
    float progress = 0;
    float maximum = 0;
    helper.onFileAdded(dir + "/S1.zrd");
    helper.getStatus(text, progress, maximum);
    EXPECT_EQ(text, "Scan 1 of 8 - Remaining time --");
    helper.onFileAdded(dir + "/0_Site.zrdx");
    helper.onFileAdded(dir + "/Previews/S1.png");
    // Nine more containers bring the count to ten. The suffix is compared without regard to case,
    // while the index and the preview added before do not count.
    for (int i = 2; i <= 10; ++i) {
        helper.onFileAdded(dir + QStringLiteral("/S%1.ZRD").arg(i));
    }
    helper.getStatus(text, progress, maximum);
    EXPECT_TRUE(text.startsWith("Scan 8 of 8 - Remaining time ")) << text.toStdString();
    // Only the text is held at the number of scans. The progress value stays at the raw count of
    // 10 and so lies above the maximum of 8.
    EXPECT_EQ(progress, 10.0f);
    EXPECT_EQ(maximum, 8.0f);
}

// The real converter and the PTX reader: the two scans of one file in two
// blocks each come back as their own container, merged into the project.
TEST_F(MVCImportHelperTest, RealConverterSplitsOneFileOverTwoBlocks)
{
    auto plugins = ScanReaderPlugInManager::getInstance();
    plugins->unloadPlugins();
    ASSERT_TRUE(plugins->loadPlugins(QStringLiteral(KV_GUI_SCAN_PLUGIN_DIR)));
    std::shared_ptr<zrd::ZRDx> index = makeProjectIndex();
    const QString ptx = dir + "/room.ptx";
    kvtest::writeFileText(ptx, twoScanPtx());

    MVCImportHelper helper;
    QStringList files{ptx};
    ASSERT_TRUE(helper.setUpScans(files));
    // The PTX reader allows one converter; two blocks are wanted here.
    helper.maxParallelImports = 2;
    CardSet cards;
    for (qint64 p : helper.scanList) {
        cards.add(helper.scanNames[p], 2, helper.scanFiles[p], helper.scanFileIndices[p]);
    }
    helper.setConverterProgram(QStringLiteral(KV_GUI_ZRDCONVERTER_BIN));
    helper.projectScanSources = QStringList{cloud + "/Site.zrdx"};
    helper.importOptions = std::make_shared<ImportHelper>();
    helper.setProcessorCount(4);
    QSignalSpy finished(&helper, &MVCImportHelper::finished);
    ASSERT_TRUE(helper.startImport(cards.list));
    ASSERT_EQ(helper.getJobFiles().size(), 2);
    runToEnd(helper, finished);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.first().first().toInt(), 0);

    // Read from disk into a new object, so that the saved file is checked apart from the index in
    // memory, which is compared further down.
    zrd::ZRDx saved;
    ASSERT_TRUE(saved.readZRDxXMLFile(cloud + "/Site.zrdx"));
    ASSERT_EQ(saved.getScanIDs().size(), 2);
    // Keyed by scan name, so the check does not depend on the order in which the blocks were
    // merged or on the ids they received.
    QMap<QString, qint64> points;
    for (qint64 id : saved.getScanIDs()) {
        points[saved.getScanName(id)] = saved.getPointCount(id);
        EXPECT_EQ(QFileInfo(saved.getScanFilePath(id)).fileName(), saved.getScanName(id) + ".zrd");
        EXPECT_TRUE(QFileInfo::exists(saved.getScanFilePath(id)));
    }
    // The first scan has six cells, but the one without return gives no point.
    EXPECT_EQ(points.value(helper.scanNames[0]), 5);
    EXPECT_EQ(points.value(helper.scanNames[1]), 8);
    EXPECT_EQ(index->getScanIDs().size(), 2);
    // Only the project's index and the two containers stay.
    EXPECT_EQ(QDir(cloud).entryList({"*.zrdx", "*.qvxml"}, QDir::Files), QStringList{"Site.zrdx"});
    LayoutTask::instance()->releaseScanSource();
    plugins->unloadPlugins();
}

TEST_F(MVCImportHelperTest, MergeOfAnIndexNamedLikeTheProjectsIsRefused)
{
    makeProjectIndex();
    const QString other = kvtest::makeTempDir("other");
    zrd::ZRDx foreign;
    // The same file name in a different folder: the refusal goes by the name and not by the full
    // path.
    foreign.create(other + "/Site.zrdx");
    ASSERT_TRUE(foreign.saveZRDxXMLFile(other + "/Site.zrdx"));
    MVCImportHelper helper;
    helper.inputFiles = QStringList{other + "/Site.zrdx"};
    QSignalSpy finished(&helper, &MVCImportHelper::finished);
    kvtest::Answering answers([](QDialog &d) { d.accept(); });
    EXPECT_FALSE(helper.startImportMergeZRDx({}));
    EXPECT_EQ(answers.runs, 1);
    EXPECT_TRUE(answers.last.text.contains("same name"));
    // A refused merge still emits finished, here with code 1, whereas a refused startImport emits
    // nothing.
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.first().first().toInt(), 1);

    // Not an index at all: failure.
    helper.inputFiles = QStringList{other + "/scan.ptx"};
    EXPECT_FALSE(helper.startImportMergeZRDx({}));
    // The second refusal adds a signal of its own, so the last one is read; its code 2 sets it
    // apart from the name clash.
    EXPECT_EQ(finished.last().first().toInt(), 2);
}

} // namespace kvt_import_MVCImportHelperTest
