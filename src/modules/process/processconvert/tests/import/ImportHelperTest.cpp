/*
 * Checks ImportHelper before any converter starts: its initial state, how setUpScans treats lists
 * it cannot use, and how determineNumProcessors picks the number of converters. That number
 * depends on the grid sizes, scan list, first input file, origin flag and limit held in the
 * helper, and on the processors and memory passed in, so the results do not depend on the machine.
 */
#include "import/ImportHelper.h"

#include "LogCapture.h"
#include "TestEnv.h"
#include "source/ScanSourceProperties.h"
#include "task/LayoutTask.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace kvt_import_ImportHelperTest {

// Set-up of the scan list and the converter count.

TEST(ImportHelperTest, AFreshHelper)
{
    ImportHelper helper;
    EXPECT_EQ(helper.maxParallelImports, 256);
    EXPECT_TRUE(helper.originAvailable);
    EXPECT_EQ(helper.scanSourceType, 0);
    EXPECT_FALSE(helper.isImporting());
    ASSERT_NE(helper.scanSourceProperties, nullptr);
    EXPECT_TRUE(helper.scanSourceProperties->contains(QStringLiteral("ssp_maxerror")));
    // Preset to values a fresh helper does not report, so the checks show that getStatus writes
    // all three.
    QString text = QStringLiteral("x");
    float progress = -1, maximum = -1;
    helper.getStatus(text, progress, maximum);
    EXPECT_EQ(text, QString());
    EXPECT_EQ(progress, 0.0f);
    EXPECT_EQ(maximum, 0.0f);
}

// A refused call must leave neither a changed scan list or position map nor a running layout task.
TEST(ImportHelperTest, SetUpScansRefusesAnEmptyListAndKeepsTheScanList)
{
    ImportHelper helper;
    helper.scanList = {0, 1};
    helper.scanPositions.insert(QStringLiteral("a"), 0);
    QStringList files;
    EXPECT_FALSE(helper.setUpScans(files));
    EXPECT_FALSE(LayoutTask::instance()->isRunning());
    EXPECT_EQ(helper.scanList, (QList<qint64>{0, 1}));
    EXPECT_EQ(helper.scanPositions.size(), 1);
}

// The suffix belongs to no reader, so the call fails, and the scan already listed stays.
TEST(ImportHelperTest, SetUpScansWithoutReaderFailsQuietly)
{
    ImportHelper helper;
    helper.scanList = {3};
    QStringList files{kvtest::makeTempDir() + QStringLiteral("/scan.nosuchreader")};
    EXPECT_FALSE(helper.setUpScans(files));
    EXPECT_EQ(helper.scanList, (QList<qint64>{3}));
}

namespace {

struct CountCase
{
    const char *name;
    QList<QPair<qint64, qint64>> grids; // rows, cols by position
    int scans;
    const char *firstFile;
    // Value for originAvailable; false brings the count down to one converter.
    bool origin;
    int processors;
    qint64 memory;
    // Value for maxParallelImports; 0 still yields one converter.
    int limit;
    int expected;
};

} // namespace

TEST(ImportHelperTest, ConverterCountTable)
{
    const QList<QPair<qint64, qint64>> three{{100, 200}, {50, 50}, {300, 10}};
    const qint64 est = 560000; // 100 x 200 x 28
    // Bytes assumed for each scan when no grid size is known. This figure is not doubled for e57
    // or rcp.
    const qint64 fallback = 2122317824;
    // So large that memory does not decide the count.
    const qint64 plenty = qint64(1) << 45;
    // The smallest bound wins: 16 processors allow 8 converters, 5 scans cut that to 5, and a
    // limit of 3 to 3. For e57 and rcp the grid estimate doubles, so 6 * est holds 3 scans and one
    // byte less holds 2. An empty list gives 0, except for ptx, which gives 1 regardless.
    const CountCase cases[] = {
        // The largest grid sets the estimate: memory for exactly 3 of them.
        {"estimate 3", three, 20, "/s/a.fls", true, 16, 3 * est, 48, 3},
        {"estimate 2", three, 20, "/s/a.fls", true, 16, 3 * est - 1, 48, 2},
        {"fallback 2", {}, 20, "/s/a.fls", true, 16, 2 * fallback, 48, 2},
        {"fallback 1", {}, 20, "/s/a.fls", true, 16, 2 * fallback - 1, 48, 1},
        {"fallback, no doubling for e57", {}, 20, "/s/a.e57", true, 16, 2 * fallback, 48, 2},
        {"fallback, no doubling for rcp", {}, 20, "/s/a.rcp", true, 16, 2 * fallback, 48, 2},
        {"E57 in capitals doubles", three, 20, "/s/A.E57", true, 16, 6 * est, 48, 3},
        {"E57 doubled, one short", three, 20, "/s/A.E57", true, 16, 6 * est - 1, 48, 2},
        {"rcp doubles", three, 20, "/s/a.rcp", true, 16, 4 * est, 48, 2},
        {"16 processors, 20 scans", three, 20, "/s/a.fls", true, 16, plenty, 48, 8},
        {"16 processors, 5 scans", three, 5, "/s/a.fls", true, 16, plenty, 48, 5},
        {"limit 0", three, 20, "/s/a.fls", true, 16, plenty, 0, 1},
        {"limit 3", three, 20, "/s/a.fls", true, 16, plenty, 3, 3},
        {"one processor", three, 20, "/s/a.fls", true, 1, plenty, 48, 1},
        {"ptx", three, 20, "/s/a.PTX", true, 16, plenty, 48, 1},
        {"no origin", three, 20, "/s/a.fls", false, 16, plenty, 48, 1},
        {"no memory", three, 20, "/s/a.fls", true, 16, 0, 48, 1},
        {"empty list", three, 0, "/s/a.fls", true, 16, plenty, 48, 0},
        {"empty list, ptx", three, 0, "/s/a.ptx", true, 16, plenty, 48, 1},
    };
    for (const CountCase &c : cases) {
        SCOPED_TRACE(c.name);
        ImportHelper helper;
        for (int i = 0; i < c.grids.size(); ++i) {
            helper.rowCounts[i] = c.grids[i].first;
            helper.colCounts[i] = c.grids[i].second;
        }
        for (int i = 0; i < c.scans; ++i) {
            helper.scanList.append(i);
        }
        helper.scanInputFiles = QStringList{QString::fromLatin1(c.firstFile)};
        helper.originAvailable = c.origin;
        helper.maxParallelImports = c.limit;
        EXPECT_EQ(helper.determineNumProcessors(c.processors, c.memory), c.expected);
    }
}

// The larger grid needs 5000 * 10000 * 28 = 1,400,000,000 bytes, which is 1335 MB when divided by
// 1024 * 1024 and cut to a whole number.
TEST(ImportHelperTest, ConverterCountLogsTheEstimate)
{
    ImportHelper helper;
    helper.scanList = {0, 1};
    helper.scanInputFiles = QStringList{QStringLiteral("/s/a.fls")};
    // A row entry without its column entry counts as 0 and is completed.
    helper.rowCounts[0] = 5000;
    helper.colCounts[0] = 10000;
    helper.rowCounts[1] = 7;
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    EXPECT_EQ(helper.determineNumProcessors(4, qint64(1) << 40), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("Minimum Mem required per scan: 1335 MB"))) << log.text().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Processors: 4")));
    // The default of -1 would show a missing key, so 0 proves that the call added the entry.
    EXPECT_EQ(helper.colCounts.value(1, -1), 0);
}

} // namespace kvt_import_ImportHelperTest
