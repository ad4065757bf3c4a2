/*
 * Measures a scan point, moved by its pose, against a global plane and linearises that by central
 * differences. Plane must hold four values before computeMisclosure runs, since it is reshaped to
 * a row and multiplied with a 4 x 4 motion.
 */
#include "elements/ElementGHMPlanePointLocal.h"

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

ElementGHMPlanePointLocal::ElementGHMPlanePointLocal()
{
    setName(QStringLiteral("PlanePointLocal"));
    z = zeros(3, 1);
    v = zeros(3, 1);
    Czz = eye(3);
}

void ElementGHMPlanePointLocal::computeMisclosure(cv::Mat_<double> X)
{
    const Mat l = corrected();
    Mat q = (Mat(4, 1) << l(0), l(1), l(2), 1.0);
    const Mat row = Plane.reshape(1, 1) * motionOf(block(X, 0, 6));
    JA = zeros(1, 6);
    for (int k = 0; k < 6; ++k) {
        const double h = poseStep(k, 0.001, 0.00001);
        // The lambda reads X itself, so X(k) is stepped in place. X shares its data with the
        // caller's matrix, and each further column relies on the earlier entries being back at
        // their start values.
        const Mat d =
            centralDifference(X(k), h, [&] { return Mat(Plane.reshape(1, 1) * motionOf(block(X, 0, 6)) * q); });
        JA(0, k) = d(0);
    }
    JB = zeros(1, 3);
    for (int k = 0; k < 3; ++k) {
        const Mat d = centralDifference(q(k), 0.001, [&] { return Mat(row * q); });
        JB(0, k) = d(0);
    }
    cg = row * q;
    // The value at z + v is negated and JB * v added, which refers the condition to the
    // uncorrected observation.
    cg = -cg + JB * v;
}

void ElementGHMPlanePointLocal::print(bool full)
{
    ElementGHMBase::print(full);
    qDebug().nospace().noquote() << "Plane: " << cv::Mat(Plane);
}
