/*
 * Ties three consecutive parameters directly to an observed point. The Jacobians are constant and
 * set once in the constructor, so computeMisclosure renews just cg and Wgg, and computeCorrections
 * needs that cg.
 */
#include "elements/ElementGHMPoint.h"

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

ElementGHMPoint::ElementGHMPoint()
{
    setName(QStringLiteral("Point3D"));
    z = zeros(3, 1);
    v = zeros(3, 1);
    Czz = eye(3);
    cg = zeros(3, 1);
    JA = eye(3);
    JB = -eye(3);
}

void ElementGHMPoint::computeMisclosure(cv::Mat_<double> X)
{
    const Mat l = corrected();
    cg = zeros(3, 1);
    for (int i = 0; i < 3; ++i) {
        cg(i) = l(i) - X(Sub + i) - v(i);
    }
    // With JB = -I the product JB * Czz * JB^T is Czz itself, so its inverse is the weight.
    Wgg = inverse(Czz);
}

void ElementGHMPoint::computeCorrections(cv::Mat_<double> dX)
{
    if (!isEnabled()) {
        return;
    }
    // With z = 2.0 and X = 1.9, cg is 0.1; a step of 0.04 gives v = -0.06, so z + v = 1.94 equals
    // the new parameter.
    v = block(dX, Sub, 3) - cg;
}

void ElementGHMPoint::extractParameterCovariance(cv::Mat &Cxx)
{
    cv::Mat out(3, 3, CV_64F, cv::Scalar(0));
    copyBlock(Cxx, Sub, Sub, 3, 3, 0, 0, out);
    Cpp = out;
}

void ElementGHMPoint::print(bool full)
{
    ElementGHMBase::print(full);
    qDebug().nospace().noquote() << "z+v : " << cv::Mat(corrected());
    qDebug().nospace().noquote() << "Sub: " << Sub;
}
