#include "elements/ElementGHMHelmert7.h"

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

ElementGHMHelmert7::ElementGHMHelmert7()
{
    setName(QStringLiteral("Helmert7"));
}

void ElementGHMHelmert7::computeMisclosure(cv::Mat_<double> X)
{
    const Mat pose = X.total() == 7 ? block(X, 0, 7) : block(X, Sub, 7);
    const double s = pose(6);
    const Mat M(cv::Pose2Motion(pose, true));
    const Mat l = corrected();
    const Mat ls = l.rowRange(0, 3).clone();
    JB = zeros(3, 6);
    JA = zeros(3, 7);
    const Mat Dl = rotationDerivativeTimes(pose, ls);
    for (int i = 0; i < 3; ++i) {
        double rotated = 0.0;
        for (int j = 0; j < 3; ++j) {
            JB(i, j) = M(i, j);
            rotated += M(i, j) * l(j);
        }
        JB(i, 3 + i) = -1.0;
        JA(i, i) = 1.0;
        for (int k = 0; k < 3; ++k) {
            JA(i, 3 + k) = s * Dl(i, k);
        }
        JA(i, 6) = rotated / s;
    }
    cg = zeros(3, 1);
    for (int i = 0; i < 3; ++i) {
        cg(i) = M(i, 3) + s * JA(i, 6) - l(3 + i);
    }
    cg = -cg + JB * v;
}

void ElementGHMHelmert7::computeCorrections(cv::Mat_<double> dX)
{
    if (!isEnabled()) {
        return;
    }
    const Mat step = dX.total() == 7 ? block(dX, 0, 7) : block(dX, Sub, 7);
    v = -Czz * JB.t() * Wgg * (JA * step - cg);
}
