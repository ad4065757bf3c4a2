#pragma once

#include <QFileInfo>
#include <QString>

namespace zrd {

// The chunk index beside a container: "<folder>/<complete base name>.zrdi".
inline QString chunkIndexPath(const QString &containerPath)
{
    const QFileInfo fi(containerPath);
    return fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".zrdi");
}

} // namespace zrd
