/*
 * Spreads per-tile work over asynchronous tasks in three layers: overTileRange turns a filter's
 * range into a tile list, forEachTile decodes its rows, and run deals the row numbers out. Each
 * layer blocks until the tasks end, so callbacks may capture the caller's locals by reference, but
 * must tolerate concurrent calls.
 */
#include "filter/TileTasks.h"

#include "cache/CImgCache.h"
#include "filter/CFilter.h"
#include "matrix/MatAssembly.h"
#include "status/CStatusAdapter.h"

#include <algorithm>
#include <exception>
#include <future>
#include <vector>

namespace tiletasks {

void run(std::int64_t count, int tasks, const CStatusAdapter *stop, const std::function<void(std::int64_t)> &work)
{
    const int n = std::max(1, tasks);
    std::vector<std::future<void>> started;
    started.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        started.push_back(std::async(std::launch::async, [i, n, count, stop, &work]() {
            // With count 7 and n 3, task 0 takes 0, 3, 6, task 1 takes 1, 4 and task 2 takes 2, 5;
            // no item is shared, so no lock is needed.
            for (std::int64_t item = i; item < count; item += n) {
                if (stop && stop->isTryStop()) {
                    return;
                }
                work(item);
            }
        }));
    }
    std::exception_ptr failure;
    for (std::future<void> &task : started) {
        try {
            task.get();
        } catch (...) {
            // Only the first failure in start order is kept; the other tasks still work through
            // their items.
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void forEachTile(const cv::Mat &tiles, int tasks, const CStatusAdapter *stop,
                 const std::function<void(int column, int row)> &work)
{
    if (tiles.empty() || tiles.cols < 2 || tiles.elemSize() != sizeof(std::int64_t)) {
        return;
    }
    run(tiles.rows, tasks, stop, [&tiles, &work](std::int64_t item) {
        const std::int64_t *entry = tiles.ptr<std::int64_t>(int(item));
        work(int(entry[0]), int(entry[1]));
    });
}

void overTileRange(CFilter &filter, const std::function<void(int column, int row)> &work)
{
    const std::shared_ptr<CImgCache> cache = filter.getCache();
    if (!cache) {
        return;
    }
    cache->setTileSize(filter.getDestSheet(), cache->getTileSize(filter.getSourceSheet()));
    // Starts as an empty range, last before first, so values left untouched run nothing.
    qint64 firstColumn = 0, firstRow = 0, lastColumn = -1, lastRow = -1;
    filter.getTileRange(firstColumn, firstRow, lastColumn, lastRow);
    if (lastColumn < firstColumn || lastRow < firstRow) {
        return;
    }
    const cv::Mat tiles = cv::getUVList(firstColumn, firstRow, lastColumn, lastRow);
    const quint64 source = filter.getSourceSheet();
    forEachTile(tiles, filter.getNumThreads(), &filter, [&](int column, int row) {
        if (cache->hasTile(column, row, source)) {
            work(column, row);
        }
    });
}

} // namespace tiletasks
