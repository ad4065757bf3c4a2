#pragma once

// SIGTERM, SIGHUP and SIGINT (a logout, kill, a closed terminal, Ctrl-C)
// turned into an event of the thread that made the object, so that the
// program ends as its own Exit ends it instead of at once. A signal the
// process was started ignoring (nohup, a background job) stays ignored.
// The first of them starts the orderly end; later ones (a logout sends
// SIGTERM and SIGHUP at once, `timeout` sends SIGTERM to the program and to
// its group) do not cut it short. Only one that comes when the orderly end
// has run for longer than the bound ends the process at once, by that
// signal, and the log says so.

#include <QObject>

#include <chrono>
#include <thread>

class ExitSignals : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultForceAfter{30000};

    // One object per process; it catches the signals while it lives.
    explicit ExitSignals(QObject *parent = nullptr, std::chrono::milliseconds forceAfter = kDefaultForceAfter);
    ~ExitSignals() override;

signals:
    // Once, for the first stop signal.
    void received(int signal);

private:
    // Reads what the handler hands on; a thread of its own, so that a forced
    // end comes also when the event loop no longer runs.
    void watch();

    std::chrono::milliseconds forceAfter;
    std::thread watcher;
};
