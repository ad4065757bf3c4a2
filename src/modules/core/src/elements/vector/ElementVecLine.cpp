/*
 * Implements a line that has no coordinates of its own, only child points that other lines may
 * share. Moving a shared point therefore moves each line holding it, and the parent lists of the
 * points let getConnectedLines walk from line to line. The geometric methods read the current
 * positions on each call through position4, mostly by way of bothPoints. A missing or misshapen
 * point makes them return 0 or an empty value.
 */
#include "elements/vector/ElementVecLine.h"

#include "defs/ElementTypes.h"

#include "elements/ElementFactory.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/VecPointChildren.h"
#include "matrix/MatLinAlg.h"
#include "matrix/MatPrint.h"

#include <QDebug>
#include <QIODevice>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// Accepts a row or a column of four values and leaves out unchanged on failure. The converted
// matrix is a continuous copy, which reshape needs, so writing to out does not touch the point.
bool position4(const std::shared_ptr<ElementVecPoint> &point, cv::Mat_<double> &out)
{
    if (!point) {
        return false;
    }
    const cv::Mat p = point->getPosition();
    if (p.total() != 4 || p.channels() != 1) {
        return false;
    }
    cv::Mat values;
    p.convertTo(values, CV_64F);
    out = cv::Mat_<double>(values.reshape(1, 4));
    return true;
}

} // namespace

// The result is unsigned, from 0 to pi, so it does not tell which vector lies to the left. For
// (1,0,0) and (0,2,0), n1 is 1, n2 is 4 and q is 0, which gives pi/2.
double angleBetweenVectors(double x1, double y1, double z1, double x2, double y2, double z2)
{
    const double n1 = x1 * x1 + y1 * y1 + z1 * z1;
    const double n2 = x2 * x2 + y2 * y2 + z2 * z2;
    if (n1 == 0.0 || n2 == 0.0) {
        return 0.0;
    }
    const double q = (x1 * x2 + y1 * y2 + z1 * z2) / (std::sqrt(n1) * std::sqrt(n2));
    // Rounding can push q slightly past 1 or -1 for parallel vectors, where acos would return NaN.
    return std::acos(std::clamp(q, -1.0, 1.0));
}

ElementVecLine::ElementVecLine()
{
    setFlags(PRINTABLE | EDITABLE | REMOVEABLE | DUPLICATEABLE);
    setUndoable(true);
}

ElementVecLine::~ElementVecLine() = default;

QList<std::shared_ptr<ElementVecPoint>> ElementVecLine::points() const
{
    return vecpoints::pointChildren(*this);
}

void ElementVecLine::addChild(std::shared_ptr<Element> child)
{
    if (!child) {
        return;
    }
    // A point shared by several lines ends up with the layer of the line that added it last.
    child->setCadLayer(getCadLayer());
    Element::addChild(child);
}

qint64 ElementVecLine::serialize(QDataStream &stream)
{
    QIODevice *device = stream.device();
    const qint64 start = device ? device->pos() : 0;
    Element::serialize(stream);
    vecpoints::writePoints(stream, points());
    return device ? device->pos() - start : 0;
}

qint64 ElementVecLine::deserialize(QDataStream &stream)
{
    QIODevice *device = stream.device();
    const qint64 start = device ? device->pos() : 0;
    Element::deserialize(stream);
    vecpoints::readPoints(stream, *this);
    return device ? device->pos() - start : 0;
}

void ElementVecLine::print(bool full)
{
    if (full) {
        Element::print(true);
    } else {
        qDebug().nospace().noquote() << "Element Type: " << typeName();
    }
    qDebug().nospace().noquote() << "LayerName: " << getCadLayer();
    const QList<std::shared_ptr<ElementVecPoint>> list = points();
    for (int i = 0; i < list.size(); ++i) {
        qDebug().nospace().noquote() << "Point " << i << " " << static_cast<const void *>(list[i].get());
        list[i]->print(false);
    }
}

void ElementVecLine::clone(std::shared_ptr<Element> target)
{
    Element::clone(target);
    auto line = std::dynamic_pointer_cast<ElementVecLine>(target);
    if (!line || line.get() == this) {
        return;
    }
    const auto factory = ElementFactory::getInstance();
    for (int index = 0; index < 2; ++index) {
        const std::shared_ptr<ElementVecPoint> source = getPoint(index);
        if (!source) {
            qWarning().nospace().noquote() << "ElementVecLine::clone: point " << index << " missing, skipped";
            continue;
        }
        // A target that has its point (an undo copying a saved state back)
        // takes the position into that point, which the neighbours share.
        if (const std::shared_ptr<ElementVecPoint> existing = line->getPoint(index)) {
            source->clone(existing);
            continue;
        }
        auto point = factory->createElement(qvdefs::TYPE_VECPOINT);
        if (!point) {
            continue;
        }
        // Cloning comes before addChild, so the target line's layer is set last and holds.
        source->clone(point);
        line->addChild(point);
    }
}

std::shared_ptr<ElementVecPoint> ElementVecLine::getPoint(int index) const
{
    // The index counts all children, while points() lists only points, so the two differ if
    // another kind of child comes first.
    const auto &children = getChildList();
    if (index < 0 || index >= children.size()) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<ElementVecPoint>(children[index]);
}

bool ElementVecLine::bothPoints(cv::Mat_<double> &p0, cv::Mat_<double> &p1, const char *caller) const
{
    // p0 may already be filled when p1 fails, so neither output may be used after false.
    if (position4(getPoint(0), p0) && position4(getPoint(1), p1)) {
        return true;
    }
    qWarning().nospace().noquote() << caller << ": line without both points (" << getChildList().size()
                                   << " children)";
    return false;
}

double ElementVecLine::getAngle(bool reverse) const
{
    cv::Mat_<double> p0, p1;
    if (!bothPoints(p0, p1, "ElementVecLine::getAngle")) {
        return 0.0;
    }
    // For p0 (0,0) and p1 (0,2) the result is pi/2, and -pi/2 when reversed. The 0 of a failed
    // call is also the angle of a line along positive x.
    const double dx = reverse ? p0(0) - p1(0) : p1(0) - p0(0);
    const double dy = reverse ? p0(1) - p1(1) : p1(1) - p0(1);
    return std::atan2(dy, dx);
}

double ElementVecLine::angleTo(std::shared_ptr<ElementVecLine> other) const
{
    cv::Mat_<double> a0, a1, b0, b1;
    if (!other || !bothPoints(a0, a1, "ElementVecLine::angleTo")
        || !other->bothPoints(b0, b1, "ElementVecLine::angleTo")) {
        return 0.0;
    }
    const double a = angleBetweenVectors(a1(0) - a0(0), a1(1) - a0(1), 0.0, b1(0) - b0(0), b1(1) - b0(1), 0.0);
    // Starts are compared by value, exactly and in all four components, not by identity. For
    // (0,0)-(1,0) and (1,0)-(2,1), a is pi/4 and the starts differ, so the angle at the joint is
    // 3*pi/4.
    const bool sameStart = cv::countNonZero(a0 != b0) == 0;
    return sameStart ? a : M_PI - a;
}

QLineF ElementVecLine::get2dQLine() const
{
    const auto p0 = getPoint(0);
    const auto p1 = getPoint(1);
    cv::Mat_<double> a, b;
    const bool has0 = position4(p0, a);
    const bool has1 = position4(p1, b);
    // Both ends are evaluated before this test, so the log shows which one is lacking.
    if (!has0 || !has1) {
        qDebug().nospace().noquote() << "ElementVecLine::get2dQLine " << getChildList().size();
        qDebug().nospace().noquote() << "P1/P2: " << has0 << " " << has1;
        qDebug() << (p0 ? p0->getPosition() : cv::Mat());
        qDebug() << (p1 ? p1->getPosition() : cv::Mat());
        return QLineF();
    }
    return QLineF(a(0), a(1), b(0), b(1));
}

cv::Mat ElementVecLine::getClosestPoint() const
{
    cv::Mat_<double> p0, p1;
    if (!bothPoints(p0, p1, "ElementVecLine::getClosestPoint")) {
        return cv::Mat();
    }
    const cv::Mat h0 = (cv::Mat_<double>(3, 1) << p0(0), p0(1), 1.0);
    const cv::Mat h1 = (cv::Mat_<double>(3, 1) << p1(0), p1(1), 1.0);
    // Despite the method's name this is a line, not a point: the cross product of h0 and h1 holds
    // a, b, c of ax + by + c = 0, not normalised. For (0,0) and (1,0) it is (0,1,0), the line y =
    // 0. Coinciding points give all zeros.
    return cv::Mat(cv::skewSymmetric(h0, 3) * h1);
}

double ElementVecLine::getLength() const
{
    cv::Mat_<double> p0, p1;
    if (!bothPoints(p0, p1, "ElementVecLine::getLength")) {
        return 0.0;
    }
    // The norm covers all four components, so it is the 3D distance only while the fourth ones are
    // equal: (0,0,0,1) and (3,4,0,1) give 5.
    return cv::norm(p0 - p1);
}

QList<std::shared_ptr<ElementVecLine>> ElementVecLine::getConnectedLines(std::shared_ptr<ElementVecLine> start)
{
    QList<std::shared_ptr<ElementVecLine>> result;
    if (!start) {
        return result;
    }
    result.append(start);
    // Marking start as found keeps the walk from adding it again through its own points.
    QSet<const Element *> found{start.get()};
    QList<std::shared_ptr<ElementVecPoint>> stack = start->points();
    while (!stack.isEmpty()) {
        const std::shared_ptr<ElementVecPoint> point = stack.takeLast();
        for (const auto &parent : point->getParentList()) {
            if (!parent || parent->getType() != qvdefs::TYPE_VECLINE || found.contains(parent.get())) {
                continue;
            }
            auto line = std::dynamic_pointer_cast<ElementVecLine>(parent);
            if (!line) {
                continue;
            }
            found.insert(line.get());
            result.append(line);
            // Points are pushed only for a newly found line. A point already taken may return to
            // the stack, but its parents are then marked, so the walk ends even on a closed
            // outline.
            for (const auto &p : line->points()) {
                if (!stack.contains(p)) {
                    stack.append(p);
                }
            }
        }
    }
    // start was appended first, so it is still at the front.
    result.removeFirst();
    return result;
}
