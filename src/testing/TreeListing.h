#pragma once

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace kvtest {

// Every entry below dir, sorted: its relative path, then " -> target" for a
// link or the start of its SHA-256 for a file. Equal listings mean equal
// trees, so a test can show that a failed write left nothing behind.
inline QStringList treeListing(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QString line = QDir(dir).relativeFilePath(path);
        if (info.isSymLink()) {
            line += " -> " + info.symLinkTarget();
        } else if (info.isFile()) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            line += " " + QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex().left(16);
        }
        out << line;
    }
    out.sort();
    return out;
}

} // namespace kvtest
