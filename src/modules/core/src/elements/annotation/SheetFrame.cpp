/*
 * Converts points between an element's sheet and the project. Both directions take the matrix from
 * projection, so an element without a 4x4 one is treated the same way in each, and toSheet first
 * brings its input into column form with asColumn4.
 */
#include "elements/annotation/SheetFrame.h"

#include "elements/Element.h"
#include "geometry/Motions.h"

#include <QDebug>

namespace sheetframe {

cv::Mat_<double> projection(const Element &element)
{
    const cv::Mat_<double> p = element.getLivesProjM();
    if (p.rows == 4 && p.cols == 4) {
        return p;
    }
    qDebug().nospace().noquote() << element.typeName() << ' ' << element.getName() << ": no 4x4 sheet projection ("
                                 << p.rows << 'x' << p.cols << "), sheet and project coordinates taken as equal";
    return cv::Mat_<double>::eye(4, 4);
}

cv::Mat_<double> toProject(const Element &element, double x, double y)
{
    const cv::Mat_<double> inverse = cv::getInverseMotion(projection(element), false);
    // The lifted point lies in the sheet plane, z = 0; the 1 lets the translation apply.
    const cv::Mat_<double> sheetPoint = (cv::Mat_<double>(4, 1) << x, y, 0.0, 1.0);
    return cv::Mat_<double>(inverse * sheetPoint);
}

QPointF toSheet(const Element &element, const cv::Mat_<double> &point)
{
    const cv::Mat_<double> column = asColumn4(point);
    if (column.empty()) {
        // A caller can't tell this result from a point that really maps to (0, 0).
        return QPointF();
    }
    const cv::Mat_<double> p = projection(element);
    // Only the two sheet rows are needed.
    double xy[2];
    for (int r = 0; r < 2; ++r) {
        xy[r] = p(r, 0) * column(0) + p(r, 1) * column(1) + p(r, 2) * column(2) + p(r, 3) * column(3);
    }
    return QPointF(xy[0], xy[1]);
}

cv::Mat_<double> asColumn4(const cv::Mat &point)
{
    const size_t n = point.total();
    if (point.empty() || point.channels() != 1 || (n != 3 && n != 4)) {
        return cv::Mat_<double>();
    }
    // reshape needs continuous data (a column cut from a bigger matrix is not).
    const cv::Mat source = point.isContinuous() ? point : point.clone();
    cv::Mat_<double> values;
    // Reshaping to n rows makes row and column vectors alike, and the conversion accepts other
    // depths.
    source.reshape(1, int(n)).convertTo(values, CV_64F);
    cv::Mat_<double> column(4, 1);
    column(0) = values(0);
    column(1) = values(1);
    column(2) = values(2);
    column(3) = n == 4 ? values(3) : 1.0;
    return column;
}

} // namespace sheetframe
