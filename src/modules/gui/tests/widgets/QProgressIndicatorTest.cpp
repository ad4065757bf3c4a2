/*
 * Renders the spinner onto transparent pixels and measures the result, so the drawn geometry is
 * checked without a reference picture. One test finds the size of the upright spoke by scanning
 * alpha values and then compares the whole image with twelve spokes painted by hand. Another runs
 * the animation on real timers and checks start, stop and restart. The rendered image and the
 * hand-painted one must share size and pixel format, since they are compared exactly.
 */
#include "widgets/QProgressIndicator.h"

#include "WidgetScreenshots.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>

#include <gtest/gtest.h>

namespace kvt_widgets_QProgressIndicatorTest {

namespace {

// Expected pixel sizes for a square spinner of side size. outer and inner are the distances from
// the centre to the two ends of a spoke, so length is outer - inner: 49 - 18 = 31 for a side of
// 100.
struct Geometry {
    int size;
    int outer, inner, length, width, corner;
};

bool blank(const QImage &img)
{
    // One pixel that is not fully transparent is enough to end the scan; an image without pixels
    // counts as blank.
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (qAlpha(img.pixel(x, y)) != 0) {
                return false;
            }
        }
    }
    return true;
}

// The position must lie inside the image, so the scans test their bounds before they call this.
int alphaAt(const QImage &img, int x, int y)
{
    return qAlpha(img.pixel(x, y));
}

// The spoke at angle 0 is drawn fully opaque straight up from the centre:
// its run down the centre column gives R and r, its run across the row
// halfway along it gives w.
TEST(QProgressIndicator, SpokeGeometryOnTheRenderedImage)
{
    const Geometry cases[] = {{100, 49, 18, 31, 7, 3}, {24, 11, 4, 7, 2, 1}};
    for (const Geometry &g : cases) {
        SCOPED_TRACE(g.size);
        QProgressIndicator spinner;
        spinner.setFixedSize(g.size, g.size);
        // A stopped spinner paints nothing by default, and starting it would let the angle move
        // during the measurement.
        spinner.setDisplayedWhenStopped(true);
        const QImage img = widgettest::renderWidget(spinner);
        // QRect::center() rounds down: for a side of 100 it is (49, 49), so an outer radius of 49
        // reaches row 0.
        const QPoint c = spinner.rect().center();

        int top = -1;
        int bottom = -1;
        for (int y = 0; y < c.y(); ++y) {
            // An alpha of 128 means at least about half coverage, which keeps faint antialiased
            // edge pixels out of the run.
            if (alphaAt(img, c.x(), y) >= 128) {
                if (top < 0) {
                    top = y;
                }
                bottom = y;
            } else if (top >= 0) {
                break;
            }
        }
        EXPECT_EQ(c.y() - top, g.outer);
        EXPECT_EQ(c.y() - bottom - 1, g.inner);
        EXPECT_EQ(bottom - top + 1, g.length);

        // Halfway along the spoke the rounded corners no longer narrow it.
        const int row = top + g.length / 2;
        int left = c.x();
        int right = c.x();
        while (left > 0 && alphaAt(img, left - 1, row) >= 128) {
            --left;
        }
        while (right + 1 < img.width() && alphaAt(img, right + 1, row) >= 128) {
            ++right;
        }
        EXPECT_EQ(right - left + 1, g.width);
        // The cast cuts towards zero: a width of 7 gives -3.5 and so -3, which puts the spoke on
        // columns -3 to 3 around the centre.
        EXPECT_EQ(left - c.x(), static_cast<int>(-g.width * 0.5));

        // The whole picture, corner radii and fading included, equals twelve
        // spokes of the table's size drawn by hand.
        QImage expected(img.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        QPainter p(&expected);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 12; ++i) {
            QColor col(Qt::black);
            // Opacity falls by a twelfth per spoke: spoke 0 is opaque, spoke 3 has 0.75 and spoke
            // 11 the last twelfth.
            col.setAlphaF(1.0 - i / 12.0);
            p.setBrush(col);
            p.save();
            p.translate(c);
            // Qt turns clockwise for positive angles, so the fading spokes follow
            // counter-clockwise.
            p.rotate(-30.0 * i);
            p.drawRoundedRect(QRectF(static_cast<int>(-g.width * 0.5), -g.outer, g.width, g.length),
                              g.corner, g.corner);
            p.restore();
        }
        p.end();
        EXPECT_TRUE(img == expected);
    }
}

TEST(QProgressIndicator, AnimationTurnsBy30DegreesAndStoppedPaintsNothing)
{
    QProgressIndicator spinner;
    EXPECT_EQ(spinner.sizeHint(), QSize(20, 20));
    EXPECT_EQ(spinner.heightForWidth(37), 37);
    EXPECT_EQ(spinner.minimumSize(), QSize(100, 100));
    EXPECT_EQ(spinner.color(), QColor(Qt::black));
    EXPECT_EQ(spinner.animationDelay(), 200);

    spinner.setFixedSize(100, 100);
    EXPECT_TRUE(blank(widgettest::renderWidget(spinner)));

    spinner.setAnimationDelay(1);
    spinner.startAnimation();
    spinner.startAnimation(); // one timer only
    EXPECT_TRUE(spinner.isAnimated());
    // WaitForMoreEvents blocks until something happens. This extra timer wakes the loop every few
    // milliseconds, so the 5 second limit works even if the spinner never ticks.
    QTimer tick;
    tick.start(5);
    QElapsedTimer t;
    t.start();
    while (spinner.getAngle() < 60 && t.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    EXPECT_EQ(spinner.getAngle() % 30, 0);
    EXPECT_GE(spinner.getAngle(), 60);
    EXPECT_FALSE(blank(widgettest::renderWidget(spinner)));

    spinner.stopAnimation();
    const int stoppedAt = spinner.getAngle();
    EXPECT_FALSE(spinner.isAnimated());
    EXPECT_TRUE(blank(widgettest::renderWidget(spinner)));
    // A tick still waiting in the queue must not turn a stopped spinner.
    QCoreApplication::processEvents();
    EXPECT_EQ(spinner.getAngle(), stoppedAt);
    spinner.startAnimation();
    // Starting again begins at 0 instead of going on from the angle where it stopped.
    EXPECT_EQ(spinner.getAngle(), 0);
    spinner.stopAnimation();
}

// GoogleTest skips names with this prefix unless disabled tests are asked for, and the picture is
// written only when the screenshot folder is set.
TEST(QProgressIndicator, DISABLED_Screenshot)
{
    QProgressIndicator spinner;
    spinner.setFixedSize(100, 100);
    spinner.setColor(QColor(40, 90, 160));
    spinner.startAnimation();
    widgettest::saveScreenshot(spinner, QStringLiteral("spinner"));
    spinner.stopAnimation();
}

} // namespace

} // namespace kvt_widgets_QProgressIndicatorTest
