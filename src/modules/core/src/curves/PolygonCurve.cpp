/*
 * Adds up a polyline's length straight from the control points, so there is no derived state to
 * refresh.
 */
#include "curves/PolygonCurve.h"

PolygonCurve::PolygonCurve()
{
    type = 0;
}

double PolygonCurve::getLength()
{
    double length = 0.0;
    for (int i = 1; i < controlPoints.size(); ++i) {
        const cv::Mat &a = controlPoints[i - 1];
        const cv::Mat &b = controlPoints[i];
        // cv::norm throws on operands of different size or type, so such a pair adds nothing.
        if (a.size() == b.size() && a.type() == b.type())
            length += cv::norm(a, b, cv::NORM_L2);
    }
    return length;
}

bool PolygonCurve::updateCurve()
{
    return true;
}
