#pragma once

#include <QString>
#include <QtGlobal>

// The lock of one file a run makes (a project, a layout file), so that two
// runs never write the same files at once: an advisory lock (flock) on a
// file named after where the target lies, in the user's own lock folder
// (the program's data folder, private to the user, the same for every run
// of the user's whatever the session's environment). Where the target lies
// is its canonical path (links resolved, so that a run through a link and
// one through the real path share it; of a file not made yet, its nearest
// existing folder's canonical path and the rest) taken as the device of its
// file system and the path below that file system's root, so that runs
// through two mounts of one folder (a bind mount, a share mounted twice)
// share it too. A file there that is not the user's own (made by another
// user while the folder was open to others) is removed, never used. The
// system releases the lock when the process that took it ends, however it
// ends: a lock file that no running process holds, whatever it contains
// (nothing, a process that is gone), never blocks a run. The holder writes
// its process id into the file and removes the file when it lets go.
class RunLock
{
public:
    explicit RunLock(const QString &target);
    ~RunLock();

    RunLock(const RunLock &) = delete;
    RunLock &operator=(const RunLock &) = delete;

    // True when the lock is this run's now, trying for up to timeoutMs;
    // false while another run holds it. A lock folder that takes no lock
    // file leaves the run unguarded (logged): true.
    bool tryLock(int timeoutMs = 0);
    // The process id of the run holding the lock (0 when none is known).
    qint64 holder() const;

    // The lock file of a target.
    static QString lockPath(const QString &target);
    // Where a canonical path lies by a mount table (the lines of
    // /proc/<pid>/mountinfo): "<major:minor> <path below the file system's
    // root>" by the mount the path lies in, the same through every mount of
    // the place; empty when no mount of the table holds the path.
    static QString fileSystemPath(const QString &canonicalPath, const QByteArray &mountTable);

private:
    enum Attempt { Taken, Held, Unguarded };
    Attempt attempt();

    QString m_path;
    int m_fd = -1;
};
