#include "strategies/BaseSectionStrategy.h"

#include "LayoutWindowFixture.h"

#include "elements/ElementBaseSection.h"
#include "elements/ElementLinePointFind.h"

#include <cmath>

namespace kvt_strategies_LinePointSnappingTest {

using namespace viewtest;

namespace {

// A layout view in its MDI window whose layout sheet (8-bit grey) shows one
// vertical line one pixel wide at column kLine.
struct LineSnapping : LayoutWindow {
    static constexpr int kLine = 30;
    void SetUp() override
    {
        LayoutWindow::SetUp();
        viewer.setViewType(MVCViewBase::WTYPE_STANDARD);
    }
    void openSheet(const char *backColor, int background, int line)
    {
        openLayout("layout", 1, CV_8U, cv::Scalar::all(background), backColor);
        fillSheet([=](int x, int) { return x == kLine ? line : background; });
    }
    void moveWith(QPoint at, Qt::KeyboardModifiers mods)
    {
        mouse(viewer.viewport(), QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, mods);
    }
    std::shared_ptr<ElementLinePointFind> found() const
    {
        return controller.getStrategy()->getLinePointElement();
    }
};

TEST_F(LineSnapping, AltFindsTheLineOnTheSheetImageAndThePressStartsThere)
{
    struct Case {
        const char *backColor;
        int background, line;
    } cases[] = {
        {"#FFFFFFFF", 255, 0}, // a dark line on a white sheet: the window is inverted
        {"#FF000000", 0, 255}, // a bright line on a black sheet: searched as it is
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.backColor);
        openSheet(c.backColor, c.background, c.line);
        controller.setMode(1008, nullptr);
        const QPoint at = onPixel(kLine - 3, 20);
        moveWith(at, Qt::AltModifier);
        std::shared_ptr<ElementLinePointFind> point = found();
        ASSERT_TRUE(point);
        ASSERT_FALSE(point->getMatrix().empty());
        EXPECT_EQ(point->getParent(), base);
        const QPointF p = viewer.getScenePos(at, true);
        // The centre of the line's pixel in the cursor's row.
        EXPECT_NEAR(point->getPoint().x(), (kLine + 0.5) * kRes, 1e-9);
        EXPECT_NEAR(point->getPoint().y(), (std::floor(p.y() / kRes + 0.5) + 0.5) * kRes, 1e-9);

        // A section started with Alt held begins on the found point.
        const QPointF snapped = point->getPoint();
        mouse(viewer.viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::AltModifier);
        auto section = std::dynamic_pointer_cast<ElementBaseSection>(controller.getStrategy()->getElement());
        ASSERT_TRUE(section);
        cv::Mat_<double> neX;
        section->handles.value(3).convertTo(neX, CV_64F);
        EXPECT_NEAR(neX(0), snapped.x(), 1e-12);
        EXPECT_NEAR(neX(1), snapped.y(), 1e-12);
        key(viewer.viewport(), Qt::Key_Escape);
    }
}

TEST_F(LineSnapping, OnlyAltAloneKeepsTheLinePoint)
{
    openSheet("#FF000000", 0, 255);
    controller.setMode(1008, nullptr);
    const QPoint at = onPixel(kLine - 3, 20);
    for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::AltModifier),
                                       Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier)}) {
        moveWith(at, Qt::AltModifier);
        std::shared_ptr<ElementLinePointFind> point = found();
        ASSERT_TRUE(point);
        moveWith(at, mods);
        EXPECT_FALSE(found()) << int(mods);
        EXPECT_FALSE(base->getChildList().contains(point)) << int(mods);
    }
}

TEST_F(LineSnapping, NoSearchWithoutLayoutSheetOrWithSnappingOff)
{
    openLayout("elevation", 256, CV_64F, cv::Scalar::all(0));
    controller.setMode(1008, nullptr);
    moveWith(onPixel(10, 10), Qt::AltModifier);
    EXPECT_FALSE(found());

    // The photo-match tool has snapping off.
    controller.setMode(1029, nullptr);
    moveWith(onPixel(10, 10), Qt::AltModifier);
    EXPECT_FALSE(found());
}

} // namespace

} // namespace kvt_strategies_LinePointSnappingTest
