/*
 * Answers process questions from /proc and guards single instances with file locks. getProcessList
 * is the base for the name searches: it fills two parallel vectors, which the callers walk after
 * passing both sides of a comparison through withoutExe. Checks of ownership and rights then go
 * through processUids, and every kill ends in killRunningPid. The instance locks are the one state
 * kept between calls, a map guarded by a mutex. The memory figures combine /proc/meminfo with the
 * control group's limit and usage.
 */
#include "platform/KillProcessHelper.h"

#include "platform/AppFolders.h"
#include "platform/LockFile.h"
#include "util/Timing.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

// Cuts one ending in any letter case and leaves the rest as it is: "Tool.EXE" becomes "Tool".
QString withoutExe(const QString &name)
{
    if (name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive)) {
        return name.left(name.size() - 4);
    }
    return name;
}

// Program name of a process: the file name of its executable, else its comm.
QString processName(const QString &pidText)
{
    const QString base = QStringLiteral("/proc/") + pidText;
    QString target = QFile::symLinkTarget(base + QStringLiteral("/exe"));
    if (!target.isEmpty()) {
        // The kernel adds this suffix to the link target once the executable file has been removed
        // or replaced. Left in place, a program updated while it runs would no longer match its
        // own name.
        const QString deleted = QStringLiteral(" (deleted)");
        if (target.endsWith(deleted)) {
            target.chop(deleted.size());
        }
        return QFileInfo(target).fileName();
    }
    // The exe link gives nothing for kernel threads and for processes we may not inspect, while
    // comm usually stays readable.
    QFile comm(base + QStringLiteral("/comm"));
    if (comm.open(QIODevice::ReadOnly)) {
        return QString::fromUtf8(comm.readAll()).trimmed();
    }
    return QString();
}

// Reads "Key:  value ..." lines of a /proc status-like file.
bool readStatusField(const QString &path, const QByteArray &key, QByteArray *value)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // The colon makes the whole key match, not just a longer key's beginning. simplified()
        // turns tabs and runs of blanks into single spaces, which the callers rely on when they
        // split the value at ' '.
        if (line.startsWith(key + ':')) {
            *value = line.mid(key.size() + 1).simplified();
            return true;
        }
    }
    return false;
}

// Real user id and effective user id of a process from its status file.
bool processUids(qint64 pid, uid_t *real, uid_t *effective)
{
    QByteArray uids;
    if (!readStatusField(QStringLiteral("/proc/%1/status").arg(pid), "Uid", &uids)) {
        return false;
    }
    // The line lists the real id first and the effective id second: "1000 0 0 0" is a process
    // started by user 1000 that runs as root.
    const QList<QByteArray> parts = uids.split(' ');
    if (parts.size() < 2) {
        return false;
    }
    bool ok1 = false;
    bool ok2 = false;
    *real = static_cast<uid_t>(parts[0].toULong(&ok1));
    *effective = static_cast<uid_t>(parts[1].toULong(&ok2));
    return ok1 && ok2;
}

// Lock files taken by isInstanceRunning, kept open until the process ends.
QMutex &lockMutex()
{
    static QMutex m;
    return m;
}

// Maps each instance name to the open descriptor that carries its lock. Access it only with
// lockMutex held; closing a descriptor would give up the lock.
std::map<std::string, int> &heldLocks()
{
    static std::map<std::string, int> locks;
    return locks;
}

QString lockFolder()
{
    return qvplatform::runtimeFolder();
}

// Tries the cgroup v2 file, then the v1 file. "max" fails the number conversion, so it falls
// through to the next file and finally to 0, which the callers take as no limit.
qint64 cgroupLimit()
{
    const char *files[] = {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"};
    for (const char *path : files) {
        QFile f(QString::fromLatin1(path));
        if (f.open(QIODevice::ReadOnly)) {
            bool ok = false;
            const qint64 v = f.readAll().trimmed().toLongLong(&ok);
            // "max", or the huge page-rounded value of v1, means no limit.
            if (ok && v > 0 && v < (Q_INT64_C(1) << 60)) {
                return v;
            }
        }
    }
    return 0;
}

// Yields 0 when neither file can be read; the full limit then counts as free in
// getAvailablePhysicalMemory.
qint64 cgroupUsage()
{
    const char *files[] = {"/sys/fs/cgroup/memory.current", "/sys/fs/cgroup/memory/memory.usage_in_bytes"};
    for (const char *path : files) {
        QFile f(QString::fromLatin1(path));
        if (f.open(QIODevice::ReadOnly)) {
            bool ok = false;
            const qint64 v = f.readAll().trimmed().toLongLong(&ok);
            if (ok) {
                return v;
            }
        }
    }
    return 0;
}

// A missing key or an unreadable number gives 0. "2048 kB" splits into "2048" and "kB" and returns
// 2097152.
qint64 meminfoBytes(const QByteArray &key)
{
    QByteArray value;
    if (!readStatusField(QStringLiteral("/proc/meminfo"), key, &value)) {
        return 0;
    }
    return value.split(' ').value(0).toLongLong() * 1024; // listed in kB
}

} // namespace

bool isInstanceRunning(const std::string &name)
{
    std::fprintf(stdout, "Check Instance Running: %s\n", name.c_str());
    std::fflush(stdout);

    // Held until return, so that two threads asking for the same name cannot both get past the map
    // lookup before one has stored its descriptor.
    QMutexLocker lock(&lockMutex());
    if (heldLocks().count(name)) {
        return true;
    }
    // Keeps the name a single file inside the lock folder: "a/b" locks "a_b.lock".
    const QString safeName = QString::fromStdString(name).replace(QLatin1Char('/'), QLatin1Char('_'));
    // Another user's file of that name (left from when the folder was open
    // to others) is removed, not taken for a running instance.
    const int fd = qvplatform::openOwnLockFile(lockFolder() + QLatin1Char('/') + safeName + QStringLiteral(".lock"));
    // Without a lock file nobody can be shown to be absent, so failure counts as already running.
    if (fd < 0) {
        return true;
    }
    // LOCK_NB makes a lock held elsewhere fail at once instead of blocking the caller until the
    // other instance ends.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return true;
    }
    // The descriptor stays open on purpose. The kernel drops the lock with the process, even after
    // a crash, so a leftover file alone does not count as an instance.
    heldLocks()[name] = fd;
    return false;
}

bool getProcessList(std::vector<std::wstring> &names, std::vector<quint32> &ids)
{
    names.clear();
    ids.clear();
    QDir proc(QStringLiteral("/proc"));
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const quint32 pid = entry.toUInt(&numeric);
        // /proc also holds folders such as "sys" and "net"; only numeric names are processes.
        if (!numeric) {
            continue;
        }
        const QString name = processName(entry);
        if (name.isEmpty()) {
            continue; // ended while we listed
        }
        // Both vectors grow together, so names[i] and ids[i] describe the same process.
        names.push_back(name.toStdWString());
        ids.push_back(pid);
    }
    return !ids.empty();
}

// Compares with regard to case, unlike checkUACInstance, and does not leave out the calling
// process.
static bool isRunning(const QString &name)
{
    std::vector<std::wstring> names;
    std::vector<quint32> ids;
    getProcessList(names, ids);
    const QString wanted = withoutExe(name);
    for (const std::wstring &n : names) {
        if (withoutExe(QString::fromStdWString(n)) == wanted) {
            return true;
        }
    }
    return false;
}

bool isRunningInstances(const QStringList &names)
{
    if (names.isEmpty()) {
        return true;
    }
    if (names.size() == 1) {
        return isRunning(names.first());
    }
    for (const QString &name : names) {
        const QString stripped = name.trimmed();
        qDebug().noquote() << QStringLiteral("Checking for ") + stripped;
        if (isRunning(stripped)) {
            return true;
        }
    }
    return false;
}

bool killRunningInstances(const QString &name)
{
    std::vector<std::wstring> names;
    std::vector<quint32> ids;
    getProcessList(names, ids);
    const QString wanted = withoutExe(name);
    const qint64 ownPid = QCoreApplication::applicationPid();
    const uid_t me = ::geteuid();
    bool result = false;
    for (size_t i = 0; i < names.size(); ++i) {
        // Skipping the own id lets a program end its other copies without ending itself.
        if (withoutExe(QString::fromStdWString(names[i])) != wanted || ids[i] == ownPid) {
            continue;
        }
        uid_t real = 0;
        uid_t effective = 0;
        if (!processUids(ids[i], &real, &effective) || real != me) {
            continue; // only processes of the current user are ours to end
        }
        qDebug().noquote() << QStringLiteral("Kill Running PID: %1 -> %2").arg(ids[i]).arg(name);
        result = killRunningPid(static_cast<int>(ids[i]));
        if (!result) {
            qWarning().noquote() << QStringLiteral("Failed to kill ") + name;
        }
    }
    return result;
}

bool killRunningPid(int pid)
{
    uid_t real = 0;
    uid_t effective = 0;
    // The test for pid <= 0 must stay: kill() takes 0 and negative values as process groups, not
    // single processes. processUids has to come before the comparison because it fills in real.
    if (pid <= 0 || pid == QCoreApplication::applicationPid() || !processUids(pid, &real, &effective)
        || real != ::geteuid()) {
        qWarning().noquote() << QStringLiteral("killRunningPid Error: OpenProcess PID %1").arg(pid);
        return false;
    }
    if (::kill(pid, SIGTERM) != 0) {
        if (errno == ESRCH) {
            return true; // ended on its own meanwhile
        }
        qWarning().noquote() << QStringLiteral("killRunningPid Error: TerminateProcess PID %1").arg(pid);
        return false;
    }
    // Polls up to 200 times with 10 ms between, returning as soon as the process is gone.
    for (int waited = 0; waited < 2000; waited += 10) {
        if (!qvplatform::isProcessAlive(pid)) {
            return true;
        }
        SleepMs(10);
    }
    // ESRCH here means the process ended after the last poll; the loop below then confirms it.
    if (::kill(pid, SIGKILL) != 0 && errno != ESRCH) {
        qWarning().noquote() << QStringLiteral("killRunningPid Error: TerminateProcess PID %1").arg(pid);
        return false;
    }
    // SIGKILL cannot be caught, but the process may take a moment to disappear, so success is
    // reported only once it is seen gone.
    for (int waited = 0; waited < 1000; waited += 10) {
        if (!qvplatform::isProcessAlive(pid)) {
            return true;
        }
        SleepMs(10);
    }
    qWarning().noquote() << QStringLiteral("killRunningPid Error: TerminateProcess PID %1").arg(pid);
    return false;
}

bool checkUACInstance(const std::string &name)
{
    QString wanted = QString::fromStdString(name);
    if (!wanted.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive)) {
        wanted += QStringLiteral(".exe");
    }
    qDebug().noquote() << QStringLiteral("Check UAC of: ") + wanted;
    // The ending was added for the log line only; the comparison works without it on both sides.
    wanted = withoutExe(wanted);

    std::vector<std::wstring> names;
    std::vector<quint32> ids;
    getProcessList(names, ids);
    const bool weAreRoot = ::geteuid() == 0;
    for (size_t i = 0; i < names.size(); ++i) {
        const QString n = QString::fromStdWString(names[i]);
        if (withoutExe(n).compare(wanted, Qt::CaseInsensitive) != 0) {
            continue;
        }
        uid_t real = 0;
        uid_t effective = 0;
        if (!processUids(ids[i], &real, &effective)) {
            qWarning().noquote() << QStringLiteral("Faild to open: ") + n;
            return true;
        }
        // For a root caller no process ranks higher, so only an unreadable status can still give
        // true.
        if (effective == 0 && !weAreRoot) {
            return true;
        }
    }
    return false;
}

bool bringWindowToFront(const std::string &title)
{
    // The running instance listens on a per-user local socket named after
    // the program and raises its main window when told "raise".
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(title) + QStringLiteral("-%1").arg(::geteuid()));
    // Bounds the wait for an instance that does not answer. True later means that the connection
    // was made, not that the window was raised.
    if (!socket.waitForConnected(500)) {
        return false;
    }
    socket.write("raise\n");
    socket.waitForBytesWritten(500);
    socket.disconnectFromServer();
    return true;
}

qint64 getCpuID(int leaf)
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned int eax = 0;
    unsigned int ebx = 0;
    unsigned int ecx = 0;
    unsigned int edx = 0;
    // Fails when the processor does not support the leaf. In the sum below a set top bit in EAX
    // counts as negative: EDX 1 and EAX 0xFFFFFFFF give 4294967295.
    if (!__get_cpuid_count(static_cast<unsigned int>(leaf), 0, &eax, &ebx, &ecx, &edx)) {
        return 0;
    }
    // Both registers as signed 32-bit values, as the stored ids were made.
    return static_cast<qint64>(static_cast<qint32>(edx)) * (Q_INT64_C(1) << 32)
           + static_cast<qint64>(static_cast<qint32>(eax));
#else
    Q_UNUSED(leaf);
    return 0;
#endif
}

qint64 getDiskFreeBytes(const std::string &root)
{
    struct statvfs st {};
    if (root.empty() || ::statvfs(root.c_str(), &st) != 0) {
        return 0;
    }
    // f_bavail leaves out the blocks reserved for root and counts in units of f_frsize: 1000
    // blocks of 4096 bytes give 4096000. Widening before the product avoids overflow where the
    // fields are 32 bits wide.
    return static_cast<qint64>(st.f_bavail) * static_cast<qint64>(st.f_frsize);
}

qint64 getAvailablePhysicalMemory()
{
    qint64 available = meminfoBytes("MemAvailable");
    const qint64 limit = cgroupLimit();
    if (limit > 0) {
        // With 10 GiB available on the machine, a limit of 8 GiB and 6 GiB in use, the result is 2
        // GiB. The inner max keeps usage above the limit from giving a negative size.
        available = std::min(available, std::max<qint64>(0, limit - cgroupUsage()));
    }
    return available;
}

qint64 getTotalPhysicalMemory()
{
    qint64 total = meminfoBytes("MemTotal");
    const qint64 limit = cgroupLimit();
    if (limit > 0) {
        // A limit above the machine's memory changes nothing, as the smaller value wins.
        total = std::min(total, limit);
    }
    return total;
}

int getNumberOfThreads()
{
    QByteArray value;
    if (!readStatusField(QStringLiteral("/proc/self/status"), "Threads", &value)) {
        return 0;
    }
    return value.toInt();
}

int testCrash(const QString &text)
{
    qDebug().noquote() << QStringLiteral("Test Crash: ") + text;
    // abort() does not return, so the int result is never produced.
    std::abort();
}
