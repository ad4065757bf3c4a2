/*
 * Runs rounds of indexed jobs on threads that sleep between rounds. run() publishes a round under
 * the mutex, wakes the workers and then takes jobs itself, with take() handing out indices through
 * a shared counter. Closing the round and waiting until no worker is inside lets the next call
 * replace the round's fields.
 */
#include "parallel/JobPool.h"

#include "parallel/ParallelRun.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace cv {

JobPool::JobPool(int threads)
{
    try {
        m_workers.reserve(std::size_t(std::max(0, threads - 1)));
    } catch (const std::bad_alloc &) {
        return;
    }
    for (int t = 1; t < threads; ++t) {
        try {
            if (void (*hook)(int) = jobThreadStartHook.load()) {
                hook(t);
            }
            m_workers.emplace_back([this] { work(); });
        } catch (const std::system_error &) {
        } catch (const std::bad_alloc &) {
        }
    }
}

JobPool::~JobPool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread &worker : m_workers) {
        worker.join();
    }
}

void JobPool::run(int count, Call call, void *context)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_call = call;
        m_context = context;
        m_count = count;
        m_next.store(0, std::memory_order_relaxed);
        m_failed.store(false, std::memory_order_relaxed);
        m_failure = nullptr;
        ++m_round;
        m_open = !m_workers.empty();
    }
    if (!m_workers.empty()) {
        m_wake.notify_all();
    }
    take();
    std::exception_ptr failure;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Workers that have not joined yet stay out: every job is taken.
        m_open = false;
        m_idle.wait(lock, [this] { return m_inside == 0; });
        failure = std::move(m_failure);
        m_failure = nullptr;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void JobPool::take() noexcept
{
    // With count = 3 and two threads, indices 0, 1 and 2 are handed out once each, then each
    // thread draws 3 or 4 and stops. Relaxed order is enough, since the mutex has already
    // published the round's fields.
    for (int j = m_next.fetch_add(1, std::memory_order_relaxed); j < m_count && !m_failed.load(std::memory_order_relaxed);
         j = m_next.fetch_add(1, std::memory_order_relaxed)) {
        try {
            m_call(m_context, j);
        } catch (...) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_failure) {
                m_failure = std::current_exception();
            }
            m_failed.store(true, std::memory_order_relaxed);
        }
    }
}

void JobPool::work() noexcept
{
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // Comparing with seen keeps a worker that found no index left from joining the same round
        // again while it is still open.
        m_wake.wait(lock, [&] { return m_stop || (m_open && m_round != seen); });
        if (m_stop) {
            return;
        }
        seen = m_round;
        ++m_inside;
        lock.unlock();
        take();
        lock.lock();
        // While the round is open the caller is not waiting yet and will check m_inside itself.
        if (--m_inside == 0 && !m_open) {
            m_idle.notify_one();
        }
    }
}

} // namespace cv
