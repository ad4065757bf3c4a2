/*
 * Carries a point feature to and from its XML form by joining the shared feature data of
 * ElementFeature with the projection rectangle, which sits in a child node of its own.
 */
#include "elements/ElementPointFeature.h"

#include "defs/ElementTypes.h"

#include <QDebug>

ElementPointFeature::ElementPointFeature()
{
    // ElementRegistration::resolveCorrespondences collects its candidates by this type, so without
    // it loaded point pairs would stay unresolved.
    setType(qvdefs::TYPE_POINT);
}

void ElementPointFeature::print(bool full)
{
    qDebug().noquote() << "---> Point Feature <---";
    Element::print(full);
    ElementFeature::print(full);
    qDebug().nospace().noquote() << "Element Type: " << typeName();
    qDebug().nospace().noquote() << "RectF        : " << getProjectRect();
}

QDomElement ElementPointFeature::toDomElement(QDomDocument &document, const QString &)
{
    QDomElement element = document.createElement(QStringLiteral("Point3d"));
    toDomFeature(document, element);
    element.appendChild(rectToDom(document));
    return element;
}

bool ElementPointFeature::fromDomElement(QDomDocument &, const QDomElement &element, const QString &)
{
    fromDomFeature(element);
    setProjectRect(rectFromDom(element.firstChildElement(QStringLiteral("RectLinearProjection"))));
    return true;
}
