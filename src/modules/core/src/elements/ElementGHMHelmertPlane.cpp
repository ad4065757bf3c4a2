#include "elements/ElementGHMHelmertPlane.h"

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

ElementGHMHelmertPlane::ElementGHMHelmertPlane()
{
    setName(QStringLiteral("HelmertPlane"));
    z = zeros(4, 1);
    Czz = eye(4);
}

cv::Mat_<double> ElementGHMHelmertPlane::joinMatrix(const cv::Mat_<double> &X)
{
    const double x0 = X(0), x1 = X(1), x2 = X(2), x3 = X(3);
    return (Mat(6, 4) << 0, -x2, x1, 0, x2, 0, -x0, 0, -x1, x0, 0, 0, x3, 0, 0, -x0, 0, x3, 0, -x1, 0, 0, x3, -x2);
}

cv::Mat_<double> ElementGHMHelmertPlane::conditions(const cv::Mat_<double> &pose, const cv::Mat_<double> &planeGlobal,
                                                     const cv::Mat_<double> &planeLocal) const
{
    const Mat T = cv::getInverseMotion(motionOf(pose), false).t();
    const Mat f = joinMatrix(planeGlobal) * T * planeLocal;
    Mat g(3, 1);
    for (int i = 0; i < 3; ++i) {
        g(i) = f(RowSel[i]);
    }
    return g;
}

void ElementGHMHelmertPlane::initialiseEstimates(const cv::Mat_<double> &planeGlobal)
{
    PlaneGlobal = planeGlobal.clone().reshape(1, 4);
    NullGlobal.release();
    NullLocal.release();
    updateEstimates(zeros(SubX + 3, 1));
}

void ElementGHMHelmertPlane::updateEstimates(const cv::Mat_<double> &dX)
{
    const Mat dx = block(dX, SubX, 3);
    if (!NullGlobal.empty()) {
        PlaneGlobal = PlaneGlobal + NullGlobal.t() * dx;
    }
    PlaneGlobal = PlaneGlobal / cv::norm(PlaneGlobal);
    NullGlobal = Mat(cv::nullSpace(PlaneGlobal));
    if (!NullLocal.empty() && !v.empty()) {
        PlaneLocal = z + NullLocal.t() * v;
    } else {
        PlaneLocal = z.clone();
    }
    NullLocal = Mat(cv::nullSpace(PlaneLocal));
}

void ElementGHMHelmertPlane::computeMisclosure(cv::Mat_<double> X)
{
    if (PlaneGlobal.total() != 4 || PlaneLocal.total() != 4 || NullGlobal.empty() || NullLocal.empty()) {
        qDebug().noquote() << "ElementGHMHelmertPlane::computeMisclosure: plane estimates not initialised, nothing "
                              "computed";
        return;
    }
    Mat pose = block(X, Sub, 6);
    if (RowSel[0] < 0) {
        const Mat P = joinMatrix(PlaneGlobal);
        double norms[6];
        for (int r = 0; r < 6; ++r) {
            norms[r] = P.row(r).dot(P.row(r));
        }
        // Ascending by norm, stable: among equal norms the higher index
        // counts as larger.
        auto order = [&norms](int first) {
            int idx[3] = {first, first + 1, first + 2};
            for (int i = 1; i < 3; ++i) {
                for (int j = i; j > 0 && norms[idx[j]] < norms[idx[j - 1]]; --j) {
                    std::swap(idx[j], idx[j - 1]);
                }
            }
            return std::array<int, 3>{idx[0], idx[1], idx[2]};
        };
        const auto a = order(0);
        const auto b = order(3);
        RowSel[0] = a[1];
        RowSel[1] = a[2];
        RowSel[2] = b[2];
    }
    JA = zeros(3, 9);
    for (int k = 0; k < 6; ++k) {
        const Mat column = centralDifference(pose(k), poseStep(k, 0.001, 0.01),
                                             [&] { return conditions(pose, PlaneGlobal, PlaneLocal); });
        column.copyTo(JA.col(k));
    }
    Mat G(3, 4);
    for (int k = 0; k < 4; ++k) {
        const Mat column =
            centralDifference(PlaneGlobal(k), 0.001, [&] { return conditions(pose, PlaneGlobal, PlaneLocal); });
        column.copyTo(G.col(k));
    }
    Mat(G * NullGlobal.t()).copyTo(JA.colRange(6, 9));
    Mat H(3, 4);
    for (int k = 0; k < 4; ++k) {
        const Mat column =
            centralDifference(PlaneLocal(k), 0.001, [&] { return conditions(pose, PlaneGlobal, PlaneLocal); });
        column.copyTo(H.col(k));
    }
    JB = H * NullLocal.t();
    cg = conditions(pose, PlaneGlobal, PlaneLocal);
    cg = -cg + JB * v;
    const Mat reducedCzz = NullLocal * Czz * NullLocal.t();
    Wgg = inverse(Mat(JB * reducedCzz * JB.t()));
}

void ElementGHMHelmertPlane::computeCorrections(cv::Mat_<double> dX)
{
    if (!isEnabled()) {
        return;
    }
    Mat step;
    cv::vconcat(block(dX, Sub, 6), block(dX, SubX, 3), step);
    const Mat reducedCzz = NullLocal * Czz * NullLocal.t();
    v = -reducedCzz * JB.t() * Wgg * (JA * step - cg);
    updateEstimates(dX);
}

void ElementGHMHelmertPlane::print(bool full)
{
    ElementGHMBase::print(full);
    qDebug().nospace().noquote() << "Sub : " << Sub;
    qDebug().nospace().noquote() << "SubX: " << SubX;
}
