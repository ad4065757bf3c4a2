#include "elements/ElementGHMPlaneH.h"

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

ElementGHMPlaneH::ElementGHMPlaneH()
{
    setName(QStringLiteral("ghm_ElementPlaneH"));
    z = zeros(3, 1);
    v = zeros(3, 1);
    Czz = eye(3);
    cg = zeros(1, 1);
    JA = zeros(1, 4);
    JB = zeros(1, 3);
    Wgg = zeros(1, 1);
}

void ElementGHMPlaneH::computeMisclosure(cv::Mat_<double> X)
{
    if (!isEnabled()) {
        return;
    }
    const Mat l = corrected();
    const double a = X(0), b = X(1), c = X(2), d = X(3);
    JA = (Mat(1, 4) << l(0), l(1), l(2), 1.0);
    JB = (Mat(1, 3) << a, b, c);
    cg = (Mat(1, 1) << (a * v(0) + b * v(1) + c * v(2)) - (a * l(0) + b * l(1) + c * l(2) + d));
    Wgg = (Mat(1, 1) << 1.0 / (a * a * Czz(0, 0) + b * b * Czz(1, 1) + c * c * Czz(2, 2)));
}

void ElementGHMPlaneH::computeCorrections(cv::Mat_<double> dX)
{
    if (!isEnabled()) {
        return;
    }
    const Mat sm = (JA * block(dX, 0, 4) - cg) * Wgg(0, 0);
    const double s = sm(0);
    v = zeros(3, 1);
    for (int i = 0; i < 3; ++i) {
        v(i) = -Czz(i, i) * JB(0, i) * s;
    }
}

void ElementGHMPlaneH::print(bool full)
{
    ElementGHMBase::print(full);
    qDebug().nospace().noquote() << "z+v : " << cv::Mat(corrected());
    cv::printMatrix(JA, QStringLiteral("JacA"), 6);
    cv::printMatrix(JB, QStringLiteral("JacB"), 6);
    cv::printMatrix(cg, QStringLiteral("cg"), 6);
}
