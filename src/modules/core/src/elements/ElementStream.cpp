/*
 * Reads binary element records from a stream and passes element references within one process.
 * Record reading uses two passes, a plain Element to learn the type and then the real class over
 * the same bytes. References carry process id and uuid, and reading turns the uuid back into an
 * element through one process-wide lookup function guarded by a mutex.
 */
#include "elements/ElementStream.h"

#include "elements/Element.h"
#include "elements/ElementFactory.h"

#include <QCoreApplication>
#include <QDebug>
#include <QIODevice>

#include <mutex>

namespace {

// Function-local statics are built on first use, so a lookup can be installed even during static
// initialisation.
std::mutex &lookupMutex()
{
    static std::mutex mutex;
    return mutex;
}

ElementReferenceLookup &lookupFunction()
{
    static ElementReferenceLookup lookup;
    return lookup;
}

// Returns false in every case so that callers can report and leave in one statement; error may be
// null.
bool fail(QString *error, const QString &message)
{
    qDebug().noquote() << "readElementRecords:" << message;
    if (error) {
        *error = message;
    }
    return false;
}

} // namespace

bool readElementRecords(QDataStream &stream, QList<std::shared_ptr<Element>> &out, QString *error)
{
    QIODevice *device = stream.device();
    if (!device || device->isSequential()) {
        return fail(error, QStringLiteral("Element records need a random-access device"));
    }
    const std::shared_ptr<ElementFactory> factory = ElementFactory::getInstance();
    while (!stream.atEnd()) {
        const qint64 start = device->pos();
        Element header;
        const qint64 headerBytes = header.deserialize(stream);
        // Requiring a positive size ensures that each round of the loop moves forward.
        if (stream.status() != QDataStream::Ok || headerBytes <= 0) {
            return fail(error, QStringLiteral("Truncated element record at byte %1").arg(start));
        }
        // The element reads its whole record, header included, so the device must go back to the
        // record's start.
        if (!device->seek(start)) {
            return fail(error, QStringLiteral("Cannot return to byte %1").arg(start));
        }
        std::shared_ptr<Element> element = factory->createElement(header.getType());
        if (!element) {
            return fail(error, QStringLiteral("Unknown element type %1 at byte %2").arg(header.getType()).arg(start));
        }
        const qint64 bytes = element->deserialize(stream);
        // A full record can't be shorter than its header: after a 40-byte header, a result of 39
        // counts as truncated.
        if (stream.status() != QDataStream::Ok || bytes < headerBytes) {
            return fail(error, QStringLiteral("Truncated element record at byte %1").arg(start));
        }
        out.append(element);
    }
    return true;
}

void setElementReferenceLookup(ElementReferenceLookup lookup)
{
    std::lock_guard<std::mutex> lock(lookupMutex());
    lookupFunction() = std::move(lookup);
}

QDataStream &operator<<(QDataStream &stream, const std::shared_ptr<Element> &element)
{
    stream << qint64(QCoreApplication::applicationPid());
    stream << (element ? element->getUuid() : QUuid());
    return stream;
}

QDataStream &operator>>(QDataStream &stream, std::shared_ptr<Element> &element)
{
    // Clearing first makes each early return below hand back null.
    element.reset();
    qint64 pid = 0;
    QUuid uuid;
    stream >> pid >> uuid;
    if (stream.status() != QDataStream::Ok) {
        return stream;
    }
    if (pid != QCoreApplication::applicationPid()) {
        qWarning() << "Element reference from another process refused";
        stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }
    // A null reference is valid, so the status stays Ok, unlike for an unknown uuid.
    if (uuid.isNull()) {
        return stream;
    }
    ElementReferenceLookup lookup;
    {
        std::lock_guard<std::mutex> lock(lookupMutex());
        // The function is copied under the lock and called after its release, so a lookup that
        // itself installs another one does not block on this mutex.
        lookup = lookupFunction();
    }
    if (lookup) {
        element = lookup(uuid);
    }
    if (!element) {
        qWarning() << "Element reference to an unknown element refused" << uuid;
        stream.setStatus(QDataStream::ReadCorruptData);
    }
    return stream;
}
