/*
 * Drives the colour ramp editor and its pop-up through their real widgets and checks the ramp, the
 * boxes and the signals that result. Every test builds its own Editor, so no preset, mode or range
 * carries over. Most ramps come from Editor::apply, which works the pop-up's form and reads the
 * result back from the editor, not from the pop-up. Expected colours come from outside the program
 * where possible: Python's colorsys gives the reference hues, and Qt's style-sheet engine paints
 * the text form.
 */
#include "widgets/ramp/QPopUpRampEditor.h"

#include "widgets/ramp/ColorRampTableModel.h"
#include "widgets/ramp/QColorRampEditor.h"

#include "LogCapture.h"
#include "widgets/WidgetScreenshots.h"
#include "util/RandomHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace kvt_widgets_ramp_QPopUpRampEditorTest {

namespace {

// The member order matters: editor needs window as its parent, popup comes from editor and ui from
// popup, and members are initialised in the order declared. The window owns the editor as a child
// widget, so nothing here deletes it.
struct Editor {
    QWidget window;
    QColorRampEditor *editor;
    QPopUpRampEditor *popup;
    const ColorRampEditorPopupForm &ui;

    Editor()
        : editor(new QColorRampEditor(&window, 1))
        , popup(editor->getPopup())
        , ui(popup->form())
    {
        window.resize(260, 60);
        editor->setGeometry(0, 0, 260, 60);
        window.show();
    }

    // Generates a ramp as a user does: opens the pop-up, picks the type,
    // bounds and step width, presses Apply.
    QLinearRamp apply(int type, double start, double end, double step)
    {
        // Opening comes first because it fills the bound boxes from the editor's range and, the
        // first time, the step box too; values entered earlier could be overwritten.
        popup->showPopup();
        ui.cb_colortype_->setCurrentIndex(type);
        // The bound boxes are disabled while the editor is dynamic, as a new one is, and the step
        // box is disabled for type 0. setValue works on a disabled box all the same.
        ui.sb_rangeStart->setValue(start);
        ui.sb_rangeEnd->setValue(end);
        ui.sb_steps_->setValue(step);
        // The click is delivered before mouseClick returns, so the new ramp can be read at once.
        QTest::mouseClick(ui.pb_apply_, Qt::LeftButton);
        return editor->getRamp();
    }
};

// Colours that Python's colorsys computes: "h" lines are HSV hues in
// degrees at full saturation and value, "g" lines grey fractions.
QList<QColor> pythonColours(const QStringList &lines)
{
    // Takes one colour a line and prints its red, green and blue as 0 to 255: "h 180" gives 0 255
    // 255. "h 360" wraps round to the same red as "h 0".
    const QString script = QStringLiteral(
        "import colorsys, sys\n"
        "for line in sys.stdin:\n"
        "    kind, v = line.split()\n"
        "    v = float(v)\n"
        "    r, g, b = colorsys.hsv_to_rgb(v / 360.0, 1, 1) if kind == 'h' else (v, v, v)\n"
        "    print(round(r * 255), round(g * 255), round(b * 255))\n");
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), script});
    p.write(lines.join('\n').toLatin1() + '\n');
    // The script reads until its input ends, so without this it would wait for more lines until
    // the time limit below.
    p.closeWriteChannel();
    // An EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
    // After a failure the list may be short, so callers check its size before they index it.
    EXPECT_TRUE(p.waitForFinished(20000));
    QList<QColor> colours;
    for (const QString &l : QString::fromLatin1(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList c = l.split(' ');
        colours << QColor(c[0].toInt(), c[1].toInt(), c[2].toInt());
    }
    return colours;
}

// Allows one level a channel because a fraction can be rounded either way: grey 0.5 is 127.5,
// which Python rounds to 128 and a truncating conversion makes 127. Alpha has no such leeway.
void expectWithinOne(const QColor &got, const QColor &want)
{
    EXPECT_LE(std::abs(got.red() - want.red()), 1) << got.name().toStdString() << " " << want.name().toStdString();
    EXPECT_LE(std::abs(got.green() - want.green()), 1) << got.name().toStdString() << " " << want.name().toStdString();
    EXPECT_LE(std::abs(got.blue() - want.blue()), 1) << got.name().toStdString() << " " << want.name().toStdString();
    EXPECT_EQ(got.alpha(), 255);
}

} // namespace

TEST(QPopUpRampEditor, GeneratedRampsMatchColorsys)
{
    if (QStandardPaths::findExecutable("python3").isEmpty())
        GTEST_SKIP() << "python3 not installed";
    // type is the index in the type box; reference[i] is the colour expected at values[i].
    struct Case {
        const char *what;
        int type;
        double start, end, step;
        QList<double> values;
        QStringList reference;
    };
    // Jet's hue falls from 255 to 0 in equal parts, cut to whole degrees: the second of eleven
    // stops is 255 * 0.9 = 229.5, so 229. The half degree matters, as it would move a channel by
    // about 2 levels, more than the comparison allows.
    const Case cases[] = {
        {"Jet", 1, 0, 10, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         {"h 255", "h 229", "h 204", "h 178", "h 153", "h 127", "h 102", "h 76", "h 51", "h 25", "h 0"}},
        {"Gray", 3, 0, 10, 5, {0, 5, 10}, {"g 0", "g 0.5", "g 1"}},
        {"Rainbow", 2, 0, 2, 1, {0, 1, 2}, {"h 0", "h 180", "h 360"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Editor e;
        const QLinearRamp ramp = e.apply(c.type, c.start, c.end, c.step);
        double start = 0, end = 0;
        ramp.getRange(start, end);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
        // With true the positions are in the units of the range, with false they are fractions of
        // it.
        ASSERT_EQ(ramp.getStopPositions(true), c.values);
        const QList<QColor> want = pythonColours(c.reference);
        ASSERT_EQ(want.size(), c.values.size());
        const QList<QColor> got = ramp.getStopColors();
        for (int i = 0; i < got.size(); ++i)
            expectWithinOne(got[i], want[i]);
        EXPECT_FALSE(e.popup->isVisible()); // Apply closes the pop-up
        // The type box falls back to entry 0, Custom, after Apply, so a second apply has to pick
        // its type again.
        EXPECT_EQ(e.ui.cb_colortype_->currentIndex(), 0);
    }
}

TEST(QPopUpRampEditor, StepWidthsAndCustomRange)
{
    {
        // The stop at 12 lies beyond the end and is dropped.
        Editor e;
        const QLinearRamp ramp = e.apply(3, 0, 10, 3);
        // No stop is added at the end to make up for the dropped one: the last lies at 9, although
        // the range runs to 10.
        EXPECT_EQ(ramp.getStopPositions(true), (QList<double>{0, 3, 6, 9}));
    }
    {
        // One interval: the default ramp over the bounds.
        Editor e;
        kvtest::LogCapture log;
        const QLinearRamp ramp = e.apply(1, 0, 10, 10);
        EXPECT_TRUE(log.contains("Init new QLinearRamp"));
        const QLinearRamp def;
        EXPECT_EQ(ramp.getStopColors(), def.getStopColors());
        // The default ramp has five evenly spaced stops, so over 0 to 10 they lie 2.5 apart.
        EXPECT_EQ(ramp.getStopPositions(true), (QList<double>{0, 2.5, 5, 7.5, 10}));
    }
    {
        // Custom keeps colours and relative positions.
        Editor e;
        QLinearRamp before;
        before.setStops({{0, Qt::red}, {0.2, Qt::green}, {1, Qt::blue}});
        before.setRange(0, 1);
        e.editor->setRamp(before);
        // Type 0 ignores the step width: the three stops remain, where a step of 1 would make
        // eleven.
        const QLinearRamp ramp = e.apply(0, -5, 5, 1);
        EXPECT_EQ(ramp.getStopColors(), before.getStopColors());
        EXPECT_EQ(ramp.getStopPositions(false), before.getStopPositions(false));
        // The middle stop keeps its fraction 0.2, which over the new bounds is -5 + 0.2 * 10 = -3.
        EXPECT_EQ(ramp.getStopPositions(true), (QList<double>{-5, -3, 5}));
    }
    {
        // A step far too small for the bounds changes nothing.
        Editor e;
        const QLinearRamp before = e.editor->getRamp();
        kvtest::LogCapture log;
        // These bounds and this step ask for 200000 / 0.001 = 200 million intervals.
        const QLinearRamp ramp = e.apply(1, -100000, 100000, 0.001);
        EXPECT_EQ(ramp.stops(), before.stops());
        EXPECT_TRUE(log.contains("too many colours"));
    }
}

TEST(QPopUpRampEditor, FirstOpeningSetsTheStepWidthFromTheBounds)
{
    Editor e;
    EXPECT_EQ(e.ui.sb_steps_->value(), 100.0);
    EXPECT_FALSE(e.ui.sb_steps_->isEnabled());
    e.editor->setRange(0, 50);
    e.popup->showPopup();
    EXPECT_TRUE(e.popup->isVisible());
    // The 100 from before the opening gives way to 5 for bounds that lie 50 apart.
    EXPECT_EQ(e.ui.sb_steps_->value(), 5.0);
    EXPECT_EQ(e.ui.sb_rangeStart->value(), 0.0);
    EXPECT_EQ(e.ui.sb_rangeEnd->value(), 50.0);
    EXPECT_GE(e.popup->width(), e.editor->width());
    // Just below the editor, right edges lined up when it is wider.
    const int x = e.popup->width() > e.editor->width() ? e.editor->width() - e.popup->width() : 0;
    // (The offscreen platform may add a frame of 2 pixels around a window.)
    const QPoint corner = e.editor->mapToGlobal(QPoint(x, e.editor->height()));
    // With a pop-up 300 wide under the editor's 260, x is 260 - 300 = -40, which puts both right
    // edges at 260.
    EXPECT_NEAR(e.popup->geometry().left(), corner.x(), 2);
    EXPECT_NEAR(e.popup->geometry().top(), corner.y(), 2);
    EXPECT_EQ(e.ui.tv_colors->model()->rowCount(), 5);

    // A step the user chose stays.
    e.ui.sb_steps_->setValue(2);
    e.popup->hide();
    // The range grows tenfold before the second opening, so a step worked out anew would not be 2.
    e.editor->setRange(0, 500);
    e.popup->showPopup();
    EXPECT_EQ(e.ui.sb_steps_->value(), 2.0);

    // The step width counts only for generated types, so the box is enabled for 4 and disabled
    // again for Custom.
    e.ui.cb_colortype_->setCurrentIndex(4);
    EXPECT_TRUE(e.ui.sb_steps_->isEnabled());
    e.ui.cb_colortype_->setCurrentIndex(0);
    EXPECT_FALSE(e.ui.sb_steps_->isEnabled());
}

TEST(QPopUpRampEditor, ModeBitsShowParts)
{
    Editor e;
    e.editor->setDynamic(true);
    // isVisible is false for any child of a hidden window, so the pop-up has to be open for the
    // checks below to mean anything.
    e.popup->showPopup();
    // Every part shown: a checked dynamic box fixes the bounds.
    EXPECT_FALSE(e.ui.sb_rangeStart->isEnabled());
    // 57 is 32 + 16 + 8 + 1: the bits 2 and 4 are clear, and two parts, the discrete and the
    // dynamic box, are hidden.
    e.popup->setMode(57);
    EXPECT_TRUE(e.ui.w_step->isVisible());
    EXPECT_FALSE(e.ui.cb_discrete_->isVisible());
    EXPECT_FALSE(e.ui.cb_dynamic_->isVisible());
    EXPECT_TRUE(e.ui.w_range->isVisible());
    EXPECT_TRUE(e.ui.tv_colors->isVisible());
    EXPECT_TRUE(e.ui.w_save->isVisible());
    EXPECT_TRUE(e.ui.label->isVisible());
    // The editor is still dynamic, but with the dynamic box hidden the user could not unlock the
    // bounds, so they are open for input.
    EXPECT_TRUE(e.ui.sb_rangeStart->isEnabled());
    EXPECT_TRUE(e.ui.sb_rangeEnd->isEnabled());

    e.popup->setMode(0);
    EXPECT_FALSE(e.ui.w_step->isVisible());
    EXPECT_FALSE(e.ui.w_range->isVisible());
    EXPECT_FALSE(e.ui.tv_colors->isVisible());
    EXPECT_FALSE(e.ui.w_save->isVisible());
    // The label depends on no mode bit. That it is visible also shows that the pop-up is still
    // open and that the mode hid the other parts.
    EXPECT_TRUE(e.ui.label->isVisible());
}

TEST(QPopUpRampEditor, DiscreteAndDynamicBoxesDriveTheEditor)
{
    Editor e;
    e.popup->showPopup();
    EXPECT_TRUE(e.ui.cb_dynamic_->isChecked()); // the editor starts dynamic
    EXPECT_FALSE(e.ui.cb_discrete_->isChecked());
    QSignalSpy changed(e.editor, &QColorRampEditor::rampChanged);
    e.ui.cb_discrete_->setChecked(true);
    EXPECT_TRUE(e.editor->isDiscrete());
    // The box sets the editor and the editor's setter sets the box; a count of one shows that this
    // round trip ends without a second signal.
    EXPECT_EQ(changed.count(), 1);
    e.ui.cb_dynamic_->setChecked(false);
    EXPECT_FALSE(e.editor->isDynamic());
    EXPECT_TRUE(e.ui.sb_rangeStart->isEnabled());
    e.ui.cb_dynamic_->setChecked(true);
    EXPECT_TRUE(e.editor->isDynamic());
    EXPECT_FALSE(e.ui.sb_rangeEnd->isEnabled());

    // The editor's setters check the boxes.
    e.editor->setDiscrete(false);
    EXPECT_FALSE(e.ui.cb_discrete_->isChecked());
    e.editor->setDynamic(false);
    EXPECT_FALSE(e.ui.cb_dynamic_->isChecked());
    EXPECT_TRUE(e.ui.sb_rangeStart->isEnabled());
}

TEST(QPopUpRampEditor, SavedPresetsReadBackAndApply)
{
    Editor e;
    QLinearRamp other;
    other.setStops({{0, Qt::black}, {1, Qt::white}});
    other.setRange(3, 4);
    e.editor->addPresetColorRamps({other.toStyleSheet("Cold")});
    // Made after the first preset is added, because adding presets fires this signal as well.
    QSignalSpy presets(e.editor, &QColorRampEditor::presetRampsChanged);

    e.popup->showPopup();
    // The blanks around the name are trimmed on saving, as the stored "Warm: " shows.
    QTest::keyClicks(e.ui.le_rampname, " Warm ");
    EXPECT_TRUE(e.ui.pb_save->isEnabled());
    QTest::mouseClick(e.ui.pb_save, Qt::LeftButton);
    EXPECT_TRUE(e.ui.le_rampname->text().isEmpty());
    EXPECT_FALSE(e.ui.pb_save->isEnabled());
    ASSERT_EQ(presets.count(), 1);
    ASSERT_EQ(e.editor->getPresetRamps().size(), 2);
    EXPECT_TRUE(e.editor->getPresetRamps()[1].startsWith("Warm: "));
    // Five built-in types come first, so preset i is entry 5 + i: Cold is 5 and Warm is 6.
    ASSERT_EQ(e.ui.cb_colortype_->count(), 7);
    EXPECT_EQ(e.ui.cb_colortype_->itemText(5), "Cold");
    EXPECT_EQ(e.ui.cb_colortype_->itemText(6), "Warm");

    // A name with inner blanks is stored so that it reads back.
    QLinearRamp mine;
    mine.setStops({{0, Qt::red}, {0.3, Qt::yellow}, {1, Qt::darkGreen}});
    mine.setRange(-2, 8);
    e.editor->setRamp(mine);
    QTest::keyClicks(e.ui.le_rampname, "My Ramp");
    QTest::mouseClick(e.ui.pb_save, Qt::LeftButton);
    ASSERT_EQ(e.ui.cb_colortype_->count(), 8);
    EXPECT_EQ(e.ui.cb_colortype_->itemText(7), "My_Ramp");
    QLinearRamp read;
    ASSERT_TRUE(read.fromStyleSheet(e.editor->getPresetRamps()[2]));
    EXPECT_EQ(read.getName(), "My_Ramp");

    // Applying it, after something else was set: the preset's own range.
    e.editor->setRamp(QLinearRamp());
    // The bounds and step given here have no effect: the preset brings its range of -2 to 8, with
    // its middle stop at -2 + 0.3 * 10 = 1.
    const QLinearRamp applied = e.apply(7, 0, 1, 0.1);
    EXPECT_EQ(applied.getName(), "My_Ramp");
    EXPECT_EQ(applied.stops(), mine.stops());
    EXPECT_EQ(applied.getStopPositions(true), mine.getStopPositions(true));

    // A name already held stores nothing new, but the signal still fires.
    presets.clear();
    e.popup->showPopup();
    QTest::keyClicks(e.ui.le_rampname, "Warm");
    QTest::mouseClick(e.ui.pb_save, Qt::LeftButton);
    EXPECT_EQ(presets.count(), 1);
    EXPECT_EQ(e.editor->getPresetRamps().size(), 3);
    EXPECT_EQ(e.ui.cb_colortype_->count(), 8);
}

TEST(QPopUpRampEditor, UnreadablePresetsAreNeverListed)
{
    Editor e;
    kvtest::LogCapture log;
    QSignalSpy presets(e.editor, &QColorRampEditor::presetRampsChanged);
    e.editor->addPresetColorRamps({"Broken: QLinearGradient(x1: 0, y1: 0, x2: 1, y2: 0, stop: 0 nocolour)",
                                   "not a ramp at all", QLinearRamp().toStyleSheet("Fine")});
    // One signal for the whole call, not one for each text; the readable preset is kept although
    // two others fail.
    ASSERT_EQ(presets.count(), 1);
    EXPECT_EQ(e.editor->getPresetRamps().size(), 1);
    EXPECT_EQ(e.ui.cb_colortype_->count(), 6);
    EXPECT_EQ(e.ui.cb_colortype_->itemText(5), "Fine");
    EXPECT_TRUE(log.contains("cannot be read"));
}

TEST(QPopUpRampEditor, RandomColoursRepeatWithTheSeed)
{
    for (std::uint32_t seed : {1u, 7u, 12345u}) {
        Editor e;
        setRandomSeed(seed);
        const QLinearRamp first = e.apply(4, 0, 10, 2);
        // The first apply used up random numbers, so the seed has to be set again right before the
        // second.
        setRandomSeed(seed);
        const QLinearRamp second = e.apply(4, 0, 10, 2);
        // Bounds 10 apart in steps of 2 make five intervals and so six stops.
        ASSERT_EQ(first.stopCount(), 6);
        EXPECT_EQ(first.stops(), second.stops());
        for (const QColor &c : first.getStopColors()) {
            EXPECT_LE(c.red(), 254);
            EXPECT_LE(c.green(), 254);
            EXPECT_LE(c.blue(), 254);
            EXPECT_EQ(c.alpha(), 255);
        }
    }
}

// The text form of a generated ramp read by Qt's own style-sheet engine: a
// plain widget painted with it as its background shows the stop colours at
// the stop positions.
TEST(QPopUpRampEditor, GeneratedTextIsAStyleSheetGradient)
{
    Editor e;
    const QLinearRamp ramp = e.apply(1, 0, 1, 0.25);
    ASSERT_EQ(ramp.stopCount(), 5);
    QString text = ramp.toStyleSheet("Checked");
    ASSERT_TRUE(text.startsWith("Checked: "));
    // The name in front is the program's own addition; the style sheet takes just the gradient
    // after it.
    text.remove(0, QStringLiteral("Checked: ").size());

    QWidget plain;
    plain.setAttribute(Qt::WA_StyledBackground);
    plain.setStyleSheet(QStringLiteral("QWidget { background: %1; border: none; }").arg(text));
    // At 401 pixels wide, position p falls on column p * 400: 0.25 on 100, and 1 on 400, the last
    // one.
    plain.resize(401, 10);
    const QImage img = plain.grab().toImage();
    const QList<double> positions = ramp.getStopPositions(false);
    const QList<QColor> colours = ramp.getStopColors();
    for (int i = 0; i < positions.size(); ++i) {
        const int x = std::min(400, static_cast<int>(positions[i] * 400));
        const QColor got(img.pixel(x, 5));
        // Between stops 100 pixels apart a channel can change by up to 255, about 2.6 levels a
        // pixel, so 4 allows for sampling one pixel off.
        EXPECT_LE(std::abs(got.red() - colours[i].red()), 4) << i;
        EXPECT_LE(std::abs(got.green() - colours[i].green()), 4) << i;
        EXPECT_LE(std::abs(got.blue() - colours[i].blue()), 4) << i;
    }
}

// What the user sees: the pop-up open below the editor with its stop table.
TEST(QPopUpRampEditor, Screenshot)
{
    Editor e;
    QLinearRamp ramp;
    ramp.setRange(0, 50);
    // Set before the opening, so that the pop-up takes its bounds and table from this ramp.
    e.editor->setRamp(ramp);
    e.editor->addPresetColorRamps({QLinearRamp().toStyleSheet("Warm")});
    e.popup->showPopup();
    EXPECT_TRUE(e.ui.tv_colors->isVisible());
    EXPECT_EQ(e.ui.tv_colors->model()->rowCount(), 5);
    widgettest::saveScreenshot(*e.popup, "QPopUpRampEditor");
}

} // namespace kvt_widgets_ramp_QPopUpRampEditorTest
