/*
 * Stores a point's id and position matrix and derives planar, homogeneous and local forms from the
 * position on request. The position is an empty matrix until one is set, cloned in or read, so the
 * derived forms check it before using its elements. The id is drawn at construction and replaced
 * only by a successful read.
 */
#include "elements/vector/ElementVecPoint.h"

#include "elements/annotation/SheetFrame.h"
#include "geometry/Motions.h"
#include "io/MatrixStream.h"
#include "matrix/MatPrint.h"
#include "util/IDGenerator.h"

#include <QDebug>
#include <QIODevice>

ElementVecPoint::ElementVecPoint()
    : m_id(IDGenerator::getInstance()->nextId())
    , m_position(0, 0, CV_64F)
{
    setFlags(PRINTABLE | EDITABLE);
    setUndoable(true);
}

ElementVecPoint::~ElementVecPoint() = default;

void ElementVecPoint::setPosition(cv::Mat position)
{
    // Assigning a cv::Mat shares its data, so a caller that later writes into the same matrix also
    // moves this point.
    m_position = position;
}

qint64 ElementVecPoint::serialize(QDataStream &stream)
{
    QIODevice *device = stream.device();
    const qint64 start = device ? device->pos() : 0;
    Element::serialize(stream);
    stream << qint64(m_id);
    stream << m_position;
    return device ? device->pos() - start : 0;
}

qint64 ElementVecPoint::deserialize(QDataStream &stream)
{
    QIODevice *device = stream.device();
    const qint64 start = device ? device->pos() : 0;
    Element::deserialize(stream);
    qint64 id = 0;
    stream >> id;
    cv::Mat position;
    stream >> position;
    // Id and position are replaced together or not at all; after a failed read the point keeps
    // both old values.
    if (stream.status() == QDataStream::Ok) {
        m_id = id;
        m_position = position;
    }
    return device ? device->pos() - start : 0;
}

void ElementVecPoint::print(bool full)
{
    if (full) {
        Element::print(true);
    } else {
        qDebug().nospace().noquote() << "Element Type: " << typeName();
    }
    qDebug().nospace().noquote() << "ID: " << m_id;
    qDebug().nospace().noquote() << "Pos: " << m_position;
}

void ElementVecPoint::clone(std::shared_ptr<Element> target)
{
    Element::clone(target);
    if (auto point = std::dynamic_pointer_cast<ElementVecPoint>(target)) {
        if (point.get() != this) {
            // The deep copy keeps the two points independent. The target keeps its own id.
            point->setPosition(m_position.clone());
        }
    }
}

cv::Mat ElementVecPoint::get2dHomogeneous() const
{
    cv::Mat_<double> h = (cv::Mat_<double>(3, 1) << 0.0, 0.0, 1.0);
    // A position with fewer than two values yields (0, 0, 1), the same as a point at the origin;
    // (3, 4, 0, 1) yields (3, 4, 1).
    if (m_position.total() >= 2) {
        cv::Mat values;
        m_position.convertTo(values, CV_64F);
        h(0) = values.at<double>(0);
        h(1) = values.at<double>(1);
    }
    return h;
}

cv::Mat ElementVecPoint::getLocalPosition() const
{
    const cv::Mat_<double> column = sheetframe::asColumn4(m_position);
    // Tested before the multiplication, which needs a column of four.
    if (column.empty()) {
        return cv::Mat();
    }
    return cv::Mat(cv::getInverseMotion(sheetframe::projection(*this), false) * column);
}

bool ElementVecPoint::planarSlow(double &x, double &y) const
{
    // On false x and y stay untouched. The conversion below lets at<double> read positions stored
    // in another depth.
    if (m_position.total() < 2 || m_position.channels() != 1) {
        return false;
    }
    cv::Mat values;
    m_position.convertTo(values, CV_64F);
    x = values.at<double>(0);
    y = values.at<double>(1);
    return true;
}
