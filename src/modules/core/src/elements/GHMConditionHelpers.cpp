#include "elements/GHMConditionHelpers.h"

#include "geometry/Poses.h"
#include "matrix/MatAssembly.h"

namespace ghm {


Mat eye(int n)
{
    return Mat::eye(n, n);
}

Mat zeros(int r, int c)
{
    return Mat::zeros(r, c);
}

// M(p) of the first six values (rigid).
Mat motionOf(const Mat &pose)
{
    return Mat(cv::Pose2Motion(pose, false));
}

// The 6x1 pose of a motion.
Mat poseOf(const Mat &motion)
{
    return Mat(cv::Motion2Pose(motion, false));
}

// (D (x) u)(i, k) = sum_j D(3i + j, k) u_j: the derivative of R * u by the
// three angles of the pose.
Mat rotationDerivativeTimes(const Mat &pose, const Mat &u)
{
    const Mat D(cv::DerivRotAngles(pose));
    Mat out = zeros(3, 3);
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            double s = 0.0;
            for (int j = 0; j < 3; ++j) {
                s += D(3 * i + j, k) * u(j);
            }
            out(i, k) = s;
        }
    }
    return out;
}

// Step of a pose row: translations and angles differ.
double poseStep(int k, double translation, double angle)
{
    return k < 3 ? translation : angle;
}

void copyBlock(const cv::Mat &src, int srcRow, int srcCol, int rows, int cols, int dstRow, int dstCol, cv::Mat &dst)
{
    cv::setSubMatrix(src, srcRow, srcCol, rows, cols, dstRow, dstCol, dst);
}

} // namespace ghm
