/*
 * Carries one render's settings between two processes as a small XML file: write turns the fields
 * into a document, and read fills the same fields from it. Both sides share the root name, the
 * version and the child tags, so a change to one must be made in the other. Both set error only
 * when they return false, and error must not be null.
 */
#include "layout/LayoutJobFile.h"
#include "files/XmlFiles.h"

#include "defs/ElementTypes.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "files/AtomicFile.h"

#include <QDomDocument>
#include <QFile>

namespace {

const QString kRoot = QStringLiteral("LayoutJob");

} // namespace

bool LayoutJobFile::write(const QString &path, QString *error) const
{
    if (!element) {
        *error = QStringLiteral("no layout element");
        return false;
    }
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                    QStringLiteral("version=\"1.0\" encoding=\"utf-8\"")));
    QDomElement root = doc.createElement(kRoot);
    root.setAttribute(QStringLiteral("version"), 1);
    // Kept on the root because read must create an element of the right type before it can load
    // the node.
    root.setAttribute(QStringLiteral("elementtype"), element->getType());
    doc.appendChild(root);
    root.appendChild(qvdefs::textElement(doc, QStringLiteral("Project"), project));
    root.appendChild(qvdefs::textElement(doc, QStringLiteral("ScanIndex"), scanIndex));
    root.appendChild(qvdefs::textElement(doc, QStringLiteral("Output"), output));
    if (!password.isEmpty()) {
        root.appendChild(qvdefs::textElement(doc, QStringLiteral("Password"), password));
    }
    root.appendChild(element->toDomElement(doc, output));

    AtomicFile out(path);
    if (!out.open()) {
        *error = out.errorString();
        return false;
    }
    // Set before any content is written, so the password is not first stored under wider
    // permissions.
    out.device().setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!out.write(doc.toByteArray(1)) || !out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

bool LayoutJobFile::read(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("can not read the job file %1").arg(path);
        return false;
    }
    QDomDocument doc;
    QString parseError;
    // The size is tested first, so a file above 64 MiB (67108864 bytes) is never parsed;
    // parseError is then empty.
    if (file.size() > (qint64(64) << 20) || !doc.setContent(&file, &parseError)) {
        *error = QStringLiteral("the job file %1 is no layout job: %2").arg(path, parseError);
        return false;
    }
    const QDomElement root = doc.documentElement();
    // A missing or non-numeric version converts to 0 and is refused too.
    if (root.tagName() != kRoot || root.attribute(QStringLiteral("version")).toInt() != 1) {
        *error = QStringLiteral("the job file %1 is no layout job").arg(path);
        return false;
    }
    project = root.firstChildElement(QStringLiteral("Project")).text();
    scanIndex = root.firstChildElement(QStringLiteral("ScanIndex")).text();
    output = root.firstChildElement(QStringLiteral("Output")).text();
    // A missing node yields an empty string, matching write, which omits an empty password.
    password = root.firstChildElement(QStringLiteral("Password")).text();
    const QDomElement node = root.firstChildElement(QStringLiteral("Element"));
    // A type that is no ElementBaseSection casts to null and is refused below.
    element = std::dynamic_pointer_cast<ElementBaseSection>(
        ElementFactory::getInstance()->createElement(root.attribute(QStringLiteral("elementtype")).toInt()));
    if (scanIndex.isEmpty() || output.isEmpty() || !element || !element->fromDomElement(doc, node, output)) {
        *error = QStringLiteral("the job file %1 names no scan index, layout file or readable layout element").arg(path);
        // The text fields keep what was read; only the element is dropped.
        element.reset();
        return false;
    }
    return true;
}
