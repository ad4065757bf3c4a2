/*
 * Turns scan poses into places in a 2D view: a sheet position, a panorama pixel or a drawing
 * angle. The functions keep no state; the first two report unusable matrices by returning false
 * and leave the output untouched.
 */
#include "items/ScanPositions.h"

#include "geometry/Motions.h"
#include "matrix/MatPolar.h"

#include <cmath>

namespace {

bool is4x4(const cv::Mat_<double> &m)
{
    return m.rows == 4 && m.cols == 4;
}

} // namespace

namespace scanpositions {

bool sheetPosition(const cv::Mat_<double> &viewMatrix, const cv::Mat_<double> &pose, QPointF *at)
{
    if (!is4x4(pose) || (!viewMatrix.empty() && !is4x4(viewMatrix))) {
        return false;
    }
    const cv::Mat_<double> p = viewMatrix.empty() ? pose : cv::Mat_<double>(viewMatrix * pose);
    // A null output pointer is allowed and turns the call into a mere check of the matrices.
    if (at) {
        *at = QPointF(p(0, 3), p(1, 3));
    }
    return true;
}

bool panoramaPixel(const cv::Mat_<double> &shownPose, const cv::Mat_<double> &pose, qint64 columns, QPoint *pixel)
{
    if (!is4x4(shownPose) || !is4x4(pose) || columns < 1) {
        return false;
    }
    // The inverse of the shown pose takes the other scan's position into the shown scan's own
    // frame.
    const cv::Mat_<double> inverse = cv::getInverseMotion(shownPose, false);
    if (!is4x4(inverse)) {
        return false;
    }
    const cv::Mat_<double> t = (cv::Mat_<double>(4, 1) << pose(0, 3), pose(1, 3), pose(2, 3), 1.0);
    const cv::Mat_<double> polar = cv::Points2Polar(cv::Mat(inverse * t));
    if (polar.rows < 3 || polar.cols < 1) {
        return false;
    }
    const double phi = polar(1, 0);
    const double theta = polar(2, 0);
    const double w = static_cast<double>(columns);
    const double half = static_cast<double>(columns / 2);
    const qint64 row = static_cast<qint64>(std::floor(half * theta / M_PI + 0.5));
    // Columns run against phi. With 1000 columns, phi = 0 gives 999 and phi = pi / 2 gives 749;
    // phi = -pi / 2 gives 1249, wrapped to 249. One wrap is enough for phi from -2 pi to 2 pi.
    qint64 column = columns - 1 - static_cast<qint64>(std::floor(w * phi / (2 * M_PI) + 0.5));
    if (column < 0) {
        column += columns;
    } else if (column >= columns) {
        column -= columns;
    }
    if (pixel) {
        *pixel = QPoint(static_cast<int>(column), static_cast<int>(row));
    }
    return true;
}

double sheetYaw(const cv::Mat_<double> &viewMatrix, const cv::Mat_<double> &rotation)
{
    if (rotation.rows < 3 || rotation.cols < 3) {
        return 0.0;
    }
    const cv::Mat_<double> r = rotation(cv::Rect(0, 0, 3, 3));
    cv::Mat_<double> turned = r;
    if (viewMatrix.rows >= 3 && viewMatrix.cols >= 3) {
        turned = viewMatrix(cv::Rect(0, 0, 3, 3)) * r;
    }
    // The first column is the turned x axis; its sheet components give the angle, so (0, 1) yields
    // pi / 2.
    return std::atan2(turned(1, 0), turned(0, 0));
}

} // namespace scanpositions
