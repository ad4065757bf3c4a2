// The vector curve, point, force-angle and intersect-lines pages in the job
// editor dock.
#include "pages/PropVecCurve.h"
#include "pages/PropVecForceAngle.h"
#include "pages/PropVecIntersectLines.h"
#include "pages/PropVecPoint.h"

#include "VecPageTestSupport.h"

#include "widgets/QMetricDoubleSpinBox.h"

#include "curves/Curve.h"
#include "elements/vector/ElementForceAngle.h"
#include "elements/vector/ElementIntersectLines.h"

#include "../widgets/WidgetScreenshots.h"

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>

#include <cmath>

namespace kvt_pages_PropVecEditPagesTest {

namespace {

// --- Curve -----------------------------------------------------------------------

class PropVecCurveTest : public kvtest::VecPageTest
{
public:
    // The cast gives null when the dock shows some other page, so a test asserts on it before
    // reading the form.
    PropVecCurve *page() const { return qobject_cast<PropVecCurve *>(dock->widget()); }
};

// The form reference is taken once and read after each later show(), so the test also counts on
// the dock refilling one page object instead of building a new one.
TEST_F(PropVecCurveTest, KindFirstAndLastPointAndLength)
{
    auto c = curve({point(0, 0), point(3, 0), point(3, 4)});
    show(c);
    ASSERT_NE(page(), nullptr);
    const PropVecCurveForm &ui = page()->form();
    EXPECT_EQ(ui.cb_curveType->currentIndex(), c->getCurve()->getType());
    EXPECT_FALSE(ui.cb_curveType->isEnabled());
    EXPECT_DOUBLE_EQ(ui.sp_leftX->value(), 0.0);
    EXPECT_DOUBLE_EQ(ui.sp_rightX->value(), 3.0);
    EXPECT_DOUBLE_EQ(ui.sp_rightY->value(), 4.0);
    // The straight path through the three points is 3 + 4 = 7 long, but a curve kind may run
    // differently between them, so the curve's own length is the reference.
    EXPECT_NEAR(ui.sp_length->value(), c->getCurve()->getLength(), 1e-4);
    EXPECT_FALSE(ui.sp_leftX->isEnabled());

    auto single = curve({point(2, 5)});
    show(single);
    EXPECT_DOUBLE_EQ(ui.sp_leftX->value(), ui.sp_rightX->value());
    EXPECT_DOUBLE_EQ(ui.sp_leftY->value(), 5.0);
    EXPECT_DOUBLE_EQ(ui.sp_rightY->value(), 5.0);

    // Kind 2 has no entry in the combo box, so the page must select nothing and show no text, not
    // leave the kind of the curve shown before.
    auto ellipse = curve({point(0, 0), point(2, 0), point(2, 1)});
    ellipse->setCurve(Curve::create(2));
    ellipse->updateCurve();
    show(ellipse);
    EXPECT_EQ(ui.cb_curveType->currentIndex(), -1);
    EXPECT_TRUE(ui.cb_curveType->currentText().isEmpty());

    // A curve without points shows blank fields. A 0 there could not be told from a point at the
    // origin.
    auto empty = curve({});
    show(empty);
    EXPECT_TRUE(ui.sp_leftX->text().isEmpty());
    EXPECT_TRUE(ui.sp_length->text().isEmpty());
}

// q is shared with a line and r with a second curve, while the line called apart shares no point.
// The two sharers must be refreshed exactly once each and the unrelated line not at all.
TEST_F(PropVecCurveTest, LayerReachesCurveAndDrawingAndRefreshesItsNeighbours)
{
    auto p = point(0, 0), q = point(1, 1), r = point(2, 0);
    auto c = curve({p, q, r});
    auto sharingLine = line(q, point(5, 5));
    auto sharingCurve = curve({r, point(4, 4)});
    auto apart = line(point(9, 9), point(8, 8));
    show(c);
    // Building the elements and showing the curve may already have been counted, so the counters
    // start again just before the edit.
    counter.counts.clear();
    const PropVecCurveForm &ui = page()->form();
    // setEditText() does not emit textActivated, which Qt sends only for a user's choice, so the
    // signal is emitted by hand. The blank in the typed name is stored as an underscore.
    ui.cb_cadLayer->setEditText(QStringLiteral("Kerb Line"));
    emit ui.cb_cadLayer->textActivated(ui.cb_cadLayer->currentText());
    EXPECT_EQ(c->getCadLayer(), "Kerb_Line");
    EXPECT_EQ(group->getCadLayer(), "Kerb_Line");
    EXPECT_EQ(counter.count(sharingLine), 1);
    EXPECT_EQ(counter.count(sharingCurve), 1);
    EXPECT_EQ(counter.count(apart), 0);
    EXPECT_GE(counter.count(c), 1);
}

// --- Point -----------------------------------------------------------------------

class PropVecPointTest : public kvtest::VecPageTest
{
public:
    PropVecPoint *page() const { return qobject_cast<PropVecPoint *>(dock->widget()); }
    // Types a whole position but finishes the edit in the y field alone, so the page has to read
    // all three fields on that one signal.
    static void typeInto(QMetricDoubleSpinBox *x, QMetricDoubleSpinBox *y, QMetricDoubleSpinBox *z, double vx,
                         double vy, double vz)
    {
        {
            // With signals blocked, the page cannot react to a half-typed position. The blockers
            // must end with the inner scope, or the editingFinished below would be swallowed as
            // well.
            QSignalBlocker bx(x), by(y), bz(z);
            x->setValue(vx);
            y->setValue(vy);
            z->setValue(vz);
        }
        emit y->editingFinished();
    }
};

// The fields ending in 3 hold world coordinates and the others hold sheet coordinates. A world
// edit is stored as matrix times point, and both sets must agree after the next refill.
TEST_F(PropVecPointTest, AWorldEditShowsTheForwardMappingAtTheNextRefill)
{
    // A turn about a tilted axis plus a shift on all three axes mixes every coordinate, so a
    // transposed matrix, a missing shift or the inverse used by mistake would change the result.
    Eigen::Affine3d sheetFrame = Eigen::Translation3d(12.0, -4.0, 1.5)
                                 * Eigen::AngleAxisd(0.4, Eigen::Vector3d(0.2, -0.3, 1.0).normalized());
    const Eigen::Matrix4d m = sheetFrame.matrix();
    cv::Mat_<double> matrix(4, 4);
    // Copied element by element because Eigen stores by columns and OpenCV by rows. A raw memory
    // copy would transpose the matrix.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            matrix(r, c) = m(r, c);
        }
    }
    setView(1, matrix);
    auto p = point(1, 2, 3);
    line(p, point(0, 0));
    show(p);
    ASSERT_NE(page(), nullptr);
    const PropVecPointForm &ui = page()->form();
    typeInto(ui.sp_pointX3, ui.sp_pointY3, ui.sp_pointZ3, 4.0, -2.0, 0.75);
    // The fourth component of 1 lets the shift take effect. The loop below compares it too, so the
    // stored point must keep it at 1.
    const Eigen::Vector4d expected = m * Eigen::Vector4d(4.0, -2.0, 0.75, 1.0);
    const cv::Mat_<double> stored = at(p);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(stored(i), expected(i), 1e-9) << i;
    }
    // The fields are read only after a refill. They are checked to 1e-4 since a spin box rounds to
    // its decimals, while the stored point is held to 1e-9.
    show(p);
    EXPECT_NEAR(ui.sp_pointX->value(), expected(0), 1e-4);
    EXPECT_NEAR(ui.sp_pointY->value(), expected(1), 1e-4);
    EXPECT_NEAR(ui.sp_pointZ->value(), expected(2), 1e-4);
    EXPECT_NEAR(ui.sp_pointX3->value(), 4.0, 1e-4);
    EXPECT_NEAR(ui.sp_pointZ3->value(), 0.75, 1e-4);

    // Back the other way: a projection edit shows in the world fields.
    typeInto(ui.sp_pointX, ui.sp_pointY, ui.sp_pointZ, 1.0, 1.0, 1.0);
    show(p);
    const Eigen::Vector4d world = m.inverse() * Eigen::Vector4d(1.0, 1.0, 1.0, 1.0);
    EXPECT_NEAR(ui.sp_pointX3->value(), world(0), 1e-4);
    EXPECT_NEAR(ui.sp_pointY3->value(), world(1), 1e-4);
    EXPECT_NEAR(ui.sp_pointZ3->value(), world(2), 1e-4);
}

// On views 4 and 32 only x changes its sign between the point and the fields: the stored 1 shows
// as -1, and a typed -6 is stored as 6. The typed depth 5 must arrive as 5.
TEST_F(PropVecPointTest, DepthIsWrittenUnmappedOnMirroredSheets)
{
    for (int code : {4, 32}) {
        SCOPED_TRACE(code);
        // With an identity matrix the view code is the only thing left that can change a sign.
        setView(code, cv::Mat_<double>::eye(4, 4));
        auto p = point(1, 2, 3);
        show(p);
        const PropVecPointForm &ui = page()->form();
        EXPECT_DOUBLE_EQ(ui.sp_pointX->value(), -1.0);
        typeInto(ui.sp_pointX, ui.sp_pointY, ui.sp_pointZ, -6.0, 2.5, 5.0);
        EXPECT_DOUBLE_EQ(at(p)(0), 6.0);
        EXPECT_DOUBLE_EQ(at(p)(1), 2.5);
        EXPECT_DOUBLE_EQ(at(p)(2), 5.0);
    }
}

// The point belongs to a line and to a curve, but a point edit refreshes just the line and the
// point itself.
TEST_F(PropVecPointTest, ASharedPointRefreshesItsLinesNotItsCurvesAndClampsItsNumber)
{
    auto p = point(1, 1);
    // The number lies above what the field can show, so the field stops at 100000000.
    p->setId(250000000);
    auto l = line(p, point(3, 3));
    auto c = curve({point(0, 0), p, point(2, 0)});
    show(p);
    const PropVecPointForm &ui = page()->form();
    EXPECT_EQ(ui.sp_pointID->value(), 100000000);
    counter.counts.clear();
    typeInto(ui.sp_pointX, ui.sp_pointY, ui.sp_pointZ, 2.0, 2.0, 0.0);
    EXPECT_EQ(counter.count(l), 1);
    EXPECT_EQ(counter.count(c), 0);
    EXPECT_GE(counter.count(p), 1);
    // One undo step must take back the whole edit, so x returns from 2 to 1.
    ASSERT_TRUE(model->restoreLast(model));
    EXPECT_DOUBLE_EQ(at(p)(0), 1.0);
}

// --- Force angle ---------------------------------------------------------------------

class PropVecForceAngleTest : public kvtest::VecPageTest
{
public:
    // Builds two arms of length 2 from the corner (1, 1), one at 0 degrees to (3, 1) and one at 60
    // degrees to about (2, 2.732). The base part runs first because the helpers used here come
    // from it.
    void SetUp() override
    {
        VecPageTest::SetUp();
        corner = point(1, 1);
        armA = point(3, 1);
        armB = point(1 + 2 * std::cos(M_PI / 3), 1 + 2 * std::sin(M_PI / 3));
        tool = std::dynamic_pointer_cast<ElementForceAngle>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_FORCEANGLE));
        // Both lines get the same point object as their start. That shared point is the corner the
        // tool works on.
        tool->line1 = line(corner, armA);
        tool->line2 = line(corner, armB);
        show(tool);
        // A fatal failure in SetUp makes googletest skip the test body, so ui() is not reached
        // with a null page.
        ASSERT_NE(page(), nullptr);
    }
    PropVecForceAngle *page() const { return qobject_cast<PropVecForceAngle *>(dock->widget()); }
    const PropVecForceAngleForm &ui() const { return page()->form(); }
    // Angle at the corner between the arms, from their directions alone.
    double cornerAngle() const
    {
        // The angle comes from the normalised dot product, so it lies between 0 and pi and does
        // not tell which way an arm turned. acos is steep near 1 and enlarges rounding errors
        // there, which is why the check for an angle of 0 allows 1e-6.
        const cv::Mat_<double> c = at(corner), a = at(armA), b = at(armB);
        const double ax = a(0) - c(0), ay = a(1) - c(1), bx = b(0) - c(0), by = b(1) - c(1);
        return std::acos((ax * bx + ay * by) / (std::hypot(ax, ay) * std::hypot(bx, by)));
    }
    // Signed direction from -pi to pi. The difference of two directions can jump by a full turn,
    // so callers wrap it with std::remainder.
    static double direction(const cv::Mat_<double> &from, const cv::Mat_<double> &to)
    {
        return std::atan2(to(1) - from(1), to(0) - from(0));
    }

    std::shared_ptr<ElementVecPoint> corner, armA, armB;
    std::shared_ptr<ElementForceAngle> tool;
};

// Method 0 leaves just the 90 degree button usable and locks the angle field; method 1 frees the
// other buttons and the field.
TEST_F(PropVecForceAngleTest, ShowsTheAngleAndMethodZeroOffersOnlyNinety)
{
    EXPECT_NEAR(ui().sp_angle->value(), 60.0, 1e-4);
    EXPECT_EQ(ui().cb_forceAngleMethod->currentIndex(), 0);
    EXPECT_TRUE(ui().pb_90->isEnabled());
    EXPECT_FALSE(ui().pb_45->isEnabled());
    EXPECT_FALSE(ui().pb_180->isEnabled());
    EXPECT_FALSE(ui().sp_angle->isEnabled());
    const cv::Mat_<double> before = at(corner);
    // Choosing a method is only a setting. The corner must stay put until an angle is applied.
    ui().cb_forceAngleMethod->setCurrentIndex(1);
    EXPECT_TRUE(ui().pb_45->isEnabled());
    EXPECT_TRUE(ui().pb_180->isEnabled());
    EXPECT_TRUE(ui().sp_angle->isEnabled());
    EXPECT_EQ(cv::norm(cv::Mat(at(corner)), cv::Mat(before), cv::NORM_INF), 0.0);
    // Leaves the method at 0, the state the tests of this fixture expect right after SetUp.
    ui().cb_forceAngleMethod->setCurrentIndex(0);
}

TEST_F(PropVecForceAngleTest, MethodZeroMovesTheCornerToARightAngle)
{
    // Copying a cv::Mat shares its data, so clones keep the old positions even if the points are
    // changed in place.
    const cv::Mat_<double> a = at(armA).clone(), b = at(armB).clone();
    emit ui().pb_90->pressed();
    EXPECT_NEAR(cornerAngle(), M_PI / 2, 1e-9);
    EXPECT_EQ(cv::norm(cv::Mat(at(armA)), cv::Mat(a), cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(cv::Mat(at(armB)), cv::Mat(b), cv::NORM_INF), 0.0);
    EXPECT_NEAR(ui().sp_angle->value(), 90.0, 1e-4);
}

// Going from 60 to 90 degrees is a change of 30, so each arm turns by 15 degrees, or pi / 12. The
// turns have opposite signs and add up to 0, and the corner stays.
TEST_F(PropVecForceAngleTest, MethodOneTurnsEachSideByHalfTheChange)
{
    ui().cb_forceAngleMethod->setCurrentIndex(1);
    const cv::Mat_<double> c = at(corner).clone();
    const double dirA = direction(c, at(armA)), dirB = direction(c, at(armB));
    emit ui().pb_90->pressed();
    EXPECT_NEAR(cornerAngle(), M_PI / 2, 1e-9);
    EXPECT_EQ(cv::norm(cv::Mat(at(corner)), cv::Mat(c), cv::NORM_INF), 0.0);
    // Wraps the difference into -pi to pi, so a direction that crosses the jump of atan2 still
    // gives the small turn.
    const double turnA = std::remainder(direction(c, at(armA)) - dirA, 2 * M_PI);
    const double turnB = std::remainder(direction(c, at(armB)) - dirB, 2 * M_PI);
    EXPECT_NEAR(std::abs(turnA), M_PI / 12, 1e-9);
    EXPECT_NEAR(std::abs(turnB), M_PI / 12, 1e-9);
    EXPECT_NEAR(turnA + turnB, 0.0, 1e-9);
    ui().cb_forceAngleMethod->setCurrentIndex(0);
}

TEST_F(PropVecForceAngleTest, TypedAnglesZeroAnd360AreTakenAsTheyAre)
{
    ui().cb_forceAngleMethod->setCurrentIndex(3);
    for (double typed : {360.0, 0.0}) {
        SCOPED_TRACE(typed);
        // The pass before laid the arms onto each other, so both ends go back to the 60 degree
        // start and the page is refilled before the next angle is typed.
        armB->setPosition(cv::Mat((cv::Mat_<double>(4, 1) << 1 + 2 * std::cos(M_PI / 3),
                                   1 + 2 * std::sin(M_PI / 3), 0.0, 1.0)));
        armA->setPosition(cv::Mat((cv::Mat_<double>(4, 1) << 3, 1, 0.0, 1.0)));
        show(tool);
        ui().sp_angle->setValue(typed);
        // The field must keep 360 as typed and not wrap it to 0.
        EXPECT_DOUBLE_EQ(ui().sp_angle->value(), typed);
        emit ui().sp_angle->editingFinished();
        // Zero and a full turn both lay the arms onto each other.
        EXPECT_NEAR(cornerAngle(), 0.0, 1e-6);
    }
    ui().cb_forceAngleMethod->setCurrentIndex(0);
}

TEST_F(PropVecForceAngleTest, AnIncompleteToolMovesNothing)
{
    const cv::Mat_<double> c = at(corner).clone(), a = at(armA).clone();
    auto lone = tool->line2;
    // With one line missing there is no corner to work on, so the button press must leave the
    // points as they are.
    tool->line2.reset();
    show(tool);
    emit ui().pb_90->pressed();
    EXPECT_EQ(cv::norm(cv::Mat(at(corner)), cv::Mat(c), cv::NORM_INF), 0.0);

    // Two lines that share no corner.
    tool->line2 = line(point(7, 7), point(8, 9));
    show(tool);
    emit ui().pb_90->pressed();
    EXPECT_EQ(cv::norm(cv::Mat(at(corner)), cv::Mat(c), cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(cv::Mat(at(armA)), cv::Mat(a), cv::NORM_INF), 0.0);
}

// --- Intersect lines -------------------------------------------------------------------

TEST_F(PropVecCurveTest, KeepCrossingReachesTheToolAndSurvivesARefill)
{
    auto tool = std::dynamic_pointer_cast<ElementIntersectLines>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_INTERSECTLINES));
    show(tool);
    auto *page = qobject_cast<PropVecIntersectLines *>(dock->widget());
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->form().cb_keepCrossing->isChecked());
    // A check box signals only a change. The box starts unchecked, so true, false, true makes each
    // pass a real change and leaves the first tool at true.
    for (bool keep : {true, false, true}) {
        page->form().cb_keepCrossing->setChecked(keep);
        EXPECT_EQ(tool->getKeep(), keep);
        show(tool);
        EXPECT_EQ(page->form().cb_keepCrossing->isChecked(), keep);
    }
    // Showing another tool follows it without writing it.
    auto other = std::dynamic_pointer_cast<ElementIntersectLines>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_INTERSECTLINES));
    // The second tool starts at false, so the refill really flips the box. If that flip were
    // written to the first tool, its true would be lost.
    show(other);
    EXPECT_FALSE(page->form().cb_keepCrossing->isChecked());
    EXPECT_TRUE(tool->getKeep());
    EXPECT_FALSE(other->getKeep());
}

// googletest skips tests with the DISABLED_ prefix unless asked to run them, so the picture is
// made on demand.
TEST_F(PropVecForceAngleTest, DISABLED_Screenshot)
{
    page()->resize(380, 200);
    widgettest::saveScreenshot(*page(), QStringLiteral("PropVecForceAngle"));
}

// The point has three different coordinates and one negative sign, so the fields can be told apart
// in the picture.
TEST_F(PropVecPointTest, DISABLED_Screenshot)
{
    auto p = point(1.25, -2.5, 0.5);
    show(p);
    page()->resize(380, 360);
    widgettest::saveScreenshot(*page(), QStringLiteral("PropVecPoint"));
}

} // namespace

} // namespace kvt_pages_PropVecEditPagesTest
