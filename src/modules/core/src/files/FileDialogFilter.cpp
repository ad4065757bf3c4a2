/*
 * Makes two passes over the accepted codes, one for the patterns of the combined entry and one for
 * an entry per format.
 */
#include "files/FileDialogFilter.h"

#include "defs/Constants.h"

#include <QCoreApplication>
#include <QStringList>

namespace qvdefs {

QString getFileFilter(const QList<int> &formats)
{
    QList<int> known;
    for (int code : formats) {
        if (code >= 0 && code < FileFormatExtensions.size() && code < FileFormatNames.size()) {
            known.append(code);
        }
    }
    // Without this return, a list that has no usable code would still give an "All supported ()"
    // entry with nothing in the brackets.
    if (known.isEmpty()) {
        return QString();
    }
    QStringList patterns;
    for (int code : known) {
        patterns.append(QStringLiteral("*.") + FileFormatExtensions.at(code));
    }
    QString filter = QCoreApplication::translate("qvdefs", "All supported") + QStringLiteral(" (")
                     + patterns.join(QStringLiteral("; ")) + QLatin1Char(')');
    for (int code : known) {
        filter += QStringLiteral(";; ") + FileFormatNames.at(code) + QStringLiteral("(*.") + FileFormatExtensions.at(code)
                  + QLatin1Char(')');
    }
    return filter;
}

} // namespace qvdefs
