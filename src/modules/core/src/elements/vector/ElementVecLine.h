#pragma once

#include "elements/Element.h"

#include <QLineF>

class ElementVecPoint;

// Angle in radians between two vectors; 0 when either has squared length 0.
double angleBetweenVectors(double x1, double y1, double z1, double x2, double y2, double z2);

// A straight line of a vector drawing (qvdefs::TYPE_VECLINE): exactly two point
// children, child 0 the start and child 1 the end. The operations that need
// both points log and give an empty result on a line lacking one.
class ElementVecLine : public Element
{
public:
    ElementVecLine();
    ~ElementVecLine() override;

    // Element part, int32 point count, the points in their full form. Reading
    // makes a new point per entry and adds it with addChild.
    qint64 serialize(QDataStream &stream) override;
    qint64 deserialize(QDataStream &stream) override;
    void print(bool full) override;
    // A line target gets two new points (new ids) with copied positions; a
    // point the target already has at that index takes the position instead.
    void clone(std::shared_ptr<Element> target) override;
    // The child takes this line's CAD layer.
    void addChild(std::shared_ptr<Element> child) override;

    // Child index as a point; empty outside the children or for a non-point.
    std::shared_ptr<ElementVecPoint> getPoint(int index) const;
    // Direction angle atan2(dy, dx) of p1 - p0 (p0 - p1 when reverse).
    double getAngle(bool reverse) const;
    // Inner angle at a shared start point, or the angle at an end-to-start joint.
    double angleTo(std::shared_ptr<ElementVecLine> other) const;
    // Null line when a point or position is missing.
    QLineF get2dQLine() const;
    // Homogeneous 2D line through the two points (3x1); empty when a point is missing.
    cv::Mat getClosestPoint() const;
    // 3D distance between the points; 0 when a point is missing.
    double getLength() const;
    // Lines reachable from start through shared points, depth first, without start.
    static QList<std::shared_ptr<ElementVecLine>> getConnectedLines(std::shared_ptr<ElementVecLine> start);

    // Both points with 4x1 positions; false (with a log line naming caller) otherwise.
    bool bothPoints(cv::Mat_<double> &p0, cv::Mat_<double> &p1, const char *caller) const;

    // The point children (qvdefs::TYPE_VECPOINT, direct, in order).
    QList<std::shared_ptr<ElementVecPoint>> points() const;

    // Editing (both write fresh (x, y, z, 1) positions, never a non-finite
    // one). Horizontal (mode 0) or vertical (mode 1) about the midpoint, the
    // 2D length kept; every mode sets z of both points to 0.
    static void adjustLine(std::shared_ptr<ElementVecLine> line, int mode);
    // Turns point 0 about point 1 (movePoint0) or point 1 about point 0 by
    // angle (radians, counter-clockwise about z); z and the length stay.
    void rotate(double angle, bool movePoint0);
};
