/*
 * Checks the saving of DOM documents, the fixed attribute order of the written text, the
 * conversion of OpenCV matrices to and from XML, and the moving of attributes and elements between
 * nodes. Results are held against independent references where there is one: xmllint for
 * well-formed and canonical XML, and printf for number text. The save tests also list the folder
 * afterwards, so that a leftover temporary file would be noticed.
 */
#include "files/XmlFiles.h"

#include "FileFaults.h"
#include "TestEnv.h"

#include <QDomDocument>
#include <QHash>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextCodec>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace kvt_files_XmlFilesTest {

namespace {

// An empty encoding leaves out the XML declaration. The text holds characters outside ASCII, so
// its bytes differ between the encodings and a wrong one would show when the file is read. The
// declaration is appended first because XML allows nothing before it.
QDomDocument makeDocument(const QString &encoding)
{
    QDomDocument doc(QStringLiteral("KVOConfigFile"));
    if (!encoding.isEmpty()) {
        doc.appendChild(doc.createProcessingInstruction(
            QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"%1\"").arg(encoding)));
    }
    QDomElement root = doc.createElement(QStringLiteral("KVO"));
    root.setAttribute(QStringLiteral("version"), 4);
    doc.appendChild(root);
    QDomElement outer = doc.createElement(QStringLiteral("Outer"));
    QDomElement inner = doc.createElement(QStringLiteral("Inner"));
    inner.appendChild(doc.createTextNode(QStringLiteral("Grüße €")));
    outer.appendChild(inner);
    root.appendChild(outer);
    return doc;
}

// xmllint is an independent check that the bytes are well-formed XML in the
// encoding they claim.
void expectXmllintAccepts(const QString &path)
{
    // GTEST_SKIP and ASSERT_TRUE return from this helper, not from the test that calls it. The
    // caller's loop therefore still goes through its remaining encodings.
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty()) {
        GTEST_SKIP() << "xmllint not installed";
    }
    QProcess p;
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Wraps parseMat so that a case can be given as plain text; the matrix is read from the root
// element.
cv::Mat_<double> parseText(const QString &xml)
{
    QDomDocument doc;
    EXPECT_TRUE(doc.setContent(xml));
    return qvdefs::parseMat(doc.documentElement());
}

} // namespace

TEST(XmlFilesTest, SaveWritesDeclaredEncodingWithIndentation)
{
    // The codec is what the test uses to decode the written bytes. Without a declaration the file
    // has to be UTF-8, the default of XML.
    struct Case {
        const char *encoding;
        const char *codec;
    };
    const Case cases[] = {{"utf-8", "UTF-8"}, {"", "UTF-8"}, {"utf-16", "UTF-16LE"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.encoding);
        const QString dir = kvtest::makeTempDir();
        const QString path = dir + "/config.xml";
        QDomDocument doc = makeDocument(QString::fromLatin1(c.encoding));
        // Kept to show that saving leaves the caller's document as it was.
        const QString before = doc.toString();
        ASSERT_TRUE(qvdefs::saveDomToFile(doc, path, 2));
        EXPECT_EQ(doc.toString(), before) << "caller's document unchanged";

        const QByteArray bytes = kvtest::readAll(path);
        ASSERT_GE(bytes.size(), 2);
        if (QByteArray(c.codec) == "UTF-16LE") {
            // The length is given because the second byte is zero, where a plain C string would
            // end.
            EXPECT_EQ(bytes.left(2), QByteArray("<\0", 2)) << "little-endian, no byte-order mark";
        } else {
            EXPECT_EQ(bytes.at(0), '<');
        }
        const QString text = QTextCodec::codecForName(c.codec)->toUnicode(bytes);
        // An indent of 2 puts Outer two blanks in and Inner, one level deeper, four.
        EXPECT_TRUE(text.contains("\n<KVO version=\"4\">\n  <Outer>\n    <Inner>Grüße €</Inner>\n  </Outer>\n</KVO>"))
            << text.toStdString();

        QDomDocument back;
        ASSERT_TRUE(back.setContent(bytes));
        EXPECT_EQ(back.documentElement().firstChildElement("Outer").text(), QStringLiteral("Grüße €"));
        EXPECT_EQ(kvtest::entriesOf(dir), QStringList{"config.xml"});
        expectXmllintAccepts(path);
    }
}

// Qt writes attributes in the order of a hash table whose seed changes
// from process to process: documents built under four seeds are written
// with their attributes in name order, byte for byte alike. The order is
// the one canonical XML gives (xmllint --c14n), the text means what Qt's
// own does (the same canonical form), and escaped values read back.
TEST(XmlFilesTest, AttributesAreWrittenInNameOrderWhateverTheHashSeed)
{
    const auto build = [] {
        QDomDocument document;
        document.appendChild(document.createProcessingInstruction("xml", "version=\"1.0\" encoding=\"UTF-8\""));
        QDomElement root = document.createElement("Layout");
        document.appendChild(root);
        const char *names[] = {"zoom", "angle", "mode", "b-1", "Upper", "id", "type", "name", "x", "y"};
        for (const char *name : names) {
            // The value holds characters that must be escaped. A literal line break or tab in an
            // attribute would be read back as a blank, so the comparison at the end succeeds only
            // if they are written as character references.
            root.setAttribute(name, QStringLiteral("v<%1>&\"\n\t").arg(name));
        }
        QDomElement empty = document.createElement("Tile");
        empty.setAttribute("row", 3);
        empty.setAttribute("col", 4);
        empty.setAttribute("file", "t1.png");
        root.appendChild(empty);
        root.appendChild(document.createTextNode("text & more"));
        return document;
    };
    QByteArray first;
    QByteArray qtOwn;
    for (const int seed : {0, 1, 2, 7}) {
        SCOPED_TRACE(seed);
        // The seed is set before the document is built, so that its attribute tables are filled
        // under that seed.
        qSetGlobalQHashSeed(seed);
        const QDomDocument document = build();
        const QByteArray bytes = qvdefs::orderedXml(document, 1);
        // The first pass stores the reference and compares it with itself; the three other seeds
        // make the real comparison.
        if (first.isEmpty()) {
            first = bytes;
            qtOwn = document.toByteArray(1);
        }
        EXPECT_EQ(QString::fromUtf8(bytes), QString::fromUtf8(first));
    }
    // The value -1 makes Qt choose a random seed again, so later tests do not run with the last
    // fixed one.
    qSetGlobalQHashSeed(-1);

    const QString dir = kvtest::makeTempDir("ordered");
    const auto canonical = [&dir](const QByteArray &bytes) {
        // Both calls use the same file name, hence Truncate. The file is closed before xmllint
        // starts, so that all bytes are there to be read.
        QFile file(dir + "/in.xml");
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        QProcess xmllint;
        xmllint.start("xmllint", {"--c14n", dir + "/in.xml"});
        EXPECT_TRUE(xmllint.waitForFinished(60000));
        EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAllStandardError().toStdString();
        return xmllint.readAllStandardOutput();
    };
    const QByteArray c14n = canonical(first);
    EXPECT_EQ(c14n, canonical(qtOwn));
    // The attribute names of each start tag, in the order written.
    const auto order = [](const QByteArray &bytes) {
        QStringList names;
        // A match needs white space before the name and an equals sign with a quote after it. The
        // attribute values used here contain no equals sign, so nothing inside them is taken for a
        // name.
        const QRegularExpression name(QStringLiteral("\\s([A-Za-z][\\w-]*)=\""));
        for (auto it = name.globalMatch(QString::fromUtf8(bytes)); it.hasNext();) {
            names << it.next().captured(1);
        }
        return names;
    };
    // Text before <Layout is cut off, because version and encoding in the declaration would match
    // the pattern too, and canonical XML has no declaration. The order is by character code, so
    // Upper comes before angle.
    EXPECT_EQ(order(first.mid(first.indexOf("<Layout"))), order(c14n));
    QDomDocument back;
    ASSERT_TRUE(back.setContent(first));
    EXPECT_EQ(back.documentElement().attribute("zoom"), QStringLiteral("v<zoom>&\"\n\t"));
    EXPECT_EQ(back.documentElement().firstChildElement("Tile").attribute("file"), QStringLiteral("t1.png"));
}

TEST(XmlFilesTest, SaveReplacesExistingFile)
{
    const QString dir = kvtest::makeTempDir();
    const QString path = dir + "/doc.xml";
    QDomDocument first = makeDocument("utf-8");
    ASSERT_TRUE(qvdefs::saveDomToFile(first, path, 1));
    QDomDocument second;
    second.appendChild(second.createElement("Other"));
    // The second document is shorter than the first, so any rest of the old content would make the
    // file unreadable as XML.
    ASSERT_TRUE(qvdefs::saveDomToFile(second, path, 1));

    QDomDocument back;
    ASSERT_TRUE(back.setContent(kvtest::readAll(path)));
    EXPECT_EQ(back.documentElement().tagName(), QStringLiteral("Other"));
    EXPECT_EQ(kvtest::entriesOf(dir), QStringList{"doc.xml"});
}

TEST(XmlFilesTest, FailedSaveLeavesOldFileAndNoTemporaryFile)
{
    const QString dir = kvtest::makeTempDir();
    const QString path = dir + "/doc.xml";
    QDomDocument small = makeDocument("utf-8");
    ASSERT_TRUE(qvdefs::saveDomToFile(small, path, 2));
    const QByteArray old = kvtest::readAll(path);

    // Disk full while the new version is written.
    QDomDocument big = makeDocument("utf-8");
    // Each entry takes at least 18 characters, as in <Entry value="0"/>, so 2000 of them come to
    // 36,000 or more, far above the limit set below.
    for (int i = 0; i < 2000; ++i) {
        QDomElement e = big.createElement("Entry");
        e.setAttribute("value", i);
        big.documentElement().appendChild(e);
    }
    // Starts as true, so the check after the block passes only if the save itself reported
    // failure.
    bool ok = true;
    {
        // The limit leaves room for the old size and 100 bytes more, so writing can begin but not
        // finish. The block ends before the file and the folder are examined.
        kvtest::FileSizeLimit limit(old.size() + 100);
        ok = qvdefs::saveDomToFile(big, path, 2);
    }
    EXPECT_FALSE(ok);
    // Byte equality shows that the failed save did not touch the previous version.
    EXPECT_EQ(kvtest::readAll(path), old);
    EXPECT_EQ(kvtest::entriesOf(dir), QStringList{"doc.xml"});

    // A folder that does not exist, and a folder in place of the file.
    EXPECT_FALSE(qvdefs::saveDomToFile(small, dir + "/nowhere/doc.xml", 2));
    EXPECT_FALSE(qvdefs::saveDomToFile(small, dir, 2));
    EXPECT_EQ(kvtest::entriesOf(dir), QStringList{"doc.xml"});
}

TEST(XmlFilesTest, SaveRefusesDocumentThatDoesNotParseBack)
{
    const QString dir = kvtest::makeTempDir();
    QDomDocument doc;
    // Two root elements serialise to text that is not a well-formed document.
    doc.appendChild(doc.createElement("A"));
    doc.appendChild(doc.createElement("B"));
    EXPECT_FALSE(qvdefs::saveDomToFile(doc, dir + "/bad.xml", 2));
    // The folder was new, so an empty listing means that neither the target nor a temporary file
    // remained.
    EXPECT_TRUE(kvtest::entriesOf(dir).isEmpty());
}

// The text is trimmed and then split at every single blank, so a double blank yields an empty item
// that counts as 0. "1  3" is therefore 1, 0, 3 and fits three columns, whereas "1  2 3 4" has
// five items, does not fit 2 by 2 and gives an empty matrix. Without a usable size the values form
// one column, as for rows='0' or rows='x'.
TEST(XmlFilesTest, ParseMatCases)
{
    struct Case {
        const char *xml;
        int rows; // -1: expect an empty matrix
        int cols;
        std::vector<double> values;
    };
    // The type decides how an item is read. As int, "2.5" is not a whole number and becomes 0. As
    // byte, values wrap at 256: 300 gives 44 and -1 gives 255. As float, 0.1 first loses precision
    // and is then widened to double. An unknown type such as short gives an empty matrix, and so
    // does a size of -1 by -1, although its product matches the single value.
    const Case cases[] = {
        {"<m rows='2' cols='2'>1 2 3 4</m>", 2, 2, {1, 2, 3, 4}},
        {"<m rows='2' cols='2'> \n1 2 3 4\t </m>", 2, 2, {1, 2, 3, 4}},
        {"<m rows='2' cols='2'>1  2 3 4</m>", -1, 0, {}},
        {"<m rows='2' cols='2'>1 2 3</m>", -1, 0, {}},
        {"<m>7 8 9</m>", 3, 1, {7, 8, 9}},
        {"<m rows='0' cols='5'>7 8</m>", 2, 1, {7, 8}},
        {"<m rows='1' cols='3'>1  3</m>", 1, 3, {1, 0, 3}},
        {"<m>abc 2</m>", 2, 1, {0, 2}},
        {"<m></m>", 1, 1, {0}},
        {"<m rows='x' cols='2'>5 6</m>", 2, 1, {5, 6}},
        {"<m rows='-1' cols='-1'>5</m>", -1, 0, {}},
        {"<m type='float'>0.1</m>", 1, 1, {static_cast<double>(0.1f)}},
        {"<m type='int'>-3 2.5 7</m>", 3, 1, {-3, 0, 7}},
        {"<m type='byte'>300 255 -1</m>", 3, 1, {44, 255, 255}},
        {"<m type='short'>1 2</m>", -1, 0, {}},
        {"<m type='double'>1e-3 -inf</m>", 2, 1, {1e-3, -std::numeric_limits<double>::infinity()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xml);
        const cv::Mat_<double> m = parseText(QString::fromLatin1(c.xml));
        // The element type is checked before the empty cases are left, so an empty matrix has to
        // be of type double too.
        EXPECT_EQ(m.type(), CV_64F);
        if (c.rows < 0) {
            EXPECT_TRUE(m.empty());
            continue;
        }
        ASSERT_EQ(m.rows, c.rows);
        ASSERT_EQ(m.cols, c.cols);
        for (int i = 0; i < static_cast<int>(c.values.size()); ++i) {
            // The values are listed row by row. With two columns, value 3 belongs in row 3 / 2 = 1
            // and column 3 % 2 = 1.
            EXPECT_EQ(m(i / c.cols, i % c.cols), c.values[i]) << "value " << i;
        }
    }
    // A null element is accepted and yields an empty matrix.
    EXPECT_TRUE(qvdefs::parseMat(QDomElement()).empty());
}

TEST(XmlFilesTest, WriteMatToDomRoundTripsThroughParseMat)
{
    QDomDocument doc;
    // The entries mix large, tiny, negative and endless fractions, so that a loss of digits in the
    // text would show.
    cv::Mat_<double> pose = cv::Mat_<double>::eye(4, 4);
    pose(0, 0) = std::cos(0.3);
    pose(0, 1) = -std::sin(0.3);
    pose(0, 3) = 123456.789;
    pose(2, 3) = -0.000123;
    pose(1, 2) = 1.0 / 3.0;

    const QDomElement e = writeMatToDom(doc, "Motion", pose);
    EXPECT_TRUE(e.parentNode().isNull()) << "created, not inserted";
    EXPECT_EQ(e.tagName(), QStringLiteral("Motion"));
    EXPECT_EQ(e.attribute("rows"), QStringLiteral("4"));
    EXPECT_EQ(e.attribute("cols"), QStringLiteral("4"));
    EXPECT_EQ(e.attribute("type"), QStringLiteral("double"));
    // printf's fixed notation is the independent reference of the text form.
    QStringList expected;
    for (int i = 0; i < 16; ++i) {
        char buf[64];
        // The longest entry, 123456.789 with sixteen decimals, takes 23 characters and fits the
        // buffer easily.
        std::snprintf(buf, sizeof buf, "%.16f", pose(i / 4, i % 4));
        expected << QString::fromLatin1(buf);
    }
    EXPECT_EQ(e.text(), expected.join(' '));
    const cv::Mat_<double> back = qvdefs::parseMat(e);
    // cv::norm needs two matrices of the same size, so a mismatch has to stop the test here.
    ASSERT_EQ(back.size(), pose.size());
    // Sixteen decimals round a value by at most 5e-17, well within the bound. For 123456.789 that
    // error is far smaller than the distance between neighbouring doubles, so it reads back
    // unchanged.
    EXPECT_LE(cv::norm(back, pose, cv::NORM_INF), 1e-15);

    struct Case {
        cv::Mat m;
        const char *type; // nullptr: no attribute
        const char *text;
    };
    // Float is written with seven decimals, int and uchar without any, and uchar gets no type
    // attribute. A 16-bit, a three-channel and an empty matrix get neither type nor text, but rows
    // and cols are still written.
    const Case cases[] = {
        {cv::Mat((cv::Mat_<float>(1, 2) << 1.5f, -0.25f)), "float", "1.5000000 -0.2500000"},
        {cv::Mat((cv::Mat_<int>(1, 3) << -1, 0, 7)), "int", "-1 0 7"},
        {cv::Mat((cv::Mat_<uchar>(1, 2) << 200, 3)), nullptr, "200 3"},
        {cv::Mat(2, 2, CV_16S, cv::Scalar(1)), nullptr, ""},
        {cv::Mat(1, 1, CV_64FC3, cv::Scalar(1, 2, 3)), nullptr, ""},
        {cv::Mat(), nullptr, ""},
    };
    for (const Case &c : cases) {
        const QDomElement el = writeMatToDom(doc, "M", c.m);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(el.hasAttribute("type"), c.type != nullptr);
        if (c.type) {
            EXPECT_EQ(el.attribute("type"), QString::fromLatin1(c.type));
        }
        EXPECT_EQ(el.text(), QString::fromLatin1(c.text));
        EXPECT_EQ(el.attribute("rows").toInt(), c.m.rows);
        EXPECT_EQ(el.attribute("cols").toInt(), c.m.cols);
    }
    // The type attribute int makes parseMat read whole numbers, which it returns as doubles.
    const cv::Mat_<double> ints = qvdefs::parseMat(writeMatToDom(doc, "I", cv::Mat((cv::Mat_<int>(2, 1) << 5, -6))));
    EXPECT_EQ(ints(0, 0), 5.0);
    EXPECT_EQ(ints(1, 0), -6.0);
}

TEST(XmlFilesTest, MoveAttributes)
{
    QDomDocument doc;
    // Importing makes a deep copy that belongs to doc, so both elements of a move have the same
    // owner document and outlive the local d.
    auto make = [&](const char *xml) {
        QDomDocument d;
        d.setContent(QString::fromLatin1(xml));
        return doc.importNode(d.documentElement(), true).toElement();
    };
    {
        QDomElement from = make("<a x='1' y='2'/>");
        QDomElement to = make("<b y='old' z='3'/>");
        // An empty name moves every attribute: x is added, y replaces the old value in the target,
        // and z, which the source does not have, stays.
        EXPECT_TRUE(qvdefs::moveAttributes(from, to, QString()));
        EXPECT_EQ(from.attributes().count(), 0);
        EXPECT_EQ(to.attribute("x"), "1");
        EXPECT_EQ(to.attribute("y"), "2");
        EXPECT_EQ(to.attribute("z"), "3");
    }
    {
        QDomElement from = make("<a x='1' y='2'/>");
        QDomElement to = make("<b/>");
        // With a name given, that attribute alone moves and x remains in the source.
        EXPECT_TRUE(qvdefs::moveAttributes(from, to, "y"));
        EXPECT_EQ(from.attribute("x"), "1");
        EXPECT_FALSE(from.hasAttribute("y"));
        EXPECT_EQ(to.attribute("y"), "2");
        // A name the source lacks gives false and leaves the target with its one attribute. A
        // source without attributes, below, gives false as well.
        EXPECT_FALSE(qvdefs::moveAttributes(from, to, "missing"));
        EXPECT_EQ(to.attributes().count(), 1);
        EXPECT_FALSE(qvdefs::moveAttributes(make("<a/>"), to, QString()));
    }
}

TEST(XmlFilesTest, MoveElementsByTagNameAppendsInReverseDocumentOrder)
{
    QDomDocument doc;
    // One P lies directly in from, one inside g, and one inside another P, so the move has to
    // reach every depth and deal with a match nested in a match.
    ASSERT_TRUE(doc.setContent(QStringLiteral(
        "<r><from><P id='1'/><g><P id='2'><P id='3'/></P></g><Q/></from><to><keep/></to></r>")));
    QDomElement from = doc.documentElement().firstChildElement("from");
    QDomElement to = doc.documentElement().firstChildElement("to");
    EXPECT_TRUE(qvdefs::moveElementsByTagName("P", from, to));
    EXPECT_EQ(from.elementsByTagName("P").size(), 0);
    QStringList order;
    // Walks the direct children of to, so a P3 still inside P2 would be missing from the list.
    for (QDomElement c = to.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        order << c.tagName() + c.attribute("id");
    }
    // P3 was moved out of P2 first, so P2 arrives without it.
    EXPECT_EQ(order, (QStringList{"keep", "P3", "P2", "P1"}));
    // A tag name without a match moves nothing and is reported as false.
    EXPECT_FALSE(qvdefs::moveElementsByTagName("Z", from, to));
}

} // namespace kvt_files_XmlFilesTest
