/*
 * Joins an ordered list of point children to a curve object that does the geometry. The points
 * decide the shape: updateCurve hands their positions to the curve object as control points and
 * has it rebuilt. Adding a child or reading a stream does not call updateCurve here, so a caller
 * that changes points has to do so. Kind, points and control points are written in one order, and
 * deserialize must read them in the same order.
 */
#include "elements/vector/ElementVecCurve.h"

#include "config/ConfigFileHandler.h"
#include "curves/Curve.h"
#include "defs/Constants.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/VecPointChildren.h"
#include "io/MatrixStream.h"

#include <QDebug>
#include <QIODevice>

namespace {

// Curve kind written for a curve without a curve object ("none").
constexpr qint32 kNoCurve = 3;

} // namespace

ElementVecCurve::ElementVecCurve()
{
    setFlags(PRINTABLE | EDITABLE | REMOVEABLE | DUPLICATEABLE);
    setUndoable(true);
    // The lookup with indexOf is exact, so the name is lowered first and can match only lower-case
    // list entries; an unlisted name gives -1.
    const QString name = ConfigFileHandler::getInstance()
                             ->getQString(QStringLiteral("Vectorizer_CurveType"), qvdefs::CurveTypeNames.at(1))
                             .toLower();
    // "none" and unknown names give no curve object.
    curve = Curve::create(qvdefs::CurveTypeNames.indexOf(name));
}

ElementVecCurve::~ElementVecCurve() = default;

QList<std::shared_ptr<ElementVecPoint>> ElementVecCurve::points() const
{
    return vecpoints::pointChildren(*this);
}

void ElementVecCurve::addChild(std::shared_ptr<Element> child)
{
    if (!child) {
        return;
    }
    child->setCadLayer(getCadLayer());
    Element::addChild(child);
}

qint64 ElementVecCurve::serialize(QDataStream &stream)
{
    QIODevice *device = stream.device();
    const qint64 start = device ? device->pos() : 0;
    Element::serialize(stream);
    stream << qint32(curve ? curve->getType() : kNoCurve);
    vecpoints::writePoints(stream, points());
    // Without a curve object the kind is followed by the points and a control count of 0, so the
    // reader meets the same layout in both cases.
    const QList<cv::Mat> controls = curve ? curve->getControlPoints() : QList<cv::Mat>();
    stream << qint32(controls.size());
    for (const cv::Mat &m : controls) {
        stream << m;
    }
    return device ? device->pos() - start : 0;
}

qint64 ElementVecCurve::deserialize(QDataStream &stream)
{
    QIODevice *device = stream.device();
    const qint64 start = device ? device->pos() : 0;
    Element::deserialize(stream);
    qint32 kind = kNoCurve;
    stream >> kind;
    // Returns before the curve object is replaced or points are read; base attributes may already
    // have changed.
    if (stream.status() != QDataStream::Ok) {
        return device ? device->pos() - start : 0;
    }
    curve = Curve::create(kind);
    vecpoints::readPoints(stream, *this);
    quint32 controlCount = 0;
    stream >> controlCount;
    QList<cv::Mat> controls;
    // The status test ends the loop at the first read error instead of running through the whole
    // count.
    for (quint32 i = 0; i < controlCount && stream.status() == QDataStream::Ok; ++i) {
        cv::Mat m;
        stream >> m;
        if (stream.status() == QDataStream::Ok) {
            controls.append(m);
        }
    }
    if (stream.status() != QDataStream::Ok) {
        // A bad control point spoils the whole list.
        controls.clear();
    }
    // The control points are read even when the kind gives no curve object, so that the stream
    // stands behind this element; they are then dropped.
    if (curve) {
        curve->setControlPoints(controls);
    }
    return device ? device->pos() - start : 0;
}

void ElementVecCurve::print(bool full)
{
    if (full) {
        Element::print(true);
    } else {
        qDebug().nospace().noquote() << "Element Type: " << typeName();
    }
    const QList<std::shared_ptr<ElementVecPoint>> list = points();
    for (int i = 0; i < list.size(); ++i) {
        qDebug().nospace().noquote() << "Point " << i << " " << static_cast<const void *>(list[i].get());
        list[i]->print(false);
    }
}

void ElementVecCurve::clone(std::shared_ptr<Element> target)
{
    Element::clone(target);
    auto other = std::dynamic_pointer_cast<ElementVecCurve>(target);
    // The base attributes are copied by now, whatever the target is. A target without a curve
    // object stays without one, as none is created here.
    if (!other || other.get() == this || !curve || !other->curve) {
        return;
    }
    curve->clone(other->curve);
}

void ElementVecCurve::updateCurve()
{
    if (!curve) {
        return;
    }
    QList<cv::Mat> positions;
    for (const auto &point : points()) {
        positions.append(point->getPosition());
    }
    curve->setControlPoints(positions);
    curve->updateCurve();
}

QPolygonF ElementVecCurve::getPolygon() const
{
    QPolygonF polygon;
    for (const auto &point : points()) {
        const cv::Mat p = point->getPosition();
        // A point lacking x or y is left out, so polygon and child indexes can differ: if the
        // second of three points is empty, polygon entry 1 is child 2.
        if (p.total() < 2) {
            continue;
        }
        cv::Mat values;
        p.convertTo(values, CV_64F);
        polygon << QPointF(values.at<double>(0), values.at<double>(1));
    }
    return polygon;
}
