/*
 * Checks the nodes of the dataflow graph: their defaults, their queue limit, the edges between
 * them and the sending of commands along those edges. A small subclass puts each command it is
 * given into the inherited queue and notes the command's source, so limits and delivery can be
 * observed without starting a thread. Edges are made and removed from the sending side, and the
 * receiving side is then asked for its inputs. Ownership runs from a node to its outputs, not
 * back.
 */
#include "pipeline/CBase.h"
#include "pipeline/CCommand.h"
#include "pipeline/CCommandBool.h"
#include "pipeline/CCommandScanData.h"

#include "parallel/ParallelRun.h"

#include <gtest/gtest.h>

#include <QMutexLocker>

#include <algorithm>

namespace kvt_pipeline_CBaseTest {

namespace {

// A component that queues what it is given and remembers the sources.
class Sink : public CBase
{
public:
    explicit Sink(int type = 1) : CBase(type) {}
    bool compute(std::shared_ptr<CCommand> command) override
    {
        // The queue and the list of sources change under one lock, so they stay the same length;
        // queued() takes the same mutex.
        QMutexLocker lock(&m_mutex);
        m_queue.append(command);
        sources.append(command->getSource());
        return true;
    }
    int queued()
    {
        QMutexLocker lock(&m_mutex);
        return m_queue.size();
    }
    QList<std::shared_ptr<CBase>> sources;
};

} // namespace

TEST(CBaseTest, DefaultsAndThreadCount)
{
    auto c = std::make_shared<Sink>(CBase::TypeFilter);
    EXPECT_EQ(c->getName(), QStringLiteral("CBase"));
    EXPECT_EQ(c->getType(), 1004);
    EXPECT_EQ(c->getQueueLimit(), 16);
    // One processor is left free, but the count never drops below 1: 8 usable processors give 7
    // threads, and 1 gives max(1, 0) = 1.
    EXPECT_EQ(c->getNumThreads(), std::max(1, cv::usableProcessorCount() - 1));
    EXPECT_TRUE(c->init(QStringLiteral("gray")));
    EXPECT_EQ(c->getName(), QStringLiteral("gray"));
}

TEST(CBaseTest, CanAcceptUntilTheQueueLimit)
{
    auto c = std::make_shared<Sink>();
    auto cmd = std::make_shared<CCommand>();
    EXPECT_TRUE(c->canAccept());
    // 15 queued commands are still below the limit of 16; the one added after the loop reaches it
    // and turns canAccept() false.
    for (int i = 0; i < 15; ++i) {
        c->compute(cmd);
    }
    EXPECT_TRUE(c->canAccept());
    c->compute(cmd);
    EXPECT_EQ(c->queued(), 16);
    EXPECT_FALSE(c->canAccept());
    // The limit is compared at the time of the call, so raising it to 17 makes room again with the
    // same 16 commands queued.
    c->setQueueLimit(17);
    EXPECT_TRUE(c->canAccept());
}

TEST(CBaseTest, EdgesAreKnownAtBothEnds)
{
    auto a = std::make_shared<Sink>(100);
    auto b = std::make_shared<Sink>(101);
    auto d = std::make_shared<Sink>(100);
    EXPECT_TRUE(a->addOutput(b));
    EXPECT_TRUE(d->addOutput(b));
    EXPECT_EQ(a->getOutputs(), QList<std::shared_ptr<CBase>>{b});
    EXPECT_EQ(b->getInputs(), (QList<std::shared_ptr<CBase>>{a, d}));
    EXPECT_EQ(b->getInputsOfType(100), (QList<std::shared_ptr<CBase>>{a, d}));
    EXPECT_TRUE(b->getInputsOfType(102).isEmpty());

    EXPECT_TRUE(b->outputsCanAccept()); // no outputs
    EXPECT_TRUE(a->outputsCanAccept());
    // With a limit of 0 even an empty queue counts as full, which blocks the node that feeds it.
    b->setQueueLimit(0);
    EXPECT_FALSE(a->outputsCanAccept());

    EXPECT_TRUE(a->removeOutput(b));
    EXPECT_TRUE(a->getOutputs().isEmpty());
    EXPECT_EQ(b->getInputs(), QList<std::shared_ptr<CBase>>{d});
    d->removeOutput(b);
    EXPECT_TRUE(b->getInputs().isEmpty());
}

// A component refers to its inputs without owning them: a chain built by
// a task is freed with the task's own references, and an input that went
// drops out of the lists of the components it fed.
TEST(CBaseTest, AChainIsFreedOnceItsBuilderLetsGo)
{
    std::weak_ptr<CBase> first;
    std::weak_ptr<CBase> middle;
    std::weak_ptr<CBase> last;
    {
        auto a = std::make_shared<Sink>(100);
        auto b = std::make_shared<Sink>(101);
        auto c = std::make_shared<Sink>(102);
        a->addOutput(b);
        b->addOutput(c);
        first = a;
        middle = b;
        last = c;
    }
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(middle.expired());
    EXPECT_TRUE(last.expired());

    auto sink = std::make_shared<Sink>(101);
    auto kept = std::make_shared<Sink>(100);
    kept->addOutput(sink);
    {
        // The sink does not own this input, so the closing brace drops the last reference to it
        // and only the other input stays listed.
        auto gone = std::make_shared<Sink>(100);
        gone->addOutput(sink);
        EXPECT_EQ(sink->getInputsOfType(100), (QList<std::shared_ptr<CBase>>{kept, gone}));
    }
    EXPECT_EQ(sink->getInputs(), QList<std::shared_ptr<CBase>>{kept});
    EXPECT_EQ(sink->getInputsOfType(100), QList<std::shared_ptr<CBase>>{kept});
    kept->removeOutput(sink);
    EXPECT_TRUE(sink->getInputs().isEmpty());
}

TEST(CBaseTest, SendMarksTheSourceAndReachesEveryOutputInOrder)
{
    auto producer = std::make_shared<Sink>();
    auto cmd = std::make_shared<CCommand>();
    producer->send(cmd, 1.0, 2.0); // no outputs: only the source is set
    EXPECT_EQ(cmd->getSource(), producer);

    auto b = std::make_shared<Sink>();
    auto c = std::make_shared<Sink>();
    producer->addOutput(b);
    producer->addOutput(c);
    auto data = std::make_shared<CCommandScanData>();
    EXPECT_EQ(data->getKind(), 4);
    EXPECT_EQ(data->getSource(), nullptr);
    producer->send(data);
    // The sink copies the source inside compute(), so this also shows that send() sets the source
    // before it hands the command over.
    EXPECT_EQ(b->sources, QList<std::shared_ptr<CBase>>{producer});
    EXPECT_EQ(c->sources, QList<std::shared_ptr<CBase>>{producer});
    EXPECT_EQ(b->queued(), 1);
    // The sinks hold strong references to the producer in their source lists, while the producer
    // owns its outputs. Removing the edges breaks that cycle, which would otherwise keep the three
    // objects alive.
    producer->removeOutput(b);
    producer->removeOutput(c);
}

TEST(CBaseTest, CommandKinds)
{
    EXPECT_EQ(CCommand().getKind(), 0);
    EXPECT_EQ(CCommandBool().getKind(), 2);
    EXPECT_EQ(CCommandBool().getSource(), nullptr);
    CCommandScanData d;
    EXPECT_TRUE(d.values.empty());
    EXPECT_TRUE(d.mask.empty());
    EXPECT_EQ(d.block, nullptr);
    CCommand c;
    c.setKind(7);
    EXPECT_EQ(c.getKind(), 7);
}

} // namespace kvt_pipeline_CBaseTest
