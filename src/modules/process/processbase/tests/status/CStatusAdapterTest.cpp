/*
 * Checks the status objects that form a graph of masters and slaves: text and progress, error
 * codes and stop requests. Status and error codes travel from a slave up to its masters, while a
 * stop travels down to the slaves and on to theirs. The links are plain pointers kept on both
 * sides, so tests that link local adapters take the links apart before those go out of scope.
 * Tables cover the rules for a single adapter, small graphs cover the forwarding, and a last test
 * mixes linking, reporting and stopping on several threads.
 */
#include "status/CStatusAdapter.h"
#include "status/StatusSlaveHelper.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace kvt_status_CStatusAdapterTest {

namespace {

class Adapter : public CStatusAdapter
{
};

struct Status {
    QString text;
    float progress = 0;
    // Starts at 0, unlike the 1 that a new adapter reports, so the test of a new adapter shows
    // that getStatus() really wrote the value.
    float maximum = 0;
};

Status statusOf(CStatusAdapter &a)
{
    Status s;
    a.getStatus(s.text, s.progress, s.maximum);
    return s;
}

} // namespace

TEST(CStatusAdapterTest, NewAdapterIsEmptyAndRunning)
{
    Adapter a;
    const Status s = statusOf(a);
    EXPECT_EQ(s.text, QString());
    EXPECT_EQ(s.progress, 0.0f);
    EXPECT_EQ(s.maximum, 1.0f);
    EXPECT_FALSE(a.isTryStop());
    EXPECT_FALSE(a.hasError());
    EXPECT_EQ(a.getErrorCode(), 0u);
    // -1 stands for "no estimate", as opposed to 0 seconds left.
    EXPECT_EQ(a.getRemainingTime(), -1);
}

// Each row: a sequence of setStatus calls and the status shown afterwards.
TEST(CStatusAdapterTest, StatusUpdatesTable)
{
    struct Call {
        const char *text;
        float progress, maximum;
    };
    struct Case {
        const char *name;
        std::vector<Call> calls;
        const char *text;
        float progress, maximum;
    };
    // Two markers leave a value as it is: the text "None" and a negative number. An empty text and
    // the number 0 are ordinary values and are stored.
    const Case cases[] = {
        {"None keeps the text", {{"Clean up", 0, 10}, {"None", 5, 10}}, "Clean up", 5, 10},
        {"negative numbers change only the text", {{"A", 3, 7}, {"B", -1, -1}}, "B", 3, 7},
        {"zero numbers are stored", {{"A", 3, 7}, {"None", 0, 0}}, "A", 0, 0},
        {"empty text replaces", {{"A", 1, 2}, {"", 1, 2}}, "", 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Adapter a;
        for (const Call &call : c.calls) {
            a.setStatus(QString::fromLatin1(call.text), call.progress, call.maximum);
        }
        const Status s = statusOf(a);
        EXPECT_EQ(s.text, QString::fromLatin1(c.text));
        EXPECT_EQ(s.progress, c.progress);
        EXPECT_EQ(s.maximum, c.maximum);
    }
}

TEST(CStatusAdapterTest, ErrorCodesTable)
{
    struct Case {
        uint code;
        bool error;
    };
    // 0, 1, 2 and 64 are harmless on their own, yet 3 = 1 | 2 and 65 = 64 | 1 count as errors. The
    // test is therefore on the whole value, not on single bits.
    const Case cases[] = {{0, false}, {1, false}, {2, false}, {64, false}, {3, true}, {16, true}, {65, true}, {1024, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        Adapter a;
        // The status is set first so that the effect of the code shows: 16 resets it to an empty
        // text and 0 of 1, while 64 leaves "work" and 4 in place.
        a.setStatus(QStringLiteral("work"), 4, 9);
        a.setErrorCode(c.code);
        EXPECT_EQ(a.hasError(), c.error);
        EXPECT_EQ(a.getErrorCode(), c.code);
        const Status s = statusOf(a);
        if (c.error) {
            EXPECT_EQ(s.text, QString());
            EXPECT_EQ(s.progress, 0.0f);
            EXPECT_EQ(s.maximum, 1.0f);
        } else {
            EXPECT_EQ(s.text, QStringLiteral("work"));
            EXPECT_EQ(s.progress, 4.0f);
        }
    }
}

TEST(CStatusAdapterTest, SlaveCodesAccumulateInMastersAndStatusIsForwarded)
{
    Adapter top, master, slave;
    CStatusAdapter::link(&top, &master);
    // The same kind of link made from the slave's side; both ends list each other either way.
    slave.addMaster(&master);
    EXPECT_EQ(master.getSlaves(), QList<CStatusAdapter *>{&slave});
    EXPECT_EQ(slave.getMasters(), QList<CStatusAdapter *>{&master});

    // Set before the slave reports, so the result shows that the slave's code is added by OR: 64 |
    // 1024 = 1088 in the master and in the adapter above it. The slave keeps its own 1024, as
    // codes do not travel down.
    master.setErrorCode(64);
    slave.setErrorCode(1024);
    EXPECT_EQ(slave.getErrorCode(), 1024u);
    EXPECT_EQ(master.getErrorCode(), 1024u | 64u);
    EXPECT_EQ(top.getErrorCode(), 1024u | 64u);
    EXPECT_TRUE(master.hasError());

    slave.setStatus(QStringLiteral("Load"), 0, 8);
    // Each part is judged by itself: the text stays "Load", the progress becomes 2, and -1 keeps
    // the maximum at 8.
    slave.setStatus(QStringLiteral("None"), 2, -1);
    const Status s = statusOf(top);
    EXPECT_EQ(s.text, QStringLiteral("Load"));
    EXPECT_EQ(s.progress, 2.0f);
    EXPECT_EQ(s.maximum, 8.0f);
    CStatusAdapter::unlink(&slave);
    CStatusAdapter::unlink(&master);
}

TEST(CStatusAdapterTest, StopReachesEverySlave)
{
    Adapter master;
    std::vector<std::unique_ptr<Adapter>> slaves(3);
    for (auto &s : slaves) {
        s = std::make_unique<Adapter>();
        CStatusAdapter::link(&master, s.get());
    }
    Adapter grandSlave;
    // A second level below one of the slaves shows that the stop is passed on beyond direct
    // slaves.
    CStatusAdapter::link(slaves[1].get(), &grandSlave);

    master.setTryStop(true);
    EXPECT_TRUE(master.isTryStop());
    EXPECT_TRUE(master.getErrorCode() & 16u);
    EXPECT_TRUE(master.hasError());
    for (auto &s : slaves) {
        EXPECT_TRUE(s->isTryStop());
        EXPECT_EQ(s->getErrorCode(), 16u);
    }
    EXPECT_TRUE(grandSlave.isTryStop());
    EXPECT_EQ(grandSlave.getErrorCode(), 16u);

    // An adapter's own setErrorCode() replaces its value, so the 16 left by the stop becomes 64
    // and not 80. The slaves keep their 16.
    master.setErrorCode(64);
    master.setTryStop(false);
    EXPECT_FALSE(grandSlave.isTryStop());
    EXPECT_EQ(grandSlave.getErrorCode(), 16u); // clearing leaves codes alone
    EXPECT_EQ(master.getErrorCode(), 64u);
    // With one argument, unlink() drops the adapter's links in both directions. The second call is
    // still needed for the pair one level down.
    CStatusAdapter::unlink(&master);
    CStatusAdapter::unlink(slaves[1].get());
}

TEST(CStatusAdapterTest, LinkTwiceUnlinkUnknownAndDetach)
{
    Adapter a, b;
    CStatusAdapter::link(&a, &b);
    CStatusAdapter::link(&a, &b);
    // Third attempt at the same pair, this time from the slave's side; the lists still hold one
    // entry each.
    b.addMaster(&a);
    EXPECT_EQ(a.getSlaves().size(), 1);
    EXPECT_EQ(b.getMasters().size(), 1);
    EXPECT_TRUE(a.getMasters().isEmpty());

    Adapter c;
    CStatusAdapter::unlink(&a, &c); // not linked: nothing changes
    EXPECT_EQ(a.getSlaves().size(), 1);
    CStatusAdapter::unlink(&b, &a); // either direction removes the pair
    EXPECT_TRUE(a.getSlaves().isEmpty());
    EXPECT_TRUE(b.getMasters().isEmpty());

    // An adapter with two masters and one slave, detached from all of them.
    Adapter m1, m2, x, s;
    x.addMaster(&m1);
    CStatusAdapter::link(&m2, &x);
    CStatusAdapter::link(&x, &s);
    CStatusAdapter::unlink(&x);
    EXPECT_TRUE(x.getMasters().isEmpty());
    EXPECT_TRUE(x.getSlaves().isEmpty());
    EXPECT_TRUE(m1.getSlaves().isEmpty());
    EXPECT_TRUE(m2.getSlaves().isEmpty());
    EXPECT_TRUE(s.getMasters().isEmpty());
}

TEST(CStatusAdapterTest, SlaveHelperLinksForItsLifetimeAndKeepsTheSlave)
{
    Adapter master;
    std::weak_ptr<CStatusAdapter> weak;
    {
        auto slave = std::make_shared<Adapter>();
        weak = slave;
        StatusSlaveHelper helper(&master, slave);
        // From here on the helper holds the only strong reference, so the weak pointer stays valid
        // just as long as the helper does.
        slave.reset();
        ASSERT_FALSE(weak.expired());
        EXPECT_EQ(master.getSlaves(), QList<CStatusAdapter *>{weak.lock().get()});
        master.setTryStop(true);
        // A strong reference for the checks. It is declared after the helper and so released
        // before it, which lets the slave go at the end of the block.
        const auto kept = weak.lock();
        ASSERT_TRUE(kept);
        EXPECT_TRUE(kept->isTryStop());
    }
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(master.getSlaves().isEmpty());
}

TEST(CStatusAdapterTest, PrintWritesFourLines)
{
    Adapter a;
    a.setErrorCode(16 | 64);
    // Comes after the error code because an error code can reset the progress, as the table test
    // shows, and would wipe out the 2 of 5.
    a.setStatus(QStringLiteral("None"), 2, 5);
    // Capturing starts after the setup, so the count of four covers the lines of print() alone.
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    a.print();
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("ErrorCodes: \"80 JOB_INTERRUPTED STATUSERROR_NONE \""));
    EXPECT_EQ(lines[1], QStringLiteral("IsTerminated: false"));
    // The flag is false although the code contains 16: setting that code by hand does not request
    // a stop.
    EXPECT_EQ(lines[2], QStringLiteral("IsTryStop: false"));
    EXPECT_EQ(lines[3], QStringLiteral("Progress: 2 of 5"));
}

TEST(CStatusAdapterTest, RemainingTimeIsMinusOneWithoutProgress)
{
    Adapter a;
    a.setStatus(QStringLiteral("run"), 0, 10);
    EXPECT_EQ(a.getRemainingTime(), -1);
    // Changes nothing, so the progress is still 0 of 10 and there is still nothing to base an
    // estimate on.
    a.setStatus(QStringLiteral("None"), -1, -1);
    EXPECT_EQ(a.getRemainingTime(), -1);
    a.setStatus(QStringLiteral("None"), 5, 10);
    // Less than a second has passed: s = 0 gives 0 seconds left.
    EXPECT_GE(a.getRemainingTime(), 0);
}

// One thread sends stops to the top while others link, unlink and report
// through the same adapters. Ends without deadlock (bounded by the test
// timeout) and clean under the sanitizers.
TEST(CStatusAdapterTest, StressStopsWhileLinkingAndReporting)
{
    Adapter top;
    constexpr int kMid = 4;
    constexpr int kLeaves = 8;
    Adapter mids[kMid];
    Adapter leaves[kLeaves];
    for (Adapter &m : mids) {
        CStatusAdapter::link(&top, &m);
    }
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < 2000; ++i) {
            // Even steps request a stop and odd ones clear it. The last step, 1999, is odd, so the
            // loop ends with the stop cleared and the check after the joins depends on the final
            // request.
            top.setTryStop((i & 1) == 0);
            QString text;
            float p, m;
            top.getStatus(text, p, m);
        }
        done = true;
    });
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            // One generator per thread, with the fixed seeds 1 to 3: each thread draws a
            // repeatable sequence, though the interleaving still varies.
            QRandomGenerator rng(t + 1);
            while (!done) {
                // With 8 leaves and 4 middle adapters there are just 32 pairs, so the threads
                // often link, unlink and report on the same one.
                Adapter &leaf = leaves[rng.bounded(kLeaves)];
                Adapter &mid = mids[rng.bounded(kMid)];
                switch (rng.bounded(5)) {
                case 0: CStatusAdapter::link(&mid, &leaf); break;
                case 1: leaf.addMaster(&mid); break;
                case 2: CStatusAdapter::unlink(&leaf, &mid); break;
                case 3: CStatusAdapter::unlink(&leaf); break;
                default:
                    leaf.setStatus(QStringLiteral("step"), float(rng.bounded(10)), 10);
                    leaf.setErrorCode(rng.bounded(2) ? 64 : 1024);
                    break;
                }
            }
        });
    }
    threads.emplace_back([&] {
        while (!done) {
            for (Adapter &leaf : leaves) {
                (void)leaf.isTryStop();
                (void)leaf.getErrorCode();
                QString text;
                float p, m;
                leaf.getStatus(text, p, m);
            }
        }
    });
    for (std::thread &t : threads) {
        t.join();
    }
    // The threads have been joined, so the graph no longer changes. Which leaves are linked is a
    // matter of chance; those that are must see the stop and must list the middle adapter as a
    // master in turn.
    top.setTryStop(true);
    for (Adapter &m : mids) {
        EXPECT_TRUE(m.isTryStop());
        for (CStatusAdapter *s : m.getSlaves()) {
            EXPECT_TRUE(s->isTryStop());
            EXPECT_TRUE(s->getMasters().contains(&m));
        }
    }
    // Detaching the leaves and then the top removes the links on both levels before the adapters
    // are destroyed.
    for (Adapter &leaf : leaves) {
        CStatusAdapter::unlink(&leaf);
    }
    CStatusAdapter::unlink(&top);
}

} // namespace kvt_status_CStatusAdapterTest
