#include "platform/LockFile.h"

#include <QDebug>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvplatform {

namespace {

// A plain file of this user's with a single name: one that nobody else
// can hold open from before, nor reach by another name.
bool ownPlainFile(const struct stat &st)
{
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

} // namespace

int openOwnLockFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // A few rounds: a name that changes between the check and the open
    // (another run removing its lock as it lets go) is checked again.
    for (int round = 0; round < 16; ++round) {
        struct stat named {};
        if (::lstat(native.constData(), &named) == 0 && !ownPlainFile(named)) {
            if (::unlink(native.constData()) != 0 && errno != ENOENT) {
                return -1;
            }
            qDebug().noquote() << QStringLiteral("Lock file not of this user's own removed (owner %1, mode %2): %3")
                                      .arg(named.st_uid)
                                      .arg(named.st_mode & 0177777, 6, 8, QLatin1Char('0'))
                                      .arg(path);
        }
        // Neither a link nor a device or pipe someone left there is
        // followed or waited on.
        const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0) {
            if (errno == ELOOP || errno == ENXIO || errno == EEXIST) {
                continue;
            }
            return -1;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) == 0 && ownPlainFile(opened)) {
            return fd;
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

} // namespace qvplatform
