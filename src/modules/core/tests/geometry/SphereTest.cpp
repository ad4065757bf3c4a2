/*
 * Checks the triangulated sphere made by repeatedly splitting an icosahedron, and the regular grid
 * of sample points on a sphere. Vertices are homogeneous 4x1 columns, and faces are integer
 * triples that index into the vertex list, so both lists must be read together. The vertex
 * numbering and face order are fixed by literal tables for the coarse levels; finer levels are
 * checked through counts, lengths and orientation.
 */
#include "geometry/Sphere.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kvt_geometry_SphereTest {

namespace {

// The golden ratio, about 1.618. The icosahedron's corners are (0, +-1, +-kPhi) and its cyclic
// shifts, at distance sqrt(1 + kPhi^2) = 1.902 from the centre.
const double kPhi = (std::sqrt(5.0) + 1.0) * 0.5;

cv::Vec3d xyz(const cv::Mat &v)
{
    return {v.at<double>(0), v.at<double>(1), v.at<double>(2)};
}

std::vector<int> faceList(const QList<cv::Mat> &faces, int count)
{
    std::vector<int> out;
    for (int f = 0; f < count; ++f)
        for (int k = 0; k < 3; ++k)
            out.push_back(faces[f].at<int>(k));
    return out;
}

TEST(SphereTest, BaseIcosahedronInFirstUseOrder)
{
    // The lists start with unrelated content, which the call must replace and not extend.
    QList<cv::Mat> vertices{cv::Mat::ones(2, 2, CV_64F)}, faces{cv::Mat()};
    cv::isoSphere(vertices, faces, 0, false);
    ASSERT_EQ(vertices.size(), 12);
    ASSERT_EQ(faces.size(), 20);
    const cv::Vec3d table[12] = {{0, 1, kPhi},  {0, 1, -kPhi},  {0, -1, kPhi},  {0, -1, -kPhi},
                                 {1, kPhi, 0},  {1, -kPhi, 0},  {-1, kPhi, 0},  {-1, -kPhi, 0},
                                 {kPhi, 0, 1},  {kPhi, 0, -1},  {-kPhi, 0, 1},  {-kPhi, 0, -1}};
    // Entry i is the table row of output vertex i: vertex 0 is row 4, (1, kPhi, 0). Vertices are
    // numbered as the faces first mention them, so in the list below a new index appears only
    // after all smaller ones.
    const int order[12] = {4, 0, 8, 6, 10, 11, 2, 7, 5, 3, 9, 1};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(xyz(vertices[i]), table[order[i]]) << i;
        EXPECT_EQ(vertices[i].at<double>(3), 1.0);
        EXPECT_EQ(vertices[i].size(), cv::Size(1, 4));
    }
    EXPECT_EQ(faceList(faces, 20),
              (std::vector<int>{0, 1, 2,  3, 1, 0,  3, 4, 1,  5, 4, 3,  1, 6, 2,  4, 6, 1,  4, 7, 6,
                                5, 7, 4,  6, 8, 2,  7, 8, 6,  7, 9, 8,  5, 9, 7,  8, 10, 2, 9, 10, 8,
                                9, 11, 10, 5, 11, 9, 10, 0, 2, 11, 0, 10, 11, 3, 0, 5, 3, 11}));

    // A negative level counts as 0, and the lists filled by the first call are replaced again.
    cv::isoSphere(vertices, faces, -3, true);
    EXPECT_EQ(vertices.size(), 12);
    EXPECT_EQ(faces.size(), 20);
}

TEST(SphereTest, FirstSubdivision)
{
    QList<cv::Mat> vertices, faces;
    cv::isoSphere(vertices, faces, 1, false);
    ASSERT_EQ(vertices.size(), 42);
    ASSERT_EQ(faces.size(), 80);
    EXPECT_EQ(xyz(vertices[0]), cv::Vec3d(1, kPhi, 0));
    // An edge midpoint: the mean of (1, kPhi, 0) and (0, 1, kPhi) is (0.5, 1.309, 0.809). Without
    // normalisation it is not pushed outwards, so its length is kPhi while the corners keep 1.902.
    EXPECT_EQ(xyz(vertices[1]), cv::Vec3d(0.5, 1.3090169943749475, 0.8090169943749475));
    EXPECT_EQ(xyz(vertices[2]), cv::Vec3d(1.3090169943749475, 0.8090169943749475, 0.5));
    EXPECT_EQ(xyz(vertices[3]), cv::Vec3d(0, 1, kPhi));
    // One triangle becomes four: 0, 3 and 5 are its corners, and 1, 2 and 4 the midpoints of its
    // edges.
    EXPECT_EQ(faceList(faces, 4), (std::vector<int>{0, 1, 2, 1, 3, 4, 1, 4, 2, 2, 4, 5}));
    EXPECT_NEAR(cv::norm(xyz(vertices[0])), 1.9021130325903071, 1e-12);
    EXPECT_NEAR(cv::norm(xyz(vertices[1])), kPhi, 1e-12);
}

TEST(SphereTest, CountsOrientationAndNormalisationAtEveryLevel)
{
    // Level n has 10 * 4^n + 2 vertices and 20 * 4^n faces. The vertex counts hold only if
    // neighbouring faces share their edge midpoints.
    const int counts[4][2] = {{12, 20}, {42, 80}, {162, 320}, {642, 1280}};
    for (int n = 0; n <= 3; ++n) {
        for (bool normalise : {false, true}) {
            QList<cv::Mat> vertices, faces;
            cv::isoSphere(vertices, faces, n, normalise);
            ASSERT_EQ(vertices.size(), counts[n][0]) << n;
            ASSERT_EQ(faces.size(), counts[n][1]) << n;
            for (const cv::Mat &v : vertices) {
                EXPECT_EQ(v.at<double>(3), 1.0);
                if (normalise) {
                    EXPECT_NEAR(cv::norm(xyz(v)), 1.0, 1e-15);
                }
            }
            for (const cv::Mat &f : faces) {
                ASSERT_EQ(f.type(), CV_32S);
                const cv::Vec3d a = xyz(vertices[f.at<int>(0)]), b = xyz(vertices[f.at<int>(1)]),
                                c = xyz(vertices[f.at<int>(2)]);
                // Counter-clockwise seen from outside: the normal points away from the centre.
                EXPECT_GT((b - a).cross(c - a).dot(a + b + c), 0.0) << "level " << n;
            }
        }
    }
}

TEST(SphereTest, RegularSamples)
{
    const double h = 3.141592653589793 / 2;
    // Quarter steps give 4 azimuths times 2 polar angles, 0 and pi/2. The polar angle runs
    // fastest, so the pole is repeated once per azimuth.
    const cv::Mat s = cv::sphereSamples(1, h, h);
    ASSERT_EQ(s.size(), cv::Size(8, 4));
    const double want[8][3] = {{0, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
    for (int c = 0; c < 8; ++c) {
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(s.at<double>(k, c), want[c][k], 1e-15) << c << ' ' << k;
        EXPECT_EQ(s.at<double>(3, c), 1.0);
    }

    const cv::Mat r = cv::sphereSamples(2.5, 1, 1);
    EXPECT_EQ(r.cols, 18); // 6 azimuths x 3 polar angles
    for (int c = 0; c < r.cols; ++c)
        EXPECT_NEAR(cv::norm(r.col(c).rowRange(0, 3)), 2.5, 1e-12);

    // Zero, negative and NaN steps give no columns. Steps of 1e-9 are valid numbers but would ask
    // for about 2e19 samples, far beyond an int column count.
    for (const auto &steps : {std::pair<double, double>{0, 1}, {1, -1}, {NAN, 1}, {1e-9, 1e-9}})
        EXPECT_EQ(cv::sphereSamples(1, steps.first, steps.second).cols, 0);
}

} // namespace

} // namespace kvt_geometry_SphereTest
