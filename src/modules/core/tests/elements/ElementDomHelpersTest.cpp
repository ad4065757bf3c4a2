/*
 * Checks the helpers that turn points and report details into DOM nodes and back. Nodes are
 * inspected directly as well as read back, so the stored form is pinned too. The list and custom
 * info readers take a parent node; the first adds to the list it is given, while the second
 * overwrites its output arguments.
 */
#include "elements/ElementDomHelpers.h"
#include "files/XmlFiles.h"

#include "TestEnv.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>

namespace kvt_elements_ElementDomHelpersTest {

TEST(ElementDomHelpersTest, HomPoint2dIsAThreeRowColumn)
{
    QDomDocument doc;
    const QDomElement node = writeHomPoint2dToDom(doc, "Pos", 1.5, -2.0);
    EXPECT_EQ(node.tagName(), "Pos");
    EXPECT_EQ(node.attribute("rows"), "3");
    EXPECT_EQ(node.attribute("cols"), "1");
    EXPECT_EQ(node.attribute("type"), "double");
    const cv::Mat_<double> back = qvdefs::parseMat(node);
    ASSERT_EQ(back.rows, 3);
    EXPECT_EQ(back(0), 1.5);
    EXPECT_EQ(back(1), -2.0);
    // The helper adds the homogeneous coordinate itself; it was given only x and y.
    EXPECT_EQ(back(2), 1.0);
}

TEST(ElementDomHelpersTest, Point3dListsAppendAndComeBackAsColumns)
{
    QDomDocument doc;
    QDomElement parent = doc.createElement("Points");
    doc.appendChild(parent);
    EXPECT_EQ(writePoint3dListToDom(doc, parent, {}), 0);
    EXPECT_FALSE(parent.hasChildNodes());

    // The first point is a 1x3 row and must come back as a 3x1 column.
    const QList<cv::Mat> points = {(cv::Mat_<double>(1, 3) << 1, 2, 3), (cv::Mat_<double>(3, 1) << 4, 5, 6),
                                   (cv::Mat_<double>(3, 1) << -0.25, 0, 1e6)};
    EXPECT_EQ(writePoint3dListToDom(doc, parent, points), 3);
    const QDomElement second = parent.firstChildElement("Point3d").nextSiblingElement("Point3d");
    // Ids count from 0, so the second point has id 1.
    EXPECT_EQ(second.attribute("id"), "1");
    EXPECT_FALSE(second.hasAttribute("rows"));

    // Nested deeper: still found, in document order, appended to what is there.
    QDomElement outer = doc.createElement("Outer");
    outer.appendChild(parent);
    // Two empty matrices are already in the list, so the three points land at 2 to 4 and the
    // returned 5 is the size of the whole list.
    QList<cv::Mat> read = {cv::Mat(), cv::Mat()};
    EXPECT_EQ(readPoint3dListFromDom(outer, read), 5);
    ASSERT_EQ(read[2].rows, 3);
    EXPECT_EQ(read[2].cols, 1);
    EXPECT_EQ(read[2].at<double>(2), 3.0);
    EXPECT_EQ(read[4].at<double>(2), 1e6);
}

TEST(ElementDomHelpersTest, CustomInfoWritesOnlyPresentValues)
{
    QDomDocument doc;
    const QDomElement empty = writeCustomInfoToDom(doc, "", "", QDateTime(), QDateTime(), "", "", "");
    EXPECT_EQ(empty.tagName(), "custom");
    EXPECT_FALSE(empty.hasChildNodes());
}

TEST(ElementDomHelpersTest, CustomInfoRoundTrip)
{
    // The logo must exist on disk, because the reader returns an empty path for a missing file, as
    // the removal below shows.
    const QString logo = kvtest::makeTempDir("logo") + "/logo.png";
    {
        QFile f(logo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    const QDateTime from(QDate(2024, 3, 1), QTime(8, 30), Qt::UTC);
    const QDateTime to(QDate(2024, 3, 9), QTime(17, 0), Qt::UTC);
    QDomDocument doc;
    QDomElement holder = doc.createElement("Report");
    doc.appendChild(holder);
    holder.appendChild(
        writeCustomInfoToDom(doc, "Hall", "Team B", from, to, logo, "https://example.org", "line one\nline two"));
    const QDomElement custom = holder.firstChildElement("custom");
    EXPECT_EQ(custom.firstChildElement("datefrom").text(), "2024-03-01T08:30:00Z");
    // The line break is stored as a backslash and an n, and the reader turns it back.
    EXPECT_EQ(custom.firstChildElement("comment").text(), "line one\\nline two");
    EXPECT_EQ(custom.firstChildElement("LogoFilePath").attribute("relative"), "false");

    QString title, team, logoFile, link, comment;
    QDateTime dateFrom, dateTo;
    EXPECT_TRUE(readCustomInfoFromDom(holder, title, team, dateFrom, dateTo, logoFile, link, comment));
    EXPECT_EQ(title, "Hall");
    EXPECT_EQ(team, "Team B");
    // QDateTime compares instants, so the local time read back equals the UTC time written even
    // where the clock readings differ.
    EXPECT_EQ(dateFrom, from);
    EXPECT_EQ(dateFrom.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(dateTo, to);
    EXPECT_EQ(logoFile, logo);
    EXPECT_EQ(link, "https://example.org");
    EXPECT_EQ(comment, "line one\nline two");

    QFile::remove(logo);
    readCustomInfoFromDom(holder, title, team, dateFrom, dateTo, logoFile, link, comment);
    EXPECT_TRUE(logoFile.isEmpty());

    // A parent without custom info still reads as true, and the title and start date left from the
    // earlier reads are cleared.
    QDomElement bare = doc.createElement("Bare");
    EXPECT_TRUE(readCustomInfoFromDom(bare, title, team, dateFrom, dateTo, logoFile, link, comment));
    EXPECT_TRUE(title.isEmpty());
    EXPECT_FALSE(dateFrom.isValid());
}

} // namespace kvt_elements_ElementDomHelpersTest
