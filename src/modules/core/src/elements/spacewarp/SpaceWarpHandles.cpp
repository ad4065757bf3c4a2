// Curve handles of the unrolled sections and the two handle drags of the 2D
// unrolled-section tool (see ElementSpaceWarp.h for the ids and frames).
#include "elements/spacewarp/ElementSpaceWarp.h"
#include "elements/spacewarp/SpaceWarpPoints.h"

#include "curves/Curve.h"
#include "curves/EllipseCurve.h"
#include "curves/PolyBezierCurve.h"
#include "elements/section/SectionBox.h"
#include "geometry/Motions.h"
#include "geometry/PointsAndLines.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

using spacewarp::isPoint;
using spacewarp::asPoint;
using spacewarp::hom;

// Closest offsets to the curve that the bound handles may take.
constexpr double kMinOffset = 0.001;
// Least distance between the two height handles along the height axis.
constexpr double kMinHeight = 0.001;

} // namespace

QList<cv::Mat> ElementSpaceWarp::getCurveHandles(const cv::Mat &motion) const
{
    QList<cv::Mat> points;
    cv::Mat_<double> m;
    if (!motion.empty()) {
        motion.convertTo(m, CV_64F);
    }
    for (int id = 1000; handles.contains(id); ++id) {
        const cv::Mat &h = handles[id];
        if (m.empty() || h.total() != 4) {
            points.append(h);
        } else {
            points.append(cv::Mat(m * asPoint(h)));
        }
    }
    return points;
}

void ElementSpaceWarp::setCurveHandles(const QList<cv::Mat> &points, const cv::Mat &motion)
{
    for (int id = 1000; handles.contains(id); ++id) {
        handles.remove(id);
    }
    cv::Mat_<double> m;
    if (!motion.empty()) {
        motion.convertTo(m, CV_64F);
    }
    for (const cv::Mat &p : points) {
        if (m.empty() || p.total() != 4) {
            addCurveHandle(p);
        } else {
            addCurveHandle(cv::Mat(m * asPoint(p)));
        }
    }
}

int ElementSpaceWarp::addCurveHandle(const cv::Mat &point)
{
    if (!isPoint(point)) {
        qWarning().nospace().noquote() << "ElementSpaceWarp::addCurveHandle: not a finite 4x1 point, ignored";
        return -1;
    }
    const int id = 1000 + curveHandleCount();
    handles.insert(id, cv::Mat(asPoint(point)));
    cv::Mat_<double> view;
    if (curve && viewMatrix(view, "ElementSpaceWarp::addCurveHandle")) {
        curve->setControlPoints(getCurveHandles(view));
    }
    return id;
}

void ElementSpaceWarp::moveHandle(QPointF point, int id)
{
    cv::Mat_<double> n;
    if (!viewMatrix(n, "ElementSpaceWarp::moveHandle")) {
        return;
    }
    const cv::Mat_<double> o = cv::getInverseMotion(n, false);
    const int kind = curve ? curve->getType() : 3;
    cv::Mat_<double> h;
    if (kind == 0 && curveHandleCount() < 2) {
        qDebug().nospace().noquote() << "ElementSpaceWarp::moveHandle: polyline with fewer than two points, ignored";
        return;
    }
    if (kind == 1 && (!handleAt(1000, h) || !handleAt(101, h))) {
        qDebug().nospace().noquote() << "ElementSpaceWarp::moveHandle: spline without handles 1000 and 101, ignored";
        return;
    }

    if (id >= 1000) {
        if (!handleAt(id, h)) {
            qDebug().nospace().noquote() << "ElementSpaceWarp::moveHandle: no handle " << id;
            return;
        }
        cv::Mat_<double> g = n * h;
        g(0) = point.x();
        g(1) = point.y();
        handles[id] = cv::Mat(o * g);
    } else if (id == 1 && handleAt(1, h)) {
        // The whole element moves in the view plane; the centre lands on the
        // point at view z 0.
        const cv::Mat_<double> d = n * h - hom(point.x(), point.y());
        for (auto it = handles.begin(); it != handles.end(); ++it) {
            if (isPoint(it.value())) {
                it.value() = cv::Mat(o * (n * asPoint(it.value()) - d));
            }
        }
    }

    bool haveR = false;
    double r = 0.0;
    const cv::Mat_<double> p3 = (cv::Mat_<double>(3, 1) << point.x(), point.y(), 1.0);
    if (kind == 1) {
        cv::Mat_<double> k0, b1;
        handleAt(1000, k0);
        handleAt(101, b1);
        const cv::Mat_<double> a = n * k0;
        const cv::Mat_<double> b = n * b1;
        const cv::Mat foot = cv::computeClosestPoint2D(homogeneousLine(a(0), a(1), b(0), b(1)), p3);
        if (!foot.empty()) {
            const double fx = foot.at<double>(0);
            const double fy = foot.at<double>(1);
            r = std::hypot(fx - a(0), fy - a(1));
            haveR = true;
        }
    } else if (kind == 2) {
        const auto ellipse = std::dynamic_pointer_cast<EllipseCurve>(curve);
        cv::Mat_<double> h2, h3;
        if (ellipse && ellipse->getControlPoints().size() >= 5 && ellipse->updateCurve() && handleAt(2, h2)
            && handleAt(3, h3)) {
            const cv::Mat_<double> a = n * h3;
            const cv::Mat_<double> b = n * h2;
            const cv::Mat foot = cv::computeClosestPoint2D(homogeneousLine(a(0), a(1), b(0), b(1)), p3);
            if (!foot.empty()) {
                r = std::hypot(foot.at<double>(0) - b(0), foot.at<double>(1) - b(1));
                haveR = true;
            }
            if (id == 1) {
                ellipse->setControlPoints(getCurveHandles(n));
            }
        }
    } else if (kind == 0) {
        const QList<cv::Mat> pts = getCurveHandles(n);
        const cv::Mat_<double> a = asPoint(pts[0]);
        const cv::Mat_<double> b = asPoint(pts[1]);
        const double d = cv::computeDistPointLine2D(homogeneousLine(a(0), a(1), b(0), b(1)), p3);
        if (std::isfinite(d)) {
            r = d;
            haveR = true;
        }
    }
    if (haveR && curve) {
        if (id == 101) {
            curve->setEnd(std::max(r, kMinOffset));
        } else if (id == 100) {
            curve->setBegin(std::min(-r, -kMinOffset));
        }
    }
    recreateHandles();
}

void ElementSpaceWarp::moveCurveHandle(QPointF point, int id, const cv::Mat &view)
{
    if (id != 1 && id != 6 && id != 7) {
        qDebug().nospace().noquote() << "ElementSpaceWarp::moveCurveHandle: handle " << id << " is not dragged here";
        return;
    }
    if (curve && curve->getType() == 2 && curve->getControlPoints().size() < 5) {
        return;
    }
    cv::Mat_<double> h1, h6, h7;
    if (!handleAt(1, h1) || !handleAt(6, h6) || !handleAt(7, h7)) {
        qDebug().nospace().noquote() << "ElementSpaceWarp::moveCurveHandle: handles 1, 6 and 7 needed, ignored";
        return;
    }
    cv::Mat_<double> v;
    if (!view.empty()) {
        view.convertTo(v, CV_64F);
    }
    if (v.rows != 4 || v.cols != 4 || !cv::checkRange(v)) {
        qDebug().nospace().noquote() << "ElementSpaceWarp::moveCurveHandle: no 4x4 view matrix, ignored";
        return;
    }
    const cv::Mat_<double> w = cv::getInverseMotion(v, false);
    const cv::Mat_<double> c = v * h1;
    const cv::Mat_<double> a6 = v * h6;
    const cv::Mat_<double> a7 = v * h7;

    // Local frame: y runs from handle 7 towards handle 6, origin at the centre.
    const double phi = std::atan2(a6(1) - a7(1), a6(0) - a7(0));
    cv::Mat_<double> q = cv::Mat_<double>::eye(4, 4);
    cv::rotRollPitchYaw(0.0, 0.0, phi - M_PI / 2.0, q);
    q(0, 3) = c(0);
    q(1, 3) = c(1);
    const cv::Mat_<double> p = cv::getInverseMotion(q, false);
    cv::Mat_<double> o6 = p * a6;
    cv::Mat_<double> o7 = p * a7;
    const cv::Mat_<double> m = p * c;
    const cv::Mat_<double> k = p * hom(point.x(), point.y());

    if (id == 6 && k(1) < o7(1) + kMinHeight) {
        return;
    }
    if (id == 7 && k(1) > o6(1) - kMinHeight) {
        return;
    }
    const cv::Mat_<double> j = w * q;
    auto direction = [&j](double y) { return cv::Mat_<double>(j * (cv::Mat_<double>(4, 1) << 0.0, y, 0.0, 0.0)); };
    cv::Mat_<double> s;
    if (id == 1) {
        s = direction(m(1) - k(1));
    } else if (id == 6) {
        s = direction((o6(1) - k(1)) / 2.0);
        o6(1) = k(1);
        handles[6] = cv::Mat(j * o6);
    } else {
        s = direction((o7(1) - k(1)) / 2.0);
        o7(1) = k(1);
        handles[7] = cv::Mat(j * o7);
    }
    for (auto it = handles.begin(); it != handles.end(); ++it) {
        if (!isPoint(it.value()) || (id != 1 && (it.key() == 6 || it.key() == 7))) {
            continue;
        }
        it.value() = cv::Mat(asPoint(it.value()) - s);
    }
}
