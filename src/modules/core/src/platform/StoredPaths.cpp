#include "platform/StoredPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace qvplatform {

namespace {

// resolved followed by parts, each part that does not exist as written
// replaced by an entry of its folder that matches it case-insensitively.
QString lookUp(QString resolved, const QStringList &parts, bool trailingSlash)
{
    for (int i = 0; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        const QString base = resolved.isEmpty() ? QStringLiteral(".") : resolved;
        QString match = part;
        if (part != QLatin1String(".") && part != QLatin1String("..")
            && !QFileInfo::exists(QDir(base).filePath(part))) {
            const QStringList entries =
                QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            for (const QString &e : entries) {
                if (e.compare(part, Qt::CaseInsensitive) == 0) {
                    match = e;
                    break;
                }
            }
        }
        if (!resolved.isEmpty() && !resolved.endsWith(QLatin1Char('/'))) {
            resolved += QLatin1Char('/');
        }
        resolved += match;
    }
    if (trailingSlash && !resolved.endsWith(QLatin1Char('/'))) {
        resolved += QLatin1Char('/');
    }
    return resolved;
}

} // namespace

QString resolveStoredPath(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.isEmpty() || QFileInfo::exists(p)) {
        return p;
    }
    const bool absolute = p.startsWith(QLatin1Char('/'));
    return lookUp(absolute ? QStringLiteral("/") : QString(), p.split(QLatin1Char('/'), Qt::SkipEmptyParts),
                  p.endsWith(QLatin1Char('/')));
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

} // namespace qvplatform
