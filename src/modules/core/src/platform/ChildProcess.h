#pragma once

// A program that works for this process (a converter, an exporter, an
// importer) started as its child. It is asked to end (SIGTERM, which lets the
// programs that catch it remove what they wrote) when this process ends in
// any way, also by SIGKILL or a crash, which leave no chance to stop it: the
// child sets the parent-death signal before the program runs, and ends at
// once when this process has already ended by then. The death that counts
// is that of the thread that starts the child, so a child is started from a
// thread that outlives it (the thread that waits for its end, or the main
// thread). The child gets an empty signal mask, whatever mask the starting
// thread has.
//
// Programs meant to outlive this one (an installer, a restarted instance)
// are started detached instead.

#include <QProcess>

#include <csignal>

class ChildProcess : public QProcess
{
    Q_OBJECT
public:
    explicit ChildProcess(QObject *parent = nullptr);

    // The signal the child gets when its parent ends.
    static constexpr int ParentDeathSignal = SIGTERM;

    // How a program ended that ended abnormally, in words for the user and
    // the log: "ended by signal 9 (SIGKILL)" for a crash exit (Qt's exit code
    // then is the signal), else "ended with code 3".
    static QString endText(QProcess::ExitStatus status, int exitCode);

protected:
    void setupChildProcess() override;

private:
    qint64 parentPid;
};
