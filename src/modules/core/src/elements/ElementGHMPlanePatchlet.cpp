/*
 * Ties a plane to one measured point and one measured direction through four conditions on five
 * observations. computeMisclosure evaluates the conditions and their analytic derivatives at z +
 * v, and print shows the matrices left by its last run.
 */
#include "elements/ElementGHMPlanePatchlet.h"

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

ElementGHMPlanePatchlet::ElementGHMPlanePatchlet()
{
    setName(QStringLiteral("ghm_ElementPlanePatchlet"));
    z = zeros(5, 1);
    v = zeros(5, 1);
    Czz = eye(5);
    cg = zeros(4, 1);
    JA = zeros(4, 4);
    JB = zeros(4, 5);
    Wgg = zeros(4, 4);
}

void ElementGHMPlanePatchlet::computeMisclosure(cv::Mat_<double> X)
{
    const Mat l = corrected();
    const double a = X(0), b = X(1), c = X(2), d = X(3);
    const double ct = std::cos(l(3)), st = std::sin(l(3));
    const double cp = std::cos(l(4)), sp = std::sin(l(4));
    JA = zeros(4, 4);
    JA(0, 0) = l(0);
    JA(0, 1) = l(1);
    JA(0, 2) = l(2);
    JA(0, 3) = 1.0;
    JA(1, 0) = 1.0;
    JA(2, 1) = 1.0;
    JA(3, 2) = 1.0;
    JB = zeros(4, 5);
    JB(0, 0) = a;
    JB(0, 1) = b;
    JB(0, 2) = c;
    // Rows 1 to 3 hold the derivatives of minus the unit normal by azimuth (column 3) and polar
    // angle (column 4). The last row has no azimuth entry because the z component depends on the
    // polar angle alone.
    JB(1, 3) = st * sp;
    JB(1, 4) = -ct * cp;
    JB(2, 3) = -ct * sp;
    JB(2, 4) = -st * cp;
    JB(3, 4) = sp;
    // Azimuth 0 and polar angle pi/2 give the normal (1, 0, 0), so a plane with a = 1, b = c = 0
    // leaves the last three conditions at zero.
    const double g[4] = {a * l(0) + b * l(1) + c * l(2) + d, a - ct * sp, b - st * sp, c - cp};
    const Mat jbv = JB * v;
    cg = zeros(4, 1);
    for (int r = 0; r < 4; ++r) {
        // g was taken at z + v, so adding JB * v refers the linearised condition back to the raw
        // observation z.
        cg(r) = jbv(r) - g[r];
    }
    Wgg = inverse(Mat(JB * Czz * JB.t()));
}

void ElementGHMPlanePatchlet::print(bool full)
{
    ElementGHMBase::print(full);
    qDebug().nospace().noquote() << "z+v : " << cv::Mat(corrected());
    cv::printMatrix(JA, QStringLiteral("JacA"), 6);
    cv::printMatrix(JB, QStringLiteral("JacB"), 6);
    cv::printMatrix(cg, QStringLiteral("cg"), 6);
}
