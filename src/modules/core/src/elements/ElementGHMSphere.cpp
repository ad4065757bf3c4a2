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

namespace {

// A matrix of the given shape that this group alone holds, so that it can be
// written in place: the fit of a sphere evaluates thousands of these groups
// in every iteration, and a fresh allocation for each tiny matrix would cost
// more than the arithmetic. A matrix shared with a copy of the group is
// made anew.
void ownMatrix(Mat &m, int rows, int cols)
{
    if (m.rows != rows || m.cols != cols || !m.isContinuous() || !m.u || m.u->refcount != 1) {
        m = zeros(rows, cols);
    }
}

} // namespace

void ElementGHMSphere::computeMisclosure(cv::Mat_<double> X)
{
    const bool hasV = !v.empty() && v.size() == z.size();
    ownMatrix(JA, 1, 3);
    ownMatrix(JB, 1, 3);
    ownMatrix(cg, 1, 1);
    double g = -Radius * Radius;
    double jbv = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double l = z(i) + (hasV ? v(i) : 0.0);
        JA(0, i) = 2.0 * X(i) - 2.0 * l;
        JB(0, i) = -JA(0, i);
        g += (l - X(i)) * (l - X(i));
        jbv += hasV ? JB(0, i) * v(i) : 0.0;
    }
    cg(0, 0) = -g + jbv;
}

void ElementGHMSphere::computeCorrections(cv::Mat_<double> dX)
{
    if (!isEnabled()) {
        return;
    }
    const double s = (JA(0, 0) * dX(0) + JA(0, 1) * dX(1) + JA(0, 2) * dX(2) - cg(0, 0)) * Wgg(0, 0);
    ownMatrix(v, 3, 1);
    for (int i = 0; i < 3; ++i) {
        v(i) = -JB(0, i) * s;
    }
}
