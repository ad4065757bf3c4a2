/*
 * Fits an ellipse to the curve points in view coordinates and places the section's other handles
 * from its centre, angle and semi-axes. The old height is read before the handles are overwritten,
 * and the bounds come last because they are built on the new centre and axis end. The inner bound
 * may be corrected on the way, which also changes the curve.
 */
#include "elements/spacewarp/ElementCylindricalSection.h"
#include "elements/spacewarp/SpaceWarpPoints.h"

#include "curves/EllipseCurve.h"
#include "geometry/Motions.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

using spacewarp::hom;
using spacewarp::kDefaultHeight;

// Least distance of the inner bound from the cylinder's axis.
constexpr double kMinAxisGap = 0.001;

} // namespace

ElementCylindricalSection::ElementCylindricalSection() = default;

ElementCylindricalSection::~ElementCylindricalSection() = default;

bool ElementCylindricalSection::recreateHandles()
{
    const auto ellipse = std::dynamic_pointer_cast<EllipseCurve>(curve);
    if (!ellipse) {
        return false;
    }
    cv::Mat_<double> view;
    if (!viewMatrix(view, "ElementCylindricalSection::recreateHandles")) {
        return false;
    }
    const QList<cv::Mat> points = getCurveHandles(view);
    ellipse->setControlPoints(points);
    // A general ellipse has five unknowns (centre, two semi-axes, angle), hence the minimum of
    // five points.
    if (points.size() < 5 || !ellipse->updateCurve()) {
        return false;
    }
    const cv::Mat_<double> inverse = cv::getInverseMotion(view, false);

    cv::Mat_<double> h1, h6;
    double f = kDefaultHeight;
    if (handleAt(1, h1) && handleAt(6, h6)) {
        // The distance between the old centre and handle 6 serves for both heights, so handle 7
        // becomes the mirror image of 6. It has to be taken before handle 1 is replaced below.
        f = cv::norm(h1 - h6);
    }
    cv::Mat c;
    ellipse->getCenter().convertTo(c, CV_64F);
    // Makes a column of the centre whatever its shape, so two or three values can be read by
    // index.
    c = c.reshape(1, int(c.total()));
    const double cx = c.at<double>(0);
    const double cy = c.at<double>(1);
    const double cz = c.total() >= 3 ? c.at<double>(2) : 0.0;
    const double theta = ellipse->getAngle();
    const double r1 = ellipse->getR1();
    const double r2 = ellipse->getR2();
    const double e1x = std::cos(theta), e1y = std::sin(theta);
    const double e2x = std::cos(theta + M_PI / 2.0), e2y = std::sin(theta + M_PI / 2.0);

    handles[2] = cv::Mat(inverse * hom(cx + r1 * e1x, cy + r1 * e1y, 0.0));
    handles[3] = cv::Mat(inverse * hom(cx - r1 * e1x, cy - r1 * e1y, 0.0));
    handles[4] = cv::Mat(inverse * hom(cx - r2 * e2x, cy - r2 * e2y, 0.0));
    handles[6] = cv::Mat(inverse * hom(cx, cy, cz + f));
    handles[1] = cv::Mat(inverse * hom(cx, cy, cz));
    handles[7] = cv::Mat(inverse * hom(cx, cy, cz - f));

    cv::Mat_<double> center, axisEnd;
    handleAt(1, center);
    handleAt(2, axisEnd);
    // This difference has w 0, so adding multiples of u to the centre keeps w at 1.
    cv::Mat_<double> u = axisEnd - center;
    const double length = cv::norm(u);
    if (length > 0.0) {
        u /= length;
    }
    // The inner bound never reaches the axis: bounded by the smaller semi-axis.
    const double smaller = std::min(r1, r2);
    double inner = curve->getBegin();
    if (smaller - std::abs(inner) < kMinAxisGap) {
        // With semi-axes 50 and 30 and a begin of -40, 30 - 40 is below the gap, so inner becomes
        // -29.999. Handle 100 then lies 20.001 from the centre on the first axis, and the smaller
        // semi-axis keeps 0.001.
        inner = kMinAxisGap - smaller;
        curve->setBegin(inner);
    }
    const double outer = curve->getEnd();
    handles[100] = cv::Mat(center + u * (r1 + inner));
    handles[101] = cv::Mat(center + u * (r1 + outer));
    return true;
}
