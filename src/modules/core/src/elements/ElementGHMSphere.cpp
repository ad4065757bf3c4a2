#include "elements/ElementGHMSphere.h"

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

ElementGHMSphere::ElementGHMSphere()
{
    setName(QStringLiteral("Sphere"));
    v = zeros(3, 1);
    Czz = eye(3);
    cg = zeros(1, 1);
    JA = zeros(1, 3);
    JB = zeros(1, 3);
    Wgg = zeros(1, 1);
}

void ElementGHMSphere::computeMisclosure(cv::Mat_<double> X)
{
    const Mat l = corrected();
    JA = zeros(1, 3);
    JB = zeros(1, 3);
    double g = -Radius * Radius;
    for (int i = 0; i < 3; ++i) {
        JA(0, i) = 2.0 * X(i) - 2.0 * l(i);
        JB(0, i) = -JA(0, i);
        g += (l(i) - X(i)) * (l(i) - X(i));
    }
    cg = (Mat(1, 1) << -g);
    cg = cg + JB * v;
}

void ElementGHMSphere::computeCorrections(cv::Mat_<double> dX)
{
    if (!isEnabled()) {
        return;
    }
    const Mat s = (JA * block(dX, 0, 3) - cg) * Wgg(0, 0);
    v = -JB.t() * s;
}
