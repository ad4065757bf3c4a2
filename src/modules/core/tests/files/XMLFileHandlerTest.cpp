/*
 * Checks a handler around a QDomDocument: path queries, writing text, attributes and numbers, and
 * printing to a file or the log. Each handler with content gets a document parsed from a short
 * literal, and the tests compare the nodes found, the serialised document or the captured log.
 * Queries can add missing elements and attributes, so many tests also compare the document before
 * and after a query.
 */
#include "files/XMLFileHandler.h"

#include "TestEnv.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace kvt_files_XMLFileHandlerTest {

namespace {

// A literal that does not parse is recorded as a failure, and the test goes on with whatever
// document results.
QDomDocument parse(const char *xml)
{
    QDomDocument doc;
    EXPECT_TRUE(doc.setContent(QByteArray(xml)));
    return doc;
}

// Turns nodes into short labels for comparison. The element <Frame n='2'> becomes "Frame2", an
// element without n is its tag name alone, as "Root", and an attribute id with the value x becomes
// "@id=x".
QStringList names(const QList<QDomNode> &nodes)
{
    QStringList out;
    for (const QDomNode &n : nodes) {
        if (n.isAttr()) {
            out << QStringLiteral("@") + n.nodeName() + QLatin1Char('=') + n.toAttr().value();
        } else {
            const QDomElement e = n.toElement();
            out << e.tagName() + (e.hasAttribute(QStringLiteral("n")) ? e.attribute(QStringLiteral("n")) : QString());
        }
    }
    return out;
}

// Frames lie at two depths and one of the three has an id; one Scan lies inside Scans and one
// outside. This makes a direct step, a search at any depth and a created attribute give different
// results.
const char *kFrames = "<Root><Frame n='1'/><Group><Frame n='2' id='x'/></Group><Frame n='3'/>"
                      "<Scans><Scan n='a'/></Scans><Scan n='b'/></Root>";

} // namespace

TEST(XMLFileHandler, RootPathCreatesChainOnce)
{
    XMLFileHandler h(parse("<Statistics/>"));
    // System and Crash are both missing, so the query creates them and returns the last one.
    const auto first = h.getXPathDom(QStringLiteral("/Statistics/System/Crash"));
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first.first().toElement().tagName(), QStringLiteral("Crash"));
    const auto second = h.getXPathDom(QStringLiteral("/Statistics/System/Crash"));
    ASSERT_EQ(second.size(), 1);
    // Comparing two QDomNode objects asks whether they refer to the same node, not whether they
    // look alike. So this shows that the second query found the first Crash instead of making a
    // twin.
    EXPECT_EQ(second.first(), first.first());
    EXPECT_EQ(h.getDom().toString(-1), QStringLiteral("<Statistics><System><Crash/></System></Statistics>"));
    // The first name only stands for the root.
    const auto other = h.getXPathDom(QStringLiteral("/Other/System"));
    ASSERT_EQ(other.size(), 1);
    EXPECT_EQ(other.first(), first.first().parentNode());
}

// A "//" search or a relative first name just looks for elements: "//Missing" finds nothing and
// adds nothing. A later plain step or an attribute step creates what is missing in each element
// reached, so "//Frame/@id" adds an empty id to frames 1 and 3 and keeps the x of frame 2. Paths
// joined by "|" give their nodes in document order, whichever side comes first.
TEST(XMLFileHandler, PathForms)
{
    // Each path runs on a fresh copy of kFrames; "after" is the document
    // afterwards when the query adds to it.
    struct Case {
        // Both results are needed: expected holds the labels made by names(), and a null after
        // means that the query must leave the document as it was.
        const char *path;
        QStringList expected;
        const char *after;
    } cases[] = {
        {"/", {"Root"}, nullptr},
        {"/Root", {"Root"}, nullptr},
        {"/Other", {"Root"}, nullptr},
        {"//Frame", {"Frame1", "Frame2", "Frame3"}, nullptr},
        {"Frame", {"Frame1", "Frame2", "Frame3"}, nullptr},
        {"//Frame/@id", {"@id=", "@id=x", "@id="},
         "<Root><Frame n='1' id=''/><Group><Frame n='2' id='x'/></Group><Frame n='3' id=''/>"
         "<Scans><Scan n='a'/></Scans><Scan n='b'/></Root>"},
        {"/Root//Scan", {"Scana", "Scanb"}, nullptr},
        {"/Root/Scans//Scan", {"Scana"}, nullptr},
        {"/Root/Item[2]", {"Root"}, nullptr},
        {"/Root/*", {"Root"}, nullptr},
        {"/Root/", {"Root"}, nullptr},
        {"//Missing", {}, nullptr},
        {"", {}, nullptr},
        {" | ", {}, nullptr},
        {"//Scan | /Root/Scans", {"Scans", "Scana", "Scanb"}, nullptr},
        {" /Root/Scans |//Scan", {"Scans", "Scana", "Scanb"}, nullptr},
        // A relative path searches its first name like "//".
        {"Scans/Scan", {"Scana"}, nullptr},
        {"Group/Frame/Name", {"Name"},
         "<Root><Frame n='1'/><Group><Frame n='2' id='x'><Name/></Frame></Group><Frame n='3'/>"
         "<Scans><Scan n='a'/></Scans><Scan n='b'/></Root>"},
        {"/Root/System/@count", {"@count="},
         "<Root><Frame n='1'/><Group><Frame n='2' id='x'/></Group><Frame n='3'/>"
         "<Scans><Scan n='a'/></Scans><Scan n='b'/><System count=''/></Root>"},
        // Steps after an attribute are ignored.
        {"/Root/Group/Frame/@id/Name", {"@id=x"}, nullptr},
    };
    for (const Case &c : cases) {
        XMLFileHandler h(parse(kFrames));
        EXPECT_EQ(names(h.getXPathDom(QString::fromLatin1(c.path))), c.expected) << c.path;
        // The literals are written with single quotes, while Qt writes double ones. Parsing and
        // serialising the expected text too makes both sides use the same form.
        const QString after = c.after ? parse(c.after).toString(-1) : parse(kFrames).toString(-1);
        EXPECT_EQ(h.getDom().toString(-1), after) << c.path;
    }
}

TEST(XMLFileHandler, SkippedStepsAreLogged)
{
    XMLFileHandler h(parse(kFrames));
    {
        // Each block has its own capture, so a message from one query cannot satisfy the check of
        // the other.
        kvtest::LogCapture log;
        EXPECT_EQ(names(h.getXPathDom(QStringLiteral("/Root/Item[2]"))), QStringList{"Root"});
        EXPECT_TRUE(log.contains(QStringLiteral("XMLFileHandler::getXPathDom")));
        EXPECT_TRUE(log.contains(QStringLiteral("EXACT ELEMENT []")));
    }
    {
        kvtest::LogCapture log;
        // The wildcard step is passed over and the context stays at Root, which is why the
        // following step finds Scans directly below it.
        EXPECT_EQ(names(h.getXPathDom(QStringLiteral("/Root/*/Scans"))), QStringList{"Scans"});
        EXPECT_TRUE(log.contains(QStringLiteral("WILDCARD *")));
    }
}

TEST(XMLFileHandler, AttributeWithoutContextBelongsToNoElement)
{
    XMLFileHandler h(parse(kFrames));
    const QString before = h.getDom().toString(-1);
    // No element precedes the attribute step, so the new attribute has no parent and does not show
    // up in the document.
    const auto nodes = h.getXPathDom(QStringLiteral("@lonely"));
    ASSERT_EQ(nodes.size(), 1);
    EXPECT_TRUE(nodes.first().isAttr());
    EXPECT_TRUE(nodes.first().parentNode().isNull());
    EXPECT_EQ(h.getDom().toString(-1), before);
    EXPECT_EQ(h.getXPathText(QStringLiteral("//Frame/@id")), QString());
}

TEST(XMLFileHandler, SearchForMissingNameLeavesDocumentAlone)
{
    XMLFileHandler h(parse(kFrames));
    const QString before = h.getDom().toString(-1);
    EXPECT_TRUE(h.getXPathDom(QStringLiteral("//ImageFrame")).isEmpty());
    EXPECT_EQ(h.getDom().toString(-1), before);
    // The search finds no ImageFrame, so there is no element in which the Name step could create a
    // child. A null and an empty QString compare equal, so the check accepts either.
    EXPECT_EQ(h.getXPathText(QStringLiteral("//ImageFrame/Name")), QString());
}

TEST(XMLFileHandler, FoundPathCreatesChildPerMatch)
{
    XMLFileHandler h(parse("<R><F><Name>one</Name></F><F/></R>"));
    // The first F has a Name and the second has none. The query keeps the first and creates one in
    // the second, so two nodes come back and the document then holds two.
    const auto nodes = h.getXPathDom(QStringLiteral("//F/Name"));
    ASSERT_EQ(nodes.size(), 2);
    EXPECT_EQ(nodes[0].toElement().text(), QStringLiteral("one"));
    EXPECT_EQ(h.getXPathText(QStringLiteral("//F/Name")), QStringLiteral("one"));
    EXPECT_EQ(h.getDom().elementsByTagName(QStringLiteral("Name")).size(), 2);
}

TEST(XMLFileHandler, ValueModes)
{
    XMLFileHandler h(parse("<R><S>c, a</S></R>"));
    // A QDomElement is a handle to a shared node, so what the handler writes through its argument
    // can be read through s afterwards.
    QDomElement s = h.getDom().documentElement().firstChildElement(QStringLiteral("S"));
    // An empty attribute name means the element's text. The list "c, a" gets b and is put in order
    // as "a, b, c"; adding a again changes nothing, as it is already there.
    EXPECT_TRUE(h.setXPathValue(s, QString(), QStringLiteral("b"), XMLFileHandler::XPATH_ADDSORTED));
    EXPECT_EQ(s.text(), QStringLiteral("a, b, c"));
    EXPECT_TRUE(h.setXPathValue(s, QString(), QStringLiteral("a"), XMLFileHandler::XPATH_ADDSORTED));
    EXPECT_EQ(s.text(), QStringLiteral("a, b, c"));
    // A single child shows that the old text node was replaced and not joined by a second one.
    EXPECT_EQ(s.childNodes().size(), 1);

    // On a missing attribute, appending writes the bare value x; the separator comes in with the
    // second value, giving "x, y".
    EXPECT_TRUE(h.setXPathValue(s, QStringLiteral("v"), QStringLiteral("x"), XMLFileHandler::XPATH_APPEND));
    EXPECT_TRUE(h.setXPathValue(s, QStringLiteral("v"), QStringLiteral("y"), XMLFileHandler::XPATH_APPEND));
    EXPECT_EQ(s.attribute(QStringLiteral("v")), QStringLiteral("x, y"));
    EXPECT_TRUE(h.setXPathValue(s, QStringLiteral("v"), QStringLiteral("z"), XMLFileHandler::XPATH_REPLACE));
    EXPECT_EQ(s.attribute(QStringLiteral("v")), QStringLiteral("z"));
    // An unknown mode reports success and leaves the value alone, while a null element below
    // reports failure.
    EXPECT_TRUE(h.setXPathValue(s, QStringLiteral("v"), QStringLiteral("q"), 99));
    EXPECT_EQ(s.attribute(QStringLiteral("v")), QStringLiteral("z"));
    EXPECT_FALSE(h.setXPathValue(QDomElement(), QString(), QStringLiteral("x"), XMLFileHandler::XPATH_REPLACE));
}

TEST(XMLFileHandler, AddNumber)
{
    XMLFileHandler h(parse("<R><S count='41'/><T>abc</T></R>"));
    QDomElement s = h.getXPathDom(QStringLiteral("/R/S")).first().toElement();
    // The count goes from 41 to 42. A missing attribute, and below it the text "abc", which is no
    // number, both count as 0 and become 1.
    EXPECT_TRUE(h.setXPathNumber(s, QStringLiteral("count"), 1, XMLFileHandler::XPATH_ADDNUMBER));
    EXPECT_EQ(s.attribute(QStringLiteral("count")), QStringLiteral("42"));
    EXPECT_TRUE(h.setXPathNumber(s, QStringLiteral("other"), 1, XMLFileHandler::XPATH_ADDNUMBER));
    EXPECT_EQ(s.attribute(QStringLiteral("other")), QStringLiteral("1"));
    QDomElement t = h.getXPathDom(QStringLiteral("/R/T")).first().toElement();
    EXPECT_TRUE(h.setXPathNumber(t, QString(), 1, XMLFileHandler::XPATH_ADDNUMBER));
    EXPECT_EQ(t.text(), QStringLiteral("1"));
    EXPECT_FALSE(h.setXPathNumber(QDomElement(), QString(), 1, XMLFileHandler::XPATH_ADDNUMBER));
    // Together with the line above, this fixes that an unknown mode gives true even for a null
    // element.
    EXPECT_TRUE(h.setXPathNumber(QDomElement(), QString(), 1, 42));
}

TEST(XMLFileHandler, CreateXPath)
{
    XMLFileHandler h(parse("<R><Curves/></R>"));
    const QDomElement root = h.getDom().documentElement();
    EXPECT_TRUE(h.createXPath(root, QString()).isEmpty());
    // The path starts below the given node, so "/Curves" is a child of root. In getXPathDom the
    // first name would stand for the root itself.
    const auto found = h.createXPath(root, QStringLiteral("/Curves"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first(), root.firstChildElement(QStringLiteral("Curves")));
    EXPECT_EQ(root.childNodes().size(), 1);
    // Both Scans and Scan are missing and get created; the result holds the last step alone.
    const auto made = h.createXPath(root, QStringLiteral("/Scans/Scan"));
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made.first().parentNode().toElement().tagName(), QStringLiteral("Scans"));
}

TEST(XMLFileHandler, PrintWritesXmlSuffix)
{
    const QString dir = kvtest::makeTempDir();
    XMLFileHandler h(parse("<R><S>v</S></R>"));
    // The suffix is recognised in any case mix tried here: "out.XML" is kept as it is, while "out"
    // below becomes "out.xml".
    EXPECT_TRUE(h.print(dir + QStringLiteral("/out.XML")));
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/out.XML")));
    EXPECT_TRUE(h.print(dir + QStringLiteral("/out")));
    QFile f(dir + QStringLiteral("/out.xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QDomDocument back;
    EXPECT_TRUE(back.setContent(f.readAll()));
    EXPECT_EQ(back.documentElement().firstChildElement(QStringLiteral("S")).text(), QStringLiteral("v"));
    {
        kvtest::LogCapture log;
        // An empty name sends the document to the log and creates no file, which the count of two
        // files at the end confirms. That count relies on a file system that tells out.XML from
        // out.xml.
        EXPECT_TRUE(h.print(QString()));
        EXPECT_TRUE(log.contains(QStringLiteral("<S>v</S>")));
    }
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(XMLFileHandler, PrintFailuresAreLoggedAndWriteNothing)
{
    const QString dir = kvtest::makeTempDir();
    {
        kvtest::LogCapture log;
        // A handler without a document has nothing to print, so the call fails before a file
        // appears.
        XMLFileHandler empty;
        EXPECT_FALSE(empty.print(dir + QStringLiteral("/none")));
        EXPECT_TRUE(log.contains(QStringLiteral("QDom is empty")));
    }
    {
        kvtest::LogCapture log;
        XMLFileHandler h(parse("<R><S>v</S></R>"));
        // The missing folder is not created, and the document is not written to the log as a
        // substitute, unlike with an empty name.
        EXPECT_FALSE(h.print(dir + QStringLiteral("/missing-folder/out")));
        EXPECT_TRUE(log.contains(QStringLiteral("Failed to open file stream")));
        EXPECT_FALSE(log.contains(QStringLiteral("<S>v</S>")));
    }
    EXPECT_TRUE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace kvt_files_XMLFileHandlerTest
