/*
 * Drives the dispatcher and the splitter with real provider threads and checks that blocks arrive
 * once, in order and through bounded queues. Providers feed the dispatcher's queue, process()
 * moves the commands on to the splitter, and a consumer thread pulls them out with takeCommand().
 * An extra output on the splitter counts the acknowledges it sends. The remaining tests call
 * compute(), canAccept() and process() directly to pin down what is queued, what is refused and
 * what is logged.
 */
#include "pipeline/CMain.h"
#include "pipeline/CScanProvider.h"
#include "pipeline/CSplitter.h"

#include "pipeline/CCommandBool.h"

#include "PipelineTestSupport.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <cmath>
#include <thread>

namespace kvt_pipeline_CMainTest {

using namespace pipelinetest;

namespace {

// Counts the acknowledges a splitter sends.
class AckCounter : public CBase
{
public:
    AckCounter() : CBase(1) {}
    bool compute(std::shared_ptr<CCommand> command) override
    {
        // Other kinds and null are accepted as well but not counted, so the total holds
        // acknowledges alone.
        if (command && command->getKind() == CCommand::KindBool) {
            ++acks;
        }
        return true;
    }
    std::atomic<int> acks{0};
};

// Opens the inherited mutex to the test, which holds it to make takeCommand() meet a busy lock.
class OpenSplitter : public CSplitter
{
public:
    QMutex &mutex() { return m_mutex; }
};

// The provider comes back neither connected nor started: callers add its output and then call
// process() on the dispatcher, which sets it going.
std::shared_ptr<CScanProvider> makeProvider(std::shared_ptr<TestSource> source, std::shared_ptr<ElementScan> element)
{
    auto provider = std::make_shared<CScanProvider>();
    provider->init(QStringLiteral("ScanProvider"));
    provider->setScanSource(std::move(source));
    provider->setElement(std::move(element));
    return provider;
}

struct StreamResult
{
    QMap<qint64, QList<int>> rowsByScan; // first rows of the blocks, in arrival order
    int blocks = 0;
    int maxMainQueue = 0;
    int maxSplitterQueue = 0;
    int acks = 0;
};

// Two providers (scans 1, 2 and 11, 12) stream 2 x 2 x perScan blocks
// through CMain and CSplitter to a consumer thread that does some work per
// block.
StreamResult streamTwoProviders(int perScan)
{
    auto main = std::make_shared<CMain>();
    main->init(QStringLiteral("Main"));
    auto splitter = std::make_shared<CSplitter>();
    auto acks = std::make_shared<AckCounter>();
    main->addOutput(splitter);
    splitter->addOutput(acks);

    std::atomic<int> maxMain{0};
    std::atomic<int> maxSplit{0};
    // Runs on the provider threads and on the consumer, hence the atomic maxima. A failed exchange
    // reloads the current maximum into seen, so the loop ends once another thread has stored a
    // larger value: with m = 9 and seen = 5, a rival 12 makes the next test 9 > 12 and the sample
    // is dropped.
    auto sample = [&]() {
        const int m = main->getQueueSize();
        const int s = splitter->getQueueSize();
        int seen = maxMain.load();
        while (m > seen && !maxMain.compare_exchange_weak(seen, m)) {
        }
        seen = maxSplit.load();
        while (s > seen && !maxSplit.compare_exchange_weak(seen, s)) {
        }
    };

    QList<std::shared_ptr<CScanProvider>> providers;
    for (qint64 first : {1, 11}) {
        auto source = std::make_shared<TestSource>();
        for (qint64 id : {first, first + 1}) {
            source->scans[int(id)].blocks = perScan;
            source->scans[int(id)].cols = 1;
            // The two scans of a provider lie 0 and 1 away from its virtual scan at the origin, so
            // the order in which they are read is fixed.
            source->scans[int(id)].motion = poseAt(double(id - first), 0, 0);
        }
        // The callback refers to locals of this function, so the providers have to end before it
        // returns; the wait() calls below see to that.
        source->beforeRead = [&sample](int, int) { sample(); };
        auto provider = makeProvider(source, virtualScan({first, first + 1}));
        provider->addOutput(main);
        providers.append(provider);
    }

    StreamResult result;
    std::atomic<bool> done{false};
    std::thread consumer([&]() {
        volatile double sink = 0;
        for (;;) {
            // Null can mean an empty queue or a lock that was busy at that moment, so a single
            // null does not end the loop.
            std::shared_ptr<CCommand> command = splitter->takeCommand(nullptr);
            if (!command) {
                if (done.load()) {
                    // Nobody else takes the lock any more: null means empty.
                    command = splitter->takeCommand(nullptr);
                    if (!command) {
                        break;
                    }
                } else {
                    QThread::yieldCurrentThread();
                    continue;
                }
            }
            sample();
            auto data = std::dynamic_pointer_cast<CCommandScanData>(command);
            // The block is used without a test because the dispatcher queues only scan data that
            // carries one. Until join() this thread alone touches rowsByScan and blocks.
            result.rowsByScan[data->block->scanId].append(data->block->startRow);
            ++result.blocks;
            // The work slows the consumer so that the queues can fill and the limits are put to
            // use; the volatile variable keeps the compiler from dropping the loop.
            for (int i = 0; i < 3000; ++i) { // a slow consumer
                sink = sink + std::sqrt(double(i));
            }
        }
    });
    EXPECT_TRUE(main->process());
    for (const auto &provider : providers) {
        EXPECT_TRUE(provider->wait(60000));
    }
    // Set only after process() has returned and the providers were waited for, so nothing enters
    // the splitter afterwards. The join() that follows must come before the result is read.
    done = true;
    consumer.join();
    result.maxMainQueue = maxMain.load();
    result.maxSplitterQueue = maxSplit.load();
    result.acks = acks->acks.load();
    return result;
}

} // namespace

TEST(CMainTest, TenThousandBlocksArriveOnceInOrderWithBoundedQueues)
{
    const int perScan = 2500;
    const StreamResult r = streamTwoProviders(perScan);
    EXPECT_EQ(r.blocks, 4 * perScan);
    QList<int> expected;
    for (int k = 0; k < perScan; ++k) {
        expected.append(k);
    }
    // Order is checked per scan; how the blocks of the two providers interleave is left open.
    // Comparing whole lists catches lost, doubled and swapped blocks alike.
    for (qint64 id : {1, 2, 11, 12}) {
        EXPECT_EQ(r.rowsByScan.value(id), expected) << "scan " << id;
    }
    EXPECT_LE(r.maxMainQueue, 16);
    EXPECT_LE(r.maxSplitterQueue, 16);
    // For 10000 blocks this is at least 20000. A refused offer is acknowledged too, so the real
    // count may be higher.
    EXPECT_GE(r.acks, 2 * 4 * perScan); // an offer and a delivery per block at least
}

TEST(CMainTest, ALastBlockQueuedJustBeforeTheProviderEndsIsForwarded)
{
    // A provider with range 0 queues its one block and ends at once; the
    // race between its end and the driver's loop is run many times.
    for (int round = 0; round < 300; ++round) {
        auto main = std::make_shared<CMain>();
        auto splitter = std::make_shared<CSplitter>();
        main->addOutput(splitter);
        // The range of 0.0 makes the provider send a single empty block instead of reading its
        // scan.
        auto provider = makeProvider(std::make_shared<TestSource>(), virtualScan({1}, {0, 0, 0}, 0.0));
        provider->addOutput(main);
        ASSERT_TRUE(main->process());
        // process() may return only after the block has moved on: one command in the splitter and
        // none left in the dispatcher.
        ASSERT_EQ(splitter->getQueueSize(), 1) << "round " << round;
        ASSERT_EQ(main->getQueueSize(), 0);
        provider->wait();
        // The block stays queued in the splitter, which has no output, and
        // its command refers to the dispatcher that owns the splitter.
        main->removeOutput(splitter);
    }
}

TEST(CMainTest, ProcessWithoutProviderFails)
{
    auto main = std::make_shared<CMain>();
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    EXPECT_FALSE(main->process());
    EXPECT_TRUE(log.contains(QStringLiteral("CMain::process 0 Scan provider not allowed yet: 0")))
        << log.text().toStdString();
}

TEST(CMainTest, ComputeQueuesOnlyScanDataWithABlock)
{
    auto main = std::make_shared<CMain>();
    kvtest::LogCapture log;
    // The return value says that the command was dealt with, not that it was queued: scan data
    // without a block and a bool command both give true, yet the queue stays empty.
    EXPECT_TRUE(main->compute(std::make_shared<CCommandScanData>()));
    EXPECT_TRUE(log.contains(QStringLiteral("------------------ Error in CMain: ScanData zero pointer")));
    EXPECT_TRUE(main->compute(std::make_shared<CCommandBool>()));
    EXPECT_EQ(main->getQueueSize(), 0);
    auto data = std::make_shared<CCommandScanData>();
    data->block = std::make_shared<zrd::ScanLineBlock>();
    EXPECT_TRUE(main->compute(data));
    EXPECT_EQ(main->getQueueSize(), 1);
}

TEST(CSplitterTest, AcknowledgesEveryOfferAndDeliveryAndKeepsOnlyScanData)
{
    auto splitter = std::make_shared<OpenSplitter>();
    auto acks = std::make_shared<AckCounter>();
    splitter->addOutput(acks);
    EXPECT_TRUE(splitter->canAccept());
    EXPECT_EQ(acks->acks.load(), 1);
    EXPECT_TRUE(splitter->compute(std::make_shared<CCommandBool>()));
    EXPECT_EQ(splitter->getQueueSize(), 0);
    EXPECT_EQ(acks->acks.load(), 2);

    QList<std::shared_ptr<CCommand>> sent;
    for (int i = 0; i < 16; ++i) {
        auto data = std::make_shared<CCommandScanData>();
        sent.append(data);
        splitter->compute(data);
    }
    EXPECT_FALSE(splitter->canAccept()); // full, still acknowledged
    // The count so far: 1 for the first canAccept(), 1 for the bool command, 16 for the deliveries
    // and 1 for the refused offer, 19 in all.
    EXPECT_EQ(acks->acks.load(), 2 + 16 + 1);

    // A busy lock gives null at once.
    splitter->mutex().lock();
    // The calling thread itself holds the mutex here, so a takeCommand() that waited for the lock
    // would hang the test.
    EXPECT_EQ(splitter->takeCommand(nullptr), nullptr);
    splitter->mutex().unlock();

    // Comparing the pointers shows that the queue is first in, first out and hands back the very
    // commands it was given.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(splitter->takeCommand(nullptr), sent[i]);
    }
    EXPECT_EQ(splitter->takeCommand(nullptr), nullptr);
    EXPECT_TRUE(splitter->canAccept());
}

} // namespace kvt_pipeline_CMainTest
