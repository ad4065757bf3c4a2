/*
 * Reads a converter job from XML into paths, scan positions and a property set, and later writes
 * the exit status back into the same file. load() keeps the parsed document and its path as
 * members, and writeExitStatus() edits that document, so load() has to come first. A property that
 * fails to decode is skipped, while missing or inconsistent lists end the load with a warning.
 */
#include "ConversionJob.h"

#include "files/AtomicFile.h"
#include "platform/StoredPaths.h"
#include "source/ScanSourceProperties.h"

#include <QDataStream>
#include <QDebug>
#include <QDomNamedNodeMap>
#include <QFile>
#include <QRegularExpression>
#include <QVariant>

namespace {

// Job files are small; anything far larger is no job.
constexpr qint64 kMaxJobBytes = 64 << 20;

const QString kRoot = QStringLiteral("ZRDXConvert");
const QString kExitStatus = QStringLiteral("ExitStatus");

// Only the value types the properties hold are decoded: bool, int, double,
// string, rectangle and the matrix user type. Other stream types could ask
// for large allocations before any check.
bool decodableType(const QByteArray &bytes)
{
    // A streamed QVariant starts with a four-byte type id and a null flag, so anything shorter
    // holds no value.
    if (bytes.size() < 5) {
        return false;
    }
    // QDataStream writes big-endian by default: 00 00 00 0A gives 10, QMetaType::QString. The
    // uchar casts keep bytes from 0x80 up from being sign-extended.
    const quint32 type = (quint32(uchar(bytes[0])) << 24) | (quint32(uchar(bytes[1])) << 16) |
                         (quint32(uchar(bytes[2])) << 8) | quint32(uchar(bytes[3]));
    switch (type) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QRectF:
    case QMetaType::User:
        return true;
    default:
        return false;
    }
}

} // namespace

ConversionJob::Load ConversionJob::load(const QString &path)
{
    filePath = path;
    inputs.clear();
    scanPositions.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << QStringLiteral("ZrdConverter: can not read the job file %1: %2").arg(path, file.errorString());
        return Unreadable;
    }
    if (file.size() > kMaxJobBytes) {
        qWarning().noquote() << QStringLiteral("ZrdConverter: the job file %1 is too large").arg(path);
        return Unreadable;
    }
    QString error;
    int line = 0;
    if (!document.setContent(file.readAll(), &error, &line)) {
        qWarning().noquote() << QStringLiteral("ZrdConverter: the job file %1 is no XML (line %2: %3)").arg(path).arg(line).arg(error);
        return Unreadable;
    }
    const QDomElement root = document.documentElement();
    if (root.tagName() != kRoot) {
        qWarning().noquote() << QStringLiteral("ZrdConverter: %1 is no conversion job").arg(path);
        return Unreadable;
    }

    // Starts from the defaults, which the attributes then overwrite. The returns above leave props
    // as it was, null on a first load.
    props = std::make_shared<ScanSourceProperties>();
    const QDomNamedNodeMap attributes = root.firstChildElement(QStringLiteral("scanproperties")).attributes();
    const QRegularExpression hex(QStringLiteral("^([0-9a-fA-F]{2})*$"));
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr attribute = attributes.item(i).toAttr();
        const QString key = attribute.name();
        const QString text = attribute.value();
        // Values are never logged: one of them is the containers' password.
        QByteArray bytes = QByteArray::fromHex(text.toLatin1());
        QVariant value;
        // fromHex() skips characters that are not hex digits, so the text is matched as well. An
        // empty value passes the pattern but fails decodableType() by its length.
        bool ok = hex.match(text).hasMatch() && decodableType(bytes);
        if (ok) {
            QDataStream in(bytes);
            in >> value;
            ok = in.status() == QDataStream::Ok && in.atEnd() && value.isValid();
        }
        // Wipes the decoded bytes on success and failure alike. The stream that shared them is out
        // of scope by now, so fill() overwrites this buffer and not a detached copy.
        bytes.fill('\0');
        if (!ok) {
            qWarning().noquote() << QStringLiteral("ZrdConverter: the value of %1 does not decode; its default is used").arg(key);
            continue;
        }
        props->insert(key, value);
    }

    // Only the element's presence is tested. An empty one gives no positions, which passes without
    // output files but fails the count check below with them.
    if (root.firstChildElement(QStringLiteral("ScanIndices")).isNull()) {
        qWarning().noquote() << QStringLiteral("ZrdConverter: the job lists no scan positions");
        return Invalid;
    }
    const QDomElement files = root.firstChildElement(QStringLiteral("InputFiles"));
    for (QDomElement f = files.firstChildElement(QStringLiteral("File")); !f.isNull();
         f = f.nextSiblingElement(QStringLiteral("File"))) {
        const QString text = f.text().trimmed();
        if (!text.isEmpty()) {
            inputs << qvplatform::resolveStoredPath(text);
        }
    }
    const QDomElement outputFiles = root.firstChildElement(QStringLiteral("OutputFiles"));
    for (QDomElement f = outputFiles.firstChildElement(QStringLiteral("File")); !f.isNull();
         f = f.nextSiblingElement(QStringLiteral("File"))) {
        // Blank entries are kept here, unlike among the inputs, so output i stays paired with scan
        // position i.
        outputs << qvplatform::resolveStoredPath(f.text().trimmed());
    }
    if (!outputFiles.isNull() && outputs.isEmpty()) {
        qWarning().noquote() << QStringLiteral("ZrdConverter: the job lists no output file");
        return Invalid;
    }
    if (inputs.isEmpty()) {
        qWarning().noquote() << QStringLiteral("ZrdConverter: the job lists no input file");
        return Invalid;
    }
    const QStringList tokens = root.firstChildElement(QStringLiteral("ScanIndices"))
                                   .text()
                                   .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString &token : tokens) {
        bool ok = false;
        const int position = token.toInt(&ok);
        if (!ok) {
            qWarning().noquote() << QStringLiteral("ZrdConverter: scan position \"%1\" is no number").arg(token.left(32));
            return Invalid;
        }
        scanPositions << position;
    }
    // With three outputs, three positions are needed and either one input or three. Two inputs
    // would leave inputOf(2) beyond the list, where value() returns an empty path.
    if (!outputs.isEmpty() &&
        (scanPositions.size() != outputs.size() || (inputs.size() != 1 && inputs.size() != outputs.size()))) {
        qWarning().noquote() << QStringLiteral("ZrdConverter: the job lists %1 input files, %2 output files and %3 scan "
                                               "positions")
                                    .arg(inputs.size())
                                    .arg(outputs.size())
                                    .arg(scanPositions.size());
        return Invalid;
    }
    return Loaded;
}

// Works after Invalid too, since the document was parsed by then. Only a null root is turned away
// here, so after Unreadable the caller must not call this.
bool ConversionJob::writeExitStatus(int status)
{
    QDomElement root = document.documentElement();
    if (root.isNull()) {
        return false;
    }
    QDomElement element = root.elementsByTagName(kExitStatus).item(0).toElement();
    if (element.isNull()) {
        element = document.createElement(kExitStatus);
        root.appendChild(element);
    }
    // The old children go first; otherwise status 0 appended to "6" would read as "60".
    while (!element.firstChild().isNull()) {
        element.removeChild(element.firstChild());
    }
    element.appendChild(document.createTextNode(QString::number(status)));
    // The declaration is written anew: the document keeps the one it read
    // as plain text, and an odd one would come out unreadable.
    const QDomNode first = document.firstChild();
    const QDomProcessingInstruction declaration =
        document.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"utf-8\""));
    // XML allows the declaration only at the very start, so it replaces one found there or goes
    // before the first node.
    if (first.isProcessingInstruction() && first.toProcessingInstruction().target() == QLatin1String("xml")) {
        document.replaceChild(declaration, first);
    } else {
        document.insertBefore(declaration, first);
    }
    // What a write of it that was killed left.
    AtomicFile::removeStaleTemporaries(filePath);
    AtomicFile out(filePath);
    // toByteArray() yields UTF-8, matching the declaration above. The chain stops at the first
    // failure, so commit() runs only after open() and write() succeeded.
    if (!out.open() || !out.write(document.toByteArray(2)) || !out.commit()) {
        qWarning().noquote() << QStringLiteral("ZrdConverter: can not write the job file %1: %2").arg(filePath, out.errorString());
        return false;
    }
    return true;
}
