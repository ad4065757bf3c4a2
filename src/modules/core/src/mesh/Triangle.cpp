/*
 * Holds the geometry of one mesh face and its stream record. The side length fields do not follow
 * the corners by themselves: updateSideLengths() has to run after a corner changes, while print()
 * measures the corners afresh. The stream operators carry ids and cost only, so the corners have
 * to be attached separately after reading.
 */
#include "mesh/Triangle.h"

#include "geometry/PlanesAndLines.h"
#include "io/MatrixStream.h"
#include "matrix/MatPrint.h"

#include <QDebug>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace {

// Takes x, y and z as three consecutive doubles from the first row's pointer, so a column matrix
// has to be continuous. The homogeneous fourth element is left out, and a corner with fewer than
// three elements gives 0.
double distance3(const cv::Mat_<double> &u, const cv::Mat_<double> &v)
{
    if (u.total() < 3 || v.total() < 3)
        return 0.0;
    const double *x = u.ptr<double>(0);
    const double *y = v.ptr<double>(0);
    return std::sqrt((x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) + (x[2] - y[2]) * (x[2] - y[2]));
}

// Length of the difference of two whole corner matrices, 0 when their shapes differ.
double wholeDistance(const cv::Mat &u, const cv::Mat &v)
{
    if (u.size() != v.size() || u.type() != v.type() || u.empty())
        return 0.0;
    return cv::norm(u, v, cv::NORM_L2);
}

} // namespace

Triangle::Triangle() = default;

Triangle::~Triangle() = default;

void Triangle::clear()
{
    // New headers are assigned instead of writing into the matrices, so vertex matrices that share
    // the corners' storage keep their values.
    p1 = cv::Mat_<double>();
    p2 = cv::Mat_<double>();
    p3 = cv::Mat_<double>();
    costMat = cv::Mat_<double>();
    triCon[0].reset();
    triCon[1].reset();
    triCon[2].reset();
}

cv::Mat Triangle::getNormal()
{
    return cv::triangleNormal(p1, p2, p3);
}

void Triangle::updateSideLengths()
{
    // Each side is named after the corner it faces: p1 = (0, 0, 0), p2 = (3, 0, 0), p3 = (0, 4, 0)
    // give c = 3, a = 5, b = 4.
    c = distance3(p1, p2);
    a = distance3(p2, p3);
    b = distance3(p3, p1);
}

void Triangle::print(QString name)
{
    qDebug() << "Triangle " << name << "------------------";
    qDebug() << "Coords : " << cv::Mat(p1.t()) << " | " << cv::Mat(p2.t()) << " | " << cv::Mat(p3.t());
    qDebug() << "TriCon : " << static_cast<const void *>(triCon[0].get()) << " "
             << static_cast<const void *>(triCon[1].get()) << " " << static_cast<const void *>(triCon[2].get());
    if (!costMat.empty())
        qDebug() << "Cost   : " << cost << "  " << cv::Mat(costMat);
    qDebug() << "a|b|c: " << wholeDistance(p2, p3) << " | " << wholeDistance(p3, p1) << " | " << wholeDistance(p1, p2);
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool first = true;
    for (const cv::Mat_<double> *p : {&p1, &p2, &p3}) {
        if (p->total() < 2)
            continue;
        const double x = p->ptr<double>(0)[0];
        const double y = p->ptr<double>(0)[1];
        // The first usable corner seeds both limits; starting from 0 would stretch the bounds to
        // the origin.
        minX = first ? x : std::min(minX, x);
        maxX = first ? x : std::max(maxX, x);
        minY = first ? y : std::min(minY, y);
        maxY = first ? y : std::max(maxY, y);
        first = false;
    }
    const QRectF bound = QRectF(QPointF(minX, minY), QPointF(maxX, maxY)).normalized();
    qDebug() << "Bound: " << bound;
    qDebug() << "LRTB : " << bound.left() << bound.left() + bound.width() << bound.top() << bound.top() + bound.height();
    qDebug() << "------------------";
}

QDataStream &operator<<(QDataStream &stream, const std::shared_ptr<Triangle> &triangle)
{
    // A missing triangle is written with the values of a new one, so the
    // record count of a list still matches.
    static const Triangle blank;
    const Triangle &t = triangle ? *triangle : blank;
    stream << t.id << t.vertexIds[0] << t.vertexIds[1] << t.vertexIds[2];
    stream << static_cast<const cv::Mat &>(t.costMat);
    stream << t.cost;
    return stream;
}

QDataStream &operator>>(QDataStream &stream, std::shared_ptr<Triangle> &triangle)
{
    // An existing triangle is overwritten in place, so other holders of the pointer see the new
    // values, and its corners and links stay.
    if (!triangle)
        triangle = std::make_shared<Triangle>();
    Triangle &t = *triangle;
    stream >> t.id >> t.vertexIds[0] >> t.vertexIds[1] >> t.vertexIds[2];
    cv::Mat cost;
    stream >> cost;
    t.costMat = cost.empty() ? cv::Mat_<double>() : cv::Mat_<double>(cost);
    stream >> t.cost;
    return stream;
}
