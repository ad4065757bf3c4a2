/*
 * Carries the sphere's own data through printing, copying and the XML form, with the base feature
 * class doing the shared part first in print, clone and reading. Search radii, correlations and
 * fitted points travel only through clone and print, while the radius is also written to and read
 * from the "Sphere" element.
 */
#include "elements/ElementSphereFeature.h"

#include "defs/ElementTypes.h"
#include "elements/ElementScan.h"

#include <QDebug>
#include <QStringList>

ElementSphereFeature::ElementSphereFeature()
{
    setType(qvdefs::TYPE_SPHERE);
}

void ElementSphereFeature::print(bool full)
{
    ElementFeature::print(full);
    qDebug().nospace().noquote() << "Element Type: " << typeName();
    QStringList radii;
    for (double r : m_searchRadii) {
        radii << QString::number(r);
    }
    qDebug().nospace().noquote() << "SRadius      : " << radii.join(QStringLiteral(", "));
    qDebug().nospace().noquote() << "Radius       : " << m_radius;
    qDebug().nospace().noquote() << "Correlation  : " << m_correlation << " " << m_correlation2;
    if (!m_spherePoints.empty()) {
        qDebug().nospace().noquote() << "Point Numbers: " << m_spherePoints.cols;
    }
}

void ElementSphereFeature::clone(std::shared_ptr<Element> target)
{
    ElementFeature::clone(target);
    auto *other = dynamic_cast<ElementSphereFeature *>(target.get());
    // The base part is copied by now; a target of another class gets no more than that.
    if (!other || other == this) {
        return;
    }
    other->setProjectRect(getProjectRect());
    other->setRadius(m_radius);
    other->setCorrelation(m_correlation);
    other->setCorrelation2(m_correlation2);
    if (!m_spherePoints.empty()) {
        // setSpherePoints shares matrix data, so a deep copy keeps the two spheres independent.
        // With no points here, the target keeps its own.
        other->setSpherePoints(m_spherePoints.clone());
    }
    other->setRadii(m_searchRadii);
}

QDomElement ElementSphereFeature::toDomElement(QDomDocument &document, const QString &)
{
    QDomElement element = document.createElement(QStringLiteral("Sphere"));
    element.setAttribute(QStringLiteral("radius"), numberText(m_radius));
    toDomFeature(document, element);
    const auto scan = std::dynamic_pointer_cast<ElementScan>(getParentOfType(qvdefs::TYPE_SCAN));
    // A sphere without a scan above it, or below an unstructured one, is written without a
    // rectangle.
    if (scan && scan->isRectLinear()) {
        element.appendChild(rectToDom(document));
    }
    return element;
}

bool ElementSphereFeature::fromDomElement(QDomDocument &, const QDomElement &element, const QString &)
{
    fromDomFeature(element);
    // A missing or unreadable "radius" gives 0.
    m_radius = element.attribute(QStringLiteral("radius")).toDouble();
    const QDomElement rect = element.firstChildElement(QStringLiteral("RectLinearProjection"));
    if (!rect.isNull()) {
        setProjectRect(rectFromDom(rect));
    }
    return true;
}
