/*
 * Keeps a list of removed-element uuids and moves it to and from XML, one "Remove" child with the
 * uuid as text per entry, in list order.
 */
#include "elements/ElementTicket.h"

#include <QDebug>
#include <QDomNodeList>

ElementTicket::ElementTicket()
{
    // SAVEABLE is passed alone, without or-ing in the flags from getFlags().
    setFlags(SAVEABLE);
}

ElementTicket::~ElementTicket() = default;

void ElementTicket::print(bool full)
{
    if (full) {
        Element::print(full);
    } else {
        qDebug().nospace().noquote() << "Element Type: " << typeName();
    }
    for (const QUuid &uuid : m_removed) {
        qDebug().nospace().noquote() << "Remove Uuid    : " << uuid.toString();
    }
}

QDomElement ElementTicket::toDomElement(QDomDocument &document, const QString &path)
{
    QDomElement node = Element::toDomElement(document, path);
    node.setAttribute(QStringLiteral("type"), QStringLiteral("ticket"));
    for (const QUuid &uuid : m_removed) {
        QDomElement remove = document.createElement(QStringLiteral("Remove"));
        remove.appendChild(document.createTextNode(uuid.toString()));
        node.appendChild(remove);
    }
    return node;
}

bool ElementTicket::fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path)
{
    Element::fromDomElement(document, element, path);
    // elementsByTagName finds descendants at any depth, not just direct children.
    const QDomNodeList removes = element.elementsByTagName(QStringLiteral("Remove"));
    for (int i = 0; i < removes.size(); ++i) {
        // Entries are added to those already held. Text that is no uuid becomes a null QUuid and
        // still takes a place.
        m_removed.append(QUuid(removes.at(i).toElement().text()));
    }
    return true;
}
