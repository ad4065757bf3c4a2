#include "elements/ElementCorrespondence.h"

#include "defs/ElementTypes.h"
#include "elements/ElementPointFeature.h"

#include <QDebug>

ElementCorrespondence::ElementCorrespondence()
{
    setType(qvdefs::TYPE_CORRESPONDENCE);
    setName(QStringLiteral("Correspondences"));
    setFlags(getFlags() & ~SAVEABLE);
}

void ElementCorrespondence::print(bool full)
{
    if (full) {
        Element::print(full);
    } else {
        qDebug().nospace().noquote() << "Element Type: " << typeName();
    }
    qDebug().noquote() << (P1 ? "P1: Available" : "P1: -");
    qDebug().noquote() << (P2 ? "P2: Available" : "P2: -");
}
