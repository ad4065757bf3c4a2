#include "curves/Curve.h"

#include "defs/Constants.h"
#include "matrix/MatPrint.h"

#include <QDebug>

#include <algorithm>

Curve::~Curve() = default;

void Curve::print(bool)
{
    const int kind = getType();
    const QString name = qvdefs::CurveTypeNames.value(kind, QString::number(kind));
    qDebug() << "CurveType: " << name;
    for (int i = 0; i < controlPoints.size(); ++i)
        qDebug() << i << " Control2D: " << cv::Mat(controlPoints[i].t());
}

void Curve::clone(std::shared_ptr<Curve> target)
{
    if (!target || getType() != target->getType()) {
        qWarning() << "Curve::clone" << static_cast<const void *>(target.get()) << " Can not Clone Curve";
        return;
    }
    QList<cv::Mat> copies;
    copies.reserve(controlPoints.size());
    for (const cv::Mat &p : controlPoints)
        copies.append(p.clone());
    target->setControlPoints(copies);
    target->setType(getType());
    target->setBegin(begin);
    target->setEnd(end);
}

int Curve::getType()
{
    return type;
}

void Curve::setType(int kind)
{
    type = kind;
}

QList<cv::Mat> Curve::getControlPoints()
{
    return controlPoints;
}

void Curve::setControlPoints(QList<cv::Mat> points)
{
    controlPoints = points;
}

double Curve::getBegin()
{
    return begin;
}

void Curve::setBegin(double value)
{
    begin = value;
}

double Curve::getEnd()
{
    return end;
}

void Curve::setEnd(double value)
{
    end = value;
}

std::shared_ptr<Curve> Curve::changeType(int kind)
{
    if (kind == type)
        return weak_from_this().lock();
    std::shared_ptr<Curve> result = create(kind);
    if (!result) {
        qWarning() << "Curve::changeType" << "Can Not create this type of curve: " << kind;
        return result;
    }
    QList<cv::Mat> points;
    // A cubic Bezier spline hands over its knots only (every third point).
    const int stride = getType() == 1 ? 3 : 1;
    for (int i = 0; i < controlPoints.size(); i += stride)
        points.append(controlPoints[i].clone());
    result->setControlPoints(points);
    result->updateCurve();
    return result;
}

void Curve::reverse()
{
    QList<cv::Mat> points = controlPoints;
    std::reverse(points.begin(), points.end());
    setControlPoints(points);
}
