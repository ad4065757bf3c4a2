#pragma once

#include <QByteArray>

namespace kvtest {

// A well-formed document: open, then `levels` nested "<n>" elements (their
// innermost holding a little text), all closed, then close. The stream of a
// parser that recurses per level runs out of stack on a few ten thousand.
inline QByteArray nestedXml(const QByteArray &open, const QByteArray &close, int levels)
{
    QByteArray text = open;
    text.reserve(open.size() + close.size() + 7 * levels + 1);
    for (int i = 0; i < levels; ++i) {
        text += "<n>";
    }
    text += "x";
    for (int i = 0; i < levels; ++i) {
        text += "</n>";
    }
    return text + close;
}

} // namespace kvtest
