/*
 * Runs CImgCache under contention and checks that a lease is exclusive, that waiting ends, and
 * that reads do not disturb creation. Worker threads go through take(), getData() and freeTile()
 * as ordinary users do, and count what goes wrong in atomics. The main thread checks these
 * counters after joining, so that the expectations see the final values.
 */
#include "CacheTestHelpers.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <atomic>
#include <thread>
#include <vector>

namespace kvt_cache_CImgCacheThreadsTest {

using namespace cachetest;

namespace {
// The give-up message expected below spells this id out as "sheet 4", so the two have to change
// together.
constexpr quint64 kSheet = 0x4;
}

// Eight threads lease overlapping tiles of one sheet while the small budget
// keeps swapping them out: no tile ever has two holders, every request is
// served, and every holder's write survives (each lease adds 1 to the tile's
// first pixel).
TEST(CImgCacheThreadsTest, EightThreadsNeverShareATileAndLoseNothing)
{
    constexpr int kSide = 4;
    constexpr int kTiles = kSide * kSide;
    constexpr int kThreads = 8;
    constexpr int kLeases = 200;
    const qint64 tileBytes = 16 * 16 * 4;
    // All 16 tiles need 16384 bytes against a limit of 4097, so frees keep unloading while other
    // threads ask for the same tiles.
    auto cache = makeCache(4 * tileBytes + 1);
    // Threads often want a tile another one holds. The long timeout lets them wait for it, so a
    // null result means a real failure rather than a busy tile.
    cache->setRequestTimeout(10000);
    cache->setTileSize(kSheet, QSize(16, 16));

    std::atomic<int> owner[kTiles];
    std::atomic<int> leases[kTiles];
    for (int i = 0; i < kTiles; ++i) {
        owner[i] = -1;
        leases[i] = 0;
    }
    std::atomic<int> shared{0}, unserved{0}, emptyData{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // A seed per thread gives each its own repeatable sequence of tiles; only the
            // interleaving varies between runs.
            QRandomGenerator rng(100 + t);
            for (int i = 0; i < kLeases; ++i) {
                const int index = int(rng.bounded(kTiles));
                const int column = index % kSide;
                const int row = index / kSide;
                auto tile = take(*cache, column, row, kSheet, CV_32SC1);
                if (!tile) {
                    ++unserved;
                    continue;
                }
                // The exchange succeeds only while the slot is -1. On failure it overwrites
                // expected with the other thread's number, so expected has to be set afresh for
                // every lease.
                int expected = -1;
                if (!owner[index].compare_exchange_strong(expected, t)) {
                    ++shared;
                }
                cv::Mat data = tile->getData();
                if (data.empty()) {
                    ++emptyData;
                } else {
                    // Deliberately a plain, unlocked increment: only the lease protects it. Two
                    // holders at once, or a stale reload from a swap file, would leave the pixel
                    // below the lease count.
                    data.at<qint32>(0, 0) += 1;
                }
                ++leases[index];
                // The slot is cleared before the tile is freed. The other way round, the next
                // holder could still find the old owner and be counted as sharing.
                owner[index] = -1;
                cache->freeTile(column, row, kSheet);
            }
        });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    EXPECT_EQ(shared.load(), 0);
    EXPECT_EQ(unserved.load(), 0);
    EXPECT_EQ(emptyData.load(), 0);
    // Without any swap the run would not have tested reloading at all.
    EXPECT_GT(cache->getSwapCount(), 0);

    // Take every tile: none is free any more, so the account must equal the
    // data the tiles hold.
    std::vector<std::shared_ptr<MatTile>> all;
    for (int i = 0; i < kTiles; ++i) {
        all.push_back(take(*cache, i % kSide, i / kSide, kSheet, CV_32SC1));
        ASSERT_NE(all.back(), nullptr);
    }
    qint64 held = 0;
    for (auto &tile : all) {
        held += tile->getMemSize();
    }
    EXPECT_EQ(cache->getMemoryUsed(), held);
    for (int i = 0; i < kTiles; ++i) {
        SCOPED_TRACE(i);
        // A tile that was never leased passes too: it is created here with 0, matching its count.
        EXPECT_EQ(all[i]->getData().at<qint32>(0, 0), leases[i].load());
        cache->freeTile(i % kSide, i / kSide, kSheet);
    }
}

TEST(CImgCacheThreadsTest, RequestsThatCanNeverSucceedGiveUp)
{
    auto cache = makeCache();
    cache->setTileSize(kSheet, QSize(8, 8));
    cache->setRequestTimeout(150);
    // Stays leased during both cases. A lease is not re-entrant, so even the thread that holds the
    // tile is refused a second one.
    auto mine = take(*cache, 1, 1, kSheet, CV_8UC1);
    ASSERT_NE(mine, nullptr);

    struct Case {
        const char *name;
        int column, row, type;
        const char *log;
    };
    const Case cases[] = {
        {"a tile this thread holds", 1, 1, CV_8UC1, "Gave up on tile"},
        {"a negative type", 2, 2, -1, "Tile will created but type can not be -1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(cache->requestTile(c.column, c.row, kSheet, c.type), nullptr);
        // Both requests keep trying until the timeout instead of failing at once, the one with the
        // impossible type included.
        EXPECT_GE(clock.elapsed(), 150);
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.log)));
        EXPECT_TRUE(log.contains(QStringLiteral("Gave up on tile %1 %2 of sheet 4").arg(c.column).arg(c.row)));
    }
    // The refused request for this tile must not have ended the first lease.
    EXPECT_TRUE(cache->freeTile(1, 1, kSheet));
}

// A read over missing tiles fills them in its result only: tiles another
// thread creates meanwhile start with the sheet's own default value.
TEST(CImgCacheThreadsTest, GetRectLeavesTheDefaultWhileAnotherThreadCreatesTiles)
{
    auto cache = makeCache();
    cache->setTopDown(1);
    cache->setTileSize(kSheet, QSize(8, 8));
    cache->setDefaultValue(kSheet, cv::Scalar(7));
    // Tile 0 exists before any read, so the leftmost 8 columns must show 7 in every result.
    take(*cache, 0, 0, kSheet, CV_64FC1);
    cache->freeTile(0, 0, kSheet);

    std::atomic<bool> done{false};
    std::atomic<int> wrongStart{0};
    std::atomic<int> reads{0};
    std::thread creator([&] {
        // Creation starts only after the first read has finished, so that the reads that follow
        // overlap with it.
        while (reads.load() == 0) {
            std::this_thread::yield();
        }
        for (int c = 1; c <= 60; ++c) {
            auto tile = take(*cache, c, 0, kSheet, CV_64FC1);
            // A read that put its fill value 99 into the sheet's default, even briefly, would show
            // up here as a new tile not filled with 7.
            if (!tile || cv::countNonZero(tile->getData() != 7.0) != 0) {
                ++wrongStart;
            }
            cache->freeTile(c, 0, kSheet);
        }
        done = true;
    });
    while (!done || reads == 0) {
        const cv::Mat m = cache->getRect(kSheet, QRectF(0, 0, 8 * 62, 8), true, cv::Scalar(99));
        ASSERT_EQ(m.size(), cv::Size(8 * 62, 8));
        EXPECT_EQ(cv::countNonZero(m.colRange(0, 8) != 7.0), 0);
        // The rectangle spans tiles 0 to 61 but the creator stops at 60, so the last 8 columns are
        // always missing and filled with 99. Tiles in between may or may not exist yet and are not
        // checked.
        EXPECT_EQ(cv::countNonZero(m.colRange(8 * 61, 8 * 62) != 99.0), 0);
        ++reads;
    }
    creator.join();
    EXPECT_EQ(wrongStart.load(), 0);
    EXPECT_EQ(cache->getDefaultValue(kSheet)[0], 7.0);
}

} // namespace kvt_cache_CImgCacheThreadsTest
