#pragma once

#include "elements/ElementFeature.h"
#include "elements/annotation/ElementAreaAdapter.h"

#include <QList>

// A planar surface found in a scan. The position is the plane (a, b, c, d)
// with a x + b y + c z + d = 0 in scan coordinates and its covariance 4 x 4;
// the outline is the segment's polygon in panorama pixels (the element's
// projection is the identity) and the boundary its 3D border points, each a
// homogeneous 4 x 1 column in scan coordinates.
class ElementPlaneFeature : public ElementFeature, public ElementAreaAdapter
{
public:
    ElementPlaneFeature();

    virtual QList<cv::Mat_<double>> getBoundary() const { return m_boundary; }
    virtual void setBoundary(QList<cv::Mat_<double>> boundary) { m_boundary = std::move(boundary); }

    // Shape values of the outline, without unit, for the plane page; 0
    // until the producer of the plane sets them.
    virtual double getRoundness() const { return m_roundness; }
    virtual void setRoundness(double roundness) { m_roundness = roundness; }
    virtual double getCompactness() const { return m_compactness; }
    virtual void setCompactness(double compactness) { m_compactness = compactness; }
    cv::Mat_<double> toPoint3d(QPointF point) override;
    QPointF toPoint2d(cv::Mat_<double> point) override;

    // Length and area of the boundary in the plane's own 2D frame (first
    // axis horizontal; the x axis for a horizontal plane). The boundary is
    // not closed here: the area is 0 unless the last point repeats the
    // first. False, with 0 and 0, without a plane or with two boundary
    // points or fewer.
    bool computeExtent(double &length, double &area);
    // Moves every boundary point along its line of sight from the scan
    // origin onto the plane. Nothing changes without a plane; a point whose
    // line of sight is parallel to the plane stays where it is.
    void transformBoundary();

    void print(bool full) override;
    // The base copy plus the outline and deep copies of the boundary points.
    void clone(std::shared_ptr<Element> target) override;
    // "plane" with the common part, the outline ("Outline", 2 x N pixel
    // coordinates) and the boundary ("Boundary", 4 x N).
    QDomElement toDomElement(QDomDocument &document, const QString &path) override;
    bool fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path) override;

protected:
    int defaultCovarianceSize() const override { return 4; }

private:
    QList<cv::Mat_<double>> m_boundary;
    double m_roundness = 0.0;
    double m_compactness = 0.0;
};
