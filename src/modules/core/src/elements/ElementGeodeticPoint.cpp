/*
 * Gives a feature the geodetic type and a manual status, and stores it as XML through the common
 * feature code. Reading restores just that common part and returns true whatever the node holds.
 */
#include "elements/ElementGeodeticPoint.h"

#include "defs/ElementTypes.h"
#include "matrix/MatPrint.h"

#include <QDebug>

ElementGeodeticPoint::ElementGeodeticPoint()
{
    setType(qvdefs::TYPE_GEODETIC);
    setStatus(STATUS_MANUALLY);
}

void ElementGeodeticPoint::print(bool full)
{
    ElementFeature::print(full);
    qDebug().nospace().noquote() << "Element Type: " << typeName();
    qDebug().nospace().noquote() << "ID           : " << getID();
    qDebug().nospace().noquote() << "3D-Pos       : " << cv::Mat(getPosition());
}

QDomElement ElementGeodeticPoint::toDomElement(QDomDocument &document, const QString &)
{
    QDomElement element = document.createElement(QStringLiteral("Point3d"));
    // fromDomElement checks neither this attribute nor the tag name, so telling this node from
    // other "Point3d" nodes is up to its caller.
    element.setAttribute(QStringLiteral("type"), QStringLiteral("geodetic"));
    toDomFeature(document, element);
    return element;
}

bool ElementGeodeticPoint::fromDomElement(QDomDocument &, const QDomElement &element, const QString &)
{
    fromDomFeature(element);
    return true;
}
