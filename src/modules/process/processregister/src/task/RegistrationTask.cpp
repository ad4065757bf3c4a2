#include "task/RegistrationTask.h"

#include "defs/ElementTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementFeature.h"
#include "elements/ElementGHMBase.h"
#include "elements/ElementGHMCorresRelative12.h"
#include "elements/ElementScan.h"
#include "geometry/Motions.h"
#include "geometry/PointsAndLines.h"
#include "geometry/Poses.h"
#include "matrix/MatLinAlg.h"
#include "matrix/MatPrint.h"
#include "util/Timing.h"

#include <QDebug>

#include <cmath>
#include <vector>

namespace {

using Mat = cv::Mat_<double>;

// How the rigid and the scaled adjustment differ.
struct Variant {
    bool scale;
    int groupType;
    int unknowns;
    double tolerance;
    int maxIterations;
};

constexpr Variant kRigid{false, qvdefs::TYPE_GHM_HELMERTREF, 6, 1e-12, 20};
constexpr Variant kScaled{true, qvdefs::TYPE_GHM_HELMERT7, 7, 1e-6, 100};
// The largest last step (radians and metres, scale) of an adjustment that
// used up its iterations and still counts as converged.
constexpr double kConvergedStep = 1e-6;
// The largest variance factor omega / redundancy whose corrections pass the
// test (corrections ten times the observations' own standard deviation).
constexpr double kTestVarianceFactor = 100.0;

// What the scan-pair operation needs beyond the result: the centred
// parameters and the two centring motions.
struct Centred {
    Mat x;
    Mat T1;
    Mat T2;
};

bool finite(const cv::Mat &m)
{
    return cv::checkRange(m, true, nullptr, -1e300, 1e300);
}

// The first three rows of a point matrix with a fourth row of ones.
Mat homogeneous(const Mat &X)
{
    Mat H(4, X.cols, 1.0);
    X.rowRange(0, 3).copyTo(H.rowRange(0, 3));
    return H;
}

// The translation that moves the origin to the centroid of the points.
Mat centring(const Mat &H)
{
    Mat T = Mat::eye(4, 4);
    for (int r = 0; r < 3; ++r) {
        T(r, 3) = cv::mean(H.row(r))[0];
    }
    return T;
}

bool covarianceListFits(const QList<Mat> &list, int points, const char *which)
{
    if (list.isEmpty()) {
        return true;
    }
    if (list.size() != points) {
        qDebug().nospace().noquote() << "RegistrationTask: the " << which << " covariance list holds " << list.size()
                                     << " matrices for " << points << " points";
        return false;
    }
    for (const Mat &c : list) {
        if (c.rows != 3 || c.cols != 3 || !finite(c)) {
            qDebug().nospace().noquote() << "RegistrationTask: a " << which
                                         << " covariance is not a finite 3x3 matrix";
            return false;
        }
    }
    return true;
}

// One correspondence of the rigid adjustment: the centred point of the
// first set and of the second as six observations with their covariance
// and corrections, and the linearisation of the current round. The
// condition R * l_1 + t - l_2 = 0 is linearised as JA * dp + JB * v = cg.
struct RigidCorrespondence {
    cv::Vec6d z;
    cv::Vec6d v;
    cv::Matx66d Czz = cv::Matx66d::eye();
    cv::Matx<double, 3, 6> JA;
    cv::Matx<double, 3, 6> JB;
    cv::Matx33d Wgg;
    cv::Vec3d cg;
};

// Linearises every correspondence at the pose x and adds its share to the
// normal equations N dp = n: N += JA^T Wgg JA, n += JA^T Wgg cg with
// Wgg = (JB Czz JB^T)^-1 (zeros when singular).
void accumulateRigid(std::vector<RigidCorrespondence> &points, const Mat &x, Mat &N, Mat &n)
{
    const cv::Matx44d M(Mat(cv::Pose2Motion(x, false)).ptr<double>());
    const cv::Matx<double, 9, 3> D(Mat(cv::DerivRotAngles(x)).ptr<double>());
    cv::Matx66d sumN = cv::Matx66d::zeros();
    cv::Vec6d sumn = cv::Vec6d::all(0.0);
    for (RigidCorrespondence &c : points) {
        const cv::Vec6d l = c.z + c.v;
        c.JA = cv::Matx<double, 3, 6>::zeros();
        c.JB = cv::Matx<double, 3, 6>::zeros();
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                c.JB(i, j) = M(i, j);
            }
            c.JB(i, 3 + i) = -1.0;
            c.JA(i, i) = 1.0;
            for (int k = 0; k < 3; ++k) {
                double s = 0.0;
                for (int j = 0; j < 3; ++j) {
                    s += D(3 * i + j, k) * l(j);
                }
                c.JA(i, 3 + k) = s;
            }
        }
        cv::Vec3d g;
        for (int i = 0; i < 3; ++i) {
            double s = M(i, 3) - l(3 + i);
            for (int j = 0; j < 3; ++j) {
                s += M(i, j) * l(j);
            }
            g(i) = s;
        }
        c.cg = -g + c.JB * c.v;
        c.Wgg = (c.JB * c.Czz * c.JB.t()).inv(cv::DECOMP_LU);
        const cv::Matx<double, 6, 3> JtW = c.JA.t() * c.Wgg;
        sumN += JtW * c.JA;
        sumn += JtW * c.cg;
    }
    for (int r = 0; r < 6; ++r) {
        for (int k = 0; k < 6; ++k) {
            N(r, k) += sumN(r, k);
        }
        n(r) += sumn(r);
    }
}

// New corrections from the step: v = -Czz JB^T Wgg (JA dp - cg).
void correctRigid(std::vector<RigidCorrespondence> &points, const Mat &dx)
{
    const cv::Vec6d step(dx.ptr<double>());
    for (RigidCorrespondence &c : points) {
        c.v = -c.Czz * c.JB.t() * c.Wgg * (c.JA * step - c.cg);
    }
}

std::shared_ptr<ElementGHMCorresRelative12> adjust(const Mat &X1, const Mat &X2, Mat &residuals,
                                                   const QList<Mat> &cov1, const QList<Mat> &cov2,
                                                   const Variant &variant, Centred *centred)
{
    const int count = X1.cols;
    residuals = Mat::zeros(6, count);
    if (X1.rows < 3 || X2.rows < 3 || X1.cols != X2.cols || count < 3) {
        qDebug().nospace().noquote() << "RegistrationTask: no approximate motion for " << X1.rows << " x " << X1.cols
                                     << " and " << X2.rows << " x " << X2.cols << " points";
        return nullptr;
    }
    if (!covarianceListFits(cov1, count, "first") || !covarianceListFits(cov2, count, "second")) {
        return nullptr;
    }
    const Mat H1 = homogeneous(X1);
    const Mat H2 = homogeneous(X2);
    if (!finite(H1) || !finite(H2)) {
        qDebug().noquote() << "RegistrationTask: the point sets hold values that are not finite";
        return nullptr;
    }

    // Centring: both sets about their centroids.
    const Mat T1 = centring(H1);
    const Mat T2 = centring(H2);
    const Mat X1c = cv::getInverseMotion(T1, false) * H1;
    const Mat X2c = cv::getInverseMotion(T2, false) * H2;

    // Approximate motion (and scale).
    double scale = 1.0;
    Mat S = Mat::eye(4, 4);
    if (variant.scale) {
        const double ratio = cv::pointSetScale(X1c, X2c);
        scale = 1.0 / ratio;
        if (!std::isfinite(scale) || scale <= 0.0) {
            scale = 1.0;
        }
        qDebug().nospace().noquote() << "ScaleApprox: " << scale;
        S(0, 0) = S(1, 1) = S(2, 2) = scale;
    }
    cv::Mat M0;
    if (!cv::ProcrustesMotion(S * X1c, X2c, M0)) {
        return nullptr;
    }

    // The scaled adjustment keeps one observation group element per
    // correspondence; the rigid one, asked once per scan pair, keeps its
    // correspondences in flat fixed-size blocks.
    QList<std::shared_ptr<ElementGHMBase>> groups;
    std::vector<RigidCorrespondence> rigid;
    if (variant.scale) {
        for (int i = 0; i < count; ++i) {
            auto group = std::dynamic_pointer_cast<ElementGHMBase>(
                ElementFactory::getInstance()->createElement(variant.groupType));
            if (!group) {
                return nullptr;
            }
            group->z = Mat::zeros(6, 1);
            for (int r = 0; r < 3; ++r) {
                group->z(r) = X1c(r, i);
                group->z(3 + r) = X2c(r, i);
            }
            group->v = Mat::zeros(6, 1);
            group->Czz = Mat::eye(6, 6);
            if (!cov1.isEmpty()) {
                cov1.at(i).copyTo(group->Czz(cv::Rect(0, 0, 3, 3)));
            }
            if (!cov2.isEmpty()) {
                cov2.at(i).copyTo(group->Czz(cv::Rect(3, 3, 3, 3)));
            }
            groups.append(group);
        }
    } else {
        rigid.resize(size_t(count));
        for (int i = 0; i < count; ++i) {
            RigidCorrespondence &c = rigid[size_t(i)];
            for (int r = 0; r < 3; ++r) {
                c.z(r) = X1c(r, i);
                c.z(3 + r) = X2c(r, i);
            }
            for (int r = 0; r < 3; ++r) {
                for (int k = 0; k < 3; ++k) {
                    if (!cov1.isEmpty()) {
                        c.Czz(r, k) = cov1.at(i)(r, k);
                    }
                    if (!cov2.isEmpty()) {
                        c.Czz(3 + r, 3 + k) = cov2.at(i)(r, k);
                    }
                }
            }
        }
    }

    const int u = variant.unknowns;
    Mat x(cv::Motion2Pose(M0, false));
    if (variant.scale) {
        x.push_back(scale);
    }

    Mat N;
    const Mat none;
    bool converged = false;
    for (int k = 0;;) {
        N = Mat::zeros(u, u);
        Mat n = Mat::zeros(u, 1);
        if (variant.scale) {
            for (const auto &group : groups) {
                group->computeMisclosure(x.clone());
                group->Wgg = ElementGHMBase::inverse(group->JB * group->Czz * group->JB.t());
                const Mat JtW = group->JA.t() * group->Wgg;
                N += JtW * group->JA;
                n += JtW * group->cg;
            }
        } else {
            accumulateRigid(rigid, x, N, n);
        }
        if (!variant.scale) {
            const double condition = cv::conditionRatio(N);
            if (condition < 1e-9) {
                qDebug().nospace().noquote() << "Warning: Condition: " << condition;
            }
        }
        const Mat dx = RegistrationTask::solveSchur(N, n, none, none, none);
        if (dx.rows != u) {
            qDebug().noquote() << "RegistrationTask: singular normal equations; no relative motion";
            return nullptr;
        }
        if (variant.scale) {
            for (const auto &group : groups) {
                group->computeCorrections(dx.clone());
            }
        } else {
            correctRigid(rigid, dx);
        }
        x += dx;
        const double step = cv::norm(dx);
        if (variant.scale) {
            qDebug().nospace().noquote() << k << " " << step << " Update: " << cv::Mat(dx.t());
        }
        if (step < variant.tolerance && k > 3) {
            converged = true;
            break;
        }
        if (++k >= variant.maxIterations) {
            // The last step decides: a step at rounding level is a solution
            // reached, a larger one a solution not found.
            converged = step < kConvergedStep;
            break;
        }
    }
    if (!converged) {
        qDebug().noquote() << "RegistrationTask: the adjustment did not converge; no relative motion";
        return nullptr;
    }

    // Weighted square sum of the corrections and the redundancy.
    double omega = 0.0;
    int conditions = 0;
    for (int i = 0; i < count; ++i) {
        if (variant.scale) {
            const auto &group = groups.at(i);
            const Mat weighted = group->v.t() * ElementGHMBase::inverse(group->Czz) * group->v;
            omega += weighted(0);
            group->v.copyTo(residuals.col(i));
            conditions += int(group->cg.total());
        } else {
            const RigidCorrespondence &c = rigid[size_t(i)];
            omega += (c.v.t() * c.Czz.inv(cv::DECOMP_LU) * c.v)(0);
            for (int r = 0; r < 6; ++r) {
                residuals(r, i) = c.v(r);
            }
            conditions += 3;
        }
    }
    const int redundancy = conditions - u;
    double sigma0Squared = 1.0;
    if (redundancy >= u) {
        sigma0Squared = omega / redundancy;
        const double sigma0 = std::sqrt(sigma0Squared);
        if (!variant.scale && sigma0Squared > 100.0) {
            qWarning().noquote() << "RegistrationTask::computeCorresRelative" << " Failed ..... Not converged " << sigma0;
        } else if (variant.scale && sigma0 > 10.0) {
            qWarning().noquote() << "RegistrationTask::computeCorresRelativeScale" << " Failed ..... Not converged";
        }
    }
    // The variance test of the corrections, also where the redundancy is
    // too small to estimate the variance factor (three pairs leave three):
    // a correspondence assigned to the wrong point fails it by orders of
    // magnitude, and its pose is no estimate to use.
    const bool testFailed = redundancy > 0 && !(omega / redundancy <= kTestVarianceFactor);
    if (testFailed) {
        qWarning().noquote() << "RegistrationTask: the corrections fail the variance test: sigma0"
                             << std::sqrt(omega / redundancy);
    }

    auto result = std::dynamic_pointer_cast<ElementGHMCorresRelative12>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_GHM_CORRESRELATIVE12));
    if (!result) {
        return nullptr;
    }
    const Mat T1inv = variant.scale ? Mat(T1.inv(cv::DECOMP_LU)) : cv::getInverseMotion(T1, false);
    const Mat Mf = T2 * Mat(cv::Pose2Motion(x, variant.scale)) * T1inv;
    result->z = Mat(cv::Motion2Pose(Mf, variant.scale));
    result->p = result->z.clone();
    result->Czz = sigma0Squared * ElementGHMBase::inverse(N);
    result->Cpp = result->Czz.clone();
    result->Sig0 = sigma0Squared;
    result->ResidualTestFailed = testFailed;
    if (variant.scale) {
        cv::printMatrix(Mat(cv::Pose2Motion(result->z, true)) * H1 - H2, QStringLiteral("Diff M*X1 - X1"), 6);
    }
    if (centred) {
        centred->x = x;
        centred->T1 = T1;
        centred->T2 = T2;
    }
    return result;
}

// Whether a feature can stand for a point in the scan-pair adjustment.
bool pointLike(const std::shared_ptr<ElementFeature> &feature)
{
    if (!feature) {
        return false;
    }
    const int type = feature->getType();
    return type == qvdefs::TYPE_SPHERE || type == qvdefs::TYPE_TARGET || type == qvdefs::TYPE_POINT;
}

// Position plus offset (x, y, z) of a feature; empty without a position.
Mat featurePoint(const ElementFeature &feature)
{
    const Mat position = feature.getPosition();
    if (position.total() < 3 || !finite(position)) {
        return Mat();
    }
    Mat point(3, 1);
    const Mat offset = feature.getOffset();
    for (int r = 0; r < 3; ++r) {
        point(r) = position(r) + (offset.total() >= 3 ? offset(r) : 0.0);
    }
    return point;
}

Mat featureCovariance(const ElementFeature &feature)
{
    const Mat covariance = feature.getPositionCovariance();
    if (covariance.rows >= 3 && covariance.cols >= 3) {
        return covariance(cv::Rect(0, 0, 3, 3)).clone();
    }
    return Mat::eye(3, 3);
}

// The covariance of the centred pose x carried over to the pose of
// T2 * M(x) * T1^-1. The rotation angles are the same; the translation is
// t + c2 - R c1, so only the angle columns of its rows differ from unity.
Mat uncentredCovariance(const Centred &centred, const Mat &Cxx)
{
    Mat J = Mat::eye(6, 6);
    const Mat D(cv::DerivRotAngles(centred.x));
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            double s = 0.0;
            for (int j = 0; j < 3; ++j) {
                s += D(3 * i + j, k) * centred.T1(j, 3);
            }
            J(i, 3 + k) = -s;
        }
    }
    return J * Cxx * J.t();
}

} // namespace

cv::Mat_<double> RegistrationTask::solveSchur(cv::Mat_<double> &N11, cv::Mat_<double> &n1,
                                              const cv::Mat_<double> &N12, const cv::Mat_<double> &N22,
                                              const cv::Mat_<double> &n2)
{
    const int p = N11.rows;
    if (p == 0 || N11.cols != p || n1.rows != p || n1.cols != 1) {
        qDebug().nospace().noquote() << "RegistrationTask::solveSchur: " << N11.rows << " x " << N11.cols
                                     << " normal matrix with a " << n1.rows << " x " << n1.cols << " right-hand side";
        return Mat();
    }
    if (N12.empty() || N22.empty() || n2.empty()) {
        Mat x;
        if (!cv::solve(N11, n1, x, cv::DECOMP_LU)) {
            return Mat();
        }
        return x;
    }

    const int m = N22.rows;
    if (p % 6 != 0 || m % 3 != 0 || N22.cols != m || N12.rows != p || N12.cols != m || n2.rows != m ||
        n2.cols != 1) {
        qDebug().nospace().noquote() << "RegistrationTask::solveSchur: blocks of " << p << " pose and " << m
                                     << " point unknowns do not fit (" << N12.rows << " x " << N12.cols
                                     << " coupling, " << N22.cols << " point columns, " << n2.rows << " x " << n2.cols
                                     << " right-hand side)";
        return Mat();
    }

    // Only the 3x3 diagonal blocks of the point group are inverted.
    Mat N22inv = Mat::zeros(m, m);
    for (int b = 0; b < m; b += 3) {
        const cv::Rect box(b, b, 3, 3);
        cv::Mat inverse;
        cv::invert(N22(box), inverse, cv::DECOMP_LU);
        inverse.copyTo(N22inv(box));
    }
    const Mat N12W = N12 * N22inv;
    const Mat reduced = N11 - N12W * N12.t();
    const Mat rhs = n1 - N12W * n2;
    Mat x1;
    if (!cv::solve(reduced, rhs, x1, cv::DECOMP_LU)) {
        qWarning().noquote() << "Failed to Solve by Schur-Complement";
        return Mat();
    }
    const Mat x2 = N22inv * (n2 - N12.t() * x1);
    Mat result(p + m, 1);
    x1.copyTo(result.rowRange(0, p));
    x2.copyTo(result.rowRange(p, p + m));
    return result;
}

std::shared_ptr<ElementGHMCorresRelative12> RegistrationTask::computeCorresRelative(const cv::Mat_<double> &X1,
                                                                                   const cv::Mat_<double> &X2,
                                                                                   cv::Mat_<double> &residuals,
                                                                                   QList<cv::Mat_<double>> cov1,
                                                                                   QList<cv::Mat_<double>> cov2)
{
    return adjust(X1, X2, residuals, cov1, cov2, kRigid, nullptr);
}

std::shared_ptr<ElementGHMCorresRelative12> RegistrationTask::computeCorresRelativeScale(
    const cv::Mat_<double> &X1, const cv::Mat_<double> &X2, cv::Mat_<double> &residuals,
    QList<cv::Mat_<double>> cov1, QList<cv::Mat_<double>> cov2)
{
    TicTocHelper timer(QStringLiteral("RegistrationTask::computeCorresRelativeScale"));
    return adjust(X1, X2, residuals, cov1, cov2, kScaled, nullptr);
}

std::shared_ptr<ElementGHMCorresRelative12> RegistrationTask::computeCorresRelative(std::shared_ptr<ElementScan> reference,
                                                                                   std::shared_ptr<ElementScan> target,
                                                                                   QList<FeaturePair> pairs)
{
    if (pairs.size() <= 2 || !reference) {
        return nullptr;
    }
    // The usable pairs: two point-like features with positions, exactly
    // one of them directly below the reference scan.
    QList<FeaturePair> usable;
    QList<Mat> refPoints, tarPoints, refCov, tarCov;
    int skipped = 0;
    for (const FeaturePair &pair : pairs) {
        if (!pointLike(pair.first) || !pointLike(pair.second)) {
            ++skipped;
            continue;
        }
        const bool firstInRef = pair.first->getParent() == reference;
        const bool secondInRef = pair.second->getParent() == reference;
        if (firstInRef == secondInRef) {
            ++skipped;
            continue;
        }
        const ElementFeature &ref = firstInRef ? *pair.first : *pair.second;
        const ElementFeature &tar = firstInRef ? *pair.second : *pair.first;
        const Mat a = featurePoint(ref);
        const Mat b = featurePoint(tar);
        if (a.empty() || b.empty()) {
            ++skipped;
            continue;
        }
        refPoints.append(a);
        tarPoints.append(b);
        refCov.append(featureCovariance(ref));
        tarCov.append(featureCovariance(tar));
        usable.append(pair);
    }
    if (skipped > 0) {
        qDebug().nospace().noquote() << "RegistrationTask: " << skipped << " of " << pairs.size()
                                     << " feature pairs not usable between " << reference->getName() << " and "
                                     << (target ? target->getName() : QStringLiteral("(none)"));
    }
    const int n = usable.size();
    if (n <= 2) {
        return nullptr;
    }
    Mat X1(4, n, 1.0), X2(4, n, 1.0);
    for (int i = 0; i < n; ++i) {
        refPoints.at(i).copyTo(X1(cv::Rect(i, 0, 1, 3)));
        tarPoints.at(i).copyTo(X2(cv::Rect(i, 0, 1, 3)));
    }
    Mat residuals;
    Centred centred;
    auto result = adjust(X1, X2, residuals, refCov, tarCov, kRigid, &centred);
    if (!result) {
        return nullptr;
    }
    result->Czz = uncentredCovariance(centred, result->Czz);
    result->Cpp = result->Czz.clone();
    result->ScanRef = reference;
    result->ScanTar = target;
    result->Red = 3 * n - 6;
    result->FeaturePairs = usable;
    return result;
}
