#pragma once

#include "curves/Curve.h"

// Curve kind 2: an ellipse in the plane, fitted to its control points.
// The ellipse frame is the motion with the rotation about z by angle and the
// centre as translation; in it, (x, y) lies on the ellipse when
// x^2 / R1^2 + y^2 / R2^2 = 1. After a successful fit R1 >= R2.
class EllipseCurve : public Curve
{
public:
    EllipseCurve();

    void print(bool all) override;
    // pi * sqrt(2 (R1^2 + R2^2)), exact for a circle.
    double getLength() override;
    // Least-squares ellipse through the control points (at least five);
    // false, with nothing changed, for fewer points or a conic that is no ellipse.
    bool updateCurve() override;

    virtual cv::Mat getCenter();
    virtual void setCenter(cv::Mat value);
    virtual double getAngle();
    virtual void setAngle(double value);
    virtual double getR1();
    virtual void setR1(double value);
    virtual double getR2();
    virtual void setR2(double value);

    // Replaces the control points by five handles on the ellipse, at 36, 108,
    // 180, 252 and 324 degrees of the frame (180 on the negative local y axis).
    bool createHandles();
    // True when the point (x, y of a 4 x 1 matrix) lies inside the ellipse or on it.
    bool isInside(cv::Mat point);

private:
    cv::Mat_<double> frame(bool withHeight);

    cv::Mat center;
    double angle = 0.0;
    double R1 = 0.0;
    double R2 = 0.0;
};
