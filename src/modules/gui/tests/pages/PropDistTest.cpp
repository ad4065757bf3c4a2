/*
 * Checks the page for a distance drawn on a sheet or on a scan. A distance has each end point
 * twice, once in space and once on the sheet, and the sheet matrix leads from the first to the
 * second. Coordinate fields show and edit the sheet points, while length and angle are taken from
 * the space points. An edit therefore has to change both, which the tests verify by typing into
 * the fields and reading the element. Flags, colour, opacity and font are tested the same way
 * through their own widgets.
 */
#include "pages/PropDist.h"

#include "PageTestProject.h"

#include "widgets/QMetricDoubleSpinBox.h"

#include "elements/ElementFactory.h"
#include "elements/annotation/ElementDist.h"

#include "../messages/MessageTestSupport.h"
#include "../widgets/WidgetScreenshots.h"

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>

#include <cmath>

namespace kvt_pages_PropDistTest {

namespace {

// Homogeneous 4x1 column with w = 1, so that a 4x4 matrix can also translate it.
cv::Mat_<double> point(double x, double y, double z)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, 1.0);
}

class PropDistTest : public kvtest::PageTestProject
{
public:
    void SetUp() override
    {
        PageTestProject::SetUp();
        sheet = ElementFactory::getInstance()->createElement(qvdefs::TYPE_SECTION);
        dist = std::dynamic_pointer_cast<ElementDist>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_DIST));
        ASSERT_NE(dist, nullptr);
        sheet->addChild(dist);
        dist->setProjection(1);
        // The ends differ by (3, 4, 0), so the distance is 5 long.
        setPoints(point(1, 2, 3), point(4, 6, 3));
        show(dist);
        page = qobject_cast<PropDist *>(dock->widget());
        ASSERT_NE(page, nullptr);
    }

    // Space and sheet points alike (the sheet matrix is the identity).
    void setPoints(const cv::Mat_<double> &start, const cv::Mat_<double> &end)
    {
        dist->setLivesProjM(cv::Mat_<double>::eye(4, 4));
        // Copies of a cv::Mat share their data. Each setter gets its own clone, so the space point
        // and the sheet point cannot end up in one buffer.
        dist->setStartPoint(start.clone());
        dist->setEndPoint(end.clone());
        dist->setStartPointProj(start.clone());
        dist->setEndPointProj(end.clone());
    }

    const PropDistForm &ui() const { return page->form(); }

    static void type(QMetricDoubleSpinBox *field, double meters)
    {
        // Sets metres and then ends the edit by hand, since setValue() does not emit
        // editingFinished().
        field->setValue(meters);
        emit field->editingFinished();
    }

    std::shared_ptr<Element> sheet;
    std::shared_ptr<ElementDist> dist;
    PropDist *page = nullptr;
};

TEST_F(PropDistTest, LeftAndBackSheetsShowAndTakeXNegated)
{
    for (int code : {4, 32}) {
        SCOPED_TRACE(code);
        dist->setProjection(code);
        // Set again on each pass, because the edit below leaves the start point at x = -2.5.
        setPoints(point(1, 2, 3), point(4, 6, 3));
        show(dist);
        EXPECT_DOUBLE_EQ(ui().sp_sX->value(), -1.0);
        EXPECT_DOUBLE_EQ(ui().sp_eX->value(), -4.0);
        EXPECT_DOUBLE_EQ(ui().sp_sY->value(), 2.0);
        // The shown ends are -1 and -4, so -4 - (-1) = -3. Subtracting the stored values would
        // give +3.
        EXPECT_DOUBLE_EQ(ui().sp_dX->value(), -3.0); // difference of the shown values
        EXPECT_DOUBLE_EQ(ui().sp_dY->value(), 4.0);

        type(ui().sp_sX, 2.5);
        EXPECT_DOUBLE_EQ(dist->getStartPointProj()(0), -2.5);
        // The sheet matrix is the identity here, so the space point gets the same x as the sheet
        // point.
        EXPECT_DOUBLE_EQ(dist->getStartPoint()(0), -2.5);
        EXPECT_DOUBLE_EQ(ui().sp_sX->value(), 2.5);
    }
}

TEST_F(PropDistTest, EditingYMovesTheSpacePointThroughTheInverseSheetMotion)
{
    // Two rotations about different axes plus a translation make all three space coordinates
    // depend on the sheet's y. A transposed matrix or a missing inverse would then show up in the
    // result.
    Eigen::Affine3d motion = Eigen::Translation3d(1.5, -2.0, 0.75)
                             * Eigen::AngleAxisd(0.5235987755982988, Eigen::Vector3d::UnitZ())
                             * Eigen::AngleAxisd(-0.3, Eigen::Vector3d::UnitX());
    const Eigen::Matrix4d m = motion.matrix();
    cv::Mat_<double> cvM(4, 4);
    // Copied element by element because Eigen stores columns first by default and OpenCV rows
    // first.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            cvM(r, c) = m(r, c);
        }
    }
    const Eigen::Vector4d space(4.0, 5.0, 6.0, 1.0);
    const Eigen::Vector4d onSheet = m * space;
    dist->setLivesProjM(cvM);
    dist->setStartPoint(point(space(0), space(1), space(2)));
    // The sheet point has to be the space point times the matrix; the edit below starts from this
    // matching pair.
    dist->setStartPointProj(point(onSheet(0), onSheet(1), onSheet(2)));
    show(dist);
    const double shownX = ui().sp_sX->value();

    type(ui().sp_sY, 7.25);
    const cv::Mat_<double> q = dist->getStartPointProj();
    // An edit of y also stores x as the field shows it, rounded to its decimals. That is why the
    // expected value is shownX and not onSheet(0).
    EXPECT_DOUBLE_EQ(q(0), shownX);
    EXPECT_DOUBLE_EQ(q(1), 7.25);
    EXPECT_NEAR(q(2), onSheet(2), 1e-12); // depth kept
    EXPECT_DOUBLE_EQ(q(3), 1.0);
    // The expected space point is the edited sheet point, with its old depth, taken back through
    // the inverse matrix.
    const Eigen::Vector4d expected = m.inverse() * Eigen::Vector4d(shownX, 7.25, onSheet(2), 1.0);
    const cv::Mat_<double> moved = dist->getStartPoint();
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(moved(i), expected(i), 1e-12) << i;
    }
}

TEST_F(PropDistTest, LengthAndAngleComeFromTheSpacePoints)
{
    struct Case {
        double sx, sy, sz, ex, ey, ez;
    };
    // The cases cover the four axis directions, a slanted line, a vertical one and an angle just
    // past -180 degrees. For the vertical line dx and dy are both 0, and atan2(0, 0) gives 0.
    const Case cases[] = {
        {0, 0, 0, 1, 0, 0},  {0, 0, 0, 0, 1, 0},  {0, 0, 0, -1, 0, 0},   {0, 0, 0, 0, -1, 0},
        {0, 0, 0, 1, 1, 5},  {1, 1, 0, 1, 1, 3},  {2, -1, 4, -3, -2, 1}, {0, 0, 0, -1, -1e-9, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.ex << " " << c.ey << " " << c.ez);
        setPoints(point(c.sx, c.sy, c.sz), point(c.ex, c.ey, c.ez));
        // The sheet points differ from the space points: what shows comes
        // from the space points.
        dist->setEndPointProj(point(100, 100, 0));
        show(dist);
        const double dx = c.ex - c.sx, dy = c.ey - c.sy, dz = c.ez - c.sz;
        // The length is three-dimensional and rounded to four decimals: (0, 0, 0) to (1, 1, 5)
        // gives the root of 27, shown as 5.1962.
        EXPECT_NEAR(ui().sp_dist->value(), std::round(std::sqrt(dx * dx + dy * dy + dz * dz) * 1e4) / 1e4, 1e-9);
        // The angle ignores z and is measured in the x/y plane, in degrees; the factor is 180 /
        // pi. The same line gives 45.
        EXPECT_NEAR(ui().sp_angle->value(), std::atan2(dy, dx) * 57.29577951308232, 6e-6);
    }
}

TEST_F(PropDistTest, DistanceOnAScanCannotBeMovedButItsFlagsChange)
{
    auto onScan = std::dynamic_pointer_cast<ElementDist>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_DIST));
    byName["Alpha"]->addChild(onScan);
    onScan->setStartPoint(point(1, 1, 1));
    onScan->setStartPointProj(point(1, 1, 1));
    onScan->setEndPoint(point(2, 2, 2));
    onScan->setEndPointProj(point(2, 2, 2));
    onScan->setFlags(ElementDist::DISTLINESOLID);
    show(onScan);
    for (QWidget *field : std::initializer_list<QWidget *>{ui().sp_sX, ui().sp_sY, ui().sp_eX, ui().sp_eY,
                                                           ui().sp_dX, ui().sp_dY, ui().sp_angle}) {
        EXPECT_FALSE(field->isEnabled()) << field->objectName().toStdString();
    }
    // A disabled field can still be set and can still emit from code, so this reaches the page's
    // handler. The handler itself has to refuse the move.
    type(ui().sp_sX, 9.0);
    EXPECT_DOUBLE_EQ(onScan->getStartPointProj()(0), 1.0);
    EXPECT_DOUBLE_EQ(onScan->getStartPoint()(0), 1.0);
    ui().cb_distearrow->setChecked(true);
    // The new flag is added to the solid line flag that was already set.
    EXPECT_EQ(onScan->getFlags(), ElementDist::DISTLINESOLID | ElementDist::DISTARROWEND);

    // Without a parent the distance lies on no scan: editable again.
    auto alone = std::dynamic_pointer_cast<ElementDist>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_DIST));
    show(alone);
    EXPECT_TRUE(ui().sp_sX->isEnabled());
    type(ui().sp_eX, 3.0);
    // No points were set on this element, so the edit has to create a full four-element point
    // before it can be read.
    ASSERT_EQ(alone->getEndPointProj().total(), 4u);
    EXPECT_DOUBLE_EQ(alone->getEndPointProj()(0), 3.0);
    EXPECT_DOUBLE_EQ(alone->getEndPoint()(0), 3.0);
}

TEST_F(PropDistTest, FlagsFollowTheBoxesAndTheKeptLineType)
{
    // FIXABLE belongs to the element in general and none of the widgets used here changes it; each
    // edit has to carry it along.
    dist->setFlags(Element::FIXABLE | ElementDist::DISTLINEDOT | ElementDist::DISTTEXT);
    show(dist);
    EXPECT_EQ(ui().cb_distlinetype->currentIndex(), 2);
    EXPECT_TRUE(ui().cb_disttext->isChecked());
    EXPECT_FALSE(ui().cb_distmarkers->isChecked());

    // No line-type bit: the combo keeps its item, the next edit writes it.
    dist->setFlags(Element::FIXABLE);
    show(dist);
    // The index is still the one from the first show(), so this step depends on the dotted line
    // set above.
    EXPECT_EQ(ui().cb_distlinetype->currentIndex(), 2);
    ui().cb_distmarkers->setChecked(true);
    EXPECT_EQ(dist->getFlags(), Element::FIXABLE | ElementDist::DISTLINEDOT | ElementDist::DISTMARKER);

    ui().cb_distlinetype->setCurrentIndex(0);
    // Choosing a line type replaces the old bit; the dotted flag must not remain beside the new
    // one.
    EXPECT_EQ(dist->getFlags(), Element::FIXABLE | ElementDist::DISTLINEDASHDOT | ElementDist::DISTMARKER);
    ui().cb_distmarkers->setChecked(false);
    ui().cb_distsarrow->setChecked(true);
    EXPECT_EQ(dist->getFlags(), Element::FIXABLE | ElementDist::DISTLINEDASHDOT | ElementDist::DISTARROWSTART);
}

TEST_F(PropDistTest, ColourOpacityAndFont)
{
    // Family, weight and slant differ from what the page writes. A new size stores a fresh upright
    // Arial of normal weight, so nothing of the old font survives.
    QFont old(QStringLiteral("Courier"), 8);
    old.setWeight(QFont::Black);
    old.setItalic(true);
    dist->setFont(old);
    show(dist);
    EXPECT_EQ(ui().sp_textfontsize->value(), 8);
    ui().sp_textfontsize->setValue(20);
    EXPECT_EQ(dist->getFont().family(), "Arial");
    EXPECT_EQ(dist->getFont().pointSize(), 20);
    EXPECT_EQ(dist->getFont().weight(), QFont::Normal);
    EXPECT_FALSE(dist->getFont().italic());

    dist->setLineColor(QColor(10, 20, 30));
    show(dist);
    EXPECT_EQ(ui().sp_distlineopacity->value(), 100);
    ui().sp_distlineopacity->setValue(29);
    EXPECT_EQ(dist->getLineColor().rgb(), QColor(10, 20, 30).rgb());
    // QColor keeps alpha in 16 bits. Rounded to 8 bits it would be 74 / 255 = 0.2902, which is
    // outside this tolerance.
    EXPECT_NEAR(dist->getLineColor().alphaF(), 0.29, 1e-4);
    // The stored alpha is slightly below 0.29, so the percentage has to be rounded; cutting off
    // 28.9998 would show 28.
    EXPECT_EQ(ui().sp_distlineopacity->value(), 29); // after the refill

    {
        kvtest::Answering cancel([](QDialog &d) { d.reject(); });
        emit ui().pb_distlinecolor->pressed();
        EXPECT_EQ(cancel.runs, 1);
    }
    EXPECT_EQ(dist->getLineColor().rgb(), QColor(10, 20, 30).rgb());
    EXPECT_EQ(ui().sp_distlineopacity->value(), 29);
    {
        kvtest::Answering choose([](QDialog &d) {
            auto &dialog = static_cast<QColorDialog &>(d);
            dialog.setCurrentColor(QColor(200, 100, 50));
            dialog.accept();
        });
        emit ui().pb_distlinecolor->pressed();
    }
    // rgb() leaves the alpha out, so colour and opacity are compared separately. The dialog is
    // given an opaque colour, yet the line keeps its 29 percent.
    EXPECT_EQ(dist->getLineColor().rgb(), QColor(200, 100, 50).rgb());
    EXPECT_NEAR(dist->getLineColor().alphaF(), 0.29, 1e-4);
    // The button itself displays the line colour through its palette.
    EXPECT_EQ(ui().pb_distlinecolor->palette().brush(QPalette::Inactive, QPalette::Button).color().rgb(),
              QColor(200, 100, 50).rgb());
}

TEST_F(PropDistTest, DISABLED_Screenshot)
{
    dist->setLineColor(QColor(255, 0, 0, 180));
    show(dist);
    dock->resize(420, 700);
    dock->show();
    QApplication::processEvents();
    widgettest::saveScreenshot(*dock, QStringLiteral("PropDist"));
}

} // namespace

// Needs no project, so it is a plain TEST. The suite name may be used in several files as long as
// they all use plain TEST and the test names differ.
TEST(PropertyPagesTest, DockMakesTheSketchPages)
{
    for (int type : {qvdefs::TYPE_DIST, qvdefs::TYPE_ANGLE, qvdefs::TYPE_TEXT}) {
        EXPECT_TRUE(MVCJobEditorDock::hasPage(type)) << type;
    }
}

} // namespace kvt_pages_PropDistTest
