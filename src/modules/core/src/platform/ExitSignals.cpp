/*
 * Carries termination signals from a signal handler to the Qt event loop through a pipe and a
 * thread. onSignal writes the signal's number as one byte; watch reads it, queues received for the
 * first one, and for a later one either goes on waiting or ends the process. The pipe is global
 * because a handler is given no object. The constructor opens it and starts the watcher before
 * installing handlers, and the destructor takes these down in the opposite order.
 */
#include "platform/ExitSignals.h"

#include <QDebug>
#include <QMetaObject>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe from the handler to the watcher: [0] read, [1] written.
int g_pipe[2] = {-1, -1};
// Their numbers (15, 1 and 2) fit into one byte, and none equals the stop byte 0.
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
// Written by the destructor: the watcher ends.
constexpr char kStopWatching = 0;

// Needed before the raise in watch too: with onSignal still installed, the raised signal would
// only put another byte into the pipe.
void restoreDefaults()
{
    for (int signal : kSignals) {
        struct sigaction action = {};
        if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) {
            action.sa_handler = SIG_DFL;
            action.sa_flags = 0;
            sigemptyset(&action.sa_mask);
            sigaction(signal, &action, nullptr);
        }
    }
}

void onSignal(int signal)
{
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = char(signal);
    // A full pipe holds many signals still to be read; this one is dropped.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

ExitSignals::ExitSignals(QObject *parent, std::chrono::milliseconds forceAfter_)
    : QObject(parent), forceAfter(forceAfter_)
{
    // The read end blocks (the watcher waits there); the handler's end does not.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC) != 0
        || ::fcntl(g_pipe[1], F_SETFL, ::fcntl(g_pipe[1], F_GETFL) | O_NONBLOCK) != 0) {
        qWarning().noquote() << QStringLiteral("ExitSignals: no pipe for the signals; they end the program at once");
        // No handler is installed in this case, and the destructor finds no joinable thread and
        // leaves everything as it is.
        return;
    }
    watcher = std::thread([this] { watch(); });
    for (int signal : kSignals) {
        struct sigaction action = {};
        if (sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) {
            continue;
        }
        action.sa_handler = onSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        // Blocks the other stop signals while the handler runs, so that they do not interrupt it.
        for (int other : kSignals) {
            sigaddset(&action.sa_mask, other);
        }
        sigaction(signal, &action, nullptr);
    }
}

ExitSignals::~ExitSignals()
{
    if (!watcher.joinable()) {
        return;
    }
    // Handlers go first, so that later signals no longer lead to a write into a pipe about to be
    // closed.
    restoreDefaults();
    const char stop = kStopWatching;
    while (::write(g_pipe[1], &stop, 1) != 1 && errno == EINTR) {
    }
    // The watcher reads g_pipe[0] until it returns, so both ends stay open up to here.
    watcher.join();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void ExitSignals::watch()
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point first;
    bool ending = false;
    for (;;) {
        char byte = 0;
        const ssize_t got = ::read(g_pipe[0], &byte, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got != 1 || byte == kStopWatching) {
            return;
        }
        const int signal = byte;
        if (!ending) {
            ending = true;
            first = Clock::now();
            qDebug().noquote() << QStringLiteral("Signal %1 received: ending as Exit does").arg(signal);
            // Queued because this runs on the watcher thread: received is emitted in the object's
            // own thread, when its event loop gets to it.
            QMetaObject::invokeMethod(this, [this, signal] { emit received(signal); }, Qt::QueuedConnection);
            continue;
        }
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - first);
        // Measured from the first signal, which later ones do not move. With the default of 30000
        // ms, a signal after 2000 ms is only logged and one after 31000 ms ends the process.
        if (since < forceAfter) {
            qDebug().noquote() << QStringLiteral("Signal %1 received while ending (%2 ms after the first): the "
                                                 "orderly end goes on; one after %3 s ends the program at once")
                                      .arg(signal)
                                      .arg(since.count())
                                      .arg(double(forceAfter.count()) / 1000.0);
            continue;
        }
        qWarning().noquote() << QStringLiteral("Signal %1 received %2 s into an orderly end that has not ended: "
                                               "the program ends at once, without what that end still meant to keep")
                                    .arg(signal)
                                    .arg(double(since.count()) / 1000.0, 0, 'f', 1);
        // Neither death by a signal nor _exit flushes stdio buffers. The _exit is reached only if
        // the raised signal did not end the process; for signal 15 it gives code 143.
        std::fflush(nullptr);
        restoreDefaults();
        ::raise(signal);
        ::_exit(128 + signal);
    }
}
