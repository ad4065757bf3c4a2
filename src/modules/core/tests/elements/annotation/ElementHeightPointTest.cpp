/*
 * Exercises a height point, element type 1015, through its defaults, binary stream, XML node,
 * cloning, motion and log output. Points come from the factory, and filledPoint() gives them
 * distinctive values that later comparisons look for. serialized() turns a point into bytes, which
 * are either read back by deserialize() or decoded by hand in BigEndianReader, so that a mistake
 * made alike in writing and reading still shows. The configuration is shared between tests, so a
 * test that changes it holds a SettingsGuard, created before the first change.
 */
#include "elements/annotation/ElementHeightPoint.h"

#include "AnnotationTestUtil.h"
#include "LogCapture.h"
#include "config/ConfigFileHandler.h"
#include "elements/ElementFactory.h"
#include "elements/annotation/ElementDataStream.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QtEndian>

#include <cstring>

namespace kvt_elements_annotation_ElementHeightPointTest {

namespace {

// Creation reads the configuration for several defaults, and also adds the layer's colour to it
// when there is none, so a test that depends on settings must set them before this call.
std::shared_ptr<ElementHeightPoint> newPoint()
{
    auto point = std::dynamic_pointer_cast<ElementHeightPoint>(ElementFactory::getInstance()->createElement(1015));
    EXPECT_TRUE(point);
    return point;
}

// Largest absolute difference between elements at the same place. Emptiness is settled first
// because cv::norm rejects matrices of different sizes: two empty matrices count as equal, and one
// empty side gives 1e300, so a comparison with 0.0 fails in the ordinary way instead of throwing.
double maxDiff(const cv::Mat &a, const cv::Mat &b)
{
    if (a.empty() || b.empty()) {
        return a.empty() && b.empty() ? 0.0 : 1e300;
    }
    return cv::norm(a, b, cv::NORM_INF);
}

// The coordinates, area and rectangle are binary fractions, such as 318.0625 = 318 + 1/16, so they
// pass through text and binary forms without rounding and can be compared exactly.
std::shared_ptr<ElementHeightPoint> filledPoint()
{
    auto point = newPoint();
    point->setName(QStringLiteral("HP ä 7"));
    point->setInterpolation(ElementHeightPoint::INTERPOLATION_MEAN);
    point->setPoint3d(annotest::pt4(1234567.125, -42.5, 318.0625));
    point->setOrigin3d(annotest::pt4(1e6, 2e6, 300));
    point->setNormal((cv::Mat_<double>(3, 1) << 0.0, 0.6, 0.8));
    // 2^40 = 1099511627776 does not fit into 32 bits, and its low 32 bits are all zero, so cutting
    // it to an int anywhere on the way would yield 0.
    point->setNumber(qint64(1) << 40);
    point->setWritePointNumber(true);
    point->setWriteIdentifier(false);
    point->setInterpolationArea(0.75);
    point->setTextVisible(false);
    point->setSheetRect(QRectF(10.5, -20.25, 1, 2));
    return point;
}

// Reads Qt's documented data-stream layout (version 5.15, big-endian) byte
// by byte, independently of QDataStream.
class BigEndianReader
{
public:
    explicit BigEndianReader(const QByteArray &bytes) : m_bytes(bytes) {}

    // Failure is sticky: after one read past the end this stays false and later reads return zeros
    // or empty values, so one check at the end covers the whole sequence.
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_pos == m_bytes.size(); }

    // Takes 1 to 8 bytes, most significant first: the bytes 01 02 give 0x01, then 0x0102. If fewer
    // than size bytes remain, it returns 0 and leaves the position where it was.
    quint64 unsignedValue(int size)
    {
        if (!need(size)) {
            return 0;
        }
        quint64 v = 0;
        for (int i = 0; i < size; ++i) {
            v = (v << 8) | quint8(m_bytes[m_pos++]);
        }
        return v;
    }
    qint32 int32() { return qint32(quint32(unsignedValue(4))); }
    qint64 int64() { return qint64(unsignedValue(8)); }
    quint16 uint16() { return quint16(unsignedValue(2)); }
    bool boolean() { return unsignedValue(1) != 0; }
    double float64()
    {
        const quint64 bits = unsignedValue(8);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    // Byte length (0xffffffff: null string), then UTF-16 big-endian units.
    QString string()
    {
        const quint32 length = quint32(unsignedValue(4));
        if (length == 0xffffffffu) {
            return QString();
        }
        QString out;
        // The length counts bytes, hence the division by two: "HP ä 7" has length 12 and gives six
        // units. The m_ok test ends the loop when the bytes run out, however large the stated
        // length is.
        for (quint32 i = 0; i < length / 2 && m_ok; ++i) {
            out.append(QChar(uint16()));
        }
        return out;
    }
    struct Color {
        qint8 spec;
        quint16 values[5]; // alpha, red, green, blue, padding (16 bits each)
    };
    Color color()
    {
        Color c{};
        c.spec = qint8(unsignedValue(1));
        for (quint16 &v : c.values) {
            v = uint16();
        }
        return c;
    }
    // int32 type, int32 rows, int32 cols, then the elements' bytes as they
    // lie in memory (this machine's order).
    cv::Mat matrix()
    {
        const int type = int32();
        const int rows = int32();
        const int cols = int32();
        if (!m_ok || rows < 0 || cols < 0) {
            m_ok = false;
            return cv::Mat();
        }
        cv::Mat m(rows, cols, type);
        const int size = int(m.total() * m.elemSize());
        if (!need(size)) {
            return cv::Mat();
        }
        // A newly allocated cv::Mat is continuous, so one copy fills all rows. The bytes go over
        // unswapped, unlike the three header numbers.
        std::memcpy(m.data, m_bytes.constData() + m_pos, size_t(size));
        m_pos += size;
        return m;
    }

private:
    bool need(int size)
    {
        if (!m_ok || m_bytes.size() - m_pos < size) {
            m_ok = false;
            return false;
        }
        return true;
    }

    QByteArray m_bytes;
    int m_pos = 0;
    bool m_ok = true;
};

QByteArray serialized(ElementHeightPoint &point, qint64 *count = nullptr)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream stream;
    openElementDataStream(stream, &buffer);
    const qint64 n = point.serialize(stream);
    EXPECT_EQ(stream.status(), QDataStream::Ok);
    if (count) {
        *count = n;
    }
    return bytes;
}

// Puts back the settings a test changes.
class SettingsGuard
{
public:
    // The present values are read in the initialiser list, so a guard constructed after a change
    // would store, and later put back, the changed value.
    SettingsGuard()
        : m_colors(config()->getQVariantMap("GeneralLayers2Colors", {}))
        , m_area(config()->getDouble("Sketch_PointInterpolation", 0.0))
        , m_text(config()->getBool("Sketch_PointTextVisible", true))
        , m_multi(config()->getBool("Sketch_PointMultiView", false))
    {
    }
    // Runs when the test's scope ends, also after a failed ASSERT returns early, so changed
    // settings do not leak into later tests.
    ~SettingsGuard()
    {
        config()->setQVariantMap("GeneralLayers2Colors", m_colors);
        config()->setDouble("Sketch_PointInterpolation", m_area);
        config()->setBool("Sketch_PointTextVisible", m_text);
        config()->setBool("Sketch_PointMultiView", m_multi);
    }
    static std::shared_ptr<ConfigFileHandler> config() { return ConfigFileHandler::getInstance(); }

private:
    QMap<QString, QVariant> m_colors;
    double m_area;
    bool m_text;
    bool m_multi;
};

} // namespace

TEST(ElementHeightPointTest, DefaultsFromTheSettings)
{
    SettingsGuard guard;
    const auto config = ConfigFileHandler::getInstance();
    config->setDouble("Sketch_PointInterpolation", 0.5);
    config->setBool("Sketch_PointTextVisible", false);
    config->setBool("Sketch_PointMultiView", false);
    // The map holds another layer but not the height point's. Creating the point has to add its
    // own entry, "#408080FF", and leave the other one as it was.
    config->setQVariantMap("GeneralLayers2Colors", {{"QuarvindLayer", "#ff000000"}});
    auto point = newPoint();
    EXPECT_EQ(point->getName(), "New Heightpoint");
    EXPECT_EQ(point->getFlags(), 1894);
    EXPECT_EQ(point->getInterpolation(), 1);
    EXPECT_EQ(maxDiff(point->getPoint3d(), annotest::pt4(0, 0, 0)), 0.0);
    EXPECT_TRUE(point->getOrigin3d().empty());
    EXPECT_TRUE(point->getNormal().empty());
    EXPECT_EQ(point->getNumber(), 0);
    EXPECT_FALSE(point->getWritePointNumber());
    EXPECT_FALSE(point->getWriteIdentifier());
    EXPECT_EQ(point->getInterpolationArea(), 0.5);
    EXPECT_FALSE(point->getTextVisible());
    EXPECT_EQ(point->getSheetRect(), QRectF());
    EXPECT_EQ(point->getCadLayer(), "QuarvindHeightPoint");
    const QMap<QString, QVariant> colors = config->getQVariantMap("GeneralLayers2Colors", {});
    EXPECT_EQ(colors.value("QuarvindHeightPoint").toString(), "#408080FF");
    EXPECT_EQ(colors.value("QuarvindLayer").toString(), "#ff000000");

    // A colour the user chose for the layer stays.
    config->setQVariantMap("GeneralLayers2Colors", {{"QuarvindHeightPoint", "#ff123456"}});
    config->setBool("Sketch_PointMultiView", true);
    // 2022 is 1894 + 128, so the multi-view setting adds exactly one flag bit to the set seen
    // above.
    EXPECT_EQ(newPoint()->getFlags(), 2022);
    EXPECT_EQ(config->getQVariantMap("GeneralLayers2Colors", {}).value("QuarvindHeightPoint").toString(), "#ff123456");
}

TEST(ElementHeightPointTest, StreamFormDecodedIndependently)
{
    SettingsGuard guard;
    ConfigFileHandler::getInstance()->setQVariantMap("GeneralLayers2Colors", {{"QuarvindHeightPoint", "#40123456"}});
    auto point = filledPoint();
    qint64 count = 0;
    const QByteArray bytes = serialized(*point, &count);
    EXPECT_EQ(count, bytes.size());

    BigEndianReader in(bytes);
    EXPECT_EQ(in.string(), "HP ä 7");
    EXPECT_EQ(in.int32(), 1015);
    EXPECT_EQ(in.string(), "QuarvindHeightPoint");
    const BigEndianReader::Color color = in.color();
    EXPECT_EQ(color.spec, 1); // RGB
    // QColor keeps 16 bits per channel, and an 8-bit value is widened by repeating its byte: 0x40
    // * 0x101 = 0x4040.
    EXPECT_EQ(color.values[0], 0x40 * 0x101);
    EXPECT_EQ(color.values[1], 0x12 * 0x101);
    EXPECT_EQ(color.values[2], 0x34 * 0x101);
    EXPECT_EQ(color.values[3], 0x56 * 0x101);
    EXPECT_EQ(in.int32(), 3);
    EXPECT_EQ(maxDiff(in.matrix(), point->getPoint3d()), 0.0);
    EXPECT_EQ(maxDiff(in.matrix(), point->getOrigin3d()), 0.0);
    const cv::Mat normal = in.matrix();
    EXPECT_EQ(normal.type(), CV_64F);
    EXPECT_EQ(normal.rows, 3);
    EXPECT_EQ(maxDiff(normal, point->getNormal()), 0.0);
    EXPECT_EQ(in.int64(), qint64(1) << 40);
    EXPECT_TRUE(in.boolean());
    EXPECT_FALSE(in.boolean());
    EXPECT_EQ(in.float64(), 0.75);
    EXPECT_FALSE(in.boolean());
    EXPECT_EQ(in.float64(), 10.5);
    EXPECT_EQ(in.float64(), -20.25);
    EXPECT_EQ(in.float64(), 1.0);
    EXPECT_EQ(in.float64(), 2.0);
    // Both checks are needed: reads past the end give zeros, which could match an expected false,
    // and trailing bytes would otherwise go unnoticed.
    EXPECT_TRUE(in.ok());
    EXPECT_TRUE(in.atEnd());
}

TEST(ElementHeightPointTest, StreamRoundTripRestoresEveryField)
{
    auto point = filledPoint();
    const QByteArray bytes = serialized(*point);
    auto read = newPoint();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream;
    openElementDataStream(stream, &buffer);
    EXPECT_EQ(read->deserialize(stream), bytes.size());
    EXPECT_EQ(stream.status(), QDataStream::Ok);
    EXPECT_EQ(read->getName(), point->getName());
    EXPECT_EQ(read->getType(), 1015);
    EXPECT_EQ(read->getInterpolation(), 3);
    EXPECT_EQ(maxDiff(read->getPoint3d(), point->getPoint3d()), 0.0);
    EXPECT_EQ(maxDiff(read->getOrigin3d(), point->getOrigin3d()), 0.0);
    EXPECT_EQ(maxDiff(read->getNormal(), point->getNormal()), 0.0);
    EXPECT_EQ(read->getNumber(), qint64(1) << 40);
    EXPECT_TRUE(read->getWritePointNumber());
    EXPECT_FALSE(read->getWriteIdentifier());
    EXPECT_EQ(read->getInterpolationArea(), 0.75);
    EXPECT_FALSE(read->getTextVisible());
    EXPECT_EQ(read->getSheetRect(), QRectF(10.5, -20.25, 1, 2));

    // A fresh point, whose origin and normal are empty, comes back the same.
    auto fresh = newPoint();
    const QByteArray freshBytes = serialized(*fresh);
    // The target starts filled, so the empty matrices and default numbers checked below can only
    // have come from the stream.
    auto again = filledPoint();
    QBuffer freshBuffer;
    freshBuffer.setData(freshBytes);
    freshBuffer.open(QIODevice::ReadOnly);
    QDataStream freshStream;
    openElementDataStream(freshStream, &freshBuffer);
    again->deserialize(freshStream);
    EXPECT_TRUE(again->getOrigin3d().empty());
    EXPECT_TRUE(again->getNormal().empty());
    EXPECT_EQ(again->getInterpolation(), 1);
    EXPECT_EQ(again->getNumber(), 0);
    EXPECT_EQ(again->getSheetRect(), QRectF());
}

TEST(ElementHeightPointTest, TruncatedStreamKeepsThePoint)
{
    const QByteArray bytes = serialized(*filledPoint());
    // The first cut falls into the last double of the sheet rectangle. The form ends with a
    // one-byte text flag and 4 x 8 bytes of rectangle, 33 in all, so the second cut ends just
    // before that flag. The third lands inside the layer name, whose text fills bytes 24 to 61. In
    // each case the point must keep its former values, so nothing may be assigned before the whole
    // form has been read.
    for (int cut : {bytes.size() - 1, bytes.size() - 33, 60}) {
        SCOPED_TRACE(cut);
        auto point = newPoint();
        point->setNumber(5);
        QBuffer buffer;
        buffer.setData(bytes.left(cut));
        buffer.open(QIODevice::ReadOnly);
        QDataStream stream;
        openElementDataStream(stream, &buffer);
        kvtest::LogCapture log;
        point->deserialize(stream);
        EXPECT_NE(stream.status(), QDataStream::Ok);
        EXPECT_EQ(point->getNumber(), 5);
        EXPECT_EQ(maxDiff(point->getPoint3d(), annotest::pt4(0, 0, 0)), 0.0);
        EXPECT_EQ(point->getInterpolation(), 1);
    }
}

TEST(ElementHeightPointTest, NodeCases)
{
    struct Case {
        const char *xml;
        int interpolation;
        qint64 number;
        cv::Mat_<double> point;
    };
    // Blanks around an interpolation name are trimmed but case counts, so " mean " gives 3 and
    // "Mean" gives 0. A missing attribute also gives 0, while the name "invalid" gives 1. A number
    // that does not parse becomes 0. Three coordinates are enough, and a fourth value of 5 does
    // not survive; two are too few and leave the point at 9 9 9.
    const Case cases[] = {
        {"<Element type='point' number='12' interpolation=' mean '><Point3d>1 2 3 1</Point3d></Element>", 3, 12,
         annotest::pt4(1, 2, 3)},
        {"<Element type='point' interpolation='Mean'><Point3d>1 2 3</Point3d></Element>", 0, 0,
         annotest::pt4(1, 2, 3)},
        {"<Element type='point' interpolation='nearest' number='1099511627776'><Point3d>1 2 3 5</Point3d></Element>",
         2, qint64(1) << 40, annotest::pt4(1, 2, 3)},
        {"<Element type='point' interpolation='invalid' number='x'><Point3d>1 2</Point3d></Element>", 1, 0,
         annotest::pt4(9, 9, 9)},
        {"<Element type='point' number='-3'/>", 0, -3, annotest::pt4(9, 9, 9)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xml);
        QDomDocument document;
        const QDomElement node = annotest::node(document, QString::fromLatin1(c.xml));
        auto point = newPoint();
        point->setPoint3d(annotest::pt4(9, 9, 9));
        EXPECT_TRUE(point->fromDomElement(document, node, QString()));
        EXPECT_EQ(point->getInterpolation(), c.interpolation);
        EXPECT_EQ(point->getNumber(), c.number);
        EXPECT_EQ(maxDiff(point->getPoint3d(), c.point), 0.0);
        EXPECT_TRUE(point->getOrigin3d().empty());
    }
}

TEST(ElementHeightPointTest, NodeRoundTrip)
{
    auto point = filledPoint();
    point->setInterpolation(1);
    point->setOrigin3d(cv::Mat_<double>());
    QDomDocument document;
    const QDomElement node = point->toDomElement(document, QString());
    EXPECT_EQ(node.attribute("type"), "point");
    EXPECT_EQ(node.attribute("number"), "1099511627776");
    EXPECT_EQ(node.attribute("interpolation"), "invalid");
    EXPECT_EQ(node.firstChildElement("Point3d").text(),
              "1234567.1250000000000000 -42.5000000000000000 318.0625000000000000 1.0000000000000000");
    EXPECT_TRUE(node.firstChildElement("Origin3d").isElement());
    EXPECT_TRUE(node.firstChildElement("Origin3d").text().isEmpty());

    auto read = newPoint();
    // The node's Origin3d is empty, and reading it must leave the present origin alone, so the
    // reader first gets an origin that appears nowhere in the node.
    read->setOrigin3d(annotest::pt4(4, 5, 6));
    EXPECT_TRUE(read->fromDomElement(document, node, QString()));
    EXPECT_EQ(read->getInterpolation(), 1);
    EXPECT_EQ(read->getNumber(), qint64(1) << 40);
    EXPECT_EQ(maxDiff(read->getPoint3d(), point->getPoint3d()), 0.0);
    EXPECT_EQ(maxDiff(read->getOrigin3d(), annotest::pt4(4, 5, 6)), 0.0);

    // States without a name write no attribute.
    point->setInterpolation(7);
    EXPECT_FALSE(point->toDomElement(document, QString()).hasAttribute("interpolation"));
}

TEST(ElementHeightPointTest, CloneAndMotion)
{
    auto point = filledPoint();
    auto copy = newPoint();
    point->clone(copy);
    // clone() does not carry the interpolation over: the source holds 3 and the copy keeps its 1.
    EXPECT_EQ(copy->getInterpolation(), 1);
    EXPECT_EQ(copy->getNumber(), point->getNumber());
    EXPECT_EQ(maxDiff(copy->getPoint3d(), point->getPoint3d()), 0.0);
    EXPECT_EQ(maxDiff(copy->getNormal(), point->getNormal()), 0.0);
    EXPECT_EQ(copy->getInterpolationArea(), 0.75);
    EXPECT_FALSE(copy->getTextVisible());
    EXPECT_TRUE(copy->getWritePointNumber());
    EXPECT_EQ(copy->getSheetRect(), point->getSheetRect());
    // Copying a cv::Mat by assignment shares its data, so writing to the copy and finding the
    // source unchanged shows that clone() copied the matrices in depth.
    copy->getPoint3d()(0) = 0;
    copy->getOrigin3d()(0) = 0;
    EXPECT_EQ(point->getPoint3d()(0), 1234567.125);
    EXPECT_EQ(point->getOrigin3d()(0), 1e6);

    cv::Mat_<double> shift = cv::Mat_<double>::eye(4, 4);
    // Row 2, column 3 of the homogeneous matrix is the z translation: 318.0625 + 10 = 328.0625.
    // The origin and the sheet rectangle do not move along.
    shift(2, 3) = 10;
    EXPECT_TRUE(point->applyMotion(shift));
    EXPECT_EQ(maxDiff(point->getPoint3d(), annotest::pt4(1234567.125, -42.5, 328.0625)), 0.0);
    EXPECT_EQ(maxDiff(point->getOrigin3d(), annotest::pt4(1e6, 2e6, 300)), 0.0);
    EXPECT_EQ(point->getSheetRect(), QRectF(10.5, -20.25, 1, 2));
    kvtest::LogCapture log;
    EXPECT_FALSE(point->applyMotion(cv::Mat_<double>()));
}

TEST(ElementHeightPointTest, Print)
{
    auto point = filledPoint();
    kvtest::LogCapture log;
    point->print(false);
    ASSERT_EQ(log.lines().size(), 3);
    EXPECT_EQ(log.lines()[0], "Element Type: HeightPoint");
    EXPECT_EQ(log.lines()[1], "PointNum: 1099511627776");
    EXPECT_TRUE(log.lines()[2].startsWith("XYZ: [ 1234567.125"));
}

} // namespace kvt_elements_annotation_ElementHeightPointTest
