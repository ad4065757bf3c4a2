/*
 * Turns DOM documents into bytes, replaces files on disk with them, and carries matrices into and
 * out of elements. A save runs in a fixed order: serialise the tree, sort the attributes where the
 * bytes are UTF-8, parse the result as a check, write a temporary file, rename it over the target.
 * The two matrix functions share one text format, so a change to one needs its counterpart in the
 * other. The node helpers take Qt's DOM handles by value; copies refer to the same node, so the
 * caller's tree changes.
 */
#include "files/XmlFiles.h"

#include "files/AtomicFile.h"
#include "matrix/MatText.h"
#include "util/Timing.h"

#include <QBuffer>
#include <QDebug>
#include <QDomNamedNodeMap>
#include <QDomNodeList>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <QUuid>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace qvdefs {

namespace {

// A wait follows each failed rename but the last, so a save gives up after 39 x 25 = 975 ms of
// waiting, plus the time the attempts themselves take.
constexpr int kRenameAttempts = 40;
constexpr int kRenameWaitMs = 25;

QByteArray serialise(const QDomDocument &document, int indent)
{
    // Declared outside the block so that the stream and buffer writing into it are gone before the
    // bytes are examined and changed.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QTextStream ts(&buffer);
        ts.setGenerateByteOrderMark(false);
        // Picks the codec named by the XML declaration (UTF-8 without one).
        document.save(ts, indent, QDomNode::EncodingFromDocument);
        ts.flush();
    }
    // Qt's UTF-16 codec writes a byte-order mark of its own; the files carry none.
    if (bytes.size() >= 2 && static_cast<uchar>(bytes[0]) == 0xFF && static_cast<uchar>(bytes[1]) == 0xFE) {
        // UTF-16 output leaves here with its attributes in Qt's order, because the sorting step
        // below reads UTF-8 only.
        bytes.remove(0, 2);
        return bytes;
    }
    return withOrderedAttributes(bytes);
}

} // namespace

QByteArray orderedXml(const QDomDocument &document, int indent)
{
    return withOrderedAttributes(document.toByteArray(indent));
}

QByteArray withOrderedAttributes(const QByteArray &utf8)
{
    const QString text = QString::fromUtf8(utf8);
    // Bytes that are not UTF-8 do not survive the round trip: a Latin-1 E9 decodes to U+FFFD and
    // comes back as EF BF BD. Such text is returned unsorted rather than damaged.
    if (text.toUtf8() != utf8) {
        return utf8;
    }
    // A start tag as Qt writes it: the name, attributes in double quotes
    // (quotes, "<" and line ends inside escaped), "/>" or ">". Text outside
    // tags holds no "<" (Qt escapes it); comments, character data,
    // declarations and end tags pass as they are.
    static const QRegularExpression tag(QStringLiteral("^<([^\\s/>]+)((?:\\s+[^\\s=/>]+=\"[^\"]*\")*)\\s*(/?>)$"));
    // Group 1 is the sort key; the whole match is what gets written back, so escapes inside the
    // value are copied without being decoded.
    static const QRegularExpression attribute(QStringLiteral("\\s+([^\\s=/>]+)=\"([^\"]*)\""));
    QString out;
    out.reserve(text.size());
    int at = 0;
    while (at < text.size()) {
        const int open = text.indexOf(QLatin1Char('<'), at);
        if (open < 0) {
            out += text.midRef(at);
            break;
        }
        out += text.midRef(at, open - at);
        // Where the markup ends.
        int end = -1;
        if (text.midRef(open, 4) == QLatin1String("<!--")) {
            end = text.indexOf(QLatin1String("-->"), open + 4);
            end = end < 0 ? -1 : end + 3;
        } else if (text.midRef(open, 9) == QLatin1String("<![CDATA[")) {
            end = text.indexOf(QLatin1String("]]>"), open + 9);
            end = end < 0 ? -1 : end + 3;
        } else if (text.midRef(open, 2) == QLatin1String("<?")) {
            end = text.indexOf(QLatin1String("?>"), open + 2);
            end = end < 0 ? -1 : end + 2;
        } else {
            // A ">" inside a quoted value does not end the tag: <a b="x>y"> runs to its last
            // character, not to the one after x.
            bool quoted = false;
            for (int k = open + 1; k < text.size(); ++k) {
                if (text[k] == QLatin1Char('"')) {
                    quoted = !quoted;
                } else if (!quoted && text[k] == QLatin1Char('>')) {
                    end = k + 1;
                    break;
                }
            }
        }
        // Unclosed markup drops the partly built output and returns the input, so the result is
        // either sorted throughout or unchanged.
        if (end < 0) {
            return utf8;
        }
        const QStringRef markup = text.midRef(open, end - open);
        // The XML declaration also holds name="value" pairs, but its "?" before ">" keeps the
        // pattern from matching. That leaves version ahead of encoding, as XML requires.
        const QRegularExpressionMatch start = tag.match(markup);
        if (start.hasMatch()) {
            std::vector<std::pair<QString, QString>> pairs;
            for (auto it = attribute.globalMatch(start.capturedRef(2)); it.hasNext();) {
                const QRegularExpressionMatch a = it.next();
                pairs.emplace_back(a.captured(1), a.captured(0).trimmed());
            }
            // Names compare by UTF-16 code unit, so "Z" sorts before "a". With this, <p y="2"
            // x="1"/> becomes <p x="1" y="2"/>.
            std::stable_sort(pairs.begin(), pairs.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
            out += QLatin1Char('<');
            out += start.capturedRef(1);
            for (const auto &pair : pairs) {
                out += QLatin1Char(' ');
                out += pair.second;
            }
            out += start.capturedRef(3);
        } else {
            out += markup;
        }
        at = end;
    }
    return out.toUtf8();
}

bool saveDomToFile(QDomDocument &document, QString path, int indent)
{
    return saveDomToFile(document, path, indent, nullptr);
}

bool saveDomToFile(QDomDocument &document, QString path, int indent, int *systemError)
{
    // Cleared first, because only the open and write failures below set it. A failed check or
    // rename returns false with 0 here.
    if (systemError) {
        *systemError = 0;
    }
    const QByteArray bytes = serialise(document, indent);

    // Parsing comes before any file is touched, so a document that cannot be read back costs
    // neither the old file nor a leftover temporary.
    QDomDocument check;
    if (!check.setContent(bytes)) {
        qWarning().noquote() << "qvdefs::saveDomToFile" << "Error: Check Dom Stream seems to be not correct";
        return false;
    }

    const QFileInfo target(path);
    // What an earlier save that was killed left beside the file.
    AtomicFile::removeStaleTemporaries(path);
    // The temporary lies in the target's own folder because a rename cannot cross file systems.
    // The UUID keeps names of separate saves apart: "a.b.xml" gives "a.b{uuid}.tmp".
    const QString tmpPath = target.absolutePath() + QLatin1Char('/') + target.completeBaseName()
                            + QUuid::createUuid().toString(QUuid::WithBraces) + QLatin1String(".tmp");
    AtomicFile out(path, tmpPath);
    if (!out.open()) {
        qWarning().noquote() << "qvdefs::saveDomToFile" << "Error: Can not open tmp-xml file: " << tmpPath
                             << out.errorString();
        if (systemError) {
            *systemError = out.systemError();
        }
        return false;
    }
    // finish() runs only after a complete write, and the rename loop is reached only when both
    // succeeded, so a partial file cannot replace the target.
    if (!out.write(bytes) || !out.finish()) {
        qWarning().noquote() << "qvdefs::saveDomToFile" << "Error: Write into file fails" << tmpPath
                             << out.errorString();
        if (systemError) {
            *systemError = out.systemError();
        }
        return false;
    }
    // rename(2) replaces the old file in one step, so it is never removed first.
    for (int attempt = 1; attempt <= kRenameAttempts; ++attempt) {
        if (out.replaceTarget()) {
            return true;
        }
        qWarning().noquote() << "SaveDomToFile: Rename tmp file failed: " << target.absoluteFilePath()
                             << out.errorString();
        if (attempt < kRenameAttempts) {
            SleepMs(kRenameWaitMs);
        }
    }
    qWarning().noquote() << "qvdefs::saveDomToFile" << " Can not rename file to: " << target.absoluteFilePath();
    return false;
}

QString xmlSafeText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        const ushort u = ch.unicode();
        // Pairs must be tested before the surrogate check below, which would otherwise drop both
        // halves. D83D DE00 is kept as one character and ++i steps over its second half; a lone
        // D83D falls through and is dropped.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(ch);
            out.append(text.at(++i));
            continue;
        }
        if (ch.isSurrogate() || u == 0xFFFE || u == 0xFFFF || (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D)) {
            continue;
        }
        out.append(ch);
    }
    return out;
}

cv::Mat_<double> parseMat(const QDomElement &element, bool *finite)
{
    // Starts as true and stays so on the early returns, so a caller has to test for an empty
    // matrix as well as this flag.
    if (finite) {
        *finite = true;
    }
    if (element.isNull()) {
        qDebug().noquote() << " NULL ELEMENT " << element.nodeName();
        return cv::Mat_<double>();
    }
    // 64-bit so that the product below cannot wrap: 65536 x 65536 would be 0 in 32 bits. An
    // attribute that is not an integer reads as 0 and leads to the column case.
    qint64 rows = element.attribute(QStringLiteral("rows"), QStringLiteral("0")).toInt();
    qint64 cols = element.attribute(QStringLiteral("cols"), QStringLiteral("0")).toInt();
    const QString type = element.attribute(QStringLiteral("type"), QStringLiteral("double"));

    enum class Kind { Double, Float, Int, Byte };
    Kind kind;
    if (type == QLatin1String("double")) {
        kind = Kind::Double;
    } else if (type == QLatin1String("float")) {
        kind = Kind::Float;
    } else if (type == QLatin1String("int")) {
        kind = Kind::Int;
    } else if (type == QLatin1String("byte")) {
        kind = Kind::Byte;
    } else {
        qDebug().noquote() << " TODO:" << type;
        return cv::Mat_<double>();
    }

    // Blank text still splits into one empty piece, so n is at least 1.
    const QString text = element.text().trimmed();
    // Single blanks separate; two blanks in a row make an empty value (0).
    const QVector<QStringRef> pieces = text.splitRef(QLatin1Char(' '), Qt::KeepEmptyParts);
    const qint64 n = pieces.size();
    // One missing dimension is enough to ignore the other: rows="2" without cols and five values
    // gives 5 x 1. With both set, 2 x 3 and five values is refused.
    if (rows == 0 || cols == 0) {
        rows = n;
        cols = 1;
    } else if (rows < 0 || cols < 0 || rows * cols != n) {
        return cv::Mat_<double>();
    }

    cv::Mat_<double> m(static_cast<int>(rows), static_cast<int>(cols), 0.0);
    // A newly allocated matrix is continuous, so one pointer covers all rows: value i lands in row
    // i / cols, column i % cols. In a 2 x 3 matrix, value 4 goes to row 1, column 1.
    double *out = m.ptr<double>();
    for (qint64 i = 0; i < n; ++i) {
        const QStringRef &p = pieces[static_cast<int>(i)];
        switch (kind) {
        case Kind::Double:
            out[i] = p.toDouble();
            break;
        case Kind::Float:
            out[i] = static_cast<double>(p.toFloat());
            break;
        case Kind::Int:
            out[i] = p.toInt();
            break;
        case Kind::Byte:
            // Keeps the low eight bits instead of clamping: "300" becomes 44 and "-1" becomes 255.
            out[i] = static_cast<double>(static_cast<quint8>(p.toLongLong() & 0xFF));
            break;
        }
        // Only the flag records the value; it stays in the matrix and reading goes on.
        if (finite && !std::isfinite(out[i])) {
            *finite = false;
        }
    }
    return m;
}

bool moveAttributes(QDomElement from, QDomElement to, QString name)
{
    bool moved = false;
    if (name.isEmpty()) {
        // This map is live, so the names are gathered first and removed in a second loop; removing
        // while counting up would skip attributes.
        const QDomNamedNodeMap attrs = from.attributes();
        QStringList names;
        for (int i = 0; i < attrs.count(); ++i) {
            const QDomAttr a = attrs.item(i).toAttr();
            to.setAttribute(a.name(), a.value());
            names << a.name();
            moved = true;
        }
        for (const QString &n : names) {
            from.removeAttribute(n);
        }
    } else if (from.hasAttribute(name)) {
        to.setAttribute(name, from.attribute(name));
        from.removeAttribute(name);
        moved = true;
    }
    return moved;
}

QDomElement textElement(QDomDocument &doc, const QString &tag, const QString &text)
{
    QDomElement e = doc.createElement(tag);
    // The text goes in as given; a caller with arbitrary input has to pass it through xmlSafeText
    // first.
    e.appendChild(doc.createTextNode(text));
    return e;
}

QList<QDomElement> elementsBelow(const QDomElement &parent, const QString &tag)
{
    QList<QDomElement> out;
    if (parent.isNull()) {
        return out;
    }
    // Matches nested inside other matches are listed too, after the element that contains them.
    const QDomNodeList nodes = parent.elementsByTagName(tag);
    for (int i = 0; i < nodes.size(); ++i) {
        out.append(nodes.at(i).toElement());
    }
    return out;
}

bool moveElementsByTagName(QString tagName, QDomElement from, QDomNode to)
{
    // The list is live; take the nodes out first so moving does not shift it.
    const QDomNodeList found = from.elementsByTagName(tagName);
    QVector<QDomNode> nodes;
    nodes.reserve(found.size());
    for (int i = 0; i < found.size(); ++i) {
        nodes.append(found.at(i));
    }
    // appendChild takes a node from its old parent. A match nested in another match is moved on
    // its own as well, so the two end up as siblings under the new parent.
    for (int i = nodes.size() - 1; i >= 0; --i) {
        to.appendChild(nodes[i]);
    }
    return !nodes.isEmpty();
}

} // namespace qvdefs

QDomElement writeMatToDom(QDomDocument document, QString tagName, cv::Mat matrix)
{
    QDomElement e = document.createElement(tagName);
    e.setAttribute(QStringLiteral("rows"), matrix.rows);
    e.setAttribute(QStringLiteral("cols"), matrix.cols);
    // type() includes the channel count, so a three-channel double matrix does not equal CV_64F
    // and gets no "type". parseMat reads an element without one as "double".
    switch (matrix.type()) {
    case CV_64F:
        e.setAttribute(QStringLiteral("type"), QStringLiteral("double"));
        break;
    case CV_32F:
        e.setAttribute(QStringLiteral("type"), QStringLiteral("float"));
        break;
    case CV_32S:
        e.setAttribute(QStringLiteral("type"), QStringLiteral("int"));
        break;
    default:
        break;
    }
    // parseMat splits this text at single blanks and wants exactly rows x cols pieces, so the text
    // form has to keep to that.
    e.appendChild(document.createTextNode(cv::mat2QString(matrix)));
    return e;
}
