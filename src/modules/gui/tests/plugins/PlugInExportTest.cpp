#include "plugins/PlugInExport.h"

#include "messages/MessageTestSupport.h"

#include "defs/ElementTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementTicket.h"
#include "project/CadHandOver.h"

#include <QSemaphore>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace kvt_plugins_PlugInExportTest {

// The queue and the worker thread shared by every connector, through a
// connector that records what its runs hand over. Interleavings are built by
// holding a thread at the connector's probes, never by waiting for time.
namespace {

class RecordingExport : public PlugInExport
{
public:
    RecordingExport() { setFilePath(QStringLiteral("/somewhere/handover.file")); }
    ~RecordingExport() override { wait(); }

    // Filled by the worker; read after wait().
    std::vector<std::shared_ptr<Element>> handed;
    std::atomic<int> runs{0};

protected:
    void run() override
    {
        runStarted();
        ++runs;
        Entry entry;
        while (takeEntry(entry)) {
            handed.push_back(rebuild(entry));
        }
    }
};

std::shared_ptr<Element> makeElement(const QString &name)
{
    auto element = ElementFactory::getInstance()->createElement(qvdefs::TYPE_HEIGHTPOINT);
    element->setName(name);
    return element;
}

TEST(PlugInExportTest, TwoQuickFeedsGiveOneRunInOrder)
{
    RecordingExport connector;
    QSemaphore go;
    PlugInExport::Probes probes;
    probes.runStarted = [&go] { go.acquire(); };
    connector.setProbes(probes);

    const auto a = makeElement("a");
    const auto b = makeElement("b");
    connector.writeElement(a);
    connector.writeElement(b);
    go.release();
    connector.wait();

    EXPECT_EQ(connector.runs.load(), 1);
    ASSERT_EQ(connector.handed.size(), 2u);
    EXPECT_EQ(connector.handed[0]->getUuid(), a->getUuid());
    EXPECT_EQ(connector.handed[0]->getName(), "a");
    EXPECT_EQ(connector.handed[1]->getUuid(), b->getUuid());
    // The worker got copies, never the live elements.
    EXPECT_NE(connector.handed[0], a);
    EXPECT_EQ(connector.queuedCount(), 0);
}

TEST(PlugInExportTest, RemovalIsATicketHoldingExactlyTheRemovedId)
{
    RecordingExport connector;
    const auto gone = makeElement("gone");
    connector.removeElement(gone);
    connector.wait();

    ASSERT_EQ(connector.handed.size(), 1u);
    const auto ticket = std::dynamic_pointer_cast<ElementTicket>(connector.handed[0]);
    ASSERT_TRUE(ticket);
    EXPECT_EQ(ticket->getType(), qvdefs::TYPE_TICKET);
    EXPECT_EQ(ticket->getRemoved(), QList<QUuid>{gone->getUuid()});
    EXPECT_NE(ticket->getUuid(), gone->getUuid());
}

TEST(PlugInExportTest, NullElementsAreNotQueued)
{
    RecordingExport connector;
    connector.writeElement(nullptr);
    connector.removeElement(nullptr);
    EXPECT_FALSE(connector.isRunning());
    EXPECT_EQ(connector.queuedCount(), 0);
}

// The feed arrives after the run found the queue empty and marked itself
// idle, but before its thread has finished: the feeder must start a new run
// all the same, or the element waits for the next feed.
TEST(PlugInExportTest, FeedWhileARunEndsStartsTheNextRun)
{
    RecordingExport connector;
    QSemaphore ended;
    QSemaphore resume;
    std::atomic<int> endings{0};
    std::atomic<bool> waitedForEnd{false};
    PlugInExport::Probes probes;
    probes.runEnded = [&] {
        if (endings++ == 0) {
            ended.release();
            resume.acquire();
        }
    };
    probes.restartWait = [&] {
        waitedForEnd = true;
        resume.release();
    };
    connector.setProbes(probes);

    const auto a = makeElement("a");
    const auto b = makeElement("b");
    connector.writeElement(a);
    ended.acquire(); // the first run is idle and still running
    EXPECT_TRUE(connector.isRunning());
    connector.writeElement(b);
    connector.wait();

    EXPECT_TRUE(waitedForEnd.load());
    EXPECT_EQ(connector.runs.load(), 2);
    ASSERT_EQ(connector.handed.size(), 2u);
    EXPECT_EQ(connector.handed[1]->getUuid(), b->getUuid());
    EXPECT_EQ(connector.queuedCount(), 0);
}

TEST(PlugInExportTest, OnErrorShowsMessage219ForCode2Only)
{
    RecordingExport connector;
    kvtest::Answering answering([](QDialog &dialog) { dialog.accept(); });
    for (const int code : {0, 1, 3, 219, -2}) {
        connector.onError(code);
    }
    EXPECT_EQ(answering.runs, 0);
    connector.onError(PlugInExport::ERROR_FILE);
    ASSERT_EQ(answering.runs, 1);
    EXPECT_EQ(answering.last.title, "Error");
    EXPECT_TRUE(answering.last.text.contains("The file could not be written. Please close the file in all applications."));
    EXPECT_TRUE(answering.last.text.contains("/somewhere/handover.file"));
}

TEST(PlugInExportTest, ErrorOfTheWorkerReachesTheGuiThreadQueued)
{
    struct FailingExport : RecordingExport {
        void run() override
        {
            Entry entry;
            while (takeEntry(entry)) {
                emit emitError(ERROR_FILE);
            }
        }
    } connector;
    kvtest::Answering answering([](QDialog &dialog) { dialog.accept(); });
    connector.writeElement(makeElement("x"));
    connector.wait();
    EXPECT_EQ(answering.runs, 0); // not shown on the worker
    QCoreApplication::processEvents();
    EXPECT_EQ(answering.runs, 1);
}

// At the end of the program the running hand-over is awaited for a bounded
// time and no further run starts.
TEST(PlugInExportTest, ShutdownWaitsBoundedAndStartsNoRun)
{
    RecordingExport connector;
    QSemaphore started;
    QSemaphore go;
    PlugInExport::Probes probes;
    probes.runStarted = [&] {
        started.release();
        go.acquire();
    };
    connector.setProbes(probes);
    connector.writeElement(makeElement("a"));
    started.acquire();

    EXPECT_FALSE(connector.shutdown(0)); // still running: not awaited beyond the bound
    EXPECT_TRUE(connector.isRunning());
    go.release();
    EXPECT_TRUE(connector.shutdown(PlugInExport::EXIT_WAIT_MS));
    EXPECT_FALSE(connector.isRunning());

    connector.writeElement(makeElement("late"));
    EXPECT_FALSE(connector.isRunning());
    EXPECT_EQ(connector.runs.load(), 1);
    EXPECT_EQ(connector.queuedCount(), 1);
}

TEST(PlugInExportTest, HandOverRefusesNoWriterAndNoElement)
{
    const auto element = makeElement("x");
    EXPECT_FALSE(cadhandover::handOver(cadhandover::Writer::None, element, false));
    EXPECT_FALSE(cadhandover::handOver(cadhandover::Writer::Dravel, nullptr, false));
}

} // namespace

} // namespace kvt_plugins_PlugInExportTest
