#include "RunJournal.h"

#include "RunLock.h"

#include "defs/Constants.h"
#include "files/AtomicFile.h"
#include "layout/LayoutFileWriter.h"
#include "platform/FileTrust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kHeader = QByteArrayLiteral("ZrdConverter project run 1\n");

QString journalSystemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

bool isPlainFileOrLink(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

void removeFile(const QString &path)
{
    if (isPlainFileOrLink(path)) {
        ::unlink(QFile::encodeName(path).constData());
    }
}

// The files of the folder whose names match, plain files and links only.
void removeMatching(const QString &folder, const QRegularExpression &name)
{
    for (const QString &entry : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.match(entry).hasMatch()) {
            removeFile(folder + QLatin1Char('/') + entry);
        }
    }
}

// A file's partial copies of the writers the converter uses: Qt's safe
// save file ("<name>.<6 letters or digits>").
QRegularExpression partialCopies(const QString &fileName)
{
    return QRegularExpression(QStringLiteral("^%1\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(fileName)));
}

// A path below the project's folder as the journal keeps it: relative,
// without "." or ".." levels.
bool isPlainRelative(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/'))) {
        return false;
    }
    for (const QString &level : path.split(QLatin1Char('/'))) {
        if (level.isEmpty() || level == QLatin1String(".") || level == QLatin1String("..")) {
            return false;
        }
    }
    return true;
}

// An open folder, closed when it goes.
struct HeldFolder {
    int fd = -1;
    ~HeldFolder()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Opens the folder at relative below the open folder fd, level by level
// without following a link; each level must be the user's, one only its
// group may change besides (what the user's own render made there). -1
// when it cannot.
int openOwnBelow(int fd, const QString &relative)
{
    int at = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    for (const QString &level : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (at < 0 || level == QLatin1String(".") || level == QLatin1String("..")) {
            break;
        }
        const int next = ::openat(at, QFile::encodeName(level).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(at);
        at = next;
        struct stat st {};
        if (at >= 0 && (::fstat(at, &st) != 0 || !qvplatform::changeableByItsGroupAtMost(at, st, QString()))) {
            ::close(at);
            at = -1;
        }
    }
    return at;
}

// Removes name in the open folder fd where it is a file or a link of the
// user's: in a folder the user's group may write, a file of a render's
// naming may be another account's.
void removeOwnEntry(int fd, const QString &name)
{
    const QByteArray native = QFile::encodeName(name);
    struct stat st {};
    if (::fstatat(fd, native.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) && (st.st_uid == ::geteuid() || st.st_uid == 0)) {
        ::unlinkat(fd, native.constData(), 0);
    }
}

} // namespace

RunJournal::RunJournal(const QString &projectFile)
{
    const QFileInfo info(QDir::cleanPath(QFileInfo(projectFile).absoluteFilePath()));
    m_project = info.absoluteFilePath();
    m_projectDir = info.absolutePath();
    m_name = info.completeBaseName();
    m_path = m_projectDir + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("_PointCloud/.") +
             info.completeBaseName() + QStringLiteral(".run");
}

RunJournal::~RunJournal()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    if (m_projectFd >= 0) {
        ::close(m_projectFd);
    }
    if (m_folderFd >= 0) {
        ::close(m_folderFd);
    }
}

void RunJournal::useProjectFolder(int fd)
{
    if (m_projectFd >= 0) {
        ::close(m_projectFd);
    }
    m_projectFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

int RunJournal::openTrusted(const QString &relative, QString *why, QString *replaced) const
{
    if (m_projectFd < 0) {
        return -1;
    }
    int fd = ::fcntl(m_projectFd, F_DUPFD_CLOEXEC, 0);
    // Whether the level before may be changed by another account: then a
    // level the run did not identify must be unchangeable itself.
    bool openAbove = true;
    QString at;
    for (const QString &level : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (fd < 0) {
            return -1;
        }
        at = at.isEmpty() ? level : at + QLatin1Char('/') + level;
        const Entry *made = nullptr;
        for (const Entry &e : m_entries) {
            if (e.identified && e.relative == at) {
                made = &e;
            }
        }
        const QString shown = QDir::toNativeSeparators(m_projectDir + QLatin1Char('/') + at);
        const int next = ::openat(fd, QFile::encodeName(level).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int code = errno;
        ::close(fd);
        fd = next;
        if (fd < 0) {
            if (made && (code == ELOOP || code == ENOTDIR)) {
                *replaced = shown;
            }
            return -1;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return -1;
        }
        if (made) {
            if (quint64(st.st_dev) != made->device || quint64(st.st_ino) != made->inode) {
                *replaced = shown;
                ::close(fd);
                return -1;
            }
        } else if (openAbove && !qvplatform::changeableByItsGroupAtMost(fd, st, shown, why)) {
            // Below a folder others may change, a level that is not one the
            // run made must be the user's, and one only its group may change
            // besides: what the user's team work (umask 002) made. Put there
            // by a member of the group, it was either a folder of the run's
            // in the same folder or one that member may change itself.
            ::close(fd);
            return -1;
        }
        openAbove = !qvplatform::unchangeableByOthers(fd, st, shown);
    }
    return fd;
}

bool RunJournal::placedProject(int fd, const struct stat &st, QString *why) const
{
    const QString shown = QDir::toNativeSeparators(m_project);
    if (m_placed.size < 0) {
        *why = QStringLiteral("%1 is not the project file of the unfinished run, which had not placed it").arg(shown);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = QStringLiteral("%1 is no file").arg(shown);
        return false;
    }
    // The user's own file; one the group may write too (umask 002 in a team
    // folder) is the run's all the same while it is unchanged since it was
    // placed: no one but its owner can set its time of change back.
    if (!qvplatform::changeableByItsGroupAtMost(fd, st, shown, why)) {
        return false;
    }
    if (quint64(st.st_dev) != m_placed.device || quint64(st.st_ino) != m_placed.inode || st.st_size != m_placed.size ||
        qint64(st.st_mtim.tv_sec) != m_placed.seconds || qint64(st.st_mtim.tv_nsec) != m_placed.nanoseconds) {
        *why = QStringLiteral("%1 is not the project file the unfinished run placed: it has been replaced or changed "
                              "since")
                   .arg(shown);
        return false;
    }
    return true;
}

bool RunJournal::openProjectFolder()
{
    if (m_projectFd < 0) {
        m_projectFd = ::open(QFile::encodeName(m_projectDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    return m_projectFd >= 0;
}

bool RunJournal::isOwnEntry(Kind kind, const QString &relative) const
{
    const QString pointCloud = m_name + QStringLiteral("_PointCloud");
    const QString results = m_name + QStringLiteral("_Results");
    const QStringList levels = relative.split(QLatin1Char('/'));
    switch (kind) {
    case Folder:
        return levels.first() == pointCloud || levels.first() == results;
    case File:
        return levels.first() == pointCloud && levels.size() >= 2;
    case Index:
        return relative == pointCloud + QLatin1Char('/') + m_name + QStringLiteral(".zrdx");
    case KeptBackup:
        return levels.size() == 2 && levels.first() == pointCloud &&
               QRegularExpression(QStringLiteral("^%1_\\d+\\.bak$").arg(QRegularExpression::escape(m_name)))
                   .match(levels.last())
                   .hasMatch();
    case LevelOfDetail:
        return levels.size() == 3 && levels.first() == pointCloud &&
               levels.at(1) + QLatin1Char('/') == QString(qvdefs::LevelOfDetailFolder);
    case View:
        return levels.first() == results && levels.size() >= 2;
    }
    return false;
}

QString RunJournal::kindText(Kind kind)
{
    switch (kind) {
    case Folder:
        return QStringLiteral("folder");
    case File:
        return QStringLiteral("file");
    case Index:
        return QStringLiteral("index");
    case KeptBackup:
        return QStringLiteral("kept");
    case LevelOfDetail:
        return QStringLiteral("lod");
    case View:
        return QStringLiteral("view");
    }
    return QString();
}

bool RunJournal::load(QString *error)
{
    m_entries.clear();
    struct stat named {};
    if (::lstat(QFile::encodeName(m_path).constData(), &named) != 0 && errno == ENOENT) {
        return true;
    }
    const QString shown = QDir::toNativeSeparators(m_path);
    const QString unreadable = QStringLiteral("%1 does not read as the record of an unfinished run").arg(shown);
    // Only a record that no other account could have written or changed,
    // in a point cloud folder no other account can change, is taken as the
    // converter's own: another's would have this run remove what it names.
    auto untrusted = [&](const QString &why) {
        m_entries.clear();
        *error = QStringLiteral("%1 is not taken back: %2; nothing of it was removed; remove it to make the project")
                     .arg(shown, why);
        return false;
    };
    if (!openProjectFolder()) {
        *error = unreadable;
        return false;
    }
    QString why;
    HeldFolder pointCloud;
    pointCloud.fd = ::openat(m_projectFd, QFile::encodeName(m_name + QStringLiteral("_PointCloud")).constData(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (pointCloud.fd < 0) {
        return untrusted(QStringLiteral("its folder is a link or no folder"));
    }
    HeldFolder record;
    record.fd = ::openat(pointCloud.fd, QFile::encodeName(QFileInfo(m_path).fileName()).constData(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    // The journal is small; a larger file is not one.
    if (record.fd < 0 || ::fstat(record.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (4 << 20)) {
        *error = unreadable;
        return false;
    }
    if (!qvplatform::unchangeableByOthers(record.fd, st, shown, &why)) {
        return untrusted(why);
    }
    QFile file;
    if (!file.open(record.fd, QIODevice::ReadOnly)) {
        *error = unreadable;
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith(kHeader)) {
        *error = unreadable;
        return false;
    }
    m_placed.size = -1;
    const QList<QByteArray> lines = bytes.mid(kHeader.size()).split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        // The last line may be cut short by the kill: it names nothing made.
        if (i == lines.size() - 1) {
            break;
        }
        const int blank = line.indexOf(' ');
        const QString kind = QString::fromUtf8(line.left(blank));
        QString relative = QString::fromUtf8(line.mid(blank + 1));
        bool known = false;
        bool levels = false;
        const int up = relative.toInt(&levels);
        if (kind == QLatin1String("above") && levels && up >= 0 && up < 4096) {
            QString level = m_projectDir;
            for (int n = 0; n < up; ++n) {
                level = QFileInfo(level).absolutePath();
            }
            m_entries.append({Folder, level, QString()});
            continue;
        }
        const QList<QByteArray> fields = line.split(' ');
        if (kind == QLatin1String("project") && fields.size() == 6) {
            bool ok[5] = {};
            m_placed.device = fields[1].toULongLong(&ok[0]);
            m_placed.inode = fields[2].toULongLong(&ok[1]);
            m_placed.size = fields[3].toLongLong(&ok[2]);
            m_placed.seconds = fields[4].toLongLong(&ok[3]);
            m_placed.nanoseconds = fields[5].toLongLong(&ok[4]);
            if (ok[0] && ok[1] && ok[2] && ok[3] && ok[4] && m_placed.size >= 0) {
                continue;
            }
            m_placed.size = -1;
        }
        // "made <device> <inode> <folder>": a folder the run made;
        // "held <device> <inode> <folder>": one that was there, as the run
        // found it.
        Entry identified{Folder, QString(), QString(), true};
        bool madeByRun = kind == QLatin1String("made");
        if ((madeByRun || kind == QLatin1String("held")) && fields.size() >= 4) {
            bool device = false, inode = false;
            identified.device = fields[1].toULongLong(&device);
            identified.inode = fields[2].toULongLong(&inode);
            const int third = line.indexOf(' ', line.indexOf(' ', blank + 1) + 1);
            relative = QString::fromUtf8(line.mid(third + 1));
            if (device && inode && isPlainRelative(relative) && isOwnEntry(Folder, relative)) {
                identified.path = m_projectDir + QLatin1Char('/') + relative;
                identified.relative = relative;
                // A held folder is not the run's to remove: it is only
                // identified.
                if (!madeByRun) {
                    identified.kind = KeptBackup;
                }
                m_entries.append(identified);
                continue;
            }
        }
        // Entries name only what a run of this project makes: its own point
        // cloud and results folders and what lies in them.
        for (Kind k : {Folder, File, Index, KeptBackup, LevelOfDetail, View}) {
            if (kind == kindText(k) && blank > 0 && isPlainRelative(relative) && isOwnEntry(k, relative)) {
                m_entries.append({k, m_projectDir + QLatin1Char('/') + relative, relative});
                known = true;
            }
        }
        if (!known) {
            m_entries.clear();
            *error = QStringLiteral("%1 does not read as the record of an unfinished run of this project (line %2)")
                         .arg(shown)
                         .arg(i + 2);
            return false;
        }
    }
    // The journal's folder must be the one the run made (or held), else one
    // no other account can change.
    m_replaced.clear();
    {
        QString replaced;
        HeldFolder again;
        again.fd = openTrusted(m_name + QStringLiteral("_PointCloud"), &why, &replaced);
        struct stat held {}, opened {};
        if (again.fd < 0 || ::fstat(again.fd, &held) != 0 || ::fstat(pointCloud.fd, &opened) != 0 ||
            held.st_dev != opened.st_dev || held.st_ino != opened.st_ino) {
            return untrusted(!replaced.isEmpty() ? QStringLiteral("%1 is not the folder the run made").arg(replaced)
                             : why.isEmpty()     ? QStringLiteral("its folder is a link or no folder")
                                                 : why);
        }
    }
    // Every folder on the way to what the entries name, and each folder the
    // take back empties, must be the one the run made or one no other
    // account can change: a link there is not followed, and a folder another
    // account can write could hold its files of the run's naming. A folder
    // the run made that is another now is named, and nothing in it goes.
    for (const Entry &e : qAsConst(m_entries)) {
        if (e.relative.isEmpty()) {
            continue;
        }
        QStringList ways;
        if (e.kind == Folder || e.kind == LevelOfDetail) {
            ways << e.relative;
        } else {
            ways << QFileInfo(e.relative).path();
        }
        if (e.kind == View) {
            for (const QString &folder : LayoutFileWriter::renderFolders(e.path)) {
                ways << folder.mid(m_projectDir.size() + 1);
            }
        }
        for (const QString &way : qAsConst(ways)) {
            why.clear();
            QString replaced;
            HeldFolder held;
            held.fd = openTrusted(way, &why, &replaced);
            if (!replaced.isEmpty() && !m_replaced.contains(replaced)) {
                m_replaced << replaced;
            } else if (held.fd < 0 && !why.isEmpty()) {
                return untrusted(why);
            }
        }
    }
    if (m_folderFd >= 0) {
        ::close(m_folderFd);
    }
    m_folderFd = ::fcntl(pointCloud.fd, F_DUPFD_CLOEXEC, 0);
    return true;
}

bool RunJournal::start(int folderFd, QString *error)
{
    m_entries.clear();
    m_placed.size = -1;
    if (m_folderFd >= 0) {
        ::close(m_folderFd);
    }
    m_folderFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    const QByteArray name = QFile::encodeName(QFileInfo(m_path).fileName());
    m_fd = m_folderFd < 0 ? -1
                          : ::openat(m_folderFd, name.constData(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_APPEND, 0644);
    if (m_fd < 0) {
        *error = QStringLiteral("can not write %1: %2").arg(QDir::toNativeSeparators(m_path), journalSystemError(errno));
        return false;
    }
    bool ok = ::write(m_fd, kHeader.constData(), size_t(kHeader.size())) == kHeader.size() && ::fsync(m_fd) == 0;
    const int code = errno;
    // The journal's name reaches the disk with it.
    ::fsync(m_folderFd);
    if (!ok) {
        *error = QStringLiteral("can not write %1: %2").arg(QDir::toNativeSeparators(m_path), journalSystemError(code));
        ::close(m_fd);
        m_fd = -1;
        ::unlinkat(m_folderFd, name.constData(), 0);
    }
    return ok;
}

bool RunJournal::add(Kind kind, const QString &path, QString *error)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString relative = clean.mid(m_projectDir.size() + 1);
    // The project's folder and those above it, which the run may make too,
    // go as the number of levels up from the project's folder.
    int up = 0;
    for (QString level = m_projectDir; kind == Folder; ++up) {
        if (level == clean) {
            relative = QString::number(up);
            break;
        }
        const QString next = QFileInfo(level).absolutePath();
        if (next == level) {
            up = -1;
            break;
        }
        level = next;
    }
    const bool above = kind == Folder && up >= 0;
    if (!above && (!clean.startsWith(m_projectDir + QLatin1Char('/')) || !isPlainRelative(relative) ||
                   relative.contains(QLatin1Char('\n')))) {
        if (error) {
            *error = QStringLiteral("%1 lies outside the project's folder").arg(QDir::toNativeSeparators(clean));
        }
        return false;
    }
    m_entries.append({kind, clean, above ? QString() : relative});
    const QByteArray line = ((above ? QStringLiteral("above") : kindText(kind)) + QLatin1Char(' ') + relative).toUtf8() + '\n';
    return writeLine(line, error);
}

bool RunJournal::addMadeFolder(const QString &path, const struct stat &st, QString *error)
{
    return addIdentified(QStringLiteral("made"), path, st, error);
}

bool RunJournal::addHeldFolder(const QString &path, const struct stat &st, QString *error)
{
    return addIdentified(QStringLiteral("held"), path, st, error);
}

bool RunJournal::addIdentified(const QString &kind, const QString &path, const struct stat &st, QString *error)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString relative = clean.mid(m_projectDir.size() + 1);
    if (!clean.startsWith(m_projectDir + QLatin1Char('/')) || !isPlainRelative(relative) ||
        relative.contains(QLatin1Char('\n'))) {
        if (error) {
            *error = QStringLiteral("%1 lies outside the project's folder").arg(QDir::toNativeSeparators(clean));
        }
        return false;
    }
    Entry entry{kind == QLatin1String("made") ? Folder : KeptBackup, clean, relative, true, quint64(st.st_dev),
                quint64(st.st_ino)};
    m_entries.append(entry);
    return writeLine((kind + QStringLiteral(" %1 %2 ").arg(entry.device).arg(entry.inode) + relative).toUtf8() + '\n',
                     error);
}

bool RunJournal::addProject(const struct stat &st, QString *error)
{
    m_placed.device = quint64(st.st_dev);
    m_placed.inode = quint64(st.st_ino);
    m_placed.size = st.st_size;
    m_placed.seconds = qint64(st.st_mtim.tv_sec);
    m_placed.nanoseconds = qint64(st.st_mtim.tv_nsec);
    return writeLine(QStringLiteral("project %1 %2 %3 %4 %5")
                         .arg(m_placed.device)
                         .arg(m_placed.inode)
                         .arg(m_placed.size)
                         .arg(m_placed.seconds)
                         .arg(m_placed.nanoseconds)
                         .toUtf8() +
                         '\n',
                     error);
}

bool RunJournal::writeLine(const QByteArray &line, QString *error)
{
    if (m_fd < 0 || ::write(m_fd, line.constData(), size_t(line.size())) != line.size() || ::fdatasync(m_fd) != 0) {
        if (error) {
            *error = QStringLiteral("can not write %1: %2")
                         .arg(QDir::toNativeSeparators(m_path), journalSystemError(m_fd < 0 ? EBADF : errno));
        }
        return false;
    }
    return true;
}

void RunJournal::takeBackView(const QString &kvoPath)
{
    const QFileInfo kvo(kvoPath);
    HeldFolder views;
    views.fd = ::open(QFile::encodeName(kvo.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (views.fd < 0) {
        return;
    }
    removeOwnEntry(views.fd, kvo.fileName());
    // With no layout file, every tile, world file, preview, temporary file
    // and the settings of a render go: found by their names, and removed
    // through the view's folders reached from the views' folder.
    const QString base = kvo.absolutePath() + QLatin1Char('/');
    // The files come folder by folder: each folder is opened once.
    HeldFolder folder;
    QString opened;
    bool first = true;
    for (const QString &file : LayoutFileWriter::renderFilesIn(kvo.absoluteFilePath())) {
        const QFileInfo relative(file.mid(base.size()));
        if (first || relative.path() != opened) {
            if (folder.fd >= 0) {
                ::close(folder.fd);
            }
            folder.fd = openOwnBelow(views.fd, relative.path());
            opened = relative.path();
            first = false;
        }
        if (folder.fd >= 0) {
            removeOwnEntry(folder.fd, relative.fileName());
        }
    }
    LayoutFileWriter::removeStaleTemporaries(kvoPath);
    // The lock file a killed render of the view left (a live one's stays).
    RunLock::removeStale(kvoPath);
    const QStringList folders = LayoutFileWriter::renderFolders(kvoPath);
    for (auto folder = folders.crbegin(); folder != folders.crend(); ++folder) {
        const QString relative = folder->mid(base.size());
        HeldFolder above;
        above.fd = openOwnBelow(views.fd, QFileInfo(relative).path());
        if (above.fd >= 0) {
            ::unlinkat(above.fd, QFile::encodeName(QFileInfo(relative).fileName()).constData(), AT_REMOVEDIR);
        }
    }
}

QStringList RunJournal::takeBack(const QString &keep)
{
    QSet<QString> kept;
    for (const Entry &e : qAsConst(m_entries)) {
        if (e.kind == KeptBackup) {
            kept.insert(QFileInfo(e.path).fileName());
        }
    }
    openProjectFolder();
    // Each entry is reached from the project's folder level by level without
    // following a link; what lies behind a link is not the run's.
    // A folder the run made that is another now is named, and nothing in
    // it goes.
    m_replaced.clear();
    auto folderOf = [this](const Entry &e, bool itself) {
        if (e.relative.isEmpty() || m_projectFd < 0) {
            return -1;
        }
        QString why, replaced;
        const int fd = openTrusted(itself ? e.relative : QFileInfo(e.relative).path(), &why, &replaced);
        if (!replaced.isEmpty() && !m_replaced.contains(replaced)) {
            m_replaced << replaced;
        }
        return fd;
    };
    // Last made first.
    for (auto e = m_entries.crbegin(); e != m_entries.crend(); ++e) {
        const QString name = QFileInfo(e->path).fileName();
        HeldFolder folder;
        switch (e->kind) {
        case Folder:
        case KeptBackup:
            break;
        case File:
            folder.fd = folderOf(*e, false);
            if (folder.fd >= 0) {
                removeFile(qvplatform::throughFolder(folder.fd, name));
                removeMatching(qvplatform::throughFolder(folder.fd), partialCopies(name));
            }
            break;
        case Index: {
            folder.fd = folderOf(*e, false);
            if (folder.fd < 0) {
                break;
            }
            removeFile(qvplatform::throughFolder(folder.fd, name));
            AtomicFile::removeStaleTemporaries(qvplatform::throughFolder(folder.fd, name));
            const QRegularExpression backup(
                QStringLiteral("^%1_\\d+\\.bak$").arg(QRegularExpression::escape(QFileInfo(name).completeBaseName())));
            for (const QString &entry : QDir(qvplatform::throughFolder(folder.fd)).entryList(QDir::Files | QDir::Hidden)) {
                if (backup.match(entry).hasMatch() && !kept.contains(entry)) {
                    removeFile(qvplatform::throughFolder(folder.fd, entry));
                }
            }
            break;
        }
        case LevelOfDetail: {
            // The block containers and their partial files, the slice, and
            // the block index with its backups and temporary files.
            static const QRegularExpression names(
                QStringLiteral("^(\\.?(\\d+|Slice)\\.zrd(\\.part|\\.[A-Za-z0-9]{6})?|(\\d+|Slice)\\.zrdi(\\.[A-Za-z0-9]{6})?|\\{[0-9a-f-]{36}\\}(\\.zrdx|_\\d+\\.bak|"
                               "\\{[0-9a-f-]{36}\\}\\.tmp))$"));
            folder.fd = folderOf(*e, false);
            HeldFolder itself;
            itself.fd = folderOf(*e, true);
            if (folder.fd >= 0 && itself.fd >= 0) {
                removeMatching(qvplatform::throughFolder(itself.fd), names);
                ::unlinkat(folder.fd, QFile::encodeName(name).constData(), AT_REMOVEDIR);
            }
            break;
        }
        case View:
            folder.fd = folderOf(*e, false);
            if (folder.fd >= 0) {
                takeBackView(qvplatform::throughFolder(folder.fd, name));
            }
            break;
        }
    }
    finish();
    QStringList left;
    const QString keepPath = QDir::cleanPath(keep);
    for (auto e = m_entries.crbegin(); e != m_entries.crend(); ++e) {
        if (e->kind != Folder) {
            continue;
        }
        bool removed = false;
        bool stillMade = false;
        if (e->relative.isEmpty()) {
            // The project's folder and those above it.
            removed = (keep.isEmpty() || e->path != keepPath) && QDir().rmdir(e->path);
            stillMade = !removed && QFileInfo(e->path).isDir();
        } else {
            // Only the folder the run made, still in its place; one that is
            // another now is not the run's, to remove or to go on with.
            HeldFolder folder, itself;
            folder.fd = folderOf(*e, false);
            itself.fd = folderOf(*e, true);
            stillMade = folder.fd >= 0 && itself.fd >= 0;
            removed = stillMade && (keep.isEmpty() || e->path != keepPath) &&
                      ::unlinkat(folder.fd, QFile::encodeName(QFileInfo(e->path).fileName()).constData(),
                                 AT_REMOVEDIR) == 0;
        }
        if (!removed && stillMade && !left.contains(e->path)) {
            left.prepend(e->path);
        }
    }
    m_entries.clear();
    return left;
}

void RunJournal::finish()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_folderFd >= 0) {
        ::unlinkat(m_folderFd, QFile::encodeName(QFileInfo(m_path).fileName()).constData(), 0);
    } else {
        ::unlink(QFile::encodeName(m_path).constData());
    }
}
