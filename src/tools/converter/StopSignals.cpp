/*
 * Turns SIGINT and SIGTERM into a single callback, run as ordinary code on a thread that collects
 * the blocked signals with sigwait, not in a signal handler.
 */
#include "StopSignals.h"

#include <pthread.h>
#include <signal.h>

namespace {

sigset_t stopSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

} // namespace

void StopSignals::block()
{
    const sigset_t set = stopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void StopSignals::unblock()
{
    const sigset_t set = stopSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

StopSignals::StopSignals(std::function<void()> onStop)
    : m_onStop(std::move(onStop))
{
    // Must precede the thread's start: the new thread inherits this mask, and sigwait needs the
    // signals blocked.
    block();
    m_thread = std::thread([this] { wait(); });
}

StopSignals::~StopSignals()
{
    // The waiting thread is woken by a signal sent to it alone.
    m_finished = true;
    // m_finished is already set, so wait() returns on this signal instead of reporting a stop.
    pthread_kill(m_thread.native_handle(), SIGTERM);
    m_thread.join();
}

void StopSignals::wait()
{
    const sigset_t set = stopSet();
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0 || m_finished.load()) {
            return;
        }
        // The exchange yields the old value, so a second signal finds true and is swallowed.
        if (!m_stop.exchange(true) && m_onStop) {
            m_onStop();
        }
    }
}
