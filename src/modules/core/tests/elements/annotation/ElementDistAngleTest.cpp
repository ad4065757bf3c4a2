/*
 * Checks the distance and angle annotations: their defaults, what they measure, and how they are
 * moved, copied, saved and printed. A distance keeps two pairs of points. Its project points give
 * length and direction, its sheet points give the place on the drawing, and much of the testing is
 * about which operation changes which pair. An angle keeps three plain 2D points and has no such
 * split. Both kinds are created through the factory by type number and filled through their
 * setters.
 */
#include "elements/annotation/ElementAngle.h"
#include "elements/annotation/ElementDist.h"

#include "AnnotationTestUtil.h"
#include "LogCapture.h"
#include "elements/ElementFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kvt_elements_annotation_ElementDistAngleTest {

namespace {

std::shared_ptr<ElementDist> newDist()
{
    auto dist = std::dynamic_pointer_cast<ElementDist>(ElementFactory::getInstance()->createElement(1005));
    EXPECT_TRUE(dist);
    return dist;
}

std::shared_ptr<ElementAngle> newAngle()
{
    auto angle = std::dynamic_pointer_cast<ElementAngle>(ElementFactory::getInstance()->createElement(1009));
    EXPECT_TRUE(angle);
    return angle;
}

// Gives the largest absolute difference of any element, so 0.0 means that the matrices are equal
// throughout. Both must have the same size and type: OpenCV throws otherwise, for instance when a
// point was never set.
double maxDiff(const cv::Mat &a, const cv::Mat &b)
{
    return cv::norm(a, b, cv::NORM_INF);
}

} // namespace

TEST(ElementDistTest, Defaults)
{
    auto dist = newDist();
    EXPECT_EQ(dist->getFlags(), 36710);
    EXPECT_EQ(dist->getLineColor(), QColor(0, 0, 255, 255));
    EXPECT_TRUE(dist->getStartPoint().empty());
    EXPECT_TRUE(dist->getEndPointProj().empty());
    // Without points the measurements are plain zeros, so a new distance can be queried before it
    // is filled.
    EXPECT_EQ(dist->getLength(), 0.0);
    EXPECT_EQ(dist->getAngle(), 0.0);
    EXPECT_EQ(dist->getCenter(), QPointF());
    EXPECT_EQ(dist->getCadLayer(), "QuarvindDist");
    EXPECT_EQ(dist->flags2String(dist->getFlags()),
              "saveable,printable,editable,renameable,removeable,duplicateable,disttest,distmarker,distlinedashdot");
}

// Length counts all three coordinates, direction only x and y. From (1, 1, 1) to (1, 1, 3) the
// length is 2 but the direction is 0, as nothing changes in the plane. From (2, 0, 0) to (-1, 0,
// 0) the difference is (-3, 0), which gives pi.
TEST(ElementDistTest, LengthAndDirection)
{
    struct Case {
        cv::Mat_<double> start, end;
        double length, angle;
    };
    const Case cases[] = {
        {annotest::pt4(0, 0, 0), annotest::pt4(3, 4, 0), 5.0, std::atan2(4.0, 3.0)},
        {annotest::pt4(1, 1, 1), annotest::pt4(1, 1, 3), 2.0, 0.0},
        {annotest::pt4(2, 0, 0), annotest::pt4(-1, 0, 0), 3.0, M_PI},
        {annotest::pt4(0, 0, 0), cv::Mat_<double>(), 0.0, 0.0},
        // Points of different size measure nothing.
        {annotest::pt4(0, 0, 0), (cv::Mat_<double>(3, 1) << 1, 1, 1), 0.0, 0.0},
    };
    for (const Case &c : cases) {
        auto dist = newDist();
        dist->setStartPoint(c.start);
        dist->setEndPoint(c.end);
        EXPECT_DOUBLE_EQ(dist->getLength(), c.length);
        EXPECT_DOUBLE_EQ(dist->getAngle(), c.angle);
    }
}

TEST(ElementDistTest, MoveCenterToMovesTheSheetPointsOnly)
{
    auto dist = newDist();
    dist->setStartPoint(annotest::pt4(0, 0, 0));
    dist->setEndPoint(annotest::pt4(3, 4, 0));
    dist->setStartPointProj(annotest::pt4(0, 0, 0));
    dist->setEndPointProj(annotest::pt4(2, 0, 0));
    // The centre is the middle of the sheet points, here 0 and 2 in x. The project points would
    // give (1.5, 2).
    EXPECT_EQ(dist->getCenter(), QPointF(1, 0));
    // Moving the centre from (1, 0) to (5, 5) shifts both sheet points by (4, 5), which keeps
    // their distance from each other.
    dist->moveCenterTo(annotest::pt4(5, 5, 0));
    EXPECT_EQ(maxDiff(dist->getStartPointProj(), annotest::pt4(4, 5, 0)), 0.0);
    EXPECT_EQ(maxDiff(dist->getEndPointProj(), annotest::pt4(6, 5, 0)), 0.0);
    EXPECT_EQ(maxDiff(dist->getStartPoint(), annotest::pt4(0, 0, 0)), 0.0);
    EXPECT_EQ(maxDiff(dist->getEndPoint(), annotest::pt4(3, 4, 0)), 0.0);
    // The measured length stays 5 although the sheet points are only 2 apart: placing the
    // annotation elsewhere must not change what it measures.
    EXPECT_EQ(dist->getLength(), 5.0);
    EXPECT_EQ(dist->getCenter(), QPointF(5, 5));

    // Without sheet points nothing moves and nothing throws.
    auto empty = newDist();
    kvtest::LogCapture log;
    empty->moveCenterTo(annotest::pt4(5, 5, 0));
    EXPECT_TRUE(empty->getStartPointProj().empty());
}

TEST(ElementDistTest, ApplyMotionProjectsTheMovedPoints)
{
    std::mt19937 rng(3);
    auto dist = newDist();
    const cv::Mat_<double> projection = annotest::randomProjection(rng);
    dist->setLivesProjM(projection);
    dist->setStartPoint(annotest::pt4(1, 2, 3));
    dist->setEndPoint(annotest::pt4(4, 6, 3));
    // The sheet points start at the origin, which is not where the project points fall on the
    // sheet. The result can therefore only be right if it is computed anew from the project
    // points, not by shifting the old sheet points.
    dist->setStartPointProj(annotest::pt4(0, 0, 0));
    dist->setEndPointProj(annotest::pt4(0, 0, 0));
    cv::Mat_<double> shift = cv::Mat_<double>::eye(4, 4);
    shift(0, 3) = 10;
    shift(2, 3) = -4;
    EXPECT_TRUE(dist->applyMotion(shift));
    EXPECT_LT(maxDiff(dist->getStartPointProj(), projection * shift * annotest::pt4(1, 2, 3)), 1e-12);
    EXPECT_LT(maxDiff(dist->getEndPointProj(), projection * shift * annotest::pt4(4, 6, 3)), 1e-12);
    // The sheet points moved by the projected translation.
    const cv::Mat_<double> moved = dist->getEndPointProj() - projection * annotest::pt4(4, 6, 3);
    // The fourth coordinate is 0 because this is a direction, not a point: the projection's own
    // shift drops out and only its rotation acts on (10, 0, -4).
    const cv::Mat_<double> projectedShift = projection * (cv::Mat_<double>(4, 1) << 10, 0, -4, 0);
    EXPECT_LT(maxDiff(moved, projectedShift), 1e-12);
    // The project points stay as they were, so the motion shows on the sheet while the length is
    // still that of (3, 4, 0).
    EXPECT_EQ(maxDiff(dist->getStartPoint(), annotest::pt4(1, 2, 3)), 0.0);
    EXPECT_EQ(dist->getLength(), 5.0);
    EXPECT_FALSE(dist->applyMotion(cv::Mat_<double>::eye(3, 3)));
}

TEST(ElementDistTest, CloneOwnsItsMatrices)
{
    auto dist = newDist();
    dist->setLineColor(QColor(10, 20, 30, 40));
    dist->setStartPoint(annotest::pt4(1, 2, 3));
    dist->setEndPoint(annotest::pt4(4, 5, 6));
    dist->setStartPointProj(annotest::pt4(7, 8, 0));
    dist->setEndPointProj(annotest::pt4(9, 10, 0));
    dist->setName("D");
    auto copy = newDist();
    dist->clone(copy);
    EXPECT_EQ(copy->getName(), "D");
    EXPECT_EQ(copy->getLineColor(), QColor(10, 20, 30, 40));
    const cv::Mat_<double> points[] = {copy->getStartPoint(), copy->getEndPoint(), copy->getStartPointProj(),
                                       copy->getEndPointProj()};
    const cv::Mat_<double> expected[] = {annotest::pt4(1, 2, 3), annotest::pt4(4, 5, 6), annotest::pt4(7, 8, 0),
                                         annotest::pt4(9, 10, 0)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(maxDiff(points[i], expected[i]), 0.0);
        // Changing the copy's points in place leaves the original alone.
        cv::Mat_<double> shared = points[i];
        shared(0) = -99;
    }
    EXPECT_EQ(maxDiff(dist->getStartPoint(), annotest::pt4(1, 2, 3)), 0.0);
    EXPECT_EQ(maxDiff(dist->getEndPointProj(), annotest::pt4(9, 10, 0)), 0.0);
    // Proves that the writes in the loop really reached the copy. Without this, the unchanged
    // original would say nothing about separate ownership.
    EXPECT_EQ(copy->getStartPoint()(0), -99);
}

TEST(ElementDistTest, NodeRoundTripAndMissingPoints)
{
    std::mt19937 rng(4);
    const cv::Mat_<double> projection = annotest::randomProjection(rng);
    auto dist = newDist();
    dist->setLivesProjM(projection);
    dist->setLineColor(QColor(0xaa, 0xbb, 0xcc, 0x80));
    dist->setFont(QFont("DejaVu Sans", 9));
    // These coordinates are exact in binary and short in decimal, so they pass through the text of
    // the node without loss and can be compared with 0.0 below.
    dist->setStartPointProj(annotest::pt4(1.5, -2.25, 0));
    dist->setEndPointProj(annotest::pt4(100.125, 3, 0));

    QDomDocument document;
    const QDomElement node = dist->toDomElement(document, QString());
    EXPECT_EQ(node.attribute("type"), "dist");
    QStringList tags;
    for (QDomElement c = node.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        tags << c.tagName();
    }
    // Both points use the same tag, so their order tells them apart: start first, then end.
    EXPECT_EQ(tags, QStringList({"Color", "Point2d", "Point2d", "Font"}));
    EXPECT_EQ(node.firstChildElement("Color").attribute("linecolor"), "#80aabbcc");

    auto read = newDist();
    // The projection must be in place before reading, because the project points are computed from
    // the sheet points in the node.
    read->setLivesProjM(projection.clone());
    EXPECT_TRUE(read->fromDomElement(document, node, QString()));
    EXPECT_EQ(read->getLineColor(), QColor(0xaa, 0xbb, 0xcc, 0x80));
    EXPECT_EQ(read->getFont().family(), "DejaVu Sans");
    EXPECT_EQ(read->getFont().pointSize(), 9);
    EXPECT_EQ(maxDiff(read->getStartPointProj(), annotest::pt4(1.5, -2.25, 0)), 0.0);
    EXPECT_EQ(maxDiff(read->getEndPointProj(), annotest::pt4(100.125, 3, 0)), 0.0);
    // The project points lie where the sheet points are lifted to.
    EXPECT_LT(maxDiff(projection * read->getStartPoint(), annotest::pt4(1.5, -2.25, 0)), 1e-12);
    EXPECT_LT(maxDiff(projection * read->getEndPoint(), annotest::pt4(100.125, 3, 0)), 1e-12);

    // One Point2d: the end point reads as the sheet origin.
    const QDomElement one = annotest::node(document, "<Element type='dist'><Point2d x='1' y='2'/></Element>");
    auto single = newDist();
    single->setLivesProjM(annotest::exactProjection());
    EXPECT_TRUE(single->fromDomElement(document, one, QString()));
    EXPECT_EQ(maxDiff(single->getEndPointProj(), annotest::pt4(0, 0, 0)), 0.0);
    // The node has no Color child, so the default blue stays.
    EXPECT_EQ(single->getLineColor(), QColor(0, 0, 255));

    // A distance never given points writes the origin twice.
    auto fresh = newDist();
    // The matrices of a new distance are empty. Writing has to cope with that and puts 0 for the
    // coordinates.
    const QDomElement freshNode = fresh->toDomElement(document, QString());
    EXPECT_EQ(freshNode.firstChildElement("Point2d").attribute("x"), "0");
}

TEST(ElementDistTest, PrintLines)
{
    auto dist = newDist();
    dist->setStartPoint(annotest::pt4(1, 2, 3));
    kvtest::LogCapture log;
    dist->print(false);
    // Only the start point is set, and the output still has its full seven lines, so empty points
    // do not shorten it.
    ASSERT_EQ(log.lines().size(), 7);
    EXPECT_EQ(log.lines()[0], "Element Type: Dist");
    EXPECT_TRUE(log.lines()[1].startsWith("StartPoint        : [ 1"));
    EXPECT_TRUE(log.lines()[5].startsWith("Color             : "));
    EXPECT_TRUE(log.lines()[6].startsWith("Font              : Arial"));
}

// The angle runs counterclockwise from the end leg to the start leg, with 360 added to a negative
// result. Start at 0 and end at 90 degrees give -90, so 270; swapped they give 90.
TEST(ElementAngleTest, AngleCases)
{
    struct Case {
        QPointF origin, start, end;
        double degrees;
    };
    const Case cases[] = {
        {{0, 0}, {1, 0}, {0, 1}, 270.0},
        {{0, 0}, {0, 1}, {1, 0}, 90.0},
        {{0, 0}, {1, 0}, {1, 0}, 0.0},
        {{5, 5}, {6, 6}, {4, 6}, 270.0},
        {{0, 0}, {-1, 1e-300}, {-1, -1e-300}, 360.0}, // legs just above and below the cut at 180 degrees
    };
    for (const Case &c : cases) {
        auto angle = newAngle();
        angle->setOriginPoint(c.origin);
        angle->setStartPoint(c.start);
        angle->setEndPoint(c.end);
        const double a = angle->getAngle();
        EXPECT_GE(a, 0.0);
        // 360 itself is allowed. In the last case the legs lie at +180 and -180 degrees, as 1e-300
        // only decides the sign, and their difference is the full 360 although they point the same
        // way.
        EXPECT_LE(a, 360.0);
        EXPECT_NEAR(a, c.degrees, 1e-9);
    }
}

TEST(ElementAngleTest, DefaultsNodeAndPrint)
{
    auto angle = newAngle();
    EXPECT_EQ(angle->getFlags(), 1382);
    EXPECT_EQ(angle->getCadLayer(), "QuarvindAngle");
    angle->setOriginPoint({1.5, 2});
    angle->setStartPoint({3, -4});
    angle->setEndPoint({0.1, 7});
    angle->setFont(QFont("DejaVu Sans Mono", 14));
    QDomDocument document;
    const QDomElement node = angle->toDomElement(document, QString());
    EXPECT_EQ(node.attribute("type"), "angle");
    // Unlike a distance, an angle writes no colour.
    EXPECT_TRUE(node.firstChildElement("Color").isNull());
    auto read = newAngle();
    EXPECT_TRUE(read->fromDomElement(document, node, QString()));
    EXPECT_EQ(read->getOriginPoint(), QPointF(1.5, 2));
    EXPECT_EQ(read->getStartPoint(), QPointF(3, -4));
    EXPECT_EQ(read->getEndPoint(), QPointF(0.1, 7));
    EXPECT_EQ(read->getFont().family(), "DejaVu Sans Mono");
    EXPECT_EQ(read->getFont().pointSize(), 14);
    // Compared without tolerance, so the written digits must be enough to bring back the very same
    // angle, even for 0.1, which has no exact binary form.
    EXPECT_EQ(read->getAngle(), angle->getAngle());

    // Missing children read as zero points; the font stays.
    const QDomElement bare = annotest::node(document, "<Element type='angle'><Point2d x='1' y='1'/></Element>");
    // This is read into an element that already has points. The two missing ones are reset to zero
    // and do not keep their old values.
    EXPECT_TRUE(read->fromDomElement(document, bare, QString()));
    EXPECT_EQ(read->getOriginPoint(), QPointF(1, 1));
    EXPECT_EQ(read->getStartPoint(), QPointF());
    EXPECT_EQ(read->getEndPoint(), QPointF());
    EXPECT_EQ(read->getFont().family(), "DejaVu Sans Mono");

    kvtest::LogCapture log;
    read->print(false);
    ASSERT_EQ(log.lines().size(), 5);
    EXPECT_EQ(log.lines()[1], "OriginPoint: 1 1");
    EXPECT_EQ(log.lines()[2], "StartPoint  : 0 0");
}

TEST(ElementAngleTest, DuplicateKeepsThePoints)
{
    auto angle = newAngle();
    // The three points all differ, so a copy that mixed up their roles would be noticed.
    angle->setOriginPoint({1, 1});
    angle->setStartPoint({2, 1});
    angle->setEndPoint({1, 3});
    angle->setName("A");
    auto copy = newAngle();
    angle->clone(copy);
    EXPECT_EQ(copy->getName(), "A");
    EXPECT_EQ(copy->getOriginPoint(), QPointF(1, 1));
    EXPECT_EQ(copy->getStartPoint(), QPointF(2, 1));
    EXPECT_EQ(copy->getEndPoint(), QPointF(1, 3));
    EXPECT_EQ(copy->getAngle(), angle->getAngle());
}

TEST(ElementAngleTest, MotionIsThatOfTheBase)
{
    auto angle = newAngle();
    angle->setStartPoint({1, 0});
    // A valid 4x4 matrix is refused here, whereas a distance accepts one. The return value is what
    // counts, since the identity would leave the point in place anyway.
    EXPECT_FALSE(angle->applyMotion(cv::Mat_<double>::eye(4, 4)));
    EXPECT_EQ(angle->getStartPoint(), QPointF(1, 0));
}

} // namespace kvt_elements_annotation_ElementDistAngleTest
