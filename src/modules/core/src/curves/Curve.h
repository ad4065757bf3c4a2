#pragma once

#include <QList>
#include <QMutex>
#include <opencv2/core.hpp>

#include <memory>

// Planar curve defined by control points, each a 4 x 1 CV_64F homogeneous
// point (x, y, z, 1); the geometry works in x and y and carries z along.
// Kinds: 0 polygon, 1 cubic Bezier spline, 2 ellipse, 3 none (named by
// qvdefs::CurveTypeNames). Curves are made only by Curve::create (in
// CurveFactory.cpp, which alone knows the kinds) and live in
// std::shared_ptr.
class Curve : public std::enable_shared_from_this<Curve>
{
public:
    virtual ~Curve();

    // Kind 0, 1 or 2; an empty pointer for any other kind.
    static std::shared_ptr<Curve> create(int kind);

    virtual void print(bool all);
    // Copies points, kind, begin and end into a target of the same kind.
    virtual void clone(std::shared_ptr<Curve> target);
    virtual int getType();
    virtual void setType(int kind);
    virtual QList<cv::Mat> getControlPoints();
    virtual void setControlPoints(QList<cv::Mat> points);
    virtual double getBegin();
    virtual void setBegin(double value);
    virtual double getEnd();
    virtual void setEnd(double value);
    virtual double getLength() = 0;
    // Recomputes the curve from its control points; true on success.
    virtual bool updateCurve() = 0;

    // This curve itself for its own kind, otherwise a new curve of the kind
    // through deep copies of this curve's points (only the knots of a cubic
    // Bezier spline); empty when the kind cannot be made.
    std::shared_ptr<Curve> changeType(int kind);
    // The control points in reverse order, through setControlPoints.
    void reverse();

protected:
    Curve() = default;

    int type = 3;
    QList<cv::Mat> controlPoints;
    double begin = -0.5; // kept for the owner ("inner" of unrolled sections)
    double end = 0.5;    // kept for the owner ("outer")
    QMutex mutex;        // for owners that share a curve between threads
};
