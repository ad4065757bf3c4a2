#include "curves/EllipseCurve.h"

#include "geometry/Conics.h"
#include "geometry/Motions.h"
#include "geometry/PointsAndLines.h"
#include "matrix/MatPrint.h"

#include <QDebug>

#include <cmath>

EllipseCurve::EllipseCurve()
    : center(cv::create4DPoint(0.0, 0.0, 0.0, 1.0))
{
    type = 2;
}

cv::Mat EllipseCurve::getCenter()
{
    return center;
}

void EllipseCurve::setCenter(cv::Mat value)
{
    center = value;
}

double EllipseCurve::getAngle()
{
    return angle;
}

void EllipseCurve::setAngle(double value)
{
    angle = value;
}

double EllipseCurve::getR1()
{
    return R1;
}

void EllipseCurve::setR1(double value)
{
    R1 = value;
}

double EllipseCurve::getR2()
{
    return R2;
}

void EllipseCurve::setR2(double value)
{
    R2 = value;
}

double EllipseCurve::getLength()
{
    return M_PI * std::sqrt(2.0 * (R1 * R1 + R2 * R2));
}

bool EllipseCurve::updateCurve()
{
    const QList<cv::Mat> points = getControlPoints();
    if (points.size() <= 4)
        return false;
    const cv::Mat conic = cv::calcConicFromPoints(points);
    if (conic.empty())
        return false;
    double cx = 0.0;
    double cy = 0.0;
    double a = 0.0;
    double b = 0.0;
    double newAngle = angle;
    if (!cv::decomposeConicEllipse(conic, cx, cy, a, b, newAngle))
        return false;
    double z = 0.0;
    if (points[0].total() >= 3) {
        cv::Mat p;
        points[0].convertTo(p, CV_64F);
        z = p.ptr<double>(0)[2];
    }
    center = cv::create4DPoint(cx, cy, z, 1.0);
    R1 = a;
    R2 = b;
    angle = newAngle;
    return true;
}

cv::Mat_<double> EllipseCurve::frame(bool withHeight)
{
    cv::Mat_<double> f = cv::Mat_<double>::eye(4, 4);
    cv::Mat_<double> rotation = cv::Mat_<double>::eye(3, 3);
    cv::rotRollPitchYaw(0.0, 0.0, angle, rotation);
    rotation(cv::Rect(0, 0, 3, 3)).copyTo(f(cv::Rect(0, 0, 3, 3)));
    cv::Mat c;
    center.convertTo(c, CV_64F);
    c = c.reshape(1, int(c.total()));
    for (int i = 0; i < 3 && i < c.rows; ++i)
        f(i, 3) = (i < 2 || withHeight) ? c.at<double>(i) : 0.0;
    return f;
}

bool EllipseCurve::createHandles()
{
    controlPoints.clear();
    const cv::Mat_<double> f = frame(true);
    for (int i = 0; i < 5; ++i) {
        const double theta = i * 2.0 * M_PI / 5.0 + M_PI / 5.0;
        const cv::Mat local = cv::create4DPoint(-R1 * std::sin(theta), R2 * std::cos(theta), 0.0, 1.0);
        controlPoints.append(cv::Mat(f * local));
    }
    return true;
}

bool EllipseCurve::isInside(cv::Mat point)
{
    if (point.total() < 4)
        return false;
    cv::Mat p;
    point.convertTo(p, CV_64F);
    p = p.reshape(1, 4);
    const cv::Mat_<double> local = cv::Mat(cv::getInverseMotion(frame(false), false) * p);
    const double x = local(0, 0);
    const double y = local(1, 0);
    return x * x / (R1 * R1) + y * y / (R2 * R2) <= 1.0;
}

void EllipseCurve::print(bool all)
{
    if (all)
        Curve::print(all);
    qDebug() << "Center: " << cv::Mat(center.t());
    qDebug() << "R1/R2 : " << R1 << R2;
    qDebug() << "Angle : " << angle;
}
