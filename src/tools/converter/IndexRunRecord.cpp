#include "IndexRunRecord.h"

#include "RunLock.h"

#include "index/ZRDx.h"
#include "platform/FileTrust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kRecordHeader = QByteArrayLiteral("ZrdConverter conversion run 1\n");

// A record is small; a larger file is not one.
constexpr qint64 kMaxRecordBytes = 4 << 20;

QString recordSystemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString unreadableRecord(const QString &path)
{
    return QStringLiteral("%1 does not read as the record of an unfinished conversion; remove it to convert again")
        .arg(QDir::toNativeSeparators(path));
}

// A file name of the folder, without levels.
bool isPlainRecordName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\n'));
}

// The converter's partial container files: ".<container>.<pid>.part".
bool isPartialName(const QString &name)
{
    static const QRegularExpression partial(QStringLiteral("^\\..+\\.zrd\\.\\d+\\.part$"));
    return partial.match(name).hasMatch();
}

bool readRecordBytes(int fd, QByteArray *bytes)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size > kMaxRecordBytes) {
        return false;
    }
    bytes->resize(int(st.st_size));
    qint64 done = 0;
    while (done < st.st_size) {
        const ssize_t n = ::pread(fd, bytes->data() + done, size_t(st.st_size - done), off_t(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += n;
    }
    return true;
}

void syncRecordFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The container file names (in the folder) the index at path names.
QSet<QString> containersNamedBy(const QString &path, const QString &folder)
{
    QSet<QString> names;
    zrd::ZRDx index;
    if (QFileInfo(path).size() == 0 || !index.readZRDxXMLFile(path)) {
        return names;
    }
    for (const qint64 id : index.getScanIDs()) {
        const QFileInfo container(index.getScanFilePath(id));
        if (QDir::cleanPath(container.absolutePath()) == folder) {
            names.insert(container.fileName());
        }
    }
    for (const QString &missing : index.getFilesMissingAtRead()) {
        const QFileInfo container(missing);
        if (QDir::cleanPath(container.absolutePath()) == folder) {
            names.insert(container.fileName());
        }
    }
    return names;
}

} // namespace

QString IndexRunRecord::othersRecord(const struct stat &st) const
{
    return QStringLiteral("%1 belongs to another user (%2), whose conversion into %3 it records; the conversion does "
                          "not write there: convert into an index of another name, or ask %2 to remove %1")
        .arg(QDir::toNativeSeparators(m_path), qvplatform::ownerText(st), QDir::toNativeSeparators(m_index));
}

QString IndexRunRecord::pathFor(const QString &indexPath)
{
    const QFileInfo info(QDir::cleanPath(QFileInfo(indexPath).absoluteFilePath()));
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".run");
}

IndexRunRecord::IndexRunRecord(const QString &indexPath)
    : m_index(QDir::cleanPath(QFileInfo(indexPath).absoluteFilePath()))
    , m_folder(QFileInfo(m_index).absolutePath())
    , m_path(pathFor(indexPath))
{
}

IndexRunRecord::~IndexRunRecord()
{
    discard();
}

void IndexRunRecord::discard()
{
    if (m_fd >= 0) {
        takeBack(m_entries);
        release(true);
    }
}

void IndexRunRecord::release(bool removeRecord)
{
    if (m_fd < 0) {
        return;
    }
    // Removed while the lock is held: a run that opened the file meanwhile
    // finds it gone once it has the lock, and makes its own.
    if (removeRecord) {
        ::unlink(QFile::encodeName(m_path).constData());
    }
    ::close(m_fd);
    m_fd = -1;
    m_entries.clear();
}

IndexRunRecord::Begin IndexRunRecord::begin(QString *error)
{
    const QByteArray native = QFile::encodeName(m_path);
    int fd = -1;
    struct stat opened {};
    for (;;) {
        // Readable by its owner alone: no other account can open it to hold
        // its lock.
        fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int code = errno;
            struct stat named {};
            if (::lstat(native.constData(), &named) == 0 && S_ISREG(named.st_mode) && named.st_uid != ::geteuid()) {
                *error = othersRecord(named);
                return Refused;
            }
            // Named by the index the user asked for, not the hidden record.
            *error = code == ELOOP ? QStringLiteral("%1 is a link; the conversion does not write there")
                                         .arg(QDir::toNativeSeparators(m_path))
                                   : QStringLiteral("can not write the scan index %1: %2")
                                         .arg(QDir::toNativeSeparators(m_index), recordSystemError(code));
            return Refused;
        }
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            *error = QStringLiteral("%1 is not a file; the conversion does not write there")
                         .arg(QDir::toNativeSeparators(m_path));
            return Refused;
        }
        // Another account's record is that account's conversion into the
        // index, held or not: it is not locked, read or taken back.
        if (opened.st_uid != ::geteuid() && opened.st_uid != 0) {
            ::close(fd);
            *error = othersRecord(opened);
            return Refused;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            ::close(fd);
            if (code == EWOULDBLOCK) {
                QFile locks(QStringLiteral("/proc/locks"));
                const qint64 holder = locks.open(QIODevice::ReadOnly)
                                          ? RunLock::flockHolder(quint64(opened.st_dev), quint64(opened.st_ino),
                                                                 locks.readAll())
                                          : 0;
                const QString account = RunLock::otherAccountOf(holder);
                *error = QStringLiteral("another run (process %1%2) is converting into %3")
                             .arg(holder)
                             .arg(account.isEmpty() ? QString() : QStringLiteral(" of the account %1").arg(account))
                             .arg(QDir::toNativeSeparators(m_index));
                return Busy;
            }
            *error = QStringLiteral("can not lock %1: %2; the conversion does not write unguarded")
                         .arg(QDir::toNativeSeparators(m_path), recordSystemError(code));
            return Refused;
        }
        // The lock counts only while the file is still the one of the name:
        // the run before may have removed it between the open and the lock.
        struct stat named {};
        if (::lstat(native.constData(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
            break;
        }
        ::close(fd);
    }
    m_fd = fd;
    m_entries.clear();

    // A record another account could have written or changed would have
    // this run remove what it names: it is refused, and nothing is removed.
    QString why;
    if (!qvplatform::unchangeableByOthers(fd, opened, QDir::toNativeSeparators(m_path), &why)) {
        *error = QStringLiteral("%1; the record is not taken back and nothing of it was removed; remove it to convert "
                                "again")
                     .arg(why);
        ::close(m_fd);
        m_fd = -1;
        return Refused;
    }
    // The user's record from here on: its owner's alone to open (once it is
    // checked, as a change of its mode changes its access list too).
    if ((opened.st_mode & 07777) != 0600 && opened.st_uid == ::geteuid()) {
        ::fchmod(fd, 0600);
    }

    QByteArray bytes;
    if (!readRecordBytes(fd, &bytes)) {
        *error = unreadableRecord(m_path);
        ::close(m_fd);
        m_fd = -1;
        return Refused;
    }
    QList<Entry> left;
    // A run killed while it made its record left a part of the first line.
    if (bytes.size() > kRecordHeader.size() || !kRecordHeader.startsWith(bytes)) {
        if (!bytes.startsWith(kRecordHeader)) {
            *error = unreadableRecord(m_path);
            ::close(m_fd);
            m_fd = -1;
            return Refused;
        }
        const QList<QByteArray> lines = bytes.mid(kRecordHeader.size()).split('\n');
        // The last line may be cut short by the kill: it names nothing made.
        for (int i = 0; i + 1 < lines.size(); ++i) {
            const QList<QByteArray> fields = lines[i].split(' ');
            Entry entry;
            entry.name = QString::fromUtf8(fields.value(1));
            bool ok = isPlainRecordName(entry.name);
            if (fields.size() == 2 && fields[0] == "partial") {
                ok = ok && isPartialName(entry.name);
            } else if (fields.size() == 4 && fields[0] == "container") {
                bool device = false, inode = false;
                entry.container = true;
                entry.device = fields[2].toULongLong(&device);
                entry.inode = fields[3].toULongLong(&inode);
                ok = ok && device && inode;
            } else {
                ok = false;
            }
            if (!ok) {
                *error = unreadableRecord(m_path);
                ::close(m_fd);
                m_fd = -1;
                return Refused;
            }
            left << entry;
        }
    }
    // In a folder another account can change without the sticky bit, what
    // the record names may be that account's by now.
    if (!left.isEmpty()) {
        const int folder = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st {};
        const bool kept = folder >= 0 && ::fstat(folder, &st) == 0 &&
                          qvplatform::keepsOwnEntries(folder, st, QDir::toNativeSeparators(m_folder), &why);
        if (folder >= 0) {
            ::close(folder);
        }
        if (!kept) {
            *error = QStringLiteral("%1 is not taken back: %2; nothing of it was removed; remove it to convert again")
                         .arg(QDir::toNativeSeparators(m_path), why.isEmpty() ? QStringLiteral("its folder does not open") : why);
            ::close(m_fd);
            m_fd = -1;
            return Refused;
        }
    }
    const bool completed = takeBack(left);
    if (completed) {
        release(true);
        return Completed;
    }
    if (::ftruncate(m_fd, 0) != 0 || !add(kRecordHeader, error)) {
        if (error->isEmpty()) {
            *error = QStringLiteral("can not write %1: %2").arg(QDir::toNativeSeparators(m_path), recordSystemError(errno));
        }
        release(true);
        return Refused;
    }
    // The record's name reaches the disk with it.
    syncRecordFolder(m_folder);
    return Fresh;
}

bool IndexRunRecord::takeBack(const QList<Entry> &entries)
{
    if (entries.isEmpty()) {
        return false;
    }
    // What the index at the path and every other index of the folder (the
    // import's other blocks, the project's, their backups) name stays.
    QSet<QString> named;
    bool completed = false;
    const QSet<QString> ofIndex = containersNamedBy(m_index, m_folder);
    for (const QString &file :
         QDir(m_folder).entryList({QStringLiteral("*.zrdx"), QStringLiteral("*.bak")}, QDir::Files | QDir::Hidden)) {
        const QString path = m_folder + QLatin1Char('/') + file;
        named += path == m_index ? ofIndex : containersNamedBy(path, m_folder);
    }
    // The entries are reached through the folder as it was opened, and
    // only this user's plain files go (in a folder others may write with the
    // sticky bit, a file of the run's naming may be another account's).
    const int folder = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return false;
    }
    for (const Entry &e : entries) {
        const QByteArray native = QFile::encodeName(e.name);
        struct stat st {};
        if (::fstatat(folder, native.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid()) {
            continue;
        }
        if (!e.container) {
            ::unlinkat(folder, native.constData(), 0);
            continue;
        }
        if (quint64(st.st_dev) != e.device || quint64(st.st_ino) != e.inode) {
            continue;
        }
        if (ofIndex.contains(e.name)) {
            completed = true;
        }
        if (!named.contains(e.name)) {
            ::unlinkat(folder, native.constData(), 0);
        }
    }
    ::close(folder);
    return completed;
}

bool IndexRunRecord::add(const QByteArray &line, QString *error)
{
    if (m_fd < 0 || ::write(m_fd, line.constData(), size_t(line.size())) != line.size() || ::fdatasync(m_fd) != 0) {
        if (error) {
            *error = QStringLiteral("can not write %1: %2")
                         .arg(QDir::toNativeSeparators(m_path), recordSystemError(m_fd < 0 ? EBADF : errno));
        }
        return false;
    }
    return true;
}

bool IndexRunRecord::enterWrite(const QString &path, QString *error)
{
    const QFileInfo info(path);
    if (!isPartialName(info.fileName())) {
        return true;
    }
    if (QDir::cleanPath(info.absolutePath()) != m_folder || !isPlainRecordName(info.fileName())) {
        if (error) {
            *error = QStringLiteral("%1 is no partial container beside the scan index").arg(QDir::toNativeSeparators(path));
        }
        return false;
    }
    if (!add("partial " + info.fileName().toUtf8() + '\n', error)) {
        return false;
    }
    m_entries.append({false, info.fileName(), 0, 0});
    return true;
}

bool IndexRunRecord::enterContainer(const QString &partial, const QString &container, QString *error)
{
    const QFileInfo info(container);
    struct stat st {};
    if (::lstat(QFile::encodeName(partial).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
        QDir::cleanPath(info.absolutePath()) != m_folder || !isPlainRecordName(info.fileName())) {
        if (error) {
            *error = QStringLiteral("can not place %1").arg(QDir::toNativeSeparators(container));
        }
        return false;
    }
    const QByteArray line = "container " + info.fileName().toUtf8() + ' ' + QByteArray::number(quint64(st.st_dev)) +
                            ' ' + QByteArray::number(quint64(st.st_ino)) + '\n';
    if (!add(line, error)) {
        return false;
    }
    m_entries.append({true, info.fileName(), quint64(st.st_dev), quint64(st.st_ino)});
    return true;
}

void IndexRunRecord::keep()
{
    release(true);
}
