/*
 * Keeps a plane together with its pixel outline and its 3D border, measures the border and stores
 * both in XML. computeExtent and transformBoundary read the plane from getPosition and work on
 * m_boundary; computeExtent does not project the points first, so transformBoundary has to run
 * before it if they are to lie on the plane. The outline goes through the base class as a polygon
 * or as points.
 */
#include "elements/ElementPlaneFeature.h"

#include "defs/ElementTypes.h"
#include "files/XmlFiles.h"
#include "geometry/Motions.h"
#include "geometry/PlanesAndLines.h"
#include "geometry/Polygons.h"
#include "elements/annotation/SheetFrame.h"
#include "matrix/MatPrint.h"

#include <QDebug>

#include <cmath>

namespace {

cv::Vec3d cross(const cv::Vec3d &a, const cv::Vec3d &b)
{
    return a.cross(b);
}

} // namespace

ElementPlaneFeature::ElementPlaneFeature()
{
    setType(qvdefs::TYPE_PLANE);
    // The outline is kept in panorama pixels.
    setLivesProjM(cv::Mat_<double>::eye(4, 4));
}

cv::Mat_<double> ElementPlaneFeature::toPoint3d(QPointF point)
{
    return sheetframe::toProject(*this, point.x(), point.y());
}

QPointF ElementPlaneFeature::toPoint2d(cv::Mat_<double> point)
{
    return sheetframe::toSheet(*this, point);
}

bool ElementPlaneFeature::computeExtent(double &length, double &area)
{
    length = 0.0;
    area = 0.0;
    const cv::Mat_<double> plane = getPosition();
    if (plane.total() < 3 || m_boundary.size() <= 2) {
        return false;
    }
    const cv::Vec3d n(plane(0), plane(1), plane(2));
    // The cross product with the vertical gives a horizontal axis in the plane. For the normal (1,
    // 0, 0) d1 is (0, 1, 0) and d2 below becomes (0, 0, 1).
    cv::Vec3d d1 = cross(cv::Vec3d(0, 0, 1), n);
    if (cv::norm(d1) == 0.0) {
        // Horizontal plane: every horizontal axis is in the plane; take x.
        d1 = cv::Vec3d(1, 0, 0);
    } else {
        d1 /= cv::norm(d1);
    }
    cv::Vec3d d2 = cross(n, d1);
    const double n2 = cv::norm(d2);
    // A zero normal ends here: it takes the horizontal branch above, and its cross product with d1
    // has no length.
    if (n2 == 0.0) {
        return false;
    }
    d2 /= n2;
    // The columns are the plane's axes in scan coordinates, so the inverse takes scan points into
    // the plane's frame. There is no translation, as length and area do not depend on where the
    // frame starts.
    cv::Mat_<double> h = cv::Mat_<double>::eye(4, 4);
    for (int r = 0; r < 3; ++r) {
        h(r, 0) = d1[r];
        h(r, 1) = d2[r];
        h(r, 2) = n[r];
    }
    const cv::Mat_<double> inverse = cv::getInverseMotion(h, false);
    QPolygonF polygon;
    for (const cv::Mat_<double> &p : m_boundary) {
        if (p.total() < 4) {
            continue;
        }
        const cv::Mat_<double> q = inverse * p.reshape(1, 4);
        // The third coordinate, along the normal, is dropped, so a point off the plane counts with
        // its perpendicular foot.
        polygon.append(QPointF(q(0), q(1)));
    }
    length = cv::polygonLength(polygon);
    // The area is reported as a positive value whichever way round the boundary runs.
    area = std::abs(cv::polygonArea(polygon));
    return true;
}

void ElementPlaneFeature::transformBoundary()
{
    const cv::Mat_<double> plane = getPosition();
    if (plane.empty()) {
        return;
    }
    const cv::Mat origin = (cv::Mat_<double>(4, 1) << 0.0, 0.0, 0.0, 1.0);
    for (cv::Mat_<double> &p : m_boundary) {
        if (p.total() < 4) {
            continue;
        }
        // The clone keeps the stored point intact, both for the case without an intersection and
        // for other matrices that share its data.
        cv::Mat_<double> direction = p.clone().reshape(1, 4);
        // A fourth component of 0 turns the point into a direction from the scan origin. With the
        // plane (1, 0, 0, -4) the point (2, 0, 0, 1) moves to (4, 0, 0, 1).
        direction(3) = 0.0;
        const cv::Mat hit = cv::planeRayIntersection(plane, origin, direction);
        if (hit.empty()) {
            qDebug().noquote() << "ElementPlaneFeature::transformBoundary: line of sight parallel to the plane";
            continue;
        }
        // The entry is given a new matrix instead of new values in the old one, so lists handed
        // out earlier by getBoundary keep their points.
        p = cv::Mat_<double>(hit);
    }
}

void ElementPlaneFeature::print(bool full)
{
    ElementFeature::print(full);
    qDebug().nospace().noquote() << "Element Type: " << typeName();
    qDebug().nospace().noquote() << "Outline     : " << getPoints().size();
    qDebug().nospace().noquote() << "Boundary    : " << m_boundary.size();
}

void ElementPlaneFeature::clone(std::shared_ptr<Element> target)
{
    ElementFeature::clone(target);
    auto *other = dynamic_cast<ElementPlaneFeature *>(target.get());
    // The base part has already been copied here; a target of another class gets no more than
    // that, and cloning onto itself stops.
    if (!other || other == this) {
        return;
    }
    QList<cv::Mat_<double>> outline;
    for (const auto &p : getPoints()) {
        // Copying a cv::Mat_ shares its data, so each point is cloned to keep later edits of one
        // element out of the other.
        outline.append(p.clone());
    }
    other->setPoints(outline);
    QList<cv::Mat_<double>> boundary;
    for (const auto &p : m_boundary) {
        boundary.append(p.clone());
    }
    other->setBoundary(boundary);
    other->setRoundness(m_roundness);
    other->setCompactness(m_compactness);
}

QDomElement ElementPlaneFeature::toDomElement(QDomDocument &document, const QString &)
{
    QDomElement element = document.createElement(QStringLiteral("plane"));
    toDomFeature(document, element);
    const QPolygonF polygon = getPolygon();
    if (!polygon.isEmpty()) {
        cv::Mat_<double> outline(2, polygon.size());
        for (int i = 0; i < polygon.size(); ++i) {
            outline(0, i) = polygon.at(i).x();
            outline(1, i) = polygon.at(i).y();
        }
        element.appendChild(writeMatToDom(document, QStringLiteral("Outline"), outline));
    }
    if (!m_boundary.isEmpty()) {
        // The matrix starts at zero, so a point with fewer than four entries is padded with zeros,
        // and entries past the fourth are not written.
        cv::Mat_<double> boundary(4, m_boundary.size(), 0.0);
        for (int i = 0; i < m_boundary.size(); ++i) {
            const cv::Mat_<double> &p = m_boundary.at(i);
            for (int r = 0; r < 4 && r < static_cast<int>(p.total()); ++r) {
                boundary(r, i) = p(r);
            }
        }
        element.appendChild(writeMatToDom(document, QStringLiteral("Boundary"), boundary));
    }
    return element;
}

// Replaces outline and boundary even when their nodes are missing or have the wrong shape; they
// are then empty. A wrong shape is logged and the result is still true, so callers cannot detect
// it from the return value.
bool ElementPlaneFeature::fromDomElement(QDomDocument &, const QDomElement &element, const QString &)
{
    fromDomFeature(element);
    const QDomElement outlineNode = element.firstChildElement(QStringLiteral("Outline"));
    QPolygonF polygon;
    if (!outlineNode.isNull()) {
        const cv::Mat_<double> outline = qvdefs::parseMat(outlineNode);
        if (outline.rows == 2) {
            for (int i = 0; i < outline.cols; ++i) {
                polygon.append(QPointF(outline(0, i), outline(1, i)));
            }
        } else if (!outline.empty()) {
            qDebug().noquote() << "ElementPlaneFeature::fromDomElement: outline without two rows skipped";
        }
    }
    setPolygon(polygon);
    QList<cv::Mat_<double>> boundary;
    const QDomElement boundaryNode = element.firstChildElement(QStringLiteral("Boundary"));
    if (!boundaryNode.isNull()) {
        const cv::Mat_<double> points = qvdefs::parseMat(boundaryNode);
        if (points.rows == 4) {
            for (int i = 0; i < points.cols; ++i) {
                // col(i) is just a view into the parsed matrix. The clone gives each point its own
                // continuous 4 x 1 column, independent of its neighbours.
                boundary.append(points.col(i).clone());
            }
        } else if (!points.empty()) {
            qDebug().noquote() << "ElementPlaneFeature::fromDomElement: boundary without four rows skipped";
        }
    }
    m_boundary = boundary;
    return true;
}
