/*
 * Draws a histogram with a threshold handle and turns drags of that handle into threshold values.
 * setHistogram brings the bins into one row of doubles, from which onHistEqui derives the
 * equalised bins and the mapping back to source bins; both must be derived again whenever the
 * histogram changes. valueToPosition leads from threshold to screen position through the mapping,
 * and mouseMoveEvent leads back. Painting and hit testing share plotRect and valueToPosition, so
 * the handle is caught where it is drawn.
 */
#include "widgets/QHistogramEditor.h"

#include "matrix/MatFilters.h"
#include "matrix/MatStatistics.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace {

constexpr int SideMargin = 5;
constexpr int BottomMargin = 16; // room for the handle

} // namespace

QHistogramEditor::QHistogramEditor(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(40, 40);
    setContentsMargins(0, 0, 0, 0);
    onHistEqui(true);
}

// QRect's two corner points both belong to the rectangle: a widget of 100 x 100 has its right and
// bottom edges at 99, which gives a plot from x 5 to 94 and y 0 to 83, so 90 x 84 pixels.
QRect QHistogramEditor::plotRect() const
{
    const QRect r = rect();
    return QRect(QPoint(r.left() + SideMargin, r.top()),
                 QPoint(r.right() - SideMargin, r.bottom() - BottomMargin));
}

void QHistogramEditor::setHistogram(const cv::Mat &hist)
{
    histogram = cv::Mat();
    if (!hist.empty()) {
        // One row of doubles, whatever shape and depth the caller passes.
        const cv::Mat continuous = hist.isContinuous() ? hist : hist.clone();
        // convertTo copies even when the depth already matches, so later changes to the caller's
        // matrix do not reach the editor.
        continuous.reshape(1, 1).convertTo(histogram, CV_64F);
    }
    setEnabled(!histogram.empty());
    // Passing the unchanged flag rebuilds the equalised data for the new bins, or drops it when
    // there are none.
    onHistEqui(histEqui);
}

// Emits nothing, so valueChanged can be connected back to this slot without a loop. The value is
// stored as given; valueToPosition limits it to 0 to 1 for drawing.
void QHistogramEditor::onSetThreshold(double t)
{
    threshold = t;
    update();
}

void QHistogramEditor::onHistEqui(bool on)
{
    histEqui = on;
    if (!histogram.empty()) {
        equalizeHistogram();
    } else {
        equalized = cv::Mat();
        mapping = cv::Mat();
    }
    update();
}

// Needs at least one bin. Bins 1, 2, 1, 0 have the running sums 1, 3, 4, 4, so d is 3 and they
// land on 0, 2, 3 and 3. Position 3 keeps the later bin, with height 0 and fraction 3/4, and
// position 1 keeps the -1 that marks a gap for fillGaps.
void QHistogramEditor::equalizeHistogram()
{
    const int n = histogram.cols;
    const double *h = histogram.ptr<double>(0);
    std::vector<double> c(n);
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        sum += h[i];
        c[i] = sum;
    }
    equalized = cv::Mat(1, n, CV_64F, cv::Scalar(-1.0));
    mapping = cv::Mat(1, n, CV_64F, cv::Scalar(-1.0));
    double *eq = equalized.ptr<double>(0);
    double *map = mapping.ptr<double>(0);
    const double d = c[n - 1] - c[0];
    for (int i = 0; i < n; ++i) {
        // Scaled to the last bin index, so the last source bin lands exactly
        // on it (multiplied before dividing, so that d * (n - 1) / d is exact).
        // Without mass beyond the first bin every bin lands on 0.
        const double x = d == 0.0 ? (c[i] - c[0]) * 128.0 : (c[i] - c[0]) * (n - 1) / d;
        // Converting NaN or infinity to int is undefined, so a bin with such a position writes
        // nothing.
        if (!std::isfinite(x)) {
            continue;
        }
        const int j = std::clamp(static_cast<int>(x), 0, n - 1);
        eq[j] = h[i];
        map[j] = static_cast<double>(i) / n;
    }
    cv::fillGaps(equalized, -1.0, true);
    cv::fillGaps(mapping, -1.0, true);
}

double QHistogramEditor::valueToPosition(double t) const
{
    t = std::clamp(t, 0.0, 1.0);
    if (!histEqui || histogram.empty() || mapping.empty()) {
        return t;
    }
    const int m = mapping.cols - 1;
    if (m < 1) {
        return t;
    }
    const double *map = mapping.ptr<double>(0);
    int k = 0;
    // Searches down for the last position whose source fraction does not exceed t. With fractions
    // 0.25 at position 2 and 0.75 at position 3, the last one, t = 0.5 stops at 2 and gives 2/3.
    // Without a match k stays 0.
    for (int i = m; i >= 1; --i) {
        if (map[i] <= t) {
            k = i;
            break;
        }
    }
    return static_cast<double>(k) / m;
}

void QHistogramEditor::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter p(this);
    const QRect plot = plotRect();
    const double pw = plot.width();
    const double ph = plot.height();

    p.setPen(Qt::black);
    if (isEnabled()) {
        QLinearGradient gradient(plot.left(), 0, plot.left() + pw, 0);
        gradient.setColorAt(0, Qt::black);
        gradient.setColorAt(1, Qt::white);
        p.setBrush(gradient);
    } else {
        p.setBrush(QColor(224, 224, 224));
    }
    p.drawRect(plot);

    // A disabled editor ends as a plain grey box, without threshold line or handle.
    if (!isEnabled() || histogram.empty()) {
        return;
    }
    cv::Mat shown = histogram;
    if (histEqui && !equalized.empty()) {
        shown = equalized;
        p.fillRect(QRect(QPoint(2, 2), QPoint(6, 6)), QColor(0, 255, 0));
    }

    const int n = shown.cols;
    double minValue = 0.0;
    double maxValue = 0.0;
    cv::matrixMinMax(shown, minValue, maxValue);
    const double u = valueToPosition(threshold);
    const double v = pw / n;
    // k = n (threshold 1) leaves the upper part empty.
    const int k = std::clamp(static_cast<int>(n * u), 0, n);
    const int base = static_cast<int>(ph);

    // A histogram without mass has no bar height to scale to.
    if (maxValue > 0.0 && std::isfinite(maxValue)) {
        const double r = ph / maxValue;
        const double *g = shown.ptr<double>(0);
        // Screen y grows downwards, so the tallest bin reaches 0 and an empty one lies on the base
        // line.
        auto binPoint = [&](int i) {
            return QPoint(static_cast<int>(plot.left() + i * v), static_cast<int>(ph - r * g[i]));
        };
        const int kx = static_cast<int>(plot.left() + k * v);

        QPolygon lower;
        lower << QPoint(plot.left(), base);
        // Bin k goes into both polygons, so they meet at one edge without a gap. The min keeps k =
        // n from reading past the last bin.
        for (int i = 0; i <= std::min(k, n - 1); ++i) {
            lower << binPoint(i);
        }
        lower << QPoint(kx, base);
        p.setBrush(lowerColor);
        p.drawPolygon(lower);

        QPolygon upper;
        upper << QPoint(kx, base);
        for (int i = k; i < n; ++i) {
            upper << binPoint(i);
        }
        upper << QPoint(static_cast<int>(plot.left() + n * v), base);
        p.setBrush(upperColor);
        p.drawPolygon(upper);
    }

    p.setPen(Qt::red);
    const int lineX = static_cast<int>(pw * u + plot.left());
    p.drawLine(lineX, 0, lineX, base);

    const int l = lowerColor.lightness();
    p.setBrush(QColor(l, l, l));
    // With the origin at the foot of the line, the handle is drawn in fixed offsets: the
    // triangle's tip at 0 and the square from 7 to 14 below it, within the 16 pixels of
    // BottomMargin.
    p.translate(pw * u + plot.left(), ph);
    p.drawRect(QRect(QPoint(-4, 7), QPoint(3, 14)));
    const QPoint triangle[3] = {QPoint(-4, 7), QPoint(0, 0), QPoint(4, 7)};
    p.drawPolygon(triangle, 3);
}

void QHistogramEditor::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const QRect plot = plotRect();
        const double u = valueToPosition(threshold);
        const QRectF handle(plot.width() * u + plot.left() - 4, plot.height(), 8, 15);
        // A press only starts or refuses a drag; the threshold changes with the first move.
        dragState = handle.contains(event->pos()) ? 0 : -1;
    } else if (event->button() == Qt::RightButton) {
        onHistEqui(!histEqui);
    }
    update();
}

void QHistogramEditor::mouseMoveEvent(QMouseEvent *event)
{
    if (dragState == 0) {
        const QRect plot = plotRect();
        double f = std::clamp((event->x() - plot.left()) / static_cast<double>(plot.width()), 0.0, 1.0);
        // The pointer is over an equalised bin, so the threshold is that bin's source fraction.
        // With 256 bins, f = 0.5 picks bin 128, while f = 1 would pick 256 and is held at 255.
        if (histEqui && !histogram.empty() && !mapping.empty()) {
            const int n = mapping.cols;
            const int bin = std::min(n - 1, static_cast<int>(std::floor(n * f + 0.5)));
            f = mapping.at<double>(0, bin);
        }
        threshold = std::clamp(f, 0.0, 1.0);
        emit valueChanged(threshold);
    }
    update();
}

void QHistogramEditor::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Any left release over a histogram reports the threshold, even when the handle was not
        // dragged.
        if (!histogram.empty()) {
            emit editFinished(threshold);
        }
        dragState = -1;
    }
    event->accept();
}
