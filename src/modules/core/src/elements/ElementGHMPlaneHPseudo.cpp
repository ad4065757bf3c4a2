/*
 * Keeps a plane's normal near unit length through one tightly weighted pseudo-observation.
 * computeMisclosure linearises the condition at the current parameters; computeCorrections then
 * reuses that JA, JB, cg and Wgg, so it has to run after it, with the step dX that belongs to this
 * linearisation.
 */
#include "elements/ElementGHMPlaneHPseudo.h"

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

ElementGHMPlaneHPseudo::ElementGHMPlaneHPseudo()
{
    setName(QStringLiteral("ghm_ElementPlaneHPseudo"));
    z = Mat::ones(1, 1);
    v = zeros(1, 1);
    Czz = (Mat(1, 1) << 1e-4 * 1e-4);
    cg = zeros(1, 1);
    JA = zeros(1, 4);
    JB = zeros(1, 1);
    Wgg = zeros(1, 1);
}

void ElementGHMPlaneHPseudo::computeMisclosure(cv::Mat_<double> X)
{
    if (!isEnabled()) {
        return;
    }
    const Mat l = corrected();
    const double a = X(0), b = X(1), c = X(2);
    JA = (Mat(1, 4) << 2.0 * a, 2.0 * b, 2.0 * c, 0.0);
    JB = (Mat(1, 1) << -1.0);
    // This is -g + JB * v with JB = -1. For a normal (0, 0, 1.1), z = 1 and v = 0 it gives -(1.21
    // - 1) = -0.21.
    cg = (Mat(1, 1) << -(a * a + b * b + c * c - l(0)) - v(0));
    Wgg = (Mat(1, 1) << 1.0 / Czz(0, 0));
}

void ElementGHMPlaneHPseudo::computeCorrections(cv::Mat_<double> dX)
{
    if (!isEnabled()) {
        return;
    }
    const Mat s = (JA * block(dX, 0, 4) - cg) * Wgg(0, 0);
    v = (Mat(1, 1) << -Czz(0, 0) * JB(0, 0) * s(0));
}
