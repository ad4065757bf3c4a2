#include "elements/ElementGHMHelmertRef.h"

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

ElementGHMHelmertRef::ElementGHMHelmertRef()
{
    setName(QStringLiteral("Helmert"));
    z = zeros(6, 1);
    v = zeros(6, 1);
    Czz = eye(6);
    cg = zeros(3, 1);
}

void ElementGHMHelmertRef::computeMisclosure(cv::Mat_<double> X)
{
    const Mat pose = X.total() == 6 ? block(X, 0, 6) : block(X, Sub, 6);
    const Mat M = motionOf(pose);
    const Mat l = corrected();
    const Mat ls = l.rowRange(0, 3).clone();
    JB = zeros(3, 6);
    JA = zeros(3, 6);
    const Mat Dl = rotationDerivativeTimes(pose, ls);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            JB(i, j) = M(i, j);
        }
        JB(i, 3 + i) = -1.0;
        JA(i, i) = 1.0;
        for (int k = 0; k < 3; ++k) {
            JA(i, 3 + k) = Dl(i, k);
        }
    }
    cg = zeros(3, 1);
    for (int i = 0; i < 3; ++i) {
        double s = M(i, 3) - l(3 + i);
        for (int j = 0; j < 3; ++j) {
            s += M(i, j) * l(j);
        }
        cg(i) = s;
    }
    cg = -cg + JB * v;
}

void ElementGHMHelmertRef::computeCorrections(cv::Mat_<double> dX)
{
    if (!isEnabled()) {
        return;
    }
    const Mat step = dX.total() == 6 ? block(dX, 0, 6) : block(dX, Sub, 6);
    v = -Czz * JB.t() * Wgg * (JA * step - cg);
}

void ElementGHMHelmertRef::print(bool full)
{
    ElementGHMBase::print(full);
    qDebug().nospace().noquote() << "Sub: " << Sub;
    qDebug().nospace().noquote() << "z+v : " << cv::Mat(corrected());
}
