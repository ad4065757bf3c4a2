#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace cv {

// Worker threads kept for a run of many short job rounds (forEachJob called
// hundreds of times in a row): the threads are started once and wait
// between rounds, where forEachJob starts and joins its threads on every
// call. A pool is used from one thread at a time, the one that made it.
class JobPool
{
public:
    // Up to threads - 1 workers besides the calling thread. A worker the
    // system does not start (no thread or no memory for its stack; also
    // when jobThreadStartHook throws) is left out: the rounds then run on
    // the workers that did start, at the least on the calling thread.
    explicit JobPool(int threads);
    ~JobPool();
    JobPool(const JobPool &) = delete;
    JobPool &operator=(const JobPool &) = delete;

    // The calling thread and the workers started.
    int threads() const { return int(m_workers.size()) + 1; }

    // Runs job(j) once for every j in [0, count) on the calling thread and
    // the workers, each taking the next index until none is left. The first
    // exception a job throws is kept, no further job is begun, and it is
    // rethrown here once no worker runs a job of this round. The order in
    // which jobs run is not fixed.
    template <typename Job>
    void forEachJob(int count, Job &&job)
    {
        if (count < 1) {
            return;
        }
        using Callable = std::remove_reference_t<Job>;
        run(count, [](void *context, int j) { (*static_cast<Callable *>(context))(j); },
            const_cast<void *>(static_cast<const void *>(&job)));
    }

private:
    using Call = void (*)(void *context, int j);

    void run(int count, Call call, void *context);
    // Takes and runs jobs of the current round until none is left.
    void take() noexcept;
    void work() noexcept;

    std::mutex m_mutex;
    std::condition_variable m_wake;  // workers: a round began, or the pool ends
    std::condition_variable m_idle;  // caller: the last worker left the round
    std::uint64_t m_round = 0;       // rounds begun, under m_mutex
    bool m_open = false;             // workers may still join the round
    bool m_stop = false;
    int m_inside = 0;                // workers inside the round
    // The round, set while no worker is inside one.
    Call m_call = nullptr;
    void *m_context = nullptr;
    int m_count = 0;
    std::atomic<int> m_next{0};
    std::atomic<bool> m_failed{false};
    std::exception_ptr m_failure; // under m_mutex
    std::vector<std::thread> m_workers;
};

} // namespace cv
