/*
 * Drives the section tool in a real 2D scene by synthetic mouse and key events and checks the box
 * it draws. A first click creates a section under the base sheet, moves without a button stretch
 * it, and the second click hands it to a new tool object that edits it. The tests therefore ask
 * the controller for the current tool after such a step instead of keeping an old pointer.
 * Expected positions come from the viewer's own pixel-to-sheet mapping, and handles are addressed
 * by number: 1 is the centre, 2 to 7 are the ends of the three box axes.
 */
#include "strategies/BaseSectionStrategy.h"

#include "controller/Scene2dFixture.h"

#include "defs/EnumTexts.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementLinePointFind.h"

#include <QAction>
#include <QMenu>

namespace kvt_strategies_BaseSectionStrategyTest {

using namespace viewtest;

namespace {

// Returns a handle position as doubles, whatever number type the section stores. The conversion
// writes into a new matrix, so a value taken before a mouse step keeps its numbers when the
// section changes later.
cv::Mat_<double> handleOf(const ElementBaseSection &section, int id)
{
    cv::Mat_<double> h;
    section.handles.value(id).convertTo(h, CV_64F);
    return h;
}

// A section tool whose line-point search has found a point.
class SnappedSectionTool : public BaseSectionStrategy
{
public:
    // Puts the found point into the translation column of a 4x4 motion. A point (2, 3) gives the
    // identity with 2 and 3 at the end of the first two rows, so the tool finds it without a real
    // search having run.
    SnappedSectionTool(MVCController2d *ctl, QPointF found)
        : BaseSectionStrategy(ctl)
    {
        linePoint = std::make_shared<ElementLinePointFind>();
        cv::Mat_<double> motion = cv::Mat_<double>::eye(4, 4);
        motion(0, 3) = found.x();
        motion(1, 3) = found.y();
        linePoint->setMatrix(motion);
    }
};

// Starts on a standard sheet with an identity view matrix, so sheet x and y equal project x and y
// and handle coordinates can be compared with sheet positions directly.
struct SectionTool : Scene2d {
    void SetUp() override
    {
        Scene2d::SetUp();
        viewer.setViewType(MVCViewBase::WTYPE_STANDARD);
        base->setViewMatrix(cv::Mat_<double>::eye(4, 4));
    }
    // Shows a front (16) or left (4) sheet instead of the top one.
    void showProjection(int projection)
    {
        // The projection number and the matrix must change together: the tool reads the number to
        // choose its behaviour, while picking and drawing positions depend on the matrix.
        base->setViewProjection(projection);
        base->setViewMatrix(qvdefs::getProjectionMotion(projection));
    }
    void click(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // The press reports the left button as held and the release reports no button, as Qt does
        // for a real click. No move is sent in between, so a test that needs the cursor elsewhere
        // first calls move().
        mouse(viewer.viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, mods);
        mouse(viewer.viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, mods);
    }
    // No button is held, because a section is drawn by click, move, click and not by dragging.
    void move(QPoint at) { mouse(viewer.viewport(), QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
    std::shared_ptr<ElementBaseSection> current() const
    {
        // Asks the controller anew at every call, so after a change of tool this is the new tool's
        // element. It is null when the tool holds nothing or an element of another type.
        return std::dynamic_pointer_cast<ElementBaseSection>(controller.getStrategy()->getElement());
    }
    QPointF sheetAt(QPoint at) { return viewer.getScenePos(at, true); }
    // A finished top-view section from view pixel a to b, edited by a fresh tool.
    std::shared_ptr<ElementBaseSection> drawSection(QPoint a, QPoint b)
    {
        controller.setMode(1008, nullptr);
        click(a);
        // The free end follows mouse moves, so the move to b comes before the click that finishes
        // the section there.
        move(b);
        click(b);
        return current();
    }
};

TEST_F(SectionTool, TwoClicksDrawASectionAndHandItToAFreshTool)
{
    controller.setMode(1008, nullptr);
    // Holding the first tool keeps it alive, so the later comparison cannot meet a new tool at the
    // same address.
    std::shared_ptr<Strategy> creating = controller.getStrategy();
    ASSERT_TRUE(std::dynamic_pointer_cast<BaseSectionStrategy>(creating));
    const QPoint a(100, 150);
    click(a);
    std::shared_ptr<ElementBaseSection> section = current();
    ASSERT_TRUE(section);
    EXPECT_TRUE(creating->isDragging());
    EXPECT_EQ(section->getParent(), base);
    EXPECT_EQ(section->getProjection(), 1);
    const QPointF p = sheetAt(a);
    EXPECT_NEAR(handleOf(*section, 3)(0), p.x(), 1e-9);
    EXPECT_NEAR(handleOf(*section, 3)(1), p.y(), 1e-9);
    // One click already gives a box with some length: handle 2 starts 0.1 beside handle 3 in x, at
    // the same y, until the mouse moves.
    EXPECT_NEAR(handleOf(*section, 2)(0), p.x() + 0.1, 1e-9);
    EXPECT_NEAR(handleOf(*section, 2)(1), p.y(), 1e-9);

    const QPoint b(300, 180);
    move(b);
    const QPointF q = sheetAt(b);
    EXPECT_NEAR(handleOf(*section, 2)(0), q.x(), 1e-9);
    EXPECT_NEAR(handleOf(*section, 2)(1), q.y(), 1e-9);
    click(b);
    std::shared_ptr<Strategy> editing = controller.getStrategy();
    ASSERT_TRUE(std::dynamic_pointer_cast<BaseSectionStrategy>(editing));
    EXPECT_NE(editing, creating);
    // Only the tool object is replaced; the section itself is the one made by the first click.
    EXPECT_EQ(editing->getElement(), section);
    EXPECT_FALSE(editing->isDragging());
    EXPECT_TRUE(section->isActive());
    EXPECT_TRUE(section->isSelected());
    EXPECT_TRUE(inModel(section));
    EXPECT_NEAR(handleOf(*section, 2)(0), q.x(), 1e-9);
    // The view drew it with the section item.
    ASSERT_TRUE(viewer.itemOf(section));
    // The number 1008 serves as tool mode, element type and graphics item type alike.
    EXPECT_EQ(viewer.itemOf(section)->type(), 1008);
}

TEST_F(SectionTool, FirstClickOnAFoundLinePointStartsThere)
{
    controller.setMode(1008, nullptr);
    const QPointF found = sheetAt(QPoint(120, 90)) + QPointF(0.013, -0.007);
    // Replaces the tool that setMode installed, so the click below reaches one that already has
    // its found point.
    controller.setStrategy(std::make_shared<SnappedSectionTool>(&controller, found));
    // The click is two pixels left of and three below the pixel the point was built from. Matching
    // the point to 1e-12 thus shows that the start comes from the line point and not from the
    // cursor.
    click(QPoint(118, 93), Qt::AltModifier);
    std::shared_ptr<ElementBaseSection> section = current();
    ASSERT_TRUE(section);
    EXPECT_NEAR(handleOf(*section, 3)(0), found.x(), 1e-12);
    EXPECT_NEAR(handleOf(*section, 3)(1), found.y(), 1e-12);
    EXPECT_NEAR(handleOf(*section, 2)(0), found.x() + 0.1, 1e-12);
}

TEST_F(SectionTool, WrongViewsGiveTheirMessageAndCreateNothing)
{
    // One wrong combination of sheet projection and view type, with the message expected for it.
    struct Case {
        int projection;
        int viewType;
        const char *text;
    };
    // The same projection can be right or wrong depending on the view type: 1 and 16 are used for
    // drawing in standard views by other tests here and are refused in a layout view. Projections
    // 8 and 32 are refused in a standard view.
    const Case cases[] = {
        {1, MVCViewBase::WTYPE_LAYOUT, "A section can be defined in the top view only."},
        {8, MVCViewBase::WTYPE_STANDARD, "A layout can be defined in the front and left view only."},
        {32, MVCViewBase::WTYPE_STANDARD, "A layout can be defined in the front and left view only."},
        {16, MVCViewBase::WTYPE_LAYOUT, "A layout can be defined in the front and left view only."},
    };
    for (const Case &c : cases) {
        showProjection(c.projection);
        viewer.setViewType(c.viewType);
        controller.setMode(1008, nullptr);
        // Must exist before the click, since the message opens during it. It is created anew in
        // each round, so the expected count is 1 every time and not a running total.
        kvtest::Answering answering([](QDialog &dialog) { dialog.reject(); });
        // Counted before the click, so that a box left behind under the sheet would show as a
        // difference.
        const int children = base->getChildList().size();
        click(QPoint(100, 100));
        EXPECT_EQ(answering.runs, 1) << c.projection;
        EXPECT_TRUE(answering.last.text.contains(QString::fromLatin1(c.text))) << c.projection;
        EXPECT_EQ(base->getChildList().size(), children);
        EXPECT_FALSE(controller.getStrategy()->getElement());
    }
}

TEST_F(SectionTool, LayoutCutKeepsItsHeightWhileTheMouseDrags)
{
    // The front and the left sheet run through the same steps but stretch a different handle, see
    // below.
    for (int projection : {16, 4}) {
        showProjection(projection);
        controller.setMode(1008, nullptr);
        click(QPoint(80, 120));
        std::shared_ptr<ElementBaseSection> layout = current();
        ASSERT_TRUE(layout) << projection;
        EXPECT_TRUE(layout->isStretch());
        EXPECT_EQ(layout->getProjection(), projection);

        // What the move must do: the cursor's y replaced by the z of PO_X.
        auto expected = std::dynamic_pointer_cast<ElementBaseSection>(make(1008));
        // Copies the layout while it still has its shape from the first click. After move() the
        // starting state would be gone and the expected box could not be computed.
        layout->clone(expected);
        const QPoint to(260, 40);
        QPointF p = sheetAt(to);
        // Index 2 is the z coordinate. With it in place of the cursor's y, only the sideways part
        // of the mouse movement reaches the box.
        p.setY(handleOf(*layout, 2)(2));
        // The mouse pulls handle 2 on the front sheet (16) and handle 5 on the left sheet (4).
        const int moved = projection == 16 ? 2 : 5;
        expected->updateBox(projection, base->getViewMatrix(), p, moved);
        move(to);
        // Compares the six axis ends and not just the pulled one, so an unwanted change on another
        // side of the box is noticed too.
        for (int id = 2; id <= 7; ++id) {
            EXPECT_LT(cv::norm(handleOf(*layout, id) - handleOf(*expected, id)), 1e-9) << projection << " " << id;
        }
        click(to);
        EXPECT_FALSE(controller.getStrategy()->isDragging());
        EXPECT_EQ(current(), layout);
        EXPECT_TRUE(inModel(layout));
        // Leaves the section mode before the sheet is turned, so that the next projection enters
        // it afresh.
        controller.setMode(1018, nullptr);
    }
}

TEST_F(SectionTool, HandlesArePickedInOrderWithinSevenPixels)
{
    std::shared_ptr<ElementBaseSection> section = drawSection(QPoint(100, 150), QPoint(300, 150));
    ASSERT_TRUE(section);
    // Sheet units per view pixel; multiplying by it lets the test give box sizes in pixels.
    const double r = viewer.getViewResolution();
    // Handles 6 and 7 are put 40 and 60 pixels from the centre, and the line ends are about 100
    // away. The pick areas therefore do not overlap, and each test position has one possible
    // answer.
    section->setBoxBound(40 * r, 6);
    section->setBoxBound(60 * r, 7);
    auto tool = controller.getStrategy();
    auto at = [&](const cv::Mat_<double> &h) { return viewer.getViewPos(QPointF(h(0), h(1))); };
    const QPoint centre = at(section->getBoxCenter());
    EXPECT_EQ(tool->getHandle(&viewer, centre), 1);
    for (int id : {2, 3, 6, 7}) {
        const QPoint pos = at(handleOf(*section, id));
        // The distance counted is the sum of both offsets, not the straight line: (4, 3) gives 7
        // and still hits, while (4, 4) gives 8 and misses although it is only about 5.7 pixels
        // away.
        EXPECT_EQ(tool->getHandle(&viewer, pos + QPoint(4, 3)), id);
        EXPECT_EQ(tool->getHandle(&viewer, pos + QPoint(-3, -4)), id);
        EXPECT_EQ(tool->getHandle(&viewer, pos + QPoint(4, 4)), 0);
    }
    // PO_Y and NE_Y lie above and below the centre: the centre comes first.
    EXPECT_EQ(tool->getHandle(&viewer, at(handleOf(*section, 4))), 1);

    // Seen from the front only the centre and PO_Y / NE_Y can be picked.
    showProjection(16);
    const cv::Mat_<double> m = base->getViewMatrix();
    // In the turned sheet a project point must pass through the view matrix before its x and y are
    // sheet coordinates. The lambda at() above skips this step, which works only for the identity
    // matrix of the top view.
    auto seen = [&](const cv::Mat_<double> &h) {
        const cv::Mat_<double> s = m * h;
        return viewer.getViewPos(QPointF(s(0), s(1)));
    };
    // Moves handles 4 and 5 200 pixels away from the centre. Otherwise the centre, which is tested
    // first, could win at their positions.
    section->setBoxBound(200 * r, 4);
    section->setBoxBound(200 * r, 5);
    EXPECT_EQ(tool->getHandle(&viewer, seen(section->getBoxCenter())), 1);
    EXPECT_EQ(tool->getHandle(&viewer, seen(handleOf(*section, 4))), 4);
    EXPECT_EQ(tool->getHandle(&viewer, seen(handleOf(*section, 5))), 5);
    // The line ends are well clear of the centre in this view as well, so 0 means that they are
    // not offered here, not that another handle covers them.
    EXPECT_EQ(tool->getHandle(&viewer, seen(handleOf(*section, 2))), 0);
    EXPECT_EQ(tool->getHandle(&viewer, seen(handleOf(*section, 3))), 0);

    // A finished section offers no handle, not even the centre that was picked a moment ago.
    section->setProcessStatus(ElementProcessable::JOB_DONE);
    EXPECT_EQ(tool->getHandle(&viewer, seen(section->getBoxCenter())), 0);
}

TEST_F(SectionTool, DraggingAHandleMovesIt)
{
    std::shared_ptr<ElementBaseSection> section = drawSection(QPoint(100, 150), QPoint(300, 150));
    ASSERT_TRUE(section);
    const cv::Mat_<double> h2 = handleOf(*section, 2);
    // The grab pixel is computed from the handle, so the press lands within the pick distance.
    const QPoint grab = viewer.getViewPos(QPointF(h2(0), h2(1)));
    const QPoint to = grab + QPoint(30, 40);
    drag(viewer.viewport(), {grab, to});
    EXPECT_EQ(current(), section);
    // The handle ends exactly under the cursor; no offset between the grab point and the handle is
    // kept.
    EXPECT_NEAR(handleOf(*section, 2)(0), sheetAt(to).x(), 1e-9);
    EXPECT_NEAR(handleOf(*section, 2)(1), sheetAt(to).y(), 1e-9);
    // Releasing the button lets go of the handle, and 0 stands for none held.
    EXPECT_EQ(controller.getStrategy()->getHandleIndex(), 0);
}

TEST_F(SectionTool, MenusOfferWhatTheBoxAllows)
{
    std::shared_ptr<ElementBaseSection> section = drawSection(QPoint(100, 150), QPoint(300, 150));
    ASSERT_TRUE(section);
    auto tool = std::dynamic_pointer_cast<BaseSectionStrategy>(controller.getStrategy());
    // Finds an entry by its exact text. Null means that the menu does not have it, which the
    // checks for left-out entries rely on.
    auto item = [](QMenu &menu, const char *text) -> QAction * {
        for (QAction *a : menu.actions()) {
            if (a->text() == QLatin1String(text)) {
                return a;
            }
        }
        return nullptr;
    };
    {
        // Every block builds its own menu, because the enabled states are decided while the menu
        // is built and do not follow later changes of the section.
        QMenu menu;
        tool->buildMenu(&menu, true);
        // There is nothing to open before the section has been processed; the last block sees the
        // same entry enabled once the job is done.
        EXPECT_FALSE(item(menu, "Open")->isEnabled());
        EXPECT_TRUE(item(menu, "Flip direction")->isEnabled());
        EXPECT_TRUE(item(menu, "Align horizontal")->isEnabled());
        EXPECT_TRUE(item(menu, "Align vertical")->isEnabled());
        // Flip swaps the line ends.
        const cv::Mat_<double> h2 = handleOf(*section, 2).clone();
        const cv::Mat_<double> h3 = handleOf(*section, 3).clone();
        EXPECT_TRUE(tool->runMenuAction(item(menu, "Flip direction")));
        EXPECT_LT(cv::norm(handleOf(*section, 2) - h3), 1e-12);
        EXPECT_LT(cv::norm(handleOf(*section, 3) - h2), 1e-12);
    }
    {
        // A stretched box cannot be aligned, but its entries stay visible and are only disabled.
        // The flag remains set for the blocks below.
        section->setStretch(true);
        QMenu menu;
        tool->buildMenu(&menu, true);
        EXPECT_FALSE(item(menu, "Align horizontal")->isEnabled());
        EXPECT_FALSE(item(menu, "Align vertical")->isEnabled());
    }
    {
        QMenu menu;
        // With false as second argument the align entries are left out entirely instead of being
        // disabled.
        tool->buildMenu(&menu, false);
        EXPECT_FALSE(item(menu, "Align horizontal"));
        EXPECT_FALSE(item(menu, "Align vertical"));
        EXPECT_TRUE(item(menu, "Flip direction"));
    }
    {
        section->setProcessStatus(ElementProcessable::JOB_DONE);
        QMenu menu;
        tool->buildMenu(&menu, true);
        EXPECT_TRUE(item(menu, "Open")->isEnabled());
        EXPECT_FALSE(item(menu, "Flip direction")->isEnabled());
        EXPECT_FALSE(item(menu, "Align horizontal")->isEnabled());
    }
}

TEST_F(SectionTool, EscapeWhileCreatingLeavesNoHalfMadeBox)
{
    controller.setMode(1008, nullptr);
    click(QPoint(100, 150));
    // This pointer keeps the section alive after Escape, so the sheet and the viewer can still be
    // asked about it.
    std::shared_ptr<ElementBaseSection> section = current();
    ASSERT_TRUE(section);
    key(viewer.viewport(), Qt::Key_Escape);
    EXPECT_FALSE(base->getChildList().contains(section));
    EXPECT_FALSE(viewer.itemOf(section));
}

} // namespace

} // namespace kvt_strategies_BaseSectionStrategyTest
