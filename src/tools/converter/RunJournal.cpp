#include "RunJournal.h"

#include "RunLock.h"

#include "files/AtomicFile.h"
#include "layout/LayoutFileWriter.h"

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

} // namespace

RunJournal::RunJournal(const QString &projectFile)
{
    const QFileInfo info(QDir::cleanPath(QFileInfo(projectFile).absoluteFilePath()));
    m_project = info.absoluteFilePath();
    m_projectDir = info.absolutePath();
    m_path = m_projectDir + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("_PointCloud/.") +
             info.completeBaseName() + QStringLiteral(".run");
}

RunJournal::~RunJournal()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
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
    QFile file(m_path);
    if (!file.exists() && !QFileInfo(m_path).isSymLink()) {
        return true;
    }
    // The journal is small; a larger file is not one.
    if (!QFileInfo(m_path).isFile() || QFileInfo(m_path).isSymLink() || QFileInfo(m_path).size() > (4 << 20) ||
        !file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1 does not read as the record of an unfinished run").arg(QDir::toNativeSeparators(m_path));
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith(kHeader)) {
        *error = QStringLiteral("%1 does not read as the record of an unfinished run").arg(QDir::toNativeSeparators(m_path));
        return false;
    }
    const QList<QByteArray> lines = bytes.mid(kHeader.size()).split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        // The last line may be cut short by the kill: it names nothing made.
        if (i == lines.size() - 1) {
            break;
        }
        const int blank = line.indexOf(' ');
        const QString kind = QString::fromUtf8(line.left(blank));
        const QString relative = QString::fromUtf8(line.mid(blank + 1));
        bool known = false;
        bool levels = false;
        const int up = relative.toInt(&levels);
        if (kind == QLatin1String("above") && levels && up >= 0 && up < 4096) {
            QString level = m_projectDir;
            for (int n = 0; n < up; ++n) {
                level = QFileInfo(level).absolutePath();
            }
            m_entries.append({Folder, level});
            continue;
        }
        for (Kind k : {Folder, File, Index, KeptBackup, LevelOfDetail, View}) {
            if (kind == kindText(k) && blank > 0 && isPlainRelative(relative)) {
                m_entries.append({k, m_projectDir + QLatin1Char('/') + relative});
                known = true;
            }
        }
        if (!known) {
            m_entries.clear();
            *error = QStringLiteral("%1 does not read as the record of an unfinished run (line %2)")
                         .arg(QDir::toNativeSeparators(m_path))
                         .arg(i + 2);
            return false;
        }
    }
    return true;
}

bool RunJournal::start(QString *error)
{
    m_entries.clear();
    const QByteArray native = QFile::encodeName(m_path);
    m_fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_APPEND, 0644);
    if (m_fd < 0) {
        *error = QStringLiteral("can not write %1: %2").arg(QDir::toNativeSeparators(m_path), journalSystemError(errno));
        return false;
    }
    bool ok = ::write(m_fd, kHeader.constData(), size_t(kHeader.size())) == kHeader.size() && ::fsync(m_fd) == 0;
    const int code = errno;
    // The journal's name reaches the disk with it.
    const int folder = ::open(QFile::encodeName(QFileInfo(m_path).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    if (!ok) {
        *error = QStringLiteral("can not write %1: %2").arg(QDir::toNativeSeparators(m_path), journalSystemError(code));
        ::close(m_fd);
        m_fd = -1;
        ::unlink(native.constData());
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
    m_entries.append({kind, clean});
    const QByteArray line = ((above ? QStringLiteral("above") : kindText(kind)) + QLatin1Char(' ') + relative).toUtf8() + '\n';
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
    removeFile(kvo.absoluteFilePath());
    // With no layout file, every tile, world file, preview and temporary
    // file of a render goes.
    LayoutFileWriter::removeUnnamedRenderFiles(kvo.absoluteFilePath());
    removeFile(LayoutFileWriter::settingsFile(kvoPath));
    LayoutFileWriter::removeStaleTemporaries(kvoPath);
    // The lock file a killed render of the view left (a live one's stays).
    RunLock::removeStale(kvoPath);
    const QStringList folders = LayoutFileWriter::renderFolders(kvoPath);
    for (auto folder = folders.crbegin(); folder != folders.crend(); ++folder) {
        QDir().rmdir(*folder);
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
    // Last made first.
    for (auto e = m_entries.crbegin(); e != m_entries.crend(); ++e) {
        const QFileInfo info(e->path);
        switch (e->kind) {
        case Folder:
        case KeptBackup:
            break;
        case File:
            removeFile(e->path);
            removeMatching(info.absolutePath(), partialCopies(info.fileName()));
            break;
        case Index: {
            removeFile(e->path);
            AtomicFile::removeStaleTemporaries(e->path);
            const QRegularExpression backup(
                QStringLiteral("^%1_\\d+\\.bak$").arg(QRegularExpression::escape(info.completeBaseName())));
            for (const QString &entry : QDir(info.absolutePath()).entryList(QDir::Files | QDir::Hidden)) {
                if (backup.match(entry).hasMatch() && !kept.contains(entry)) {
                    removeFile(info.absolutePath() + QLatin1Char('/') + entry);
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
            removeMatching(e->path, names);
            QDir().rmdir(e->path);
            break;
        }
        case View:
            takeBackView(e->path);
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
        if ((!keep.isEmpty() && e->path == keepPath) || !QDir().rmdir(e->path)) {
            if (QFileInfo(e->path).isDir() && !left.contains(e->path)) {
                left.prepend(e->path);
            }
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
    ::unlink(QFile::encodeName(m_path).constData());
}
