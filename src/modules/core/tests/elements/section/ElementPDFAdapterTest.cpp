/*
 * Checks how the PDF settings of a section element go into an Export node and come back. Title,
 * team, comment and dates belong to a custom child, while the file path, the flags and the PDF
 * background belong to a PDF child. The path of the layout file is passed to both directions,
 * because the PDF path is stored relative to it and resolved against it again. Calls are qualified
 * with ElementPDFAdapter where the section has a method of the same name.
 */
#include "elements/ElementBaseSection.h"

#include "LogCapture.h"
#include "TestEnv.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>

namespace kvt_elements_section_ElementPDFAdapterTest {

namespace {

// The document is owned by the caller, so the returned root element stays usable as long as that
// document lives.
QDomElement parse(QDomDocument &doc, const QString &xml)
{
    EXPECT_TRUE(doc.setContent(xml)) << xml.toStdString();
    return doc.documentElement();
}

} // namespace

TEST(ElementPDFAdapterTest, NodeRoundTrip)
{
    const QString dir = kvtest::makeTempDir("pdf");
    const QString layout = dir + "/Layout_1.kvo";
    ElementBaseSection s;
    s.setPdfFilePath(dir + "/Report.pdf");
    s.setTitle("Hall");
    // An empty text gets no child node. The reader below starts with the team "old" and must end
    // with an empty one, so a missing child clears the value.
    s.setTeam("");
    s.setComment("line one\nline two");
    s.setDateFrom(QDate(2024, 2, 29));
    s.setDateTo(QDate(2024, 3, 1));
    s.setScaler(false);
    s.setGrid(true);
    // The qualified name picks the PDF background. An unqualified call means the background of the
    // sheet, which is checked separately below.
    s.ElementPDFAdapter::setBackground(QColor(10, 20, 30));
    s.setDpi(600);
    s.setPaperFormat(2);

    QDomDocument doc;
    QDomElement exportNode = doc.createElement("Export");
    doc.appendChild(exportNode);
    s.ElementPDFAdapter::toDomElement(exportNode, layout);
    ASSERT_EQ(exportNode.firstChildElement().tagName(), "custom");
    EXPECT_EQ(exportNode.lastChildElement().tagName(), "PDF");
    const QDomElement pdf = exportNode.firstChildElement("PDF");
    EXPECT_EQ(pdf.attribute("scaler"), "false");
    EXPECT_EQ(pdf.attribute("grid"), "true");
    // The colour is written as hexadecimal digits: 10, 20 and 30 become 0a, 14 and 1e.
    EXPECT_EQ(pdf.attribute("background"), "#0a141e");
    // Beside the layout file: the bare name.
    EXPECT_EQ(pdf.firstChildElement("FilePath").text(), "Report.pdf");
    const QDomElement custom = exportNode.firstChildElement("custom");
    // A line break is stored as the two characters backslash and n, so the comment stays on one
    // line in the XML. Reading turns them back into a line break.
    EXPECT_EQ(custom.firstChildElement("comment").text(), "line one\\nline two");
    EXPECT_TRUE(custom.firstChildElement("team").isNull());
    EXPECT_EQ(custom.firstChildElement("title").text(), "Hall");

    ElementBaseSection back;
    back.setTeam("old");
    EXPECT_TRUE(back.ElementPDFAdapter::fromDomElement(exportNode, layout));
    EXPECT_EQ(back.getPdfFilePath(), dir + "/Report.pdf");
    EXPECT_EQ(back.getTitle(), "Hall");
    EXPECT_EQ(back.getTeam(), "");
    EXPECT_EQ(back.getComment(), "line one\nline two");
    EXPECT_EQ(back.getDateFrom(), QDate(2024, 2, 29));
    EXPECT_EQ(back.getDateTo(), QDate(2024, 3, 1));
    EXPECT_FALSE(back.isScaler());
    EXPECT_TRUE(back.isGrid());
    EXPECT_EQ(back.ElementPDFAdapter::getBackground(), QColor(10, 20, 30));
    // The sheet's own background is another setting.
    EXPECT_EQ(back.getBackground(), ElementBaseSection().getBackground());

    // Absolute paths stay as they are.
    s.setAbsolutePath(true);
    // The same file beside the layout, which was written as the bare name "Report.pdf" before, now
    // appears with its whole path.
    QDomDocument abs;
    QDomElement absExport = abs.createElement("Export");
    s.ElementPDFAdapter::toDomElement(absExport, layout);
    EXPECT_EQ(absExport.firstChildElement("PDF").firstChildElement("FilePath").text(), dir + "/Report.pdf");
}

// The settings start at values other than the defaults, so a reset is visible: scaler goes from
// false to true, grid from true to false and the background from red to white. Only the file path
// and the dates survive a node that does not mention them.
TEST(ElementPDFAdapterTest, NodeWithoutPdfKeepsTheFileAndTakesDefaults)
{
    ElementBaseSection s;
    s.setPdfFilePath("/p/kept.pdf");
    s.setScaler(false);
    s.setGrid(true);
    s.ElementPDFAdapter::setBackground(QColor(Qt::red));
    const QDate from = s.getDateFrom();
    QDomDocument doc;
    EXPECT_TRUE(s.ElementPDFAdapter::fromDomElement(parse(doc, "<Export/>"), "/p/a.kvo"));
    EXPECT_EQ(s.getPdfFilePath(), "/p/kept.pdf");
    EXPECT_TRUE(s.isScaler());
    EXPECT_FALSE(s.isGrid());
    EXPECT_EQ(s.ElementPDFAdapter::getBackground(), QColor(Qt::white));
    EXPECT_EQ(s.getDateFrom(), from) << "no date read, none changed";
}

// Dates nobody set stand for today and are not written, in the element and
// in its copy, so that the same settings give the same node on any day;
// dates that were set (or read) are written, and a copy keeps them.
TEST(ElementPDFAdapterTest, OnlyDatesThatWereSetAreWritten)
{
    // Joins the two date texts with one blank. When neither date node exists the result is just
    // that blank, which is what the checks for unset dates compare with.
    const auto dates = [](ElementBaseSection &s) {
        QDomDocument doc;
        QDomElement exportNode = doc.createElement("Export");
        s.ElementPDFAdapter::toDomElement(exportNode, "/p/a.kvo");
        const QDomElement custom = exportNode.firstChildElement("custom");
        return custom.firstChildElement("datefrom").text() + " " + custom.firstChildElement("dateto").text();
    };
    auto unset = std::make_shared<ElementBaseSection>();
    EXPECT_EQ(unset->getDateFrom(), QDate::currentDate());
    EXPECT_EQ(unset->getDateTo(), QDate::currentDate());
    EXPECT_EQ(dates(*unset), " ");
    auto copy = std::make_shared<ElementBaseSection>();
    unset->ElementPDFAdapter::clone(copy);
    EXPECT_EQ(dates(*copy), " ");

    QDomDocument doc;
    ElementBaseSection read;
    EXPECT_TRUE(read.ElementPDFAdapter::fromDomElement(
        parse(doc, "<Export><custom><datefrom>2024-02-29T00:00:00Z</datefrom><dateto>2024-03-01T00:00:00Z</dateto>"
                   "</custom></Export>"),
        "/p/a.kvo"));
    // The stored instant is UTC midnight, and the element keeps the local date of that instant.
    // West of Greenwich this is 28 February, so the expected date is computed the same way and the
    // test holds in any time zone.
    const QDate from = QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC).toLocalTime().date();
    const QDate to = QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC).toLocalTime().date();
    EXPECT_EQ(read.getDateFrom(), from);
    // Writing takes local midnight of the kept date and converts it to UTC, so the text can differ
    // from the one read. In a zone one hour ahead of UTC, 2024-02-29T00:00:00Z is kept as 29
    // February and written as 2024-02-28T23:00:00Z.
    const QString written = dates(read);
    EXPECT_EQ(written, QDateTime(from, QTime(0, 0)).toUTC().toString(Qt::ISODate) + " " +
                           QDateTime(to, QTime(0, 0)).toUTC().toString(Qt::ISODate));
    auto copyOfRead = std::make_shared<ElementBaseSection>();
    read.ElementPDFAdapter::clone(copyOfRead);
    EXPECT_EQ(dates(*copyOfRead), written);
}

// A stored path may climb out of the layout's folder but not out of the project. The layout lies
// in Site_Results/Orthophotos below the temporary directory, so two steps up reach the project
// directory and three steps leave it.
TEST(ElementPDFAdapterTest, PdfOutsideTheProjectIsRefused)
{
    const QString dir = kvtest::makeTempDir("pdf");
    QDir().mkpath(dir + "/Site_Results/Orthophotos");
    const QString layout = dir + "/Site_Results/Orthophotos/L.kvo";
    struct Case {
        const char *text;
        QString expected;
    };
    // An empty expected path means the entry is refused or blank. In both cases the earlier
    // "/before.pdf" must be gone, not kept.
    const Case cases[] = {
        {"../Documentation/L.pdf", dir + "/Site_Results/Documentation/L.pdf"},
        {"../../Site_PointCloud/x.pdf", dir + "/Site_PointCloud/x.pdf"},
        {"../../../elsewhere.pdf", QString()},
        {"/etc/passwd", QString()},
        {"", QString()},
    };
    for (const Case &c : cases) {
        ElementBaseSection s;
        s.setPdfFilePath("/before.pdf");
        QDomDocument doc;
        kvtest::LogCapture log;
        s.ElementPDFAdapter::fromDomElement(
            parse(doc, QString("<Export><PDF><FilePath>%1</FilePath></PDF></Export>").arg(c.text)), layout);
        EXPECT_EQ(s.getPdfFilePath(), c.expected) << c.text;
        // The message is expected only for a refused path. Accepted paths and the empty text must
        // stay silent, although the empty text also leaves no file behind.
        EXPECT_EQ(log.contains("outside the project"), !c.expected.isEmpty() ? false : QString(c.text) != "")
            << c.text;
    }
}

} // namespace kvt_elements_section_ElementPDFAdapterTest
