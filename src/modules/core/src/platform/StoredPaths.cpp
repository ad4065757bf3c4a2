#include "platform/StoredPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace qvplatform {

QString resolveStoredPath(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.isEmpty() || QFileInfo::exists(p)) {
        return p;
    }
    const bool absolute = p.startsWith(QLatin1Char('/'));
    const QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString resolved = absolute ? QStringLiteral("/") : QString();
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
    if (p.endsWith(QLatin1Char('/')) && !resolved.endsWith(QLatin1Char('/'))) {
        resolved += QLatin1Char('/');
    }
    return resolved;
}

} // namespace qvplatform
