/*
 * Drives three area tools through the viewer the way a user would: clicks lay down a triangle, a
 * click on the first vertex closes it, and later presses grab a vertex or an edge. The
 * controller's mode number picks the tool, and the job element that the tool creates is then read
 * back for its outline, flags and results. Beyond the drawing itself, the tests check when a
 * computed result is dropped, when a job refuses editing and when a job is recorded or removed.
 */
#include "strategies/MergerStrategy.h"
#include "strategies/MeshStrategy.h"
#include "strategies/VolumeStrategy.h"

#include "strategies/OutlineToolFixture.h"

#include "ProjectManager.h"
#include "mvc/GraphRestore.h"

#include "elements/product/ElementMerger.h"
#include "elements/product/ElementMesh.h"
#include "elements/product/ElementVolume.h"
#include "mesh/Mesh.h"

namespace kvt_strategies_AreaJobStrategiesTest {

using namespace viewtest;

inline namespace local {

// Makes the fixture's model the one ProjectManager hands out while a test runs; TearDown puts the
// earlier one back.
struct JobTool : OutlineTool {
    void SetUp() override
    {
        OutlineTool::SetUp();
        previousModel = ProjectManager::getInstance()->getMVCModel();
        ProjectManager::getInstance()->setMVCModel(&model);
    }
    void TearDown() override
    {
        // Stops the tool first: leaving a mode with an open outline removes its job, and that
        // should happen while ProjectManager still points to this test's model.
        controller.setMode(1018, nullptr);
        ProjectManager::getInstance()->setMVCModel(previousModel);
        OutlineTool::TearDown();
    }
    // Three open points. Closing repeats the first, so a closed outline has 4 points, and index 1
    // is the corner at (70, 20) that the later tests drag.
    QList<QPoint> triangle() { return {at(20, 20), at(70, 20), at(70, 70)}; }
    MVCModelBase *previousModel = nullptr;
};

} // namespace

TEST_F(JobTool, EachToolMakesItsJobAndClosesIntoAnEditingToolOfItsMode)
{
    struct Case {
        int mode;
        int viewTypes;
    } cases[] = {{1019, 0xE3}, {1013, 3}, {1012, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        controller.setMode(c.mode, nullptr);
        ASSERT_TRUE(controller.getStrategy());
        EXPECT_EQ(controller.getStrategy()->getViewTypes(), c.viewTypes);
        EXPECT_TRUE(controller.getStrategy()->isLinePointEnabled());
        clickAll(triangle());
        // Held across the closing click, so that the comparison below shows the same element being
        // edited further, not a new one.
        std::shared_ptr<Element> job = controller.getStrategy()->getElement();
        ASSERT_TRUE(job);
        EXPECT_EQ(job->getType(), c.mode);
        EXPECT_TRUE(inModel(job));
        EXPECT_EQ(job->getProjection(), 1);
        EXPECT_TRUE(job->isSelected() && job->isActive());
        move(triangle().first());
        click(triangle().first());
        EXPECT_EQ(controller.getMode(), c.mode);
        EXPECT_EQ(controller.getStrategy()->getElement(), job);
        EXPECT_FALSE(controller.getStrategy()->isDragging());
        EXPECT_TRUE(dynamic_cast<ElementAreaAdapter *>(job.get())->isClosed());
        expectNear(outlineOf(job).first(), sheetAt(triangle().first()));
    }
}

TEST_F(JobTool, MergerInAnUnrolledSectionDrawsNoGridScaleOrScansAndIsRecorded)
{
    // One expected value covers the grid, the scaler and the scan marker; the layout is the case
    // in which closing leaves them on.
    struct Case {
        int viewType;
        bool decorations;
    } cases[] = {{MVCViewBase::WTYPE_LAYOUT, true},
                 {MVCViewBase::WTYPE_CYLINDRICALSECTION, false},
                 {MVCViewBase::WTYPE_POLYSECTION, false},
                 {MVCViewBase::WTYPE_CURVESECTION, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.viewType);
        viewer.setViewType(c.viewType);
        controller.setMode(1019, nullptr);
        // The history is shared by all cases, so it is emptied for the count of 1 after closing to
        // hold for each.
        model.clearEntries();
        clickAll(triangle());
        auto merger = current<ElementMerger>();
        ASSERT_TRUE(merger);
        merger->setScanMarker(true);
        // Mergers are not undoable by default; the history takes the
        // record of one that is.
        merger->setUndoable(true);
        EXPECT_TRUE(model.getEntries().isEmpty());
        move(triangle().first());
        click(triangle().first());
        EXPECT_EQ(merger->getImgGrid(), c.decorations);
        EXPECT_EQ(merger->getImgScaler(), c.decorations);
        EXPECT_EQ(merger->getScanMarker(), c.decorations);
        // Closing recorded the addition under the sheet.
        ASSERT_EQ(model.getEntries().size(), 1);
        EXPECT_EQ(model.getLastEntry()->getType(), GraphRestore::Add);
        EXPECT_EQ(model.getLastEntry()->element, merger);
        EXPECT_EQ(model.getLastEntry()->uuids, QList<QUuid>{base->getUuid()});
    }
}

TEST_F(JobTool, ARunMergerRefusesTheGrab)
{
    controller.setMode(1019, nullptr);
    drawClosed(triangle());
    auto merger = current<ElementMerger>();
    ASSERT_TRUE(merger);
    const QPolygonF before = outlineOf(merger);
    merger->setProcessStatus(ElementProcessable::JOB_DONE);
    // Starts exactly on vertex 1, so only the job's status can be the reason for the refusal.
    drag(viewer.viewport(), {at(70, 20), at(85, 30)});
    EXPECT_EQ(outlineOf(merger), before);
    EXPECT_NE(controller.getMode(), 1019);

    // Not run yet: the same drag moves the vertex.
    merger->setProcessStatus(0);
    // The refused press left mode 1019, so the tool has to be set up again, this time with the
    // existing merger.
    controller.setMode(1019, merger);
    drag(viewer.viewport(), {at(70, 20), at(85, 30)});
    expectNear(outlineOf(merger)[1], sheetAt(at(85, 30)));
}

TEST_F(JobTool, MovingAVertexOfAComputedMeshDropsTheMeshAtTheFirstMove)
{
    controller.setMode(1013, nullptr);
    drawClosed(triangle());
    auto mesh = current<ElementMesh>();
    ASSERT_TRUE(mesh);
    // An empty mesh is enough, since only its presence is checked.
    mesh->setMesh(std::make_shared<Mesh>());
    // A press alone keeps the mesh.
    press(at(70, 20));
    EXPECT_TRUE(mesh->getMesh());
    dragTo(at(80, 30));
    EXPECT_FALSE(mesh->getMesh());
    release(at(80, 30));
    expectNear(outlineOf(mesh)[1], sheetAt(at(80, 30)));

    // A hover over a done mesh changes no cursor.
    mesh->setProcessStatus(ElementProcessable::JOB_DONE);
    // A shape set here by hand, so that any cursor set by the hover would show.
    viewer.viewport()->setCursor(Qt::WaitCursor);
    move(at(80, 30));
    EXPECT_EQ(viewer.viewport()->cursor().shape(), Qt::WaitCursor);
}

TEST_F(JobTool, MovingAVertexOfAComputedVolumeDropsSurfaceFloorAndValue)
{
    controller.setMode(1012, nullptr);
    drawClosed(triangle());
    auto volume = current<ElementVolume>();
    ASSERT_TRUE(volume);
    volume->setSurface(std::make_shared<ElementMesh>());
    volume->setFloor(std::make_shared<ElementMesh>());
    volume->setVolume(12.5);
    // The grab runs the tool's move with the same event: the result goes at
    // the press.
    press(at(70, 20) + QPoint(2, 1));
    EXPECT_FALSE(volume->getSurface());
    EXPECT_FALSE(volume->getFloor());
    EXPECT_EQ(volume->getVolume(), ElementVolume::NOT_COMPUTED);
    expectNear(outlineOf(volume)[1], sheetAt(at(70, 20) + QPoint(2, 1)));
    release(at(70, 20) + QPoint(2, 1));

    // A press on an edge inserts a vertex, which the same event leaves where
    // it was inserted.
    const QPoint onEdge = at(70, 45);
    press(onEdge);
    const QPolygonF p = outlineOf(volume);
    // Three vertices, the inserted one and the closing repeat make 5; the new one sits at index 2,
    // between vertices 1 and 2.
    ASSERT_EQ(p.size(), 5);
    expectNear(p[2], sheetAt(onEdge));
    release(onEdge);
}

TEST_F(JobTool, StoppingWhileDrawingRemovesTheJob)
{
    for (int mode : {1019, 1013, 1012}) {
        controller.setMode(mode, nullptr);
        clickAll(triangle());
        // This pointer keeps the job alive after the tool is gone, so the model can still be asked
        // about it.
        std::shared_ptr<Element> job = controller.getStrategy()->getElement();
        ASSERT_TRUE(job);
        controller.setMode(1018, nullptr);
        EXPECT_FALSE(inModel(job)) << mode;
    }
}

} // namespace kvt_strategies_AreaJobStrategiesTest
