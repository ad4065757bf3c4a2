#include "elements/ElementGHMAbsoluteCameraByLineCorrespondence.h"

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

ElementGHMAbsoluteCameraByLineCorrespondence::ElementGHMAbsoluteCameraByLineCorrespondence()
{
    setName(QStringLiteral("ghm_ElementGHMAbsoluteCameraByLineCorrespondence"));
    z = Mat::ones(10, 1);
    v = zeros(10, 1);
    Czz = eye(10);
    cg = zeros(2, 1);
    JA = zeros(2, 6);
    JB = zeros(2, 10);
}

cv::Mat_<double> ElementGHMAbsoluteCameraByLineCorrespondence::conditions(const cv::Mat_<double> &pose,
                                                                          const cv::Mat_<double> &l) const
{
    // Scalar loops, so that a value a condition does not read cannot move
    // it by rounding: each condition involves one 3-D point only.
    const Mat M = motionOf(pose);
    double S[3][4];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k) {
                s += CameraMatrix(r, k) * M(k, c);
            }
            S[r][c] = s;
        }
    }
    const double q1[3] = {l(6), l(7), 1.0};
    const double q2[3] = {l(8), l(9), 1.0};
    const double lambda[3] = {q1[1] * q2[2] - q1[2] * q2[1], q1[2] * q2[0] - q1[0] * q2[2],
                              q1[0] * q2[1] - q1[1] * q2[0]};
    Mat g(2, 1);
    for (int point = 0; point < 2; ++point) {
        const double X[4] = {l(3 * point), l(3 * point + 1), l(3 * point + 2), 1.0};
        double value = 0.0;
        for (int r = 0; r < 3; ++r) {
            double projected = 0.0;
            for (int c = 0; c < 4; ++c) {
                projected += S[r][c] * X[c];
            }
            value += projected * lambda[r];
        }
        g(point) = value;
    }
    return g;
}

void ElementGHMAbsoluteCameraByLineCorrespondence::computeMisclosure(cv::Mat_<double> X)
{
    Mat l = corrected();
    Mat w = X.clone().reshape(1, static_cast<int>(X.total()));
    JA = zeros(2, 6);
    for (int k = 0; k < 6; ++k) {
        const Mat d = centralDifference(w(k), poseStep(k, 0.01, 0.0001), [&] { return conditions(w, l); });
        d.copyTo(JA.col(k));
    }
    JB = zeros(2, 10);
    for (int k = 0; k < 10; ++k) {
        const Mat d = centralDifference(l(k), 0.0001, [&] { return conditions(w, l); });
        d.copyTo(JB.col(k));
    }
    cg = -conditions(w, l) + JB * v;
    Wgg = inverse(Mat(JB * Czz * JB.t()));
}

void ElementGHMAbsoluteCameraByLineCorrespondence::print(bool full)
{
    ElementGHMBase::print(full);
    qDebug().nospace().noquote() << "z+v : " << cv::Mat(corrected());
    cv::printMatrix(JA, QStringLiteral("JacA"), 6);
    cv::printMatrix(JB, QStringLiteral("JacB"), 6);
    cv::printMatrix(cg, QStringLiteral("cg"), 6);
}
