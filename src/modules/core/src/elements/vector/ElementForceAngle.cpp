#include "elements/vector/ElementForceAngle.h"

#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"

#include <QDebug>

#include <cmath>
#include <utility>

namespace {

// Tolerance of the test which line lies counter-clockwise of the other.
constexpr double kSideTolerance = 0.001;

} // namespace

ElementForceAngle::ElementForceAngle() = default;

ElementForceAngle::~ElementForceAngle()
{
    line2.reset();
    line1.reset();
}

bool ElementForceAngle::applyAngle(double angle, int mode)
{
    if (!line1 || !line2) {
        return false;
    }
    const auto a0 = line1->getPoint(0);
    const auto a1 = line1->getPoint(1);
    const auto b0 = line2->getPoint(0);
    const auto b1 = line2->getPoint(1);
    cv::Mat_<double> pa0, pa1, pb0, pb1;
    if (!line1->bothPoints(pa0, pa1, "ElementForceAngle::applyAngle")
        || !line2->bothPoints(pb0, pb1, "ElementForceAngle::applyAngle")) {
        return false;
    }

    // The corner is the point the lines share (by identity); c1 / c2: it is
    // point 1 of the first / second line.
    std::shared_ptr<ElementVecPoint> corner;
    bool c1 = false;
    bool c2 = false;
    if (a0 == b0) {
        corner = a0;
        c2 = false;
    } else if (a0 == b1) {
        corner = a0;
        c2 = true;
    }
    if (a1 == b0) {
        corner = a1;
        c1 = true;
        c2 = false;
    } else if (a1 == b1) {
        corner = a1;
        c1 = true;
        c2 = true;
    }
    if (!corner) {
        qWarning().nospace().noquote() << "ElementForceAngle::applyAngle: the lines share no point";
        return false;
    }
    const cv::Mat_<double> &c = c1 ? pa1 : pa0;
    const cv::Mat_<double> &f1 = c1 ? pa0 : pa1;
    const cv::Mat_<double> &f2 = c2 ? pb0 : pb1;

    if (mode == MoveCorner) {
        // Slide the corner from the far ends' midpoint outwards onto the
        // circle over them: a right angle (Thales), far ends fixed.
        const cv::Mat_<double> m = (f1 + f2) / 2.0;
        const cv::Mat_<double> v = c - m;
        const double lengthV = std::hypot(v(0), v(1));
        const double lengthD = std::hypot(f2(0) - f1(0), f2(1) - f1(1));
        if (!(lengthV > 0.0)) {
            qWarning().nospace().noquote() << "ElementForceAngle::applyAngle: corner halfway between the far ends";
            return false;
        }
        const double scale = lengthD / 2.0 / lengthV;
        const double x = m(0) + v(0) * scale;
        const double y = m(1) + v(1) * scale;
        const double z = m(2) + v(2) * scale;
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
            qDebug().nospace().noquote() << "ElementForceAngle::applyAngle: position not finite, corner not moved";
            return true;
        }
        corner->setPosition((cv::Mat_<double>(4, 1) << x, y, z, 1.0));
        return true;
    }

    // The angle at the corner between the directions to the far ends, the
    // same however the lines meet.
    double l = angleBetweenVectors(f1(0) - c(0), f1(1) - c(1), 0.0, f2(0) - c(0), f2(1) - c(1), 0.0);
    if (l > M_PI) {
        l = 2.0 * M_PI - l;
    }
    const double theta1 = line1->getAngle(c1);
    const double theta2 = line2->getAngle(c2);
    const double offset = theta1 - l - theta2;
    if (!(std::abs(offset) < kSideTolerance) && !(std::abs(offset + 2.0 * M_PI) < kSideTolerance)) {
        // Make the first line the left side: l counter-clockwise of the second.
        std::swap(line1, line2);
        std::swap(c1, c2);
    }
    const double x = angle - l;
    switch (mode) {
    case BothSides:
        line1->rotate(x / 2.0, c1);
        line2->rotate(-x / 2.0, c2);
        break;
    case RightSide:
        line2->rotate(-x, c2);
        break;
    case LeftSide:
        line1->rotate(x, c1);
        break;
    default:
        break;
    }
    return true;
}
