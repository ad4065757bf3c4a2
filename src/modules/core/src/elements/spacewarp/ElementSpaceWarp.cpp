#include "elements/spacewarp/ElementSpaceWarp.h"

#include "config/ConfigFileHandler.h"
#include "curves/Curve.h"
#include "curves/EllipseCurve.h"
#include "defs/Constants.h"
#include "defs/EnumTexts.h"
#include "geometry/Motions.h"
#include "matrix/MatPrint.h"
#include "util/Timing.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kForceNone = 0;
constexpr int kForcePlanar = 1;
constexpr int kForcePlanarOrigin = 2;

} // namespace

ElementSpaceWarp::ElementSpaceWarp()
{
    setProjection(qvdefs::PROJECTION_TOP);
    setForceProjection(kForcePlanarOrigin);
    curve = Curve::create(2);
    setColorRamp(ElementDeltaAdapter::defaultColorRamp());
    visualizeProjection =
        ConfigFileHandler::getInstance()->getBool(QStringLiteral("SpaceWarp_VisualizeProjection"), false);
    handles = QMap<int, cv::Mat>();
}

ElementSpaceWarp::~ElementSpaceWarp()
{
    curve.reset();
}

bool ElementSpaceWarp::viewMatrix(cv::Mat_<double> &view, const char *caller) const
{
    const cv::Mat_<double> m = getLivesProjM();
    if (m.rows != 4 || m.cols != 4 || !cv::checkRange(m)) {
        qWarning().nospace().noquote() << caller << ": no 4x4 view matrix of the element, nothing changed";
        return false;
    }
    view = m;
    return true;
}

bool ElementSpaceWarp::handleAt(int id, cv::Mat_<double> &point) const
{
    const auto it = handles.constFind(id);
    if (it == handles.constEnd() || it->total() != 4 || it->channels() != 1) {
        return false;
    }
    cv::Mat values;
    it->convertTo(values, CV_64F);
    point = cv::Mat_<double>(values.reshape(1, 4)).clone();
    return true;
}

int ElementSpaceWarp::curveHandleCount() const
{
    int count = 0;
    while (handles.contains(1000 + count)) {
        ++count;
    }
    return count;
}

cv::Mat_<double> ElementSpaceWarp::cachedFrame()
{
    if (getProjectM().empty()) {
        setProjectM(getBoxProjectionM());
    }
    const cv::Mat_<double> frame = getProjectM();
    if (frame.rows != 4 || frame.cols != 4) {
        return cv::Mat_<double>();
    }
    return frame;
}

QString ElementSpaceWarp::forceName(int kind)
{
    return qvdefs::ForceProjectionNames.value(kind, QStringLiteral("unknown"));
}

void ElementSpaceWarp::updateForceProjection()
{
    setForceProjection(kForcePlanar);
    if (curve && curve->getType() == 0 && curve->getControlPoints().size() == 2) {
        setForceProjection(kForceNone);
    } else if (getProjection() != qvdefs::PROJECTION_TOP) {
        setForceProjection(kForcePlanarOrigin);
    }
}

cv::Mat_<double> ElementSpaceWarp::computeProcProjectionM()
{
    TicTocHelper timer(QStringLiteral("ElementSpaceWarp::computeProcProjectionM"));
    cv::Mat_<double> m = cv::Mat_<double>::eye(4, 4);
    cv::Mat_<double> view, h1, h2, h3;
    if (!viewMatrix(view, "ElementSpaceWarp::computeProcProjectionM")) {
        return m;
    }
    if (!handleAt(1, h1) || !handleAt(2, h2) || !handleAt(3, h3)) {
        qWarning().nospace().noquote() << "ElementSpaceWarp::computeProcProjectionM: centre or axis handles missing, "
                                          "identity frame";
        return m;
    }
    cv::rotRollPitchYaw(0.0, 0.0, getBoxAngle() + M_PI, m);
    const cv::Mat_<double> c = view * h1;
    m(0, 3) = c(0);
    m(1, 3) = c(1);
    if (clockwise) {
        // Mirrors the frame's y axis: the sheet runs the other way round.
        m.col(1) *= -1.0;
    }
    const cv::Mat_<double> inverse = cv::getInverseMotion(m, false);
    if (getProjection() == qvdefs::PROJECTION_TOP) {
        return inverse;
    }
    return cv::Mat_<double>(inverse * view);
}

cv::Mat_<double> ElementSpaceWarp::getForceProjectionM(int kind)
{
    qDebug().nospace().noquote() << "SpaceWarp Force : " << forceName(kind);
    const cv::Mat_<double> identity = cv::Mat_<double>::eye(4, 4);
    if (kind != kForcePlanar && kind != kForcePlanarOrigin) {
        return identity;
    }
    const cv::Mat_<double> frame = cachedFrame();
    if (frame.empty()) {
        return identity;
    }
    const cv::Mat_<double> d = frame.clone();
    cv::Mat_<double> t = cv::Mat_<double>::eye(4, 4);
    if (kind == kForcePlanar) {
        t(1, 3) = -d(2, 3);
        return cv::Mat_<double>(t * d);
    }
    cv::Mat_<double> a, b;
    cv::Mat_<double> reference = (cv::Mat_<double>(4, 1) << 0.0, 0.0, 0.0, 1.0);
    if (handleAt(2, a) && handleAt(3, b)) {
        reference = (a + b) / 2.0;
    } else if (handleAt(1000, a) && handleAt(1001, b)) {
        reference = (a + b) / 2.0;
    }
    const cv::Mat_<double> onSheet = d * reference;
    // The sheet's vertical axis is the height (z).
    t(0, 3) = -onSheet(0);
    t(1, 3) = -onSheet(2);
    return cv::Mat_<double>(t * d);
}

cv::Mat_<double> ElementSpaceWarp::getBoxCorners()
{
    cv::Mat_<double> corners = cv::Mat_<double>::ones(4, 8);
    const auto ellipse = std::dynamic_pointer_cast<EllipseCurve>(curve);
    cv::Mat_<double> h1, view;
    if (!ellipse || !handleAt(1, h1)) {
        return corners;
    }
    if (!viewMatrix(view, "ElementSpaceWarp::getBoxCorners")) {
        return corners;
    }
    const cv::Mat_<double> c = view * h1;
    const double t = std::max(ellipse->getR1(), ellipse->getR2());
    const double k = 0.9 * std::numeric_limits<double>::max();
    const double xs[8] = {-t, -t, t, t, -t, -t, t, t};
    const double ys[8] = {-t, t, t, -t, -t, t, t, -t};
    for (int col = 0; col < 8; ++col) {
        corners(0, col) = c(0) + xs[col];
        corners(1, col) = c(1) + ys[col];
        corners(2, col) = col < 4 ? c(2) - k : c(2) + k;
    }
    return corners;
}

void ElementSpaceWarp::clone(std::shared_ptr<Element> target)
{
    ElementBaseSection::clone(target);
    const auto other = std::dynamic_pointer_cast<ElementSpaceWarp>(target);
    if (!other || other.get() == this) {
        return;
    }
    if (curve && other->curve) {
        curve->clone(other->curve);
    }
    other->setClockwise(clockwise);
}

void ElementSpaceWarp::print(bool all)
{
    if (all) {
        ElementBaseSection::print(all);
    } else {
        qDebug().nospace().noquote() << "Element Type: " << typeName();
    }
    qDebug().nospace().noquote() << "+";
    cv::printMatrix(getBoxCorners(), QStringLiteral("Planar Cliprect: "), 6);
    qDebug().nospace().noquote() << "FrontBound: " << (curve ? curve->getEnd() : 0.0);
    qDebug().nospace().noquote() << "BackBound: " << (curve ? curve->getBegin() : 0.0);
    qDebug().nospace().noquote() << "Title: " << getTitle();
    qDebug().nospace().noquote() << "Team: " << getTeam();
    qDebug().nospace().noquote() << "Comment: " << getComment();
    qDebug().nospace().noquote() << "DateFrom: " << getDateFrom().toString(Qt::ISODate);
    qDebug().nospace().noquote() << "DateTo: " << getDateTo().toString(Qt::ISODate);
    qDebug().nospace().noquote() << "Logo: " << getLogo();
}
