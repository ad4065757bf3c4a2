/*
 * Drives a histogram widget with synthetic mouse events and reads back its signals, its threshold
 * and the pixels it paints. A threshold runs from 0 to 1 over the histogram's levels, and
 * valueToPosition turns it into a fraction of the plot width, either unchanged or stretched by
 * histogram equalisation. The tests compare that mapping with OpenCV, drag the handle that hangs
 * at this position, and grab the widget to check its colours. The Editor helper fixes the widget
 * size, so the pixel coordinates in the tests depend on the constants below.
 */
#include "widgets/QHistogramEditor.h"

#include "WidgetScreenshots.h"

#include <QApplication>
#include <QMouseEvent>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

namespace kvt_widgets_QHistogramEditorTest {

namespace {

// P is 256 px wide (x 5 to 260) and 100 px high (y 0 to 99); the handle
// hangs below it.
constexpr int Width = 266;
// The plot's 100 pixels plus a strip of 16 for the handle. Likewise the width is the plot's 256
// pixels plus a margin of 5 on both sides.
constexpr int Height = 116;
constexpr int PlotLeft = 5;
constexpr int PlotWidth = 256;
constexpr int PlotHeight = 100;

// Qt gives the buttons held after the event, so a release carries none while a press or move
// carries the button. sendEvent returns after the widget has handled the event, so signals it
// emits directly are already recorded.
void mouse(QWidget &w, QEvent::Type type, Qt::MouseButton button, QPoint pos)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, pos, w.mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

// Aims at the middle of the strip below the plot: position 0.5 gives x = 256 * 0.5 + 5 = 133 and y
// = 108. Under equalisation the argument has to be the result of valueToPosition, not the
// threshold.
QPoint handleAt(double position)
{
    return QPoint(static_cast<int>(PlotWidth * position + PlotLeft), PlotHeight + 8);
}

// Equal bins, so that differences in the painted colour come from the threshold and not from the
// data.
cv::Mat flatHistogram(int n)
{
    return cv::Mat(1, n, CV_64F, cv::Scalar(10.0));
}

struct Editor {
    QHistogramEditor w;
    QList<double> values;
    QList<double> finished;
    Editor()
    {
        w.resize(Width, Height);
        QObject::connect(&w, &QHistogramEditor::valueChanged, [this](double t) { values << t; });
        QObject::connect(&w, &QHistogramEditor::editFinished, [this](double t) { finished << t; });
    }
};

// A 256-level image with every level present and crowded dark levels; the
// editor's equalised positions of the levels against the look-up table that
// OpenCV's histogram equalisation applies to the same image.
TEST(QHistogramEditor, EqualisationFollowsTheCumulativeDistribution)
{
    std::vector<uchar> pixels;
    for (int level = 0; level < 256; ++level) {
        // The leading 1 keeps every level present, so each lut entry gets filled below. Level 0
        // gets 1 + 0 + 30 = 31 pixels, level 50 gets 1 + 2 = 3.
        const int n = 1 + (level * 37) % 11 + (level < 40 ? 30 : 0);
        pixels.insert(pixels.end(), n, static_cast<uchar>(level));
    }
    // The Mat wraps the vector's memory without copying it, so pixels must neither grow nor go
    // away while image is in use.
    const cv::Mat image(1, static_cast<int>(pixels.size()), CV_8U, pixels.data());
    cv::Mat equalised;
    cv::equalizeHist(image, equalised);
    std::vector<int> lut(256, -1);
    for (int i = 0; i < image.cols; ++i) {
        lut[image.at<uchar>(0, i)] = equalised.at<uchar>(0, i);
    }
    cv::Mat hist;
    const int channels[] = {0};
    const int bins[] = {256};
    const float range[] = {0, 256};
    const float *ranges[] = {range};
    cv::calcHist(&image, 1, channels, cv::Mat(), hist, 1, bins, ranges);

    QHistogramEditor editor;
    editor.setHistogram(hist.t()); // one row, any depth
    ASSERT_TRUE(editor.isEnabled());
    ASSERT_TRUE(editor.isHistEqui());
    int previous = -1;
    int worst = 0;
    for (int level = 0; level < 256; ++level) {
        // Level 128 enters as threshold 0.5; the returned fraction is scaled by 255 to compare
        // with the 8-bit table. Positions must not decrease from level to level, and may differ
        // from the table by at most 2.
        const int pos = qRound(editor.valueToPosition(level / 256.0) * 255);
        EXPECT_GE(pos, previous) << level;
        previous = pos;
        worst = std::max(worst, std::abs(pos - lut[level]));
    }
    EXPECT_EQ(qRound(editor.valueToPosition(0.0) * 255), lut[0]);
    EXPECT_EQ(qRound(editor.valueToPosition(255 / 256.0) * 255), lut[255]);
    EXPECT_EQ(lut[255], 255);
    EXPECT_LE(worst, 2);

    // Without equalisation the position is the threshold itself, clamped.
    editor.onHistEqui(false);
    EXPECT_DOUBLE_EQ(editor.valueToPosition(0.3), 0.3);
    EXPECT_DOUBLE_EQ(editor.valueToPosition(1.7), 1.0);
    EXPECT_DOUBLE_EQ(editor.valueToPosition(-1), 0.0);
}

TEST(QHistogramEditor, DraggingTheHandleSetsTheThreshold)
{
    Editor e;
    e.w.setHistogram(flatHistogram(256));
    e.w.onHistEqui(false);

    // A press beside the handle starts no drag.
    mouse(e.w, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(20, 50));
    mouse(e.w, QEvent::MouseMove, Qt::LeftButton, QPoint(30, 50));
    EXPECT_TRUE(e.values.isEmpty());
    mouse(e.w, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(30, 50));

    // The drag starts on the handle but goes on at y 60, inside the plot, so just the x position
    // counts once it has begun. x = 69 gives (69 - 5) / 256 = 0.25, and positions beyond either
    // edge are held at 0 or 1.
    mouse(e.w, QEvent::MouseButtonPress, Qt::LeftButton, handleAt(0.5));
    mouse(e.w, QEvent::MouseMove, Qt::LeftButton, QPoint(-50, 60));
    EXPECT_EQ(e.values.last(), 0.0);
    mouse(e.w, QEvent::MouseMove, Qt::LeftButton, QPoint(PlotLeft + PlotWidth / 4, 60));
    EXPECT_NEAR(e.values.last(), 64.0 / 256, 1e-12);
    mouse(e.w, QEvent::MouseMove, Qt::LeftButton, QPoint(Width + 100, 60));
    EXPECT_EQ(e.values.last(), 1.0);
    mouse(e.w, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(Width + 100, 60));
    // The 0.5 comes from the release after the missed press, which reports the threshold nobody
    // had moved.
    EXPECT_EQ(e.finished, QList<double>({0.5, 1.0})); // every left release reports
    EXPECT_EQ(e.w.getThreshold(), 1.0);

    // onSetThreshold moves the line without a signal.
    const int before = e.values.size();
    e.w.onSetThreshold(0.25);
    EXPECT_EQ(e.w.getThreshold(), 0.25);
    EXPECT_EQ(e.values.size(), before);
}

TEST(QHistogramEditor, EqualisedDragTakesTheFractionOfTheSourceBin)
{
    Editor e;
    cv::Mat h(1, 256, CV_64F);
    for (int i = 0; i < 256; ++i) {
        // The bins sum to 64 * 100 + 192 = 6592. Half of that is reached after about 33 crowded
        // bins, so the middle of the equalised plot is a threshold near 33 / 256 = 0.13.
        h.at<double>(0, i) = i < 64 ? 100.0 : 1.0;
    }
    e.w.setHistogram(h);
    ASSERT_TRUE(e.w.isHistEqui());
    // The handle hangs at the equalised position, which for threshold 0.5 lies near the right
    // edge, at about 0.98.
    mouse(e.w, QEvent::MouseButtonPress, Qt::LeftButton, handleAt(e.w.valueToPosition(0.5)));
    mouse(e.w, QEvent::MouseMove, Qt::LeftButton, QPoint(PlotLeft + PlotWidth / 2, 60));
    ASSERT_EQ(e.values.size(), 1);
    const double t = e.values.last();
    // Half of the equalised width holds the crowded first quarter of levels.
    EXPECT_GT(t, 0.1);
    EXPECT_LT(t, 0.3);
    // One crowded bin covers about 0.015 of the equalised width. The tolerance of 0.0078 is
    // roughly half of that, so a result rounded to a whole bin could miss it.
    EXPECT_NEAR(e.w.valueToPosition(t), 0.5, 2.0 / 255);
}

// The margin of 40 keeps grey, where the channels are equal, from counting as red; bluish works
// the same way.
bool reddish(QRgb c)
{
    return qRed(c) > qBlue(c) + 40;
}
bool bluish(QRgb c)
{
    return qBlue(c) > qRed(c) + 40;
}

TEST(QHistogramEditor, ThresholdSplitsTheBarsIntoRedAndBlue)
{
    Editor e;
    e.w.setHistogram(flatHistogram(256));
    e.w.onHistEqui(false);
    e.w.onSetThreshold(0.5);
    QImage img = e.w.grab().toImage();
    const int mid = PlotLeft + PlotWidth / 2; // the red line
    EXPECT_EQ(img.pixel(mid, 50), qRgb(255, 0, 0));
    // The samples keep a few pixels away from the threshold line and the plot edges, so they hit
    // bars and not the line.
    for (int x : {PlotLeft + 3, PlotLeft + 64, mid - 3}) {
        EXPECT_TRUE(reddish(img.pixel(x, 50))) << x;
    }
    for (int x : {mid + 3, PlotLeft + 192, PlotLeft + PlotWidth - 4}) {
        EXPECT_TRUE(bluish(img.pixel(x, 50))) << x;
    }
    EXPECT_NE(img.pixel(4, 4), qRgb(0, 255, 0)); // no equalisation mark

    e.w.onSetThreshold(1.0); // everything below the threshold
    img = e.w.grab().toImage();
    // The line for threshold 1.0 falls at x = 261, just past the last plot column, so the whole
    // plot is expected in the red colour.
    for (int x : {PlotLeft + 64, PlotLeft + 192, PlotLeft + PlotWidth - 6}) {
        EXPECT_TRUE(reddish(img.pixel(x, 50))) << x;
    }
    for (int x = 0; x < Width; ++x) {
        EXPECT_FALSE(bluish(img.pixel(x, 50))) << x;
    }

    // A right click switches equalisation and its green mark, not the threshold.
    mouse(e.w, QEvent::MouseButtonPress, Qt::RightButton, QPoint(100, 50));
    EXPECT_TRUE(e.w.isHistEqui());
    EXPECT_EQ(e.w.getThreshold(), 1.0);
    EXPECT_EQ(e.w.grab().toImage().pixel(4, 4), qRgb(0, 255, 0));
}

TEST(QHistogramEditor, OddHistogramsPaintWithoutFault)
{
    Editor e;
    const QImage fresh = e.w.grab().toImage(); // enabled, empty: plot only
    EXPECT_TRUE(e.w.isEnabled());
    mouse(e.w, QEvent::MouseButtonPress, Qt::LeftButton, handleAt(0.5));
    mouse(e.w, QEvent::MouseMove, Qt::LeftButton, QPoint(PlotLeft + PlotWidth / 4, 60));
    mouse(e.w, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(PlotLeft + PlotWidth / 4, 60));
    // Without a histogram the drag still moves the threshold and reports it, but the release sends
    // no editFinished.
    EXPECT_EQ(e.values.size(), 1);
    EXPECT_TRUE(e.finished.isEmpty());
    QRgb plotPixel = fresh.pixel(PlotLeft + 10, 50);
    EXPECT_TRUE(qRed(plotPixel) == qGreen(plotPixel) && qGreen(plotPixel) == qBlue(plotPixel));

    cv::Mat h64(1, 64, CV_64F);
    for (int i = 0; i < 64; ++i) {
        h64.at<double>(0, i) = (i * 13) % 7;
    }
    // Covers 64 bins with gaps (bins 0, 7, 14 and so on are 0), a sum of zero, a single bin, and
    // more bins than the plot has pixels in another depth.
    for (const cv::Mat &h : {h64, cv::Mat(1, 256, CV_64F, cv::Scalar(0.0)), cv::Mat(1, 1, CV_64F, cv::Scalar(3.0)),
                             cv::Mat(1, 300, CV_32F, cv::Scalar(2.0))}) {
        for (bool equalise : {true, false}) {
            e.w.setHistogram(h);
            e.w.onHistEqui(equalise);
            for (double t : {0.0, 0.37, 1.0}) {
                e.w.onSetThreshold(t);
                const double pos = e.w.valueToPosition(t);
                // A NaN fails these comparisons too, so a division by the zero sum would be
                // noticed here.
                EXPECT_GE(pos, 0.0);
                EXPECT_LE(pos, 1.0);
                const QImage img = e.w.grab().toImage();
                EXPECT_EQ(img.pixel(static_cast<int>(PlotWidth * pos + PlotLeft), 2), qRgb(255, 0, 0));
            }
        }
    }
    // All zero: no bars, the gradient shows through.
    e.w.setHistogram(cv::Mat(1, 256, CV_64F, cv::Scalar(0.0)));
    e.w.onSetThreshold(0.5);
    plotPixel = e.w.grab().toImage().pixel(PlotLeft + 40, 50);
    EXPECT_TRUE(qRed(plotPixel) == qBlue(plotPixel));

    // Empty: disabled, grey, and deaf to the mouse.
    e.w.setHistogram(cv::Mat());
    // Setting an empty histogram disables the widget, unlike the fresh editor above, which has
    // none yet and is enabled.
    EXPECT_FALSE(e.w.isEnabled());
    EXPECT_EQ(e.w.grab().toImage().pixel(PlotLeft + 40, 50), qRgb(224, 224, 224));
    e.values.clear();
    mouse(e.w, QEvent::MouseButtonPress, Qt::LeftButton, handleAt(0.5));
    mouse(e.w, QEvent::MouseMove, Qt::LeftButton, QPoint(PlotLeft, 60));
    EXPECT_TRUE(e.values.isEmpty());
}

// The DISABLED_ prefix keeps this out of normal runs. It saves pictures for looking at and checks
// nothing itself.
TEST(QHistogramEditor, DISABLED_Screenshot)
{
    QHistogramEditor editor;
    editor.resize(300, 140);
    cv::Mat h(1, 256, CV_64F);
    for (int i = 0; i < 256; ++i) {
        // Two humps, 50 high at bin 70 and 30 high at bin 180, on a floor of 2. The threshold 0.45
        // falls at about bin 115, between them.
        h.at<double>(0, i) = 50 * std::exp(-0.5 * std::pow((i - 70) / 25.0, 2))
                             + 30 * std::exp(-0.5 * std::pow((i - 180) / 30.0, 2)) + 2;
    }
    editor.setHistogram(h);
    editor.onHistEqui(false);
    editor.onSetThreshold(0.45);
    widgettest::saveScreenshot(editor, QStringLiteral("histogram"));
    editor.onHistEqui(true);
    widgettest::saveScreenshot(editor, QStringLiteral("histogram_equalised"));
}

} // namespace

} // namespace kvt_widgets_QHistogramEditorTest
