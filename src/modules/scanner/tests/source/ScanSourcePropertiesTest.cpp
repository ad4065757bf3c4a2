#include "source/ScanSourceProperties.h"

#include "config/ConfigFileHandler.h"
#include "matrix/MatMetaType.h"

#include <QDomAttr>
#include <QFile>
#include <QRegularExpression>
#include <QDomNamedNodeMap>
#include <QRectF>
#include <gtest/gtest.h>

#include <cstring>

namespace kvt_source_ScanSourcePropertiesTest {

namespace {

// An independent reader of the bytes a default QDataStream (Qt 5.15,
// big-endian) writes for a QVariant, written from the documented layout.
struct StreamReader {
    QByteArray bytes;
    int pos = 0;
    bool ok = true;

    quint64 take(int n)
    {
        if (pos + n > bytes.size()) {
            ok = false;
            return 0;
        }
        quint64 v = 0;
        for (int i = 0; i < n; ++i) {
            v = (v << 8) | quint8(bytes[pos + i]);
        }
        pos += n;
        return v;
    }
    quint32 u32() { return quint32(take(4)); }
    qint32 i32() { return qint32(take(4)); }
    double f64()
    {
        const quint64 bits = take(8);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    QByteArray raw(int n)
    {
        if (n < 0 || pos + n > bytes.size()) {
            ok = false;
            return QByteArray();
        }
        const QByteArray r = bytes.mid(pos, n);
        pos += n;
        return r;
    }
    bool atEnd() const { return pos == bytes.size(); }
};

} // namespace

TEST(ScanSourcePropertiesTest, DefaultsAndConfiguredCompression)
{
    ConfigFileHandler::getInstance()->setDouble("Import_ZRDCompression", 2.0);
    ScanSourceProperties props;
    ConfigFileHandler::getInstance()->setDouble("Import_ZRDCompression", 1.0);
    EXPECT_EQ(props.size(), 49);
    EXPECT_TRUE(props.contains("ssp_tileSize"));
    EXPECT_EQ(props.value("ssp_zrdcompression").toDouble(), 2.0);
    EXPECT_EQ(props.value("ssp_maxerror").toDouble(), 0.0005);
    EXPECT_EQ(props.value("ssp_xyzPointNumBlockSize").toDouble(), 1048576.0);
    EXPECT_EQ(props.value("ssp_cubeSize").type(), QVariant::Int);
    EXPECT_FALSE(props.value("ssp_zrdEncrPWD").toString().isNull());
    const cv::Mat m = props.value("ssp_M").value<cv::Mat>();
    EXPECT_EQ(cv::norm(m, cv::Mat::eye(4, 4, CV_64F)), 0.0);
    // A later change of the setting leaves an existing map alone.
    EXPECT_EQ(ScanSourceProperties().value("ssp_zrdcompression").toDouble(), 1.0);
    EXPECT_EQ(props.value("ssp_zrdcompression").toDouble(), 2.0);
}

TEST(ScanSourcePropertiesTest, ElementAttributesDecodeAsQtStreamValues)
{
    ScanSourceProperties props;
    props.insert("ssp_boundingRect", QRectF(1.5, -2, 3, 4));
    QDomDocument doc;
    const QDomElement element = props.toXMLElement(doc, ScanSourceProperties::WithSecrets);
    EXPECT_EQ(element.tagName(), "scanproperties");
    EXPECT_EQ(element.attributes().size(), 49);

    // Examples worked out by hand from the layout.
    EXPECT_EQ(element.attribute("ssp_cubeSize"), "00000002000000000a");
    EXPECT_EQ(element.attribute("ssp_useColor"), "000000010001");
    EXPECT_EQ(element.attribute("ssp_zrdcrypto"), "0000000a0000000008006e006f006e0065");
    EXPECT_EQ(element.attribute("ssp_zrdEncrPWD"), "0000000a0000000000");

    // Every attribute decodes completely with the reader above.
    const QDomNamedNodeMap attrs = element.attributes();
    for (int i = 0; i < attrs.size(); ++i) {
        const QDomAttr attr = attrs.item(i).toAttr();
        SCOPED_TRACE(attr.name().toStdString());
        StreamReader r{QByteArray::fromHex(attr.value().toLatin1())};
        const quint32 type = r.u32();
        EXPECT_EQ(r.take(1), 0u); // not null
        const QVariant expected = props.value(attr.name());
        switch (type) {
        case 1:
            EXPECT_EQ(r.take(1) != 0, expected.toBool());
            break;
        case 2:
            EXPECT_EQ(r.i32(), expected.toInt());
            break;
        case 6:
            EXPECT_EQ(r.f64(), expected.toDouble());
            break;
        case 10: {
            const quint32 n = r.u32();
            const QByteArray utf16 = r.raw(int(n));
            QString text;
            for (int k = 0; k + 1 < utf16.size(); k += 2) {
                text.append(QChar(ushort(quint8(utf16[k]) << 8 | quint8(utf16[k + 1]))));
            }
            EXPECT_EQ(text, expected.toString());
            break;
        }
        case 20: {
            const QRectF rect = expected.toRectF();
            EXPECT_EQ(r.f64(), rect.x());
            EXPECT_EQ(r.f64(), rect.y());
            EXPECT_EQ(r.f64(), rect.width());
            EXPECT_EQ(r.f64(), rect.height());
            break;
        }
        case 1024: {
            EXPECT_EQ(r.u32(), 8u);
            EXPECT_EQ(r.raw(8), QByteArray("cv::Mat", 8));
            const cv::Mat m = expected.value<cv::Mat>();
            EXPECT_EQ(r.i32(), m.type() & 0xFFF);
            EXPECT_EQ(r.i32(), m.rows);
            EXPECT_EQ(r.i32(), m.cols);
            const int bytes = int(m.total() * m.elemSize());
            EXPECT_EQ(r.raw(bytes), QByteArray(reinterpret_cast<const char *>(m.data), bytes));
            break;
        }
        default:
            ADD_FAILURE() << "unexpected type " << type;
        }
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(r.atEnd());
    }

    // The shift: a 3x1 double matrix of zeros, little-endian raw bytes.
    EXPECT_EQ(element.attribute("ssp_shift"),
              "0000040000" "00000008" "63763a3a4d617400" "00000006" "00000003" "00000001"
                  + QString(48, '0'));
    EXPECT_EQ(element.attribute("ssp_phiMap"),
              "0000040000" "00000008" "63763a3a4d617400" "00000000" "00000000" "00000000");
}

TEST(ScanSourcePropertiesTest, SecretKeysAreWrittenOnlyWhenAskedFor)
{
    ScanSourceProperties props;
    props.insert("ssp_zrdcrypto", QString("aes"));
    props.insert("ssp_zrdEncrPWD", QString("Tr0ub4dor"));
    // The password's bytes in the hexadecimal form: UTF-16 big-endian.
    QByteArray utf16;
    for (const QChar c : QString("Tr0ub4dor")) {
        utf16.append(char(c.unicode() >> 8));
        utf16.append(char(c.unicode() & 0xFF));
    }
    const QString secretHex = QString::fromLatin1(utf16.toHex());
    QDomDocument doc;

    const QDomElement plain = props.toXMLElement(doc);
    EXPECT_EQ(plain.attributes().size(), 48);
    EXPECT_FALSE(plain.hasAttribute("ssp_zrdEncrPWD"));
    EXPECT_EQ(plain.attribute("ssp_zrdcrypto"), "0000000a0000000006006100650073");
    doc.appendChild(plain);
    EXPECT_FALSE(doc.toString().contains(secretHex));
    EXPECT_FALSE(doc.toString().contains("Tr0ub4dor"));
    // The map itself keeps the password for whoever holds it.
    EXPECT_EQ(props.value("ssp_zrdEncrPWD").toString(), "Tr0ub4dor");

    const QDomElement job = props.toXMLElement(doc, ScanSourceProperties::WithSecrets);
    EXPECT_EQ(job.attributes().size(), 49);
    EXPECT_EQ(job.attribute("ssp_zrdEncrPWD"), "0000000a0000000012" + secretHex);

    EXPECT_TRUE(ScanSourceProperties::isSecretKey("ssp_zrdEncrPWD"));
    EXPECT_FALSE(ScanSourceProperties::isSecretKey("ssp_zrdcrypto"));
}

} // namespace kvt_source_ScanSourcePropertiesTest
