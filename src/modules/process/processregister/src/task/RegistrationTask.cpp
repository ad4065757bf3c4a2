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

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Mat = cv::Mat_<double>;

// The rigid adjustment, asked once per scan pair: a rotation (angles) and a
// translation, iterated until the step falls below the tolerance.
constexpr int kRigidUnknowns = 6;
constexpr double kRigidTolerance = 1e-12;
constexpr int kRigidIterations = 20;
// The scaled adjustment: a seventh unknown for the scale.
constexpr int kScaledUnknowns = 7;
constexpr double kScaledTolerance = 1e-6;
constexpr int kScaledIterations = 100;
// The largest last step (radians and metres, scale) of an adjustment that
// used up its iterations and still counts as converged.
constexpr double kConvergedStep = 1e-6;
// The largest variance factor omega / redundancy whose corrections pass the
// test (corrections ten times the observations' own standard deviation).
constexpr double kTestVarianceFactor = 100.0;

// True (and logged) when the weighted square sum of the corrections over the
// redundancy exceeds kTestVarianceFactor; never without redundancy.
bool failsVarianceTest(double omega, int redundancy)
{
    const bool failed = redundancy > 0 && !(omega / redundancy <= kTestVarianceFactor);
    if (failed) {
        qWarning().noquote() << "RegistrationTask: the corrections fail the variance test: sigma0"
                             << std::sqrt(omega / redundancy);
    }
    return failed;
}

bool finite(const cv::Mat &m)
{
    return cv::checkRange(m, true, nullptr, -1e300, 1e300);
}

template <class T>
bool finiteValues(const T &values)
{
    for (const double value : values.val) {
        if (!std::isfinite(value)) {
            return false;
        }
    }
    return true;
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
        qWarning().nospace().noquote() << "RegistrationTask: the " << which << " covariance list holds " << list.size()
                                       << " matrices for " << points << " points";
        return false;
    }
    for (const Mat &c : list) {
        if (c.rows != 3 || c.cols != 3 || !finite(c)) {
            qWarning().nospace().noquote() << "RegistrationTask: a " << which
                                           << " covariance is not a finite 3x3 matrix";
            return false;
        }
    }
    return true;
}

cv::Matx33d block3(const Mat &m)
{
    cv::Matx33d out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out(r, c) = m(r, c);
        }
    }
    return out;
}

// The observations of the rigid adjustment, one entry per correspondence:
// the point of the first set and of the second, each with its covariance.
struct RigidObservations {
    std::vector<cv::Vec3d> first;
    std::vector<cv::Vec3d> second;
    std::vector<cv::Matx33d> cov1;
    std::vector<cv::Matx33d> cov2;

    void reserve(std::size_t n)
    {
        first.reserve(n);
        second.reserve(n);
        cov1.reserve(n);
        cov2.reserve(n);
    }
};

// What the scan-pair operation needs beyond the result: the centred pose and
// the two centroids the sets were moved by.
struct Centred {
    cv::Vec6d x;
    cv::Vec3d c1;
    cv::Vec3d c2;
};

// One correspondence of the rigid adjustment: the centred points of both
// sets (observations l_1, l_2 with covariances C1, C2 and corrections v_1,
// v_2) and the linearisation of the current round. The condition
// R * l_1 + t - l_2 = 0 is linearised as JA * dp + JB * v = cg with
// JA = (I | A), A the derivative by the angles, and JB = (R | -I).
struct RigidCorrespondence {
    cv::Vec3d z1;
    cv::Vec3d z2;
    cv::Vec3d v1;
    cv::Vec3d v2;
    cv::Matx33d C1;
    cv::Matx33d C2;
    cv::Matx33d A;
    cv::Matx33d Wgg;
    cv::Vec3d cg;
};

// True when the ratio of the smallest to the largest singular value of the
// symmetric normal matrix N is proven to exceed bound without decomposing
// it: for a positive definite N (a Cholesky factor exists) the singular
// values are the eigenvalues, the largest at most trace(N) and the smallest
// at least 1 / trace(N^-1). False when that does not prove it.
bool conditionAbove(const cv::Matx66d &N, const cv::Matx66d &Ninv, bool invertible, double bound)
{
    if (!invertible) {
        return false;
    }
    cv::Matx66d factor = N;
    if (!cv::Cholesky(factor.val, 6 * sizeof(double), 6, nullptr, 0, 0)) {
        return false;
    }
    double trace = 0.0, inverseTrace = 0.0;
    for (int i = 0; i < 6; ++i) {
        trace += N(i, i);
        inverseTrace += Ninv(i, i);
    }
    // A margin of a thousand for the rounding of both traces.
    return trace > 0.0 && inverseTrace > 0.0 && std::isfinite(trace * inverseTrace) &&
           1.0 / (trace * inverseTrace) > 1e3 * bound;
}

// Linearises every correspondence at the pose (R, t, D the derivatives of
// R by the angles) and sums the normal equations N dp = n:
// N = sum JA^T Wgg JA, n = sum JA^T Wgg cg with Wgg = (JB Czz JB^T)^-1 =
// (R C1 R^T + C2)^-1 (zeros when singular). JA's identity block makes N's
// blocks Wgg, Wgg A and A^T Wgg A; the misclosure cg = -g + JB v reduces to
// z_2 - t - R z_1. The products are written out: the matrices are 3 x 3 and
// this runs for every correspondence in every round.
// Four or two lanes of doubles: as many correspondences linearised side by
// side, each lane with exactly the operations (and order) of one.
typedef double Lanes __attribute__((vector_size(2 * sizeof(double))));
typedef double Lanes4 __attribute__((vector_size(4 * sizeof(double))));

// One correspondence's (or several correspondences') share of the normal
// equations; the Naa terms are those of its upper triangle.
template <typename T>
struct RigidTerms {
    T A[3][3];
    T cg[3];
    T W[3][3];
    T WA[3][3];
    T Wcg[3];
    T Naa[3][3];
    T na[3];
};

// The linearisation of a correspondence at the pose: A = D l_1 (the
// derivative of R l_1 by the angles), the misclosure cg, Wgg = P^-1 with
// P = R C1 R^T + C2 by cofactors (zeros when singular; both symmetric, as
// the covariances are), and the products the normal equations add up.
// value(member, i, v) sets v to value i of the member, one lane per
// correspondence.
template <typename T, typename Value>
inline __attribute__((always_inline)) void lineariseRigid(Value value, const cv::Matx33d &R, const cv::Vec3d &t,
                                                          const cv::Matx<double, 9, 3> &D, RigidTerms<T> &out)
{
    T z1[3] = {}, v1[3] = {}, z2[3] = {};
    for (int i = 0; i < 3; ++i) {
        value(&RigidCorrespondence::z1, i, z1[i]);
        value(&RigidCorrespondence::v1, i, v1[i]);
        value(&RigidCorrespondence::z2, i, z2[i]);
    }
    const T l1[3] = {z1[0] + v1[0], z1[1] + v1[1], z1[2] + v1[2]};
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            out.A[i][k] = D(3 * i, k) * l1[0] + D(3 * i + 1, k) * l1[1] + D(3 * i + 2, k) * l1[2];
        }
    }
    for (int i = 0; i < 3; ++i) {
        out.cg[i] = z2[i] - t[i] - (R(i, 0) * z1[0] + R(i, 1) * z1[1] + R(i, 2) * z1[2]);
    }
    T C1[3][3] = {};
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) {
            value(&RigidCorrespondence::C1, 3 * r + k, C1[r][k]);
        }
    }
    T RC[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            RC[i][k] = R(i, 0) * C1[0][k] + R(i, 1) * C1[1][k] + R(i, 2) * C1[2][k];
        }
    }
    T P[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = i; j < 3; ++j) {
            T c2 = {};
            value(&RigidCorrespondence::C2, 3 * i + j, c2);
            P[i][j] = P[j][i] = RC[i][0] * R(j, 0) + RC[i][1] * R(j, 1) + RC[i][2] * R(j, 2) + c2;
        }
    }
    const T c00 = P[1][1] * P[2][2] - P[1][2] * P[1][2];
    const T c01 = P[0][2] * P[1][2] - P[0][1] * P[2][2];
    const T c02 = P[0][1] * P[1][2] - P[0][2] * P[1][1];
    const T det = P[0][0] * c00 + P[0][1] * c01 + P[0][2] * c02;
    const T inv = 1.0 / det;
    T(&W)[3][3] = out.W;
    // Per lane: zeros where the determinant is zero.
    const T zero = {};
    const auto nonZero = det != zero;
    W[0][0] = nonZero ? c00 * inv : zero;
    W[0][1] = W[1][0] = nonZero ? c01 * inv : zero;
    W[0][2] = W[2][0] = nonZero ? c02 * inv : zero;
    W[1][1] = nonZero ? (P[0][0] * P[2][2] - P[0][2] * P[0][2]) * inv : zero;
    W[1][2] = W[2][1] = nonZero ? (P[0][2] * P[0][1] - P[0][0] * P[1][2]) * inv : zero;
    W[2][2] = nonZero ? (P[0][0] * P[1][1] - P[0][1] * P[0][1]) * inv : zero;
    const T(&A)[3][3] = out.A;
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            out.WA[i][k] = W[i][0] * A[0][k] + W[i][1] * A[1][k] + W[i][2] * A[2][k];
        }
        out.Wcg[i] = W[i][0] * out.cg[0] + W[i][1] * out.cg[1] + W[i][2] * out.cg[2];
    }
    for (int i = 0; i < 3; ++i) {
        for (int k = i; k < 3; ++k) {
            out.Naa[i][k] = A[0][i] * out.WA[0][k] + A[1][i] * out.WA[1][k] + A[2][i] * out.WA[2][k];
        }
        out.na[i] = A[0][i] * out.Wcg[0] + A[1][i] * out.Wcg[1] + A[2][i] * out.Wcg[2];
    }
}

// The lanes of a value: itself for a plain double.
inline const double *lanes(const double &v)
{
    return &v;
}

inline const double *lanes(const Lanes &v)
{
    return reinterpret_cast<const double *>(&v);
}

inline const double *lanes(const Lanes4 &v)
{
    return reinterpret_cast<const double *>(&v);
}

// The value reader of lineariseRigid and correctionsOf for the four
// correspondences from p on, one per lane, in their order.
inline __attribute__((always_inline)) auto fourLanes(const RigidCorrespondence *p)
{
    return [p](auto member, int i, Lanes4 &v) __attribute__((target("avx"))) {
        v = Lanes4{(p[0].*member).val[i], (p[1].*member).val[i], (p[2].*member).val[i], (p[3].*member).val[i]};
    };
}

// The sums of the normal equations while the correspondences are added.
struct RigidSums {
    double Ntt[3][3] = {};
    double Nta[3][3] = {};
    double Naa[3][3] = {};
    double nt[3] = {};
    double na[3] = {};
};

// Adds lane `lane` of terms (a plain double: lane 0) to the sums and keeps
// the correspondence's A, Wgg and cg for its corrections.
template <typename T>
inline __attribute__((always_inline)) void addRigid(const RigidTerms<T> &terms, int lane, RigidCorrespondence &c,
                                                    RigidSums &sums)
{
    auto at = [lane](const T &v) { return lanes(v)[lane]; };
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            c.A(i, k) = at(terms.A[i][k]);
            c.Wgg(i, k) = at(terms.W[i][k]);
            sums.Ntt[i][k] += at(terms.W[i][k]);
            sums.Nta[i][k] += at(terms.WA[i][k]);
        }
        c.cg[i] = at(terms.cg[i]);
        sums.nt[i] += at(terms.Wcg[i]);
    }
    for (int i = 0; i < 3; ++i) {
        for (int k = i; k < 3; ++k) {
            sums.Naa[i][k] += at(terms.Naa[i][k]);
        }
        sums.na[i] += at(terms.na[i]);
    }
}

// The sums of every correspondence, four at a time where Wide (the code of
// a processor with AVX), then two at a time, then one.
template <bool Wide>
inline __attribute__((always_inline)) void
accumulateRigidLanes(std::vector<RigidCorrespondence> &points, const cv::Matx33d &R, const cv::Vec3d &t,
                     const cv::Matx<double, 9, 3> &D, cv::Matx66d &N, cv::Vec6d &n)
{
    RigidSums sums;
    const std::size_t count = points.size();
    std::size_t j = 0;
    if constexpr (Wide) {
        for (; j + 3 < count; j += 4) {
            RigidTerms<Lanes4> terms;
            lineariseRigid<Lanes4>(fourLanes(&points[j]), R, t, D, terms);
            for (int lane = 0; lane < 4; ++lane) {
                addRigid(terms, lane, points[j + lane], sums);
            }
        }
    }
    for (; j + 1 < count; j += 2) {
        const RigidCorrespondence &a = points[j];
        const RigidCorrespondence &b = points[j + 1];
        RigidTerms<Lanes> terms;
        lineariseRigid<Lanes>(
            [&](auto member, int i, Lanes &v) { v = Lanes{(a.*member).val[i], (b.*member).val[i]}; },
            R, t, D, terms);
        addRigid(terms, 0, points[j], sums);
        addRigid(terms, 1, points[j + 1], sums);
    }
    for (; j < count; ++j) {
        const RigidCorrespondence &a = points[j];
        RigidTerms<double> terms;
        lineariseRigid<double>([&](auto member, int i, double &v) { v = (a.*member).val[i]; }, R, t, D, terms);
        addRigid(terms, 0, points[j], sums);
    }
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) {
            N(r, k) = sums.Ntt[r][k];
            N(r, 3 + k) = sums.Nta[r][k];
            N(3 + r, k) = sums.Nta[k][r];
            N(3 + r, 3 + k) = k >= r ? sums.Naa[r][k] : sums.Naa[k][r];
        }
        n[r] = sums.nt[r];
        n[3 + r] = sums.na[r];
    }
}

// The copy for processors with AVX, four lanes to a register. AVX alone has
// no fused multiply-add, so both copies round alike.
__attribute__((target("avx"))) void accumulateRigidAvx(std::vector<RigidCorrespondence> &points,
                                                        const cv::Matx33d &R, const cv::Vec3d &t,
                                                        const cv::Matx<double, 9, 3> &D, cv::Matx66d &N,
                                                        cv::Vec6d &n)
{
    accumulateRigidLanes<true>(points, R, t, D, N, n);
}

bool hasAvx()
{
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
}

void accumulateRigid(std::vector<RigidCorrespondence> &points, const cv::Matx33d &R, const cv::Vec3d &t,
                     const cv::Matx<double, 9, 3> &D, cv::Matx66d &N, cv::Vec6d &n)
{
    if (hasAvx()) {
        accumulateRigidAvx(points, R, t, D, N, n);
    } else {
        accumulateRigidLanes<false>(points, R, t, D, N, n);
    }
}

// New corrections from the step: v = -Czz JB^T Wgg (JA dp - cg), that is
// v_1 = -C1 R^T w and v_2 = C2 w with w = Wgg (dt + A da - cg), of one
// correspondence or of one per lane (value as for lineariseRigid).
template <typename T, typename Value>
inline __attribute__((always_inline)) void correctionsOf(Value value, const cv::Matx33d &R, const cv::Vec6d &step,
                                                         T (&v1)[3], T (&v2)[3])
{
    T A[3][3] = {}, Wgg[3][3] = {}, C1[3][3] = {}, C2[3][3] = {}, cg[3] = {};
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            value(&RigidCorrespondence::A, 3 * i + k, A[i][k]);
            value(&RigidCorrespondence::Wgg, 3 * i + k, Wgg[i][k]);
            value(&RigidCorrespondence::C1, 3 * i + k, C1[i][k]);
            value(&RigidCorrespondence::C2, 3 * i + k, C2[i][k]);
        }
        value(&RigidCorrespondence::cg, i, cg[i]);
    }
    T e[3], w[3], Rw[3];
    for (int i = 0; i < 3; ++i) {
        e[i] = step[i] + A[i][0] * step[3] + A[i][1] * step[4] + A[i][2] * step[5] - cg[i];
    }
    for (int i = 0; i < 3; ++i) {
        w[i] = Wgg[i][0] * e[0] + Wgg[i][1] * e[1] + Wgg[i][2] * e[2];
    }
    for (int i = 0; i < 3; ++i) {
        Rw[i] = R(0, i) * w[0] + R(1, i) * w[1] + R(2, i) * w[2];
    }
    for (int i = 0; i < 3; ++i) {
        v1[i] = -(C1[i][0] * Rw[0] + C1[i][1] * Rw[1] + C1[i][2] * Rw[2]);
        v2[i] = C2[i][0] * w[0] + C2[i][1] * w[1] + C2[i][2] * w[2];
    }
}

// The corrections of every correspondence, four at a time where Wide (the
// code of a processor with AVX), then one at a time.
template <bool Wide>
inline __attribute__((always_inline)) void correctRigidLanes(std::vector<RigidCorrespondence> &points,
                                                             const cv::Matx33d &R, const cv::Vec6d &step)
{
    const std::size_t count = points.size();
    std::size_t j = 0;
    if constexpr (Wide) {
        for (; j + 3 < count; j += 4) {
            Lanes4 v1[3], v2[3];
            correctionsOf<Lanes4>(fourLanes(&points[j]), R, step, v1, v2);
            for (int lane = 0; lane < 4; ++lane) {
                RigidCorrespondence &corrected = points[j + std::size_t(lane)];
                for (int i = 0; i < 3; ++i) {
                    corrected.v1[i] = lanes(v1[i])[lane];
                    corrected.v2[i] = lanes(v2[i])[lane];
                }
            }
        }
    }
    for (; j < count; ++j) {
        RigidCorrespondence &c = points[j];
        double v1[3], v2[3];
        correctionsOf<double>([&](auto member, int i, double &v) { v = (c.*member).val[i]; }, R, step, v1, v2);
        for (int i = 0; i < 3; ++i) {
            c.v1[i] = v1[i];
            c.v2[i] = v2[i];
        }
    }
}

__attribute__((target("avx"))) void correctRigidAvx(std::vector<RigidCorrespondence> &points, const cv::Matx33d &R,
                                                     const cv::Vec6d &step)
{
    correctRigidLanes<true>(points, R, step);
}

void correctRigid(std::vector<RigidCorrespondence> &points, const cv::Matx33d &R, const cv::Vec6d &step)
{
    if (hasAvx()) {
        correctRigidAvx(points, R, step);
    } else {
        correctRigidLanes<false>(points, R, step);
    }
}

// The rigid Gauss-Helmert adjustment of two point sets about their
// centroids, started from the closed-form motion. residuals (6 x n, the
// corrections of both points) and centred are filled when given;
// notConverged, when given, tells a null result of an iteration that found
// no solution from the other null results.
std::shared_ptr<ElementGHMCorresRelative12> adjustRigid(const RigidObservations &observations, Mat *residuals,
                                                        Centred *centred, bool *notConverged = nullptr)
{
    if (notConverged) {
        *notConverged = false;
    }
    const int count = int(observations.first.size());
    for (const auto *list : {&observations.cov1, &observations.cov2}) {
        for (const cv::Matx33d &c : *list) {
            if (!finiteValues(c)) {
                qWarning().nospace().noquote() << "RegistrationTask: a " << (list == &observations.cov1 ? "first" : "second")
                                               << " covariance is not a finite 3x3 matrix";
                return nullptr;
            }
        }
    }
    cv::Vec3d c1 = cv::Vec3d::all(0.0), c2 = cv::Vec3d::all(0.0);
    for (int i = 0; i < count; ++i) {
        if (!finiteValues(observations.first[size_t(i)]) || !finiteValues(observations.second[size_t(i)])) {
            qWarning().noquote() << "RegistrationTask: the point sets hold values that are not finite";
            return nullptr;
        }
        c1 += observations.first[size_t(i)];
        c2 += observations.second[size_t(i)];
    }
    c1 *= 1.0 / count;
    c2 *= 1.0 / count;

    // Centring: both sets about their centroids.
    std::vector<RigidCorrespondence> points(static_cast<std::size_t>(count));
    Mat X1c(3, count), X2c(3, count);
    for (int i = 0; i < count; ++i) {
        RigidCorrespondence &c = points[size_t(i)];
        c.z1 = observations.first[size_t(i)] - c1;
        c.z2 = observations.second[size_t(i)] - c2;
        c.v1 = c.v2 = cv::Vec3d::all(0.0);
        // The symmetric part of each covariance (the covariance itself, as
        // far as rounding kept it symmetric).
        c.C1 = (observations.cov1[size_t(i)] + observations.cov1[size_t(i)].t()) * 0.5;
        c.C2 = (observations.cov2[size_t(i)] + observations.cov2[size_t(i)].t()) * 0.5;
        for (int r = 0; r < 3; ++r) {
            X1c(r, i) = c.z1[r];
            X2c(r, i) = c.z2[r];
        }
    }

    // Approximate motion.
    cv::Mat M0;
    if (!cv::ProcrustesMotion(X1c, X2c, M0)) {
        return nullptr;
    }
    cv::Vec6d x(Mat(cv::Motion2Pose(M0, false)).ptr<double>());

    cv::Matx66d N;
    bool converged = false;
    for (int k = 0;;) {
        const cv::Matx44d M = cv::Pose2Motion(x);
        const cv::Matx33d R = M.get_minor<3, 3>(0, 0);
        cv::Vec6d n;
        accumulateRigid(points, R, cv::Vec3d(M(0, 3), M(1, 3), M(2, 3)), cv::DerivRotAngles(x), N, n);
        // LU as the general solver uses it, without its matrix headers.
        cv::Matx66d decomposed = N;
        cv::Vec6d dx = n;
        if (cv::LU(decomposed.val, 6 * sizeof(double), 6, dx.val, sizeof(double), 1) == 0) {
            qWarning().noquote() << "RegistrationTask: singular normal equations; no relative motion";
            return nullptr;
        }
        correctRigid(points, R, dx);
        x += dx;
        const double step = std::sqrt(dx.dot(dx));
        if (step < kRigidTolerance && k > 3) {
            converged = true;
            break;
        }
        if (++k >= kRigidIterations) {
            // The last step decides: a step at rounding level is a solution
            // reached, a larger one a solution not found.
            converged = step < kConvergedStep;
            break;
        }
    }
    // The inverse as ElementGHMBase::inverse takes it (LU, zeros when
    // singular), without its matrix headers.
    bool invertible = false;
    const cv::Matx66d Ninv = N.inv(cv::DECOMP_LU, &invertible);
    if (!conditionAbove(N, Ninv, invertible, 1e-18)) {
        cv::Matx<double, 6, 1> singular;
        cv::SVD::compute(N, singular);
        double smallest = singular(0), largest = singular(0);
        for (int i = 1; i < 6; ++i) {
            smallest = std::min(smallest, singular(i));
            largest = std::max(largest, singular(i));
        }
        const double condition = std::sqrt(smallest) / std::sqrt(largest);
        if (condition < 1e-9) {
            qDebug().nospace().noquote() << "Warning: Condition: " << condition;
        }
    }
    if (!converged) {
        qDebug().noquote() << "RegistrationTask: the adjustment did not converge; no relative motion";
        if (notConverged) {
            *notConverged = true;
        }
        return nullptr;
    }

    // Weighted square sum of the corrections (Czz is block diagonal, so its
    // inverse is that of its blocks, zeros when one is singular) and the
    // redundancy.
    double omega = 0.0;
    for (int i = 0; i < count; ++i) {
        const RigidCorrespondence &c = points[size_t(i)];
        bool ok1 = false, ok2 = false;
        const cv::Matx33d W1 = c.C1.inv(cv::DECOMP_LU, &ok1);
        const cv::Matx33d W2 = c.C2.inv(cv::DECOMP_LU, &ok2);
        if (ok1 && ok2) {
            omega += c.v1.dot(W1 * c.v1) + c.v2.dot(W2 * c.v2);
        }
        if (residuals) {
            for (int r = 0; r < 3; ++r) {
                (*residuals)(r, i) = c.v1[r];
                (*residuals)(3 + r, i) = c.v2[r];
            }
        }
    }
    const int redundancy = 3 * count - kRigidUnknowns;
    double sigma0Squared = 1.0;
    if (redundancy >= kRigidUnknowns) {
        sigma0Squared = omega / redundancy;
    }
    // The variance test of the corrections, also where the redundancy is
    // too small to estimate the variance factor (three pairs leave three):
    // a correspondence assigned to the wrong point fails it by orders of
    // magnitude, and its pose is no estimate to use.
    const bool testFailed = failsVarianceTest(omega, redundancy);

    auto result = std::dynamic_pointer_cast<ElementGHMCorresRelative12>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_GHM_CORRESRELATIVE12));
    if (!result) {
        return nullptr;
    }
    // T2 * M(x) * T1^-1 with the centring translations T1, T2.
    cv::Matx44d Mf = cv::Pose2Motion(x);
    const cv::Vec3d shift = cv::Vec3d(Mf(0, 3), Mf(1, 3), Mf(2, 3)) + c2 - Mf.get_minor<3, 3>(0, 0) * c1;
    for (int r = 0; r < 3; ++r) {
        Mf(r, 3) = shift[r];
    }
    result->z = Mat(cv::Motion2Pose(cv::Mat(Mf), false));
    result->p = result->z.clone();
    result->Czz = Mat(cv::Mat(Ninv * sigma0Squared));
    result->Cpp = result->Czz.clone();
    result->Sig0 = sigma0Squared;
    result->ResidualTestFailed = testFailed;
    if (centred) {
        centred->x = x;
        centred->c1 = c1;
        centred->c2 = c2;
    }
    return result;
}

// True when two point matrices hold the same number (at least 3) of points
// of 3 or more rows and their covariance lists fit that number.
bool observationsFit(const Mat &X1, const Mat &X2, const QList<Mat> &cov1, const QList<Mat> &cov2)
{
    const int count = X1.cols;
    if (X1.rows < 3 || X2.rows < 3 || X1.cols != X2.cols || count < 3) {
        qWarning().nospace().noquote() << "RegistrationTask: no approximate motion for " << X1.rows << " x " << X1.cols
                                       << " and " << X2.rows << " x " << X2.cols << " points";
        return false;
    }
    return covarianceListFits(cov1, count, "first") && covarianceListFits(cov2, count, "second");
}

// The rigid adjustment of two point matrices (3 or 4 rows, one point per
// column) with optional lists of 3x3 covariances (the identity without).
std::shared_ptr<ElementGHMCorresRelative12> adjustRigid(const Mat &X1, const Mat &X2, Mat &residuals,
                                                        const QList<Mat> &cov1, const QList<Mat> &cov2)
{
    const int count = X1.cols;
    residuals = Mat::zeros(6, count);
    if (!observationsFit(X1, X2, cov1, cov2)) {
        return nullptr;
    }
    RigidObservations observations;
    observations.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        observations.first.emplace_back(X1(0, i), X1(1, i), X1(2, i));
        observations.second.emplace_back(X2(0, i), X2(1, i), X2(2, i));
        observations.cov1.push_back(cov1.isEmpty() ? cv::Matx33d::eye() : block3(cov1.at(i)));
        observations.cov2.push_back(cov2.isEmpty() ? cv::Matx33d::eye() : block3(cov2.at(i)));
    }
    return adjustRigid(observations, &residuals, nullptr);
}

// The scaled adjustment of two point matrices, one observation group
// element per correspondence.
std::shared_ptr<ElementGHMCorresRelative12> adjustScaled(const Mat &X1, const Mat &X2, Mat &residuals,
                                                         const QList<Mat> &cov1, const QList<Mat> &cov2)
{
    const int count = X1.cols;
    residuals = Mat::zeros(6, count);
    if (!observationsFit(X1, X2, cov1, cov2)) {
        return nullptr;
    }
    const Mat H1 = homogeneous(X1);
    const Mat H2 = homogeneous(X2);
    if (!finite(H1) || !finite(H2)) {
        qWarning().noquote() << "RegistrationTask: the point sets hold values that are not finite";
        return nullptr;
    }

    // Centring: both sets about their centroids.
    const Mat T1 = centring(H1);
    const Mat T2 = centring(H2);
    const Mat X1c = cv::getInverseMotion(T1, false) * H1;
    const Mat X2c = cv::getInverseMotion(T2, false) * H2;

    // Approximate motion and scale.
    const double ratio = cv::pointSetScale(X1c, X2c);
    double scale = 1.0 / ratio;
    if (!std::isfinite(scale) || scale <= 0.0) {
        scale = 1.0;
    }
    qDebug().nospace().noquote() << "ScaleApprox: " << scale;
    Mat S = Mat::eye(4, 4);
    S(0, 0) = S(1, 1) = S(2, 2) = scale;
    cv::Mat M0;
    if (!cv::ProcrustesMotion(S * X1c, X2c, M0)) {
        return nullptr;
    }

    QList<std::shared_ptr<ElementGHMBase>> groups;
    for (int i = 0; i < count; ++i) {
        auto group = std::dynamic_pointer_cast<ElementGHMBase>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_GHM_HELMERT7));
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

    const int u = kScaledUnknowns;
    Mat x(cv::Motion2Pose(M0, false));
    x.push_back(scale);

    Mat N;
    const Mat none;
    bool converged = false;
    for (int k = 0;;) {
        N = Mat::zeros(u, u);
        Mat n = Mat::zeros(u, 1);
        for (const auto &group : groups) {
            group->computeMisclosure(x.clone());
            group->Wgg = ElementGHMBase::inverse(group->JB * group->Czz * group->JB.t());
            const Mat JtW = group->JA.t() * group->Wgg;
            N += JtW * group->JA;
            n += JtW * group->cg;
        }
        const Mat dx = RegistrationTask::solveSchur(N, n, none, none, none);
        if (dx.rows != u) {
            qWarning().noquote() << "RegistrationTask: singular normal equations; no relative motion";
            return nullptr;
        }
        for (const auto &group : groups) {
            group->computeCorrections(dx.clone());
        }
        x += dx;
        const double step = cv::norm(dx);
        qDebug().nospace().noquote() << k << " " << step << " Update: " << cv::Mat(dx.t());
        if (step < kScaledTolerance && k > 3) {
            converged = true;
            break;
        }
        if (++k >= kScaledIterations) {
            converged = step < kConvergedStep;
            break;
        }
    }
    if (!converged) {
        qWarning().noquote() << "RegistrationTask: the adjustment did not converge; no relative motion";
        return nullptr;
    }

    // Weighted square sum of the corrections and the redundancy.
    double omega = 0.0;
    int conditions = 0;
    for (int i = 0; i < count; ++i) {
        const auto &group = groups.at(i);
        const Mat weighted = group->v.t() * ElementGHMBase::inverse(group->Czz) * group->v;
        omega += weighted(0);
        group->v.copyTo(residuals.col(i));
        conditions += int(group->cg.total());
    }
    const int redundancy = conditions - u;
    double sigma0Squared = 1.0;
    if (redundancy >= u) {
        sigma0Squared = omega / redundancy;
    }
    const bool testFailed = failsVarianceTest(omega, redundancy);

    auto result = std::dynamic_pointer_cast<ElementGHMCorresRelative12>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_GHM_CORRESRELATIVE12));
    if (!result) {
        return nullptr;
    }
    const Mat Mf = T2 * Mat(cv::Pose2Motion(x, true)) * Mat(T1.inv(cv::DECOMP_LU));
    result->z = Mat(cv::Motion2Pose(Mf, true));
    result->p = result->z.clone();
    result->Czz = sigma0Squared * ElementGHMBase::inverse(N);
    result->Cpp = result->Czz.clone();
    result->Sig0 = sigma0Squared;
    result->ResidualTestFailed = testFailed;
    cv::printMatrix(Mat(cv::Pose2Motion(result->z, true)) * H1 - H2, QStringLiteral("Diff M*X1 - X1"), 6);
    return result;
}

// Whether a feature can stand for a point in the scan-pair adjustment.
bool pointLike(const ElementFeature *feature)
{
    if (!feature) {
        return false;
    }
    const int type = feature->getType();
    return type == qvdefs::TYPE_SPHERE || type == qvdefs::TYPE_TARGET || type == qvdefs::TYPE_POINT;
}

// Position plus offset (x, y, z) of a feature; false without a finite
// position.
bool featurePoint(const ElementFeature &feature, cv::Vec3d &point)
{
    const Mat &position = feature.positionRef();
    const std::size_t total = position.total();
    if (total < 3) {
        return false;
    }
    if (position.isContinuous()) {
        const double *p = position[0];
        for (std::size_t i = 0; i < total; ++i) {
            if (!std::isfinite(p[i])) {
                return false;
            }
        }
    } else if (!finite(position)) {
        return false;
    }
    for (int r = 0; r < 3; ++r) {
        point[r] = position(r);
    }
    const Mat &offset = feature.offsetRef();
    if (offset.total() >= 3) {
        for (int r = 0; r < 3; ++r) {
            point[r] += offset(r);
        }
    }
    return true;
}

// The position covariance's top-left 3x3 block; the identity without one.
cv::Matx33d featureCovariance(const ElementFeature &feature)
{
    const Mat &covariance = feature.positionCovarianceRef();
    if (covariance.rows >= 3 && covariance.cols >= 3) {
        return block3(covariance);
    }
    return cv::Matx33d::eye();
}

// The covariance of the centred pose x carried over to the pose of
// T2 * M(x) * T1^-1. The rotation angles are the same; the translation is
// t + c2 - R c1, so only the angle columns of its rows differ from unity.
Mat uncentredCovariance(const Centred &centred, const Mat &Cxx)
{
    cv::Matx66d J = cv::Matx66d::eye();
    const cv::Matx<double, 9, 3> D = cv::DerivRotAngles(centred.x);
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            double s = 0.0;
            for (int j = 0; j < 3; ++j) {
                s += D(3 * i + j, k) * centred.c1[j];
            }
            J(i, 3 + k) = -s;
        }
    }
    cv::Matx66d C;
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 6; ++c) {
            C(r, c) = Cxx(r, c);
        }
    }
    return Mat(cv::Mat(J * C * J.t()));
}

// The observations of the usable pairs among size pairs (pairAt(i) the
// features of pair i): two point-like features with positions, exactly one
// of them directly below the reference scan. used receives the indices of
// the usable pairs; the skipped ones are counted in the log.
template <typename PairAt>
RigidObservations usableObservations(int size, const PairAt &pairAt, const std::shared_ptr<ElementScan> &reference,
                                     const std::shared_ptr<ElementScan> &target, std::vector<int> &used)
{
    RigidObservations observations;
    observations.reserve(size_t(size));
    used.reserve(size_t(size));
    const Element *referenceElement = reference.get();
    int skipped = 0;
    for (int index = 0; index < size; ++index) {
        const RegistrationTask::FeaturePointers pair = pairAt(index);
        if (!pointLike(pair.first) || !pointLike(pair.second)) {
            ++skipped;
            continue;
        }
        const bool firstInRef = pair.first->getParentAddress() == referenceElement;
        const bool secondInRef = pair.second->getParentAddress() == referenceElement;
        if (firstInRef == secondInRef) {
            ++skipped;
            continue;
        }
        const ElementFeature &ref = firstInRef ? *pair.first : *pair.second;
        const ElementFeature &tar = firstInRef ? *pair.second : *pair.first;
        cv::Vec3d a, b;
        if (!featurePoint(ref, a) || !featurePoint(tar, b)) {
            ++skipped;
            continue;
        }
        observations.first.push_back(a);
        observations.second.push_back(b);
        observations.cov1.push_back(featureCovariance(ref));
        observations.cov2.push_back(featureCovariance(tar));
        used.push_back(index);
    }
    if (skipped > 0) {
        qDebug().nospace().noquote() << "RegistrationTask: " << skipped << " of " << size
                                     << " feature pairs not usable between " << reference->getName() << " and "
                                     << (target ? target->getName() : QStringLiteral("(none)"));
    }
    return observations;
}

// The relative motion of a scan pair from the observations of its usable
// pairs: the covariance is that of the pose itself, the result carries the
// scans and the redundancy.
std::shared_ptr<ElementGHMCorresRelative12> adjustScanPair(const RigidObservations &observations,
                                                           const std::shared_ptr<ElementScan> &reference,
                                                           const std::shared_ptr<ElementScan> &target,
                                                           bool *notConverged = nullptr)
{
    Centred centred;
    auto result = adjustRigid(observations, nullptr, &centred, notConverged);
    if (!result) {
        return nullptr;
    }
    if (result->ResidualTestFailed) {
        qWarning().nospace().noquote() << "RegistrationTask: the common features of " << reference->getName()
                                       << " and " << (target ? target->getName() : QStringLiteral("(none)"))
                                       << " do not fit together (the corrections fail the variance test)";
    }
    result->Czz = uncentredCovariance(centred, result->Czz);
    result->Cpp = result->Czz.clone();
    result->ScanRef = reference;
    result->ScanTar = target;
    result->Red = 3 * int(observations.first.size()) - 6;
    return result;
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
    return adjustRigid(X1, X2, residuals, cov1, cov2);
}

std::shared_ptr<ElementGHMCorresRelative12> RegistrationTask::computeCorresRelativeScale(
    const cv::Mat_<double> &X1, const cv::Mat_<double> &X2, cv::Mat_<double> &residuals,
    QList<cv::Mat_<double>> cov1, QList<cv::Mat_<double>> cov2)
{
    TicTocHelper timer(QStringLiteral("RegistrationTask::computeCorresRelativeScale"));
    return adjustScaled(X1, X2, residuals, cov1, cov2);
}

std::shared_ptr<ElementGHMCorresRelative12> RegistrationTask::computeCorresRelative(std::shared_ptr<ElementScan> reference,
                                                                                   std::shared_ptr<ElementScan> target,
                                                                                   QList<FeaturePair> pairs)
{
    if (pairs.size() <= 2 || !reference) {
        return nullptr;
    }
    std::vector<int> used;
    const RigidObservations observations = usableObservations(
        pairs.size(), [&pairs](int i) { return FeaturePointers(pairs.at(i).first.get(), pairs.at(i).second.get()); },
        reference, target, used);
    const int n = int(used.size());
    if (n <= 2) {
        return nullptr;
    }
    auto result = adjustScanPair(observations, reference, target);
    if (!result) {
        return nullptr;
    }
    // All pairs usable: the list itself (shared, not copied).
    if (n == pairs.size()) {
        result->FeaturePairs = pairs;
    } else {
        result->FeaturePairs.reserve(n);
        for (const int index : used) {
            result->FeaturePairs.append(pairs.at(index));
        }
    }
    return result;
}

std::shared_ptr<ElementGHMCorresRelative12> RegistrationTask::computeCorresRelative(std::shared_ptr<ElementScan> reference,
                                                                                   std::shared_ptr<ElementScan> target,
                                                                                   const std::vector<FeaturePointers> &pairs,
                                                                                   int &usedPairs, bool *notConverged)
{
    usedPairs = 0;
    if (notConverged) {
        *notConverged = false;
    }
    if (pairs.size() <= 2 || !reference) {
        return nullptr;
    }
    std::vector<int> used;
    const RigidObservations observations =
        usableObservations(int(pairs.size()), [&pairs](int i) { return pairs[size_t(i)]; }, reference, target, used);
    usedPairs = int(used.size());
    if (usedPairs <= 2) {
        return nullptr;
    }
    return adjustScanPair(observations, reference, target, notConverged);
}
