/*
 * Checks the stored record of a triangle, its geometry, the breaking of links between neighbours
 * and its log output. Records pass through a QByteArray, so their exact bytes and size can be
 * compared before they are read back. The geometry cases set the corners p1 to p3 by hand as 4x1
 * homogeneous points; the side lengths are checked after updateSideLengths has run.
 */
#include "mesh/Triangle.h"

#include "LogCapture.h"
#include "io/MatrixStream.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace kvt_mesh_TriangleTest {

namespace {

// The fourth component 1.0 marks a position. A direction has 0 there, which is what the normal is
// checked for below.
cv::Mat_<double> point(double x, double y, double z)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, 1.0);
}

TEST(TriangleTest, RecordLayoutAndRoundTrip)
{
    auto t = std::make_shared<Triangle>();
    t->id = 7;
    t->vertexIds[0] = 1;
    t->vertexIds[1] = 2;
    // Four different bytes, so a wrong byte order would show in the expected hex, which is
    // big-endian, QDataStream's default.
    t->vertexIds[2] = 0x01020304;
    t->cost = 2.5;
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << t;
    }
    // Four int32, the empty CV_64F matrix header, the cost: 36 bytes.
    const QByteArray expected = QByteArray::fromHex("00000007" "00000001" "00000002" "01020304"
                                                    "00000006" "00000000" "00000000"
                                                    "4004000000000000");
    EXPECT_EQ(bytes.toHex(), expected.toHex());

    t->costMat = (cv::Mat_<double>(2, 2) << 1, 2, 3, 4);
    t->p1 = point(1, 2, 3);
    t->triCon[0] = std::make_shared<Triangle>();
    bytes.clear();
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << t;
    }
    // The 2x2 matrix adds 4 * 8 = 32 bytes; the corner and the link set above add none.
    EXPECT_EQ(bytes.size(), 36 + 32);
    QDataStream in(bytes);
    // Starts null, so reading has to create the triangle.
    std::shared_ptr<Triangle> back;
    in >> back;
    ASSERT_TRUE(back);
    EXPECT_EQ(in.status(), QDataStream::Ok);
    EXPECT_EQ(back->id, 7);
    EXPECT_EQ(back->vertexIds[2], 0x01020304);
    EXPECT_EQ(back->cost, 2.5);
    EXPECT_EQ(cv::norm(back->costMat, t->costMat, cv::NORM_INF), 0.0);
    // Corners, links and side lengths are not part of the record.
    EXPECT_TRUE(back->p1.empty());
    EXPECT_FALSE(back->triCon[0]);

    // Reading into an existing triangle overwrites its record fields only.
    auto existing = std::make_shared<Triangle>();
    existing->p2 = point(5, 5, 5);
    QDataStream again(bytes);
    again >> existing;
    EXPECT_EQ(existing->id, 7);
    EXPECT_FALSE(existing->p2.empty());
}

TEST(TriangleTest, SideLengthsNormalAndClear)
{
    auto t = std::make_shared<Triangle>();
    t->p1 = point(0, 0, 0);
    t->p2 = point(3, 0, 0);
    t->p3 = point(0, 4, 0);
    t->updateSideLengths();
    // Each side lies opposite the corner of the same rank: a runs from p2 to p3, sqrt(9 + 16) = 5.
    EXPECT_DOUBLE_EQ(t->a, 5.0);
    EXPECT_DOUBLE_EQ(t->b, 4.0);
    EXPECT_DOUBLE_EQ(t->c, 3.0);
    const cv::Mat n = t->getNormal();
    ASSERT_EQ(n.total(), 4u);
    EXPECT_DOUBLE_EQ(n.at<double>(2), 1.0);
    EXPECT_DOUBLE_EQ(n.at<double>(3), 0.0);

    Triangle flat;
    // Two equal corners span no area, so there is no normal and the result is an empty matrix.
    flat.p1 = point(1, 1, 1);
    flat.p2 = point(1, 1, 1);
    flat.p3 = point(2, 0, 0);
    EXPECT_TRUE(flat.getNormal().empty());

    // Two triangles linking each other survive as a ring until cleared.
    std::weak_ptr<Triangle> watchA;
    std::weak_ptr<Triangle> watchB;
    {
        auto a = std::make_shared<Triangle>();
        auto b = std::make_shared<Triangle>();
        a->triCon[1] = b;
        b->triCon[2] = a;
        a->id = 3;
        a->vertexIds[0] = 9;
        a->cost = 1.5;
        a->costMat = cv::Mat_<double>::eye(2, 2);
        watchA = a;
        watchB = b;
        // Clearing one side is enough: b is then held by its local pointer alone, and its end
        // releases the link back to a.
        a->clear();
        EXPECT_EQ(a->id, 3);
        EXPECT_EQ(a->vertexIds[0], 9);
        EXPECT_EQ(a->cost, 1.5);
        EXPECT_TRUE(a->costMat.empty());
        EXPECT_FALSE(a->triCon[1]);
    }
    EXPECT_TRUE(watchA.expired());
    EXPECT_TRUE(watchB.expired());
}

TEST(TriangleTest, PrintWritesCostLineOnlyWithCostMatrix)
{
    Triangle t;
    t.p1 = point(0, 0, 0);
    t.p2 = point(2, 0, 0);
    t.p3 = point(0, 1, 5);
    {
        kvtest::LogCapture log;
        t.print("first");
        ASSERT_EQ(log.lines().size(), 7);
        EXPECT_TRUE(log.lines()[0].contains("\"first\""));
        EXPECT_FALSE(log.contains("Cost   : "));
        EXPECT_TRUE(log.lines()[4].startsWith("Bound: "));
        // The x values span 0 to 2 and the y values 0 to 1; the z value 5 has no part in it.
        EXPECT_TRUE(log.lines()[5].startsWith("LRTB :  0 2 0 1"));
    }
    t.costMat = cv::Mat_<double>::ones(1, 1);
    kvtest::LogCapture log;
    t.print("second");
    EXPECT_EQ(log.lines().size(), 8);
    EXPECT_TRUE(log.contains("Cost   : "));
}

} // namespace

} // namespace kvt_mesh_TriangleTest
