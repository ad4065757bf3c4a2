/*
 * Keeps a spline and its dependent handles in step with the curve points. recreateHandles takes
 * the points into view coordinates, rebuilds the spline there and carries the derived positions
 * back with the inverse view matrix. computeProcProjectionM samples the spline that is held at
 * that moment, so recreateHandles has to run first after a point has moved.
 */
#include "elements/spacewarp/ElementCurveSection.h"
#include "elements/spacewarp/SpaceWarpPoints.h"

#include "curves/PolyBezierCurve.h"
#include "geometry/Motions.h"
#include "defs/EnumTexts.h"
#include "util/Timing.h"

#include <QDebug>

#include <cmath>

namespace {

using spacewarp::asPoint;
using spacewarp::hom;
using spacewarp::kDefaultHeight;


} // namespace

ElementCurveSection::ElementCurveSection()
{
    // recreateHandles casts this to PolyBezierCurve and fails for another curve class.
    curve = Curve::create(1);
}

ElementCurveSection::~ElementCurveSection() = default;

bool ElementCurveSection::recreateHandles()
{
    const auto spline = std::dynamic_pointer_cast<PolyBezierCurve>(curve);
    if (!spline) {
        qWarning().nospace().noquote() << "ElementCurveSection::recreateHandles" << " No Cubic Bezier Curve";
        return false;
    }
    cv::Mat_<double> view;
    if (!viewMatrix(view, "ElementCurveSection::recreateHandles")) {
        return false;
    }
    const QList<cv::Mat> knots = getCurveHandles(view);
    // The curve takes the points before their number is checked, so it has changed even when this
    // method returns false.
    spline->setControlPoints(knots);
    spline->updateCurve();
    if (knots.size() < 2) {
        qWarning().nospace().noquote() << "ElementCurveSection::recreateHandles" << " Poly2D Size < 2";
        return false;
    }
    const cv::Mat middle = spline->getPoint(0.5);
    const cv::Mat tangent = spline->getTangent(0.0);
    if (middle.empty() || tangent.empty()) {
        qWarning().nospace().noquote() << "ElementCurveSection::recreateHandles" << " spline not built";
        return false;
    }
    const cv::Mat_<double> f = asPoint(middle);
    const cv::Mat_<double> inverse = cv::getInverseMotion(view, false);
    handles[1] = cv::Mat(inverse * hom(f(0), f(1), f(2)));
    const int heightIds[2] = {6, 7};
    const double heightDefaults[2] = {kDefaultHeight, -kDefaultHeight};
    for (int i = 0; i < 2; ++i) {
        cv::Mat_<double> h;
        if (handleAt(heightIds[i], h)) {
            // Keeps its own height in the view.
            cv::Mat_<double> g = view * h;
            // Only x and y follow the centre: a handle at view height 40 stays at 40 when the
            // curve moves.
            g(0) = f(0);
            g(1) = f(1);
            handles[heightIds[i]] = cv::Mat(inverse * g);
        } else {
            handles[heightIds[i]] = cv::Mat(inverse * hom(f(0), f(1), heightDefaults[i]));
        }
    }
    const cv::Mat_<double> t = asPoint(tangent);
    // The tangent turned by -90 degrees about the view's z: (1, 0, 0) becomes (0, -1, 0), so
    // positive bounds lie to the right of the curve's direction. With w 0, adding n moves a point
    // without changing its w.
    cv::Mat_<double> n = (cv::Mat_<double>(4, 1) << t(1), -t(0), t(2), 0.0);
    const double length = std::sqrt(n(0) * n(0) + n(1) * n(1) + n(2) * n(2));
    if (length > 0.0) {
        n /= length;
    }
    const cv::Mat_<double> k0 = asPoint(knots[0]);
    handles[100] = cv::Mat(inverse * cv::Mat_<double>(k0 + n * curve->getBegin()));
    handles[101] = cv::Mat(inverse * cv::Mat_<double>(k0 + n * curve->getEnd()));
    return true;
}

cv::Mat_<double> ElementCurveSection::computeProcProjectionM()
{
    TicTocHelper timer(QStringLiteral("ElementCurveSection::computeProcProjectionM"));
    if (const auto spline = std::dynamic_pointer_cast<PolyBezierCurve>(curve)) {
        // The value passed follows the tile resolution: a resolution of 2 gives 0.5.
        spline->sampleCurve(0.25 * getTileRes());
    }
    if (getProjection() == qvdefs::PROJECTION_TOP) {
        return cv::Mat_<double>::eye(4, 4);
    }
    return getLivesProjM().clone();
}
