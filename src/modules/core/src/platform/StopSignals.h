#pragma once

#include <atomic>
#include <functional>
#include <thread>

// Ctrl-C (SIGINT), SIGTERM and the hang-up of a closed terminal (SIGHUP) as
// a request to stop rather than the end of the process, so that a run can
// remove what it has made before it ends; a signal the caller has the
// process ignore stays ignored. The signals are blocked in the thread that
// calls block() and in every thread it starts afterwards; a thread of their
// own takes them with sigwait, so that what a stop does runs outside a
// signal handler. Once an object is made, a closed standard output (SIGPIPE)
// no longer ends the process either: the writes fail and the run goes on.
class StopSignals
{
public:
    // Blocks the signals in this thread and the threads it starts later;
    // call it before any other thread is started.
    static void block();
    // Gives this thread the signals back with their usual action.
    static void unblock();

    // Waits for the signals; onStop runs on the waiting thread at the first
    // one, later ones change nothing.
    explicit StopSignals(std::function<void()> onStop = {});
    ~StopSignals();

    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // Set at the first signal.
    const std::atomic<bool> &flag() const { return m_stop; }

private:
    void wait();

    std::function<void()> m_onStop;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};
