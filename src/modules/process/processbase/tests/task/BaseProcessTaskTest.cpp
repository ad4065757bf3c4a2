/*
 * Drives the task classes through real runs: picking a scan source by file suffix, cleaning up
 * after a run or a stop, handing out one instance per class, importing scans and checking whether
 * a merge fits in memory. Most tests fill in a task (element, scan source, status links), run it
 * or call cleanTask, and then check the error code and what was let go. Error code 64 stands for a
 * good end and 16 for a stopped one. The objects from instance(), the reader plug-in manager, the
 * configuration and the memory override outlive a single test, so tests first set the state they
 * depend on, and some put it back at the end.
 */
#include "task/BaseProcessTask.h"
#include "task/CleanTask.h"
#include "task/CloudExportTask.h"
#include "task/LayoutTask.h"
#include "task/MergerTask.h"
#include "task/MeshTask.h"
#include "task/VolumeTask.h"
#include "task/WebTask.h"

#include "cache/CImgCache.h"
#include "cache/CImgCacheFactory.h"
#include "cache/MatTile.h"
#include "elements/Element.h"
#include "elements/ElementProcessable.h"
#include "layout/KvoFileHandler.h"
#include "memory/AvailableMemory.h"
#include "reader/ScanReaderPlugInManager.h"
#include "reader/ScanSource.h"
#include "source/ScanSourceProperties.h"

#include "FileFaults.h"
#include "LogCapture.h"
#include "TestEnv.h"
#include "config/ConfigFileHandler.h"
#include "block/ScanLineBlock.h"
#include "parallel/ParallelRun.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <thread>

namespace kvt_task_BaseProcessTaskTest {

// The namespace is inline so that the tests can use these names unqualified; the block of the same
// name further down adds to it.
inline namespace local {

// A processable element whose clean-up succeeds or fails on request.
class ProcessableElement : public Element, public ElementProcessable
{
public:
    // What cleanProcessed returns; false leads CleanTask to error code 65536.
    bool cleanResult = true;
    // Counts the calls, so a test can tell "cleaned once" from "merely released".
    int cleanCalls = 0;
    bool cleanProcessed() override
    {
        ++cleanCalls;
        return cleanResult;
    }
};

// A task class of the test's own, to reach the base's operations directly.
class ProbeTask : public BaseProcessTask
{
public:
    // Gives a new object per call, unlike instance() of the real task classes, so nothing set on
    // it carries over to another test.
    static std::shared_ptr<ProbeTask> create() { return std::shared_ptr<ProbeTask>(new ProbeTask); }

protected:
    // The tests here call initScanSource and cleanTask directly on the test's thread; none of them
    // starts this task.
    void run() override { cleanTask(); }
};

// A bare end point for status links; tests look at its master and slave lists to see whether a
// task has unlinked itself.
class Adapter : public CStatusAdapter
{
};

// A failed ASSERT_TRUE leaves only this helper, not the calling test, and needs a void return
// type. The file is flushed and closed when it goes out of scope, so it can be read as soon as the
// call returns.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// False means the task was still running after 10 seconds. Callers assert on it, because error
// code and element are only meaningful once the run is over.
bool runAndWait(BaseProcessTask &task)
{
    task.start();
    return task.wait(10000);
}

// Loads the point-list reader plug-in ("ptl") for a test and unloads it after.
class TaskWithPluginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The manager is shared by the whole process, so plug-ins loaded earlier are dropped
        // first. Copying the one library into a fresh folder makes it the only reader these tests
        // can select.
        auto manager = ScanReaderPlugInManager::getInstance();
        manager->unloadPlugins();
        const QString folder = kvtest::makeTempDir(QStringLiteral("plugins"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KV_TEST_PLUGIN_DIR "/libPointListPlugin.so"),
                                folder + QStringLiteral("/libPointListPlugin.so")));
        ASSERT_TRUE(manager->loadPlugins(folder));
        dir = kvtest::makeTempDir(QStringLiteral("scans"));
    }
    void TearDown() override { ScanReaderPlugInManager::getInstance()->unloadPlugins(); }

    std::shared_ptr<ProcessableElement> elementWith(const QStringList &files)
    {
        auto element = std::make_shared<ProcessableElement>();
        element->setInputFiles(files);
        return element;
    }

    // A temporary folder for the scan files, made anew in SetUp for each test.
    QString dir;
};

} // namespace

TEST_F(TaskWithPluginTest, InitScanSourceSelectsThePlugInByTheLowerCaseSuffix)
{
    // The suffix is upper case on purpose: "PTL" has to find the reader registered for "ptl".
    const QString path = dir + QStringLiteral("/A.PTL");
    writeFile(path, "1 2 3\n4 5 6\n7 8 9\n10 11 12\n13 14 15\n");
    auto task = ProbeTask::create();
    task->setElement(elementWith({path}));
    auto properties = std::make_shared<ScanSourceProperties>();
    // The file has 5 points, so an X.cols of 2 in the first block comes from this block size and
    // not from the end of the file.
    properties->insert(QStringLiteral("ssp_xyzPointNumBlockSize"), 2);
    ASSERT_TRUE(task->initScanSource(properties));
    std::shared_ptr<ScanSource> source = task->getScanSource();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->getName(), QStringLiteral("PointList"));
    // The plug-in reads with the properties it was given.
    ASSERT_EQ(source->openFiles({path}), ScanSource::OPEN_OK);
    ASSERT_EQ(source->openScan(0), 0);
    auto block = std::make_shared<zrd::ScanLineBlock>();
    ASSERT_EQ(source->readBlock(0, block), 0);
    EXPECT_EQ(block->X.cols, 2);
}

// Covers an empty file list, a suffix no loaded plug-in handles, and an element that isn't
// processable. Each must give false, and the first two must also name their reason in the log.
TEST_F(TaskWithPluginTest, InitScanSourceFailures)
{
    auto task = ProbeTask::create();
    struct Case {
        QStringList files;
        const char *log;
    };
    const Case cases[] = {
        {{}, " No Scan Source input file"},
        {{QStringLiteral("/data/scan.abc")}, "No ScanSource found for (abc)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.log);
        // A successful call comes first so that the task holds a source; otherwise the null check
        // after the failure would prove nothing.
        task->setElement(elementWith({dir + QStringLiteral("/x.ptl")}));
        ASSERT_TRUE(task->initScanSource(std::make_shared<ScanSourceProperties>()));
        task->setElement(elementWith(c.files));
        kvtest::LogCapture log;
        EXPECT_FALSE(task->initScanSource(std::make_shared<ScanSourceProperties>()));
        EXPECT_EQ(task->getScanSource(), nullptr); // a source held before is dropped
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.log))) << log.text().toStdString();
    }
    // A plain Element has no ElementProcessable side and so can't supply input files.
    task->setElement(std::make_shared<Element>());
    EXPECT_FALSE(task->initScanSource(std::make_shared<ScanSourceProperties>()));
}

TEST(BaseProcessTaskTest, ThreadCountLeavesOneProcessor)
{
    auto task = ProbeTask::create();
    // With 8 usable processors 7 threads are expected; with 1 the lower bound keeps the count at 1
    // instead of 0.
    EXPECT_EQ(task->getNumThreads(), std::max(1, cv::usableProcessorCount() - 1));
}

TEST(BaseProcessTaskTest, CleanTaskAfterAStopReleasesEverythingButTheScanSource)
{
    auto task = ProbeTask::create();
    auto element = std::make_shared<ProcessableElement>();
    task->setElement(element);
    // Implements what ScanSource demands without doing any work; only the pointer's identity
    // matters in this test.
    struct NullSource : ScanSource {
        void setManager(std::shared_ptr<ScanReaderPlugInManager>) override {}
        bool isReader() override { return true; }
        void start() override {}
        QStringList getExtensions() override { return {}; }
        QString getName() override { return QStringLiteral("null"); }
    };
    auto scanSource = std::make_shared<NullSource>();
    task->setScanSource(scanSource);

    // An image cache only the task holds, with a swap file.
    auto config = ConfigFileHandler::getInstance();
    // Watches the cache without owning it, so expired() later shows that the task gave up the last
    // reference.
    std::weak_ptr<CImgCache> weakCache;
    QString swapFile;
    {
        // The settings must be in place before the factory makes the cache. The inner scope
        // matters too: cache and tile end with it, which leaves the task as the only owner.
        config->setBool(QStringLiteral("DynamicImageCache"), false);
        config->setLong(QStringLiteral("MaxImageCacheSize"), 1);
        auto cache = CImgCacheFactory::getInstance()->createCache();
        config->setBool(QStringLiteral("DynamicImageCache"), true);
        cache->setTileSize(0x2, QSize(4, 4));
        auto tile = cache->requestTile(0, 0, 0x2, CV_32FC1);
        swapFile = tile->getFileName();
        cache->freeTile(0, 0, 0x2);
        // Without this check, the file's absence after the clean-up could just mean it was never
        // written.
        ASSERT_TRUE(QFile::exists(swapFile));
        weakCache = cache;
        task->setImageCache(cache);
    }
    Adapter master, slave;
    // The task is linked in both directions, under a master and above a slave, so the clean-up has
    // to empty both of its lists as well as the lists at the far ends.
    task->addMaster(&master);
    CStatusAdapter::link(task.get(), &slave);
    task->setStatus(QStringLiteral("Load files"), 3, 10);

    // The pending stop request makes cleanTask take its interrupted path and report 16, which
    // counts as an error, instead of 64.
    task->setTryStop(true);
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    task->cleanTask();
    EXPECT_TRUE(log.contains(QStringLiteral("BaseProcessTask::cleanTask Interrupt Task")));
    EXPECT_EQ(task->getErrorCode(), 16u);
    EXPECT_TRUE(task->hasError());
    QString text;
    float progress, maximum;
    task->getStatus(text, progress, maximum);
    EXPECT_EQ(text, QString());
    EXPECT_FALSE(task->isTryStop());
    EXPECT_EQ(task->getElement(), nullptr);
    EXPECT_EQ(task->getImageCache(), nullptr);
    EXPECT_TRUE(weakCache.expired());
    EXPECT_FALSE(QFile::exists(swapFile));
    EXPECT_TRUE(task->getMasters().isEmpty());
    EXPECT_TRUE(task->getSlaves().isEmpty());
    EXPECT_TRUE(master.getSlaves().isEmpty());
    EXPECT_TRUE(slave.getMasters().isEmpty());
    // The scan source outlives cleanTask; letting go of it is a separate step, as
    // releaseScanSource does for the layout task.
    EXPECT_EQ(task->getScanSource(), scanSource);
    // Only the test's own pointer is left, so the task holds no further reference to the element.
    EXPECT_EQ(element.use_count(), 1);
}

TEST(BaseProcessTaskTest, CleanTaskOutcomes)
{
    struct Case {
        const char *name;
        bool processable;
        bool cleanResult;
        // 64 is expected when the element was cleaned or had nothing to clean, 65536 when its
        // cleanProcessed returned false.
        uint code;
        bool error;
    };
    const Case cases[] = {
        {"not processable", false, true, 64, false},
        {"results removed", true, true, 64, false},
        {"results not removable", true, false, 65536, true},
    };
    auto task = CleanTask::instance();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Made even for the "not processable" case, where the task never sees it and its call
        // count must stay 0.
        auto processable = std::make_shared<ProcessableElement>();
        processable->cleanResult = c.cleanResult;
        std::shared_ptr<Element> element = c.processable ? std::shared_ptr<Element>(processable)
                                                         : std::make_shared<Element>();
        task->setErrorCode(16); // left by an earlier stopped run
        task->setElement(element);
        ASSERT_TRUE(runAndWait(*task));
        EXPECT_EQ(task->getErrorCode(), c.code);
        EXPECT_EQ(task->hasError(), c.error);
        EXPECT_EQ(processable->cleanCalls, c.processable ? 1 : 0);
        // The run releases its element whatever the outcome, so a task that is used again needs
        // setElement before each start.
        EXPECT_EQ(task->getElement(), nullptr);
    }
}

TEST(BaseProcessTaskTest, OneInstancePerTaskClass)
{
    // Two threads ask for a task class nobody has made yet at the same time.
    std::atomic<int> ready{0};
    std::shared_ptr<VolumeTask> a, b;
    std::thread t1([&] {
        ++ready;
        while (ready < 2) {
        }
        a = VolumeTask::instance();
    });
    std::thread t2([&] {
        ++ready;
        while (ready < 2) {
        }
        b = VolumeTask::instance();
    });
    // The joins make the writes to a and b visible here, so the plain shared pointers need no
    // lock.
    t1.join();
    t2.join();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, VolumeTask::instance());

    const QList<BaseProcessTask *> tasks{CleanTask::instance().get(),  CloudExportTask::instance().get(),
                                         LayoutTask::instance().get(), MergerTask::instance().get(),
                                         MeshTask::instance().get(),   VolumeTask::instance().get(),
                                         WebTask::instance().get()};
    // Compares each pair once: 7 tasks give 21 comparisons.
    for (int i = 0; i < tasks.size(); ++i) {
        for (int j = i + 1; j < tasks.size(); ++j) {
            EXPECT_NE(tasks[i], tasks[j]);
        }
    }
    QList<BaseProcessTask *> registered;
    for (const auto &task : BaseProcessTask::allTasks()) {
        registered.append(task.get());
    }
    // Checked in one direction only, so allTasks() may hold further tasks without failing the
    // test.
    for (BaseProcessTask *task : tasks) {
        EXPECT_TRUE(registered.contains(task));
    }
}

TEST(BaseProcessTaskTest, ShellsStartFreshAndReleaseTheirInputs)
{
    // CleanTask and LayoutTask are left out because their runs do work of their own: one cleans
    // the element, the other opens files.
    const QList<std::shared_ptr<BaseProcessTask>> shells{
        CloudExportTask::instance(), MergerTask::instance(), MeshTask::instance(), VolumeTask::instance(),
        WebTask::instance()};
    for (const auto &task : shells) {
        SCOPED_TRACE(task->metaObject()->className());
        auto element = std::make_shared<ProcessableElement>();
        Adapter master;
        task->setErrorCode(16);  // an earlier stopped run
        task->setTryStop(true);  // and a stop request left over
        task->setElement(element);
        task->addMaster(&master);
        ASSERT_TRUE(runAndWait(*task));
        // A stop request still set at the clean-up would give 16, so 64 shows that the run dropped
        // the old request and the old code beforehand.
        EXPECT_EQ(task->getErrorCode(), 64u);
        EXPECT_FALSE(task->hasError());
        EXPECT_FALSE(task->isTryStop());
        EXPECT_EQ(task->getElement(), nullptr);
        EXPECT_TRUE(master.getSlaves().isEmpty());
        // The element is let go, but its results are not removed.
        EXPECT_EQ(element->cleanCalls, 0);
    }
}

TEST_F(TaskWithPluginTest, LayoutTaskModeOneOpensTheInputFiles)
{
    const QString a = dir + QStringLiteral("/a.ptl");
    const QString b = dir + QStringLiteral("/b.ptl");
    writeFile(a, "1 2 3\n");
    writeFile(b, "4 5 6\n7 8 9\n");
    auto task = LayoutTask::instance();
    // The instance is shared, so this holds only while tests that change the mode set it back to
    // 0, as the end of this one does.
    EXPECT_EQ(task->getMode(), 0);
    task->setMode(LayoutTask::ModeScanImport);
    task->setElement(elementWith({a, b}));
    // Needs the element set just before, since the suffix of its input file decides the reader.
    // The source must be there before the run that opens the files.
    ASSERT_TRUE(task->initScanSource(std::make_shared<ScanSourceProperties>()));
    ASSERT_TRUE(runAndWait(*task));
    EXPECT_EQ(task->getErrorCode(), 64u);
    ASSERT_NE(task->getScanSource(), nullptr);
    // Two files with one scan each; the source is still held after the run, though the element is
    // gone.
    EXPECT_EQ(task->getScanSource()->getScanCount(), 2);

    // An unreadable file: input error.
    const QString bad = dir + QStringLiteral("/missing.ptl");
    task->setElement(elementWith({bad}));
    // Succeeds although the file doesn't exist, because the suffix alone picks the reader. The
    // missing file shows only in the run, as 524288.
    ASSERT_TRUE(task->initScanSource(std::make_shared<ScanSourceProperties>()));
    ASSERT_TRUE(runAndWait(*task));
    EXPECT_EQ(task->getErrorCode(), 524288u);
    EXPECT_TRUE(task->hasError());

    // Other modes compute nothing.
    task->setMode(LayoutTask::ModeLayout);
    // The same missing file now ends with 64, which shows that this mode doesn't open it.
    task->setElement(elementWith({bad}));
    ASSERT_TRUE(runAndWait(*task));
    EXPECT_EQ(task->getErrorCode(), 64u);
    task->setMode(0);
    // The source comes from the plug-in, and a run doesn't release it. It has to go before
    // TearDown unloads the library that holds its code.
    task->releaseScanSource();
}

inline namespace local {

// Builds the smallest layout file these tests need and reads it back through the real parser. It
// uses EXPECT_TRUE because the ASSERT macros can't be used in a function that returns a value.
std::shared_ptr<KvoFileHandler> layout(double resolution, int bitDepth)
{
    const QString path = kvtest::makeTempDir(QStringLiteral("kvo")) + QStringLiteral("/L.kvo");
    // Each arg() call fills the lowest-numbered marker left, so the resolution must come before
    // the bit depth.
    writeFile(path, QStringLiteral("<KVO version='4'><Sheet><TileGeometry resolution='%1'/>"
                                   "<TileColorSettings imagebitdepth='%2'/></Sheet></KVO>")
                        .arg(resolution)
                        .arg(bitDepth)
                        .toUtf8());
    auto handler = std::make_shared<KvoFileHandler>();
    EXPECT_TRUE(handler->readKVOXMLFile(path));
    return handler;
}

} // namespace

// The cases pin down the sum: pixels times bytes per pixel plus a reserve of 209,715,200 bytes
// must be available. 5000 units at 0.5 are 10,000 pixels, so 8 bits need 100,000,000 + 209,715,200
// = 309,715,200. At 24 bits it is 300,000,000 + 209,715,200 = 509,715,200, and with scan markers
// 400,000,000 + 209,715,200 = 609,715,200.
TEST(MergerTaskTest, CheckCanBeMerged)
{
    struct Case {
        const char *name;
        double width, height; // world units; resolution 0.5 gives 2 pixels per unit
        bool scanMarker;
        int bitDepth;
        qint64 available;
        bool fits;
    };
    // 2^40 bytes, so that in the last two cases only the image size can decide: 65,536 x 32,768
    // pixels are 2^31 bytes and refused, 1 x 2,147,483,647 are one less and accepted.
    const qint64 plenty = qint64(1) << 40;
    const Case cases[] = {
        {"10,000 x 10,000 at 8 bits need 100,000,000 bytes: exactly enough", 5000, 5000, false, 8, 309715200, true},
        {"one byte short", 5000, 5000, false, 8, 309715199, false},
        {"scan markers need 400,000,000 bytes", 5000, 5000, true, 8, 309715200, false},
        {"scan markers with enough", 5000, 5000, true, 8, 609715200, true},
        {"24 bits per pixel", 5000, 5000, false, 24, 509715200, true},
        {"2^31 bytes never fit", 32768, 16384, false, 8, plenty, false},
        {"2^31 - 1 bytes fit", 0.5, 1073741823.5, false, 8, plenty, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        processmem::setAvailableMemoryOverride(c.available);
        // Three corners of a rectangle, moved away from the origin: the size must come from the
        // extent of the outline, not from its coordinates or the area of the triangle.
        const QPolygonF outline({QPointF(10, 20), QPointF(10 + c.width, 20), QPointF(10 + c.width, 20 + c.height)});
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        EXPECT_EQ(MergerTask::checkCanBeMerged(outline, c.scanMarker, layout(0.5, c.bitDepth)), c.fits);
        EXPECT_TRUE(log.contains(QStringLiteral("CBM BitDepth:")));
        // The refusal must be logged exactly when the answer is false.
        EXPECT_EQ(log.contains(QStringLiteral("CBM Not enough Memory or Image to Large")), !c.fits);
    }
    processmem::setAvailableMemoryOverride(-1);
    // An outline of two points with no layout is refused, and the null handler must not bring the
    // check down.
    EXPECT_FALSE(MergerTask::checkCanBeMerged(QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(1, 1)}), false, nullptr));
}

} // namespace kvt_task_BaseProcessTaskTest
