#include "files/XmlNesting.h"

#include <QDebug>
#include <QDomDocument>
#include <QIODevice>
#include <QXmlStreamReader>

namespace qvdefs {

bool xmlNestingWithin(const QByteArray &bytes, int maxDepth, int *line, int *column)
{
    QXmlStreamReader reader(bytes);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++depth > maxDepth) {
                if (line) {
                    *line = int(reader.lineNumber());
                }
                if (column) {
                    *column = int(reader.columnNumber());
                }
                return false;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return true;
}

bool setXmlContent(QDomDocument &document, const QByteArray &bytes, bool namespaceProcessing, QString *error,
                   int *line, int *column)
{
    int atLine = 0;
    int atColumn = 0;
    if (!xmlNestingWithin(bytes, kMaxXmlDepth, &atLine, &atColumn)) {
        const QString message = QStringLiteral("elements nested deeper than %1 levels").arg(kMaxXmlDepth);
        qDebug().noquote() << "qvdefs::setXmlContent" << message << "at line" << atLine << "column" << atColumn;
        if (error) {
            *error = message;
        }
        if (line) {
            *line = atLine;
        }
        if (column) {
            *column = atColumn;
        }
        return false;
    }
    return document.setContent(bytes, namespaceProcessing, error, line, column);
}

bool setXmlContent(QDomDocument &document, QIODevice *device, bool namespaceProcessing, QString *error, int *line,
                   int *column)
{
    if (!device || !device->isReadable()) {
        if (error) {
            *error = QStringLiteral("the file is not open for reading");
        }
        return false;
    }
    return setXmlContent(document, device->readAll(), namespaceProcessing, error, line, column);
}

} // namespace qvdefs
