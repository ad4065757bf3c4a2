/*
 * Drives the vector line page the way a user would, by setting fields and emitting their signals,
 * and then checks the points, the neighbouring elements, the sheet and the undo step. The fixture
 * shows one line from (0, 0, 7) to (2, 2, 7) and keeps the page pointer, which the tests go on
 * using after later calls of show(). Changes made directly to an element or the sheet reach the
 * fields and buttons only through another show(). Page edits run as soon as the signal is emitted,
 * so results are read straight after it.
 */
#include "pages/PropVecLine.h"

#include "VecPageTestSupport.h"

#include "widgets/QMetricDoubleSpinBox.h"

#include "elements/annotation/ElementDist.h"
#include "geometry/Motions.h"

#include "../widgets/WidgetScreenshots.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>

#include <cmath>

namespace kvt_pages_PropVecLineTest {

namespace {

class PropVecLineTest : public kvtest::VecPageTest
{
public:
    void SetUp() override
    {
        VecPageTest::SetUp();
        // The height of 7 matters: the corner fields cover only x and y, so a lost z would show up
        // as some other value.
        a = point(0, 0, 7);
        b = point(2, 2, 7);
        edited = line(a, b);
        show(edited);
        page = qobject_cast<PropVecLine *>(dock->widget());
        ASSERT_NE(page, nullptr);
    }

    const PropVecLineForm &ui() const { return page->form(); }

    // Sets the corner fields silently, then finishes the edit of one field.
    void typeCorner(QMetricDoubleSpinBox *x, QMetricDoubleSpinBox *y, double vx, double vy, bool finishX)
    {
        {
            // Both values are in place before the page hears of either. The blockers end with this
            // scope, so the signal after it gets through.
            QSignalBlocker bx(x), by(y);
            x->setValue(vx);
            y->setValue(vy);
        }
        emit(finishX ? x : y)->editingFinished();
    }

    std::shared_ptr<ElementVecPoint> a, b;
    std::shared_ptr<ElementVecLine> edited;
    PropVecLine *page = nullptr;
};

// A line has no direction here, so opposite ends give the same angle. The range includes -90 but
// not 90: both vertical cases show -90, and (-1, 1), which points to 135 degrees, shows -45.
TEST_F(PropVecLineTest, AngleShowsTheOrientationInMinus90To90)
{
    struct Case {
        QPointF end;
        double shown;
    };
    const Case cases[] = {
        {{-1, -1}, 45.0}, {{0, 1}, -90.0}, {{0, -1}, -90.0}, {{1, 0}, 0.0},
        {{-1, 0}, 0.0},   {{1, 1}, 45.0},  {{1, -1}, -45.0}, {{-1, 1}, -45.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        a->setPosition(cv::Mat((cv::Mat_<double>(4, 1) << 0, 0, 0, 1)));
        b->setPosition(cv::Mat((cv::Mat_<double>(4, 1) << c.end.x(), c.end.y(), 0, 1)));
        show(edited);
        EXPECT_NEAR(ui().sb_angle->value(), c.shown, 1e-9);
        // The diagonal cases have length sqrt(2), which the field can only show rounded, so the
        // tolerance is wider than for the angle.
        EXPECT_NEAR(ui().sp_dist->value(), std::hypot(c.end.x(), c.end.y()), 1e-3);
    }
    // Checks the folding itself at both ends of the range, without a spin box in between.
    EXPECT_DOUBLE_EQ(PropVecLine::orientation(M_PI / 2), -90.0);
    EXPECT_DOUBLE_EQ(PropVecLine::orientation(-M_PI / 2), -90.0);
}

// The midpoint is (1, 1) and the length 2 * sqrt(2), so the level line ends at 1 - sqrt(2) and 1 +
// sqrt(2) in x, both at y = 1.
TEST_F(PropVecLineTest, ForceXAxisTurnsAboutTheMidpoint)
{
    emit ui().pb_forceX->pressed();
    const cv::Mat_<double> p0 = at(a), p1 = at(b);
    EXPECT_NEAR(p0(0), 1.0 - std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(p0(1), 1.0, 1e-12);
    EXPECT_NEAR(p1(0), 1.0 + std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(p1(1), 1.0, 1e-12);
    EXPECT_NEAR(ui().sb_angle->value(), 0.0, 1e-9);

    // Starts from the level line just made. Midpoint and length must survive this second turn too,
    // and the absolute value leaves open which end comes out on top.
    emit ui().pb_forceY->pressed();
    EXPECT_NEAR(at(a)(0), 1.0, 1e-12);
    EXPECT_NEAR(at(b)(0), 1.0, 1e-12);
    EXPECT_NEAR(std::abs(at(b)(1) - at(a)(1)), 2.0 * std::sqrt(2.0), 1e-12);
}

TEST_F(PropVecLineTest, OneFieldOfACornerWritesBothCoordinatesAndKeepsZ)
{
    struct Case {
        bool start;
        bool finishX;
        QPointF typed;
    };
    // Covers both corners, each finished once in x and once in y. Each case writes both
    // coordinates of its point, so nothing has to be reset in between.
    for (const Case c : {Case{true, true, {3, 4}}, Case{true, false, {-2, 5}}, Case{false, true, {6, -1}},
                         Case{false, false, {0.5, 0.25}}}) {
        SCOPED_TRACE(c.typed.x());
        if (c.start) {
            typeCorner(ui().sp_leftX, ui().sp_leftY, c.typed.x(), c.typed.y(), c.finishX);
        } else {
            typeCorner(ui().sp_rightX, ui().sp_rightY, c.typed.x(), c.typed.y(), c.finishX);
        }
        const cv::Mat_<double> p = at(c.start ? a : b);
        EXPECT_DOUBLE_EQ(p(0), c.typed.x());
        EXPECT_DOUBLE_EQ(p(1), c.typed.y());
        // The page must change x and y in place within the homogeneous point, keeping the height 7
        // and the last component 1.
        EXPECT_DOUBLE_EQ(p(2), 7.0);
        EXPECT_DOUBLE_EQ(p(3), 1.0);
    }
}

TEST_F(PropVecLineTest, LeftSheetsShowAndTakeXMirrored)
{
    // The projection is changed behind the page's back, so the line is shown again. The stored x
    // of 2 then reads -2, and a typed -5 is stored as 5.
    edited->setProjection(4);
    show(edited);
    EXPECT_DOUBLE_EQ(ui().sp_rightX->value(), -2.0);
    typeCorner(ui().sp_rightX, ui().sp_rightY, -5.0, 1.0, true);
    EXPECT_DOUBLE_EQ(at(b)(0), 5.0);
}

// Four neighbours share an end with the edited line: one at b, one at a, one at both and a curve
// through b. Only a is moved, yet those at b are refreshed too.
TEST_F(PropVecLineTest, EveryNeighbourIsRefreshedOnceAndUndoRestoresThePoints)
{
    auto c = point(5, 0), d = point(0, 5), f = point(8, 8), g = point(9, 9);
    auto atEnd = line(b, c);
    auto atStart = line(d, a);
    auto bothEnds = line(a, b); // shares both points: still once
    auto through = curve({c, b, f});
    auto apart = line(f, g);
    counter.counts.clear();

    typeCorner(ui().sp_leftX, ui().sp_leftY, -1.0, -2.0, true);
    for (const auto &neighbour : QList<std::shared_ptr<Element>>{atEnd, atStart, bothEnds, through}) {
        EXPECT_EQ(counter.count(neighbour), 1) << neighbour->typeName().toStdString();
    }
    EXPECT_EQ(counter.count(apart), 0);

    // Undo has to put the old coordinates back into the same point objects. The pointer
    // comparisons below would fail if it made new points, and the neighbour would no longer be
    // joined to the line.
    ASSERT_TRUE(model->restoreLast(model));
    EXPECT_DOUBLE_EQ(at(a)(0), 0.0);
    EXPECT_DOUBLE_EQ(at(a)(1), 0.0);
    EXPECT_DOUBLE_EQ(at(a)(2), 7.0);
    EXPECT_EQ(edited->getChildList().size(), 2);
    EXPECT_EQ(edited->getPoint(0), a);
    EXPECT_EQ(atStart->getPoint(1), a);
}

TEST_F(PropVecLineTest, LayerReachesThePointsAndTheDrawing)
{
    // The blanks around the name are dropped and the inner one becomes an underscore. The name
    // then goes to the line, both its points and the drawing group.
    ui().cb_cadLayer->setEditText(QStringLiteral(" Roof Edge "));
    emit ui().cb_cadLayer->textActivated(ui().cb_cadLayer->currentText());
    EXPECT_EQ(edited->getCadLayer(), "Roof_Edge");
    EXPECT_EQ(a->getCadLayer(), "Roof_Edge");
    EXPECT_EQ(b->getCadLayer(), "Roof_Edge");
    EXPECT_EQ(group->getCadLayer(), "Roof_Edge");
}

TEST_F(PropVecLineTest, ConvertToDistanceTakesTheSheetsFrontView)
{
    // Maps world (x, y, z) to sheet (x + 10, z - 3, 2 - y). Backwards, the sheet point (1, 2, 0)
    // is the world point (-9, 2, 5).
    cv::Mat_<double> front = (cv::Mat_<double>(4, 4) << 1, 0, 0, 10, 0, 0, 1, -3, 0, -1, 0, 2, 0, 0, 0, 1);
    setView(16, front);
    // The fixture's pointers now name the new ends, while the line from SetUp keeps its own
    // points.
    a = point(1, 2);
    b = point(4, 6);
    auto frontLine = line(a, b);
    show(frontLine);
    EXPECT_FALSE(ui().pb_intoSection->isEnabled());
    ASSERT_TRUE(ui().pb_intoDistance->isEnabled());
    emit ui().pb_intoDistance->pressed();

    const auto made = sheet->getChildren(qvdefs::TYPE_DIST);
    ASSERT_EQ(made.size(), 1);
    auto dist = std::dynamic_pointer_cast<ElementDist>(made.first());
    EXPECT_EQ(dist->getProjection(), 16);
    EXPECT_EQ(cv::norm(dist->getLivesProjM(), front, cv::NORM_INF), 0.0);
    EXPECT_FALSE(dist->isSelected());
    // The distance must hold both forms of each end: the world point, found through the inverse
    // matrix, and the projected point, equal to the line's end on the sheet.
    const cv::Mat_<double> inverse = cv::getInverseMotion(front, false);
    EXPECT_LT(cv::norm(cv::Mat(dist->getStartPoint()), cv::Mat(inverse * at(a)), cv::NORM_INF), 1e-12);
    EXPECT_LT(cv::norm(cv::Mat(dist->getEndPoint()), cv::Mat(inverse * at(b)), cv::NORM_INF), 1e-12);
    EXPECT_LT(cv::norm(cv::Mat(dist->getStartPointProj()), cv::Mat(at(a)), cv::NORM_INF), 1e-12);
    EXPECT_LT(cv::norm(cv::Mat(dist->getEndPointProj()), cv::Mat(at(b)), cv::NORM_INF), 1e-12);
    // Being a child of the sheet is not enough; the model must also find the new element by its
    // id.
    EXPECT_NE(model->getElementByUuid(dist->getUuid()), nullptr);
}

TEST_F(PropVecLineTest, ConvertToSectionOnlyInTheTopViewOfAStandardSheetWithTheScansHeight)
{
    EXPECT_FALSE(ui().pb_intoSection->isEnabled()); // not a standard view
    // The flag alone does not free the button. It is looked at when the page is refilled.
    sheet->setStandardView(true);
    show(edited);
    ASSERT_TRUE(ui().pb_intoSection->isEnabled());

    // The box reaches above and below the sheet by half the height span of
    // the scan positions more than its own depth: scans from z = -1 to 9,
    // then from 0 to 4, differ by (10 - 4) / 2.
    // The project's scans, now with poses.
    QFile source(cloudDir + "/Site.zrdx");
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray text = source.readAll();
    text.replace("</Name></Scan>", "</Name><Motion></Motion></Scan>");
    writeFile(cloudDir + "/Posed.zrdx", text);
    auto posed = std::make_shared<zrd::ZRDx>(cloudDir + "/Posed.zrdx");
    manager()->setScanIndex(posed);
    const auto convert = [&](double low, double high) {
        // Scans 1 and 2 carry the lowest and highest position and the other two lie within, so the
        // height span is exactly high - low.
        const double heights[] = {low, high, 0.5 * (low + high), low};
        for (int id = 1; id <= 4; ++id) {
            cv::Mat_<double> pose = cv::Mat_<double>::eye(4, 4);
            pose(0, 3) = id;
            pose(2, 3) = heights[id - 1];
            posed->setScanMotion(id, pose);
        }
        const cv::Mat_<double> box = posed->getBoundingBox(-1, false);
        // Rows are axes and columns are minimum and maximum. EXPECT is used with an if because
        // googletest's ASSERT macros cannot stand in a function that returns a value.
        EXPECT_FALSE(box.empty());
        if (!box.empty()) {
            EXPECT_DOUBLE_EQ(box(2, 1) - box(2, 0), high - low);
        }
        // Sections from earlier calls stay on the sheet, so the count is compared with the one
        // before and the last child is taken as the new one.
        const int before = sheet->getChildren(qvdefs::TYPE_SECTION).size();
        emit ui().pb_intoSection->pressed();
        const auto made = sheet->getChildren(qvdefs::TYPE_SECTION);
        EXPECT_EQ(made.size(), before + 1);
        return std::dynamic_pointer_cast<ElementBaseSection>(made.last());
    };
    const std::shared_ptr<ElementBaseSection> tall = convert(-1.0, 9.0);
    const std::shared_ptr<ElementBaseSection> section = convert(0.0, 4.0);
    ASSERT_TRUE(tall && section);
    // Subtracting the two boxes cancels the depth they have in common, so only the 3.0 from the
    // scan heights remains.
    EXPECT_NEAR(tall->getBoxBound(4) - section->getBoxBound(4), 3.0, 1e-9);
    EXPECT_NEAR(tall->getBoxBound(5) - section->getBoxBound(5), 3.0, 1e-9);
    EXPECT_FALSE(section->isSelected());
    EXPECT_FALSE(section->isStretch());
    EXPECT_EQ(section->getParent(), sheet);
    // Handles 2 and 3 at the line's start and end.
    EXPECT_NEAR(section->handles[2].at<double>(0), 0.0, 1e-9);
    EXPECT_NEAR(section->handles[2].at<double>(1), 0.0, 1e-9);
    EXPECT_NEAR(section->handles[3].at<double>(0), 2.0, 1e-9);
    EXPECT_NEAR(section->handles[3].at<double>(1), 2.0, 1e-9);
}

TEST_F(PropVecLineTest, ALineOffASheetOrWithoutBothPointsOffersLess)
{
    // This line is made without the sheet as parent. There is no view to convert from, so both
    // buttons are off, but its corners can still be edited.
    auto loose = make<ElementVecLine>(qvdefs::TYPE_VECLINE);
    auto p = point(1, 1), q = point(3, 1);
    loose->addChild(p);
    loose->addChild(q);
    model->updateElement(loose, true);
    show(loose);
    EXPECT_FALSE(ui().pb_intoSection->isEnabled());
    EXPECT_FALSE(ui().pb_intoDistance->isEnabled());
    EXPECT_TRUE(ui().sp_leftX->isEnabled());

    // With one point missing there is neither a length nor an angle, so the page blanks and locks
    // all six fields, including those of the end that exists.
    auto half = line(point(1, 1), nullptr);
    show(half);
    for (QAbstractSpinBox *field : std::initializer_list<QAbstractSpinBox *>{
             ui().sp_leftX, ui().sp_leftY, ui().sp_rightX, ui().sp_rightY, ui().sp_dist, ui().sb_angle}) {
        EXPECT_FALSE(field->isEnabled());
        EXPECT_TRUE(field->text().isEmpty());
    }
    EXPECT_FALSE(ui().pb_forceX->isEnabled());
    // An edit that still reaches the page moves nothing.
    const cv::Mat_<double> before = at(half->getPoint(0));
    // An emitted signal reaches the page even from a disabled widget, so the page's own handlers
    // must cope with the missing point.
    emit ui().pb_forceX->pressed();
    emit ui().sp_leftX->editingFinished();
    EXPECT_EQ(cv::norm(cv::Mat(at(half->getPoint(0))), cv::Mat(before), cv::NORM_INF), 0.0);
    // The edit must not create the missing point either.
    EXPECT_EQ(half->getChildList().size(), 1);
}

// Skipped in normal runs. The standard view is set first so that the section button appears
// enabled in the picture.
TEST_F(PropVecLineTest, DISABLED_Screenshot)
{
    sheet->setStandardView(true);
    show(edited);
    page->resize(420, 420);
    widgettest::saveScreenshot(*page, QStringLiteral("PropVecLine"));
}

} // namespace

} // namespace kvt_pages_PropVecLineTest
