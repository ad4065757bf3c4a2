/*
 * Drives the correspondence tool with clicks in two panorama views of different scans and checks
 * the point pairs it builds. The first hit creates a point under the clicked scan and puts it into
 * a held correspondence; a hit in the other scan completes the pair and the tool lets go of it.
 * The next pair takes over as the only correspondence in the model, while the points of the old
 * one stay with their scans. Refused clicks and an early end of the tool must leave no stray
 * points.
 */
#include "strategies/CorrespondenceStrategy.h"

#include "PanoToolFixture.h"

#include "elements/ElementCorrespondence.h"
#include "elements/ElementPointFeature.h"

namespace kvt_strategies_CorrespondenceStrategyTest {

using namespace panotool;

namespace {

// Opens two scans and only then starts the tool. If a scan fails to open, the assertion ends the
// setup and the test body does not run.
struct CorrespondenceTool : PanoScene {
    void SetUp() override
    {
        PanoScene::SetUp();
        a = openNewScan(QStringLiteral("A"));
        b = openNewScan(QStringLiteral("B"));
        ASSERT_TRUE(a && b);
        controller.setMode(qvdefs::TYPE_CORRESPONDENCE, nullptr);
    }
    // Null means that no pair is in progress, which is also the state right after a pair is
    // completed.
    std::shared_ptr<ElementCorrespondence> held() const
    {
        return std::dynamic_pointer_cast<ElementCorrespondence>(controller.getStrategy()->getElement());
    }
    // Asks the scan itself, so a point counts only if it was really attached to the scan of that
    // view.
    QList<std::shared_ptr<Element>> pointsOf(panotest::PanoViewer *view) const
    {
        return scanOf(view)->getChildren(qvdefs::TYPE_POINT, false);
    }
    // Both scans under a group each, or both under the same group.
    void group(bool separate)
    {
        // The list always gets two entries. For a shared group the second is the first again, so
        // the first() and last() calls below add both scans to one group.
        groups << viewtest::make(qvdefs::TYPE_TRANSFORM);
        groups << (separate ? viewtest::make(qvdefs::TYPE_TRANSFORM) : groups.first());
        groups.first()->addChild(scanOf(a));
        groups.last()->addChild(scanOf(b));
    }
    QList<std::shared_ptr<Element>> groups; // parents are held weakly
    panotest::PanoViewer *a = nullptr;
    panotest::PanoViewer *b = nullptr;
};

TEST_F(CorrespondenceTool, APairSharesTheRunningNumberAndTheNextPairTakesTheNext)
{
    group(false);
    // The click returns the image position it reached, and the checks use that instead of the
    // requested one.
    const QPointF pa = click(a, QPointF(300.5, 40.5));
    const std::shared_ptr<ElementCorrespondence> pair = held();
    ASSERT_TRUE(pair);
    ASSERT_TRUE(pair->P1);
    EXPECT_FALSE(pair->P2);
    // Numbering starts at 1000, and the name is made of P and the number. The partner point gets
    // the same number, the next pair 1001.
    EXPECT_EQ(pair->P1->getID(), 1000);
    EXPECT_EQ(pair->P1->getName(), QStringLiteral("P1000"));
    EXPECT_EQ(pair->P1->getParent(), scanOf(a));
    EXPECT_LT(cv::norm(pair->P1->getPosition() - pointAt(a, pa)), 1e-12);
    // The point remembers its image position as a rectangle one pixel wide and high.
    EXPECT_EQ(pair->P1->getProjectRect(), QRectF(pa.x(), pa.y(), 1, 1));
    EXPECT_TRUE(model.getElementsOfType(qvdefs::TYPE_CORRESPONDENCE).contains(pair));
    EXPECT_TRUE(pair->isSelected());

    const QPointF pb = click(b, QPointF(500.5, 200.5));
    EXPECT_FALSE(held()); // complete: the tool lets go
    ASSERT_TRUE(pair->P2);
    EXPECT_EQ(pair->P2->getID(), 1000);
    EXPECT_EQ(pair->P2->getName(), QStringLiteral("P1000"));
    EXPECT_EQ(pair->P2->getParent(), scanOf(b));
    EXPECT_LT(cv::norm(pair->P2->getPosition() - pointAt(b, pb)), 1e-12);
    // Both points get their status only when the pair is complete. Here it is 5, since the scans
    // share a group.
    EXPECT_EQ(pair->P1->getStatus(), 5);
    EXPECT_EQ(pair->P2->getStatus(), 5);
    EXPECT_FALSE(pair->P1->isSelected() || pair->P2->isSelected());

    // The next pair removes the first correspondence, keeps its points.
    click(b, QPointF(100.5, 100.5));
    const std::shared_ptr<ElementCorrespondence> next = held();
    ASSERT_TRUE(next && next->P1);
    EXPECT_NE(next, pair);
    EXPECT_EQ(next->P1->getName(), QStringLiteral("P1001"));
    // Comparing with a one-element list also shows that the earlier correspondence has left the
    // model.
    EXPECT_EQ(model.getElementsOfType(qvdefs::TYPE_CORRESPONDENCE), QList<std::shared_ptr<Element>>{next});
    EXPECT_EQ(pointsOf(a).size(), 1);
    // View b now has the second point of the old pair and the first of the new one, which shows
    // that a pair may begin in either view.
    EXPECT_EQ(pointsOf(b).size(), 2);
    EXPECT_TRUE(model.getElementsOfType(qvdefs::TYPE_POINT).contains(pair->P1));
    EXPECT_TRUE(model.getElementsOfType(qvdefs::TYPE_POINT).contains(pair->P2));
}

TEST_F(CorrespondenceTool, ScansOfDifferentGroupsMarkBothPointsInterconnecting)
{
    group(true);
    click(a, QPointF(300.5, 40.5));
    const std::shared_ptr<ElementCorrespondence> pair = held();
    ASSERT_TRUE(pair);
    click(b, QPointF(300.5, 40.5));
    ASSERT_TRUE(pair->P1 && pair->P2);
    // 13 is the 5 of a pair within one group plus 8, and both ends carry it.
    EXPECT_EQ(pair->P1->getStatus(), 13);
    EXPECT_EQ(pair->P2->getStatus(), 13);
}

TEST_F(CorrespondenceTool, SameScanTwiceGives367AndNoPointGives353)
{
    // One object answers both messages of this test, so its count goes from 1 to 2.
    kvtest::Answering answering([](QDialog &dialog) { dialog.reject(); });
    // A first click without a point: the (new) correspondence stays empty.
    click(a, QPointF(210.5, 110.5));
    EXPECT_EQ(answering.runs, 1);
    EXPECT_TRUE(answering.last.text.contains(QStringLiteral("There is no 3d information")));
    // The failed click still left the tool holding a correspondence. The next successful click
    // fills this one instead of making another.
    const std::shared_ptr<ElementCorrespondence> pair = held();
    ASSERT_TRUE(pair);
    EXPECT_FALSE(pair->P1);
    EXPECT_TRUE(pointsOf(a).isEmpty());

    click(a, QPointF(300.5, 40.5));
    EXPECT_EQ(held(), pair);
    ASSERT_TRUE(pair->P1);
    click(a, QPointF(310.5, 45.5));
    EXPECT_EQ(answering.runs, 2);
    EXPECT_TRUE(answering.last.text.contains(QStringLiteral("must be in a different view")));
    // The refusal does not cost the first point: the pair is still held and still waits for a
    // point in another scan.
    EXPECT_EQ(held(), pair);
    EXPECT_FALSE(pair->P2);
    EXPECT_EQ(pointsOf(a).size(), 1);
}

TEST_F(CorrespondenceTool, StoppingWithAnIncompletePairLeavesNothingOfIt)
{
    click(a, QPointF(300.5, 40.5));
    const std::shared_ptr<ElementCorrespondence> pair = held();
    ASSERT_TRUE(pair && pair->P1);
    // A separate pointer is needed because stopping the tool clears P1 in the pair, and the model
    // is asked about the point afterwards.
    const std::shared_ptr<ElementPointFeature> first = pair->P1;
    controller.setMode(qvdefs::TYPE_SELECT, nullptr);
    EXPECT_TRUE(pointsOf(a).isEmpty());
    EXPECT_FALSE(model.getElementsOfType(qvdefs::TYPE_POINT).contains(first));
    EXPECT_TRUE(model.getElementsOfType(qvdefs::TYPE_CORRESPONDENCE).isEmpty());
    EXPECT_FALSE(pair->P1);

    // A complete pair survives the mode change.
    controller.setMode(qvdefs::TYPE_CORRESPONDENCE, nullptr);
    click(a, QPointF(300.5, 40.5));
    click(b, QPointF(300.5, 40.5));
    // The same mode change as above, but nothing is in progress now, so points and correspondence
    // stay.
    controller.setMode(qvdefs::TYPE_SELECT, nullptr);
    EXPECT_EQ(pointsOf(a).size(), 1);
    EXPECT_EQ(pointsOf(b).size(), 1);
    EXPECT_EQ(model.getElementsOfType(qvdefs::TYPE_CORRESPONDENCE).size(), 1);
}

TEST_F(CorrespondenceTool, TheMenuOffersOpenAndNoDuplicate)
{
    click(a, QPointF(300.5, 40.5));
    MenuPick menu;
    // Set up before the menu is requested, because the lists read below are filled while it is
    // open.
    menu.pickLater(QString());
    EXPECT_TRUE(controller.getStrategy()->onContextMenu(a, nullptr));
    const int duplicate = menu.offered.indexOf(QStringLiteral("Dupli&cate"));
    // indexOf gives -1 for a missing entry, which must not be used as an index into the list of
    // enabled states.
    ASSERT_GE(duplicate, 0);
    EXPECT_FALSE(menu.enabled.at(duplicate));
    EXPECT_EQ(menu.offered.last(), QStringLiteral("Open"));
}

} // namespace

} // namespace kvt_strategies_CorrespondenceStrategyTest
