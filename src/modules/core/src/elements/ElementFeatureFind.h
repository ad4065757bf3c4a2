#pragma once

#include "elements/Element.h"
#include "elements/ElementProcessable.h"

#include <QList>

#include <memory>

class ElementScan;

// The feature-finding job of one scan: which feature kinds to search, the
// sphere radii, the accuracy of a scan point and the largest number of
// spheres to find.
class ElementFeatureFind : public Element, public ElementProcessable
{
public:
    ElementFeatureFind();

    // "For Scan  : " with the scan id ("-" without a scan), the radii in
    // parentheses and the scan-point accuracy.
    void print(bool full) override;

    virtual bool isSearchSpheres() const { return m_searchSpheres; }
    virtual void setSearchSpheres(bool search) { m_searchSpheres = search; }
    virtual bool isSearchTargets() const { return m_searchTargets; }
    virtual void setSearchTargets(bool search) { m_searchTargets = search; }
    virtual bool isSearchPlanes() const { return m_searchPlanes; }
    virtual void setSearchPlanes(bool search) { m_searchPlanes = search; }
    virtual std::shared_ptr<ElementScan> getScan() const { return m_scan; }
    virtual void setScan(std::shared_ptr<ElementScan> scan) { m_scan = std::move(scan); }
    // Radii in metres of the spheres to search for.
    virtual QList<double> getSearchRadii() const { return m_searchRadii; }
    virtual void setSearchRadii(const QList<double> &radii) { m_searchRadii = radii; }
    // Standard deviation of a single scan point in metres.
    virtual double getScanPointStd() const { return m_scanPointStd; }
    virtual void setScanPointStd(double std) { m_scanPointStd = std; }
    virtual int getMaxNumSpheres() const { return m_maxNumSpheres; }
    virtual void setMaxNumSpheres(int count) { m_maxNumSpheres = count; }

private:
    bool m_searchSpheres = true;
    bool m_searchTargets = false;
    bool m_searchPlanes = false;
    std::shared_ptr<ElementScan> m_scan;
    QList<double> m_searchRadii;
    double m_scanPointStd = 0.001;
    int m_maxNumSpheres = 20;
};
