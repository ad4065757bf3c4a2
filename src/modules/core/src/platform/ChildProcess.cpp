#include "platform/ChildProcess.h"

#include <csignal>
#include <cstring>
#include <sys/prctl.h>
#include <unistd.h>

ChildProcess::ChildProcess(QObject *parent) : QProcess(parent), parentPid(qint64(::getpid())) {}

void ChildProcess::setupChildProcess()
{
    // Runs in the child between fork and exec: only async-signal-safe calls.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (prctl(PR_SET_PDEATHSIG, ParentDeathSignal, 0, 0, 0) != 0) {
        _exit(127);
    }
    // The parent may have ended between the fork and the prctl: then no
    // signal comes, and the child has been handed to another process.
    if (qint64(::getppid()) != parentPid) {
        _exit(127);
    }
}

QString ChildProcess::endText(QProcess::ExitStatus status, int exitCode)
{
    if (status == QProcess::CrashExit) {
        const char *name = sigabbrev_np(exitCode);
        return name ? QStringLiteral("ended by signal %1 (SIG%2)").arg(exitCode).arg(QLatin1String(name))
                    : QStringLiteral("ended by signal %1").arg(exitCode);
    }
    return QStringLiteral("ended with code %1").arg(exitCode);
}
