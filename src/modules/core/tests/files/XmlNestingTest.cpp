/*
 * Exercises the element depth limit for XML text at two levels. xmlNestingWithin judges raw bytes
 * and gives the position of a refusal, while setXmlContent applies the same limit when it fills a
 * QDomDocument from bytes or from a device. The table cases sit right at the limit, or combine
 * depth with encoding faults and entities. The later tests pin what a caller sees after a refusal:
 * the error text, the position and a document left as it was.
 */
#include "files/XmlNesting.h"

#include "XmlFaults.h"

#include <QBuffer>
#include <QDomDocument>
#include <QTextCodec>

#include <gtest/gtest.h>

namespace kvt_files_XmlNestingTest {

namespace {

// Writes each UTF-16 code unit low byte first, so "<" becomes 3C 00. No byte-order mark is put in
// front, so a reader has to detect the encoding from the bytes themselves.
QByteArray utf16le(const QByteArray &utf8)
{
    const QString text = QString::fromUtf8(utf8);
    QByteArray out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

} // namespace

TEST(XmlNesting, DepthIsCountedOverEveryElement)
{
    // Pure ASCII, which lets the cases below cut it off by byte count: mid(decl.size() + 3) drops
    // the declaration and the three bytes of "<R>".
    const QByteArray decl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    // The root is one level: 255 nested elements below it make 256.
    const QByteArray deepest = kvtest::nestedXml(decl + "<R>", "</R>", qvdefs::kMaxXmlDepth - 1);
    const QByteArray tooDeep = kvtest::nestedXml(decl + "<R>", "</R>", qvdefs::kMaxXmlDepth);
    // Neither part is too deep alone: R, two n and 60 n make 63 levels, and the entity holds 200.
    // Only with &e; expanded in place do they add up to 263, past 256.
    const QByteArray entity = "<!DOCTYPE R [<!ENTITY e \"" + kvtest::nestedXml("", "", 200) + "\">]><R><n><n>"
                              + QByteArray("<n>").repeated(60) + "&e;" + QByteArray("</n>").repeated(60)
                              + "</n></n></R>";
    // In the markup case R and 250 n make 251 levels. The seven bracketed names in the comment,
    // attribute, CDATA and processing instruction would raise that to 258 if they were counted as
    // tags.
    const struct
    {
        const char *name;
        QByteArray text;
        // Answers the depth question only, so malformed and empty text count as within. Text with
        // a bad byte that also declares entities counts as not within, however shallow it is.
        bool within;
    } cases[] = {
        {"flat and wide", decl + "<R>" + QByteArray("<a/><b>t</b>").repeated(5000) + "</R>", true},
        {"deepest accepted", deepest, true},
        {"one level more", tooDeep, false},
        {"UTF-16 without byte-order mark", utf16le(tooDeep), false},
        {"UTF-16 within", utf16le(deepest), true},
        {"deep through an entity", entity, false},
        {"deep and never closed", decl + "<R>" + QByteArray("<n>").repeated(100000), false},
        // Faults the stream reader stops at but the DOM parser reads past.
        {"bad UTF-8 byte, then deep", "<R>\xff" + tooDeep.mid(decl.size() + 3), false},
        {"control character, then deep", "<R>\x01" + tooDeep.mid(decl.size() + 3), false},
        {"bad UTF-8 byte, deepest", "<R>\xff" + deepest.mid(decl.size() + 3), true},
        {"bad byte, markup in comments, quotes and CDATA",
         "<R>\xff<!-- <a><a><a> --><a x='<b>' y=\"/>\"><![CDATA[<c><c>]]><?p <d>?><e/></a>"
             + QByteArray("<n>").repeated(250) + QByteArray("</n>").repeated(250) + "</R>",
         true},
        {"bad byte in a file declaring entities", "<!DOCTYPE R [<!ENTITY e \"<a/>\">]><R>\xff&e;</R>", false},
        {"bad byte in UTF-16, then deep", utf16le(tooDeep).replace(20, 1, "\xff"), false},
        // Other faults are the parser's to report.
        {"malformed", "<R><a></R>", true},
        {"empty", QByteArray(), true},
    };
    for (const auto &c : cases) {
        // Reset for each case, so a line above 0 can only come from this call.
        int line = 0, column = 0;
        EXPECT_EQ(qvdefs::xmlNestingWithin(c.text, qvdefs::kMaxXmlDepth, &line, &column), c.within) << c.name;
        if (!c.within) {
            EXPECT_GT(line, 0) << c.name;
        }
    }
}

TEST(XmlNesting, RefusedTextLeavesTheDocumentAndSaysWhy)
{
    QDomDocument document;
    // The document starts with recognisable content, so that a refused load which cleared or
    // replaced it would show.
    ASSERT_TRUE(qvdefs::setXmlContent(document, QByteArray("<Keep><a/></Keep>")));
    QString error;
    int line = 0, column = 0;
    const QByteArray deep = kvtest::nestedXml("<R>", "</R>", 30000);
    EXPECT_FALSE(qvdefs::setXmlContent(document, deep, false, &error, &line, &column));
    EXPECT_TRUE(error.contains("nested deeper than 256")) << error.toStdString();
    EXPECT_EQ(line, 1);
    // The text is a single line and an opening tag takes at least three characters, so the first
    // element past 256 levels starts beyond column 768.
    EXPECT_GT(column, 256 * 3);
    EXPECT_EQ(document.documentElement().tagName(), "Keep");

    // Through a device, and the parser's own faults as it reports them.
    QBuffer buffer;
    // setData has to come before open, because QBuffer ignores it on an open buffer.
    buffer.setData("<R><a></R>");
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    // Two levels pass the depth check, so this failure comes from the mismatched tag.
    EXPECT_FALSE(qvdefs::setXmlContent(document, &buffer, false, &error, &line, &column));
    EXPECT_FALSE(error.isEmpty());
    QBuffer good;
    good.setData(kvtest::nestedXml("<R>", "</R>", 100));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    EXPECT_TRUE(qvdefs::setXmlContent(document, &good));
    EXPECT_EQ(document.documentElement().tagName(), "R");
    // Never opened, so it can't be read; that has to be a failure and not an empty document.
    QBuffer closed;
    EXPECT_FALSE(qvdefs::setXmlContent(document, &closed));
}

TEST(XmlNesting, EntityRefusalSaysSo)
{
    // Entities expanding a thousandfold per level: the stream reader stops at
    // its expansion limit and the byte scan refuses the declarations.
    QByteArray bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE R [<!ENTITY a0 \"xxxxxxxxxx\">";
    // Every entity is ten references to the one before: a0 has 10 characters, a1 stands for 100
    // and a9 for 10 to the power of 10. The text itself stays tiny, so its size gives no hint of
    // the cost.
    for (int i = 1; i < 10; ++i) {
        bomb += "<!ENTITY a" + QByteArray::number(i) + " \""
                + ("&a" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
    }
    bomb += "]><R>&a9;</R>";
    const struct
    {
        const char *name;
        QByteArray text;
        const char *reason;
    } cases[] = {
        {"entity bomb", bomb, "entity declarations are refused"},
        {"bad byte with an entity", "<!DOCTYPE R [<!ENTITY e \"<a/>\">]><R>\xff&e;</R>", "entity declarations are refused"},
        {"deep", kvtest::nestedXml("<R>", "</R>", 300), "elements nested deeper than 256 levels"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDomDocument document;
        QString error;
        EXPECT_FALSE(qvdefs::setXmlContent(document, c.text, false, &error));
        // Compares the whole message, so rewording a reason in the code under test needs the same
        // change in this table.
        EXPECT_EQ(error, QString::fromLatin1(c.reason));
    }
}

} // namespace kvt_files_XmlNestingTest
