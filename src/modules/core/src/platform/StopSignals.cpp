#include "platform/StopSignals.h"

#include <pthread.h>
#include <signal.h>

namespace {

// Ctrl-C, SIGTERM and the hang-up of a closed terminal, less those the
// caller has the process ignore (as a shell does for background jobs, or
// nohup for the hang-up): those keep being ignored. Fixed at the first call.
const sigset_t &stopSet()
{
    static const sigset_t set = [] {
        sigset_t s;
        sigemptyset(&s);
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction action = {};
            if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) {
                sigaddset(&s, signal);
            }
        }
        return s;
    }();
    return set;
}

} // namespace

void StopSignals::block()
{
    pthread_sigmask(SIG_BLOCK, &stopSet(), nullptr);
}

void StopSignals::unblock()
{
    pthread_sigmask(SIG_UNBLOCK, &stopSet(), nullptr);
}

StopSignals::StopSignals(std::function<void()> onStop)
    : m_onStop(std::move(onStop))
{
    block();
    // SIGUSR1 wakes the waiting thread at the end; blocked here before the
    // thread starts, so that it is never delivered to end the process.
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &wake, nullptr);
    // A progress line nobody reads any more (the terminal's pipe closed)
    // fails on its own instead of ending the run half-way.
    signal(SIGPIPE, SIG_IGN);
    m_thread = std::thread([this] { wait(); });
}

StopSignals::~StopSignals()
{
    // The waiting thread is woken by a signal sent to it alone.
    m_finished = true;
    pthread_kill(m_thread.native_handle(), SIGUSR1);
    m_thread.join();
}

void StopSignals::wait()
{
    sigset_t set = stopSet();
    sigaddset(&set, SIGUSR1);
    for (;;) {
        int received = 0;
        if (sigwait(&set, &received) != 0 || m_finished.load()) {
            return;
        }
        if (received == SIGUSR1) {
            continue;
        }
        if (!m_stop.exchange(true) && m_onStop) {
            m_onStop();
        }
    }
}
