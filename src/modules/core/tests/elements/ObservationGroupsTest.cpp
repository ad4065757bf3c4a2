// The observation groups against an independent statement of their
// condition equations: each g is written here with Eigen from the formulas
// of the conditions, and the groups' misclosures and Jacobians must agree.
#include "defs/ElementTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementGHMAbsoluteCameraByLineCorrespondence.h"
#include "elements/ElementGHMBase.h"
#include "elements/ElementGHMCorresRelative12.h"
#include "elements/ElementGHMHelmert.h"
#include "elements/ElementGHMHelmertPlane.h"
#include "elements/ElementGHMPlanePointGlobal.h"
#include "elements/ElementGHMPlanePointLocal.h"
#include "elements/ElementGHMSphere.h"

#include "LogCapture.h"

#include <Eigen/Dense>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace kvt_elements_ObservationGroupsTest {

namespace {

using Vec = Eigen::VectorXd;
using Mat3 = Eigen::Matrix3d;
using Mat4 = Eigen::Matrix4d;

// Rz(yaw) * Ry(pitch) * Rx(roll), angles in radians: the roll acts on a vector first, the yaw
// last. poseOf relies on this order to read the angles back.
Mat3 rotation(double roll, double pitch, double yaw)
{
    return (Eigen::AngleAxisd(yaw, Eigen::Vector3d::UnitZ()) * Eigen::AngleAxisd(pitch, Eigen::Vector3d::UnitY()) *
            Eigen::AngleAxisd(roll, Eigen::Vector3d::UnitX()))
        .toRotationMatrix();
}

// Takes the translation from rows at to at+2 and roll, pitch, yaw from at+3 to at+5. The scale
// multiplies the rotation block only, so a point l maps to s R l + t and the translation is not
// scaled.
Mat4 motion(const Vec &p, int at = 0, double scale = 1.0)
{
    Mat4 m = Mat4::Identity();
    m.block<3, 3>(0, 0) = scale * rotation(p(at + 3), p(at + 4), p(at + 5));
    m.block<3, 1>(0, 3) = p.segment<3>(at);
    return m;
}

// Undoes motion for a scale of 1. Pitch uses the length of the first two elements of column 0, so
// it lies within plus or minus pi/2; at those two limits roll and yaw are no longer separable.
Vec poseOf(const Mat4 &m)
{
    Vec p(6);
    p << m(0, 3), m(1, 3), m(2, 3), std::atan2(m(2, 1), m(2, 2)),
        std::atan2(-m(2, 0), std::sqrt(m(0, 0) * m(0, 0) + m(1, 0) * m(1, 0))), std::atan2(m(1, 0), m(0, 0));
    return p;
}

// Copies element by element, so the result does not share storage with the group's matrix and
// survives a later evaluation.
Vec toEigen(const cv::Mat_<double> &m)
{
    Vec out(static_cast<int>(m.total()));
    for (int i = 0; i < out.size(); ++i) {
        out(i) = m(i);
    }
    return out;
}

cv::Mat_<double> toCv(const Vec &v)
{
    cv::Mat_<double> out(static_cast<int>(v.size()), 1);
    for (int i = 0; i < v.size(); ++i) {
        out(i) = v(i);
    }
    return out;
}

Eigen::MatrixXd toEigenM(const cv::Mat_<double> &m)
{
    Eigen::MatrixXd out(m.rows, m.cols);
    for (int r = 0; r < m.rows; ++r) {
        for (int c = 0; c < m.cols; ++c) {
            out(r, c) = m(r, c);
        }
    }
    return out;
}

// Null-space basis of a 4-vector as the plane condition defines it.
Eigen::Matrix<double, 3, 4> nullOf(Eigen::Vector4d u)
{
    // A vector that is almost zero is left as it is, since dividing by its norm would blow up
    // rounding noise.
    if (u.norm() > 1e-10) {
        u /= u.norm();
    }
    // d is 1 + |w| in both branches, so it is at least 1 and the division below is well
    // conditioned. For a unit u the rows of n are orthonormal and orthogonal to u. With u = (0, 0,
    // 0, 1), d is 2 and n is the 3x3 identity with a zero column appended.
    const double w = u(3);
    const double d = w > 0 ? 1 + w : 1 - w;
    Eigen::Matrix<double, 3, 4> n;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            n(i, j) = (i == j ? 1.0 : 0.0) - u(i) * u(j) / d;
        }
        n(i, 3) = w > 0 ? -u(i) : u(i);
    }
    return n;
}

// join(x) * y is zero when y is a multiple of x. Rows 0 to 2 form the cross product of the first
// three elements, rows 3 to 5 are x(3) y(i) - x(i) y(3). At most three of the six rows are
// independent, which is why the plane group works with a selection of three.
Eigen::Matrix<double, 6, 4> join(const Eigen::Vector4d &x)
{
    Eigen::Matrix<double, 6, 4> p;
    p << 0, -x(2), x(1), 0, x(2), 0, -x(0), 0, -x(1), x(0), 0, 0, x(3), 0, 0, -x(0), 0, x(3), 0, -x(1), 0, 0, x(3),
        -x(2);
    return p;
}

// Central difference of f by element k of x with step h.
Vec central(const std::function<Vec(const Vec &)> &f, Vec x, int k, double h)
{
    x(k) += h;
    const Vec plus = f(x);
    // x already holds the +h shift, so taking off 2h lands at -h.
    x(k) -= 2 * h;
    const Vec minus = f(x);
    return (plus - minus) / (2 * h);
}

// Jacobian of f by the listed elements of x, each with its step.
Eigen::MatrixXd jacobian(const std::function<Vec(const Vec &)> &f, const Vec &x, const std::vector<int> &elements,
                         const std::function<double(int)> &step)
{
    // f is evaluated once just to learn the number of rows. step gets the column number c, not the
    // row elements[c] of x: with elements 2, 3, 4 it is asked for 0, 1, 2.
    Eigen::MatrixXd j(f(x).size(), static_cast<int>(elements.size()));
    for (int c = 0; c < static_cast<int>(elements.size()); ++c) {
        j.col(c) = central(f, x, elements[c], step(c));
    }
    return j;
}

// The tolerance is relative for expected entries above 1 in size and absolute below: with 1e-6 an
// expected 800 may be off by 8e-4, an expected 0.01 by 1e-6. A size mismatch ends only this
// function, and the calling test goes on.
void expectNear(const Eigen::MatrixXd &actual, const Eigen::MatrixXd &expected, double relative, const char *what)
{
    ASSERT_EQ(actual.rows(), expected.rows()) << what;
    ASSERT_EQ(actual.cols(), expected.cols()) << what;
    for (int r = 0; r < actual.rows(); ++r) {
        for (int c = 0; c < actual.cols(); ++c) {
            EXPECT_NEAR(actual(r, c), expected(r, c), relative * std::max(1.0, std::abs(expected(r, c))))
                << what << " (" << r << ", " << c << ")";
        }
    }
}

// The second argument is a count, not an end: range(2, 3) gives 2, 3, 4.
std::vector<int> range(int from, int n)
{
    std::vector<int> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(from + i);
    }
    return out;
}

// Steps: the analytic Jacobians are compared with fine central
// differences, the numeric ones with the groups' own step tables.
std::function<double(int)> fine()
{
    return [](int) { return 1e-6; };
}
std::function<double(int)> poseSteps(double translation, double angle, int poseRows = 6)
{
    // k is a column: 0 to 2 and 6 to 8 are translations, 3 to 5 and 9 to 11 angles. For example 7
    // % 6 = 1 gives the translation step. Columns from 2 * poseRows on, 12 by default, also take
    // the translation step.
    return [=](int k) { return (k % 6) < 3 || k >= poseRows * 2 ? translation : angle; };
}
std::function<double(int)> constant(double h)
{
    return [=](int) { return h; };
}

struct Shape {
    int rows;
    int cols;
    // 'z' zeros, 'I' identity, 'N' minus identity, '1' ones, '?' any values,
    // '-' empty, 'D' a diagonal given separately.
    char kind;
};

// One group type: the state expected after creation, and how to drive and check it afterwards.
// With g left null only the state after creation is checked.
struct TypeCase {
    int code;
    const char *typeName;
    const char *elementName;
    Shape z, v, Czz, cg, JA, JB, Wgg;
    std::vector<double> czzDiagonal; // for 'D'
    // May exceed the number of parameters the group uses, so that its offset into X is exercised:
    // GHM_Point has 6 rows here and uses rows 2 to 4.
    int parameterRows;               // rows of X
    // Prepares the group (extras, Sub) before the misclosure.
    std::function<void(ElementGHMBase &)> setUp;
    // g(X, l) written here; JA by the parameters of paramElements.
    std::function<Vec(const ElementGHMBase &, const Vec &X, const Vec &l)> g;
    // Rows of X in the order of the columns of JA, which need not be ascending.
    std::vector<int> paramElements;
    std::function<double(int)> paramStep;
    std::function<double(int)> obsStep;
    int observations; // rows of z
};

void expectShape(const cv::Mat_<double> &m, const Shape &s, const std::vector<double> &diagonal, const char *what)
{
    if (s.kind == '-') {
        EXPECT_TRUE(m.empty()) << what;
        return;
    }
    ASSERT_EQ(m.rows, s.rows) << what;
    ASSERT_EQ(m.cols, s.cols) << what;
    for (int r = 0; r < m.rows; ++r) {
        for (int c = 0; c < m.cols; ++c) {
            double expected = 0.0;
            switch (s.kind) {
            case 'z': expected = 0.0; break;
            case 'I': expected = r == c ? 1.0 : 0.0; break;
            case 'N': expected = r == c ? -1.0 : 0.0; break;
            case '1': expected = 1.0; break;
            case 'D': expected = r == c ? diagonal.at(r) : 0.0; break;
            default: continue;
            }
            // Exact comparison, because these are starting values and not results of an
            // adjustment. A '?' entry does not get here: the default case moves on to the next
            // element, so just the size was checked.
            EXPECT_EQ(m(r, c), expected) << what << " (" << r << ", " << c << ")";
        }
    }
}

// About 0.617, the square of pi/4: the variance on the diagonal of Czz for the last three rows of
// Absolute6 and both rows of Inclinometer.
const double kQuarter = (M_PI / 4) * (M_PI / 4);

Vec sphereG(const ElementGHMBase &group, const Vec &X, const Vec &l)
{
    // The reference cast throws if the group is no sphere. g is a difference of squares, not of
    // lengths, so its derivative by the centre is 2 (c - l).
    const double r = dynamic_cast<const ElementGHMSphere &>(group).Radius;
    Vec g(1);
    g(0) = (l.head<3>() - X.head<3>()).squaredNorm() - r * r;
    return g;
}

// Neither normal has unit length; (0.3, -0.5, 0.81), for instance, has about 0.998. The point
// groups must use the plane as given, since normalising it first would change their misclosure.
const Eigen::Vector4d kPlaneB(0.3, -0.5, 0.81, -2.0);
const Eigen::Vector4d kPlaneGlobal(0.2, 0.1, 0.97, -1.5);

std::vector<TypeCase> typeCases()
{
    const Shape none{0, 0, '-'};
    std::vector<TypeCase> cases;
    cases.push_back({qvdefs::TYPE_GHM_POINT, "GHM_Point", "Point3D", {3, 1, 'z'}, {3, 1, 'z'}, {3, 3, 'I'},
                     {3, 1, 'z'}, {3, 3, 'I'}, {3, 3, 'N'}, none, {}, 6,
                     [](ElementGHMBase &g) { g.Sub = 2; },
                     [](const ElementGHMBase &, const Vec &X, const Vec &l) -> Vec { return X.segment<3>(2) - l; },
                     range(2, 3), fine(), fine(), 3});
    // With Sub = 3 and SubX = 0 the pose sits behind the point in X, yet JA still has the pose
    // columns first. The element list is therefore 3 to 8 followed by 0 to 2.
    cases.push_back({qvdefs::TYPE_GHM_HELMERT, "GHM_Helmert", "Helmert", {3, 1, 'z'}, {3, 1, 'z'}, {3, 3, 'I'},
                     {3, 1, 'z'}, {3, 9, 'z'}, {3, 3, 'z'}, none, {}, 12,
                     [](ElementGHMBase &g) {
                         g.Sub = 3;
                         dynamic_cast<ElementGHMHelmert &>(g).SubX = 0;
                     },
                     [](const ElementGHMBase &, const Vec &X, const Vec &l) -> Vec {
                         const Mat4 m = motion(X, 3);
                         return m.block<3, 3>(0, 0) * l + m.block<3, 1>(0, 3) - X.segment<3>(0);
                     },
                     [] { auto r = range(3, 6); auto q = range(0, 3); r.insert(r.end(), q.begin(), q.end()); return r; }(),
                     fine(), fine(), 3});
    // No g here: this group needs initialiseEstimates before it can be evaluated. Its z has 4
    // rows, but v and cg have 3.
    cases.push_back({qvdefs::TYPE_GHM_HELMERTPLANE, "GHM_HelmertPlane", "HelmertPlane", {4, 1, 'z'}, {3, 1, 'z'},
                     {4, 4, 'I'}, {3, 1, 'z'}, {3, 9, 'z'}, {3, 3, 'z'}, none, {}, 9, nullptr, nullptr, {}, nullptr,
                     nullptr, 4});
    cases.push_back({qvdefs::TYPE_GHM_HELMERTREF, "GHM_HelmertRef", "Helmert", {6, 1, 'z'}, {6, 1, 'z'},
                     {6, 6, 'I'}, {3, 1, 'z'}, none, none, none, {}, 6, nullptr,
                     [](const ElementGHMBase &, const Vec &X, const Vec &l) -> Vec {
                         const Mat4 m = motion(X);
                         return m.block<3, 3>(0, 0) * l.head<3>() + m.block<3, 1>(0, 3) - l.tail<3>();
                     },
                     range(0, 6), fine(), fine(), 6});
    cases.push_back({qvdefs::TYPE_GHM_HELMERT7, "GHM_HelmertScale", "Helmert7", {6, 1, 'z'}, {6, 1, 'z'},
                     {6, 6, 'I'}, {3, 1, 'z'}, none, none, none, {}, 7, nullptr,
                     [](const ElementGHMBase &, const Vec &X, const Vec &l) -> Vec {
                         const Mat4 m = motion(X, 0, X(6));
                         return m.block<3, 3>(0, 0) * l.head<3>() + m.block<3, 1>(0, 3) - l.tail<3>();
                     },
                     range(0, 7), fine(), fine(), 6});
    // Sub = 1 leaves an unused parameter row on either side of the six, rows 0 and 7.
    cases.push_back({qvdefs::TYPE_GHM_ABSOLUTE6, "GHM_Absolute6", "Absolute6", {6, 1, 'z'}, {6, 1, 'z'},
                     {6, 6, 'D'}, {6, 1, 'z'}, {6, 6, 'I'}, {6, 6, 'N'}, none,
                     {1e6, 1e6, 1e6, kQuarter, kQuarter, kQuarter}, 8, [](ElementGHMBase &g) { g.Sub = 1; },
                     [](const ElementGHMBase &, const Vec &X, const Vec &l) -> Vec { return X.segment<6>(1) - l; },
                     range(1, 6), fine(), fine(), 6});
    // The point goes through the pose in rows 0 to 5 and back through the inverse of the pose in
    // rows 6 to 11, then is put into the plane equation. kPlaneB thus belongs to the frame of the
    // second pose.
    cases.push_back({qvdefs::TYPE_GHM_PLANEPOINTGLOBAL, "GHM_Plane Point Global", "PlanePointGlobal", {3, 1, '?'},
                     {3, 1, 'z'}, {3, 3, 'I'}, {1, 1, 'z'}, none, none, none, {}, 12,
                     [](ElementGHMBase &g) {
                         dynamic_cast<ElementGHMPlanePointGlobal &>(g).Plane = toCv(kPlaneB);
                     },
                     [](const ElementGHMBase &, const Vec &X, const Vec &l) -> Vec {
                         const Eigen::Vector4d q(l(0), l(1), l(2), 1);
                         Vec g(1);
                         g(0) = kPlaneB.dot(motion(X, 6).inverse() * motion(X, 0) * q);
                         return g;
                     },
                     range(0, 12), poseSteps(0.01, 0.0001), constant(0.01), 3});
    cases.push_back({qvdefs::TYPE_GHM_PLANEPOINTLOCAL, "GHM_Plane Point Local", "PlanePointLocal", {3, 1, '?'},
                     {3, 1, 'z'}, {3, 3, 'I'}, none, none, none, none, {}, 6,
                     [](ElementGHMBase &g) {
                         dynamic_cast<ElementGHMPlanePointLocal &>(g).Plane = toCv(kPlaneGlobal);
                     },
                     [](const ElementGHMBase &, const Vec &X, const Vec &l) -> Vec {
                         const Eigen::Vector4d q(l(0), l(1), l(2), 1);
                         Vec g(1);
                         g(0) = kPlaneGlobal.dot(motion(X) * q);
                         return g;
                     },
                     range(0, 6), poseSteps(0.001, 0.00001), constant(0.001), 3});
    // Observed relative pose minus the pose of inverse(second) * first. The angles are subtracted
    // without wrapping, so a jump of atan2 between two evaluations would spoil the difference
    // quotient. Two group types share this condition.
    const auto relative = [](const ElementGHMBase &, const Vec &X, const Vec &l) -> Vec {
        return l - poseOf(motion(X, 6).inverse() * motion(X, 0));
    };
    cases.push_back({qvdefs::TYPE_GHM_RELATIVE12, "GHM_C2C Relative Global", "Relative12", {6, 1, 'z'},
                     {6, 1, 'z'}, {6, 6, 'I'}, {6, 1, 'z'}, none, none, none, {}, 12, nullptr, relative, range(0, 12),
                     poseSteps(0.01, 0.0001), fine(), 6});
    cases.push_back({qvdefs::TYPE_GHM_CORRESRELATIVE12, "GHM_Correspondence", "Corres12", {6, 1, 'z'},
                     {6, 1, 'z'}, {6, 6, 'I'}, {6, 1, 'z'}, none, none, none, {}, 12, nullptr, relative,
                     range(0, 12), poseSteps(0.01, 0.0001), fine(), 6});
    // l holds two 3-D points in rows 0 to 5 and two image points in rows 6 to 9.
    cases.push_back({qvdefs::TYPE_GHM_ABSOLUTECAMERALINE, "UnknownElement 1066",
                     "ghm_ElementGHMAbsoluteCameraByLineCorrespondence", {10, 1, '1'}, {10, 1, 'z'},
                     {10, 10, 'I'}, {2, 1, 'z'}, {2, 6, '?'}, {2, 10, '?'}, none, {}, 6,
                     [](ElementGHMBase &g) {
                         dynamic_cast<ElementGHMAbsoluteCameraByLineCorrespondence &>(g).CameraMatrix =
                             (cv::Mat_<double>(3, 3) << 800, 0, 320, 0, 790, 240, 0, 0, 1);
                     },
                     [](const ElementGHMBase &, const Vec &X, const Vec &l) -> Vec {
                         Eigen::Matrix3d K;
                         K << 800, 0, 320, 0, 790, 240, 0, 0, 1;
                         const Eigen::Matrix<double, 3, 4> S = K * motion(X).topRows<3>();
                         // The cross product of two homogeneous image points is the line through
                         // them; its dot product with a projected 3-D point is zero when that
                         // projection lies on the line. No division by depth is needed for this.
                         const Eigen::Vector3d lambda =
                             Eigen::Vector3d(l(6), l(7), 1).cross(Eigen::Vector3d(l(8), l(9), 1));
                         Vec g(2);
                         g(0) = (S * Eigen::Vector4d(l(0), l(1), l(2), 1)).dot(lambda);
                         g(1) = (S * Eigen::Vector4d(l(3), l(4), l(5), 1)).dot(lambda);
                         return g;
                     },
                     range(0, 6), poseSteps(0.01, 0.0001), constant(0.0001), 10});
    // z is empty until the caller sets it, unlike in the other types. JA, JB and Wgg already have
    // their sizes, but their values are not checked.
    cases.push_back({qvdefs::TYPE_GHM_SPHERE, "GHM_Sphere", "Sphere", none, {3, 1, 'z'}, {3, 3, 'I'},
                     {1, 1, 'z'}, {1, 3, '?'}, {1, 3, '?'}, {1, 1, '?'}, {}, 3,
                     [](ElementGHMBase &g) { dynamic_cast<ElementGHMSphere &>(g).Radius = 0.0725; }, sphereG,
                     range(0, 3), fine(), fine(), 3});
    cases.push_back({qvdefs::TYPE_GHM_PLANEH, "UnknownElement 1068", "ghm_ElementPlaneH", {3, 1, 'z'},
                     {3, 1, 'z'}, {3, 3, 'I'}, {1, 1, 'z'}, {1, 4, 'z'}, {1, 3, 'z'}, {1, 1, 'z'}, {}, 4, nullptr,
                     [](const ElementGHMBase &, const Vec &X, const Vec &l) -> Vec {
                         Vec g(1);
                         g(0) = X.head<3>().dot(l) + X(3);
                         return g;
                     },
                     range(0, 4), fine(), fine(), 3});
    // Observes the squared length of the normal as 1 with a variance of 1e-8. X(3) does not enter,
    // so the fourth column of JA is zero.
    cases.push_back({qvdefs::TYPE_GHM_PLANEHPSEUDO, "UnknownElement 1069", "ghm_ElementPlaneHPseudo",
                     {1, 1, '1'}, {1, 1, 'z'}, {1, 1, 'D'}, {1, 1, 'z'}, {1, 4, 'z'}, {1, 1, 'z'}, {1, 1, 'z'},
                     {1e-8}, 4, nullptr,
                     [](const ElementGHMBase &, const Vec &X, const Vec &l) -> Vec {
                         Vec g(1);
                         g(0) = X.head<3>().squaredNorm() - l(0);
                         return g;
                     },
                     range(0, 4), fine(), fine(), 1});
    // Row 0 of g puts the point on the plane; rows 1 to 3 compare the normal with the direction
    // given by two observed angles. With both angles 0 that direction is (0, 0, 1).
    cases.push_back({qvdefs::TYPE_GHM_PLANEPATCHLET, "UnknownElement 1070", "ghm_ElementPlanePatchlet",
                     {5, 1, 'z'}, {5, 1, 'z'}, {5, 5, 'I'}, {4, 1, 'z'}, {4, 4, 'z'}, {4, 5, 'z'}, {4, 4, 'z'}, {}, 4,
                     nullptr,
                     [](const ElementGHMBase &, const Vec &X, const Vec &l) -> Vec {
                         Vec g(4);
                         g << X.head<3>().dot(l.head<3>()) + X(3), X(0) - std::cos(l(3)) * std::sin(l(4)),
                             X(1) - std::sin(l(3)) * std::sin(l(4)), X(2) - std::cos(l(4));
                         return g;
                     },
                     range(0, 4), fine(), fine(), 5});
    cases.push_back({qvdefs::TYPE_GHM_INCLINOMETER, "GHM_Inclinometer", "Inclinometer", {2, 1, 'z'}, {2, 1, 'z'},
                     {2, 2, 'D'}, {2, 1, 'z'}, {2, 2, 'I'}, {2, 2, 'N'}, none, {kQuarter, kQuarter}, 4,
                     [](ElementGHMBase &g) { g.Sub = 2; },
                     [](const ElementGHMBase &, const Vec &X, const Vec &l) -> Vec { return X.segment<2>(2) - l; },
                     range(2, 2), fine(), fine(), 2});
    return cases;
}

std::shared_ptr<ElementGHMBase> made(int code)
{
    return std::dynamic_pointer_cast<ElementGHMBase>(ElementFactory::getInstance()->createElement(code));
}

} // namespace

TEST(ObservationGroupsTest, EveryTypeItsShapesAndItsConditions)
{
    // A fixed seed keeps the drawn states the same from run to run. One generator serves the whole
    // loop, so adding, removing or reordering a type changes the values drawn for those after it.
    std::mt19937 random(42);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    auto randomVec = [&](int n, double scale) {
        Vec out(n);
        for (int i = 0; i < n; ++i) {
            out(i) = scale * uniform(random);
        }
        return out;
    };
    for (const TypeCase &c : typeCases()) {
        SCOPED_TRACE(c.code);
        const auto group = made(c.code);
        ASSERT_TRUE(group);
        EXPECT_EQ(group->typeName(), c.typeName);
        EXPECT_EQ(group->getName(), c.elementName);
        EXPECT_TRUE(group->isEnabled());
        EXPECT_EQ(group->getInfluence(), 1.0f);
        EXPECT_EQ(group->Sub, 0);
        EXPECT_EQ(group->Sig0, 0.0);
        EXPECT_EQ(group->Red, 0);
        expectShape(group->z, c.z, c.czzDiagonal, "z");
        expectShape(group->v, c.v, c.czzDiagonal, "v");
        expectShape(group->Czz, c.Czz, c.czzDiagonal, "Czz");
        expectShape(group->cg, c.cg, c.czzDiagonal, "cg");
        expectShape(group->JA, c.JA, c.czzDiagonal, "JA");
        expectShape(group->JB, c.JB, c.czzDiagonal, "JB");
        expectShape(group->Wgg, c.Wgg, c.czzDiagonal, "Wgg");
        for (const cv::Mat_<double> *m : {&group->W, &group->p, &group->Cpp, &group->Rzz, &group->dp}) {
            EXPECT_TRUE(m->empty());
        }
        if (!c.g) {
            continue; // the plane-correspondence group has its own test
        }
        // Runs after the checks above, which still expect Sub to be 0, and before the misclosure,
        // which depends on the offsets and extras set here.
        if (c.setUp) {
            c.setUp(*group);
        }
        // Random parameters near a plausible state and random corrections.
        Vec X = randomVec(c.parameterRows, 1.0);
        if (c.code == qvdefs::TYPE_GHM_HELMERT7) {
            X(6) = 1.1;
        }
        if (c.code == qvdefs::TYPE_GHM_PLANEHPSEUDO || c.code == qvdefs::TYPE_GHM_PLANEH ||
            c.code == qvdefs::TYPE_GHM_PLANEPATCHLET) {
            X.head<3>() = Eigen::Vector3d(0.3, -0.4, 0.866);
        }
        Vec z = randomVec(c.observations, 2.0);
        // Random values of size 2 would put the two image points close together, where the line
        // through them is poorly determined.
        if (c.code == qvdefs::TYPE_GHM_ABSOLUTECAMERALINE) {
            z << 1, 0.5, 6, -1, 0.2, 7, 300, 200, 350, 260;
        }
        // Nonzero corrections, so the term JB v in cg and the evaluation at z + v both show up in
        // the comparison.
        const Vec v = randomVec(c.observations, 0.01);
        group->z = toCv(z);
        group->v = toCv(v);
        const cv::Mat_<double> Xcv = toCv(X);
        // clone is needed because a plain copy shares data with Xcv and would follow a change. A
        // group may shift X for its difference quotients but has to restore it, up to rounding.
        const cv::Mat_<double> before = Xcv.clone();
        group->computeMisclosure(Xcv);
        EXPECT_LT(cv::norm(Xcv - before, cv::NORM_INF), 1e-12); // X handed back

        const Vec l = z + v;
        const auto gOf = [&](const Vec &x, const Vec &obs) { return c.g(*group, x, obs); };
        const Eigen::MatrixXd JA = toEigenM(group->JA);
        const Eigen::MatrixXd JB = toEigenM(group->JB);
        // cg = JB v - g
        expectNear(toEigenM(group->cg), JB * v - gOf(X, l), 1e-9, "cg");
        expectNear(JA, jacobian([&](const Vec &x) { return gOf(x, l); }, X, c.paramElements, c.paramStep), 1e-6,
                   "JA");
        expectNear(JB, jacobian([&](const Vec &obs) { return gOf(X, obs); }, l, range(0, c.observations), c.obsStep),
                   1e-6, "JB");

        // A disabled group keeps its corrections whatever the step.
        if (group->Wgg.empty()) {
            // Stands in for the driver where the type has not set a weight by itself.
            group->Wgg = ElementGHMBase::inverse(cv::Mat_<double>(group->JB * group->Czz * group->JB.t()));
        }
        group->setEnabled(false);
        // A disabled group is still evaluated; only its corrections stand still. The step of ones
        // is far from zero, so an update would show in the exact comparison.
        group->computeMisclosure(Xcv);
        group->computeCorrections(cv::Mat_<double>::ones(c.parameterRows, 1));
        EXPECT_EQ(cv::norm(group->v - toCv(v), cv::NORM_INF), 0.0);
    }
}

TEST(ObservationGroupsTest, HelmertPlaneConditionAndRowChoice)
{
    auto group = std::dynamic_pointer_cast<ElementGHMHelmertPlane>(made(qvdefs::TYPE_GHM_HELMERTPLANE));
    ASSERT_TRUE(group);
    // -1 marks rows not chosen yet; a refused evaluation must leave the mark in place.
    EXPECT_EQ(group->RowSel[0], -1);
    EXPECT_EQ(group->RowSel[2], -1);

    // Uninitialised: refused with a log line, nothing computed.
    {
        kvtest::LogCapture log;
        group->computeMisclosure(cv::Mat_<double>::zeros(9, 1));
        EXPECT_FALSE(log.lines().filter("not initialised").isEmpty());
        EXPECT_EQ(group->RowSel[0], -1);
    }

    // The three rows of join(plane) to be picked have to be independent. For (0, 0, 1, -2) row 2
    // is all zero and row 3 is parallel to row 1, whereas rows 0, 1 and 5 span three dimensions.
    struct RowCase {
        Eigen::Vector4d plane;
        int rows[3];
    } rowCases[] = {{Eigen::Vector4d(0, 0, 1, -2), {0, 1, 5}}, {Eigen::Vector4d(1, 1, 1, 1), {1, 2, 5}}};
    for (const RowCase &r : rowCases) {
        auto g = std::dynamic_pointer_cast<ElementGHMHelmertPlane>(made(qvdefs::TYPE_GHM_HELMERTPLANE));
        // The pose takes rows 0 to 5 of X and the plane increments rows 6 to 8.
        g->SubX = 6;
        g->z = toCv(r.plane);
        g->initialiseEstimates(toCv(r.plane));
        g->computeMisclosure(cv::Mat_<double>::zeros(9, 1));
        EXPECT_EQ(g->RowSel[0], r.rows[0]);
        EXPECT_EQ(g->RowSel[1], r.rows[1]);
        EXPECT_EQ(g->RowSel[2], r.rows[2]);
        // Observed equal to global at the identity pose: f = 0, cg = 0.
        EXPECT_LT(cv::norm(g->cg, cv::NORM_INF), 1e-12);
    }

    // At a random pose the condition, the Jacobians and cg agree with the
    // formula written here.
    group->Sub = 0;
    group->SubX = 6;
    const Eigen::Vector4d observed(0.1, -0.2, 0.97, -1.3);
    group->z = toCv(observed);
    group->initialiseEstimates(toCv(kPlaneGlobal));
    // The global plane is scaled to unit length over all four elements, whereas the local one is
    // kept as observed, as the check of PL below shows.
    EXPECT_NEAR(cv::norm(group->PlaneGlobal), 1.0, 1e-15);
    Vec X(9);
    X << 0.3, -0.2, 0.1, 0.05, -0.1, 0.2, 0, 0, 0;
    // v has three rows although z has four: corrections of a plane live in the three directions
    // that nullOf spans.
    group->v = (cv::Mat_<double>(3, 1) << 0.001, -0.002, 0.0005);
    group->computeMisclosure(toCv(X));
    const Eigen::Vector4d PG = toEigen(group->PlaneGlobal);
    const Eigen::Vector4d PL = toEigen(group->PlaneLocal);
    EXPECT_LT((PL - observed).norm(), 1e-15);
    // Points into the group, so the formula uses the very rows it selected in the call above.
    const int *rows = group->RowSel;
    const auto g = [&](const Vec &pose, const Eigen::Vector4d &pg, const Eigen::Vector4d &pl) {
        // A plane moves with the inverse transpose of the matrix that moves points. f is zero when
        // the moved local plane is a multiple of the global one.
        const Vec f = join(pg) * motion(pose).inverse().transpose() * pl;
        Vec out(3);
        out << f(rows[0]), f(rows[1]), f(rows[2]);
        return out;
    };
    const Vec pose = X.head<6>();
    const Eigen::MatrixXd JA = toEigenM(group->JA);
    expectNear(JA.leftCols(6),
               jacobian([&](const Vec &p) { return g(p, PG, PL); }, pose, range(0, 6), poseSteps(0.001, 0.01)), 1e-6,
               "JA pose");
    // The 3x4 derivative by the homogeneous plane is turned into one by its three free increments:
    // multiplying by the 4x3 transposed basis gives a 3x3 block. JB is reduced in the same manner
    // below.
    const Eigen::MatrixXd G =
        jacobian([&](const Vec &pg) { return g(pose, pg, PL); }, PG, range(0, 4), constant(0.001));
    expectNear(JA.rightCols(3), G * nullOf(PG).transpose(), 1e-6, "JA plane");
    const Eigen::MatrixXd H =
        jacobian([&](const Vec &pl) { return g(pose, PG, pl); }, PL, range(0, 4), constant(0.001));
    const Eigen::MatrixXd JB = H * nullOf(PL).transpose();
    expectNear(toEigenM(group->JB), JB, 1e-6, "JB");
    expectNear(toEigenM(group->cg), JB * toEigen(group->v) - g(pose, PG, PL), 1e-9, "cg");
    // The identity is the group's initial 4x4 Czz; the basis on both sides brings it down to the
    // 3x3 covariance of the reduced corrections.
    const Eigen::MatrixXd reduced = nullOf(PL) * Eigen::Matrix4d::Identity() * nullOf(PL).transpose();
    expectNear(toEigenM(group->Wgg), (JB * reduced * JB.transpose()).inverse(), 1e-6, "Wgg");

    // A disabled group changes neither v nor the planes.
    group->setEnabled(false);
    // Cloned, because plain copies would share storage with the group and could hide a change made
    // in place.
    const cv::Mat_<double> v = group->v.clone(), planeGlobal = group->PlaneGlobal.clone();
    group->computeCorrections(cv::Mat_<double>::ones(9, 1));
    EXPECT_EQ(cv::norm(group->v - v), 0.0);
    EXPECT_EQ(cv::norm(group->PlaneGlobal - planeGlobal), 0.0);
}

namespace {

// A plain Gauss-Helmert driver over a list of groups: every group's
// misclosure at X, Wgg = (JB Czz JB^T)^-1 where the type leaves it to the
// driver, normal equations of the enabled groups, the step, corrections.
// Returns the final X and the inverse of the normal matrix.
cv::Mat_<double> adjust(const QList<std::shared_ptr<ElementGHMBase>> &groups, cv::Mat_<double> X, bool driverWeights,
                        cv::Mat_<double> &Qxx)
{
    // X comes by value but shares its data with the argument, so X += step also writes to the
    // caller's matrix; the callers here pass temporaries.
    const int n = X.rows;
    for (int iteration = 0; iteration < 50; ++iteration) {
        cv::Mat_<double> N = cv::Mat_<double>::zeros(n, n);
        cv::Mat_<double> b = cv::Mat_<double>::zeros(n, 1);
        for (const auto &g : groups) {
            g->computeMisclosure(X);
            if (driverWeights) {
                // Recomputed in each pass, since JB may depend on X and on the current z + v.
                // Without driverWeights the type has to provide Wgg itself.
                g->Wgg = ElementGHMBase::inverse(cv::Mat_<double>(g->JB * g->Czz * g->JB.t()));
            }
            if (!g->isEnabled()) {
                continue;
            }
            // Groups whose parameters start at Sub add their block there.
            const int at = g->JA.cols == n ? 0 : g->Sub;
            // Nb and bb are views, so += adds straight into N and b. With n = 9 and a JA of three
            // columns, Sub = 6 addresses the block of rows and columns 6 to 8.
            cv::Mat_<double> Nb = N(cv::Rect(at, at, g->JA.cols, g->JA.cols));
            Nb += g->JA.t() * g->Wgg * g->JA;
            cv::Mat_<double> bb = b.rowRange(at, at + g->JA.cols);
            bb += g->JA.t() * g->Wgg * g->cg;
        }
        // N must be regular: the enabled groups together have to determine all parameters. The
        // last Qxx is handed back for redundancySum.
        Qxx = ElementGHMBase::inverse(N);
        const cv::Mat_<double> step = Qxx * b;
        // Corrections come before the next misclosure, because they belong to the Jacobians and cg
        // of this pass. Disabled groups are called as well and leave v alone.
        for (const auto &g : groups) {
            g->computeCorrections(step);
        }
        X += step;
        // The tolerance is near rounding level; if it is not reached, the loop stops after 50
        // passes and the result so far is returned.
        if (cv::norm(step, cv::NORM_INF) < 1e-15) {
            break;
        }
    }
    return X;
}

// Sum over the groups of the traces of their redundancy matrices, with the
// parameter covariance taken as Qxx.
double redundancySum(const QList<std::shared_ptr<ElementGHMBase>> &groups, cv::Mat_<double> Qxx)
{
    // For a consistent adjustment the total is the number of conditions minus the number of
    // parameters, which is what the tests compare it with.
    double sum = 0.0;
    cv::Mat Cxx = Qxx;
    for (const auto &g : groups) {
        // Has to come first: it fills Cpp, and without Cpp computeRedundanceParts logs a line and
        // leaves Rzz as it was.
        g->extractParameterCovariance(Cxx);
        g->computeRedundanceParts();
        sum += cv::trace(g->Rzz)[0];
    }
    return sum;
}

// Gauss-Newton with Eigen on residuals r(x): the minimum of |r|^2.
Vec gaussNewton(const std::function<Vec(const Vec &)> &r, const std::function<Eigen::MatrixXd(const Vec &)> &J, Vec x)
{
    for (int i = 0; i < 100; ++i) {
        // Least-squares solution of J step = -r by QR with column pivoting, which avoids the
        // normal equations the driver uses and so stays independent of it.
        const Vec step = J(x).colPivHouseholderQr().solve(-r(x));
        x += step;
        if (step.lpNorm<Eigen::Infinity>() < 1e-15) {
            break;
        }
    }
    return x;
}

} // namespace

TEST(ObservationGroupsTest, SphereDriverMatchesAnIndependentFit)
{
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 0.002);
    std::uniform_real_distribution<double> angle(-1.2, 1.2);
    const Eigen::Vector3d centre(1.0, -2.0, 0.5);
    const double radius = 0.0725;
    std::vector<Eigen::Vector3d> points;
    QList<std::shared_ptr<ElementGHMBase>> groups;
    for (int i = 0; i < 40; ++i) {
        // a spans plus or minus 3 rad, nearly the full circle, and b plus or minus 1.2 rad, so the
        // points surround the centre and fix all three coordinates.
        const double a = angle(random) * 2.5, b = angle(random);
        const Eigen::Vector3d p =
            centre + radius * Eigen::Vector3d(std::cos(a) * std::cos(b), std::sin(a) * std::cos(b), std::sin(b)) +
            Eigen::Vector3d(noise(random), noise(random), noise(random));
        points.push_back(p);
        auto g = std::dynamic_pointer_cast<ElementGHMSphere>(made(qvdefs::TYPE_GHM_SPHERE));
        g->Radius = radius;
        g->z = toCv(p);
        groups.append(g);
    }
    cv::Mat_<double> Qxx;
    const cv::Mat_<double> X = adjust(groups, (cv::Mat_<double>(3, 1) << 0.99, -1.98, 0.52), true, Qxx);

    // With Czz the identity, the adjustment minimises the sum of the squared corrections, which is
    // the sum of squared distances from the points to the sphere. Residuals in length thus have
    // the same minimum as the group's condition in squares.
    const Vec expected = gaussNewton(
        [&](const Vec &c) {
            Vec r(static_cast<int>(points.size()));
            for (size_t i = 0; i < points.size(); ++i) {
                r(i) = (points[i] - c.head<3>()).norm() - radius;
            }
            return r;
        },
        [&](const Vec &c) {
            Eigen::MatrixXd j(static_cast<int>(points.size()), 3);
            for (size_t i = 0; i < points.size(); ++i) {
                j.row(i) = -(points[i] - c.head<3>()).normalized().transpose();
            }
            return j;
        },
        Vec(Eigen::Vector3d(0.99, -1.98, 0.52)));
    expectNear(toEigenM(X), expected, 1e-9, "centre");
    EXPECT_NEAR(redundancySum(groups, Qxx), 40.0 - 3.0, 1e-9);
}

// A matrix taken from a sphere group shares its data with the group
// (cv::Mat copies are shallow); evaluating the group again, which writes
// its own matrices in place, leaves what was taken as it was.
TEST(ObservationGroupsTest, MatricesTakenFromASphereGroupKeepTheirValuesWhenTheGroupIsEvaluatedAgain)
{
    auto g = std::dynamic_pointer_cast<ElementGHMSphere>(made(qvdefs::TYPE_GHM_SPHERE));
    g->Radius = 0.0725;
    g->z = (cv::Mat_<double>(3, 1) << 1.07, -2.0, 0.5);
    g->computeMisclosure((cv::Mat_<double>(3, 1) << 1.0, -2.0, 0.5));
    g->Wgg = (cv::Mat_<double>(1, 1) << 1.0);
    g->computeCorrections((cv::Mat_<double>(3, 1) << 0.001, 0.0, 0.0));
    struct Taken {
        cv::Mat_<double> JA, v, cg;
    } const copy{g->JA, g->v, g->cg};
    // Deep copies of the numbers, as opposed to the shallow headers in copy; without them the
    // buffers would be compared with themselves.
    const std::vector<double> ja(copy.JA.begin(), copy.JA.end());
    const std::vector<double> v(copy.v.begin(), copy.v.end());
    const double cg = copy.cg(0, 0);
    g->computeMisclosure((cv::Mat_<double>(3, 1) << 0.5, 0.5, 0.5));
    g->computeCorrections((cv::Mat_<double>(3, 1) << 0.1, 0.2, 0.3));
    EXPECT_EQ(std::vector<double>(copy.JA.begin(), copy.JA.end()), ja);
    EXPECT_EQ(std::vector<double>(copy.v.begin(), copy.v.end()), v);
    EXPECT_EQ(copy.cg(0, 0), cg);
    // The group itself holds the new condition, JA = 2 (c - (z + v)) with the
    // corrections of the first evaluation.
    const double c[3] = {0.5, 0.5, 0.5};
    for (int i = 0; i < 3; ++i) {
        // v is the snapshot and not g->v, which the second computeCorrections has changed since JA
        // was formed.
        EXPECT_DOUBLE_EQ(g->JA(0, i), 2.0 * (c[i] - (g->z(i) + v[size_t(i)])));
    }
}

TEST(ObservationGroupsTest, PlaneDriverWithPseudoObservationMatchesAnIndependentFit)
{
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 0.003);
    std::uniform_real_distribution<double> spread(-2.0, 2.0);
    const Eigen::Vector3d normal = Eigen::Vector3d(0.2, -0.3, 0.93).normalized();
    const double d = -1.7;
    std::vector<Eigen::Vector3d> points;
    QList<std::shared_ptr<ElementGHMBase>> groups;
    for (int i = 0; i < 30; ++i) {
        Eigen::Vector3d p(spread(random), spread(random), 0.0);
        // Solves the plane equation for the third coordinate, which works because normal(2) is
        // well away from 0, and adds the noise along that axis.
        p(2) = -(normal(0) * p(0) + normal(1) * p(1) + d) / normal(2) + noise(random);
        points.push_back(p);
        auto g = made(qvdefs::TYPE_GHM_PLANEH);
        g->z = toCv(p);
        groups.append(g);
    }
    // Scaling (n, d) leaves the plane the same, so the points alone fix three of the four
    // parameters and N would become singular as the conditions are met. The pseudo-observation
    // ties the length of n and makes N regular.
    groups.append(made(qvdefs::TYPE_GHM_PLANEHPSEUDO));
    const Vec start = (Vec(4) << 0.25, -0.25, 0.9, -1.6).finished();
    cv::Mat_<double> Qxx;
    const cv::Mat_<double> X = adjust(groups, toCv(start), false, Qxx);

    // The same problem: |(n z + d) / |n||^2 summed, plus the normal's length
    // observed as 1 with a standard deviation of 1e-4.
    const auto residuals = [&](const Vec &x) {
        Vec r(static_cast<int>(points.size()) + 1);
        const double len = x.head<3>().norm();
        for (size_t i = 0; i < points.size(); ++i) {
            r(i) = (x.head<3>().dot(points[i]) + x(3)) / len;
        }
        // 1e-4 is the root of the pseudo-observation's variance 1e-8. The two have to match for
        // both fits to weigh the length alike.
        r(points.size()) = (x.head<3>().squaredNorm() - 1.0) / 1e-4;
        return r;
    };
    const auto jacobianOf = [&](const Vec &x) {
        Eigen::MatrixXd j(static_cast<int>(points.size()) + 1, 4);
        const Eigen::Vector3d n = x.head<3>();
        const double len = n.norm();
        for (size_t i = 0; i < points.size(); ++i) {
            const double e = n.dot(points[i]) + x(3);
            // Quotient rule on e / |n|; the second term comes from the change of the length.
            j.block<1, 3>(i, 0) = (points[i] / len - e * n / (len * len * len)).transpose();
            j(i, 3) = 1.0 / len;
        }
        j.block<1, 3>(points.size(), 0) = (2.0 * n / 1e-4).transpose();
        j(points.size(), 3) = 0.0;
        return j;
    };
    const Vec expected = gaussNewton(residuals, jacobianOf, start);
    expectNear(toEigenM(X), expected, 1e-9, "plane");
    // 30 points and one pseudo-observation give 31 conditions; less 4 parameters that leaves 27.
    EXPECT_NEAR(redundancySum(groups, Qxx), 31.0 - 4.0, 1e-9);
}

TEST(ObservationGroupsTest, PointNetworkDriverMatchesAWeightedSolve)
{
    // Three points (9 parameters), each observed three times with its own
    // covariance.
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 0.01);
    QList<std::shared_ptr<ElementGHMBase>> groups;
    // Rows of A come in threes, one block per observation. P is block diagonal because the nine
    // observations are uncorrelated with each other.
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(27, 9);
    Eigen::MatrixXd P = Eigen::MatrixXd::Zero(27, 27);
    Vec l(27);
    int row = 0;
    for (int point = 0; point < 3; ++point) {
        for (int k = 0; k < 3; ++k) {
            // The diagonal grows with k and point: point 2 with k = 1 gives 4e-4. The off-diagonal
            // 2e-5 stays below the smallest diagonal of 1e-4, which keeps C positive definite.
            Eigen::Matrix3d C = Eigen::Matrix3d::Identity() * (1e-4 * (1 + k + point));
            C(0, 1) = C(1, 0) = 2e-5;
            const Eigen::Vector3d z(point + noise(random), 2.0 * point + noise(random), -1.0 + noise(random));
            auto g = made(qvdefs::TYPE_GHM_POINT);
            // Three columns of JA against n = 9 make the driver use this offset.
            g->Sub = 3 * point;
            g->z = toCv(z);
            g->Czz = cv::Mat_<double>(3, 3);
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) {
                    g->Czz(r, c) = C(r, c);
                }
            }
            groups.append(g);
            A.block<3, 3>(row, 3 * point) = Eigen::Matrix3d::Identity();
            P.block<3, 3>(row, row) = C.inverse();
            l.segment<3>(row) = z;
            row += 3;
        }
    }
    cv::Mat_<double> Qxx;
    // The condition is linear, so the start at zero does not affect the result.
    const cv::Mat_<double> X = adjust(groups, cv::Mat_<double>::zeros(9, 1), false, Qxx);
    const Vec expected = (A.transpose() * P * A).ldlt().solve(A.transpose() * P * l);
    expectNear(toEigenM(X), expected, 1e-9, "points");
    EXPECT_NEAR(redundancySum(groups, Qxx), 27.0 - 9.0, 1e-9);
}

TEST(ObservationGroupsTest, WorkedCases)
{
    // HelmertRef at the identity pose: JB = [I | -I], cg = l_r - l_s.
    auto ref = made(qvdefs::TYPE_GHM_HELMERTREF);
    // With v = 0, cg is -g, the second point minus the first: 1.5 - 1, 2.5 - 2 and 2 - 3.
    ref->z = (cv::Mat_<double>(6, 1) << 1, 2, 3, 1.5, 2.5, 2.0);
    ref->computeMisclosure(cv::Mat_<double>::zeros(6, 1));
    Eigen::MatrixXd jb(3, 6);
    jb << Eigen::Matrix3d::Identity(), -Eigen::Matrix3d::Identity();
    expectNear(toEigenM(ref->JB), jb, 0.0, "JB");
    expectNear(toEigenM(ref->cg), Eigen::Vector3d(0.5, 0.5, -1.0), 1e-15, "cg");

    // Helmert7 with s = 1 equals HelmertRef at the same pose; column 6 is R l_s.
    const cv::Mat_<double> pose = (cv::Mat_<double>(6, 1) << 0.5, -1, 2, 0.1, -0.2, 0.3);
    cv::Mat_<double> pose7;
    cv::vconcat(pose, cv::Mat_<double>::ones(1, 1), pose7);
    auto seven = made(qvdefs::TYPE_GHM_HELMERT7);
    seven->z = ref->z.clone();
    seven->v = (cv::Mat_<double>(6, 1) << 0.01, 0, -0.02, 0, 0.03, 0);
    ref->v = seven->v.clone();
    ref->computeMisclosure(pose);
    seven->computeMisclosure(pose7);
    expectNear(toEigenM(seven->cg), toEigenM(ref->cg), 1e-14, "cg");
    expectNear(toEigenM(seven->JB), toEigenM(ref->JB), 1e-14, "JB");
    expectNear(toEigenM(seven->JA).leftCols(6), toEigenM(ref->JA), 1e-14, "JA");
    // z + v of the first point: 1 + 0.01, 2 + 0 and 3 - 0.02. The derivative by the scale is R
    // times the corrected point, not the raw observation.
    const Eigen::Vector3d ls(1.01, 2, 2.98);
    expectNear(toEigenM(seven->JA).col(6), motion(toEigen(pose)).block<3, 3>(0, 0) * ls, 1e-14, "JA scale");

    // Helmert: JA columns 6 to 8 are -I whatever the pose.
    auto helmert = std::dynamic_pointer_cast<ElementGHMHelmert>(made(qvdefs::TYPE_GHM_HELMERT));
    helmert->SubX = 6;
    cv::Mat_<double> X9;
    const cv::Mat_<double> point = (cv::Mat_<double>(3, 1) << 4, 5, 6);
    cv::vconcat(pose, point, X9);
    helmert->computeMisclosure(X9);
    expectNear(toEigenM(helmert->JA).rightCols(3), -Eigen::Matrix3d::Identity(), 0.0, "JA point");

    // Parameter covariance of a Helmert group: unchanged with Sub 0, SubX 6;
    // with Sub 3 and SubX 0 the pose rows 3..8 come first, the point last.
    cv::Mat_<double> Cxx(9, 9);
    for (int r = 0; r < 9; ++r) {
        for (int c = 0; c < 9; ++c) {
            // The entry encodes its position, 34 being row 3, column 4, so a wrong permutation is
            // visible.
            Cxx(r, c) = 10 * r + c;
        }
    }
    cv::Mat C = Cxx;
    helmert->Sub = 0;
    helmert->SubX = 6;
    helmert->extractParameterCovariance(C);
    EXPECT_EQ(cv::norm(helmert->Cpp - Cxx), 0.0);
    helmert->Sub = 3;
    helmert->SubX = 0;
    helmert->extractParameterCovariance(C);
    // Row i of Cpp comes from row order[i] of Cxx, columns likewise: Cpp(0, 8) is Cxx(3, 2) = 32.
    const int order[9] = {3, 4, 5, 6, 7, 8, 0, 1, 2};
    for (int r = 0; r < 9; ++r) {
        for (int c = 0; c < 9; ++c) {
            EXPECT_EQ(helmert->Cpp(r, c), Cxx(order[r], order[c])) << r << " " << c;
        }
    }
    auto relative = made(qvdefs::TYPE_GHM_RELATIVE12);
    cv::Mat_<double> C12(12, 12);
    cv::randu(C12, -1, 1);
    cv::Mat C12m = C12;
    relative->extractParameterCovariance(C12m);
    EXPECT_EQ(cv::norm(relative->Cpp - C12), 0.0);

    // Camera line: swapping the image points negates g, JA and JB; each
    // condition involves one 3-D point only.
    auto line = std::dynamic_pointer_cast<ElementGHMAbsoluteCameraByLineCorrespondence>(
        made(qvdefs::TYPE_GHM_ABSOLUTECAMERALINE));
    line->CameraMatrix = (cv::Mat_<double>(3, 3) << 800, 0, 320, 0, 790, 240, 0, 0, 1);
    line->z = (cv::Mat_<double>(10, 1) << 1, 0.5, 6, -1, 0.2, 7, 300, 200, 350, 260);
    const cv::Mat_<double> cameraPose = (cv::Mat_<double>(6, 1) << 0.1, 0.2, -0.1, 0.02, -0.03, 0.05);
    line->computeMisclosure(cameraPose);
    const cv::Mat_<double> cg = line->cg.clone(), JA = line->JA.clone(), JB = line->JB.clone();
    // Each condition involves one 3-D point: the other point's columns are
    // zero (to rounding of the image-line terms, far below the entries).
    const double scale = cv::norm(JB, cv::NORM_INF);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(JB(0, 3 + k), 0.0, 1e-12 * scale);
        EXPECT_NEAR(JB(1, k), 0.0, 1e-12 * scale);
    }
    // Swapping the factors of a cross product flips its sign, and with it the image line and
    // everything linear in it.
    line->z = (cv::Mat_<double>(10, 1) << 1, 0.5, 6, -1, 0.2, 7, 350, 260, 300, 200);
    line->computeMisclosure(cameraPose);
    expectNear(toEigenM(line->cg), -toEigenM(cg), 1e-9, "cg swapped");
    expectNear(toEigenM(line->JA), -toEigenM(JA), 1e-9, "JA swapped");
    // Only the 3-D point columns are compared: those of the image points also trade places, so
    // they are not a plain negation.
    expectNear(toEigenM(line->JB).leftCols(6), -toEigenM(JB).leftCols(6), 1e-9, "JB swapped");

    // Redundancy parts need a parameter covariance.
    auto pointGroup = made(qvdefs::TYPE_GHM_POINT);
    // A known value, so the refusal can be seen to leave Rzz untouched.
    pointGroup->Rzz = cv::Mat_<double>::eye(3, 3);
    kvtest::LogCapture log;
    pointGroup->computeRedundanceParts();
    // filter matches by substring, and the text has to stay exactly as the group logs it, spelling
    // included.
    EXPECT_EQ(log.lines().filter("No Cpp set ... Redunace Parts ... failed").size(), 1);
    EXPECT_EQ(cv::norm(pointGroup->Rzz - cv::Mat_<double>::eye(3, 3)), 0.0);
}

} // namespace kvt_elements_ObservationGroupsTest
