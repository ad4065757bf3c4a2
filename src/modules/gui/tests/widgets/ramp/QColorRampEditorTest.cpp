/*
 * Exercises the ramp editor as a whole: clicks on the preview, drags and clicks on the marker
 * strip, the colour dialog, the value labels and the table model. Each test creates a fixed-size
 * editor, so a mouse position can be converted into a ramp value by hand, and most checks compare
 * the ramp's values with the pixel positions of its markers. Modal colour dialogs are answered by
 * a handler that is installed for one block at a time. Events are processed explicitly, because
 * layout changes, deferred deletions and table edits take effect only through the event loop.
 */
#include "widgets/ramp/QColorRampEditor.h"

#include "messages/ModalAnswer.h"
#include "widgets/ramp/ColorRampTableModel.h"
#include "widgets/ramp/QColorRampEditorSlider.h"
#include "widgets/ramp/QPopUpRampEditor.h"
#include "widgets/ramp/QRampWidget.h"
#include "widgets/ramp/QSliderTextWidget.h"
#include "widgets/ramp/QSlidersWidget.h"

#include "widgets/WidgetScreenshots.h"

#include <QApplication>
#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kvt_widgets_ramp_QColorRampEditorTest {

namespace {

// The editor 210 px wide: with 5 px free at both ends the ramp spans the
// 200 pixels 5..204, so pixel p stands for (p - 5) / 200 of the range. The
// preview is 44 px high, the marker strip below it 16.
constexpr int Width = 210;
// Leaves no room for value labels; the label test adds 12 px for them.
constexpr int Height = 60;
constexpr int StripY = 44;

// A shown window with an editor of known size. The window owns the editor, and the raw pointers
// are valid as long as this object lives.
struct Editor {
    QWidget window;
    // Must stay declared before strip, whose initialiser already calls a method of the editor.
    QColorRampEditor *editor;
    QSlidersWidget *strip;

    Editor()
        : editor(new QColorRampEditor(&window, 1))
        , strip(editor->getSlidersWidget())
    {
        window.resize(Width, Height);
        editor->setGeometry(0, 0, Width, Height);
        window.show();
        // Lets the resize and show events run, so the markers are in place before a test reads
        // their positions.
        QApplication::processEvents();
    }

    int pixelOf(double value) const
    {
        double s = 0, e = 0;
        editor->getRamp().getRange(s, e);
        return static_cast<int>(5 + 200 * (value - s) / (e - s));
    }

    // Strip coordinates of the middle of marker i's square.
    QPoint onMarker(int i) const { return editor->getSliders()[i]->geometry().center() + QPoint(0, 3); }

    // Positions are given in units of the ramp's range, not as 0..1: a range of 10 to 20 yields
    // 10, 15, 20 for three even stops.
    QList<double> values() const { return editor->getRamp().getStopPositions(true); }
};

// Sends a move with the left button held down, as during a drag. The event goes straight to the
// widget, so pos may lie outside it, and it has been handled when this returns.
void move(QWidget *w, QPoint pos)
{
    QMouseEvent e(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

QLinearRamp rampOf(int count)
{
    // Spreads count stops evenly over 0..1: three give 0, 0.5 and 1. At least two are needed
    // because of the division by count - 1, and at most twelve, since the hue of 30 degrees per
    // stop must stay below 360.
    QLinearRamp ramp;
    QGradientStops stops;
    for (int i = 0; i < count; ++i)
        stops << QGradientStop(double(i) / (count - 1), QColor::fromHsv(30 * i, 255, 255));
    ramp.setStops(stops);
    return ramp;
}

// Answers the colour dialog with a colour (invalid: cancel).
struct ColourAnswer {
    // Number of dialogs that asked for an answer, which lets a test prove that none opened.
    int runs = 0;
    explicit ColourAnswer(QColor colour)
    {
        // The handler keeps a pointer to this object, so the object must not be copied and must
        // outlive each dialog it answers.
        ModalAnswer::setAnswerer([this, colour](QDialog &d) {
            ++runs;
            auto *dialog = qobject_cast<QColorDialog *>(&d);
            if (dialog && colour.isValid()) {
                dialog->setCurrentColor(colour);
                dialog->accept();
            } else {
                // Any other kind of dialog is rejected too; left open, it would block the test.
                d.reject();
            }
        });
    }
    // Removes the handler, which would otherwise point to a dead object when a later test opens a
    // dialog.
    ~ColourAnswer() { ModalAnswer::setAnswerer({}); }
};

} // namespace

TEST(QColorRampEditor, FreshEditorShowsTheDefaultRamp)
{
    Editor e;
    EXPECT_EQ(e.editor->getSliders().size(), 5);
    EXPECT_EQ(e.editor->getRamp().getName(), "CustomRamp");
    EXPECT_FALSE(e.editor->getSliderTextWidget()->isVisible());
    EXPECT_FALSE(e.editor->getPopup()->isVisible());
    EXPECT_FALSE(e.editor->isDiscrete());
    EXPECT_TRUE(e.editor->isDynamic());
    ASSERT_NE(e.editor->getColorDialog(), nullptr);
    // Each marker's tip (its middle pixel) sits over its stop's pixel.
    for (int i = 0; i < 5; ++i) {
        QColorRampEditorSlider *s = e.editor->getSliders()[i];
        EXPECT_EQ(s->size(), QSize(9, 16));
        // A marker is 9 px wide, so its middle column is x + 4. The default stops lie a quarter
        // apart, which is 50 of the 200 ramp pixels.
        EXPECT_EQ(s->x() + 4, 5 + 50 * i) << i;
        EXPECT_EQ(s->getColor(), e.editor->getRamp().getStopColors()[i]);
    }
    widgettest::saveScreenshot(e.window, "QColorRampEditor");
}

TEST(QColorRampEditor, LeftClickAddsAWhiteStopInsideTheMargins)
{
    Editor e;
    QSignalSpy changed(e.editor, &QColorRampEditor::rampChanged);
    // Pixel 85 stands for (85 - 5) / 200 = 0.4, which falls between the default stops 0.25 and 0.5
    // and so becomes index 2.
    QTest::mouseClick(e.editor, Qt::LeftButton, Qt::NoModifier, QPoint(85, 20));
    ASSERT_EQ(e.values().size(), 6);
    EXPECT_DOUBLE_EQ(e.values()[2], 0.4);
    EXPECT_EQ(e.editor->getRamp().getStopColors()[2], QColor(Qt::white));
    EXPECT_EQ(e.editor->getSliders().size(), 6);
    EXPECT_GE(changed.count(), 1);

    // The margins and their inner edge pixels add nothing.
    for (int x : {0, 3, 5, 204, 207, 209}) {
        QTest::mouseClick(e.editor, Qt::LeftButton, Qt::NoModifier, QPoint(x, 20));
        EXPECT_EQ(e.values().size(), 6) << x;
    }
    // Pixel 6 is the first that counts: it adds a stop at 0.005, just after the one at 0.
    QTest::mouseClick(e.editor, Qt::LeftButton, Qt::NoModifier, QPoint(6, 20));
    EXPECT_EQ(e.values().size(), 7);
}

TEST(QColorRampEditor, EndStopsNeitherDragNorVanishButRecolour)
{
    Editor e;
    const QList<double> before = e.values();
    for (int end : {0, 4}) {
        QTest::mousePress(e.strip, Qt::LeftButton, Qt::NoModifier, e.onMarker(end));
        // -1 means that no marker is being dragged, so the moves that follow have nothing to act
        // on.
        EXPECT_EQ(e.strip->getActiveSlider(), -1);
        move(e.strip, QPoint(100, 8));
        // Leaving the strip is what removes an inner stop; an end stop must survive it, and the
        // right click below as well.
        move(e.strip, QPoint(-20, 8));
        QTest::mouseRelease(e.strip, Qt::LeftButton, Qt::NoModifier, QPoint(-20, 8));
        QTest::mouseClick(e.strip, Qt::RightButton, Qt::NoModifier, e.onMarker(end));
        EXPECT_EQ(e.values(), before);
    }
    {
        // The answer lives only in this block, so each block starts with its own count and its own
        // colour.
        ColourAnswer answer(QColor(Qt::green));
        QTest::mouseDClick(e.strip, Qt::LeftButton, Qt::NoModifier, e.onMarker(4));
        EXPECT_EQ(answer.runs, 1);
    }
    EXPECT_EQ(e.values(), before);
    EXPECT_EQ(e.editor->getRamp().getStopColors()[4], QColor(Qt::green));
    EXPECT_EQ(e.editor->getSliders()[4]->getColor(), QColor(Qt::green));
    {
        // A cancelled dialog changes nothing.
        ColourAnswer answer{QColor()};
        QTest::mouseDClick(e.strip, Qt::LeftButton, Qt::NoModifier, e.onMarker(0));
        EXPECT_EQ(answer.runs, 1);
    }
    // The first stop still has the colour of a default ramp, since neither the earlier edits nor
    // the cancelled dialog touched it.
    EXPECT_EQ(e.editor->getRamp().getStopColors()[0], QLinearRamp().getStopColors()[0]);
    {
        // Without a dialog a double click does nothing.
        ColourAnswer answer(QColor(Qt::blue));
        e.editor->setColorChoose(nullptr);
        QTest::mouseDClick(e.strip, Qt::LeftButton, Qt::NoModifier, e.onMarker(0));
        EXPECT_EQ(answer.runs, 0);
    }
}

TEST(QColorRampEditor, InnerStopsDragAndLeaveThroughTheMargins)
{
    // Pixels 205 and 5 are the nearest that count as outside on each side, so the first ramp pixel
    // removes a stop just as it refuses a click.
    for (int outside : {205, 207, 260, 5, 2, -30}) {
        SCOPED_TRACE(outside);
        // A new editor for each exit point, because every pass removes a stop.
        Editor e;
        const QColor dragged = e.editor->getRamp().getStopColors()[1];
        QTest::mousePress(e.strip, Qt::LeftButton, Qt::NoModifier, e.onMarker(1));
        EXPECT_EQ(e.strip->getActiveSlider(), 1);
        move(e.strip, QPoint(45, 8)); // value 0.2
        EXPECT_DOUBLE_EQ(e.values()[1], 0.2);
        // A drag moves the position only; the stop keeps its colour.
        EXPECT_EQ(e.editor->getRamp().getStopColors()[1], dragged);
        EXPECT_EQ(e.editor->getSliders()[1]->x() + 4, 45);
        move(e.strip, QPoint(outside, 8));
        // The stop at 0.25 disappears during the move itself, not on release, and the drag ends
        // with it.
        EXPECT_EQ(e.values(), (QList<double>{0, 0.5, 0.75, 1}));
        EXPECT_EQ(e.strip->getActiveSlider(), -1);
        // The release comes after the drag has ended and must not remove a second marker.
        QTest::mouseRelease(e.strip, Qt::LeftButton, Qt::NoModifier, QPoint(outside, 8));
        EXPECT_EQ(e.editor->getSliders().size(), 4);
    }
}

TEST(QColorRampEditor, RightClicksRemoveInnerStopsWhileMoreThanTwo)
{
    Editor e;
    e.editor->setRamp(rampOf(3));
    // The middle one of 0, 0.5 and 1 may go, which leaves the two stops a ramp needs at least.
    QTest::mouseClick(e.strip, Qt::RightButton, Qt::NoModifier, e.onMarker(1));
    EXPECT_EQ(e.values(), (QList<double>{0, 1}));
    for (int i : {0, 1}) {
        QTest::mouseClick(e.strip, Qt::RightButton, Qt::NoModifier, e.onMarker(i));
        EXPECT_EQ(e.values(), (QList<double>{0, 1}));
    }
    EXPECT_EQ(e.editor->getSliders().size(), 2);
}

TEST(QColorRampEditor, MarkersFollowReplacedRamps)
{
    Editor e;
    e.editor->setRamp(rampOf(7));
    EXPECT_EQ(e.editor->getSliders().size(), 7);
    e.editor->setRamp(rampOf(3));
    EXPECT_EQ(e.editor->getSliders().size(), 3);
    // Surplus markers may still be waiting for deferred deletion. Sending those events here makes
    // the child count below final.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(e.strip->findChildren<QColorRampEditorSlider *>().size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(e.editor->getSliders()[i]->isVisible());
        // Three even stops are half the ramp apart, 100 px, so the markers kept from the larger
        // ramp must have moved.
        EXPECT_EQ(e.editor->getSliders()[i]->x() + 4, 5 + 100 * i);
    }
    // Hidden markers come back with the next ramp.
    e.editor->setSliderVisibility(false);
    EXPECT_FALSE(e.editor->getSliders()[1]->isVisible());
    // Changing the range updates the markers just as a new ramp does, and this shows them again.
    e.editor->setRange(10, 20);
    EXPECT_TRUE(e.editor->getSliders()[1]->isVisible());
    EXPECT_EQ(e.values(), (QList<double>{10, 15, 20}));

    // A wider editor moves the markers with it.
    e.window.resize(410, Height);
    // No layout ties the editor to the window, so both are resized. With 5 px free on each side
    // the ramp is then 400 px wide and the last marker sits at 405.
    e.editor->resize(410, Height);
    QApplication::processEvents();
    EXPECT_EQ(e.editor->getSliders()[2]->x() + 4, 5 + 400);
}

TEST(QColorRampEditor, LabelsShowValuesWithTheChosenDecimals)
{
    Editor e;
    QLinearRamp ramp;
    // Over the range 0 to 10 the stop at 0.15 reads 1.5, and two decimals turn it into "1.50".
    ramp.setStops({{0, Qt::red}, {0.15, Qt::green}, {1, Qt::blue}});
    ramp.setRange(0, 10);
    e.editor->setRamp(ramp);
    e.editor->setMappingTextAccuracy(2);
    e.editor->setMappingTextColor(Qt::black);
    e.editor->setMappingTextVisualize(true);
    // The additional 12 px make room for the labels beside the preview and the strip.
    e.window.resize(Width, Height + 12);
    e.editor->resize(Width, Height + 12);
    QApplication::processEvents();
    QSliderTextWidget *labels = e.editor->getSliderTextWidget();
    ASSERT_TRUE(labels->isVisible());

    // The same texts drawn where the rule puts them: at each marker's left
    // edge, the last one ending at its marker's right edge.
    QFont font = labels->font();
    // Size, colour and font must match the widget's own painting exactly, since the two images are
    // compared pixel by pixel.
    font.setPixelSize(8);
    const QFontMetrics fm(font);
    QImage want(labels->size(), QImage::Format_ARGB32_Premultiplied);
    want.fill(Qt::transparent);
    {
        QPainter p(&want);
        p.setFont(font);
        p.setPen(Qt::black);
        p.setBrush(Qt::black);
        const QStringList texts{"0.00", "1.50", "10.00"};
        for (int i = 0; i < 3; ++i) {
            QColorRampEditorSlider *s = e.editor->getSliders()[i];
            int x = s->x();
            // Drawn from its marker's left edge, the last text would run out of the widget, so it
            // is moved left by its own width.
            if (i == 2)
                x = s->x() + s->width() - fm.horizontalAdvance(texts[i]);
            p.drawText(x, fm.height() + 2, texts[i]);
        }
    }
    EXPECT_EQ(widgettest::renderWidget(*labels), want);
    widgettest::saveScreenshot(e.window, "QColorRampEditorLabels");
}

TEST(QColorRampEditor, DiscreteModePaintsBands)
{
    Editor e;
    QLinearRamp ramp;
    // Three stops make two bands, each in the colour of its lower stop, so the blue of the last
    // stop fills no band.
    ramp.setStops({{0, Qt::red}, {0.5, Qt::green}, {1, Qt::blue}});
    e.editor->setRamp(ramp);
    e.editor->setDiscrete(true);
    const QImage img = widgettest::renderWidget(*e.editor->getRampWidget());
    const int y = 20;
    // Inner width 200 from x = 5: red over 5..104, green over 105..204.
    for (int x : {8, 50, 102})
        EXPECT_EQ(QColor(img.pixel(x, y)), QColor(Qt::red)) << x;
    for (int x : {107, 150, 202})
        EXPECT_EQ(QColor(img.pixel(x, y)), QColor(Qt::green)) << x;
    EXPECT_EQ(qAlpha(img.pixel(2, y)), 0); // nothing in the margin
    EXPECT_EQ(QColor(img.pixel(5, y)), QColor(Qt::black)); // the outline

    e.editor->setDiscrete(false);
    // Pixel 100 stands for 0.475, which is 95 percent of the way from red to green: green is about
    // 242 and red about 13.
    const QImage smooth = widgettest::renderWidget(*e.editor->getRampWidget());
    const QColor middle(smooth.pixel(100, y));
    EXPECT_GT(middle.green(), 200);
    EXPECT_LT(middle.red(), 60);
}

TEST(QColorRampEditor, RampChangedCountsFollowSlideUpdate)
{
    Editor e;
    QSignalSpy changed(e.editor, &QColorRampEditor::rampChanged);
    e.editor->setRamp(rampOf(4));
    // With slide update on, one setRamp emits the signal twice; with it off, once.
    EXPECT_EQ(changed.count(), 2);
    e.editor->setSlideUpdate(false);
    changed.clear();
    e.editor->setRamp(rampOf(3));
    EXPECT_EQ(changed.count(), 1);
    // With slide update off, refreshing the widgets alone emits nothing more.
    e.editor->updateRampWidgets(true);
    EXPECT_EQ(changed.count(), 1);
}

// Table edits reach the markers through the event loop.
TEST(QColorRampEditor, TableEditsArriveQueued)
{
    Editor e;
    QSignalSpy changed(e.editor, &QColorRampEditor::rampChanged);
    ColorRampTableModel *model = e.editor->getModel();
    ASSERT_TRUE(model->setData(model->index(1, 2), 0.1, Qt::EditRole));
    // The model has taken the value, but the editor has not yet heard of it: no signal, and the
    // marker still stands at 0.25, pixel 55.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(e.editor->getSliders()[1]->x() + 4, 5 + 50);
    QApplication::processEvents();
    EXPECT_EQ(changed.count(), 2);
    // A value of 0.1 is 20 of the 200 ramp pixels.
    EXPECT_EQ(e.editor->getSliders()[1]->x() + 4, 5 + 20);
    EXPECT_DOUBLE_EQ(e.values()[1], 0.1);
}

TEST(QColorRampEditor, RightClickOnThePreviewTogglesThePopup)
{
    Editor e;
    // Row 20 lies in the preview. On the marker strip the same button removes stops instead.
    QTest::mouseClick(e.editor, Qt::RightButton, Qt::NoModifier, QPoint(100, 20));
    EXPECT_TRUE(e.editor->getPopup()->isVisible());
    QTest::mouseClick(e.editor, Qt::RightButton, Qt::NoModifier, QPoint(100, 20));
    EXPECT_FALSE(e.editor->getPopup()->isVisible());
}

} // namespace kvt_widgets_ramp_QColorRampEditorTest
