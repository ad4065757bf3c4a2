#pragma once

// A style sheet file (".qss") as the program applies it: its UTF-8 text up
// to the first NUL byte.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace stylesheetfile {

// False, with text empty, when the file cannot be opened.
inline bool read(const QString &path, QString &text)
{
    text.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QByteArray bytes = file.readAll();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0) {
        bytes.truncate(nul);
    }
    text = QString::fromUtf8(bytes);
    return true;
}

} // namespace stylesheetfile
