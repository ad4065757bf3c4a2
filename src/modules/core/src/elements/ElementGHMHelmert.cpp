#include "elements/ElementGHMHelmert.h"

#include "elements/ElementFeature.h"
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

ElementGHMHelmert::ElementGHMHelmert()
{
    setName(QStringLiteral("Helmert"));
    z = zeros(3, 1);
    v = zeros(3, 1);
    Czz = eye(3);
    cg = zeros(3, 1);
    JA = zeros(3, 9);
    JB = zeros(3, 3);
}

void ElementGHMHelmert::computeMisclosure(cv::Mat_<double> X)
{
    const Mat l = corrected();
    const Mat pose = block(X, Sub, 6);
    const Mat M = motionOf(pose);
    JB = M(cv::Rect(0, 0, 3, 3)).clone();
    JA = zeros(3, 9);
    const Mat Dl = rotationDerivativeTimes(pose, l);
    for (int i = 0; i < 3; ++i) {
        JA(i, i) = 1.0;
        JA(i, 6 + i) = -1.0;
        for (int k = 0; k < 3; ++k) {
            JA(i, 3 + k) = Dl(i, k);
        }
    }
    cg = zeros(3, 1);
    for (int i = 0; i < 3; ++i) {
        double s = M(i, 3) - X(SubX + i);
        for (int j = 0; j < 3; ++j) {
            s += M(i, j) * l(j);
        }
        cg(i) = s;
    }
    cg = -cg + JB * v;
    Wgg = inverse(Mat(JB * Czz * JB.t()));
}

void ElementGHMHelmert::computeCorrections(cv::Mat_<double> dX)
{
    if (!isEnabled()) {
        return;
    }
    Mat step;
    cv::vconcat(block(dX, Sub, 6), block(dX, SubX, 3), step);
    v = -Czz * JB.t() * Wgg * (JA * step - cg);
}

void ElementGHMHelmert::extractParameterCovariance(cv::Mat &Cxx)
{
    cv::Mat out(9, 9, CV_64F, cv::Scalar(0));
    copyBlock(Cxx, Sub, Sub, 6, 6, 0, 0, out);
    copyBlock(Cxx, Sub, SubX, 6, 3, 0, 6, out);
    copyBlock(Cxx, SubX, Sub, 3, 6, 6, 0, out);
    copyBlock(Cxx, SubX, SubX, 3, 3, 6, 6, out);
    Cpp = out;
}

void ElementGHMHelmert::print(bool full)
{
    ElementGHMBase::print(full);
    qDebug().nospace().noquote() << "z+v : " << cv::Mat(corrected());
    qDebug().nospace().noquote() << "Sub : " << Sub;
    qDebug().nospace().noquote() << "SubX: " << SubX;
}
