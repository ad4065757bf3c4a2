#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The lock of one file a run makes (a project, a layout file), so that two
// runs never write the same files at once: an advisory lock (flock) on a
// file of its own, ".run.lock", in the target's own folder beside it, the
// one only that target's files go into (of a project "<name>_PointCloud",
// of a layout file "<name>_info"). The lock lies with the target itself, so
// every run of it shares one lock whoever starts it and however (another
// user, another HOME, no cache or runtime folder in the environment, a
// second mount of the place, a path through a link to a folder above). The
// folder is made where it is missing (with the levels above it) and opened
// without following a link: a link, a file or anything else that is not a
// folder of that name is never locked, nor followed, and the run is refused
// with the reason. Only an account that can write the target can hold its
// lock: the lock file is made in that folder (without following a link,
// readable and writable by its owner alone) and counts only as a plain file
// of the account that runs, so an account that can only read the folder
// can open nothing to lock, and a lock on the folder itself holds no run
// back. The system releases the lock when the process that took it ends,
// however it ends: what a run that was killed left (the folder, empty or
// not, and its lock file) never blocks the next one. The lock counts only
// while the folder and the lock file it locked are still the ones of their
// names (checked after the lock, as a run letting go removes them). A run
// that lets go removes the lock file, and the folders made for the lock
// that it left empty; nothing else is written for the lock. A target that
// is a link to a file is taken as the file it names.
class RunLock
{
public:
    explicit RunLock(const QString &target);
    virtual ~RunLock();

    RunLock(const RunLock &) = delete;
    RunLock &operator=(const RunLock &) = delete;

    // True when the lock is this run's now, trying for up to timeoutMs;
    // false while another run holds it, or at once when the lock cannot be
    // had at all (error() says why; the run must not go on).
    bool tryLock(int timeoutMs = 0);
    // Why the lock cannot be had; empty while it is only held by another run.
    QString error() const { return m_error; }
    // The process id of the run holding the lock (0 when none is known).
    qint64 holder() const;
    // The holder as the messages name it: "process <pid>", with "of the
    // account <name>" when it runs as another account than this process.
    QString holderText() const;
    // Whether the lock held is the lock file in the open folder fd: the
    // folder is the one the lock lies in.
    bool isLockIn(int folderFd) const;
    // The folders made for the lock that were missing, outermost first.
    // The lock takes back those left empty when it lets go.
    QStringList madeFolders() const { return m_made; }

    // The folder whose lock is the target's, and the file in it that is
    // locked.
    static QString lockFolder(const QString &target);
    static QString lockFile(const QString &target);
    // Removes the lock file of a run that is gone (killed) from the
    // target's lock folder, so that the folder can go: only a plain file of
    // this account that no run holds. The folder itself stays.
    static void removeStale(const QString &target);
    // The name of the account a process runs as, empty when it is this
    // process's own or the process is not known.
    static QString otherAccountOf(qint64 pid);
    // The process holding an flock on the file at device:inode by the
    // kernel's lock table (the text of /proc/locks); 0 when none.
    static qint64 flockHolder(quint64 device, quint64 inode, const QByteArray &lockTable);

protected:
    // Called in every try between the open of the lock file and its lock;
    // what happens in between (the run before letting go, removing the
    // folder and the lock file) is what the check after the lock is for.
    virtual void betweenOpenAndLock() {}

private:
    enum Attempt { Taken, Held, Refused };
    Attempt attempt();

    QString m_folder;
    QString m_error;
    QStringList m_made;
    int m_fd = -1;
};
