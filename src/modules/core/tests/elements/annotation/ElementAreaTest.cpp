/*
 * Checks how an area annotation stores, measures, moves, copies, saves and prints its outline, and
 * when a new edge counts as crossing an older one. The tests hand in 2D sheet outlines; the
 * element keeps them as 4x1 project points tied to the sheet by its projection, so setPolygon
 * followed by getPolygon goes through both frames and back. Literal coordinates are expected where
 * the projection rounds nothing, and a small tolerance is allowed where it is random. The
 * reference answers come from outside: OpenCV gives the areas, and shapely, run as a Python script
 * over generated cases, gives the crossings.
 */
#include "elements/annotation/ElementArea.h"

#include "AnnotationTestUtil.h"
#include "LogCapture.h"
#include "PythonWith.h"
#include "TestEnv.h"
#include "elements/ElementFactory.h"
#include "files/XmlFiles.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>

namespace kvt_elements_annotation_ElementAreaTest {

namespace {

// The area is made through the factory by type number, so the cast also checks that 1006 yields an
// area. A wrong type is recorded by EXPECT and comes back as null, because gtest's fatal ASSERT
// cannot be used in a function that returns a value. Tests that want an area without a projection
// pass an empty matrix.
std::shared_ptr<ElementArea> newArea(const cv::Mat_<double> &projection)
{
    auto area = std::dynamic_pointer_cast<ElementArea>(ElementFactory::getInstance()->createElement(1006));
    EXPECT_TRUE(area);
    if (area) {
        area->setLivesProjM(projection);
    }
    return area;
}

// A random simple polygon: vertices at increasing angles around a centre.
std::vector<cv::Point2f> randomStarPolygon(std::mt19937 &rng, int n)
{
    std::uniform_real_distribution<double> angle(0.0, 2 * M_PI);
    std::uniform_real_distribution<double> radius(1.0, 50.0);
    std::uniform_real_distribution<double> centre(-100.0, 100.0);
    std::vector<double> angles(n);
    for (double &a : angles) {
        a = angle(rng);
    }
    // Sorted angles take the vertices round the centre once, in order. Joined in the order they
    // were generated, the edges would cross each other at random.
    std::sort(angles.begin(), angles.end());
    const double cx = centre(rng), cy = centre(rng);
    std::vector<cv::Point2f> out;
    for (double a : angles) {
        const double r = radius(rng);
        // contourArea takes float or int points, not doubles, so the vertices are narrowed here.
        // toQPolygon later widens the same floats, which is exact, so both area computations see
        // equal coordinates.
        out.emplace_back(float(cx + r * std::cos(a)), float(cy + r * std::sin(a)));
    }
    return out;
}

// The vertices are taken as given and no closing point is added: a closed outline has to repeat
// its first vertex, as in poly({a, b, c, a}).
QPolygonF poly(std::initializer_list<QPointF> points)
{
    return QPolygonF(QVector<QPointF>(points));
}

QPolygonF toQPolygon(const std::vector<cv::Point2f> &points)
{
    QPolygonF out;
    for (const cv::Point2f &p : points) {
        out << QPointF(p.x, p.y);
    }
    return out;
}

// The caller takes an empty result to mean that no Python with shapely was found.
QString pythonWithShapely()
{
    return kvtest::pythonWith(QStringLiteral("shapely"));
}

// For each case line "n x0 y0 ... line.x1 line.y1 line.x2 line.y2" shapely
// decides whether the segment meets one of the edges 0..n-3, leaving out an
// edge equal to the segment and a meeting with edge 0 closer than 0.01 to the
// first vertex. Prints "<hit> <ambiguous>" per case; a case is ambiguous when
// an end point lies within 1e-9 of the other segment (touching, which a
// floating-point test may see either way) or the meeting with edge 0 lies
// within 1e-7 of the 0.01 limit.
const char *const kShapelyScript = R"(
import sys
from shapely.geometry import LineString, Point
for text in sys.stdin:
    v = [float(t) for t in text.split()]
    if not v:
        continue
    n = int(v[0])
    pts = [(v[1 + 2 * i], v[2 + 2 * i]) for i in range(n)]
    a = (v[1 + 2 * n], v[2 + 2 * n])
    b = (v[3 + 2 * n], v[4 + 2 * n])
    line = LineString([a, b])
    hit = False
    ambiguous = False
    for i in range(n - 2):
        p, q = pts[i], pts[i + 1]
        if p == a and q == b:
            continue
        edge = LineString([p, q])
        near = min(Point(p).distance(line), Point(q).distance(line),
                   Point(a).distance(edge), Point(b).distance(edge))
        if near < 1e-9:
            ambiguous = True
            continue
        if not edge.intersects(line):
            continue
        if i == 0:
            d = edge.intersection(line).distance(Point(pts[0]))
            if abs(d - 0.01) < 1e-7:
                ambiguous = True
                continue
            if d < 0.01:
                continue
        hit = True
    print(int(hit), int(ambiguous))
)";

} // namespace

TEST(ElementAreaTest, DefaultsAndFactory)
{
    auto area = newArea(cv::Mat_<double>());
    ASSERT_TRUE(area);
    EXPECT_TRUE(area->getName().startsWith("Area_"));
    bool numeric = false;
    // Skips the five characters of "Area_". The number itself is not fixed, so the test only asks
    // that the rest parses as an integer; an empty rest would fail as well.
    area->getName().mid(5).toLongLong(&numeric);
    EXPECT_TRUE(numeric);
    EXPECT_EQ(area->getFlags(), 374);
    EXPECT_EQ(area->getFont().family(), "Arial");
    EXPECT_EQ(area->getFont().pointSize(), 11);
    EXPECT_FALSE(area->getFont().bold());
    EXPECT_EQ(area->getAreaColor(), QColor(0, 255, 0, 64));
    EXPECT_EQ(area->getCursorPoint(), QPointF(0, 0));
    EXPECT_TRUE(area->getPoints().isEmpty());
    EXPECT_EQ(area->getCadLayer(), "QuarvindArea");
}

// The expected area knows nothing of the projection, so a new random one in each round also shows
// that placing the sheet in space leaves the area unchanged.
TEST(ElementAreaTest, AreaEqualsOpenCvContourAreaOnRandomSimplePolygons)
{
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        // Gives 3 to 22 vertices. As 20 is even, the vertex count is odd in even rounds and even
        // in odd ones: round 0 tests an open triangle, round 1 a closed quadrilateral.
        const std::vector<cv::Point2f> polygon = randomStarPolygon(rng, 3 + round % 20);
        const double expected = cv::contourArea(polygon);
        auto area = newArea(annotest::randomProjection(rng));
        QPolygonF outline = toQPolygon(polygon);
        const bool closed = round % 2 == 1;
        if (closed) {
            // contourArea joins the last vertex to the first by itself, so repeating the first
            // vertex must not change the area.
            outline << outline.first();
        }
        area->setPolygon(outline);
        // The tolerance is relative for large areas and absolute below 1: an area of 5000 may be
        // off by 5e-6, one of 0.2 by 1e-9.
        EXPECT_NEAR(area->getArea(), expected, 1e-9 * std::max(1.0, expected)) << (closed ? "closed" : "open");
    }
}

TEST(ElementAreaTest, OutlineCasesOfTheUser)
{
    const QPointF a(0, 0), b(4, 0), c(0, 3);
    // Closed triangle A B C A.
    {
        auto area = newArea(annotest::exactProjection());
        area->setPolygon(poly({a, b, c, a}));
        EXPECT_TRUE(area->isClosed());
        EXPECT_DOUBLE_EQ(area->getArea(), 6.0);
        // Closing an outline that is already closed succeeds without appending a second copy of
        // the start point, so the size stays 4.
        EXPECT_TRUE(area->closePolygon());
        EXPECT_EQ(area->getPoints().size(), 4);
    }
    // Open triangle A B C: closing appends A.
    {
        auto area = newArea(annotest::exactProjection());
        area->setPolygon(poly({a, b, c}));
        EXPECT_FALSE(area->isClosed());
        // The open outline measures as if it were closed: legs of 4 and 3 give 4 * 3 / 2 = 6, the
        // same as for the closed triangle above.
        EXPECT_DOUBLE_EQ(area->getArea(), 6.0);
        EXPECT_TRUE(area->closePolygon());
        ASSERT_EQ(area->getPoints().size(), 4);
        EXPECT_EQ(area->getPolygon().last(), a);
        EXPECT_TRUE(area->isClosed());
    }
    // Second vertex repeating the first: reading the outline drops it for good.
    {
        auto area = newArea(annotest::exactProjection());
        area->setPolygon(poly({a, a, b}));
        const QPolygonF outline = area->getPolygon();
        EXPECT_EQ(outline, poly({a, b}));
        EXPECT_EQ(area->getPoints().size(), 2);
        EXPECT_EQ(area->getArea(), 0.0);
        // Once the repeated vertex is gone two points remain. They enclose nothing, so the area is
        // 0 and closing is refused with false.
        EXPECT_FALSE(area->closePolygon());
    }
    // Two points: never a crossing, no area.
    {
        const QPolygonF two = poly({a, b});
        // The line does pass through the segment, at (2, 0). It is still no crossing because the
        // last edge of an outline is left out of the test, and with two points that is the only
        // edge.
        EXPECT_FALSE(polygonIntersectsLine(two, QLineF(2, -1, 2, 1)));
        auto area = newArea(annotest::exactProjection());
        area->setPolygon(two);
        EXPECT_EQ(area->getArea(), 0.0);
        EXPECT_FALSE(area->isClosed());
    }
}

TEST(ElementAreaTest, FigureEightIsRefused)
{
    auto area = newArea(annotest::exactProjection());
    // A square walked A B C D; the edge from D back across A-B is refused.
    const QPointF a(0, 0), b(10, 0), c(10, 10), d(0, 10), across(5, -5);
    for (const QPointF &p : {a, b, c, d}) {
        area->setCursorPoint(p);
        area->addPoint(p);
        EXPECT_EQ(area->getPolygon().last(), p);
    }
    // From (0, 10) to (5, -5) the line reaches y = 0 after two thirds of its way, at x = 3.33,
    // which lies on the edge from A to B.
    EXPECT_TRUE(polygonIntersectsLine(area->getPolygon(), QLineF(d, across)));
    area->setCursorPoint(across);
    area->addPoint(across);
    // addPoint drops the refused point silently: it reports nothing here, and the size staying at
    // 4 is the evidence.
    EXPECT_EQ(area->getPoints().size(), 4);
    // Closing on the start point is not a crossing.
    area->setCursorPoint(a);
    // The edge from D to A meets the first edge exactly at its start, at distance 0, which is
    // inside the 0.01 tolerance. Without that tolerance no outline could be closed by adding its
    // start point.
    area->addPoint(a);
    EXPECT_EQ(area->getPoints().size(), 5);
    EXPECT_TRUE(area->isClosed());
    EXPECT_DOUBLE_EQ(area->getArea(), 100.0);
}

TEST(ElementAreaTest, StartPointToleranceOnlyOnTheFirstEdge)
{
    // Edge 0 from (0, 0) to (10, 0); edge 1 from (10, 0) to (10, 10); the last
    // edge (10, 10) -> (0, 10) is not tested.
    const QPolygonF polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    struct Case {
        QLineF line;
        bool crossing;
    };
    const Case cases[] = {
        {QLineF(0.005, -1, 0.005, 1), false}, // edge 0, 0.005 from the start
        {QLineF(0.02, -1, 0.02, 1), true},    // edge 0, 0.02 from the start
        {QLineF(9.995, -1, 9.995, 1), true},  // edge 0 near its other end
        {QLineF(9, 0.005, 11, 0.005), true},  // edge 1, however near the start
        {QLineF(5, 5, 5, 20), false},         // only the untested last edge
        {QLineF(1, -1, 1, -0.5), false},      // short of edge 0
    };
    for (const Case &c : cases) {
        // The x of the first end point differs in every case, so it is enough to identify the one
        // that failed.
        SCOPED_TRACE(c.line.x1());
        EXPECT_EQ(polygonIntersectsLine(polygon, c.line), c.crossing);
    }
    // A segment equal to the only tested edge is no crossing of it.
    EXPECT_FALSE(polygonIntersectsLine(poly({{0, 0}, {10, 0}, {10, 10}}), QLineF(0, 0, 10, 0)));
    // The segment ends on edge 0 at (5, 0) without passing through it. Touching counts as a
    // crossing when it happens away from the start point.
    EXPECT_TRUE(polygonIntersectsLine(poly({{0, 0}, {10, 0}, {10, 10}}), QLineF(5, -1, 5, 0)));
}

// Random outlines and segments are judged by both polygonIntersectsLine and shapely. The outlines
// may cross themselves, which does no harm because each edge is tested on its own against the
// segment.
TEST(ElementAreaTest, IntersectionAgreesWithShapely)
{
    const QString python = pythonWithShapely();
    ASSERT_FALSE(python.isEmpty()) << "python3 with shapely missing (package python3-shapely)";

    std::mt19937 rng(99);
    std::uniform_real_distribution<double> coord(0.0, 10.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<double> direction(0.0, 2 * M_PI);
    std::vector<std::pair<QPolygonF, QLineF>> cases;
    for (int i = 0; i < 600; ++i) {
        QPolygonF polygon;
        // Gives 2 to 10 vertices. The cases with 2 have no tested edge, so the answer for them
        // must be no crossing.
        const int n = 2 + i % 9;
        for (int k = 0; k < n; ++k) {
            polygon << QPointF(coord(rng), coord(rng));
        }
        QLineF line(coord(rng), coord(rng), coord(rng), coord(rng));
        if (i % 3 == 0) {
            // A segment through edge 0 close to the first vertex, inside and
            // outside the 0.01 start tolerance.
            const QPointF p0 = polygon[0];
            const QPointF along = polygon[1] - p0;
            const double length = std::hypot(along.x(), along.y());
            // q lies on the first edge, up to 0.03 from the first vertex, so about a third of
            // these segments meet it inside the 0.01 tolerance and the rest outside. Purely random
            // segments would hardly ever come this close.
            const QPointF q = p0 + along * (0.03 * unit(rng) / length);
            const double a = direction(rng);
            const QPointF half(0.5 * std::cos(a), 0.5 * std::sin(a));
            line = QLineF(q - half, q + half);
        }
        cases.emplace_back(polygon, line);
    }

    QByteArray input;
    for (const auto &c : cases) {
        QStringList v{QString::number(c.first.size())};
        for (const QPointF &p : c.first) {
            // 17 significant digits bring a double back unchanged, so shapely decides on exactly
            // the coordinates that the C++ function gets.
            v << QString::number(p.x(), 'g', 17) << QString::number(p.y(), 'g', 17);
        }
        for (const QPointF &p : {c.second.p1(), c.second.p2()}) {
            v << QString::number(p.x(), 'g', 17) << QString::number(p.y(), 'g', 17);
        }
        input += v.join(' ').toUtf8() + '\n';
    }
    QStringList answers;
    // A fatal failure inside the helper only leaves the helper. The wrapper ends this test too, so
    // that incomplete answers are not compared.
    ASSERT_NO_FATAL_FAILURE(kvtest::runPythonScript(python, QString::fromLatin1(kShapelyScript), input, answers));
    // The answers are matched to the cases by position, so a missing line has to stop the test
    // before the loop indexes the list.
    ASSERT_EQ(answers.size(), int(cases.size()));

    int compared = 0, crossings = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const QStringList fields = answers[int(i)].split(' ');
        ASSERT_EQ(fields.size(), 2);
        if (fields[1] == "1") {
            continue;
        }
        ++compared;
        const bool expected = fields[0] == "1";
        crossings += expected;
        EXPECT_EQ(polygonIntersectsLine(cases[i].first, cases[i].second), expected) << "case " << i;
    }
    // Ambiguous cases are rare, and both answers occur.
    EXPECT_GT(compared, 590);
    // Guards against an empty comparison: a function that gave the same answer for every case
    // would otherwise pass if the generated cases were all of one kind.
    EXPECT_GT(crossings, 100);
    EXPECT_LT(crossings, compared - 100);
}

TEST(ElementAreaTest, CloneCopiesOutlineCursorAndFontButNotColour)
{
    std::mt19937 rng(5);
    auto area = newArea(annotest::randomProjection(rng));
    area->setPolygon(poly({{1, 2}, {7, 2}, {4, 9}}));
    area->setCursorPoint(QPointF(4, 9));
    area->setAreaColor(QColor(1, 2, 3, 4));
    area->setFont(QFont("DejaVu Sans", 17));
    // The target is made without a projection, yet its outline must read the same as that of the
    // source.
    auto copy = newArea(cv::Mat_<double>());
    area->clone(copy);
    EXPECT_EQ(copy->getCursorPoint(), QPointF(4, 9));
    EXPECT_EQ(copy->getFont().family(), "DejaVu Sans");
    EXPECT_EQ(copy->getFont().pointSize(), 17);
    EXPECT_EQ(copy->getAreaColor(), QColor(0, 255, 0, 64));
    const QPolygonF a = area->getPolygon(), b = copy->getPolygon();
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].x(), b[i].x(), 1e-12);
        EXPECT_NEAR(a[i].y(), b[i].y(), 1e-12);
    }
    // The copy owns its points.
    copy->getPoints()[0](0) += 1000;
    // Copies of a cv::Mat share their numbers. Had clone passed on plain matrix copies, the 1000
    // added to the copy's point would show up here.
    EXPECT_EQ(area->getPolygon(), a);
}

TEST(ElementAreaTest, ApplyMotionMovesThePointsOnly)
{
    auto area = newArea(annotest::exactProjection());
    area->setPolygon(poly({{1, 2}, {7, 2}, {4, 9}}));
    area->setCursorPoint(QPointF(4, 9));
    const QList<cv::Mat_<double>> before = area->getPoints();
    // Cloned because a plain copy would share its numbers with the area's matrix, and a change
    // written into that matrix would then go unnoticed in the comparison below.
    const cv::Mat_<double> projection = area->getLivesProjM().clone();

    EXPECT_TRUE(area->applyMotion(cv::Mat_<double>::eye(4, 4)));
    for (int i = 0; i < before.size(); ++i) {
        EXPECT_EQ(cv::norm(area->getPoints()[i], before[i], cv::NORM_INF), 0.0);
    }
    cv::Mat_<double> shift = cv::Mat_<double>::eye(4, 4);
    shift(0, 3) = 10;
    shift(1, 3) = -2;
    shift(2, 3) = 0.5;
    // The exact projection takes sheet z as 7 - y, so the shift of -2 in y lifts the points 2 out
    // of the sheet plane. That is allowed: the projection is not adapted to follow them.
    EXPECT_TRUE(area->applyMotion(shift));
    for (int i = 0; i < before.size(); ++i) {
        const cv::Mat_<double> expected = shift * before[i];
        EXPECT_EQ(cv::norm(area->getPoints()[i], expected, cv::NORM_INF), 0.0);
    }
    EXPECT_EQ(area->getCursorPoint(), QPointF(4, 9));
    EXPECT_EQ(cv::norm(area->getLivesProjM(), projection, cv::NORM_INF), 0.0);

    kvtest::LogCapture log;
    // A motion of the wrong size is refused with false and a log message. The capture has to exist
    // before the call to catch it.
    EXPECT_FALSE(area->applyMotion(cv::Mat_<double>::eye(3, 3)));
    EXPECT_TRUE(log.contains("not 4x4"));
}

TEST(ElementAreaTest, NodeRoundTrip)
{
    std::mt19937 rng(8);
    const cv::Mat_<double> projection = annotest::randomProjection(rng);
    auto area = newArea(projection);
    area->setPolygon(poly({{1.25, 2}, {7, 2.5}, {4, 9}, {1.25, 2}}));
    area->setAreaColor(QColor(0x12, 0x34, 0x56, 0x78));
    area->setFont(QFont("DejaVu Serif", 13));

    QDomDocument document;
    const QDomElement node = area->toDomElement(document, QString());
    EXPECT_EQ(node.attribute("type"), "area");
    EXPECT_EQ(node.firstChildElement().tagName(), "Color");
    // The colour is written with alpha first, as #AARRGGBB, so the alpha of 0x78 leads the text.
    EXPECT_EQ(node.firstChildElement("Color").attribute("areacolor"), "#78123456");
    EXPECT_EQ(node.lastChildElement().tagName(), "Font");
    EXPECT_EQ(node.elementsByTagName("Point2d").size(), 4);

    // The node holds only 2D sheet points, so the reading area needs the same projection to lift
    // them to the same place.
    auto read = newArea(projection.clone());
    // A different colour is set first so that the check below can only pass if the node's colour
    // was really read.
    read->setAreaColor(Qt::black);
    EXPECT_TRUE(read->fromDomElement(document, node, QString()));
    EXPECT_EQ(read->getAreaColor(), QColor(0x12, 0x34, 0x56, 0x78));
    EXPECT_EQ(read->getFont().family(), "DejaVu Serif");
    EXPECT_EQ(read->getFont().pointSize(), 13);
    const QPolygonF a = area->getPolygon(), b = read->getPolygon();
    ASSERT_EQ(b.size(), 4);
    for (int i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].x(), b[i].x(), 1e-12);
        EXPECT_NEAR(a[i].y(), b[i].y(), 1e-12);
    }
    // Reading puts the cursor on the first point of the outline.
    EXPECT_EQ(read->getCursorPoint(), b.first());
    EXPECT_TRUE(read->isClosed());
    // The points lie in the sheet plane: z of the sheet frame is 0.
    for (const cv::Mat_<double> &p : read->getPoints()) {
        const cv::Mat_<double> onSheet = projection * p;
        EXPECT_NEAR(onSheet(2), 0.0, 1e-12);
    }
}

TEST(ElementAreaTest, NodeWithoutChildrenKeepsColourAndFont)
{
    QDomDocument document;
    const QDomElement node = annotest::node(document, "<Element type='area' name='A'/>");
    auto area = newArea(annotest::exactProjection());
    area->setAreaColor(QColor(9, 9, 9));
    area->setCursorPoint(QPointF(3, 3));
    area->setPolygon(poly({{1, 1}, {2, 2}, {3, 1}}));
    // The outline always follows the node, so a node without points empties it. Colour, font and
    // cursor are replaced only when the node has something to replace them with.
    EXPECT_TRUE(area->fromDomElement(document, node, QString()));
    EXPECT_TRUE(area->getPoints().isEmpty());
    EXPECT_EQ(area->getAreaColor(), QColor(9, 9, 9));
    EXPECT_EQ(area->getCursorPoint(), QPointF(3, 3));
    EXPECT_EQ(area->getFont().family(), "Arial");

    // An unreadable colour and missing coordinates.
    const QDomElement odd = annotest::node(document,
        "<Element type='area'><Color areacolor='nocolour'/><Point2d x='2'/><Point2d y='q'/></Element>");
    // A colour that is present but unreadable is not ignored: it leaves the area with an invalid
    // colour. A coordinate that is missing or not a number reads as 0, so the points become (2, 0)
    // and (0, 0).
    EXPECT_TRUE(area->fromDomElement(document, odd, QString()));
    EXPECT_FALSE(area->getAreaColor().isValid());
    EXPECT_EQ(area->getPolygon(), poly({{2, 0}, {0, 0}}));
}

TEST(ElementAreaTest, WithoutProjectionTheIdentityIsUsedAndLogged)
{
    auto area = newArea(cv::Mat_<double>());
    kvtest::LogCapture log;
    area->setPolygon(poly({{1, 2}, {3, 4}, {5, 7}}));
    EXPECT_TRUE(log.contains("no 4x4 sheet projection"));
    ASSERT_EQ(area->getPoints().size(), 3);
    // Under the identity a sheet point keeps its coordinates and gets z = 0.
    EXPECT_EQ(cv::norm(area->getPoints()[2], annotest::pt4(5, 7, 0), cv::NORM_INF), 0.0);
    EXPECT_EQ(area->getPolygon(), poly({{1, 2}, {3, 4}, {5, 7}}));
    // A matrix that is not 4x4 is treated like a missing one, so the outline still reads
    // unchanged.
    area->setLivesProjM(cv::Mat_<double>::eye(3, 4));
    EXPECT_EQ(area->getPolygon(), poly({{1, 2}, {3, 4}, {5, 7}}));
}

TEST(ElementAreaTest, PrintListsThePoints)
{
    auto area = newArea(annotest::exactProjection());
    area->setPolygon(poly({{1, 2}, {3, 4}}));
    // The capture starts after the outline is set, so the count of 3 covers only what print
    // writes.
    kvtest::LogCapture log;
    area->print(false);
    ASSERT_EQ(log.lines().size(), 3);
    EXPECT_EQ(log.lines()[0], "Element Type: Area");
    EXPECT_EQ(log.lines()[1], "Poly: ");
    EXPECT_TRUE(log.lines()[2].startsWith("([ "));
    EXPECT_TRUE(log.lines()[2].endsWith(")"));
    EXPECT_EQ(log.lines()[2].count("[ "), 8);
}

} // namespace kvt_elements_annotation_ElementAreaTest
