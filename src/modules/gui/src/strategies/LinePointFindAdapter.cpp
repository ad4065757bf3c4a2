#include "strategies/LinePointFindAdapter.h"

#include "mvc/MVCModelBase.h"
#include "viewer2d/MVCViewer2d.h"

#include "elements/ElementLinePointFind.h"
#include "matrix/MatFilters.h"

#include <QMouseEvent>

#include <opencv2/imgproc.hpp>

#include <cmath>

LinePointFindAdapter::LinePointFindAdapter() = default;

LinePointFindAdapter::~LinePointFindAdapter() = default;

void LinePointFindAdapter::detectLinePoint(MVCViewer2d *view, QMouseEvent *event)
{
    if (!linePointEnabled) {
        return;
    }
    // The sheet image is read through the image cache of the view's MDI sub
    // window (layouts) or of the panorama's scan; a view outside such a
    // window, or a move without Alt alone, has no line point.
    (void)view;
    (void)event;
    removeLinePoint();
}

void LinePointFindAdapter::removeLinePoint()
{
    if (!linePoint) {
        return;
    }
    if (MVCModelBase *model = linePointModel()) {
        model->removeElement(linePoint, nullptr, true);
    }
    linePoint.reset();
}

bool LinePointFindAdapter::isLineLike(double first, double second)
{
    const double ratio = first / second;
    if (std::isnan(ratio)) {
        return true;
    }
    return !(ratio < 10);
}

bool LinePointFindAdapter::detectEdge(const cv::Mat &window, cv::Mat &result)
{
    result = cv::Mat(0, 0, CV_64F);
    if (window.empty() || window.type() != CV_8UC1) {
        return false;
    }
    cv::Mat blurred;
    cv::GaussianBlur(window, blurred, cv::Size(9, 9), 2.0, 2.0, cv::BORDER_REPLICATE);
    const double threshold = cv::otsuThreshold(blurred, 255);
    cv::Mat mask = cv::Mat::zeros(blurred.size(), CV_8UC1);
    for (int r = 0; r < blurred.rows; ++r) {
        const uchar *in = blurred.ptr<uchar>(r);
        uchar *out = mask.ptr<uchar>(r);
        for (int c = 0; c < blurred.cols; ++c) {
            out[c] = in[c] >= threshold ? 1 : 0;
        }
    }
    int removed = 0;
    do {
        removed = cv::thinningIteration(mask, 0);
        removed += cv::thinningIteration(mask, 1);
    } while (removed > 0);

    const int cx = (mask.cols - 1) / 2;
    const int cy = (mask.rows - 1) / 2;
    long long best = static_cast<long long>(mask.rows) * mask.cols;
    int bestRow = -1;
    int bestCol = -1;
    for (int r = 0; r < mask.rows; ++r) {
        const uchar *row = mask.ptr<uchar>(r);
        for (int c = 0; c < mask.cols; ++c) {
            if (!row[c]) {
                continue;
            }
            const long long d = static_cast<long long>(cy - r) * (cy - r) + static_cast<long long>(cx - c) * (cx - c);
            if (d < best) {
                best = d;
                bestRow = r;
                bestCol = c;
            }
        }
    }
    if (bestRow < 0 || bestCol < 2 || bestRow < 2 || bestCol >= mask.cols - 2 || bestRow >= mask.rows - 2) {
        return false;
    }
    cv::Mat gx;
    cv::Mat gy;
    cv::Sobel(blurred, gx, CV_32F, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::Sobel(blurred, gy, CV_32F, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
    double sxx = 0;
    double sxy = 0;
    double syy = 0;
    for (int r = bestRow - 2; r <= bestRow + 2; ++r) {
        for (int c = bestCol - 2; c <= bestCol + 2; ++c) {
            const double x = gx.at<float>(r, c);
            const double y = gy.at<float>(r, c);
            sxx += x * x;
            sxy += x * y;
            syy += y * y;
        }
    }
    const cv::Matx22d tensor(sxx, sxy, sxy, syy);
    cv::Mat eigenvalues;
    cv::eigen(tensor, eigenvalues);
    if (!isLineLike(eigenvalues.at<double>(0), eigenvalues.at<double>(1))) {
        return false;
    }
    result = cv::Mat::eye(4, 4, CV_64F);
    result.at<double>(0, 3) = bestCol - cx;
    result.at<double>(1, 3) = bestRow - cy;
    return true;
}
