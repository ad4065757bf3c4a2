#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <functional>

class CFilter;
class CStatusAdapter;

// The parallel scheme of the sheet filters: N asynchronous tasks share a list
// of work items without a queue. Task i takes the items i, i + N, i + 2N, ...
// in that order and reads the stop flag before each one, ending when it is
// set. The caller waits for the tasks in start order; an exception raised in
// a task is raised again from the call, after every task has ended.
namespace tiletasks {

// Runs work(item) for the items 0 .. count - 1 on max(1, tasks) tasks. stop
// may be null (never stop).
void run(std::int64_t count, int tasks, const CStatusAdapter *stop, const std::function<void(std::int64_t)> &work);

// Runs work(column, row) for every row of a tile list (n x 2 signed 64-bit
// integers, as cv::getUVList and CImgCache::getTileIndices give them).
void forEachTile(const cv::Mat &tiles, int tasks, const CStatusAdapter *stop,
                 const std::function<void(int column, int row)> &work);

// The tile steps of a sheet filter, run after its base compute has bound the
// cache and the tile range, with the component mutex held: the destination
// sheet takes the source sheet's tile size, and work(column, row) runs for
// every tile of the range (columns outer, rows inner, bounds inclusive) on
// the filter's thread count of tasks, which end on the filter's stop flag.
// Tiles the source sheet does not hold are skipped.
void overTileRange(CFilter &filter, const std::function<void(int column, int row)> &work);

} // namespace tiletasks
