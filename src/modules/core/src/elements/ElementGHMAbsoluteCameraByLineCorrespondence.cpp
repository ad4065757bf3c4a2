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
    Mat projection = zeros(3, 4);
    eye(3).copyTo(projection.colRange(0, 3));
    const Mat S = CameraMatrix * projection * motionOf(pose);
    const Mat X1 = (Mat(4, 1) << l(0), l(1), l(2), 1.0);
    const Mat X2 = (Mat(4, 1) << l(3), l(4), l(5), 1.0);
    const cv::Vec3d q1(l(6), l(7), 1.0);
    const cv::Vec3d q2(l(8), l(9), 1.0);
    const cv::Vec3d lambda = q1.cross(q2);
    const Mat line = (Mat(3, 1) << lambda[0], lambda[1], lambda[2]);
    Mat g(2, 1);
    g(0) = Mat(S * X1).dot(line);
    g(1) = Mat(S * X2).dot(line);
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
