// Vector points, lines and curves: fields, clone, angles, curve update and
// their data-stream forms, decoded by a reader written from Qt's documented
// QDataStream layout.
#include "VecTestUtil.h"

#include "LogCapture.h"
#include "config/ConfigFileHandler.h"
#include "curves/Curve.h"
#include "elements/annotation/ElementDataStream.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace kvt_elements_vector_VecElementsTest {

using vectest::line;
using vectest::point;

namespace {

// Reads big-endian Qt 5.15 stream items from raw bytes.
class RawReader
{
public:
    // The reader keeps its own QByteArray, so it can be built from a temporary such as the result
    // of streamOut().
    explicit RawReader(const QByteArray &bytes) : m_bytes(bytes) {}

    // Once a read has run past the end this stays false. A test can therefore read many fields and
    // check it once afterwards.
    bool ok() const { return m_ok; }
    int left() const { return m_bytes.size() - m_pos; }

    quint32 u32() { return qFromBigEndian<quint32>(take(4)); }
    qint32 i32() { return qint32(u32()); }
    qint64 i64() { return qint64(qFromBigEndian<quint64>(take(8))); }
    quint16 u16() { return qFromBigEndian<quint16>(take(2)); }
    qint8 i8() { return qint8(*take(1)); }
    // QString: byte length (0xffffffff for a null string), then UTF-16 big-endian.
    QString string()
    {
        // The length counts bytes, two per character: "Edge" has n = 8 and takes four passes of
        // the loop below.
        const quint32 n = u32();
        if (n == 0xffffffffu) {
            return QString();
        }
        const uchar *p = take(int(n));
        QString s;
        // The m_ok test matters because a failed take() returns only a 16-byte block, which a long
        // string would overrun. With i + 1 < n an odd last byte is ignored.
        for (quint32 i = 0; m_ok && i + 1 < n; i += 2) {
            s.append(QChar(qFromBigEndian<quint16>(p + i)));
        }
        return s;
    }
    // QColor: spec (qint8), then alpha, red, green, blue, pad (quint16 each).
    QColor color()
    {
        const qint8 spec = i8();
        // Declarators are initialised from left to right, so the four reads happen in stream
        // order. Inside one function call's argument list that order would not be guaranteed.
        const quint16 a = u16(), r = u16(), g = u16(), b = u16();
        // The pad has no use, but skipping it would shift the fields after it by two bytes.
        u16();
        if (spec == 0) {
            return QColor();
        }
        // Channels are 16 bits wide in the stream. The high byte is the 8-bit value, so 0xffff
        // gives 255.
        return QColor::fromRgb(r >> 8, g >> 8, b >> 8, a >> 8);
    }
    // cv::Mat: type, rows, cols (int32), then the elements in memory order.
    cv::Mat mat()
    {
        const qint32 type = i32(), rows = i32(), cols = i32();
        cv::Mat m(rows, cols, type);
        const size_t bytes = m.total() * m.elemSize();
        const uchar *p = take(int(bytes));
        // After a failed take() the source holds just 16 bytes, so copying the full matrix from it
        // would read too far. An empty matrix has nothing to copy.
        if (m_ok && bytes) {
            std::memcpy(m.data, p, bytes);
        }
        return m;
    }

private:
    // Returns a pointer to the next n bytes and moves past them. If fewer are left it clears m_ok,
    // stays where it is and returns zeros. The 16 zero bytes cover the fixed-size readers, which
    // take at most 8; callers that take a variable length must check m_ok before using the result.
    const uchar *take(int n)
    {
        static const uchar zeros[16] = {};
        if (n < 0 || m_pos + n > m_bytes.size()) {
            m_ok = false;
            return zeros;
        }
        const uchar *p = reinterpret_cast<const uchar *>(m_bytes.constData()) + m_pos;
        m_pos += n;
        return p;
    }

    QByteArray m_bytes;
    int m_pos = 0;
    bool m_ok = true;
};

// Serializes the element into a new byte array. If reported is given, it receives the count that
// serialize() returned, so a test can compare it with the real size.
QByteArray streamOut(Element &e, qint64 *reported = nullptr)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream stream;
    openElementDataStream(stream, &buffer);
    const qint64 n = e.serialize(stream);
    if (reported) {
        *reported = n;
    }
    return bytes;
}

// Returns what deserialize() reports as its byte count. The array is taken by value because
// QBuffer needs a non-const one to work on. The stream is set up by the same helper as in
// streamOut(), so that both sides agree on the format.
qint64 streamIn(Element &e, QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream;
    openElementDataStream(stream, &buffer);
    return e.deserialize(stream);
}

// Builds a 4x1 column of doubles with a last component of 1, the same layout as an element's
// position, so the two can be subtracted by cv::norm().
cv::Mat_<double> pos(double x, double y, double z)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, 1.0);
}

// The curve kind comes from the configuration at creation, so the entry is changed just around the
// factory call. The old value is put back before returning, since the configuration is shared with
// the other tests. If the key had no value, "cubicbezier" is written back.
std::shared_ptr<ElementVecCurve> curveWithKind(const QString &kind)
{
    auto config = ConfigFileHandler::getInstance();
    const QString old = config->getQString("Vectorizer_CurveType", "cubicbezier");
    config->setQString("Vectorizer_CurveType", kind);
    auto c = std::dynamic_pointer_cast<ElementVecCurve>(ElementFactory::getInstance()->createElement(1044));
    config->setQString("Vectorizer_CurveType", old);
    return c;
}

} // namespace

TEST(VecElements, Defaults)
{
    auto p = point(1, 2);
    auto l = line(p, point(3, 4));
    auto c = curveWithKind("cubicbezier");
    EXPECT_EQ(p->getFlags(), 36);
    // 804 is 36 with the bits 256 and 512 added, so lines and curves carry the point's flags and
    // two more.
    EXPECT_EQ(l->getFlags(), 804);
    EXPECT_EQ(c->getFlags(), 804);
    EXPECT_TRUE(p->isUndoable() && l->isUndoable() && c->isUndoable());
    ASSERT_TRUE(c->getCurve());
    EXPECT_EQ(c->getCurve()->getType(), 1);
    // A new point of a line takes the line's layer.
    EXPECT_EQ(p->getCadLayer(), "QuarvindVectorizerGroup");
    // Built directly, without a position. The matrix is empty yet already has type CV_64F, so
    // checking the type alone does not show that there are coordinates to read. Ids grow with
    // creation, so this later point has the larger one.
    const auto bare = std::make_shared<ElementVecPoint>();
    EXPECT_TRUE(bare->getPosition().empty());
    EXPECT_EQ(bare->getPosition().type(), CV_64F);
    EXPECT_GT(bare->getId(), p->getId());
}

TEST(VecElements, CurveKindFromTheConfiguration)
{
    const struct {
        const char *name;
        // A kind of -1 stands for no curve object. An unknown name such as "spline" ends there
        // just like "none", and the mixed-case "CubicBezier" is still recognised.
        int kind;
    } cases[] = {{"polygon", 0}, {"CubicBezier", 1}, {"ellipse", 2}, {"none", -1}, {"spline", -1}};
    for (const auto &c : cases) {
        auto curve = curveWithKind(c.name);
        ASSERT_TRUE(curve);
        if (c.kind < 0) {
            EXPECT_FALSE(curve->getCurve()) << c.name;
        } else {
            ASSERT_TRUE(curve->getCurve()) << c.name;
            EXPECT_EQ(curve->getCurve()->getType(), c.kind);
        }
    }
}

TEST(VecElements, PositionIsSharedAndCloneIsDeep)
{
    auto p = point(1, 2, 3);
    // getPosition() returns a matrix header over the element's own data, so writing through it
    // moves the point.
    p->getPosition().at<double>(0) = 5.0;
    EXPECT_EQ(p->getPosition().at<double>(0), 5.0);
    auto q = point(0, 0);
    const qint64 qId = q->getId();
    // clone() copies from the object it is called on into its argument. The target takes the
    // position but keeps its own id.
    p->clone(q);
    EXPECT_EQ(q->getId(), qId);
    EXPECT_EQ(q->getPosition().at<double>(0), 5.0);
    // Changing the source after the clone shows that the coordinates were copied, not shared: q
    // stays at 5 while p goes to 7.
    p->getPosition().at<double>(0) = 7.0;
    EXPECT_EQ(q->getPosition().at<double>(0), 5.0);

    // A cloned line has new points with copied positions.
    auto a = point(0, 0);
    auto b = point(4, 3);
    auto source = line(a, b);
    auto copy = std::dynamic_pointer_cast<ElementVecLine>(ElementFactory::getInstance()->createElement(1043));
    source->clone(copy);
    ASSERT_EQ(copy->points().size(), 2);
    EXPECT_NE(copy->getPoint(0), a);
    EXPECT_NE(copy->getPoint(0)->getId(), a->getId());
    EXPECT_EQ(copy->getLength(), 5.0);
    // The length from (0, 0) to (4, 3) is 5. If the clone shared its end point with the source, x
    // = 100 would change the source's length as well.
    copy->getPoint(1)->getPosition().at<double>(0) = 100.0;
    EXPECT_EQ(source->getLength(), 5.0);

    // Cloned back onto a line that has its points (an undo), the positions
    // go into those points: shared points stay shared, no point is added.
    auto neighbour = line(b, point(9, 9));
    // Sets up the undo: b now lies at (4, 30), while the copy's end point is put back to (4, 3)
    // two lines below. After the clone b must read y = 3 again and still be the same object with
    // the same id, because the neighbour line holds it too.
    b->getPosition().at<double>(1) = 30.0;
    const qint64 idB = b->getId();
    copy->getPoint(1)->getPosition().at<double>(0) = 4.0;
    copy->clone(source);
    ASSERT_EQ(source->getChildList().size(), 2);
    EXPECT_EQ(source->getPoint(1), b);
    EXPECT_EQ(b->getId(), idB);
    EXPECT_EQ(b->getPosition().at<double>(1), 3.0);
    EXPECT_EQ(neighbour->getPoint(0), b);
    EXPECT_EQ(source->getLength(), 5.0);
}

TEST(VecElements, Angles)
{
    const struct {
        // The angle has no sign: going from (1, 1) to (1, 0) is a clockwise turn and still gives a
        // positive quarter of pi. A zero vector gives 0 rather than NaN, and parallel vectors of
        // different lengths give 0 as well.
        double x1, y1, z1, x2, y2, z2, expected;
    } cases[] = {
        {0, 0, 0, 1, 0, 0, 0.0},      {1, 0, 0, 0, 0, 0, 0.0},       {1, 2, 3, 2, 4, 6, 0.0},
        {1, 0, 0, -3, 0, 0, M_PI},    {1, 0, 0, 0, 2, 0, M_PI / 2},  {1, 1, 0, 1, 0, 0, M_PI / 4},
    };
    for (const auto &c : cases) {
        EXPECT_NEAR(angleBetweenVectors(c.x1, c.y1, c.z1, c.x2, c.y2, c.z2), c.expected, 1e-12);
    }
    auto o = point(0, 0);
    auto a = line(o, point(1, 0));
    auto b = line(o, point(1, 1));
    EXPECT_NEAR(a->angleTo(b), M_PI / 4, 1e-12);
    // End to start: the angle at the joint.
    auto e = point(2, 0);
    // The end of the first line is the start of the second. One runs along x and the other along
    // y, so they meet at a right angle.
    auto first = line(point(0, 0), e);
    auto second = line(e, point(2, 2));
    EXPECT_NEAR(first->angleTo(second), M_PI / 2, 1e-12);
    EXPECT_NEAR(first->getAngle(false), 0.0, 1e-15);
    // Passing true measures the direction from the end back to the start, which for this line is
    // pi instead of 0.
    EXPECT_NEAR(first->getAngle(true), M_PI, 1e-15);
    EXPECT_NEAR(second->getAngle(false), M_PI / 2, 1e-15);
}

TEST(VecElements, UpdateCurvePassesThroughAMovedPoint)
{
    auto c = curveWithKind("cubicbezier");
    std::shared_ptr<ElementVecPoint> middle;
    for (int i = 0; i < 4; ++i) {
        // The points are (0, 0), (1, 1), (2, 0) and (3, 1). The third is kept so that it can be
        // moved to (2, 5) after the first update.
        auto p = point(i, i % 2);
        if (i == 2) {
            middle = p;
        }
        c->addChild(p);
    }
    c->updateCurve();
    middle->getPosition().at<double>(1) = 5.0;
    c->updateCurve();
    // Knot 2 is control point 6 of the spline.
    const QList<cv::Mat> controls = c->getCurve()->getControlPoints();
    // A cubic spline through n points has 3(n - 1) + 1 control points, so four points give 10 and
    // knot i sits at index 3i. The norm must be exactly 0 because a knot is the point itself,
    // without rounding.
    ASSERT_EQ(controls.size(), 10);
    EXPECT_EQ(cv::norm(controls[6], pos(2, 5, 0)), 0.0);
    // The polygon has just the four points, not the control points between them.
    EXPECT_EQ(c->getPolygon(), QPolygonF({QPointF(0, 0), QPointF(1, 1), QPointF(2, 5), QPointF(3, 1)}));
}

TEST(VecElements, LineStreamDecodedFieldByField)
{
    auto a = point(1.5, -2.25, 3.0);
    auto b = point(10, 20, 30);
    auto l = line(a, b);
    l->setName("Edge");
    // Line and points get the same explicit layer, so the strings expected below do not depend on
    // defaults.
    l->setCadLayer("Walls");
    a->setCadLayer("Walls");
    b->setCadLayer("Walls");
    qint64 reported = 0;
    const QByteArray bytes = streamOut(*l, &reported);
    EXPECT_EQ(reported, bytes.size());

    RawReader r(bytes);
    EXPECT_EQ(r.string(), "Edge");
    EXPECT_EQ(r.i32(), 1043);
    EXPECT_EQ(r.string(), "Walls");
    // The colour is read only to move past its 11 bytes; its value is not checked.
    r.color();
    // The child count follows the line's name, type, layer and colour. The line writes no id of
    // its own, whereas each point below has one between its colour and its position.
    ASSERT_EQ(r.i32(), 2);
    for (const auto &p : {a, b}) {
        r.string();
        EXPECT_EQ(r.i32(), 1042);
        EXPECT_EQ(r.string(), "Walls");
        r.color();
        EXPECT_EQ(r.i64(), p->getId());
        const cv::Mat m = r.mat();
        ASSERT_EQ(m.type(), CV_64F);
        ASSERT_EQ(m.rows, 4);
        ASSERT_EQ(m.cols, 1);
        EXPECT_EQ(cv::norm(m, p->getPosition()), 0.0);
    }
    EXPECT_TRUE(r.ok());
    // Nothing may be left over: a field added to the format would fail here even if the fields
    // before it still decode.
    EXPECT_EQ(r.left(), 0);
}

TEST(VecElements, SharedPointStreamsIntoEachLine)
{
    auto shared = point(1, 1);
    auto first = line(point(0, 0), shared);
    auto second = line(shared, point(2, 0));
    // The shared point is written in full into both streams. Reading them back gives two separate
    // objects with the same id, so the id is what tells that they were one point.
    auto backFirst = std::make_shared<ElementVecLine>();
    auto backSecond = std::make_shared<ElementVecLine>();
    const QByteArray one = streamOut(*first);
    const QByteArray two = streamOut(*second);
    EXPECT_EQ(streamIn(*backFirst, one), one.size());
    EXPECT_EQ(streamIn(*backSecond, two), two.size());
    ASSERT_TRUE(backFirst->getPoint(1) && backSecond->getPoint(0));
    EXPECT_NE(backFirst->getPoint(1), backSecond->getPoint(0));
    EXPECT_EQ(backFirst->getPoint(1)->getId(), shared->getId());
    EXPECT_EQ(backSecond->getPoint(0)->getId(), shared->getId());
    EXPECT_EQ(cv::norm(backFirst->getPoint(1)->getPosition(), shared->getPosition()), 0.0);
}

TEST(VecElements, CurveStreamAndBadControlPoint)
{
    auto c = curveWithKind("cubicbezier");
    for (int i = 0; i < 3; ++i) {
        // The points are (0, 0), (1, 1) and (2, 4), which give 7 control points, the last one
        // equal to the last point.
        c->addChild(point(i, i * i));
    }
    c->updateCurve();
    const QByteArray bytes = streamOut(*c);
    // The target starts as another kind on purpose: the kind in the stream has to replace it.
    auto back = curveWithKind("polygon");
    EXPECT_EQ(streamIn(*back, bytes), bytes.size());
    ASSERT_TRUE(back->getCurve());
    EXPECT_EQ(back->getCurve()->getType(), 1);
    EXPECT_EQ(back->points().size(), 3);
    ASSERT_EQ(back->getCurve()->getControlPoints().size(), 7);
    EXPECT_EQ(cv::norm(back->getCurve()->getControlPoints()[6], pos(2, 4, 0)), 0.0);

    // The last control point's header names an impossible type.
    QByteArray bad = bytes;
    // The last control point takes 44 bytes at the end of the stream: three 4-byte header fields
    // and four doubles. The type is the first header field, so it starts 44 bytes before the end.
    const int lastHeader = bad.size() - 4 * 8 - 12;
    qToBigEndian<qint32>(0x7fffffff, reinterpret_cast<uchar *>(bad.data()) + lastHeader);
    auto broken = curveWithKind("polygon");
    streamIn(*broken, bad);
    ASSERT_TRUE(broken->getCurve());
    // The points come before the control points in the stream and survive. The control points are
    // dropped altogether, including those read before the bad one.
    EXPECT_EQ(broken->points().size(), 3);
    EXPECT_TRUE(broken->getCurve()->getControlPoints().isEmpty());

    // Without a curve object: kind 3 and no control points.
    auto none = curveWithKind("none");
    none->addChild(point(0, 0));
    // The reads without a check only step over name, type, layer and colour, first of the curve
    // and then of its one point, to reach the kind, the point count and the control point count.
    RawReader r(streamOut(*none));
    r.string();
    r.i32();
    r.string();
    r.color();
    EXPECT_EQ(r.i32(), 3);
    EXPECT_EQ(r.i32(), 1);
    r.string();
    r.i32();
    r.string();
    r.color();
    r.i64();
    r.mat();
    EXPECT_EQ(r.i32(), 0);
    EXPECT_EQ(r.left(), 0);
    auto target = curveWithKind("polygon");
    // Cloning from a curve without a curve object leaves the target's own one in place, still of
    // kind 0.
    none->clone(target);
    EXPECT_EQ(target->getCurve()->getType(), 0);
}

TEST(VecElements, TruncatedLineStreamStopsCleanly)
{
    const QByteArray bytes = streamOut(*line(point(0, 0), point(1, 1)));
    // The cuts range from an empty stream to one that lacks just its last byte. In that last case
    // the second point's matrix is incomplete, and the point must not be added to the line.
    for (int cut : {0, 10, bytes.size() / 2, bytes.size() - 1}) {
        auto back = std::make_shared<ElementVecLine>();
        streamIn(*back, bytes.left(cut));
        EXPECT_LT(back->points().size(), 2) << cut;
    }
}

TEST(VecElements, MissingPointsGiveEmptyResults)
{
    kvtest::LogCapture log;
    // With one end missing the line returns zero or empty values and logs a message instead of
    // failing. An index outside 0 and 1 gives a null point.
    auto half = line(point(0, 0), nullptr);
    EXPECT_EQ(half->getLength(), 0.0);
    EXPECT_TRUE(half->getClosestPoint().empty());
    EXPECT_TRUE(half->get2dQLine().isNull());
    EXPECT_TRUE(log.contains("P1/P2: "));
    EXPECT_FALSE(half->getPoint(1));
    EXPECT_FALSE(half->getPoint(-1));
    EXPECT_FALSE(half->getPoint(2));
    auto full = line(point(0, 0), point(3, 4));
    EXPECT_EQ(full->getLength(), 5.0);
    EXPECT_EQ(full->get2dQLine(), QLineF(0, 0, 3, 4));
    const cv::Mat l = full->getClosestPoint();
    // This is the homogeneous line through both points, the cross product of (0, 0, 1) and (3, 4,
    // 1). Check: -4 * 3 + 3 * 4 + 0 = 0, so (3, 4) lies on it.
    const cv::Mat expectedLine = (cv::Mat_<double>(3, 1) << -4, 3, 0);
    EXPECT_EQ(cv::norm(l, expectedLine), 0.0);
    // The local position: identity when no projection is set.
    auto p = point(1, 2, 3);
    EXPECT_EQ(cv::norm(p->getLocalPosition(), pos(1, 2, 3)), 0.0);
    cv::Mat_<double> shift = cv::Mat_<double>::eye(4, 4);
    // The local position applies the inverse of this matrix: with a shift of 10 along x, x = 1
    // becomes -9. The 2D homogeneous form checked below drops z and ignores the matrix.
    shift(0, 3) = 10.0;
    p->setLivesProjM(shift);
    EXPECT_EQ(cv::norm(p->getLocalPosition(), pos(-9, 2, 3)), 0.0);
    const cv::Mat expectedH = (cv::Mat_<double>(3, 1) << 1, 2, 1);
    EXPECT_EQ(cv::norm(p->get2dHomogeneous(), expectedH), 0.0);
}

} // namespace kvt_elements_vector_VecElementsTest
