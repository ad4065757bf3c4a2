#include "elements/ElementRegistration.h"

#include "config/ConfigFileHandler.h"
#include "elements/ElementFactory.h"
#include "elements/ElementTransform.h"

#include <QStringList>

const char *const ElementRegistration::BASE_GROUP = "Base";

ElementRegistration::ElementRegistration()
{
    auto config = ConfigFileHandler::getInstance();
    m_searchTargets = config->getBool(QStringLiteral("RegisterSearchTargets"), false);
    m_searchSpheres = config->getBool(QStringLiteral("RegisterSearchSpheres"), true);
    m_searchPlanes = config->getBool(QStringLiteral("RegisterSearchPlanes"), true);
    m_sphereRadii = radiiFromDiameters(config->getQStringList(QStringLiteral("RegisterSphereDiameter"), {}),
                                       config->getQStringList(QStringLiteral("RegisterSphereDiameterActive"), {}));
    setProcessed(true);
    setFlags(getFlags() & ~(REMOVEABLE | DUPLICATEABLE));
}

ElementRegistration::~ElementRegistration() = default;

QList<double> ElementRegistration::radiiFromDiameters(const QStringList &diameters, const QStringList &active)
{
    QList<double> radii;
    // A flag list shorter than the diameters leaves the rest inactive.
    const int n = std::min(diameters.size(), active.size());
    for (int i = 0; i < n; ++i) {
        if (active.at(i).trimmed().toInt() == 0) {
            continue;
        }
        bool ok = false;
        const double diameter = diameters.at(i).trimmed().toDouble(&ok);
        if (ok && diameter != 0.0) {
            radii.append(diameter / 2.0);
        }
    }
    return radii;
}

void ElementRegistration::clone(std::shared_ptr<Element> target)
{
    Element::clone(target);
    ElementProcessable::clone(target);
    auto *other = dynamic_cast<ElementRegistration *>(target.get());
    if (!other || other == this) {
        return;
    }
    other->m_searchSpheres = m_searchSpheres;
    other->m_searchTargets = m_searchTargets;
    other->m_searchPlanes = m_searchPlanes;
    other->m_sphereRadii = m_sphereRadii;
    other->m_useInclinometer = m_useInclinometer;
}

std::shared_ptr<ElementTransform> ElementRegistration::assignScanToGroup(const QString &groupName,
                                                                         std::shared_ptr<Element> scan)
{
    QString name = groupName.trimmed();
    if (name.isEmpty()) {
        name = QString::fromLatin1(BASE_GROUP);
    }
    std::shared_ptr<ElementTransform> group;
    for (const auto &child : getChildren(1021)) {
        if (child->getName() == name) {
            group = std::dynamic_pointer_cast<ElementTransform>(child);
            if (group) {
                break;
            }
        }
    }
    if (!group) {
        group = std::dynamic_pointer_cast<ElementTransform>(ElementFactory::getInstance()->createElement(1021));
        if (!group) {
            return nullptr;
        }
        group->setName(name);
        group->setFlags(0);
        addChild(group);
    }
    if (scan && scan != group && scan.get() != this) {
        const auto current = scan->getParent();
        if (current != group) {
            if (current) {
                scan->removeParent(current);
            }
            group->addChild(scan);
        }
    }
    return group;
}

void ElementRegistration::setProcessed(bool processed)
{
    setProcessStatus(processed ? 2 : 0);
    setFlags(processed ? (getFlags() | HIDEABLE) : (getFlags() & ~HIDEABLE));
}
