#pragma once

#include "elements/ElementFeature.h"

#include <QList>

// A sphere feature: the candidate radii of the sphere search, the fitted or
// given radius, two correlation values (stored, printed and copied only) and
// the scan points the sphere was fitted to (one per column).
class ElementSphereFeature : public ElementFeature
{
public:
    ElementSphereFeature();

    void print(bool full) override;
    void clone(std::shared_ptr<Element> target) override;
    // "Sphere" with "radius", the common part and, for a sphere of a
    // structured scan, its "RectLinearProjection".
    QDomElement toDomElement(QDomDocument &document, const QString &path) override;
    bool fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path) override;

    virtual QList<double> getRadii() const { return m_searchRadii; }
    virtual void setRadii(const QList<double> &radii) { m_searchRadii = radii; }
    virtual double getRadius() const { return m_radius; }
    virtual void setRadius(double radius) { m_radius = radius; }
    virtual double getCorrelation() const { return m_correlation; }
    virtual void setCorrelation(double correlation) { m_correlation = correlation; }
    virtual double getCorrelation2() const { return m_correlation2; }
    virtual void setCorrelation2(double correlation) { m_correlation2 = correlation; }
    virtual cv::Mat_<double> getSpherePoints() const { return m_spherePoints; }
    virtual void setSpherePoints(cv::Mat_<double> points) { m_spherePoints = points; }

private:
    QList<double> m_searchRadii;
    double m_radius = 0.0;
    double m_correlation = 0.0;
    double m_correlation2 = 0.0;
    cv::Mat_<double> m_spherePoints;
};
