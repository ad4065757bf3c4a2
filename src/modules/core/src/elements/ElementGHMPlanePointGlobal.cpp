/*
 * Links two scan poses by moving a point of one scan into the frame of the other and measuring it
 * against the plane there. computeMisclosure gets its derivatives from central differences and
 * needs Plane to be set to four values first.
 */
#include "elements/ElementGHMPlanePointGlobal.h"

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

ElementGHMPlanePointGlobal::ElementGHMPlanePointGlobal()
{
    setName(QStringLiteral("PlanePointGlobal"));
    z = zeros(3, 1);
    v = zeros(3, 1);
    Czz = eye(3);
    cg = zeros(1, 1);
}

void ElementGHMPlanePointGlobal::computeMisclosure(cv::Mat_<double> X)
{
    Mat pA = block(X, 0, 6);
    Mat pB = block(X, 6, 6);
    const Mat l = corrected();
    Mat q = (Mat(4, 1) << l(0), l(1), l(2), 1.0);
    const Mat MA = motionOf(pA);
    const Mat MBinv = cv::getInverseMotion(motionOf(pB), false);
    // This row maps a homogeneous point of scan A straight to its plane value. It is fixed at the
    // unstepped poses, so the point derivatives below can reuse it.
    const Mat row = Plane.reshape(1, 1) * MBinv * MA;
    JA = zeros(1, 12);
    for (int k = 0; k < 6; ++k) {
        const double h = poseStep(k, 0.01, 0.0001);
        // The motion is rebuilt inside the lambda so that it follows the step in pA(k), while the
        // other pose stays fixed.
        const Mat a = centralDifference(pA(k), h, [&] { return Mat(Plane.reshape(1, 1) * MBinv * motionOf(pA) * q); });
        JA(0, k) = a(0);
        const Mat mq = MA * q;
        const Mat b = centralDifference(pB(k), h, [&] {
            return Mat(Plane.reshape(1, 1) * cv::getInverseMotion(motionOf(pB), false) * mq);
        });
        JA(0, 6 + k) = b(0);
    }
    JB = zeros(1, 3);
    for (int k = 0; k < 3; ++k) {
        // Just the first three entries of q are stepped; the fourth has to stay 1 for the
        // translation to apply in full.
        const Mat d = centralDifference(q(k), 0.01, [&] { return Mat(row * q); });
        JB(0, k) = d(0);
    }
    cg = row * q;
    cg = -cg + JB * v;
}

void ElementGHMPlanePointGlobal::print(bool full)
{
    ElementGHMBase::print(full);
    qDebug().nospace().noquote() << "Plane: " << cv::Mat(Plane);
}
