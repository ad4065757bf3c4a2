#include "strategies/AreaStrategy.h"

#include "strategies/OutlineToolFixture.h"

#include "config/colorSetting.h"
#include "elements/annotation/ElementArea.h"
#include "elements/product/ElementMerger.h"
#include "geometry/Polygons.h"
#include "items/QGBaseItem.h"
#include "PythonWith.h"

#include <opencv2/imgproc.hpp>

#include <random>

namespace kvt_strategies_AreaStrategyTest {

using namespace viewtest;

inline namespace local {

struct AreaTool : OutlineTool {
    void SetUp() override
    {
        OutlineTool::SetUp();
        controller.setMode(1006, nullptr);
    }
    QPoint a() { return at(20, 20); }
    QPoint b() { return at(70, 20); }
    QPoint c() { return at(70, 70); }
};

QString pythonWithShapely()
{
    return kvtest::pythonWith(QStringLiteral("shapely"));
}

} // namespace

TEST_F(AreaTool, DrawsClosesNearTheFirstVertexAndHandsOverToAnEditingTool)
{
    auto colors = std::make_shared<colorSetting>();
    viewer.setColorSetting(colors);
    clickAll({a(), b(), c()});
    auto area = current<ElementArea>();
    ASSERT_TRUE(area);
    EXPECT_TRUE(inModel(area));
    EXPECT_TRUE(controller.getStrategy()->isDragging());
    EXPECT_EQ(area->getAreaColor(), QGBaseItem::styleColor(colors.get(), 2));
    EXPECT_EQ(area->getProjection(), 1);
    ASSERT_EQ(outlineOf(area).size(), 3);
    // The stored vertices live in the project: the sheet frame turns them.
    const cv::Mat_<double> firstProject = area->getPoints().first();
    const cv::Mat_<double> expected = base->getViewMatrix().inv() *
                                      (cv::Mat_<double>(4, 1) << sheetAt(a()).x(), sheetAt(a()).y(), 0, 1);
    EXPECT_NEAR(firstProject(0), expected(0), 1e-9);
    EXPECT_NEAR(firstProject(1), expected(1), 1e-9);

    // The rubber band follows the mouse; near the first vertex the cursor
    // shows the closing grab.
    move(at(50, 60));
    expectNear(area->getCursorPoint(), sheetAt(at(50, 60)));
    move(a() + QPoint(5, 3));
    EXPECT_EQ(viewer.viewport()->cursor().shape(), Qt::ClosedHandCursor);
    click(a() + QPoint(5, 3));

    EXPECT_EQ(controller.getMode(), 1006);
    EXPECT_EQ(current<ElementArea>(), area);
    EXPECT_FALSE(controller.getStrategy()->isDragging());
    EXPECT_TRUE(area->isClosed());
    const QPolygonF p = outlineOf(area);
    ASSERT_EQ(p.size(), 4);
    // Closed on the first vertex itself, not on the press.
    expectNear(p.last(), p.first());
    expectNear(p.first(), sheetAt(a()));
    EXPECT_TRUE(area->isSelected() && area->isActive());
    // The enclosed area agrees with OpenCV's.
    std::vector<cv::Point2f> contour;
    for (int i = 0; i + 1 < p.size(); ++i) {
        contour.emplace_back(float(p[i].x()), float(p[i].y()));
    }
    const double reference = cv::contourArea(contour);
    EXPECT_GT(reference, 1000.0);
    EXPECT_NEAR(area->getArea(), reference, 1e-5 * reference);
}

TEST_F(AreaTool, ClosingNeedsThreeVerticesAndAPressWithinEightPixels)
{
    // After two vertices a press on the first adds a vertex.
    clickAll({a(), b(), a()});
    auto area = current<ElementArea>();
    ASSERT_TRUE(area);
    EXPECT_TRUE(controller.getStrategy()->isDragging());
    EXPECT_EQ(outlineOf(area).size(), 3);
    key(&viewer, Qt::Key_Escape);
    EXPECT_FALSE(inModel(area));

    struct Case {
        QPoint offset;
        bool closes;
    } cases[] = {
        // Beside the outline, where the closing edge crosses nothing.
        {QPoint(-8, 0), true}, {QPoint(0, -8), true}, {QPoint(-4, -4), true}, {QPoint(-5, -3), true},
        {QPoint(-9, 0), false}, {QPoint(0, -9), false}, {QPoint(-5, -4), false}, {QPoint(-6, -3), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset.x() << "," << c.offset.y());
        controller.setMode(1006, nullptr);
        clickAll({a(), b(), this->c(), a() + c.offset});
        auto drawn = controller.getStrategy()->getElement();
        ASSERT_TRUE(drawn);
        EXPECT_EQ(controller.getStrategy()->isDragging(), !c.closes);
        EXPECT_EQ(outlineOf(drawn).size(), 4);
        EXPECT_EQ(dynamic_cast<ElementArea *>(drawn.get())->isClosed(), c.closes);
        controller.setMode(1018, nullptr);
    }
}

TEST_F(AreaTool, ACrossingPressIsRefusedButAccepted)
{
    clickAll({a(), b(), c()});
    auto area = current<ElementArea>();
    ASSERT_TRUE(area);
    const QPolygonF before = outlineOf(area);
    // From the last vertex (70, 70) to (40, 0) the edge would cross the
    // first edge, far from the first vertex.
    clickAll({at(40, 0)});
    EXPECT_EQ(outlineOf(area), before);
    // Accepted: the tool keeps drawing instead of handing the press to the
    // select tool.
    EXPECT_EQ(controller.getMode(), 1006);
    EXPECT_EQ(current<ElementArea>(), area);
    EXPECT_TRUE(controller.getStrategy()->isDragging());
    // A vertex that does not cross is still taken.
    clickAll({at(20, 70)});
    EXPECT_EQ(outlineOf(area).size(), 4);
}

TEST_F(AreaTool, HandlesVerticesWithinSevenPixelsEdgesWithinFour)
{
    drawClosed({a(), b(), c()});
    auto *tool = this->tool<AreaStrategy>();
    ASSERT_TRUE(tool);
    // The grab needs less than 8 pixels (the close needs 8 or less).
    EXPECT_EQ(tool->getHandle(&viewer, a() + QPoint(4, 3)), 1000);
    EXPECT_EQ(tool->getHandle(&viewer, b() + QPoint(0, -7)), 1001);
    EXPECT_EQ(tool->getHandle(&viewer, c() + QPoint(-3, -4)), 1002);
    // The edge from b to c, away from its ends.
    const QPoint onEdge = at(70, 45);
    EXPECT_EQ(tool->getHandle(&viewer, onEdge), 201);
    EXPECT_EQ(tool->getHandle(&viewer, onEdge + QPoint(4, 0)), 201);
    EXPECT_EQ(tool->getHandle(&viewer, onEdge + QPoint(6, 0)), 0);
    EXPECT_EQ(tool->getHandle(&viewer, at(45, 20)), 200);
    EXPECT_EQ(tool->getHandle(&viewer, at(45, 45)), 202);
    EXPECT_EQ(tool->getHandle(&viewer, at(40, 60)), 0);

    // Hover cursors: size-all on a vertex, pointing hand on an edge, cross
    // elsewhere.
    move(b());
    EXPECT_EQ(viewer.viewport()->cursor().shape(), Qt::SizeAllCursor);
    move(onEdge);
    EXPECT_EQ(viewer.viewport()->cursor().shape(), Qt::PointingHandCursor);
    move(at(40, 60));
    EXPECT_EQ(viewer.viewport()->cursor().shape(), Qt::CrossCursor);
}

TEST_F(AreaTool, DraggingTheFirstVertexMovesTheClosingVertex)
{
    drawClosed({a(), b(), c()});
    auto area = current<ElementArea>();
    ASSERT_TRUE(area);
    drag(viewer.viewport(), {a(), at(15, 25), at(10, 30)});
    const QPolygonF p = outlineOf(area);
    ASSERT_EQ(p.size(), 4);
    expectNear(p.first(), sheetAt(at(10, 30)));
    expectNear(p.last(), p.first());
    EXPECT_TRUE(area->isClosed());
    // The release dropped the handle: a later move changes nothing.
    move(at(30, 40));
    EXPECT_EQ(outlineOf(area), p);
}

TEST_F(AreaTool, PressOnAnEdgeInsertsAVertexThatTheDragMoves)
{
    drawClosed({a(), b(), c()});
    auto area = current<ElementArea>();
    ASSERT_TRUE(area);
    const QPolygonF before = outlineOf(area);
    const QPoint onEdge = at(70, 45);
    press(onEdge);
    QPolygonF p = outlineOf(area);
    ASSERT_EQ(p.size(), 5);
    expectNear(p[2], sheetAt(onEdge));
    expectNear(p[1], before[1]);
    expectNear(p[3], before[2]);
    EXPECT_EQ(controller.getStrategy()->getHandleIndex(), 1002);
    dragTo(at(90, 45));
    release(at(90, 45));
    p = outlineOf(area);
    ASSERT_EQ(p.size(), 5);
    expectNear(p[2], sheetAt(at(90, 45)));
    EXPECT_TRUE(area->isClosed());
}

TEST_F(AreaTool, AMoveThatWouldCrossIsRefused)
{
    drawClosed({a(), b(), c(), at(20, 70)});
    auto area = current<ElementArea>();
    ASSERT_TRUE(area);
    const QPolygonF before = outlineOf(area);
    ASSERT_EQ(before.size(), 5);
    // Vertex c over to the far side of edge d-a makes a bow tie.
    drag(viewer.viewport(), {c(), at(0, 50)});
    EXPECT_EQ(outlineOf(area), before);
    EXPECT_EQ(controller.getMode(), 1006);
    EXPECT_EQ(current<ElementArea>(), area);
    // A harmless move still goes through.
    drag(viewer.viewport(), {c(), at(80, 80)});
    expectNear(outlineOf(area)[2], sheetAt(at(80, 80)));
}

TEST_F(AreaTool, PressBesideTheOutlineGoesToTheSelectTool)
{
    drawClosed({a(), b(), c()});
    auto area = current<ElementArea>();
    click(at(10, 90));
    // The select tool took the press (and the element under it).
    EXPECT_NE(controller.getMode(), 1006);
    EXPECT_NE(current<ElementArea>(), area);
    EXPECT_FALSE(area->isActive());
    EXPECT_TRUE(inModel(area));
}

TEST_F(AreaTool, ProcessedOrRunningJobsOfferNoOutlineHandles)
{
    for (int status : {ElementProcessable::JOB_RUNS, ElementProcessable::JOB_DONE, ElementProcessable::JOB_FAILED}) {
        auto merger = std::dynamic_pointer_cast<ElementMerger>(make(1019));
        base->addChild(merger);
        merger->setLivesProjM(base->getViewMatrix());
        merger->setPolygon(QPolygonF({sheetAt(a()), sheetAt(b()), sheetAt(c()), sheetAt(a())}));
        AreaStrategy tool(&controller);
        tool.setElement(merger);
        merger->setProcessStatus(0);
        EXPECT_EQ(tool.getHandle(&viewer, b()), 1001);
        merger->setProcessStatus(status);
        EXPECT_EQ(tool.getHandle(&viewer, b()), 0) << status;
        EXPECT_EQ(tool.getHandle(&viewer, at(45, 20)), 0) << status;
        tool.setElement(nullptr);
    }
}

TEST_F(AreaTool, StoppingKeepsAClosedOutlineAndRemovesAnOpenOne)
{
    struct Case {
        bool closed;
        bool kept;
    } cases[] = {{true, true}, {false, false}};
    for (const Case &c : cases) {
        controller.setMode(1006, nullptr);
        clickAll({a(), b(), this->c()});
        auto area = current<ElementArea>();
        ASSERT_TRUE(area);
        if (c.closed) {
            // Closed while still flagged as being drawn.
            ASSERT_TRUE(area->closePolygon());
            ASSERT_TRUE(area->isClosed());
        }
        controller.setMode(1005, nullptr);
        EXPECT_EQ(inModel(area), c.kept) << c.closed;
    }
}

// Moves of one vertex of random simple outlines: the tool refuses exactly
// the moves after which the outline is no simple ring for GEOS (through
// shapely's is_simple).
TEST_F(AreaTool, RefusedMovesAgreeWithGeosSimplicity)
{
    const QString python = pythonWithShapely();
    ASSERT_FALSE(python.isEmpty()) << "python3 with shapely missing (package python3-shapely)";
    std::mt19937 rng(62);
    std::uniform_real_distribution<double> angle(0.0, 2 * M_PI);
    std::uniform_real_distribution<double> radius(8.0, 35.0);
    std::uniform_real_distribution<double> coord(15.0, 85.0);

    struct Trial {
        QPolygonF before;
        QPolygonF moved;
        QPolygonF after;
    };
    std::vector<Trial> trials;
    for (int t = 0; t < 150; ++t) {
        // A star-shaped (so simple) outline around the sheet centre.
        const int n = 3 + t % 6;
        std::vector<double> angles(n);
        for (double &x : angles) {
            x = angle(rng);
        }
        std::sort(angles.begin(), angles.end());
        QPolygonF ring;
        for (double x : angles) {
            const double r = radius(rng);
            ring << sheetAt(at(50 + r * std::cos(x), 50 + r * std::sin(x)));
        }
        ring << ring.first();
        if (!cv::isSimplePoly(ring)) {
            continue; // pixel rounding made two vertices meet
        }
        auto area = std::dynamic_pointer_cast<ElementArea>(make(1006));
        base->addChild(area);
        area->setLivesProjM(base->getViewMatrix());
        area->setPolygon(ring);
        controller.setMode(1006, area);
        auto *tool = this->tool<AreaStrategy>();
        ASSERT_TRUE(tool);
        const QPolygonF before = outlineOf(area);
        const int vertex = t % n;
        const QPoint from = viewer.getViewPos(before[vertex]);
        if (tool->getHandle(&viewer, from) != 1000 + vertex) {
            continue; // another vertex lies within the grab distance
        }
        const QPoint to = at(coord(rng), coord(rng));
        drag(viewer.viewport(), {from, to});
        QPolygonF moved = before;
        moved[vertex] = sheetAt(to);
        if (vertex == 0) {
            moved.last() = moved.first();
        }
        trials.push_back({before, moved, outlineOf(area)});
        controller.setMode(1018, nullptr);
    }
    ASSERT_GT(trials.size(), 100u);

    // Per ring "is_simple ambiguous"; ambiguous when a vertex lies within
    // 1e-9 of an edge it does not end (touching, which rounding decides).
    const char *script = R"(
import sys
from shapely.geometry import LinearRing, LineString, Point
for text in sys.stdin:
    v = [float(t) for t in text.split()]
    if not v:
        continue
    pts = [(v[2 * i], v[2 * i + 1]) for i in range(len(v) // 2)]
    ring = LinearRing(pts)
    ambiguous = False
    m = len(pts) - 1
    for i in range(m):
        edge = LineString([pts[i], pts[i + 1]])
        for k in range(m):
            if k in (i, (i + 1) % m):
                continue
            if edge.distance(Point(pts[k])) < 1e-9:
                ambiguous = True
    print("%d %d" % (ring.is_simple, ambiguous))
)";
    QByteArray input;
    for (const Trial &t : trials) {
        QStringList v;
        for (const QPointF &p : t.moved) {
            v << QString::number(p.x(), 'g', 17) << QString::number(p.y(), 'g', 17);
        }
        input += v.join(' ').toUtf8() + '\n';
    }
    QStringList answers;
    ASSERT_NO_FATAL_FAILURE(kvtest::runPythonScript(python, QString::fromLatin1(script), input, answers));
    ASSERT_EQ(answers.size(), int(trials.size()));
    int refused = 0;
    int taken = 0;
    for (size_t i = 0; i < trials.size(); ++i) {
        const QStringList fields = answers[int(i)].split(' ');
        if (fields.value(1) == "1") {
            continue;
        }
        const bool simple = fields.value(0) == "1";
        const Trial &t = trials[i];
        if (simple) {
            ++taken;
            ASSERT_EQ(t.after.size(), t.moved.size()) << "trial " << i;
            for (int k = 0; k < t.moved.size(); ++k) {
                expectNear(t.after[k], t.moved[k], 1e-6);
            }
        } else {
            ++refused;
            EXPECT_EQ(t.after, t.before) << "trial " << i;
        }
    }
    // Both outcomes occur often enough to mean something.
    EXPECT_GT(refused, 20);
    EXPECT_GT(taken, 20);
}

} // namespace kvt_strategies_AreaStrategyTest
