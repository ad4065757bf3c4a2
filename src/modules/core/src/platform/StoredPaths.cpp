#include "platform/StoredPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace qvplatform {

namespace {

// The entry of base's folder named part: part itself when it exists as
// written, else an entry that matches it case-insensitively; empty when
// there is neither.
QString entryOf(const QString &base, const QString &part)
{
    const QDir folder(base.isEmpty() ? QStringLiteral(".") : base);
    if (part == QLatin1String(".") || part == QLatin1String("..") || QFileInfo::exists(folder.filePath(part))) {
        return part;
    }
    const QStringList entries = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &e : entries) {
        if (e.compare(part, Qt::CaseInsensitive) == 0) {
            return e;
        }
    }
    return QString();
}

QString joinedPath(const QString &resolved, const QString &part)
{
    return resolved.isEmpty() || resolved.endsWith(QLatin1Char('/')) ? resolved + part
                                                                     : resolved + QLatin1Char('/') + part;
}

// resolved followed by parts (split at slashes), each part that does not
// exist as written replaced by an entry of its folder that matches it
// case-insensitively. A part holding backslashes is a name of its own when
// such an entry exists (a backslash is an ordinary character of a file name
// here); otherwise its backslashes are the separators of a path written on
// Windows, and its pieces are looked up one by one.
QString lookUp(QString resolved, const QStringList &parts, bool trailingSlash)
{
    for (const QString &part : parts) {
        const QString match = entryOf(resolved, part);
        if (!match.isEmpty() || !part.contains(QLatin1Char('\\'))) {
            resolved = joinedPath(resolved, match.isEmpty() ? part : match);
            continue;
        }
        for (const QString &piece : part.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
            const QString pieceMatch = entryOf(resolved, piece);
            resolved = joinedPath(resolved, pieceMatch.isEmpty() ? piece : pieceMatch);
        }
    }
    if (trailingSlash && !resolved.endsWith(QLatin1Char('/'))) {
        resolved += QLatin1Char('/');
    }
    return resolved;
}

} // namespace

QString resolveStoredPath(const QString &path)
{
    if (path.isEmpty() || QFileInfo::exists(path)) {
        return path;
    }
    const bool absolute = path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\'));
    return lookUp(absolute ? QStringLiteral("/") : QString(), path.split(QLatin1Char('/'), Qt::SkipEmptyParts),
                  path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')));
}

QString resolveStoredPath(const QString &folder, const QString &relative)
{
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (rel.isEmpty()) {
        return folder;
    }
    const QString joined = folder.endsWith(QLatin1Char('/')) ? folder + rel : folder + QLatin1Char('/') + rel;
    if (QFileInfo::exists(joined)) {
        return joined;
    }
    return lookUp(folder, rel.split(QLatin1Char('/'), Qt::SkipEmptyParts), rel.endsWith(QLatin1Char('/')));
}

QString foreignSeparatorsTurned(const QString &path)
{
    if (path.startsWith(QLatin1Char('/'))) {
        return path;
    }
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace qvplatform
