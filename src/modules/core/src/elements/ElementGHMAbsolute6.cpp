#include "elements/ElementGHMAbsolute6.h"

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

ElementGHMAbsolute6::ElementGHMAbsolute6()
{
    setName(QStringLiteral("Absolute6"));
    z = zeros(6, 1);
    v = zeros(6, 1);
    const double angle = (M_PI / 4.0) * (M_PI / 4.0);
    Czz = zeros(6, 6);
    for (int i = 0; i < 6; ++i) {
        Czz(i, i) = i < 3 ? 1e6 : angle;
    }
    cg = zeros(6, 1);
    JA = eye(6);
    JB = -eye(6);
}

void ElementGHMAbsolute6::computeMisclosure(cv::Mat_<double> X)
{
    cg = block(X, Sub, 6) - corrected();
    cg = -cg - v;
    if (Wgg.empty()) {
        Wgg = inverse(Czz);
    }
}

void ElementGHMAbsolute6::computeCorrections(cv::Mat_<double> dX)
{
    if (!isEnabled()) {
        return;
    }
    v = block(dX, Sub, 6) - cg;
}

void ElementGHMAbsolute6::print(bool full)
{
    ElementGHMBase::print(full);
    qDebug().nospace().noquote() << "SubP0: " << Sub;
    qDebug().nospace().noquote() << "z+v : " << cv::Mat(corrected());
    qDebug().nospace().noquote() << cv::CovDiagonal(Czz);
}
