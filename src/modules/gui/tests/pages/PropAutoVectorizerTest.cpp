/*
 * Tests the auto vectorizer's page at three levels: its fields in the dock, its static Otsu and
 * thinning functions, and its work over an open layout window. The job stores the threshold as a
 * fraction, while the page shows it as a grey level. With a layout window open, a new histogram
 * sets the threshold by Otsu, and the pixels of the edge sheet that reach the level become the
 * job's selected points. The window tests compute the expected selection from a known pixel
 * pattern. Without a layout window, the job must keep its threshold and points.
 */
#include "pages/PropAutoVectorizer.h"

#include "PageTestProject.h"
#include "strategies/LayoutWindowFixture.h"

#include "mainwindow/MainWindowQuarvind.h"
#include "mdi/QCustomMdiArea.h"
#include "widgets/QHistogramEditor.h"
#include "widgets/QMetricDoubleSpinBox.h"

#include "defs/SheetTypes.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/vector/ElementAutoVectorizer.h"
#include "elements/vector/ElementVectorizerGroup.h"

#include "../widgets/WidgetScreenshots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>

namespace kvt_pages_PropAutoVectorizerTest {

namespace {

// The distance in the stored threshold between two neighbouring grey levels, so level 33 is stored
// as 33 * kStep.
constexpr double kStep = PropAutoVectorizer::LEVEL_STEP;

// --- The page in the job editor dock ------------------------------------------

class PropAutoVectorizerTest : public kvtest::PageTestProject
{
public:
    // The job is placed under a section sheet, with the projection and an identity matrix set, so
    // that sheet and project coordinates agree and the region can be compared directly with the
    // fields.
    void SetUp() override
    {
        PageTestProject::SetUp();
        sheet = ElementFactory::getInstance()->createElement(qvdefs::TYPE_SECTION);
        job = std::dynamic_pointer_cast<ElementAutoVectorizer>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_AUTOVECTORIZER));
        ASSERT_NE(job, nullptr);
        sheet->addChild(job);
        job->setProjection(1);
        job->setLivesProjM(cv::Mat_<double>::eye(4, 4));
        // The rectangle starts at (1, 2) and is 3 wide and 4 high, so its far corner is (4, 6).
        // These are the numbers the first test expects in the right x and left y fields.
        job->setRegion(QRectF(1, 2, 3, 4));
        show(job);
        page = qobject_cast<PropAutoVectorizer *>(dock->widget());
        ASSERT_NE(page, nullptr);
    }

    const PropVectorizerForm &ui() const { return page->form(); }

    // Kept as a member so that the section above the job lives as long as the test.
    std::shared_ptr<Element> sheet;
    std::shared_ptr<ElementAutoVectorizer> job;
    PropAutoVectorizer *page = nullptr;
};

TEST_F(PropAutoVectorizerTest, ANewJobShowsLevel128AndTheThresholdControlsOn)
{
    EXPECT_DOUBLE_EQ(job->getBinThreshold(), 0.5);
    // The default threshold lies between two levels, 0.5 * 255 = 127.5, and is shown rounded up.
    EXPECT_EQ(ui().sb_bin_th->value(), 128);
    EXPECT_TRUE(ui().sb_bin_th->isEnabled());
    EXPECT_TRUE(ui().w_histogram->isEnabled());
    // isHidden reports the widget's own hidden state, so it holds although the dock has not been
    // shown.
    EXPECT_TRUE(ui().w_autovecadvanced->isHidden());
    EXPECT_DOUBLE_EQ(ui().sp_leftY->value(), 6.0);
    EXPECT_DOUBLE_EQ(ui().sp_rightX->value(), 4.0);
}

TEST_F(PropAutoVectorizerTest, LevelFieldShowsAtMost254AndWritesLevelSteps)
{
    struct Shown {
        double threshold;
        int level;
    };
    // The field runs from 1 to 254, while the stored threshold may lie outside that. A threshold
    // of 1.0 is shown as 254 and 0.0 as 1. The cases with kStep check that a level survives the
    // way to a fraction and back.
    for (const Shown c : {Shown{1.0, 254}, Shown{254 * kStep, 254}, Shown{0.0, 1}, Shown{0.5, 128},
                          Shown{33 * kStep, 33}}) {
        SCOPED_TRACE(c.threshold);
        job->setBinThreshold(c.threshold);
        show(job);
        EXPECT_EQ(ui().sb_bin_th->value(), c.level);
    }
    for (int level : {2, 20, 200, 254, 33}) {
        ui().sb_bin_th->setValue(level);
        EXPECT_DOUBLE_EQ(job->getBinThreshold(), level * kStep);
        // Storing the level refreshes the page, so this also checks that the refresh does not
        // shift the field by one level.
        EXPECT_EQ(ui().sb_bin_th->value(), level);
    }
    ui().sb_bin_th->setValue(255);
    EXPECT_EQ(ui().sb_bin_th->value(), 254);
}

TEST_F(PropAutoVectorizerTest, SelectionLevelIsTheLevelShown)
{
    // Levels whose stored threshold times 255 lies just below the level.
    for (int level = 1; level <= 254; ++level) {
        // Cutting the product off instead of rounding it would turn such a level n into n - 1, and
        // the selection would then start one level below the one shown. The loop covers each level
        // the field can hold.
        ASSERT_EQ(PropAutoVectorizer::selectionLevel(level * kStep), level);
    }
    EXPECT_EQ(PropAutoVectorizer::selectionLevel(0.5), 128);
    // The selection level is not held to the field's range: 1.0 gives 255 and 0.0 gives 0,
    // although the field shows 254 and 1 for them.
    EXPECT_EQ(PropAutoVectorizer::selectionLevel(1.0), 255);
    EXPECT_EQ(PropAutoVectorizer::selectionLevel(0.0), 0);
}

TEST_F(PropAutoVectorizerTest, OptimalValuesAndParameterFields)
{
    // The starting values differ from the optimal ones, so each of the six assignments can be
    // seen. The threshold and the corner option are moved off their defaults too, to show that the
    // button leaves them alone.
    job->setMinLineLength(3.0);
    job->setGapDist(1.0);
    job->setPeuckerDist(0.5);
    job->setPeuckerMinLength(0.5);
    job->setMergeAngle(30.0);
    job->setMergePointDist(0.5);
    job->setBinThreshold(0.25);
    job->setInterCorners(false);
    show(job);
    emit ui().pb_optimal->pressed();
    EXPECT_DOUBLE_EQ(job->getMinLineLength(), 0.2);
    EXPECT_DOUBLE_EQ(job->getGapDist(), 0.1);
    EXPECT_DOUBLE_EQ(job->getPeuckerDist(), 0.01);
    EXPECT_DOUBLE_EQ(job->getPeuckerMinLength(), 0.05);
    EXPECT_DOUBLE_EQ(job->getMergeAngle(), 10.0);
    EXPECT_DOUBLE_EQ(job->getMergePointDist(), 0.05);
    EXPECT_DOUBLE_EQ(job->getBinThreshold(), 0.25);
    EXPECT_FALSE(job->getInterCorners());
    // The refill shows them, the trace minimum length within its range.
    EXPECT_DOUBLE_EQ(ui().sp_traceMinLength->value(), 0.05);
    EXPECT_DOUBLE_EQ(ui().sp_minLineLength->value(), 0.2);

    // Pairs a field with the getter of the parameter it writes, so that a field wired to the wrong
    // parameter fails under its own object name.
    struct Field {
        QDoubleSpinBox *field;
        double value;
        double (ElementAutoVectorizer::*getter)() const;
    };
    const Field fields[] = {
        {ui().sp_minLineLength, 0.7, &ElementAutoVectorizer::getMinLineLength},
        {ui().sp_gapdist, 0.35, &ElementAutoVectorizer::getGapDist},
        {ui().sp_traceDist, 0.03, &ElementAutoVectorizer::getPeuckerDist},
        {ui().sp_traceMinLength, 0.08, &ElementAutoVectorizer::getPeuckerMinLength},
        {ui().sp_mergeMaxAngle, 12.0, &ElementAutoVectorizer::getMergeAngle},
        {ui().sp_mergeMaxDist, 0.2, &ElementAutoVectorizer::getMergePointDist},
    };
    for (const Field &f : fields) {
        SCOPED_TRACE(f.field->objectName().toStdString());
        // setValue is not virtual in QDoubleSpinBox. The cast makes the call use
        // QMetricDoubleSpinBox's own version where the field is one, and not the base class's.
        if (auto *metric = qobject_cast<QMetricDoubleSpinBox *>(f.field)) {
            metric->setValue(f.value);
        } else {
            f.field->setValue(f.value);
        }
        // The inner parentheses are needed because a call binds tighter than the pointer-to-member
        // operator.
        EXPECT_DOUBLE_EQ(((*job).*f.getter)(), f.value);
    }
    ui().cb_intercorners->setChecked(true);
    EXPECT_TRUE(job->getInterCorners());
}

// Parameters typed as a user types them, decimals included: the page's
// refresh after a stored value must not rewrite the text being typed.
TEST_F(PropAutoVectorizerTest, TypedParametersAreTakenWhole)
{
    // Like the table above, but with the text as typed. Values such as "1.25" would come out as 1
    // or 1.2 if a refresh replaced the text after an early key.
    struct Field {
        QDoubleSpinBox *field;
        const char *typed;
        double value;
        double (ElementAutoVectorizer::*getter)() const;
    };
    const Field fields[] = {
        {ui().sp_minLineLength, "0.75", 0.75, &ElementAutoVectorizer::getMinLineLength},
        {ui().sp_gapdist, "1.25", 1.25, &ElementAutoVectorizer::getGapDist},
        {ui().sp_mergeMaxAngle, "32", 32.0, &ElementAutoVectorizer::getMergeAngle},
        {ui().sp_mergeMaxDist, "0.15", 0.15, &ElementAutoVectorizer::getMergePointDist},
    };
    page->show();
    for (const Field &f : fields) {
        SCOPED_TRACE(f.field->objectName().toStdString());
        typeInto(f.field, QString::fromLatin1(f.typed));
        EXPECT_NEAR(((*job).*f.getter)(), f.value, 1e-9);
    }
}

TEST_F(PropAutoVectorizerTest, OnlyJobDoneAloneDisablesTheGroupsWithTheThreshold)
{
    job->setProcessStatus(ElementProcessable::JOB_DONE);
    show(job);
    EXPECT_FALSE(ui().w_module->isEnabled());
    EXPECT_FALSE(ui().w_process->isEnabled());
    EXPECT_FALSE(ui().sb_bin_th->isEnabled());
    // The status is a set of bits. A job that is done and interrupted has to stay editable, so the
    // page must compare the whole status and not just test the done bit.
    job->setProcessStatus(ElementProcessable::JOB_DONE | ElementProcessable::JOB_INTERRUPTED);
    show(job);
    EXPECT_TRUE(ui().w_module->isEnabled());
    EXPECT_TRUE(ui().w_process->isEnabled());
    EXPECT_TRUE(ui().sb_bin_th->isEnabled());
}

TEST_F(PropAutoVectorizerTest, WithoutALayoutWindowTheHistogramIsShownAndNothingElseChanges)
{
    // Bin 0 and bin 1 hold clearly different counts. If the page put bin 1's 10 in place of the
    // 900, as it does over a layout window, the check of bin 0 below would fail.
    cv::Mat_<double> histogram(1, 256, 0.0);
    histogram(0) = 900;
    histogram(1) = 10;
    histogram(200) = 40;
    job->setHistogram(histogram);
    job->setSelPoints({QPointF(1, 1)});
    show(job);
    EXPECT_DOUBLE_EQ(job->getBinThreshold(), 0.5);
    // cv::Mat copies share their data, so a change the page made in the job's histogram would be
    // visible through this variable.
    EXPECT_DOUBLE_EQ(histogram(0), 900);
    EXPECT_EQ(job->getSelPoints().size(), 1);
    EXPECT_DOUBLE_EQ(ui().w_histogram->getHistogram().at<double>(0, 200), 40);
}

TEST_F(PropAutoVectorizerTest, DISABLED_Screenshot)
{
    cv::Mat_<double> histogram(1, 256, 0.0);
    for (int i = 0; i < 256; ++i) {
        // Two bell curves around levels 40 and 180; the threshold of 110 set below lies halfway
        // between them.
        histogram(i) = 400 * std::exp(-(i - 40) * (i - 40) / 300.0) + 150 * std::exp(-(i - 180) * (i - 180) / 500.0);
    }
    job->setHistogram(histogram);
    job->setBinThreshold(110 * kStep);
    show(job);
    page->resize(420, 480);
    widgettest::saveScreenshot(*page, QStringLiteral("PropAutoVectorizer"));
}

// --- Otsu and thinning ---------------------------------------------------------

// A histogram of two bell curves of whole counts (levels 0 to 255).
cv::Mat_<double> bimodal(std::mt19937 &random)
{
    std::uniform_real_distribution<double> mean(10.0, 245.0);
    std::uniform_real_distribution<double> spread(3.0, 30.0);
    std::uniform_real_distribution<double> weight(50.0, 2000.0);
    // The declarations are evaluated from left to right, so a seed gives the same histogram on
    // each run. The standard leaves the distributions' algorithm open, so the numbers may differ
    // between libraries, and the tests compare results without fixed values for that reason.
    const double m1 = mean(random), m2 = mean(random);
    const double s1 = spread(random), s2 = spread(random);
    const double w1 = weight(random), w2 = weight(random);
    cv::Mat_<double> h(1, 256);
    for (int i = 0; i < 256; ++i) {
        // The 1.0 inside the floor gives each level a count of at least one. Counts are whole
        // because the OpenCV comparison repeats a pixel that many times and could not represent a
        // fraction.
        h(i) = std::floor(w1 * std::exp(-0.5 * std::pow((i - m1) / s1, 2))
                          + w2 * std::exp(-0.5 * std::pow((i - m2) / s2, 2)) + 1.0);
    }
    return h;
}

// OpenCV's Otsu over an image that holds each level as often as the
// histogram counts it.
double openCvOtsu(const cv::Mat_<double> &h)
{
    std::vector<uchar> pixels;
    for (int i = 0; i < 256; ++i) {
        pixels.insert(pixels.end(), size_t(h(i)), uchar(i));
    }
    // The matrix uses the vector's memory without copying it, so pixels must stay alive and
    // unchanged until threshold has returned.
    cv::Mat image(1, int(pixels.size()), CV_8U, pixels.data());
    cv::Mat binary;
    // With THRESH_OTSU, OpenCV ignores the 0 passed as threshold, picks the level itself and
    // returns it.
    return cv::threshold(image, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
}

TEST(PropAutoVectorizerOtsu, AgreesWithOpenCvOnBimodalHistograms)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        cv::Mat_<double> h = bimodal(random);
        h(0) = h(1); // as the page hands it over
        // OpenCV may return up to 255, while the page's function is expected to stop at 254, the
        // highest level its field can hold.
        const double level = std::min(openCvOtsu(h), 254.0);
        EXPECT_DOUBLE_EQ(PropAutoVectorizer::otsuThreshold(h), level * kStep);
        EXPECT_GE(PropAutoVectorizer::otsuThreshold(h), 0.0);
    }
    // Two spikes: the threshold is the lower one.
    cv::Mat_<double> spikes(1, 256, 0.0);
    // Each cut from 30 to 219 separates the spikes equally well. The page has to settle this tie
    // as OpenCV does, by taking the first cut, or the results would differ on histograms with
    // empty stretches.
    spikes(30) = 100;
    spikes(220) = 100;
    EXPECT_DOUBLE_EQ(openCvOtsu(spikes), 30.0);
    EXPECT_DOUBLE_EQ(PropAutoVectorizer::otsuThreshold(spikes), 30 * kStep);
}

TEST(PropAutoVectorizerThinning, AtMost131072PointsEvenlySpread)
{
    // Point i has x = i, so the x of a kept point tells which index it had before thinning.
    const auto points = [](int n) {
        QList<QPointF> list;
        list.reserve(n);
        for (int i = 0; i < n; ++i) {
            list.append(QPointF(i, 0));
        }
        return list;
    };
    // 131072 is 2 to the power of 17. A list of just this size is at the limit and must come back
    // unchanged.
    const QList<QPointF> exact = points(131072);
    EXPECT_EQ(PropAutoVectorizer::thinSelection(exact), exact);

    for (int n : {131073, 200000, 1000003}) {
        SCOPED_TRACE(n);
        const QList<QPointF> kept = PropAutoVectorizer::thinSelection(points(n));
        ASSERT_EQ(kept.size(), 131072);
        for (int i : {0, 1, 65536, 131070, 131071}) {
            // The kept index is i times n / 131072, rounded to the nearest. For n = 200000 the
            // step is about 1.526, so i = 1 takes index 2, i = 65536 takes 100000 and i = 131071
            // takes 199998. The scale is a power of two, which is exact in a double.
            const double expected = std::floor(i * (n * std::ldexp(1.0, -17)) + 0.5);
            EXPECT_EQ(kept.at(i).x(), expected) << i;
        }
        for (int i = 1; i < kept.size(); ++i) {
            // As the step is greater than 1, the rounded indices must keep rising: no point is
            // taken twice and the order is kept.
            ASSERT_GT(kept.at(i).x(), kept.at(i - 1).x());
        }
    }
}

// --- The page over an open layout window -----------------------------------------

// A layout window in the main window's MDI area showing the job's sheet:
// the layout sheet is in the cache, and the edge sheet holds level
// (3 x + 5 y) mod 256 in pixel (x, y).
struct AutoVectorizerWindow : viewtest::LayoutWindow {
    void SetUp() override
    {
        // The main window is made first because the layout window, opened next, is put into its
        // MDI area, where the page has to find it.
        mainWindow = std::make_unique<MainWindowQuarvind>();
        LayoutWindow::SetUp();
        openLayout("layout", qvdefs::SHEET_LAYOUT, CV_8U, cv::Scalar::all(255));
        mainWindow->getMdiArea()->addSubWindow(window);
        window->show();
        fillSheet([](int, int) { return 255.0; });
        cache->setTileSize(qvdefs::SHEET_FILTER3, QSize(16, 16));
        // Sets 0 as the default value of the edge sheet before the pattern is written.
        cache->setDefaultValue(qvdefs::SHEET_FILTER3, cv::Scalar::all(0));
        cv::Mat edges(kSheetPixels, kSheetPixels, CV_8U);
        for (int s = 0; s < kSheetPixels; ++s) {
            // The matrix row for a given y depends on the direction in which the cache orders its
            // rows. Using the wrong one would mirror the pattern, and the selection would no
            // longer match edgeLevel.
            const int y = cache->isTopDown() ? s : kSheetPixels - 1 - s;
            for (int x = 0; x < kSheetPixels; ++x) {
                edges.at<uchar>(s, x) = uchar(edgeLevel(x, y));
            }
        }
        QRectF area(0, 0, kSheetPixels, kSheetPixels);
        ASSERT_TRUE(cache->setRect(qvdefs::SHEET_FILTER3, edges, area, false));

        // This path links the sheet to the open window: the page takes the layout from the sheet
        // above the job. A later test replaces it with a path that no window has open.
        base->setReferenceLayout(window->kvoHandler->getFilePath());
        group = viewtest::make(qvdefs::TYPE_VECTORIZERGROUP);
        base->addChild(group);
        job = std::dynamic_pointer_cast<ElementAutoVectorizer>(viewtest::make(qvdefs::TYPE_AUTOVECTORIZER));
        group->addChild(job);
        // Covers x from 0.5 to 1.5 and y from 0.25 to 1.0, so the selection is limited by the
        // region as well as by the level.
        job->setRegion(QRectF(0.5, 0.25, 1.0, 0.75));
        model.updateElement(group, true);
        page = std::make_unique<PropAutoVectorizer>();
    }
    // Takes things down in the reverse order of SetUp: the page first, then the layout window, and
    // last the main window whose MDI area held it.
    void TearDown() override
    {
        page.reset();
        LayoutWindow::TearDown();
        mainWindow.reset();
    }
    // The pattern is computed from x and y, so a swapped or mirrored axis changes the result.
    // Pixel (10, 50) has 30 + 250 = 280, which wraps to 24.
    static int edgeLevel(int x, int y) { return (3 * x + 5 * y) % 256; }
    // The pixels at or above the level whose lower left corner lies in the
    // job's region, counted over the sheet.
    int expectedSelection(int level) const
    {
        int count = 0;
        for (int y = 0; y < kSheetPixels; ++y) {
            for (int x = 0; x < kSheetPixels; ++x) {
                // QRectF::contains counts points on the border as inside, so corners lying exactly
                // on the region's edge belong to the expected count.
                if (edgeLevel(x, y) >= level && job->getRegion().contains(QPointF(x * kRes, y * kRes))) {
                    ++count;
                }
            }
        }
        return count;
    }
    // Checks the number of points and then the level of each one. The count alone would accept
    // wrong pixels, and the levels alone would accept missing ones.
    void expectSelectionFrom(int level)
    {
        const QList<QPointF> points = job->getSelPoints();
        EXPECT_EQ(points.size(), expectedSelection(level)) << "level " << level;
        for (const QPointF &p : points) {
            // Divides by the pixel size to get back to the pixel. lround is needed because the
            // quotient can lie just below the whole number, and cutting it off would read the
            // neighbouring pixel.
            const int x = int(std::lround(p.x() / kRes));
            const int y = int(std::lround(p.y() / kRes));
            ASSERT_GE(edgeLevel(x, y), level) << x << " " << y;
        }
    }

    std::unique_ptr<MainWindowQuarvind> mainWindow;
    std::shared_ptr<Element> group;
    std::shared_ptr<ElementAutoVectorizer> job;
    std::unique_ptr<PropAutoVectorizer> page;
};

TEST_F(AutoVectorizerWindow, ANewHistogramGetsOtsuOnceWithBinZeroAsBinOne)
{
    std::mt19937 random(7);
    cv::Mat_<double> histogram = bimodal(random);
    histogram(0) = 50000; // the pixels without edges
    // Read before updateView, because the page writes bin 1's count into bin 0 of the same data.
    // The clone made next keeps this calculation from changing the job's histogram in advance.
    const double binOne = histogram(1);
    cv::Mat_<double> handed = histogram.clone();
    handed(0) = binOne;
    const double otsu = PropAutoVectorizer::otsuThreshold(handed);
    job->setHistogram(histogram);

    page->updateView(job);
    EXPECT_DOUBLE_EQ(job->getBinThreshold(), otsu);
    EXPECT_DOUBLE_EQ(histogram(0), binOne); // in place, in the job's own histogram
    EXPECT_DOUBLE_EQ(page->form().w_histogram->getHistogram().at<double>(0, 0), binOne);
    EXPECT_EQ(page->form().sb_bin_th->value(), PropAutoVectorizer::selectionLevel(otsu));
    expectSelectionFrom(PropAutoVectorizer::selectionLevel(otsu));

    // The user's level stays over later refills of the same histogram.
    page->form().sb_bin_th->setValue(37);
    expectSelectionFrom(37);
    // Serves as a marker: a second Otsu run on this histogram would overwrite it with bin 1's
    // count.
    histogram(0) = 12345;
    page->updateView(job);
    EXPECT_DOUBLE_EQ(job->getBinThreshold(), 37 * kStep);
    EXPECT_DOUBLE_EQ(histogram(0), 12345);

    // A histogram the tool stores anew is new again.
    job->setHistogram(histogram.clone());
    page->updateView(job);
    // Otsu gives the first result again, since the 12345 copied into bin 0 is replaced by bin 1's
    // count before the calculation.
    EXPECT_DOUBLE_EQ(job->getBinThreshold(), otsu);
}

TEST_F(AutoVectorizerWindow, AClickOnTheHistogramReappliesTheThreshold)
{
    std::mt19937 random(3);
    job->setHistogram(bimodal(random));
    page->updateView(job);
    page->form().sb_bin_th->setValue(100);
    page->updateView(job); // as the dock does after the model update
    // Emptied so that points found afterwards must come from the click.
    job->setSelPoints({});
    QSignalSpy changed(&model, &MVCModelBase::elementChangedSignal);

    QHistogramEditor *histogram = page->form().w_histogram;
    histogram->resize(200, 100);
    QTest::mouseClick(histogram, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    // The click applies the threshold already set and does not move it to the position clicked.
    EXPECT_DOUBLE_EQ(job->getBinThreshold(), 100 * kStep);
    expectSelectionFrom(100);
    EXPECT_FALSE(job->getSelPoints().isEmpty());
    EXPECT_GE(changed.count(), 1);
}

TEST_F(AutoVectorizerWindow, ThresholdOneSelectsLevel255Only)
{
    job->setBinThreshold(1.0);
    // The field can show no more than 254, so a selection taken from the field would include level
    // 254 too. The page has to use the job's threshold.
    page->updateView(job);
    page->updatePointSel();
    expectSelectionFrom(255);
    job->setBinThreshold(0.5);
    // No updateView comes between the new threshold and this call, which shows that the selection
    // reads the job and not the field.
    page->updatePointSel();
    expectSelectionFrom(128);
    EXPECT_EQ(job->getSheetType(), qvdefs::SHEET_LAYOUT);
}

TEST_F(AutoVectorizerWindow, WithoutAnOpenLayoutWindowTheJobKeepsItsPointsAndThreshold)
{
    job->setSelPoints({QPointF(9, 9)});
    job->setBinThreshold(0.25);
    // The sheet now names a layout that is not open, although another layout window still is. The
    // page must not fall back to that one.
    base->setReferenceLayout(QStringLiteral("/nowhere/closed.kvo"));
    page->updateView(job);
    page->updatePointSel();
    EXPECT_EQ(job->getSelPoints(), QList<QPointF>{QPointF(9, 9)});

    // No sheet above the job at all.
    group->removeChild(job);
    // The job no longer has a parent, so the search for its sheet finds nothing. Both calls must
    // return without touching the job.
    page->updatePointSel();
    page->updateOtsuThreshold();
    EXPECT_EQ(job->getSelPoints(), QList<QPointF>{QPointF(9, 9)});
    EXPECT_DOUBLE_EQ(job->getBinThreshold(), 0.25);
}

} // namespace

} // namespace kvt_pages_PropAutoVectorizerTest
