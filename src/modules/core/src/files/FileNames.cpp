#include "files/FileNames.h"

#include <QTextCodec>

namespace qvdefs {

bool isLatin1FileName(const QString &name)
{
    // QTextCodec "latin1" refuses exactly the characters above U+00FF.
    const QTextCodec *codec = QTextCodec::codecForName("latin1");
    return codec && codec->canEncode(name);
}

bool isSafeFileBaseName(const QString &name)
{
    return !name.isEmpty() && isLatin1FileName(name) && !name.contains(QLatin1Char('/'))
           && !name.contains(QLatin1Char('\\')) && !name.contains(QStringLiteral(".."));
}

} // namespace qvdefs
