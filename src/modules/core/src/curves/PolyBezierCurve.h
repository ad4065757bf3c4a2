#pragma once

#include "curves/Curve.h"

#include <memory>

class CKDTree;

// Curve kind 1: a chain of cubic Bezier segments through the knots (control
// points 0, 3, 6, ...), smooth in the plane at every inner knot. Segment k
// uses control points 3k .. 3k + 3; the curve parameter t runs from 0 to the
// segment count, segment k covering (k, k + 1] (segment 0 also t <= 1).
//
// sampleCurve keeps samples spaced a fixed planar distance apart, with a
// kd-tree over them, for nearest-point queries under the mouse.
class PolyBezierCurve : public Curve
{
public:
    PolyBezierCurve();
    ~PolyBezierCurve() override;

    void clone(std::shared_ptr<Curve> target) override;
    // Sum of the 500-chord lengths of all complete segments.
    double getLength() override;
    // The smooth spline through the current control points taken as knots.
    bool updateCurve() override;
    virtual int getDegree();
    virtual void setDegree(int value);

    static cv::Mat bezierPoint(cv::Mat P0, cv::Mat P1, cv::Mat P2, cv::Mat P3, double t);
    // Unit tangent (dx, dy, dz, 0).
    static cv::Mat bezierTangent(cv::Mat P0, cv::Mat P1, cv::Mat P2, cv::Mat P3, double t);
    static double bezierLength(cv::Mat P0, cv::Mat P1, cv::Mat P2, cv::Mat P3, int steps);

    // Point and unit tangent at curve parameter t; empty when its segment does not exist.
    cv::Mat getPoint(double t);
    cv::Mat getTangent(double t);

    // Rebuilds the control points as the smooth spline through the knots;
    // false (and no control points) for fewer than two knots.
    bool setAsInterpolation(QList<cv::Mat> knots);
    // Solves the tridiagonal system (diagonal 2, 4, ..., 4, 3.5; off-diagonals 1).
    static QList<double> firstControlPoints(QList<double> rhs);

    // Samples the curve every resolution (planar distance) and builds the kd-tree.
    void sampleCurve(double resolution);
    // True when (x, y) lies on or to the right of the direction of travel at sample index.
    bool isFront(int index, double x, double y);
    bool isFront(int index, cv::Mat point);
    // True when (x, y) lies within tolerance (as a cosine) of the normal at sample index.
    bool isInNormalDirection(int index, double x, double y, double tolerance);
    // A new spline beside this one, distance to the right of the direction of travel.
    std::shared_ptr<Curve> offsetCurve(double distance);

    std::shared_ptr<CKDTree> getKdTree() const { return kdTree; }
    const cv::Mat &getSamplePoints() const { return samplePoints; }
    const cv::Mat &getSampleLength() const { return sampleLength; }
    const cv::Mat &getSampleDirections() const { return sampleDirections; }
    const cv::Mat &getSampleParameters() const { return sampleParameters; }

private:
    int degree = 3;
    std::shared_ptr<CKDTree> kdTree;
    cv::Mat samplePoints;     // n x 2: planar position of each sample
    cv::Mat sampleLength;     // n x 1: accumulated planar chord length
    cv::Mat sampleDirections; // n x 2: x and y of the unit 3-D tangent
    cv::Mat sampleParameters; // n x 1: segment index plus local parameter
};
