#pragma once

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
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

// Threads a job run uses by default: OpenCV's process-wide thread setting
// (cv::setNumThreads), capped by the usable processors; at least 1.
int jobThreadCount();

// Called with the number (1, 2, ...) of every thread forEachJob is about to
// start, when set: the tests make it throw to stand for a thread the system
// refuses.
extern std::atomic<void (*)(int)> jobThreadStartHook;

// Runs job(j) once for every j in [0, count) on the calling thread and up to
// threads - 1 threads started here, each taking the next index from a shared
// counter until none is left. A thread that cannot be started (no thread or
// no memory left for its stack) is left out and the jobs run on the threads
// that did start, at the least on the calling one. The first exception a job
// throws is kept, no further job is begun, and it is rethrown here once every
// thread has ended. The order in which jobs run is not fixed.
template <typename Job>
void forEachJob(int count, int threads, Job &&job)
{
    if (count < 1)
        return;
    threads = std::max(1, std::min(threads, count));
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::exception_ptr failure;
    const auto run = [&]() noexcept {
        for (int j = next++; j < count && !failed.load(); j = next++) {
            try {
                job(j);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!failure)
                    failure = std::current_exception();
                failed = true;
            }
        }
    };
    // Room for every thread first: a thread object that cannot be stored
    // would have to be joined before anything else could happen.
    std::vector<std::thread> started;
    try {
        started.reserve(static_cast<size_t>(threads - 1));
    } catch (const std::bad_alloc &) {
        threads = 1;
    }
    for (int t = 1; t < threads; ++t) {
        try {
            if (void (*hook)(int) = jobThreadStartHook.load())
                hook(t);
            started.emplace_back([&run] { run(); });
        } catch (const std::system_error &) {
        } catch (const std::bad_alloc &) {
        }
    }
    run();
    for (std::thread &thread : started)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

// forEachJob with jobThreadCount() threads. Fewer than two jobs run on the
// calling thread without asking for the thread count, whose first call sets
// up OpenCV's thread pool.
template <typename Job>
void forEachJob(int count, Job &&job)
{
    forEachJob(count, count > 1 ? jobThreadCount() : 1, std::forward<Job>(job));
}

} // namespace cv
