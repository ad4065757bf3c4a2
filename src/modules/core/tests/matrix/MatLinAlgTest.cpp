/*
 * Checks the matrix helpers first against results worked out by hand and then against seeded
 * random input, with OpenCV's own eigenvalue and cross product routines as the reference. Matrix
 * results go through expectMatNear, where a tolerance of 0 demands exact equality, while scalar
 * results are compared directly. The fixed seeds make a failure repeatable.
 */
#include "matrix/MatLinAlg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kvt_matrix_MatLinAlgTest {

namespace {

// The size check comes first because cv::norm throws on matrices of different shape. ASSERT_EQ
// returns from this helper alone, so the calling test carries on after a mismatch.
void expectMatNear(const cv::Mat &got, const cv::Mat &want, double tol, const char *what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    EXPECT_LE(cv::norm(got, want, cv::NORM_INF), tol) << what << "\n got " << got << "\n want " << want;
}

TEST(MatLinAlgTest, NullSpaceOfAxisVectors)
{
    const cv::Mat top = (cv::Mat_<double>(2, 3) << 1, 0, 0, 0, 1, 0);
    expectMatNear(cv::nullSpace((cv::Mat_<double>(3, 1) << 0, 0, 2)), top, 0, "+z");
    expectMatNear(cv::nullSpace((cv::Mat_<double>(3, 1) << 0, 0, -1)), top, 0, "-z");
    // The order of the rows counts too: for +x the z row comes before the y row.
    expectMatNear(cv::nullSpace((cv::Mat_<double>(3, 1) << 1, 0, 0)),
                  (cv::Mat_<double>(2, 3) << 0, 0, 1, 0, 1, 0), 0, "+x");
    // Below the normalisation threshold the vector is used as it is.
    const cv::Mat tiny = (cv::Mat_<double>(2, 1) << 1e-12, 0);
    // 1 - 1e-24 rounds to exactly 1 in double. The tolerance of 1e-30 still pins the 1e-12 entry,
    // which would be 0 had the vector been normalised to (1, 0).
    expectMatNear(cv::nullSpace(tiny), (cv::Mat_<double>(1, 2) << 1 - 1e-24, 1e-12), 1e-30, "tiny");
}

TEST(MatLinAlgTest, NullSpaceRowsAreOrthonormalAndPerpendicular)
{
    std::mt19937 rng(3);
    std::normal_distribution<double> g;
    for (int n : {2, 3, 4, 7}) {
        for (int trial = 0; trial < 20; ++trial) {
            cv::Mat v(n, 1, CV_64F);
            for (int i = 0; i < n; ++i)
                v.at<double>(i) = g(rng) * 5;
            const cv::Mat ns = cv::nullSpace(v);
            ASSERT_EQ(ns.rows, n - 1);
            ASSERT_EQ(ns.cols, n);
            // The product is the identity just when the rows have unit length and are
            // perpendicular to one another.
            expectMatNear(ns * ns.t(), cv::Mat::eye(n - 1, n - 1, CV_64F), 1e-12, "orthonormal");
            // The bound grows with the length of v, as the rounding error of the product does.
            EXPECT_LE(cv::norm(ns * v), 1e-12 * cv::norm(v)) << "perpendicular, n=" << n;
        }
    }
}

TEST(MatLinAlgTest, SkewSymmetricIsTheCrossProductMatrix)
{
    const cv::Mat v = (cv::Mat_<double>(3, 1) << 1, 2, 3);
    expectMatNear(cv::skewSymmetric(v, 3), (cv::Mat_<double>(3, 3) << 0, -3, 2, 3, 0, -1, -2, 1, 0), 0, "3");
    const cv::Mat s4 = cv::skewSymmetric(v, 4);
    ASSERT_EQ(s4.size(), cv::Size(4, 4));
    expectMatNear(s4(cv::Rect(0, 0, 3, 3)), cv::skewSymmetric(v, 3), 0, "block");
    // Row 3 and column 3 are the padding around the 3 x 3 block; their shared corner is simply
    // counted twice.
    EXPECT_EQ(cv::countNonZero(s4.row(3)) + cv::countNonZero(s4.col(3)), 0);
    EXPECT_TRUE(cv::skewSymmetric(v, 2).empty());
    EXPECT_TRUE(cv::skewSymmetric((cv::Mat_<double>(2, 1) << 1, 2), 3).empty());

    // The first column of a homogeneous 4 x 2 point list, against OpenCV's cross product.
    const cv::Mat pts = (cv::Mat_<double>(4, 2) << 0.5, 9, -2, 9, 4, 9, 1, 9);
    const cv::Mat w = (cv::Mat_<double>(3, 1) << 3, -1, 2);
    // (0.5, -2, 4) x (3, -1, 2) = (0, 11, 5.5). A 9 from the second column or the 1 in the fourth
    // row would spoil this.
    expectMatNear(cv::skewSymmetric(pts, 3) * w, pts(cv::Rect(0, 0, 1, 3)).cross(w), 1e-15, "cross");
}

TEST(MatLinAlgTest, ConditionRatioAgreesWithEigenvaluesOfGram)
{
    // Singular values 4 and 1 give sqrt(1 / 4) = 0.5.
    EXPECT_DOUBLE_EQ(cv::conditionRatio((cv::Mat_<double>(2, 2) << 4, 0, 0, 1)), 0.5);
    EXPECT_DOUBLE_EQ(cv::conditionRatio(cv::Mat::eye(3, 3, CV_64F)), 1.0);

    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-3, 3);
    for (int trial = 0; trial < 10; ++trial) {
        cv::Mat m(3, 3, CV_64F);
        for (int i = 0; i < 9; ++i)
            m.at<double>(i) = u(rng);
        cv::Mat evals;
        cv::eigen(m.t() * m, evals); // singular values squared, descending
        // The eigenvalues are squared singular values, so the fourth root of their ratio equals
        // the square root of the singular value ratio.
        const double expected = std::pow(evals.at<double>(2) / evals.at<double>(0), 0.25);
        EXPECT_NEAR(cv::conditionRatio(m), expected, 1e-9);
    }
}

TEST(MatLinAlgTest, EigenValuesOf2x2)
{
    struct Case {
        double a, b, c, d, l1, l2;
    };
    const Case cases[] = {{2, 1, 1, 2, 3, 1}, {0, 1, 1, 0, 0, 0}, {1, 0, 0, 0, 1, 0}, {0, 5, -3, 0, 0, 0}};
    for (const Case &c : cases) {
        // Starting at -1, which no case expects, exposes outputs that are never written.
        double l1 = -1, l2 = -1;
        cv::eval2x2EigenValues(c.a, c.b, c.c, c.d, l1, l2);
        EXPECT_EQ(l1, c.l1);
        EXPECT_EQ(l2, c.l2);
    }
    double l1 = 0, l2 = 0;
    // Trace 2 and determinant 5 give the discriminant 4 - 20 = -16, so no real eigenvalue exists.
    cv::eval2x2EigenValues(1, -2, 2, 1, l1, l2); // rotation-like: complex eigenvalues
    EXPECT_TRUE(std::isnan(l1) && std::isnan(l2));

    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-10, 10);
    for (int trial = 0; trial < 50; ++trial) {
        const double a = u(rng), b = u(rng), d = u(rng);
        cv::Mat evals;
        // cv::eigen needs a symmetric matrix, hence b on both sides of the diagonal, and returns
        // the larger value first like l1.
        cv::eigen(cv::Mat((cv::Mat_<double>(2, 2) << a, b, b, d)), evals);
        cv::eval2x2EigenValues(a, b, b, d, l1, l2);
        EXPECT_NEAR(l1, evals.at<double>(0), 1e-12 * (1 + std::abs(l1)));
        EXPECT_NEAR(l2, evals.at<double>(1), 1e-12 * (1 + std::abs(l2)));
    }
}

} // namespace

} // namespace kvt_matrix_MatLinAlgTest
