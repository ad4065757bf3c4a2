// The point-cloud updater: loading a scan's block index, block runners held
// at a gate (in-flight limit, batching, a replaced schedule, held blocks),
// freeing memory, a failing index and removing a scan while it loads.
#include "qt3d/Qt3DPointCloudUpdater.h"

#include "LogCapture.h"
#include "PointCloudFixture.h"
#include "memory/AvailableMemory.h"
#include "platform/ProcessorCount.h"
#include "qt3d/Qt3DPointCloudManager.h"
#include "reader/RectLinearDecompressor.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <Qt3DRender/QCamera>

#include <atomic>
#include <mutex>
#include <set>
#include <system_error>

namespace kvt_Qt3DPointCloudUpdaterTest {

namespace {

using kvtest::LogCapture;

using pcfixture::Gate;

// Blocks whose files do not exist: each load fails at once and the block
// is reported without data, which is all the scheduling tests need.
struct FakeBlocks {
    // The entities are owned here and the frames built below refer to them, so the tests declare
    // this object before the updater, which then ends first.
    std::vector<std::unique_ptr<Qt3DPointCloudBlockEntity>> blocks;

    explicit FakeBlocks(int n, double cube = 1.0)
    {
        for (int i = 0; i < n; ++i) {
            blocks.push_back(std::make_unique<Qt3DPointCloudBlockEntity>(nullptr));
            blocks.back()->setFilePath(QStringLiteral("/nonexistent/%1.zrd").arg(i));
            blocks.back()->setCubeSize(cube);
        }
    }
    // The range is half open, and a negative end means up to the last block. With ten blocks,
    // frame(0, 8) names blocks 0 to 7 and frame() names all ten.
    std::shared_ptr<FrameBlockUpdate> frame(int from = 0, int to = -1) const
    {
        auto f = std::make_shared<FrameBlockUpdate>();
        for (int i = from; i < (to < 0 ? int(blocks.size()) : to); ++i) {
            f->blocks.append(blocks[size_t(i)].get());
        }
        return f;
    }
};

// A frame naming the blocks in their order.
template <typename Blocks>
std::shared_ptr<FrameBlockUpdate> frameOf(const Blocks &blocks)
{
    auto f = std::make_shared<FrameBlockUpdate>();
    for (auto *b : blocks) {
        f->blocks.append(b);
    }
    return f;
}

// A frame naming the blocks that hold points, in their order.
std::shared_ptr<FrameBlockUpdate> frameOfFilled(const QList<Qt3DPointCloudBlockEntity *> &blocks)
{
    auto f = std::make_shared<FrameBlockUpdate>();
    for (auto *b : blocks) {
        // A block without points may end up without vertex data after loading, so tests that
        // expect data from every block of the frame leave such blocks out here.
        if (b->getPointCount() > 0) {
            f->blocks.append(b);
        }
    }
    return f;
}

// Gives the number of blocks in each recorded frameUpdate, in the order sent, so that a test can
// check the batches as one list such as {101, 4}.
std::vector<int> sizesOf(const QSignalSpy &spy)
{
    std::vector<int> out;
    for (const auto &args : spy) {
        out.push_back(args.at(0).value<std::shared_ptr<FrameBlockUpdate>>()->blocks.size());
    }
    return out;
}

// Sets the available memory for one scope. The destructor writes -1 and not the value found
// before, so an inner override would also end an outer one: keep the scopes apart, as the tests do
// with their braces.
struct MemoryOverride {
    explicit MemoryOverride(qint64 bytes) { processmem::setAvailableMemoryOverride(bytes); }
    ~MemoryOverride() { processmem::setAvailableMemoryOverride(-1); }
};

// Of 105 blocks, 4 start and 101 wait. Completions 1 to 100 only collect. The 101st makes more
// than 100 ready, so 101 go out in one signal. The last 4 go out once nothing is pending, which
// gives the sizes 101 and 4.
TEST(Qt3DPointCloudUpdater, AtMostFourRunnersAndReadyBlocksGoInBatchesOfMoreThanAHundred)
{
    // The cast comes before the shift because 8 shifted left by 30 does not fit in a 32-bit int.
    MemoryOverride plenty(qint64(8) << 30);
    LogCapture quiet;
    FakeBlocks fake(105);
    Qt3DPointCloudUpdater updater;
    // The gate and the counters are captured by reference and end before the updater, which is
    // declared earlier. The loop below therefore has to see the last runner finish before the
    // scope closes.
    Gate gate;
    std::atomic<int> inside{0}, most{0};
    updater.setBlockRunnerHook([&](Qt3DPointCloudBlockEntity *) {
        const int now = ++inside;
        int seen = most.load();
        // Keeps the highest count seen without a lock. A failed exchange reloads seen, so the loop
        // ends as soon as another thread has stored a value at least as high: with now at 3 and
        // seen at 2, a stored 4 makes the exchange fail and stops the loop.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        gate.wait();
        --inside;
    });
    QSignalSpy updates(&updater, &Qt3DPointCloudUpdater::frameUpdate);
    updater.updateFrame(fake.frame());
    // The runners count as running from the moment updateFrame starts them, whether or not a
    // thread has picked them up yet, so this holds without waiting.
    EXPECT_EQ(updater.runningBlockRunnerCount(), 4);
    EXPECT_EQ(updater.scheduledBlockCount(), 101);
    // One arrival is enough to show that runners are really blocked. Waiting for four would need
    // four threads, which a small machine may not provide.
    gate.awaitWaiting(1);
    EXPECT_EQ(updater.runningBlockRunnerCount(), 4);
    gate.open();

    // Completion by completion: nothing is sent while at most 100 wait and
    // work is pending; the 101st sends all of them.
    int ready = 0;
    while (updater.runningBlockRunnerCount() > 0) {
        // Waiting for the threads is not enough to make progress: the counts change and the next
        // runners start only when the posted completions are delivered on this thread by the
        // following line.
        updater.waitForPools();
        QCoreApplication::sendPostedEvents();
        ready = updater.readyBlockCount();
        EXPECT_LE(updater.runningBlockRunnerCount(), 4);
        EXPECT_LE(ready, 100);
    }
    EXPECT_LE(most.load(), 4);
    EXPECT_EQ(sizesOf(updates), (std::vector<int>{101, 4}));
    EXPECT_EQ(updater.readyBlockCount(), 0);
}

// With cube sizes 1, 8, 2, 8, 4 and 1, the four coarsest are blocks 1 and 3 (8 each), 4 (4) and 2
// (2). Blocks 0 and 5 are left for the runners started later.
TEST(Qt3DPointCloudUpdater, CoarsestBlocksLoadFirstAndEqualCubesInFrameOrder)
{
    LogCapture quiet;
    FakeBlocks fake(6);
    const double cubes[] = {1, 8, 2, 8, 4, 1};
    for (size_t i = 0; i < 6; ++i) {
        fake.blocks[i]->setCubeSize(cubes[i]);
    }
    Qt3DPointCloudUpdater updater;
    std::mutex m;
    std::vector<Qt3DPointCloudBlockEntity *> order;
    // The first four runners are started at once and the last two only
    // when a completion is delivered, so the first four reaching the gate
    // (in any order among threads) are the four coarsest.
    Gate gate;
    updater.setBlockRunnerHook([&](Qt3DPointCloudBlockEntity *b) {
        {
            // The lock is released before the wait at the gate. Held across it, the first runner
            // would keep the others from recording their block and reaching the gate.
            std::lock_guard<std::mutex> lock(m);
            order.push_back(b);
        }
        gate.wait();
    });
    updater.updateFrame(fake.frame());
    // The number awaited is capped at the four runners and at one less than the usable processors,
    // but is at least one: 1 processor gives 1, 3 give 2 and 8 give 4. This keeps the test from
    // waiting for runners that have no thread yet.
    gate.awaitWaiting(qMin(4, qMax(1, qvplatform::usableProcessorCount() - 1)));
    gate.open();
    pcfixture::drain(updater);
    // After the drain no runner is left, so the list can be read without the mutex.
    ASSERT_EQ(order.size(), 6u);
    std::vector<Qt3DPointCloudBlockEntity *> firstFour(order.begin(), order.begin() + 4);
    // Both lists are sorted by address, which makes the comparison one of membership and
    // independent of the order in which the threads arrived.
    std::sort(firstFour.begin(), firstFour.end());
    std::vector<Qt3DPointCloudBlockEntity *> expected{fake.blocks[1].get(), fake.blocks[3].get(),
                                                      fake.blocks[4].get(), fake.blocks[2].get()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(firstFour, expected);
}

// The first frame names blocks 0 to 7: four are taken by runners and four wait. The second frame
// drops those four waiting ones and adds blocks 8 and 9, so six blocks load in all.
TEST(Qt3DPointCloudUpdater, ASecondFrameReplacesTheScheduleAndHeldBlocksAreNotRescheduled)
{
    LogCapture quiet;
    FakeBlocks fake(10);
    Qt3DPointCloudUpdater updater;
    Gate gate;
    std::mutex m;
    // A multiset keeps repeated entries, so a block started twice shows up as a difference in size
    // from the plain set built at the end.
    std::multiset<Qt3DPointCloudBlockEntity *> started;
    updater.setBlockRunnerHook([&](Qt3DPointCloudBlockEntity *b) {
        {
            std::lock_guard<std::mutex> lock(m);
            started.insert(b);
        }
        gate.wait();
    });
    QSignalSpy updates(&updater, &Qt3DPointCloudUpdater::frameUpdate);
    updater.updateFrame(fake.frame(0, 8));
    ASSERT_EQ(updater.runningBlockRunnerCount(), 4);
    std::vector<Qt3DPointCloudBlockEntity *> held;
    for (auto &b : fake.blocks) {
        // The held blocks are asked for and not assumed to be the first four, so the test does not
        // depend on which blocks the updater picks.
        if (updater.isHeld(b.get())) {
            held.push_back(b.get());
        }
    }
    ASSERT_EQ(held.size(), 4u);

    // The second frame names the held blocks, one new block twice and
    // another once.
    auto second = frameOf(held);
    second->blocks.append(fake.blocks[8].get());
    second->blocks.append(fake.blocks[8].get());
    second->blocks.append(fake.blocks[9].get());
    updater.updateFrame(second);
    // Four held blocks and three further entries were named. The held ones are skipped and the
    // repeated block 8 counts once, which leaves two.
    EXPECT_EQ(updater.scheduledBlockCount(), 2) << "only blocks 8 and 9, once each";
    EXPECT_EQ(updater.runningBlockRunnerCount(), 4);
    EXPECT_EQ(updates.count(), 0) << "held blocks are reported by their runners";

    gate.open();
    pcfixture::drain(updater);
    // Each block loaded once; the rest of the first frame was dropped.
    std::set<Qt3DPointCloudBlockEntity *> distinct(started.begin(), started.end());
    EXPECT_EQ(distinct.size(), started.size());
    std::set<Qt3DPointCloudBlockEntity *> expected(held.begin(), held.end());
    expected.insert(fake.blocks[8].get());
    expected.insert(fake.blocks[9].get());
    EXPECT_EQ(distinct, expected);
    std::set<Qt3DPointCloudBlockEntity *> reported;
    // The blocks may be spread over several signals, so the check is on the union of all frames
    // sent and not on a single one.
    for (const auto &args : updates) {
        for (const auto &b : args.at(0).value<std::shared_ptr<FrameBlockUpdate>>()->blocks) {
            reported.insert(b.data());
        }
    }
    EXPECT_EQ(reported, expected);
}

// Builds the scan's blocks with the updater; the caller deletes those left
// outside the tree through deleteBlocks.
QList<Qt3DPointCloudBlockEntity *> loadBlocks(pcfixture::LodScan &lod, Qt3DPointCloudUpdater &updater)
{
    lod.attachUnreadIndex();
    updater.updateScan(lod.scan);
    // The index is read by a loader in the background. The blocks can be fetched only after its
    // completion has been delivered, which the drain sees to.
    pcfixture::drain(updater);
    return updater.getBlocks(lod.scan);
}

void deleteBlocks(const QList<Qt3DPointCloudBlockEntity *> &blocks)
{
    for (auto *b : blocks) {
        if (!b->parent()) {
            delete b; // the root with the tree below it, and blocks outside it
        }
    }
}

// Covers the stretch between a runner setting a block's data and the delivery of its completion.
// In that stretch the block has data and lies outside the frame, and only its held state keeps
// garbage from freeing it.
TEST(Qt3DPointCloudUpdater, ALoadedBlockIsNotFreedBeforeItsCompletionArrives)
{
    auto lod = pcfixture::buildLodScan();
    ASSERT_TRUE(lod);
    Qt3DPointCloudUpdater updater;
    const QList<Qt3DPointCloudBlockEntity *> blocks = loadBlocks(*lod, updater);
    ASSERT_GT(blocks.size(), 4);
    Gate gate;
    updater.setBlockRunnerHook([&](Qt3DPointCloudBlockEntity *) { gate.wait(); });
    auto all = frameOfFilled(blocks);
    {
        // The override is closed before the low one further down is made, since its destructor
        // would otherwise cancel that one.
        MemoryOverride plenty(qint64(8) << 30);
        updater.updateFrame(all);
    }
    std::vector<Qt3DPointCloudBlockEntity *> held;
    for (auto *b : blocks) {
        if (updater.isHeld(b)) {
            held.push_back(b);
        }
    }
    ASSERT_EQ(held.size(), 4u);
    gate.open();
    // The runners have set their data; their completions are not delivered.
    updater.waitForPools();
    // Exactly 2^30 bytes already counts as low; one byte more would not free anything.
    MemoryOverride low(qint64(1) << 30);
    // The frame is empty, so no block is protected by being named in it.
    const QList<Qt3DPointCloudBlockEntity *> freed = updater.garbage(std::make_shared<FrameBlockUpdate>());
    for (auto *b : held) {
        EXPECT_FALSE(freed.contains(b));
        EXPECT_TRUE(updater.isHeld(b));
    }
    // Delivering the completions ends the hold. The data must still be there, which shows that the
    // garbage call did not touch it.
    QCoreApplication::sendPostedEvents();
    for (auto *b : held) {
        EXPECT_FALSE(updater.isHeld(b));
        EXPECT_TRUE(b->hasVertexData());
    }
    // The stop request keeps the rest of the schedule from starting, and the drain then waits for
    // the runners already under way. Only after that may the blocks be deleted and the gate go out
    // of scope.
    updater.setTryStop(true);
    pcfixture::drain(updater);
    deleteBlocks(blocks);
}

// Thread starts the system allows in the test below (negative: all).
std::atomic<int> threadsLeft{-1};

void refuseThreads()
{
    // fetch_sub returns the value before the subtraction. With 1 allowed, the first start gets 1
    // and passes, and the second gets 0 and throws.
    if (threadsLeft.load() >= 0 && threadsLeft.fetch_sub(1) <= 0) {
        // The subtraction has just taken the counter to -1, which would mean that all threads are
        // allowed, so it is put back to 0 to keep refusing.
        threadsLeft = 0;
        // This is the kind of exception std::thread throws when the system cannot start a thread,
        // so the callers see the failure in its usual form.
        throw std::system_error(EAGAIN, std::generic_category(), "thread refused");
    }
}

// Delivers completions as the event loop does, without waiting for the
// runners, until no loader or block runner is left; false after 20 s.
bool deliver(Qt3DPointCloudUpdater &updater)
{
    QElapsedTimer t;
    t.start();
    int idle = 0;
    // One idle look is not trusted, because events delivered later can start further work. Four
    // idle passes in a row are asked for, and any running loader or runner sets the count back to
    // 0.
    while (idle < 4) {
        if (t.elapsed() > 20000) {
            return false;
        }
        QCoreApplication::sendPostedEvents();
        // Objects released with deleteLater need this call of their own, since no event loop runs
        // here and the plain call leaves such deletions pending.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        idle = updater.runningBlockRunnerCount() == 0 && updater.runningLoaderCount() == 0 ? idle + 1 : 0;
        QThread::msleep(1);
    }
    return true;
}

// Threads the system refuses, all or all but one (a process short of
// threads or of address space for their stacks): the index and the blocks
// are loaded all the same, on the threads that started or, without any, on
// the calling thread, and every block of the frame gets its data.
TEST(Qt3DPointCloudUpdater, RefusedThreadsStillLoadTheIndexAndEveryBlock)
{
    auto lod = pcfixture::buildLodScan();
    ASSERT_TRUE(lod);
    const struct {
        const char *name;
        int allowed;
    } modes[] = {{"all threads", -1}, {"one thread", 1}, {"no thread", 0}};
    // The hook and its counter are shared by the whole process, so both are reset after the last
    // mode; otherwise later tests would have their threads refused too.
    cv::CodingTasks::threadStartHook = &refuseThreads;
    for (const auto &mode : modes) {
        SCOPED_TRACE(mode.name);
        threadsLeft = mode.allowed;
        // The block reads start decoding threads of their own.
        zrd::RectLinearDecompressor::releaseDecodingThreads();
        Qt3DPointCloudUpdater updater;
        lod->attachUnreadIndex();
        updater.updateScan(lod->scan);
        // deliver is used here and not drain because it polls with a time limit, so a load that
        // never completes fails the test after 20 seconds.
        ASSERT_TRUE(deliver(updater));
        const QList<Qt3DPointCloudBlockEntity *> blocks = updater.getBlocks(lod->scan);
        EXPECT_GT(blocks.size(), 4);
        auto all = frameOfFilled(blocks);
        {
            MemoryOverride plenty(qint64(8) << 30);
            updater.updateFrame(all);
            EXPECT_TRUE(deliver(updater));
        }
        for (const auto &b : all->blocks) {
            EXPECT_TRUE(b->hasVertexData());
        }
        // The order matters: stop, let the runners finish, then delete the blocks they could still
        // be using.
        updater.setTryStop(true);
        pcfixture::drain(updater);
        deleteBlocks(blocks);
    }
    cv::CodingTasks::threadStartHook = nullptr;
    threadsLeft = -1;
}

// Every second block stays in the frame. With five blocks, 0, 2 and 4 keep their data while 1 and
// 3 are freed and returned in that order.
TEST(Qt3DPointCloudUpdater, GarbageFreesOnlyBlocksOutsideTheFrameWhenMemoryIsLow)
{
    auto lod = pcfixture::buildLodScan();
    ASSERT_TRUE(lod);
    Qt3DPointCloudUpdater updater;
    const QList<Qt3DPointCloudBlockEntity *> blocks = loadBlocks(*lod, updater);
    ASSERT_GT(blocks.size(), 4);
    auto all = frameOf(blocks);
    {
        // This is the smallest amount that does not count as low, one byte above 2^30, so loading
        // the full frame frees nothing on the way.
        MemoryOverride plenty((qint64(1) << 30) + 1);
        updater.updateFrame(all);
        pcfixture::drain(updater);
    }
    for (auto *b : blocks) {
        ASSERT_TRUE(b->hasVertexData() || b->getPointCount() == 0);
    }
    auto part = std::make_shared<FrameBlockUpdate>();
    for (int i = 0; i < blocks.size(); i += 2) {
        part->blocks.append(blocks[i]);
    }
    {
        // Above 2^30 bytes nothing is freed.
        MemoryOverride plenty((qint64(1) << 30) + 1);
        EXPECT_TRUE(updater.garbage(part).isEmpty());
    }
    MemoryOverride low(qint64(1) << 30);
    // The spy and the log start after the loading, so they record only what the garbage call sends
    // and writes.
    QSignalSpy updates(&updater, &Qt3DPointCloudUpdater::frameUpdate);
    LogCapture log;
    const QList<Qt3DPointCloudBlockEntity *> freed = updater.garbage(part);
    QList<Qt3DPointCloudBlockEntity *> expected;
    for (int i = 1; i < blocks.size(); i += 2) {
        expected.append(blocks[i]);
    }
    EXPECT_EQ(freed, expected);
    for (int i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i]->hasVertexData(), i % 2 == 0);
    }
    ASSERT_EQ(updates.count(), 1);
    // The freed blocks are announced through the same signal as loaded ones, all of them in a
    // single frame.
    EXPECT_EQ(updates.at(0).at(0).value<std::shared_ptr<FrameBlockUpdate>>()->blocks.size(), expected.size());
    EXPECT_TRUE(log.contains(QStringLiteral("Qt3DPointCloudUpdater::garbage GarbageBlocks: %1").arg(expected.size())));
    deleteBlocks(blocks);
}

TEST(Qt3DPointCloudUpdater, AnUnreadableOrNewerIndexDeletesNothingAndClearsTheReference)
{
    const struct {
        const char *name;
        // Damages the index file at the given path. The lambdas return nothing because the ASSERT
        // macros need a void function, and a failed one leaves only the lambda.
        std::function<void(const QString &)> spoil;
    } cases[] = {
        {"not XML", [](const QString &p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write("\x01\x02 not an index");
         }},
        {"version 0.9", [](const QString &p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::ReadOnly));
             QByteArray text = f.readAll();
             f.close();
             // The pattern includes the closing bracket, so the XML declaration, which ends in a
             // question mark and a bracket, is not changed.
             text.replace("version=\"1.0\">", "version=\"0.9\">");
             // Makes sure the replacement found its text; an unchanged index would load and the
             // case would test nothing.
             ASSERT_TRUE(text.contains("version=\"0.9\">"));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(text);
         }},
        {"version 2.0", [](const QString &p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::ReadOnly));
             QByteArray text = f.readAll();
             f.close();
             text.replace("version=\"1.0\">", "version=\"2.0\">");
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(text);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto lod = pcfixture::buildLodScan();
        ASSERT_TRUE(lod);
        c.spoil(lod->indexPath);
        lod->attachUnreadIndex();
        QStringList before;
        // The directory is listed before and after the failed load, to show that no file next to
        // the index was removed or added.
        for (QDirIterator it(QFileInfo(lod->indexPath).absolutePath(), QDir::Files); it.hasNext();) {
            before << it.next();
        }
        // The iterator promises no order, so both lists are sorted before they are compared.
        before.sort();

        Qt3DPointCloudUpdater updater;
        QSignalSpy inserted(&updater, &Qt3DPointCloudUpdater::insertScan);
        LogCapture log;
        updater.updateScan(lod->scan);
        pcfixture::drain(updater);
        EXPECT_TRUE(log.contains("Scan can not be read or wrong version"));
        EXPECT_EQ(updater.runningLoaderCount(), 0);
        EXPECT_EQ(inserted.count(), 0);
        // The failed load takes the container off the scan, so no half-read index stays attached.
        EXPECT_EQ(lod->scan->getLODContainer(), nullptr);
        QStringList after;
        for (QDirIterator it(QFileInfo(lod->indexPath).absolutePath(), QDir::Files); it.hasNext();) {
            after << it.next();
        }
        after.sort();
        EXPECT_EQ(after, before);
    }
}

// Covers a repeated request in two states: while the first loader still runs, and after the scan's
// blocks are registered. Neither may start another loader or send insertScan again.
TEST(Qt3DPointCloudUpdater, OneLoaderPerScanAndNoSecondTreeForARegisteredScan)
{
    auto lod = pcfixture::buildLodScan();
    ASSERT_TRUE(lod);
    lod->attachUnreadIndex();
    Qt3DPointCloudUpdater updater;
    QSignalSpy inserted(&updater, &Qt3DPointCloudUpdater::insertScan);
    updater.updateScan(lod->scan);
    updater.updateScan(lod->scan);
    // No events have been delivered since the two calls, so the first loader still counts as
    // running and the result does not depend on its speed.
    EXPECT_EQ(updater.runningLoaderCount(), 1);
    pcfixture::drain(updater);
    const int count = updater.getBlocks(lod->scan).size();
    updater.updateScan(lod->scan);
    EXPECT_EQ(updater.runningLoaderCount(), 0);
    pcfixture::drain(updater);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(updater.getBlocks(lod->scan).size(), count);
    deleteBlocks(updater.getBlocks(lod->scan));
}

TEST(Qt3DPointCloudUpdater, AStopRequestStartsNoRunner)
{
    LogCapture log;
    FakeBlocks fake(3);
    Qt3DPointCloudUpdater updater;
    // The request is set before the frame arrives, so the blocks are neither started nor left in
    // the schedule.
    updater.setTryStop(true);
    updater.updateFrame(fake.frame());
    EXPECT_EQ(updater.runningBlockRunnerCount(), 0);
    EXPECT_EQ(updater.scheduledBlockCount(), 0);
    EXPECT_TRUE(log.contains(" Stop requested"));
}

TEST(Qt3DPointCloudUpdater, RemovingAScanWhileItsBlocksLoadWithdrawsThemAndDeletesHeldOnesAfterTheirRunner)
{
    auto lod = pcfixture::buildLodScan();
    ASSERT_TRUE(lod);
    lod->attachUnreadIndex();
    Qt3DPointCloudManager manager;
    Qt3DPointCloudUpdater *updater = manager.getUpdater();
    Qt3DRender::QCamera camera;
    manager.setCamera(&camera);
    manager.setPointBudget(1000000000);
    updater->updateScan(lod->scan);
    pcfixture::drain(*updater);
    const QList<Qt3DPointCloudBlockEntity *> blocks = updater->getBlocks(lod->scan);
    // More than eight blocks are needed so that, beside the four held by runners, others are still
    // waiting and both ways of removal are covered.
    ASSERT_GT(blocks.size(), 8);
    // A QPointer turns null when its object is deleted, so the deletions can be checked without
    // touching freed blocks.
    std::vector<QPointer<Qt3DPointCloudBlockEntity>> watch(blocks.begin(), blocks.end());
    // The manager attaches the tree.
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(manager.getScanEntity(lod->scan));

    Gate gate;
    updater->setBlockRunnerHook([&](Qt3DPointCloudBlockEntity *) { gate.wait(); });
    auto all = frameOf(blocks);
    updater->updateFrame(all);
    ASSERT_EQ(updater->runningBlockRunnerCount(), 4);
    gate.awaitWaiting(1);
    // A frame update on its way to the manager names blocks about to go.
    auto inFlight = frameOf(blocks);
    // The signal is sent by hand to fix the order: the update leaves first and the removal
    // follows, so the manager has to cope with entries whose blocks are gone.
    emit updater->frameUpdate(inFlight);

    // Removal does not wait for the runners. It empties the schedule, drops the scan's block list
    // and deletes at once the blocks that no runner holds.
    manager.removeElement(lod->scan);
    EXPECT_EQ(manager.getScanEntity(lod->scan), nullptr);
    EXPECT_EQ(updater->scheduledBlockCount(), 0);
    EXPECT_TRUE(updater->getBlocks(lod->scan).isEmpty());
    int alive = 0;
    for (const auto &w : watch) {
        alive += w.isNull() ? 0 : 1;
    }
    EXPECT_EQ(alive, 4) << "the blocks held by runners live on";

    gate.open();
    pcfixture::drain(*updater);
    // The last four go once their runners' completions have been handled, and none of them is put
    // among the ready blocks.
    for (const auto &w : watch) {
        EXPECT_TRUE(w.isNull());
    }
    EXPECT_EQ(updater->readyBlockCount(), 0);
}

TEST(Qt3DPointCloudUpdater, RemovingAScanWhileItsIndexLoadsBuildsNoBlocks)
{
    auto lod = pcfixture::buildLodScan();
    ASSERT_TRUE(lod);
    lod->attachUnreadIndex();
    Qt3DPointCloudManager manager;
    manager.updateScanEntity(lod->scan);
    Qt3DPointCloudUpdater *updater = manager.getUpdater();
    QSignalSpy inserted(updater, &Qt3DPointCloudUpdater::insertScan);
    updater->updateScan(lod->scan);
    // No events are processed between the start of the loader and the removal, so its completion
    // cannot have arrived yet, however fast the index was read. The drain then delivers it for a
    // scan that is gone, and it must be discarded.
    manager.removeElement(lod->scan);
    pcfixture::drain(*updater);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_TRUE(updater->getBlocks(lod->scan).isEmpty());
    EXPECT_EQ(updater->runningLoaderCount(), 0);
}

} // namespace

} // namespace kvt_Qt3DPointCloudUpdaterTest
