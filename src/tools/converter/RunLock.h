#pragma once

#include <QLockFile>
#include <QString>

// The lock of one file a run makes (a project, a layout file), so that two
// runs never write the same files at once: a lock file named after the
// file's absolute path in the temporary folder. It counts as held while the
// process that took it runs, however long that takes.
class RunLock
{
public:
    explicit RunLock(const QString &target);

    // True when the lock is this run's now; false while another run holds
    // it. A temporary folder that takes no lock file leaves the run
    // unguarded: true.
    bool tryLock(int timeoutMs = 0);
    // The process id of the run holding the lock (0 when none is known).
    qint64 holder() const;

private:
    QLockFile m_file;
};
