#pragma once

#include "elements/Element.h"
#include "elements/ElementProcessable.h"

#include <QList>
#include <QString>

#include <memory>

class ElementTransform;

// The project's single registration job (type 1027): the parent of the scan
// groups (one ElementTransform per cluster name, each the parent of its
// scans) and the holder of the registration's search settings. Its
// processing status carries the registration result: 2 while processed,
// mirrored by element flag 8.
class ElementRegistration : public Element, public ElementProcessable
{
public:
    // The group that receives scans without a cluster name.
    static const char *const BASE_GROUP;

    // Reads the search settings from the configuration (fallbacks written
    // where a key is missing) and starts processed.
    ElementRegistration();
    ~ElementRegistration() override;

    void clone(std::shared_ptr<Element> target) override;

    // Finds the direct child group (type 1021) of the trimmed name (empty:
    // "Base"), creating it when there is none, and with a scan moves the scan
    // from its first parent into the group. Returns the group.
    std::shared_ptr<ElementTransform> assignScanToGroup(const QString &groupName, std::shared_ptr<Element> scan);

    // true: status 2 and flag 8; false: status 0 and flag 8 cleared.
    void setProcessed(bool processed);

    virtual bool isSearchSpheres() const { return m_searchSpheres; }
    virtual void setSearchSpheres(bool on) { m_searchSpheres = on; }
    virtual bool isSearchTargets() const { return m_searchTargets; }
    virtual void setSearchTargets(bool on) { m_searchTargets = on; }
    virtual bool isSearchPlanes() const { return m_searchPlanes; }
    virtual void setSearchPlanes(bool on) { m_searchPlanes = on; }
    // Radii in metres of the sphere sizes to search for.
    virtual QList<double> getSphereRadii() const { return m_sphereRadii; }
    virtual void setSphereRadii(const QList<double> &radii) { m_sphereRadii = radii; }
    virtual bool isUseInclinometer() const { return m_useInclinometer; }
    virtual void setUseInclinometer(bool on) { m_useInclinometer = on; }

    // The radii of the active diameters (texts in metres, flags "1"/"0"),
    // in the order of the lists; zero diameters and entries without an
    // active flag are skipped.
    static QList<double> radiiFromDiameters(const QStringList &diameters, const QStringList &active);

private:
    bool m_searchSpheres = true;
    bool m_searchTargets = false;
    bool m_searchPlanes = false;
    QList<double> m_sphereRadii;
    bool m_useInclinometer = false;
};
