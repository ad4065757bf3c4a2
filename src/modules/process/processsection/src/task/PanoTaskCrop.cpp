// Cropping the overlap of a full-circle panorama: the last columns of a
// scanner that turns a little more than a full circle repeat the first ones.
#include "task/PanoTask.h"

#include "util/Timing.h"

#include <QDebug>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Pearson correlation of two byte rows of length n; false when either is
// constant (no valid value).
bool correlation(const uchar *x, const uchar *y, int n, double &result)
{
    double sx = 0, sy = 0;
    int i = 0;
    for (; i + 3 < n; i += 4) {
        sx += double(x[i]) + x[i + 1] + x[i + 2] + x[i + 3];
        sy += double(y[i]) + y[i + 1] + y[i + 2] + y[i + 3];
    }
    for (; i < n; ++i) {
        sx += x[i];
        sy += y[i];
    }
    const double mx = sx / n, my = sy / n;
    double sxy = 0, sxx = 0, syy = 0;
    for (i = 0; i < n; ++i) {
        const double dx = x[i] - mx, dy = y[i] - my;
        sxy += dx * dy;
        sxx += dx * dx;
        syy += dy * dy;
    }
    if (sxx <= 0.0 || syy <= 0.0) {
        return false;
    }
    result = sxy / std::sqrt(sxx * syy);
    return true;
}

} // namespace

bool PanoTask::cropOverlap(cv::Mat &image, double overlapAngle, double minCorrelation)
{
    const int R = image.rows;
    const int C = image.cols;
    if (overlapAngle == 0.0 || image.empty() || R < 100 || C < 200) {
        qDebug() << "cropOverlap: ... skipped";
        return false;
    }
    if (minCorrelation < -1.0 || minCorrelation >= 1.0) {
        minCorrelation = 0.95;
    }
    const double j = std::ceil(C * overlapAngle / 360.0);
    if (!(j >= 0.0) || j + 1.0 > C) {
        // The candidate columns would not fit the image.
        qDebug() << "cropOverlap: ... skipped";
        return false;
    }
    const int J = int(j);
    TicTocHelper timer(QStringLiteral("Crop Overlap: %1 (%2x%3 %4)").arg(overlapAngle).arg(R).arg(C).arg(image.type()));

    cv::Mat gray;
    if (image.type() == CV_8UC3) {
        qDebug() << "Convert Color 2 GrayScale";
        cv::cvtColor(image, gray, cv::COLOR_RGB2GRAY);
    } else {
        gray = image.clone();
    }
    if (gray.type() != CV_8UC1) {
        qDebug() << "Image not a grayscale image";
        return false;
    }
    qDebug().noquote() << "ImgSize     : " << R << C;
    qDebug().noquote() << "CropNumCols : " << J << " of " << C;

    const int r0 = int(std::floor(0.1 * R));
    const int r1 = int(std::floor(0.9 * R));
    const int n = r1 - r0;
    // Reference and candidates as rows (the columns transposed).
    cv::Mat band = gray.rowRange(r0, r1);
    cv::Mat reference;
    cv::transpose(band.col(0), reference);
    cv::Mat candidates;
    cv::transpose(band.colRange(C - J - 1, C), candidates);

    double best = 0.0;
    int bestK = -1;
    for (int k = 0; k <= J; ++k) {
        double c = 0.0;
        if (correlation(reference.ptr<uchar>(0), candidates.ptr<uchar>(k), n, c) && c > best) {
            best = c;
            bestK = k;
        }
    }
    qDebug().noquote() << "CrossCorr: " << best;
    if (best > minCorrelation) {
        const int W = C - J + bestK;
        qDebug().noquote() << "Cropping : " << W << " |" << C << J << bestK;
        // Callers pass panoramas of at least C / 2 rows; a flatter image
        // keeps its rows.
        image = image(cv::Rect(0, 0, W, std::min(W / 2, R)));
    } else {
        qDebug() << "No cropping because mcc < 0.95";
    }
    return true;
}
