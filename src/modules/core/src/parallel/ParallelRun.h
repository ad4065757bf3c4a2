#pragma once

#include <exception>
#include <future>
#include <system_error>
#include <vector>

// The one way the cv helpers spread work over worker tasks: N tasks, each
// called with (N, its index), started at once, joined in creation order.
namespace cv {

// Cuts count items into parts contiguous, nearly equal ranges and gives part
// its inclusive range [first, last]; the last part takes the remainder. False
// (first 0, last -1) when the part holds no item.
bool getPartRange(int parts, int count, int part, int &first, int &last);

// Processors this process may really use: the CPU affinity mask, capped by a
// cgroup CPU quota when one is set; at least 1.
int usableProcessorCount();

// Worker count of a parallel run: max(1, usable processors - 1), one
// processor being left to the calling thread.
int parallelWorkerCount();

// Runs worker(n, i) for i = 0 .. n-1 on n asynchronous tasks and waits for
// them in creation order. Every task has finished before this returns or
// throws; the exception of the first failing task (in creation order) is
// rethrown here. A task that cannot be started runs on the calling thread.
template <typename Worker>
void parallelRun(int n, Worker &&worker)
{
    if (n < 1)
        n = 1;
    std::vector<std::future<void>> tasks;
    tasks.reserve(static_cast<size_t>(n));
    std::exception_ptr failure;
    for (int i = 0; i < n; ++i) {
        try {
            tasks.push_back(std::async(std::launch::async, [&worker, n, i]() { worker(n, i); }));
        } catch (const std::system_error &) {
            std::promise<void> done;
            try {
                worker(n, i);
                done.set_value();
            } catch (...) {
                done.set_exception(std::current_exception());
            }
            tasks.push_back(done.get_future());
        }
    }
    for (std::future<void> &task : tasks) {
        try {
            task.get();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

// parallelRun with parallelWorkerCount() tasks.
template <typename Worker>
void parallelRun(Worker &&worker)
{
    parallelRun(parallelWorkerCount(), std::forward<Worker>(worker));
}

} // namespace cv
