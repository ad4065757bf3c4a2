#include "elements/ElementGHMInclinometer.h"

#include "elements/GHMConditionHelpers.h"
#include "geometry/Motions.h"
#include "geometry/PoseCovariance.h"
#include "geometry/Poses.h"
#include "matrix/MatLinAlg.h"
#include "matrix/MatPrint.h"

#include <QDebug>

#include <algorithm>
#include <array>
#include <cmath>

using namespace ghm;

ElementGHMInclinometer::ElementGHMInclinometer()
{
    setName(QStringLiteral("Inclinometer"));
    z = zeros(2, 1);
    v = zeros(2, 1);
    const double angle = (M_PI / 4.0) * (M_PI / 4.0);
    Czz = Mat(eye(2) * angle);
    cg = zeros(2, 1);
    JA = eye(2);
    JB = -eye(2);
}

void ElementGHMInclinometer::computeMisclosure(cv::Mat_<double> X)
{
    const Mat l = corrected();
    cg = zeros(2, 1);
    for (int i = 0; i < 2; ++i) {
        cg(i) = X(Sub + i) - l(i);
    }
    cg = -cg - v;
}

void ElementGHMInclinometer::computeCorrections(cv::Mat_<double> dX)
{
    if (!isEnabled()) {
        return;
    }
    v = block(dX, Sub, 2) - cg;
}

void ElementGHMInclinometer::print(bool full)
{
    ElementGHMBase::print(full);
    qDebug().nospace().noquote() << "SubP0: " << Sub;
    qDebug().nospace().noquote() << "z+v : " << cv::Mat(corrected());
    qDebug().nospace().noquote() << cv::CovDiagonal(Czz);
}
