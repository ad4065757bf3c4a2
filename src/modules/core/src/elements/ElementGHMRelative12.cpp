/*
 * Compares an observed relative pose with the one that follows from two scan poses in the
 * parameter vector. The pose blocks may lie anywhere in that vector, but JA, the step and Cpp all
 * keep one local order: the pose at Sub first, the pose at SubS1 second. computeCorrections uses
 * the JA and cg of the preceding computeMisclosure.
 */
#include "elements/ElementGHMRelative12.h"

#include "elements/ElementScan.h"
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

ElementGHMRelative12::ElementGHMRelative12()
{
    setName(QStringLiteral("Relative12"));
    z = zeros(6, 1);
    v = zeros(6, 1);
    Czz = eye(6);
    cg = zeros(6, 1);
}

void ElementGHMRelative12::computeMisclosure(cv::Mat_<double> X)
{
    const Mat l = corrected();
    Mat pA = block(X, Sub, 6);
    Mat pB = block(X, SubS1, 6);
    const Mat MA = motionOf(pA);
    const Mat MBinv = cv::getInverseMotion(motionOf(pB), false);
    JA = zeros(6, 12);
    for (int k = 0; k < 6; ++k) {
        const double h = poseStep(k, 0.01, 0.0001);
        // Each column is the change of the whole six-value condition for one pose parameter, with
        // the observation l and the other pose held fixed.
        const Mat a = centralDifference(pA(k), h, [&] { return Mat(l - poseOf(Mat(MBinv * motionOf(pA)))); });
        // JA.col(k) is a view of matching size and type, so copyTo writes into JA itself.
        a.copyTo(JA.col(k));
        const Mat b = centralDifference(pB(k), h, [&] {
            return Mat(l - poseOf(Mat(cv::getInverseMotion(motionOf(pB), false) * MA)));
        });
        b.copyTo(JA.col(6 + k));
    }
    JB = eye(6);
    cg = l - poseOf(Mat(MBinv * MA));
    cg = -cg + JB * v;
}

void ElementGHMRelative12::computeCorrections(cv::Mat_<double> dX)
{
    if (!isEnabled()) {
        return;
    }
    Mat step;
    // The step is gathered in the column order of JA. With Sub = 12 and SubS1 = 0, rows 0 to 5
    // come from dX(12..17) and rows 6 to 11 from dX(0..5).
    cv::vconcat(block(dX, Sub, 6), block(dX, SubS1, 6), step);
    v = -Czz * JB.t() * Wgg * (JA * step - cg);
}

void ElementGHMRelative12::extractParameterCovariance(cv::Mat &Cxx)
{
    // The two off-diagonal blocks keep the correlation between the poses; copying the diagonal
    // blocks alone would lose it.
    cv::Mat out(12, 12, CV_64F, cv::Scalar(0));
    copyBlock(Cxx, Sub, Sub, 6, 6, 0, 0, out);
    copyBlock(Cxx, Sub, SubS1, 6, 6, 0, 6, out);
    copyBlock(Cxx, SubS1, Sub, 6, 6, 6, 0, out);
    copyBlock(Cxx, SubS1, SubS1, 6, 6, 6, 6, out);
    Cpp = out;
}

void ElementGHMRelative12::print(bool full)
{
    ElementGHMBase::print(full);
    // A group without its scans prints -1 for them.
    qDebug().nospace().noquote() << "Scan Ref: " << (ScanRef ? ScanRef->getScanID() : -1);
    qDebug().nospace().noquote() << "Scan Tar: " << (ScanTar ? ScanTar->getScanID() : -1);
    qDebug().nospace().noquote() << "Sub S0: " << Sub;
    qDebug().nospace().noquote() << "Sub S1: " << SubS1;
    qDebug().nospace().noquote() << "z+v : " << cv::Mat(corrected());
}
