#include "strategies/PlaneStrategy.h"

#include "PanoToolFixture.h"

#include "filter/Patchlet.h"

#include "LogCapture.h"
#include "elements/ElementFactory.h"
#include "elements/ElementPlaneFeature.h"
#include "util/RandomHelpers.h"

#include <QSet>

#include <atomic>
#include <cstdint>
#include <cmath>

namespace kvt_strategies_PlaneStrategyTest {

using namespace panotool;

namespace {

std::shared_ptr<Patchlet> patch(int size, const QList<QPair<int, int>> &cells)
{
    auto p = std::make_shared<Patchlet>();
    p->superPixelSize = size;
    p->cells = cells;
    return p;
}

// A loader that records the sheets asked of it and, in its run, gives the
// scan the patches the superpixel computation would find.
class PatchLoader : public ScanBackgroundLoader
{
public:
    void setSheets(quint64 sheets) override
    {
        requests << sheets;
        ScanBackgroundLoader::setSheets(sheets);
    }
    QList<quint64> requests;
    QList<std::shared_ptr<Patchlet>> patches;
    std::atomic<int> runs{0};

protected:
    void run() override
    {
        ++runs;
        if (std::shared_ptr<ElementScan> scan = getScan()) {
            scan->setPatchlets(patches);
        }
    }
};

// A panorama view of a scan without scan data: no 3D point anywhere.
struct PlaneLookup : ::testing::Test {
    void SetUp() override
    {
        controller.setModel(&model);
        viewer.setModel(&model);
        viewer.setController(&controller);
        model.registerView(&viewer);
        controller.attachView(&viewer);
        scan = std::dynamic_pointer_cast<ElementScan>(viewtest::make(qvdefs::TYPE_SCAN));
        scan->setPanoRows(600);
        scan->setPanoCols(1100);
        viewer.setBaseElement(scan);
        viewer.resize(400, 300);
        viewer.show();
        viewer.scene()->setSceneRect(QRectF(0, 0, 200, 150));
        viewer.QGraphicsView::fitInView(QRectF(0, 0, 200, 150), Qt::KeepAspectRatio);
        viewer.updateViewRes();
        QApplication::processEvents();
        controller.setMode(qvdefs::TYPE_PLANE, nullptr);
    }
    void TearDown() override
    {
        controller.setMode(qvdefs::TYPE_SELECT, nullptr);
        controller.detachView(&viewer);
        model.unregisterView(&viewer);
    }
    void altClick(QPointF pano, Qt::KeyboardModifiers mods = Qt::AltModifier)
    {
        PanoScene::click(&viewer, pano, mods);
    }
    std::shared_ptr<ElementPlaneFeature> held() const
    {
        return std::dynamic_pointer_cast<ElementPlaneFeature>(controller.getStrategy()->getElement());
    }
    MVCModelBase model;
    MVCController2d controller;
    panotest::PanoViewer viewer;
    std::shared_ptr<ElementScan> scan;
};

TEST(PlaneCells, TheClickedCellIsRowAndColumnOfTheCellGrid)
{
    const struct {
        QPointF at;
        int size;
        QPoint cell; // (row, column)
    } cases[] = {
        {{40.5, 33.0}, 16, {2, 2}},
        {{0.0, 0.0}, 16, {0, 0}},
        {{15.99, 16.0}, 16, {1, 0}},
        {{47.0, 4.0}, 5, {0, 9}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PlaneStrategy::cellAt(c.at, c.size), c.cell) << c.at.x() << " " << c.at.y();
    }
}

TEST_F(PlaneLookup, AOneCellPatchGivesAClosedOutlineThroughItsCorners)
{
    // The first patch holding the cell wins.
    scan->setPatchlets({patch(16, {{0, 0}, {0, 1}}), patch(16, {{2, 2}}), patch(16, {{2, 2}, {2, 3}})});
    altClick(QPointF(40.5, 33.0));
    const std::shared_ptr<ElementPlaneFeature> plane = held();
    ASSERT_TRUE(plane);
    EXPECT_FALSE(controller.getStrategy()->isDragging());
    EXPECT_EQ(plane->getParent(), scan);
    EXPECT_TRUE(plane->isClosed());
    QPolygonF outline = plane->getPolygon();
    ASSERT_EQ(outline.size(), 5);
    EXPECT_EQ(outline.first(), outline.last());
    outline.removeLast();
    // The four corners of cell (2, 2), each once; neighbours share an edge.
    const QSet<QPair<double, double>> corners = {{32, 32}, {48, 32}, {48, 48}, {32, 48}};
    QSet<QPair<double, double>> seen;
    for (int i = 0; i < 4; ++i) {
        seen << qMakePair(outline[i].x(), outline[i].y());
        const QPointF step = outline[(i + 1) % 4] - outline[i];
        EXPECT_EQ(std::abs(step.x()) + std::abs(step.y()), 16.0);
    }
    EXPECT_EQ(seen, corners);
    // The release fits: without any 3D point it fails, and the feature
    // stays with its outline, pushed to the model.
    EXPECT_TRUE(model.getElementsOfType(qvdefs::TYPE_PLANE).contains(plane));
    EXPECT_TRUE(plane->getPosition().empty());
    EXPECT_EQ(controller.getStrategy()->getHandleIndex(), 0);
}

TEST_F(PlaneLookup, TheOutlineKeepsOnlyCornersOfThePatch)
{
    // An L of five cells: three down, then two more to the right.
    scan->setPatchlets({patch(16, {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}})});
    altClick(QPointF(8, 40));
    const std::shared_ptr<ElementPlaneFeature> plane = held();
    ASSERT_TRUE(plane);
    ASSERT_TRUE(plane->isClosed());
    QPolygonF outline = plane->getPolygon();
    outline.removeLast();
    const int n = outline.size();
    ASSERT_GE(n, 4);
    QSet<QPair<double, double>> seen;
    for (int i = 0; i < n; ++i) {
        const QPointF a = outline[(i + n - 1) % n];
        const QPointF b = outline[i];
        const QPointF c = outline[(i + 1) % n];
        seen << qMakePair(b.x(), b.y());
        // A cell corner, and never on the straight line through its
        // neighbours (runs along an edge keep only their ends).
        EXPECT_EQ(std::fmod(b.x(), 16.0), 0.0);
        EXPECT_EQ(std::fmod(b.y(), 16.0), 0.0);
        EXPECT_NE((b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x()), 0.0) << i;
    }
    EXPECT_EQ(seen.size(), n);
    for (const auto &corner : {qMakePair(0.0, 0.0), qMakePair(16.0, 0.0), qMakePair(48.0, 32.0), qMakePair(48.0, 48.0),
                               qMakePair(0.0, 48.0)}) {
        EXPECT_TRUE(seen.contains(corner)) << corner.first << " " << corner.second;
    }
    EXPECT_FALSE(seen.contains(qMakePair(0.0, 16.0)));
    EXPECT_FALSE(seen.contains(qMakePair(0.0, 32.0)));
}

TEST_F(PlaneLookup, OffEveryPatchOrWithMoreThanAltNothingIsLookedUp)
{
    scan->setPatchlets({patch(16, {{2, 2}})});
    altClick(QPointF(100, 100));
    EXPECT_FALSE(held());
    EXPECT_TRUE(scan->getChildren(qvdefs::TYPE_PLANE, false).isEmpty());

    // Alt with Shift: an ordinary press, which draws; without a 3D point
    // under it no outline point is added.
    altClick(QPointF(40.5, 33.0), Qt::AltModifier | Qt::ShiftModifier);
    const std::shared_ptr<ElementPlaneFeature> drawn = held();
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(controller.getStrategy()->isDragging());
    EXPECT_TRUE(drawn->getPoints().isEmpty());
    EXPECT_TRUE(drawn->getBoundary().isEmpty());

    // Alt while a feature is held is an ordinary press as well.
    altClick(QPointF(40.5, 33.0));
    EXPECT_EQ(held(), drawn);
    EXPECT_TRUE(drawn->getPoints().isEmpty());
}

TEST_F(PlaneLookup, WithoutPatchesTheLoaderComputesThemFirst)
{
    auto loader = std::make_shared<PatchLoader>();
    loader->setScan(scan);
    loader->patches = {patch(16, {{2, 2}})};
    viewer.setBackgroundLoader(loader);
    loader->requests.clear();
    altClick(QPointF(40.5, 33.0));
    EXPECT_EQ(loader->runs, 1);
    EXPECT_EQ(loader->requests, QList<quint64>{0x111000000ull});
    ASSERT_TRUE(held());
    EXPECT_TRUE(held()->isClosed());

    // With patches at hand the loader is left alone.
    controller.setMode(qvdefs::TYPE_PLANE, nullptr);
    altClick(QPointF(40.5, 33.0));
    EXPECT_EQ(loader->runs, 1);
}

// Points on the plane z = x - 0.5 (whole millimetres, kept exactly by the
// container), with the fixture's hole.
scanfixture::ScanSpec planeSpec()
{
    scanfixture::ScanSpec spec = panotest::smallSpec();
    spec.point = [](int r, int c) { return cv::Vec3d(1.0 + c * 0.001, -2.0 + r * 0.002, 0.5 + c * 0.001); };
    return spec;
}

TEST_F(PanoScene, ADrawnOutlineTakesOnlyPointsWith3DPointsAndIsFittedOnEveryRelease)
{
    panotest::PanoViewer *view = openNewScan(QStringLiteral("A"), planeSpec());
    ASSERT_TRUE(view);
    controller.setMode(qvdefs::TYPE_PLANE, nullptr);
    const QList<QPointF> corners = {{180.5, 90.5}, {260.5, 90.5}, {260.5, 140.5}};
    QList<cv::Mat_<double>> points;
    for (const QPointF &c : corners) {
        points << pointAt(view, click(view, c));
    }
    auto plane = std::dynamic_pointer_cast<ElementPlaneFeature>(controller.getStrategy()->getElement());
    ASSERT_TRUE(plane);
    EXPECT_TRUE(controller.getStrategy()->isDragging());
    // A point in the hole is not added.
    click(view, QPointF(215.5, 110.5));
    ASSERT_EQ(plane->getPoints().size(), 3);
    const QList<cv::Mat_<double>> boundary = plane->getBoundary();
    ASSERT_EQ(boundary.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_LT(cv::norm(boundary[i] - points[i]), 1e-12) << i;
    }
    EXPECT_TRUE(plane->getPosition().empty()); // no fit while drawing

    // Closing hands the feature to a fresh tool, whose release fits it.
    const auto drawer = controller.getStrategy();
    click(view, corners.first());
    EXPECT_NE(controller.getStrategy(), drawer);
    EXPECT_EQ(controller.getStrategy()->getElement(), plane);
    EXPECT_TRUE(plane->isClosed());
    auto expectFitted = [&]() {
        const cv::Mat_<double> p = plane->getPosition();
        ASSERT_EQ(p.rows, 4);
        // The plane -x + z + 0.5 = 0, either orientation.
        const double n = std::sqrt(p(0) * p(0) + p(1) * p(1) + p(2) * p(2));
        const double s = p(2) / n > 0 ? 1.0 / n : -1.0 / n;
        EXPECT_NEAR(p(0) * s, -std::sqrt(0.5), 1e-6);
        EXPECT_NEAR(p(1) * s, 0.0, 1e-6);
        EXPECT_NEAR(p(2) * s, std::sqrt(0.5), 1e-6);
        EXPECT_NEAR(p(3) * s, 0.5 * std::sqrt(0.5), 1e-6);
    };
    expectFitted();
    EXPECT_TRUE(model.getElementsOfType(qvdefs::TYPE_PLANE).contains(plane));

    // An edit's release fits again, whatever the random draw.
    for (std::uint32_t seed = 0; seed < 5; ++seed) {
        setRandomSeed(seed);
        plane->setPosition(cv::Mat_<double>());
        const QPoint vertex = view->getViewPos(plane->getPolygon().at(1));
        viewtest::drag(view->viewport(), {vertex, vertex + QPoint(3 + int(seed), 2)});
        expectFitted();
    }
}

} // namespace

} // namespace kvt_strategies_PlaneStrategyTest
