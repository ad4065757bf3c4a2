/*
 * Checks that the contour page and its vectoriser job agree in both directions. The fixture hangs
 * the job under a section sheet, gives it the region x 1, y 2, width 3, height 4 and shows it in
 * the dock. Tests type metres into the fields and read the job, or change the job, show it again
 * and read the fields. The page pointer is fetched once in SetUp(), so the tests rely on the dock
 * keeping the same page when the job is shown again.
 */
#include "pages/PropContour.h"

#include "PageTestProject.h"

#include "expander/QExpanderWidget.h"
#include "widgets/QMetricDoubleSpinBox.h"

#include "config/ConfigFileHandler.h"
#include "elements/ElementFactory.h"
#include "elements/ElementProcessable.h"
#include "elements/vector/ElementContourVectorizer.h"

#include "../widgets/WidgetScreenshots.h"

#include <QDoubleSpinBox>

namespace kvt_pages_PropContourTest {

namespace {

class PropContourTest : public kvtest::PageTestProject
{
public:
    void SetUp() override
    {
        PageTestProject::SetUp();
        sheet = ElementFactory::getInstance()->createElement(qvdefs::TYPE_SECTION);
        job = std::dynamic_pointer_cast<ElementContourVectorizer>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_CONTOUR));
        ASSERT_NE(job, nullptr);
        sheet->addChild(job);
        job->setProjection(1);
        job->setLivesProjM(cv::Mat_<double>::eye(4, 4));
        job->setRegion(QRectF(1, 2, 3, 4));
        show(job);
        page = qobject_cast<PropContour *>(dock->widget());
        ASSERT_NE(page, nullptr);
    }

    const PropContourForm &ui() const { return page->form(); }

    static void type(QMetricDoubleSpinBox *field, double meters)
    {
        // The value is given in metres whatever unit the field displays. setValue() alone does not
        // count as a finished edit, hence the signal below.
        field->setValue(meters);
        emit field->editingFinished();
    }

    // Held by the fixture so that the job's parent lives as long as the test.
    std::shared_ptr<Element> sheet;
    std::shared_ptr<ElementContourVectorizer> job;
    PropContour *page = nullptr;
};

TEST_F(PropContourTest, StartIsTheTopLeftCornerAndEndTheBottomRight)
{
    // Y grows upwards on the sheet, so the start corner takes the larger y: 2 + 4 = 6. The end
    // corner is x 1 + 3 = 4 with y 2.
    EXPECT_DOUBLE_EQ(ui().sp_leftX->value(), 1.0);
    EXPECT_DOUBLE_EQ(ui().sp_leftY->value(), 6.0);
    EXPECT_DOUBLE_EQ(ui().sp_rightX->value(), 4.0);
    EXPECT_DOUBLE_EQ(ui().sp_rightY->value(), 2.0);
}

TEST_F(PropContourTest, CornersTypedInAnyOrderAreStoredNormalised)
{
    struct Case {
        QPointF start;
        QPointF end;
        QRectF stored;
    };
    const Case cases[] = {
        {{0, 5}, {2, 1}, {0, 1, 2, 4}},    // as shown
        {{2, 1}, {0, 5}, {0, 1, 2, 4}},    // swapped
        {{0, 1}, {2, 5}, {0, 1, 2, 4}},    // bottom left to top right
        {{-3, 5}, {-7, 9}, {-7, 5, 4, 4}}, // end left of and above start
        {{3, 3}, {3, 3}, {3, 3, 0, 0}},    // equal corners: empty
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.x());
        {
            // Fields set silently, the last edit finishes the entry.
            QSignalBlocker a(ui().sp_leftX), b(ui().sp_leftY), d(ui().sp_rightX);
            ui().sp_leftX->setValue(c.start.x());
            ui().sp_leftY->setValue(c.start.y());
            ui().sp_rightX->setValue(c.end.x());
        }
        // This field is left out of the blockers because its signal makes the page read all four
        // fields and store the region.
        type(ui().sp_rightY, c.end.y());
        EXPECT_EQ(job->getRegion(), c.stored);
        const QRectF r = c.stored;
        // The fields are refilled from the stored region. Swapped input (2, 1) to (0, 5) is stored
        // as x 0, y 1, width 2, height 4 and then shows 0, 5 and 2, 1.
        EXPECT_DOUBLE_EQ(ui().sp_leftX->value(), r.left());
        EXPECT_DOUBLE_EQ(ui().sp_leftY->value(), r.top() + r.height());
        EXPECT_DOUBLE_EQ(ui().sp_rightX->value(), r.left() + r.width());
        EXPECT_DOUBLE_EQ(ui().sp_rightY->value(), r.top());
    }
}

TEST_F(PropContourTest, LeftSheetsShowAndTakeXMirrored)
{
    job->setProjection(4);
    show(job);
    EXPECT_DOUBLE_EQ(ui().sp_leftX->value(), -1.0);
    EXPECT_DOUBLE_EQ(ui().sp_rightX->value(), -4.0);
    // The typed -5 is mirrored back to x = 5, so the region runs from 1 to 5 and its width grows
    // from 3 to 4. The y range is untouched.
    type(ui().sp_rightX, -5.0);
    EXPECT_EQ(job->getRegion(), QRectF(1, 2, 4, 4));
}

TEST_F(PropContourTest, OnlyJobDoneAloneMakesThePageReadOnly)
{
    struct Case {
        int status;
        bool editable;
    };
    // The whole status value counts, not just the done bit: done together with autostart or failed
    // stays editable. Editable cases after the locked one also show that the fields are enabled
    // again.
    const Case cases[] = {
        {0, true},
        {ElementProcessable::JOB_RUNS, true},
        {ElementProcessable::JOB_FAILED, true},
        {ElementProcessable::JOB_DONE, false},
        {ElementProcessable::JOB_DONE | ElementProcessable::JOB_AUTOSTART, true},
        {ElementProcessable::JOB_DONE | ElementProcessable::JOB_FAILED, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        job->setProcessStatus(c.status);
        show(job);
        EXPECT_EQ(ui().w_module->isEnabled(), c.editable);
        EXPECT_EQ(ui().w_process->isEnabled(), c.editable);
    }
}

TEST_F(PropContourTest, ProcessingFieldsReachTheJobInMetres)
{
    // The configuration is one shared instance, so the unit set here would reach later tests if it
    // were not set back to metres below.
    auto config = ConfigFileHandler::getInstance();
    config->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("millimeter"));
    job->setContourStep(5.0);
    show(job);
    // The field shows millimetres and speaks metres.
    EXPECT_DOUBLE_EQ(static_cast<QDoubleSpinBox *>(ui().sb_contoursteps)->value(), 5000.0);
    // Typed as 0.25 m although the field displays millimetres; the job must receive 0.25, not 250.
    type(ui().sb_contoursteps, 0.25);
    EXPECT_DOUBLE_EQ(job->getContourStep(), 0.25);
    type(ui().sb_baseoffset, -12.5);
    EXPECT_DOUBLE_EQ(job->getContourOffset(), -12.5);
    type(ui().sb_approx, 0.075);
    EXPECT_DOUBLE_EQ(job->getPeuckerDist(), 0.075);
    config->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("meter"));

    // Below its minimum the step field holds 0.001 m.
    type(ui().sb_contoursteps, 0.0001);
    EXPECT_DOUBLE_EQ(job->getContourStep(), 0.001);
    // Neither the change of unit nor the new step may rescale the offset typed earlier.
    EXPECT_DOUBLE_EQ(job->getContourOffset(), -12.5);
}

TEST_F(PropContourTest, DISABLED_Screenshot)
{
    job->setContourOffset(100.0);
    job->setContourStep(0.5);
    show(job);
    page->resize(420, 360);
    // Takes the page alone, without the dock around it.
    widgettest::saveScreenshot(*page, QStringLiteral("PropContour"));
}

} // namespace

} // namespace kvt_pages_PropContourTest
