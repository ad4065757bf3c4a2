#include "files/XmlNesting.h"

#include <QDebug>
#include <QDomDocument>
#include <QIODevice>
#include <QXmlStreamReader>

#include <algorithm>

namespace qvdefs {

namespace {

// Why a text was refused before parsing.
enum class NestingFault {
    None,
    TooDeep,
    Entities, // declares entities in a text only the byte scan could read
};

// Where a scan stopped: the line and column of the byte at offset.
void positionOf(const QByteArray &text, int offset, int *line, int *column)
{
    const int start = text.lastIndexOf('\n', offset - 1) + 1;
    if (line) {
        *line = text.left(offset).count('\n') + 1;
    }
    if (column) {
        *column = offset - start + 1;
    }
}

// Skips from `from` to just behind `end`; the text's length when missing.
int skipPast(const QByteArray &text, int from, const char *end)
{
    const int at = text.indexOf(end, from);
    return at < 0 ? text.size() : at + int(qstrlen(end));
}

// The offset of the '>' that closes the markup scanned from `from`, or the
// text's length when none does. A '>' inside a quoted value does not close
// it, nor, with brackets, one inside a declaration's [...] subset.
int markupEnd(const QByteArray &text, int from, bool brackets)
{
    const int n = text.size();
    int depth = 0;
    char quote = 0;
    int k = from;
    for (; k < n; ++k) {
        const char c = text.at(k);
        if (quote) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (brackets && c == '[') {
            ++depth;
        } else if (brackets && c == ']') {
            --depth;
        } else if (c == '>' && depth <= 0) {
            break;
        }
    }
    return k;
}

// The nesting of the markup counted over the bytes, for text the stream
// reader gives up on (a byte that does not fit the encoding, a character XML
// cannot hold): the DOM parser reads on past such faults, so their nesting
// counts too. NUL bytes are dropped first, so UTF-16 markup is counted as
// well. Comments, CDATA sections, processing instructions, declarations and
// quoted attribute values are skipped. A fault when the depth exceeds
// maxDepth or the text declares entities (whose replacement could nest
// further than the bytes show).
NestingFault byteNesting(const QByteArray &bytes, int maxDepth, int *line, int *column)
{
    QByteArray text = bytes;
    text.replace('\0', QByteArray());
    int depth = 0;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        const int open = text.indexOf('<', i);
        if (open < 0 || open + 1 >= n) {
            break;
        }
        const char next = text.at(open + 1);
        if (text.mid(open, 4) == "<!--") {
            i = skipPast(text, open + 4, "-->");
        } else if (text.mid(open, 9) == "<![CDATA[") {
            i = skipPast(text, open + 9, "]]>");
        } else if (next == '?') {
            i = skipPast(text, open + 2, "?>");
        } else if (next == '!') {
            // A declaration, with its internal subset in brackets.
            const int k = markupEnd(text, open + 2, true);
            if (text.mid(open, k - open).contains("ENTITY")) {
                positionOf(text, open, line, column);
                return NestingFault::Entities;
            }
            i = k + 1;
        } else {
            // A tag: quoted attribute values may hold '>'.
            const int k = markupEnd(text, open + 1, false);
            if (next == '/') {
                depth = std::max(0, depth - 1);
            } else if (k >= n || text.at(k - 1) != '/') {
                if (++depth > maxDepth) {
                    positionOf(text, open, line, column);
                    return NestingFault::TooDeep;
                }
            }
            i = k + 1;
        }
    }
    return NestingFault::None;
}

NestingFault nestingFault(const QByteArray &bytes, int maxDepth, int *line, int *column)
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
                return NestingFault::TooDeep;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    // A text the stream reader gave up on may still be read by the DOM
    // parser, which is lenient about encodings and characters.
    return reader.hasError() ? byteNesting(bytes, maxDepth, line, column) : NestingFault::None;
}

} // namespace

bool xmlNestingWithin(const QByteArray &bytes, int maxDepth, int *line, int *column)
{
    return nestingFault(bytes, maxDepth, line, column) == NestingFault::None;
}

bool setXmlContent(QDomDocument &document, const QByteArray &bytes, bool namespaceProcessing, QString *error,
                   int *line, int *column)
{
    int atLine = 0;
    int atColumn = 0;
    const NestingFault fault = nestingFault(bytes, kMaxXmlDepth, &atLine, &atColumn);
    if (fault != NestingFault::None) {
        const QString message = fault == NestingFault::Entities
                                    ? QStringLiteral("entity declarations are refused")
                                    : QStringLiteral("elements nested deeper than %1 levels").arg(kMaxXmlDepth);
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
