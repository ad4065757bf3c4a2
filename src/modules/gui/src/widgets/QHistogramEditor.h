#pragma once

#include <QColor>
#include <QRect>
#include <QWidget>

#include <opencv2/core.hpp>

// A histogram of grey values with a threshold the user drags: bins up to the
// threshold are drawn in lowerColor, the rest in upperColor, with a red line
// and a handle under the plot. Shown equalised (spread by the cumulative
// distribution) when histEqui is on; the threshold always stays a fraction of
// the unequalised grey-value range. A right click switches equalisation.
class QHistogramEditor : public QWidget
{
    Q_OBJECT

public:
    explicit QHistogramEditor(QWidget *parent = nullptr);

    // One row of n bins (converted to CV_64F); empty disables the editor.
    void setHistogram(const cv::Mat &hist);
    cv::Mat getHistogram() const { return histogram.clone(); }

    double getThreshold() const { return threshold; }
    bool isHistEqui() const { return histEqui; }
    // Horizontal position, 0 to 1, of a threshold in the shown histogram.
    double valueToPosition(double t) const;

public slots:
    void onSetThreshold(double t);
    void onHistEqui(bool on);

signals:
    void valueChanged(double threshold);
    void editFinished(double threshold);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void equalizeHistogram();
    // The widget rectangle less the side margins and the handle's room.
    QRect plotRect() const;

    double threshold = 0.5;
    bool histEqui = true;
    cv::Mat histogram; // CV_64F, 1 x n
    cv::Mat equalized; // the histogram re-binned by its cumulative distribution
    cv::Mat mapping;   // per equalised bin: the source bin's threshold fraction
    QColor lowerColor = QColor(255, 0, 0, 128);
    QColor upperColor = QColor(0, 0, 255, 128);
    int dragState = -1; // 0 while the handle is dragged
};
