#pragma once

// A program a test starts with its standard output and error as pipes of
// the test's. Its standard output is a pipe the test reads, one that is
// full already (Held: its first line waits until the test reads, so that a
// signal sent meanwhile arrives in the middle of the run) or one that nobody
// reads (Closed: every line fails, as after "| head -1"). It starts as a shell starts a program: no
// signal blocked, and SIGINT, SIGTERM, SIGHUP and SIGPIPE at their usual
// action, but for SIGINT left ignored when asked (a shell's background job).

#include <QByteArray>
#include <QList>

#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace kvtest {

struct SpawnedRun
{
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

enum class SpawnedOutput { Open, Held, Closed };

// argv[0] is the program's path; extraEnvironment holds "NAME=value" lines
// added to this process's environment.
inline SpawnedRun spawnWithPipes(QList<QByteArray> argv, SpawnedOutput output,
                                 const QList<QByteArray> &extraEnvironment = {}, bool ignoreInterrupt = false)
{
    SpawnedRun run;
    int out[2], err[2];
    if (argv.isEmpty() || pipe2(out, O_CLOEXEC) != 0) {
        return run;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return run;
    }
    if (output == SpawnedOutput::Held) {
        fcntl(out[1], F_SETPIPE_SZ, 4096);
        fcntl(out[1], F_SETFL, O_NONBLOCK);
        const char filler[4096] = {};
        while (write(out[1], filler, sizeof filler) > 0 || errno == EINTR) {
        }
        fcntl(out[1], F_SETFL, 0);
    } else if (output == SpawnedOutput::Closed) {
        close(out[0]);
        out[0] = -1;
    }
    std::vector<char *> arguments;
    for (QByteArray &a : argv) {
        arguments.push_back(a.data());
    }
    arguments.push_back(nullptr);
    QList<QByteArray> environment;
    for (char **e = environ; *e; ++e) {
        environment << QByteArray(*e);
    }
    environment << extraEnvironment;
    std::vector<char *> envp;
    for (QByteArray &e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, usual;
    sigemptyset(&none);
    sigemptyset(&usual);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        if (!(ignoreInterrupt && signal == SIGINT)) {
            sigaddset(&usual, signal);
        }
    }
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &usual);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // An ignored signal stays ignored in the started program.
    struct sigaction ignore = {}, before = {};
    ignore.sa_handler = SIG_IGN;
    if (ignoreInterrupt) {
        sigaction(SIGINT, &ignore, &before);
    }
    if (posix_spawn(&run.pid, arguments[0], &actions, &attributes, arguments.data(), envp.data()) != 0) {
        run.pid = -1;
    }
    if (ignoreInterrupt) {
        sigaction(SIGINT, &before, nullptr);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(out[1]);
    close(err[1]);
    run.out = out[0];
    run.err = err[0];
    return run;
}

// Reads fd until text appears (true) or its end (false); what was read is
// appended to seen. A minute without a byte counts as the end, a bound
// against a hang.
inline bool readUntil(int fd, const QByteArray &text, QByteArray &seen)
{
    char buffer[4096];
    while (!seen.contains(text)) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 60000) <= 0) {
            return false;
        }
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        seen.append(buffer, int(n));
    }
    return true;
}

// Reads what the run still prints, to its end, and waits for it; its wait
// status.
inline int finishSpawned(const SpawnedRun &run, QByteArray &out, QByteArray &err)
{
    if (run.out >= 0) {
        readUntil(run.out, QByteArray("\x01 never printed"), out);
        close(run.out);
    }
    if (run.err >= 0) {
        readUntil(run.err, QByteArray("\x01 never printed"), err);
        close(run.err);
    }
    int status = 0;
    if (run.pid > 0) {
        waitpid(run.pid, &status, 0);
    }
    return status;
}

} // namespace kvtest
