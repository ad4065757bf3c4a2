/*
 * Tests two export tools on a 2D sheet: a closed outline with a height range, and a web export
 * given by a rectangle. Outlines are drawn in the top view and then looked at from the front,
 * where only the box handles count and the bounds can be dragged. The web rectangle follows two
 * clicks and keeps its corners as they were set, even when they cross. The scan index is state
 * shared through ProjectManager, so tests that depend on the height range set it before they draw.
 */
#include "strategies/CloudExportStrategy.h"
#include "strategies/WebStrategy.h"

#include "strategies/OutlineToolFixture.h"

#include "ProjectManager.h"
#include "TestEnv.h"

#include "elements/product/ElementCloudExport.h"
#include "elements/product/ElementWeb.h"
#include "index/ZRDx.h"

#include <QFile>

namespace kvt_strategies_ExportStrategiesTest {

using namespace viewtest;

// Being inline, it lets the tests below use its names without a prefix.
inline namespace local {

struct ExportTool : OutlineTool {
    void TearDown() override
    {
        // The tool is ended first, while the scene still exists, and the scan index is put back
        // before the base class clears up. Without that, the index of one test would reach the
        // next one through the singleton.
        controller.setMode(1018, nullptr);
        ProjectManager::getInstance()->setScanIndex(previousIndex);
        OutlineTool::TearDown();
    }
    // An export outline around the sheet centre, closed.
    std::shared_ptr<ElementCloudExport> drawExport()
    {
        controller.setMode(1028, nullptr);
        drawClosed({at(40, 40), at(60, 40), at(60, 60), at(40, 60)});
        return current<ElementCloudExport>();
    }
    // The base sheet becomes a front view: sheet x is project x, sheet y is
    // project z + 50, so the export box stands in the middle of the view.
    void turnToFront()
    {
        // Each row yields one view coordinate: x stays, the sheet's y is z + 50, and the depth is
        // -y. The project point (45, 52, 10) therefore appears at (45, 60) on the sheet.
        cv::Mat_<double> v = cv::Mat_<double>::zeros(4, 4);
        v(0, 0) = 1;
        v(1, 2) = 1;
        v(1, 3) = 50;
        v(2, 1) = -1;
        v(3, 3) = 1;
        base->setViewMatrix(v);
        base->setViewProjection(16);
    }
    // A handle of the export in the current view, in view pixels.
    QPoint handlePixel(const std::shared_ptr<ElementCloudExport> &box, int handle)
    {
        // The handle is given in project coordinates; the view matrix turns it into sheet
        // coordinates, which at() maps to a pixel.
        const cv::Mat_<double> q = base->getViewMatrix() * box->getOutlineMatrix(handle);
        return at(q(0), q(1));
    }
    // The view position of a bound (frame height) over the box centre.
    QPoint boundPixel(const std::shared_ptr<ElementCloudExport> &box, double bound)
    {
        cv::Mat_<double> c = box->getOutlineMatrix(1);
        // Bounds are heights in the box's own frame, so the centre is first taken from the project
        // into that frame.
        const cv::Mat_<double> frame = box->getLivesProjM() * c;
        // Cloned because copying a cv::Mat only shares its data, and the next line would then
        // change frame as well.
        cv::Mat_<double> up = frame.clone();
        up(2) += bound;
        // Goes back from the frame to the project through the inverse, then on to the sheet.
        const cv::Mat_<double> q = base->getViewMatrix() * box->getLivesProjM().inv() * up;
        return at(q(0), q(1));
    }
    // Read while the fixture is constructed, hence before a test body can replace the index.
    std::shared_ptr<zrd::ZRDx> previousIndex = ProjectManager::getInstance()->getScanIndex();
};

// A scan index with two scan positions, 30 apart in height.
std::shared_ptr<zrd::ZRDx> twoScanIndex()
{
    const QString dir = kvtest::makeTempDir();
    const QString path = dir + QStringLiteral("/s.zrdx");
    // Empty files at the two paths that the index refers to; the scan positions come from the XML
    // alone.
    for (const char *container : {"/a.zrd", "/b.zrd"}) {
        QFile placeholder(dir + QLatin1String(container));
        EXPECT_TRUE(placeholder.open(QIODevice::WriteOnly));
    }
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The 16 motion numbers are written row by row, so the 4th, 8th and 12th are the translation.
    // The first scan is at the origin, the second at (10, 0, -30).
    file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE ZRDX>\n<ZRDX version=\"1.0\">\n<Scans>"
               "<Scan id=\"1\"><FilePath type=\"zrd\">a.zrd</FilePath><Name>a</Name>"
               "<Motion>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</Motion></Scan>"
               "<Scan id=\"2\"><FilePath type=\"zrd\">b.zrd</FilePath><Name>b</Name>"
               "<Motion>1 0 0 10 0 1 0 0 0 0 1 -30 0 0 0 1</Motion></Scan>"
               "</Scans>\n</ZRDX>\n");
    // Closing writes out the buffered text before the reader opens the same path.
    file.close();
    auto index = std::make_shared<zrd::ZRDx>();
    EXPECT_TRUE(index->readZRDxXMLFile(path));
    return index;
}

} // namespace

TEST_F(ExportTool, NewExportRangeComesFromTheScanPositions)
{
    ProjectManager::getInstance()->setScanIndex(nullptr);
    auto box = drawExport();
    ASSERT_TRUE(box);
    // Without an index there are no scan heights to go by, and the range falls back to 10 on
    // either side.
    EXPECT_EQ(box->getLower(), -10.0);
    EXPECT_EQ(box->getUpper(), 10.0);
    EXPECT_TRUE(box->getFlags() & Element::SAVEABLE);

    // 30 between the scan heights, 20 to spare on each side.
    ProjectManager::getInstance()->setScanIndex(twoScanIndex());
    box = drawExport();
    ASSERT_TRUE(box);
    // The sum 30 + 20 = 50 is used in both directions, although the second scan lies below the
    // first.
    EXPECT_EQ(box->getLower(), -50.0);
    EXPECT_EQ(box->getUpper(), 50.0);
}

TEST_F(ExportTool, AnExportMadeInAPanoramaIsNeitherSavedNorShownElsewhere)
{
    viewer.setViewType(MVCViewBase::WTYPE_2DPANO);
    auto box = drawExport();
    ASSERT_TRUE(box);
    // The box can still be removed and closed as usual; only saving and showing it in other views
    // are switched off.
    EXPECT_FALSE(box->getFlags() & Element::SAVEABLE);
    EXPECT_FALSE(box->getFlags() & Element::MULTIVIEWABLE);
    EXPECT_TRUE(box->getFlags() & Element::REMOVEABLE);
    EXPECT_TRUE(box->isClosed());
    // Views other than sheets and panoramas are not the tool's.
    viewer.setViewType(MVCViewBase::WTYPE_POLYSECTION);
    EXPECT_FALSE(controller.getStrategy()->checkView(&viewer));
}

TEST_F(ExportTool, SideViewBoundsSwapWhenTheUpperFaceIsDraggedBelowTheLower)
{
    ProjectManager::getInstance()->setScanIndex(nullptr);
    auto box = drawExport();
    ASSERT_TRUE(box);
    ASSERT_EQ(box->getLower(), -10.0);
    turnToFront();
    // The this-> is required: the new variable is also called tool and hides the fixture's method
    // within its own initialiser.
    auto *tool = this->tool<CloudExportStrategy>();
    ASSERT_TRUE(tool);
    EXPECT_FALSE(tool->isOwnProjection(&viewer));
    // Both pixels are taken before the drag, while the bounds are still 10 and -10.
    const QPoint upper = handlePixel(box, 6);
    const QPoint lower = handlePixel(box, 7);
    EXPECT_EQ(tool->getHandle(&viewer, upper), 6);
    EXPECT_EQ(tool->getHandle(&viewer, lower), 7);
    EXPECT_EQ(tool->getHandle(&viewer, handlePixel(box, 1)), 1);
    // Outline handles belong to the own view only.
    EXPECT_EQ(tool->getHandle(&viewer, at(45, 52)), 0);

    press(upper);
    EXPECT_EQ(tool->getHandleIndex(), 6);
    dragTo(boundPixel(box, 5));
    // The mouse moves in whole pixels, so a dragged bound is met only roughly and gets a
    // tolerance.
    EXPECT_NEAR(box->getUpper(), 5.0, 0.6);
    // Past the lower face: the bounds swap and the drag holds the lower one.
    dragTo(boundPixel(box, -15));
    EXPECT_NEAR(box->getLower(), -15.0, 0.6);
    // The old lower bound becomes the upper one unchanged, so this can be compared exactly. With
    // -15 below -10 the dragged value is now the lower bound, and the held handle changes from 6
    // to 7.
    EXPECT_EQ(box->getUpper(), -10.0);
    EXPECT_EQ(tool->getHandleIndex(), 7);
    // Without the change of handle this move would pull the upper bound again instead of the lower
    // one.
    dragTo(boundPixel(box, -12));
    EXPECT_NEAR(box->getLower(), -12.0, 0.6);
    EXPECT_EQ(box->getUpper(), -10.0);
    release(boundPixel(box, -12));
    EXPECT_EQ(tool->getHandleIndex(), 0);
    EXPECT_LE(box->getLower(), box->getUpper());
}

TEST_F(ExportTool, SideViewCentreHandleChangesNothingButIsAccepted)
{
    ProjectManager::getInstance()->setScanIndex(nullptr);
    auto box = drawExport();
    ASSERT_TRUE(box);
    turnToFront();
    // Also for a done export: the box handles stay in side views.
    box->setProcessStatus(ElementProcessable::JOB_DONE);
    const QPolygonF outline = outlineOf(box);
    drag(viewer.viewport(), {handlePixel(box, 1), handlePixel(box, 1) + QPoint(30, 25)});
    // A drag that the tool does not take ends its mode, as the last test of the web export shows.
    // Staying in 1028 therefore means that the centre handle was accepted.
    EXPECT_EQ(controller.getMode(), 1028);
    EXPECT_EQ(current<ElementCloudExport>(), box);
    EXPECT_EQ(box->getLower(), -10.0);
    EXPECT_EQ(box->getUpper(), 10.0);
    EXPECT_EQ(outlineOf(box), outline);
}

TEST_F(ExportTool, WebTwoClicksAtOneSpotGiveAnEmptyRectangle)
{
    controller.setMode(1020, nullptr);
    EXPECT_FALSE(controller.getStrategy()->isLinePointEnabled());
    click(at(30, 30));
    auto web = current<ElementWeb>();
    ASSERT_TRUE(web);
    EXPECT_TRUE(controller.getStrategy()->isDragging());
    EXPECT_TRUE(inModel(web));
    EXPECT_EQ(web->getInputFiles(), QStringList{base->getLayoutPath()});
    click(at(30, 30));
    EXPECT_EQ(controller.getMode(), 1020);
    EXPECT_EQ(current<ElementWeb>(), web);
    EXPECT_FALSE(controller.getStrategy()->isDragging());
    // Two clicks on one spot still finish the web export; the result is kept with zero size at
    // that spot instead of being dropped.
    EXPECT_TRUE(web->getSheetRect().isEmpty());
    expectNear(web->getSheetRect().topLeft(), sheetAt(at(30, 30)));
}

TEST_F(ExportTool, WebCornersFollowTheMouseAndAreNotNormalised)
{
    controller.setMode(1020, nullptr);
    const QPoint first = at(20, 20);
    const QPoint second = at(60, 50);
    click(first);
    auto web = current<ElementWeb>();
    ASSERT_TRUE(web);
    move(at(40, 40));
    // The corner opposite the first click already follows the mouse before the second click.
    expectNear(web->getSheetRect().topRight(), sheetAt(at(40, 40)));
    click(second);
    // With clicks at (20, 20) and (60, 50) the rectangle has left 20, bottom 20, right 60 and top
    // 50, so its height is -30 from the start.
    QRectF r = web->getSheetRect();
    // The first click stays the left edge and the rectangle's bottom edge.
    expectNear(r.bottomLeft(), sheetAt(first));
    expectNear(r.topRight(), sheetAt(second));

    auto *tool = this->tool<WebStrategy>();
    ASSERT_TRUE(tool);
    // The offsets are added up as for the pick distance of a section: 3 + 4 = 7 hits, 8 misses.
    EXPECT_EQ(tool->getHandle(&viewer, first + QPoint(3, 4)), 2);
    EXPECT_EQ(tool->getHandle(&viewer, second + QPoint(-7, 0)), 3);
    EXPECT_EQ(tool->getHandle(&viewer, second + QPoint(-8, 0)), 0);
    // Handle 2 dragged past handle 3.
    drag(viewer.viewport(), {first, at(50, 40), at(80, 70)});
    r = web->getSheetRect();
    expectNear(r.bottomLeft(), sheetAt(at(80, 70)));
    expectNear(r.topRight(), sheetAt(second));
    // Left is now 80 and right still 60, a width of -20. The handles keep their numbers because
    // the corners are not sorted.
    EXPECT_LT(r.width(), 0);
    EXPECT_NE(r, r.normalized());
    EXPECT_EQ(tool->getHandleIndex(), 0);
}

TEST_F(ExportTool, ADoneWebExportOffersNoHandles)
{
    controller.setMode(1020, nullptr);
    click(at(20, 20));
    click(at(60, 50));
    auto web = current<ElementWeb>();
    ASSERT_TRUE(web);
    auto *tool = this->tool<WebStrategy>();
    // Shows that the handle is there before the job is done, so the 0 below is due to the status
    // alone.
    ASSERT_EQ(tool->getHandle(&viewer, at(20, 20)), 2);
    web->setProcessStatus(ElementProcessable::JOB_DONE);
    EXPECT_EQ(tool->getHandle(&viewer, at(20, 20)), 0);
    EXPECT_EQ(tool->getHandle(&viewer, at(60, 50)), 0);
    const QRectF before = web->getSheetRect();
    drag(viewer.viewport(), {at(20, 20), at(30, 30)});
    EXPECT_EQ(web->getSheetRect(), before);
    // With no handle to hold, the drag is not the tool's, and the web export mode is left.
    EXPECT_NE(controller.getMode(), 1020);
}

} // namespace kvt_strategies_ExportStrategiesTest
