/*
 * Checks the binary form of an element record from two sides: bytes from serialize are decoded
 * without QDataStream, and bytes laid out by hand are fed to deserialize. This pins the layout
 * itself, which a plain round trip could not do. Further tests read several records from one
 * stream, pass shared pointers as references and take the layer colour from the settings. The
 * reference lookup and the settings are shared state, so the tests that change them clear or
 * restore them.
 */
#include "config/ConfigFileHandler.h"
#include "elements/Element.h"
#include "elements/ElementStream.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDataStream>

#include <cstdint>
#include <map>

namespace kvt_elements_ElementBinaryTest {

namespace {

// Reads the base record straight from the byte layout, independent of
// QDataStream: big-endian integers, strings as a 32-bit byte length and
// UTF-16BE code units, the colour as spec byte and five 16-bit words.
struct RawReader {
    const QByteArray &bytes;
    int pos = 0;

    bool has(int n) const { return pos + n <= bytes.size(); }
    // Needs four bytes left at pos and moves pos past them. The first byte ends up highest: 00 00
    // 03 ED gives 1005.
    uint32_t u32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            // The cast keeps a byte such as 0xff from being sign-extended where char is signed,
            // which would set the upper bits of v.
            v = (v << 8) | uint8_t(bytes[pos++]);
        }
        return v;
    }
    uint16_t u16()
    {
        const uint16_t v = uint16_t((uint8_t(bytes[pos]) << 8) | uint8_t(bytes[pos + 1]));
        pos += 2;
        return v;
    }
    QString string()
    {
        // The length counts bytes, so the loop runs length / 2 times: "A" is 00 00 00 02 00 41.
        // The value 0xffffffff marks a null string with no characters after it.
        const uint32_t length = u32();
        if (length == 0xffffffffu) {
            return QString();
        }
        QString s;
        for (uint32_t i = 0; i < length / 2; ++i) {
            s.append(QChar(u16()));
        }
        return s;
    }
};

// The members stand in byte order. The colour takes the last 11 bytes: 1 for spec and 2 for each
// of the five words.
struct RawRecord {
    QString name;
    int32_t type = 0;
    QString layer;
    int8_t spec = 0;
    uint16_t alpha = 0, red = 0, green = 0, blue = 0, pad = 0;
};

RawRecord readRaw(const QByteArray &bytes)
{
    RawReader r{bytes};
    RawRecord rec;
    rec.name = r.string();
    rec.type = int32_t(r.u32());
    rec.layer = r.string();
    rec.spec = int8_t(bytes[r.pos++]);
    rec.alpha = r.u16();
    rec.red = r.u16();
    rec.green = r.u16();
    rec.blue = r.u16();
    rec.pad = r.u16();
    EXPECT_EQ(r.pos, bytes.size());
    return rec;
}

// The element is not const because serialize can replace its colour. count receives the size that
// serialize reports, to hold against the bytes that arrived.
QByteArray write(Element &e, qint64 *count = nullptr)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    const qint64 n = e.serialize(out);
    if (count) {
        *count = n;
    }
    return bytes;
}

} // namespace

TEST(ElementBinaryTest, OneLetterNameAndLayerRecordIs27Bytes)
{
    Element e;
    e.setName("A");
    e.setType(1005);
    e.setCadLayer("L");
    qint64 written = 0;
    const QByteArray bytes = write(e, &written);
    // Name 4 + 2, type 4, layer 4 + 2 and colour 1 + 10 bytes make 27.
    EXPECT_EQ(bytes.size(), 27);
    EXPECT_EQ(written, 27);

    const RawRecord rec = readRaw(bytes);
    EXPECT_EQ(rec.name, "A");
    EXPECT_EQ(rec.type, 1005);
    EXPECT_EQ(rec.layer, "L");
    // Layer "L" has no configured colour: an invalid colour.
    EXPECT_EQ(rec.spec, int8_t(QColor::Invalid));

    Element back;
    QBuffer buffer(const_cast<QByteArray *>(&bytes));
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    EXPECT_EQ(back.deserialize(in), 27);
    EXPECT_EQ(back.getName(), "A");
    EXPECT_EQ(back.getType(), 1005);
    EXPECT_EQ(back.getCadLayer(), "L");
}

TEST(ElementBinaryTest, DeserializeReadsColourWithoutLookup)
{
    // Record built by hand: name "Wall", type 1007, layer "Q", RGB colour.
    QByteArray bytes;
    auto u16 = [&](uint16_t v) {
        bytes.append(char(v >> 8));
        bytes.append(char(v & 0xff));
    };
    auto u32 = [&](uint32_t v) {
        u16(uint16_t(v >> 16));
        u16(uint16_t(v & 0xffff));
    };
    u32(8);
    for (QChar c : QString("Wall")) {
        u16(c.unicode());
    }
    u32(1007);
    u32(2);
    u16('Q');
    bytes.append(char(QColor::Rgb));
    u16(0xffff);
    // QColor keeps 16 bits per channel and widens an 8-bit value by repeating it, so 0x12 becomes
    // 0x1212 and the comparison with QColor(0x12, 0x34, 0x56) can be exact.
    u16(0x1212);
    u16(0x3434);
    u16(0x5656);
    u16(0);

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    Element e;
    EXPECT_EQ(e.deserialize(in), bytes.size());
    EXPECT_EQ(e.getName(), "Wall");
    EXPECT_EQ(e.getType(), 1007);
    EXPECT_EQ(e.getCadLayer(), "Q");
    EXPECT_EQ(e.getColor(), QColor(0x12, 0x34, 0x56));
}

TEST(ElementBinaryTest, TruncatedRecordLeavesRemainingFieldsAlone)
{
    Element source;
    source.setName("Name");
    source.setType(1009);
    QByteArray bytes = write(source);
    // Of the 11 colour bytes 6 remain: spec, alpha, red and half of green. Name and type lie
    // before the cut.
    bytes.truncate(bytes.size() - 5); // cut into the colour

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    Element e;
    // Set beforehand so that a half-read colour would show; green must survive the short record.
    e.setColor(Qt::green);
    const qint64 n = e.deserialize(in);
    EXPECT_EQ(n, bytes.size());
    EXPECT_EQ(e.getName(), "Name");
    EXPECT_EQ(e.getType(), 1009);
    EXPECT_EQ(e.getColor(), QColor(Qt::green));
}

TEST(ElementBinaryTest, RecordStreamIsReadBackThroughTheFactory)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QDataStream out(&buffer);
        for (int type : {1000, 1014, 1001}) {
            Element e;
            e.setType(type);
            e.setName(QString("E%1").arg(type));
            e.serialize(out);
        }
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    QList<std::shared_ptr<Element>> elements;
    QString error;
    ASSERT_TRUE(readElementRecords(in, elements, &error)) << error.toStdString();
    ASSERT_EQ(elements.size(), 3);
    EXPECT_EQ(elements[1]->getType(), 1014);
    EXPECT_EQ(elements[1]->getName(), "E1014");
    EXPECT_EQ(elements[2]->typeName(), "Root");
}

TEST(ElementBinaryTest, RecordStreamStopsOnUnknownTypeAndTruncation)
{
    // cut is the number of bytes taken off the end, so the third case has a known type but an
    // incomplete second record.
    struct Case {
        int secondType;
        int cut;
        const char *message;
    } cases[] = {
        {1039, 0, "Unknown element type 1039"},
        {4711, 0, "Unknown element type 4711"},
        {1000, 3, "Truncated"},
    };
    for (const Case &c : cases) {
        QByteArray bytes;
        {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QDataStream out(&buffer);
            Element first;
            first.serialize(out);
            Element second;
            second.setType(c.secondType);
            second.serialize(out);
        }
        bytes.chop(c.cut);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QDataStream in(&buffer);
        QList<std::shared_ptr<Element>> elements;
        QString error;
        EXPECT_FALSE(readElementRecords(in, elements, &error)) << c.secondType;
        EXPECT_TRUE(error.contains(c.message)) << error.toStdString();
        EXPECT_EQ(elements.size(), 1);
    }
}

TEST(ElementBinaryTest, InProcessReferenceCarriesUuidAndIsLookedUp)
{
    auto known = std::make_shared<Element>();
    std::map<QUuid, std::shared_ptr<Element>> model{{known->getUuid(), known}};
    // The lambda refers to the local map, so the lookup must be cleared before this test ends.
    setElementReferenceLookup([&model](const QUuid &uuid) -> std::shared_ptr<Element> {
        auto it = model.find(uuid);
        return it == model.end() ? nullptr : it->second;
    });

    auto roundTrip = [](const std::shared_ptr<Element> &in, QDataStream::Status *status) {
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << in;
        }
        QDataStream back(bytes);
        // Starts as a non-null pointer, so a null result proves that the read wrote to it.
        std::shared_ptr<Element> result = std::make_shared<Element>();
        back >> result;
        *status = back.status();
        return result;
    };

    QDataStream::Status status;
    EXPECT_EQ(roundTrip(known, &status), known);
    EXPECT_EQ(status, QDataStream::Ok);

    // This element is not in the map, so its uuid resolves to nothing and counts as corrupt data.
    // A null pointer, in contrast, comes back as null with status Ok.
    EXPECT_EQ(roundTrip(std::make_shared<Element>(), &status), nullptr);
    EXPECT_EQ(status, QDataStream::ReadCorruptData);

    EXPECT_EQ(roundTrip(nullptr, &status), nullptr);
    EXPECT_EQ(status, QDataStream::Ok);

    // A reference made by another process is refused even for a known uuid.
    QByteArray foreign;
    {
        QDataStream out(&foreign, QIODevice::WriteOnly);
        // The uuid is the known one and just the process id is off by one, so the id must cause
        // the refusal.
        out << qint64(QCoreApplication::applicationPid() + 1) << known->getUuid();
    }
    QDataStream in(foreign);
    std::shared_ptr<Element> result;
    in >> result;
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(in.status(), QDataStream::ReadCorruptData);

    setElementReferenceLookup(nullptr);
    EXPECT_EQ(roundTrip(known, &status), nullptr);
}

TEST(ElementBinaryTest, SerializeTakesTheLayerColourFromTheSettings)
{
    const auto config = ConfigFileHandler::getInstance();
    // Kept here and written back at the end, so that later tests find the settings unchanged.
    const QMap<QString, QVariant> saved =
        config->getQVariantMap("GeneralLayers2Colors", QMap<QString, QVariant>());
    QMap<QString, QVariant> colors = saved;
    colors.insert("Walls", "#123456");
    config->setQVariantMap("GeneralLayers2Colors", colors);

    // Layer names are matched exactly: walls does not find Walls and gets an invalid colour, just
    // like a layer that is not configured.
    struct Case {
        const char *layer;
        QColor expected;
    } cases[] = {{"Walls", QColor(0x12, 0x34, 0x56)}, {"walls", QColor()}, {"Nowhere", QColor()}};
    for (const Case &c : cases) {
        Element e;
        // Red must be replaced by serialize, even when the layer has no colour to offer.
        e.setColor(Qt::red);
        e.setCadLayer(c.layer);
        const QByteArray bytes = write(e);
        EXPECT_EQ(e.getColor(), c.expected) << c.layer;
        const int colourAt = bytes.size() - 11;
        EXPECT_EQ(int8_t(bytes[colourAt]), int8_t(c.expected.isValid() ? QColor::Rgb : QColor::Invalid)) << c.layer;
        if (c.expected.isValid()) {
            // Offsets from the spec byte: alpha at 1, red at 3, green at 5, blue at 7. The high
            // byte comes first, so +3 is the upper byte of 0x1212.
            EXPECT_EQ(uint8_t(bytes[colourAt + 3]), 0x12);
            EXPECT_EQ(uint8_t(bytes[colourAt + 7]), 0x56);
        }
    }
    config->setQVariantMap("GeneralLayers2Colors", saved);
}

} // namespace kvt_elements_ElementBinaryTest
