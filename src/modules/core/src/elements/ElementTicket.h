#pragma once

#include "elements/Element.h"

#include <QList>
#include <QUuid>

// Removal ticket: tells a connector program which elements were removed.
class ElementTicket : public Element
{
public:
    ElementTicket();
    ~ElementTicket() override;

    void print(bool full) override;
    QDomElement toDomElement(QDomDocument &document, const QString &path) override;
    bool fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path) override;

    // Identifiers of the removed elements, in the order they were queued.
    QList<QUuid> &getRemoved() { return m_removed; }
    const QList<QUuid> &getRemoved() const { return m_removed; }

private:
    QList<QUuid> m_removed;
};
