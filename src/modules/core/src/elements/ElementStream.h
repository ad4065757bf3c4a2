#pragma once

#include <QDataStream>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

class Element;

// Binary element records and the in-process element reference.

// Reads element records until the stream's device is at its end: each
// record's header names its type, the factory makes an element of that type
// and the element reads the whole record. Stops with false and a message in
// *error on a truncated record or a type code the factory does not create;
// the elements read before stay in out. The device must be random-access.
bool readElementRecords(QDataStream &stream, QList<std::shared_ptr<Element>> &out, QString *error = nullptr);

// Looks up an element of the running model by uuid; the project model
// installs it. Without one every reference reads as unknown.
using ElementReferenceLookup = std::function<std::shared_ptr<Element>(const QUuid &)>;
void setElementReferenceLookup(ElementReferenceLookup lookup);

// In-process reference (drag and drop inside one running program): the
// process id and the element's uuid, never an address. Reading gives the
// model's element of that uuid; a reference from another process or to an
// element the model does not know reads as null and marks the stream
// QDataStream::ReadCorruptData. A null pointer is written as the null uuid
// and reads back as null.
QDataStream &operator<<(QDataStream &stream, const std::shared_ptr<Element> &element);
QDataStream &operator>>(QDataStream &stream, std::shared_ptr<Element> &element);

Q_DECLARE_METATYPE(std::shared_ptr<Element>)
