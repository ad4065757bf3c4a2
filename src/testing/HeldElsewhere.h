#pragma once

// A process of its own holding a lock (flock) on a file until the object
// goes, as another program's run or save does. The child only closes what it
// inherited, opens, locks, reports and waits for its pipe to close (calls
// that are safe after a fork from a process with threads); it ends when the
// object goes. What the child does to hold may be the test's own.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvtest {

class HeldElsewhere
{
public:
    explicit HeldElsewhere(const QString &path) : HeldElsewhere(flockOn(QFile::encodeName(path))) {}

    // hold runs in the child, after it closed what it inherited: true when
    // it holds what it is to hold (another account's lock, say).
    explicit HeldElsewhere(const std::function<bool()> &hold)
    {
        int ready[2], release[2];
        if (pipe(ready) != 0) {
            return;
        }
        if (pipe(release) != 0) {
            close(ready[0]);
            close(ready[1]);
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            // Only the two ends of its own pipes stay open: a copy of another
            // holder's release end would keep that holder waiting.
            const unsigned keepLow = unsigned(std::min(ready[1], release[0]));
            const unsigned keepHigh = unsigned(std::max(ready[1], release[0]));
            close_range(3, keepLow - 1, 0);
            close_range(keepLow + 1, keepHigh - 1, 0);
            close_range(keepHigh + 1, ~0U, 0);
            const char held = hold() ? 'y' : 'n';
            (void)!write(ready[1], &held, 1);
            char byte = 0;
            (void)!read(release[0], &byte, 1);
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        m_release = release[1];
        char held = 0;
        m_held = m_pid > 0 && read(ready[0], &held, 1) == 1 && held == 'y';
        close(ready[0]);
    }
    ~HeldElsewhere()
    {
        if (m_release >= 0) {
            close(m_release);
        }
        if (m_pid > 0) {
            waitpid(m_pid, nullptr, 0);
        }
    }
    HeldElsewhere(const HeldElsewhere &) = delete;
    HeldElsewhere &operator=(const HeldElsewhere &) = delete;
    bool held() const { return m_held; }
    pid_t pid() const { return m_pid; }

    // An flock on the file at native, opened read-only.
    static std::function<bool()> flockOn(const QByteArray &native)
    {
        return [native] {
            const int fd = open(native.constData(), O_RDONLY | O_CLOEXEC);
            return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
        };
    }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_held = false;
};

} // namespace kvtest
