#include "elements/Element.h"
#include "elements/ElementFactory.h"
#include "elements/ElementFeature.h"
#include "elements/ElementTypeTable.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace kvt_elements_ElementRoundTripTest {

// Every class the factory creates today keeps its base fields through the
// XML node and the binary record.
TEST(ElementRoundTripTest, EveryCreatedClassRoundTrips)
{
    const auto factory = ElementFactory::getInstance();
    int created = 0;
    for (int code = ElementTypeTable::FIRST_CODE; code <= ElementTypeTable::LAST_CODE; ++code) {
        const std::shared_ptr<Element> source = factory->createElement(code);
        if (!source) {
            continue;
        }
        ++created;
        SCOPED_TRACE(code);
        source->setName(QStringLiteral("Name %1 äß").arg(code));
        source->setTime(1700000000000 + code);
        source->setCadLayer(QStringLiteral("Layer%1").arg(code));

        QDomDocument doc;
        doc.appendChild(source->toDomElement(doc, QStringLiteral("/tmp/project/file.kvo")));
        QDomDocument reread;
        ASSERT_TRUE(reread.setContent(doc.toString()));
        const std::shared_ptr<Element> fromXml = factory->createElement(code);
        fromXml->fromDomElement(reread, reread.documentElement(), QStringLiteral("/tmp/project/file.kvo"));
        if (code == 1031) {
            // A scan's durable state lives in the scan index: its node is
            // written for completeness and never read back.
            EXPECT_EQ(fromXml->getName(), factory->createElement(code)->getName());
        } else if (code == 1027) {
            // The registration's node holds its processing state and angles
            // only; the project keeps one registration, never renamed.
            EXPECT_EQ(reread.documentElement().tagName(), QStringLiteral("Registration"));
            EXPECT_EQ(fromXml->getName(), factory->createElement(code)->getName());
        } else if (std::dynamic_pointer_cast<ElementFeature>(source)) {
            // Features are written in the feature-list form of the scan
            // index: name, position and covariance, no element header.
            EXPECT_EQ(fromXml->getName(), source->getName());
        } else {
            EXPECT_EQ(fromXml->getName(), source->getName());
            EXPECT_EQ(fromXml->getUuid(), source->getUuid());
            EXPECT_EQ(fromXml->getTime(), source->getTime());
            EXPECT_EQ(fromXml->getCadLayer(), source->getCadLayer());
            // Only bits with a name for the type are written (the height
            // point's own bit 1024 has none).
            const int named = source->string2Flags(source->flags2String(source->getFlags()));
            EXPECT_EQ(named, code == 1015 ? source->getFlags() & ~1024 : source->getFlags());
            // The reader adds removeable, duplicateable and renameable; the
            // vectorizer group and the web export clear duplicateable again.
            const int added = code == 1041 || code == 1020 ? (256 | 64) : (256 | 512 | 64);
            EXPECT_EQ(fromXml->getFlags(), named | added);
        }

        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        QDataStream writer(&out);
        const qint64 written = source->serialize(writer);
        EXPECT_EQ(written, bytes.size());
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        QDataStream reader(&in);
        const std::shared_ptr<Element> fromBinary = factory->createElement(code);
        EXPECT_EQ(fromBinary->deserialize(reader), written);
        EXPECT_EQ(fromBinary->getName(), source->getName());
        EXPECT_EQ(fromBinary->getType(), code);
        EXPECT_EQ(fromBinary->getCadLayer(), source->getCadLayer());
        EXPECT_EQ(fromBinary->getColor(), source->getColor());
    }
    EXPECT_GT(created, 0);
}

} // namespace kvt_elements_ElementRoundTripTest
