/*
 * Checks the default state, XML round trips and printed output of several small element types, and
 * the running total kept by MemChangeAdapter. The XML tests either write an element to a DOM node
 * and read that node into a second object, or parse literal text through documentOf. The print
 * tests create a LogCapture first and then inspect the lines it collected. Each test builds its
 * own objects, so none depends on another having run.
 */
#include "elements/Element.h"
#include "elements/ElementColorize.h"
#include "elements/ElementLinePointFind.h"
#include "elements/ElementRoot.h"
#include "elements/ElementSelect.h"
#include "elements/ElementTicket.h"
#include "elements/ElementTile.h"
#include "elements/ElementViewAble.h"
#include "elements/MemChangeAdapter.h"

#include "LogCapture.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QtConcurrent>

namespace kvt_elements_SmallElementsTest {

namespace {

// Adds nothing to its two bases, so the values read from it are the defaults they set themselves.
class ViewHolder : public Element, public ElementViewAble
{
};

// A parse error is recorded as a non-fatal failure, and the document is still returned to the
// caller.
QDomDocument documentOf(const QString &xml)
{
    QDomDocument doc;
    EXPECT_TRUE(doc.setContent(xml));
    return doc;
}

} // namespace

TEST(SmallElementsTest, ViewAbleDefaults)
{
    ViewHolder v;
    EXPECT_EQ(v.getViewProjection(), 0);
    const cv::Mat_<double> m = v.getViewMatrix();
    // The size must be settled before the matrix comparison below, because OpenCV throws when the
    // operands differ in size.
    ASSERT_EQ(m.rows, 4);
    ASSERT_EQ(m.cols, 4);
    EXPECT_EQ(cv::countNonZero(m != cv::Mat_<double>::eye(4, 4)), 0);
}

TEST(SmallElementsTest, RootHasNoFlagsAndReadsBackWithTheXmlFlags)
{
    ElementRoot root;
    EXPECT_EQ(root.getFlags(), 0);
    QDomDocument doc;
    const QDomElement node = root.toDomElement(doc, QString());
    // QDomElement::attribute returns an empty string for a missing attribute too, so this holds
    // whether flags is absent or empty.
    EXPECT_EQ(node.attribute("flags"), "");
    ElementRoot back;
    back.fromDomElement(doc, node, QString());
    // Reading is not neutral here: an object that started at 0 ends at 832, which is 512 + 256 +
    // 64.
    EXPECT_EQ(back.getFlags(), 832);
}

TEST(SmallElementsTest, TicketWritesAndReadsRemovedIds)
{
    ElementTicket ticket;
    EXPECT_EQ(ticket.getFlags(), 2);
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    ticket.getRemoved() = {a, b};
    QDomDocument doc;
    const QDomElement node = ticket.toDomElement(doc, QString());
    EXPECT_EQ(node.attribute("type"), "ticket");
    const QDomElement first = node.firstChildElement("Remove");
    EXPECT_EQ(first.text(), a.toString());
    EXPECT_EQ(first.nextSiblingElement("Remove").text(), b.toString());

    ElementTicket reader;
    const QUuid old = QUuid::createUuid();
    // The reader starts with one id so that the result shows reading appends: old stays first,
    // then a and b follow in node order.
    reader.getRemoved() = {old};
    EXPECT_TRUE(reader.fromDomElement(doc, node, QString()));
    EXPECT_EQ(reader.getRemoved(), QList<QUuid>({old, a, b}));
    EXPECT_EQ(reader.getUuid(), ticket.getUuid());
}

TEST(SmallElementsTest, TicketReadsNestedAndBrokenIds)
{
    const QUuid deep = QUuid::createUuid();
    QDomDocument doc = documentOf(
        QString("<Element type=\"ticket\"><Group><Remove>%1</Remove></Group><Remove>junk</Remove></Element>")
            .arg(deep.toString()));
    ElementTicket t;
    t.fromDomElement(doc, doc.documentElement(), QString());
    // The nested Remove is found as well, and the unparsable text is kept as a null QUuid instead
    // of being skipped.
    EXPECT_EQ(t.getRemoved(), QList<QUuid>({deep, QUuid()}));

    kvtest::LogCapture log;
    t.print(false);
    // Asserted, not expected, because the indexing below needs these lines to exist.
    ASSERT_EQ(log.lines().size(), 3);
    EXPECT_TRUE(log.lines()[0].startsWith("Element Type: "));
    EXPECT_TRUE(log.lines()[1].startsWith("Remove Uuid    : "));
}

TEST(SmallElementsTest, ColorizeDefaults)
{
    ElementColorize c;
    EXPECT_TRUE(c.isHDR());
    EXPECT_EQ(c.getScan(), nullptr);
    EXPECT_TRUE(c.getImageFile().isEmpty());
    EXPECT_TRUE(c.getPreviewImage().isNull());
    EXPECT_TRUE(c.isProcessable());
}

TEST(SmallElementsTest, LinePointFindPoint)
{
    ElementLinePointFind f;
    EXPECT_TRUE(f.getMatrix().empty());
    cv::Mat_<double> m = cv::Mat_<double>::eye(4, 4);
    // The last column holds the translation; getPoint returns its x and y, (5, 7), and drops the z
    // of 9.
    m(0, 3) = 5;
    m(1, 3) = 7;
    m(2, 3) = 9;
    f.setMatrix(m);
    EXPECT_EQ(f.getPoint(), QPointF(5, 7));
    // A type number without a known name yields a fallback text that contains the number.
    f.setType(1050);
    EXPECT_EQ(f.typeName(), "UnknownElement 1050");
}

TEST(SmallElementsTest, SelectAndTileDefaults)
{
    ElementSelect s;
    EXPECT_EQ(s.getFlags() & Element::SAVEABLE, 0);
    EXPECT_EQ(s.getFlags(), 356);
    EXPECT_EQ(s.getRect(), QRectF());
    EXPECT_FALSE(s.isActive());

    ElementTile t;
    t.setType(1004);
    EXPECT_EQ(t.getPixWidth(), 1000);
    EXPECT_EQ(t.getMinMax(), QPointF(0, 255));
    EXPECT_FALSE(t.isLabelVisible());
    EXPECT_EQ(t.getImage(), nullptr);
    t.setRect(QRectF(1, 2, 3.5, 4));
    // The cast comes before the shift because an int cannot be shifted by 40. The value
    // 1099511627776 needs more than 32 bits, so narrowing it while storing or printing would show
    // up.
    t.setTileSheet(quint64(1) << 40);
    kvtest::LogCapture log;
    t.print(false);
    // value(0) gives an empty string if nothing was logged, where operator[] would be out of
    // range.
    EXPECT_EQ(log.lines().value(0), "Element Type: Tile");
    EXPECT_TRUE(log.contains("TileSheet: 1099511627776"));
    EXPECT_TRUE(log.contains("Rect: 1 2 3.5 4"));
    EXPECT_TRUE(log.contains("PixWidth: 1000"));
    EXPECT_TRUE(log.contains("mi/ma: 0 255"));
}

TEST(SmallElementsTest, MemoryAccount)
{
    MemChangeAdapter account(100000000);
    EXPECT_EQ(account.getMemoryUsed(), 0);
    EXPECT_EQ(account.getMemoryLimit(), 100000000);
    account.addMemChange(4000);
    account.addMemChange(-1500);
    EXPECT_EQ(account.getMemoryUsed(), 2500);
    account.addMemChange(-account.getMemoryUsed());
    EXPECT_EQ(account.getMemoryUsed(), 0);
    // The total is signed and not clamped at zero.
    account.addMemChange(-10);
    EXPECT_EQ(account.getMemoryUsed(), -10);
    account.setMemoryLimit(7);
    EXPECT_EQ(account.getMemoryLimit(), 7);
    account.setAdapterValue(3);
    EXPECT_EQ(account.getAdapterValue(), 3);
}

TEST(SmallElementsTest, MemoryAccountFromManyThreads)
{
    MemChangeAdapter account(0);
    QList<int> work;
    for (int i = 0; i < 8; ++i) {
        work << i;
    }
    // blockingMap returns only after all items are done, so capturing account by reference is
    // valid and the total below is final.
    QtConcurrent::blockingMap(work, [&account](int) {
        for (int k = 0; k < 20000; ++k) {
            account.addMemChange(3);
            account.addMemChange(-1);
        }
    });
    // Each of the 8 items adds 3 and subtracts 1 for 20000 rounds, giving 320000; a lost update
    // would change the sum. The limit of 0 does not hold back any change.
    EXPECT_EQ(account.getMemoryUsed(), 8 * 20000 * 2);
}

} // namespace kvt_elements_SmallElementsTest
