/*
 * Handles a target feature, whose only data of its own here is the projection rectangle: it is
 * printed, copied after the base part, and written to and read from XML below the "Target"
 * element.
 */
#include "elements/ElementTargetFeature.h"

#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"

#include <QDebug>

ElementTargetFeature::ElementTargetFeature()
{
    setType(qvdefs::TYPE_TARGET);
    // Without a configuration the base class's auto-fit value stays; with one, a missing setting
    // counts as true.
    if (const auto config = ConfigFileHandler::getInstance()) {
        setAutoFit(config->getBool(QStringLiteral("RegisterAutoFitTargets"), true));
    }
}

void ElementTargetFeature::print(bool full)
{
    qDebug().noquote() << "---> Feature Target <---";
    Element::print(full);
    ElementFeature::print(full);
    qDebug().nospace().noquote() << "Element Type: " << typeName();
    qDebug().nospace().noquote() << "RectF        : " << getProjectRect();
}

void ElementTargetFeature::clone(std::shared_ptr<Element> target)
{
    ElementFeature::clone(target);
    if (auto *other = dynamic_cast<ElementTargetFeature *>(target.get())) {
        other->setProjectRect(getProjectRect());
    }
}

QDomElement ElementTargetFeature::toDomElement(QDomDocument &document, const QString &)
{
    QDomElement element = document.createElement(QStringLiteral("Target"));
    toDomFeature(document, element);
    element.appendChild(rectToDom(document));
    return element;
}

bool ElementTargetFeature::fromDomElement(QDomDocument &, const QDomElement &element, const QString &)
{
    fromDomFeature(element);
    // The rectangle is set on each read: without the child element, rectFromDom receives a null
    // element and decides the result.
    setProjectRect(rectFromDom(element.firstChildElement(QStringLiteral("RectLinearProjection"))));
    return true;
}
