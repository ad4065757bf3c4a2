/*
 * Checks the property page of an angle element: the angle it shows, the coordinates of the three
 * points, the text flag and the font. The fixture's set() stores the points and shows the element
 * again, which refills the page. Its type() goes the other way and enters a coordinate as a
 * finished edit. With some projections the page shows x mirrored, so the tests compare the value
 * in the field with the one stored in the element.
 */
#include "pages/PropAngle.h"

#include "PageTestProject.h"

#include "widgets/QMetricDoubleSpinBox.h"

#include "elements/ElementFactory.h"
#include "elements/annotation/ElementAngle.h"

#include "../widgets/WidgetScreenshots.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QSpinBox>

namespace kvt_pages_PropAngleTest {

namespace {

class PropAngleTest : public kvtest::PageTestProject
{
public:
    void SetUp() override
    {
        PageTestProject::SetUp();
        angle =
            std::dynamic_pointer_cast<ElementAngle>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_ANGLE));
        ASSERT_NE(angle, nullptr);
        angle->setProjection(1);
        set(QPointF(1, 1), QPointF(3, 1), QPointF(1, 4));
        page = qobject_cast<PropAngle *>(dock->widget());
        ASSERT_NE(page, nullptr);
    }

    void set(QPointF origin, QPointF start, QPointF end)
    {
        angle->setOriginPoint(origin);
        angle->setStartPoint(start);
        angle->setEndPoint(end);
        show(angle);
    }

    const PropAngleForm &ui() const { return page->form(); }

    // Enters a value as a completed edit. Qt emits editingFinished on Return or loss of focus and
    // not for a value set by code, so it is emitted by hand.
    static void type(QMetricDoubleSpinBox *field, double meters)
    {
        field->setValue(meters);
        emit field->editingFinished();
    }

    std::shared_ptr<ElementAngle> angle;
    PropAngle *page = nullptr;
};

TEST_F(PropAngleTest, ShownAngleOfTheLegs)
{
    struct Case {
        QPointF start, end;
        double shown;
    };
    // The value shown is the direction of the start leg minus that of the end leg, brought into 0
    // to 360. With the origin at (1, 1), a start at 0 degrees and an end at 90 give -90, shown as
    // 270. Swapping the legs gives 90, and equal directions give 0 either way round.
    const Case cases[] = {
        {{3, 1}, {1, 4}, 270.0},  // start along x, end along y
        {{1, 4}, {3, 1}, 90.0},   // swapped: 360 minus the former
        {{3, 1}, {5, 1}, 0.0},    // same direction
        {{5, 1}, {3, 1}, 0.0},    // swapped, still 0
        {{2, 2}, {0, 1}, 225.0},  // 45 minus 180
        {{0, 1}, {2, 2}, 135.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        set(QPointF(1, 1), c.start, c.end);
        EXPECT_NEAR(ui().sp_angle->value(), c.shown, 1e-9);
        // The angle follows from the points, so its field is for display and stays disabled.
        EXPECT_FALSE(ui().sp_angle->isEnabled());
    }
}

TEST_F(PropAngleTest, PointsAreStoredAsShownMappedBack)
{
    // Each edit changes one coordinate and must leave the other one of that point as it was: the
    // origin (1, 1) becomes (1, 2).
    type(ui().sp_angle_oy, 2.0);
    EXPECT_EQ(angle->getOriginPoint(), QPointF(1, 2));
    type(ui().sp_angle_sx, 6.5);
    EXPECT_EQ(angle->getStartPoint(), QPointF(6.5, 1));
    type(ui().sp_angle_ey, -3.0);
    EXPECT_EQ(angle->getEndPoint(), QPointF(1, -3));
    // The refill shows the angle of the new points.
    EXPECT_NEAR(ui().sp_angle->value(), angle->getAngle(), 5e-4);

    // Under these two projections the page negates x. The stored origin x of 1 is shown as -1, and
    // typing 2 for the end point stores -2, while its y of 4 stays.
    for (int code : {4, 32}) {
        SCOPED_TRACE(code);
        angle->setProjection(code);
        set(QPointF(1, 1), QPointF(3, 1), QPointF(1, 4));
        EXPECT_DOUBLE_EQ(ui().sp_angle_ox->value(), -1.0);
        EXPECT_DOUBLE_EQ(ui().sp_angle_sx->value(), -3.0);
        EXPECT_DOUBLE_EQ(ui().sp_angle_ex->value(), -1.0);
        type(ui().sp_angle_ex, 2.0);
        EXPECT_EQ(angle->getEndPoint(), QPointF(-2, 4));
    }
}

TEST_F(PropAngleTest, ShowAngleFlagAndFont)
{
    // FIXABLE is set next to the text flag to show that the check box switches its own bit.
    // Unchecking must leave FIXABLE alone instead of clearing the flags.
    angle->setFlags(Element::FIXABLE | ElementAngle::ANGLETEXT);
    show(angle);
    EXPECT_TRUE(ui().cb_angle_show->isChecked());
    ui().cb_angle_show->setChecked(false);
    EXPECT_EQ(angle->getFlags(), int(Element::FIXABLE));
    ui().cb_angle_show->setChecked(true);
    EXPECT_EQ(angle->getFlags(), Element::FIXABLE | ElementAngle::ANGLETEXT);

    ui().sp_textfontsize->setValue(17);
    EXPECT_EQ(angle->getFont().family(), "Arial");
    EXPECT_EQ(angle->getFont().pointSize(), 17);
}

// The DISABLED_ prefix keeps this out of a normal GoogleTest run; it writes a picture to look at
// and checks nothing.
TEST_F(PropAngleTest, DISABLED_Screenshot)
{
    angle->setCadLayer(QStringLiteral("Angles"));
    show(angle);
    dock->resize(420, 500);
    dock->show();
    // The pending show, resize and paint events are handled first, so the picture has the final
    // layout.
    QApplication::processEvents();
    widgettest::saveScreenshot(*dock, QStringLiteral("PropAngle"));
}

} // namespace

} // namespace kvt_pages_PropAngleTest
