/*
 * Runs the shared CloudLODTask on small generated scans and checks which scans it starts, when,
 * and what it leaves behind. Project makes the scans and hands them to the task through
 * ProjectElementProvider; each scan holds its runner at a common gate until the test releases it.
 * Tests follow progress through the gate's counters and the captured "Start Runner: " log lines.
 * Scans must be added before install(), and install() must come before start().
 */
#include "task/CloudLODTask.h"

#include "LogCapture.h"
#include "ScanFixture.h"
#include "elements/Element3DView.h"
#include "memory/AvailableMemory.h"
#include "parallel/CodingTasks.h"
#include "parallel/ParallelRun.h"
#include "reader/RectLinearDecompressor.h"
#include "task/ProjectElementProvider.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>

namespace kvt_task_CloudLODTaskTest {

namespace {

using scanfixture::ScanSpec;

// A scan whose runner waits at its start (when it asks for the password)
// until the test lets it go.
class GatedScan : public ElementScan
{
public:
    // Arrivals and permits are running totals under one mutex. A runner takes the arrival count as
    // its ticket and passes once released exceeds it: with released at 1, ticket 0 goes on and
    // ticket 1 waits.
    struct Gate {
        std::mutex mutex;
        std::condition_variable cv;
        int entered = 0;
        int released = 0;
    };
    // Shared by all scans of a Project, and kept alive by any scan still in use after the Project
    // is gone. Without a gate the scan does not wait.
    std::shared_ptr<Gate> gate;

    QString getPassword() const override
    {
        if (gate) {
            std::unique_lock<std::mutex> lock(gate->mutex);
            const int me = gate->entered++;
            gate->cv.notify_all();
            // The wait gives up the mutex, so others can enter or release meanwhile. After 20
            // seconds the runner goes on anyway, so a failed test cannot hang the job for good.
            gate->cv.wait_for(lock, std::chrono::seconds(20), [&] { return gate->released > me; });
        }
        return ElementScan::getPassword();
    }
};

struct Project {
    QTemporaryDir dir;
    QList<std::shared_ptr<Element>> scans;
    std::shared_ptr<GatedScan::Gate> gate = std::make_shared<GatedScan::Gate>();

    // count scans of rows x cols samples; all in one scan index.
    void add(int count, int rows, int cols, bool ticked = true)
    {
        for (int i = 0; i < count; ++i) {
            // Numbering by the current list size keeps folders distinct across several add()
            // calls.
            const QString sub = dir.path() + QString("/p%1").arg(scans.size());
            QDir().mkpath(sub);
            ScanSpec spec;
            spec.rows = rows;
            spec.cols = cols;
            spec.blockRows = rows;
            spec.blockCols = cols;
            auto plain = scanfixture::makeScan(sub, spec);
            // ASSERT_TRUE returns from the enclosing function without a value, so add() has to
            // stay void.
            ASSERT_TRUE(plain);
            auto scan = std::make_shared<GatedScan>();
            scan->gate = gate;
            scan->setZRDx(plain->getZRDx());
            scan->setScanID(1);
            scan->setPanoRows(rows);
            scan->setPanoCols(cols);
            scan->setLODEnabled(ticked);
            scans.append(scan);
        }
    }
    void install()
    {
        // The callback owns a copy of the list, so it does not depend on this Project, but scans
        // added after install() are not seen by it.
        auto list = scans;
        ProjectElementProvider::install([list](int type) {
            QList<std::shared_ptr<Element>> out;
            for (const auto &e : list)
                if (e->getType() == type || type == 1031)
                    out.append(e);
            return out;
        });
    }
    void releaseAll()
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        // Far above any ticket a test hands out, so runners that arrive later pass straight
        // through as well.
        gate->released = 1 << 20;
        gate->cv.notify_all();
    }
    void release(int n)
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        // Adds permits to those already given, letting the next n tickets through in order of
        // arrival.
        gate->released += n;
        gate->cv.notify_all();
    }
    bool waitEntered(int n)
    {
        std::unique_lock<std::mutex> lock(gate->mutex);
        // entered never goes down, so n counts all arrivals so far, not the runners waiting now.
        return gate->cv.wait_for(lock, std::chrono::seconds(20), [&] { return gate->entered >= n; });
    }
    int entered()
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        return gate->entered;
    }
    ~Project()
    {
        // Frees runners still held when a test returns early; otherwise each would sit out its 20
        // seconds.
        releaseAll();
        ProjectElementProvider::install(nullptr);
    }
};

// Polls for conditions that have no condition variable to signal them, such as log lines; returns
// false after 20 seconds.
bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 20000)
            return false;
        QThread::yieldCurrentThread();
    }
    return true;
}

// Starts the task for the 3D view and returns it.
std::shared_ptr<CloudLODTask> start(std::shared_ptr<Element> element = std::make_shared<Element3DView>())
{
    auto task = CloudLODTask::instance();
    // The task is one shared instance, so a job left from an earlier test must end before a new
    // element is set.
    EXPECT_TRUE(task->wait(30000));
    element->setType(1052);
    task->setElement(element);
    task->start();
    return task;
}

// Counts the runners launched since the capture began, finished ones included.
int startLines(const kvtest::LogCapture &log)
{
    return log.lines().filter("Start Runner: ").size();
}

TEST(CloudLODTaskTest, RunsEveryTickedScanNotYetBuilt)
{
    Project p;
    p.add(3, 8, 12);
    p.add(1, 8, 12, false);
    // Scan 1 already has a container and scan 3 is not ticked, which leaves scans 0 and 2 to run.
    auto done = std::make_shared<zrd::ZRDx>(QString());
    std::static_pointer_cast<ElementScan>(p.scans[1])->setLODContainer(done);
    p.install();
    // Opened before the start, so the gate holds nobody in this test.
    p.releaseAll();
    kvtest::LogCapture log;
    auto task = start();
    ASSERT_TRUE(task->wait(30000));
    EXPECT_EQ(task->getErrorCode(), 64u);
    EXPECT_EQ(startLines(log), 2);
    EXPECT_TRUE(std::static_pointer_cast<ElementScan>(p.scans[0])->getLODContainer());
    // The same pointer as before shows that the existing container was not replaced.
    EXPECT_EQ(std::static_pointer_cast<ElementScan>(p.scans[1])->getLODContainer(), done);
    EXPECT_TRUE(std::static_pointer_cast<ElementScan>(p.scans[2])->getLODContainer());
    EXPECT_FALSE(std::static_pointer_cast<ElementScan>(p.scans[3])->getLODContainer());
    EXPECT_FALSE(log.lines().filter("Init FreeMem: ").isEmpty());
}

TEST(CloudLODTaskTest, AllThreadsBusyStartsNothingUntilARunnerEnds)
{
    const int workers = cv::parallelWorkerCount();
    Project p;
    // Two scans more than there are threads: with 4 workers, 6 scans, of which 4 start and 2 wait.
    p.add(workers + 2, 8, 12);
    p.install();
    kvtest::LogCapture log;
    auto task = start();
    ASSERT_TRUE(p.waitEntered(workers));
    // The gate and the log are separate signals, so both are awaited before the exact count is
    // checked.
    ASSERT_TRUE(waitFor([&] { return startLines(log) >= workers; }));
    // Every thread is busy: the scans left wait in the list, not in the pool.
    EXPECT_EQ(startLines(log), workers);
    QString text;
    float progress = -1, maximum = -1;
    task->getStatus(text, progress, maximum);
    // The text counts finished scans, not started ones: every runner is still at the gate, so it
    // says 0.
    EXPECT_EQ(text, QString("Scan 0 of %1").arg(workers + 2));
    EXPECT_EQ(maximum, float(workers + 2));
    // Only ticket 0 may finish. The scan that takes its thread gets a ticket equal to workers and
    // is held again.
    p.release(1);
    ASSERT_TRUE(p.waitEntered(workers + 1));
    ASSERT_TRUE(waitFor([&] { return startLines(log) >= workers + 1; }));
    // One runner ended, one started: all busy again.
    EXPECT_EQ(startLines(log), workers + 1);
    p.releaseAll();
    ASSERT_TRUE(task->wait(30000));
    EXPECT_EQ(startLines(log), workers + 2);
    EXPECT_EQ(task->getErrorCode(), 64u);
}

TEST(CloudLODTaskTest, AScanOverTheBudgetWaitsThenRunsAlone)
{
    Project p;
    p.add(1, 8, 12);   // 2,880 bytes estimated
    p.add(1, 40, 60);  // 72,000 bytes estimated
    p.install();
    // Set before the start so that the job sees it. The small estimate is below the extra 50,000
    // bytes and the big one above it, so the big scan exceeds that amount even by itself.
    processmem::setAvailableMemoryOverride(2147483648ll + 50000);
    kvtest::LogCapture log;
    auto task = start();
    ASSERT_TRUE(p.waitEntered(1));
    // The big scan does not fit beside the running one.
    EXPECT_EQ(startLines(log), 1);
    p.releaseAll();
    ASSERT_TRUE(task->wait(30000));
    // Reset only after the job has ended, so the override covers the whole run.
    processmem::setAvailableMemoryOverride(-1);
    const QStringList starts = log.lines().filter("Start Runner: ");
    ASSERT_EQ(starts.size(), 2);
    EXPECT_TRUE(starts[1].contains("( 40 x 60 )")) << starts[1].toStdString();
    // Started alone: no running scan counted against the budget.
    EXPECT_TRUE(starts[1].contains("CurMem:  0 ")) << starts[1].toStdString();
    EXPECT_TRUE(std::static_pointer_cast<ElementScan>(p.scans[1])->getLODContainer());
}

TEST(CloudLODTaskTest, AfterAStopNoRunnerStarts)
{
    const int workers = cv::parallelWorkerCount();
    Project p;
    p.add(workers + 2, 8, 12);
    p.install();
    kvtest::LogCapture log;
    auto task = start();
    ASSERT_TRUE(p.waitEntered(workers));
    // The stop has to come before the release: the other way round, a finishing runner could free
    // a thread for a waiting scan and raise the count above workers.
    task->setTryStop(true);
    p.releaseAll();
    ASSERT_TRUE(task->wait(30000));
    EXPECT_EQ(startLines(log), workers);
    // Tests one bit, since other bits may be set along with it.
    EXPECT_TRUE(task->getErrorCode() & 16u);
}

TEST(CloudLODTaskTest, OtherElementsAndAMissingModel)
{
    {
        Project p;
        p.add(1, 8, 12);
        p.install();
        p.releaseAll();
        kvtest::LogCapture log;
        auto task = CloudLODTask::instance();
        ASSERT_TRUE(task->wait(30000));
        auto other = std::make_shared<Element>();
        // Set directly because start() would give the element type 1052, the very type this case
        // must not have.
        task->setElement(other);
        task->start();
        ASSERT_TRUE(task->wait(30000));
        EXPECT_FALSE(log.lines().filter(" Unknown Element").isEmpty());
        EXPECT_EQ(startLines(log), 0);
        EXPECT_FALSE(std::static_pointer_cast<ElementScan>(p.scans[0])->getLODContainer());
    }
    // With no provider installed, the job has nowhere to get its scans and must report an error
    // rather than finish as an empty run.
    ProjectElementProvider::install(nullptr);
    kvtest::LogCapture log;
    auto task = start();
    ASSERT_TRUE(task->wait(30000));
    EXPECT_TRUE(task->getErrorCode() & 131072u);
    EXPECT_TRUE(task->hasError());
    EXPECT_FALSE(log.lines().filter("No project model").isEmpty());
}

// Thread starts the system allows in the test below (negative: all), and
// how many were asked for.
std::atomic<int> threadsLeft{-1};
// Atomic because the hooks may be called from several threads at once.
std::atomic<int> threadsAsked{0};

void refuseThreads()
{
    ++threadsAsked;
    // A negative allowance is left untouched and refuses nothing. With 1 left, the first call
    // takes it and passes; the second finds 0 and throws.
    if (threadsLeft.load() >= 0 && threadsLeft.fetch_sub(1) <= 0) {
        // The subtraction has just taken the value below zero, which would mean no limit, so it is
        // put back to 0.
        threadsLeft = 0;
        // std::thread reports a failed start with the same exception type and error code.
        throw std::system_error(EAGAIN, std::generic_category(), "thread refused");
    }
}

// Adapts refuseThreads to the job hook, which passes an int that is not needed here.
void refuseJobThreads(int)
{
    refuseThreads();
}

// Threads the system refuses, all or all but one (a process short of
// threads or of address space for their stacks), are left out: the job
// ends and builds every ticked scan on the threads that did start, at the
// least on its own; so do the scan reads inside it.
TEST(CloudLODTaskTest, RefusedThreadsStillBuildEveryScan)
{
    // The first mode refuses nothing and shows the normal result that the two restricted modes
    // must match.
    const struct {
        const char *name;
        int allowed;
    } modes[] = {{"all threads", -1}, {"one thread", 1}, {"no thread", 0}};
    cv::jobThreadStartHook = &refuseJobThreads;
    cv::CodingTasks::threadStartHook = &refuseThreads;
    for (const auto &mode : modes) {
        SCOPED_TRACE(mode.name);
        // Set again for each mode, because the calls use up the allowance.
        threadsLeft = mode.allowed;
        threadsAsked = 0;
        // The scan reads start decoding threads of their own.
        zrd::RectLinearDecompressor::releaseDecodingThreads();
        Project p;
        p.add(4, 8, 12);
        p.install();
        p.releaseAll();
        kvtest::LogCapture log;
        auto task = start();
        ASSERT_TRUE(task->wait(60000));
        EXPECT_EQ(task->getErrorCode(), 64u);
        EXPECT_EQ(startLines(log), 4);
        for (const auto &scan : p.scans)
            EXPECT_TRUE(std::static_pointer_cast<ElementScan>(scan)->getLODContainer());
        // With a single worker the job may need no extra thread, so the hooks need not have been
        // called.
        if (cv::parallelWorkerCount() > 1)
            EXPECT_GT(threadsAsked.load(), 0);
    }
    // The hooks are global and would otherwise stay in force for later tests.
    cv::jobThreadStartHook = nullptr;
    cv::CodingTasks::threadStartHook = nullptr;
    threadsLeft = -1;
}

} // namespace

} // namespace kvt_task_CloudLODTaskTest
