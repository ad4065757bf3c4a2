/*
 * Decides whether a path lies within the folders that belong to a project file. allowedRoots
 * derives those folders from the file's location and isInside tests a path against them; both
 * bring paths into one form through canonicalPrefix, so that links do not upset the comparison.
 */
#include "elements/ElementPaths.h"

#include <QDir>
#include <QFileInfo>

namespace ElementPaths {

namespace {

// Resolves symbolic links of the longest existing leading part of a clean
// absolute path and keeps the rest as it stands.
QString canonicalPrefix(const QString &path)
{
    QString head = QDir::cleanPath(path);
    QStringList tail;
    // canonicalFilePath returns an empty string for a path that does not exist, so missing
    // trailing parts are set aside first. If just /data exists, /data/new/a.txt splits into /data
    // and the tail new, a.txt.
    while (!head.isEmpty() && !QFileInfo::exists(head)) {
        const int slash = head.lastIndexOf(QLatin1Char('/'));
        if (slash < 0) {
            return QDir::cleanPath(path);
        }
        tail.prepend(head.mid(slash + 1));
        head = slash == 0 ? QStringLiteral("/") : head.left(slash);
    }
    QString canonical = QFileInfo(head).canonicalFilePath();
    if (canonical.isEmpty()) {
        return QDir::cleanPath(path);
    }
    for (const QString &part : tail) {
        canonical += QLatin1Char('/') + part;
    }
    return QDir::cleanPath(canonical);
}

} // namespace

QStringList allowedRoots(const QString &baseFile)
{
    const QString folder = canonicalPrefix(QFileInfo(baseFile).absolutePath());
    QStringList roots{folder};
    QString walk = folder;
    while (!walk.isEmpty() && walk != QLatin1String("/")) {
        const QFileInfo info(walk);
        const QString name = info.fileName();
        for (const QString &suffix : {QStringLiteral("_Results"), QStringLiteral("_PointCloud")}) {
            // The size check demands a project name before the suffix, so a folder called just
            // "_Results" does not count. For /data/p_Results/s1/a.xml the roots are
            // /data/p_Results/s1, /data/p_Results and /data/p_PointCloud. The nearest matching
            // folder ends the walk upwards.
            if (name.endsWith(suffix) && name.size() > suffix.size()) {
                const QString project = name.left(name.size() - suffix.size());
                const QString dir = info.absolutePath();
                roots << QDir::cleanPath(dir + QLatin1Char('/') + project + QStringLiteral("_Results"))
                      << QDir::cleanPath(dir + QLatin1Char('/') + project + QStringLiteral("_PointCloud"));
                return roots;
            }
        }
        walk = info.absolutePath();
    }
    return roots;
}

bool isInside(const QString &path, const QStringList &roots)
{
    if (path.isEmpty()) {
        return false;
    }
    const QString target = canonicalPrefix(QFileInfo(path).absoluteFilePath());
    for (const QString &root : roots) {
        const QString clean = canonicalPrefix(root);
        // The added slash keeps /data/p_Results2 from passing as part of /data/p_Results. The root
        // "/" already ends in one.
        if (target == clean || target.startsWith(clean == QLatin1String("/") ? clean : clean + QLatin1Char('/'))) {
            return true;
        }
    }
    return false;
}

} // namespace ElementPaths
