/*
 * Writes four numbers from one stat call, which follows a link to its target, as text to be
 * compared whole.
 */
#include "platform/FileStamp.h"

#include <QFile>

#include <sys/stat.h>

namespace qvplatform {

QByteArray fileStamp(const QString &path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return QByteArray();
    }
    QByteArray stamp;
    const long long modifiedMs = (long long)st.st_mtim.tv_sec * 1000 + st.st_mtim.tv_nsec / 1000000;
    // The space ends each number, so 1 then 23 differs from 12 then 3.
    for (const long long v : {(long long)st.st_dev, (long long)st.st_ino, (long long)st.st_size, modifiedMs}) {
        stamp += QByteArray::number(v) + ' ';
    }
    return stamp;
}

} // namespace qvplatform
