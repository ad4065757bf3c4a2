// The month files: names, creation, listing, parsing, roll-over test and
// reading back damaged files.
#include "StatisticsFixture.h"

#include "LogCapture.h"

#include <QFileInfo>

namespace kvt_statistics_StatisticsFilesTest {

using stattest::StatisticsFixture;

class StatisticsFilesTest : public StatisticsFixture
{
};

TEST_F(StatisticsFilesTest, MonthFileNamesAndFreshFrame)
{
    // The fixture's clock and folders feed the handler, but the month asked for below comes from
    // the arguments, so the date of the clock does not matter here.
    const auto handler = makeHandler();
    struct Case {
        int n;
        QDate month;
        const char *suffix;
        const char *name;
    } cases[] = {
        {12, QDate(2024, 3, 1), "", "12_032024.stats"},
        {12, QDate(2024, 3, 20), "AB-CD", "12_032024_AB-CD.stats"},
        {0, QDate(1999, 12, 1), "", "0_121999.stats"},
    };
    // A name is the number, then two digits of month and four of year, then the suffix if there is
    // one. The day is dropped: 20 March 2024 with number 12 and "AB-CD" gives
    // 12_032024_AB-CD.stats.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = handler->getStatisticFileOfTheMonth(c.n, c.month, QString::fromLatin1(c.suffix));
        EXPECT_EQ(path, QFileInfo(statsFile(QString::fromLatin1(c.name))).absoluteFilePath());
        QFile f(path);
        // Nothing in the test writes this file, so being able to open it shows that asking for the
        // path also creates it.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The frame is compared byte for byte, including the final line break and the root closed
        // in its own tag. A change of the way the document is written out shows up here.
        EXPECT_EQ(f.readAll(), QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                          "<!DOCTYPE Statistics>\n"
                                          "<Statistics version=\"1\"/>\n"));
        EXPECT_TRUE(stattest::xmllintAccepts(path));
    }

    // A second request leaves the existing file as it is.
    const QString path = handler->getStatisticFileOfTheMonth(12, QDate(2024, 3, 1), QString());
    // The new content is not XML, so a handler that parsed or rewrote an existing file would fail
    // the comparison below.
    writeStatsFile(QStringLiteral("12_032024.stats"), "kept");
    EXPECT_EQ(handler->getStatisticFileOfTheMonth(12, QDate(2024, 3, 1), QString()), path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("kept"));
}

TEST_F(StatisticsFilesTest, ListingSelectsByModeAndParsing)
{
    // The date must be set before the handler is made, which picks its month file from it: 15
    // January 2024 without an identity leads to 0_012024.stats.
    clock->today = QDate(2024, 1, 15);
    const auto handler = makeHandler();
    // The names vary one thing at a time: letter case of the extension, a foreign extension, no
    // "_", months 13 and 00, a number that is none, past months, and one or two "_" after the
    // number.
    for (const char *name : {"7_012024.STATS", "7_012024.xml", "7.stats", "a.b_c.stats", "7_132024.stats",
                             "7_002024.stats", "x_012024.stats", "7_122023.stats", "7_112023_AB.stats",
                             "7_102023_A_B.stats"}) {
        writeStatsFile(QString::fromLatin1(name), "x");
    }
    const QString current = QFileInfo(handler->getStatisticsFile()).fileName();
    EXPECT_EQ(current, QStringLiteral("0_012024.stats"));

    // Mode 0 looks at the shape of a name, not at its values: 7_132024.stats and x_012024.stats
    // are listed, while 7.stats and 7_102023_A_B.stats have too few or too many parts. The
    // handler's own file is listed as well. Both lists are sorted, so the order of the result is
    // not tested.
    QStringList mode0 = handler->getStatisticFiles(0);
    mode0.sort();
    QStringList expected0 = {"0_012024.stats", "7_002024.stats", "7_012024.STATS", "7_112023_AB.stats",
                             "7_122023.stats", "7_132024.stats", "a.b_c.stats", "x_012024.stats"};
    expected0.sort();
    EXPECT_EQ(mode0, expected0);
    // 7_112023_AB.stats is the one listed name with a suffix. Its month is over too, yet mode 3
    // below leaves it out, so the two modes do not overlap here.
    EXPECT_EQ(handler->getStatisticFiles(2), QStringList{"7_112023_AB.stats"});
    // December is over in January; the current month and unparsable names are not.
    EXPECT_EQ(handler->getStatisticFiles(3), QStringList{"7_122023.stats"});
    EXPECT_TRUE(handler->getStatisticFiles(1).isEmpty());
}

TEST_F(StatisticsFilesTest, SplitStr2ComponentsTable)
{
    const auto handler = makeHandler();
    // The expected outputs count for failed rows too, because the parts are read independently:
    // 7_132024.stats fails with the number 7 and no month, x_012024.stats fails with the number 0
    // but still yields January 2024.
    struct Case {
        const char *name;
        bool ok;
        int n;
        QDate month;
        const char *suffix;
    } cases[] = {
        {"12_032024.stats", true, 12, QDate(2024, 3, 1), ""},
        {"12_032024_AB-CD.stats", true, 12, QDate(2024, 3, 1), "AB-CD"},
        {"7_012024.STATS", true, 7, QDate(2024, 1, 1), ""},
        {"7_132024.stats", false, 7, QDate(), ""},
        {"7_002024.stats", false, 7, QDate(), ""},
        {"x_012024.stats", false, 0, QDate(2024, 1, 1), ""},
        {"a.b_c.stats", false, 0, QDate(), ""},
        {"7.stats", false, 0, QDate(), ""},
        {"7_1x2024.stats", false, 7, QDate(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The outputs start with values that no row expects, so one that the handler leaves
        // untouched is noticed.
        int n = -1;
        QDate month;
        QString suffix = QStringLiteral("stale");
        kvtest::LogCapture log;
        const bool ok = handler->splitStr2Components(QString::fromLatin1(c.name), n, month, suffix);
        EXPECT_EQ(ok, c.ok);
        // The message is matched letter for letter, so this text and the one the handler logs have
        // to change together.
        EXPECT_EQ(log.contains(QStringLiteral("Faild to parse: ")), !c.ok);
        // Names with a "_" before the first dot set the outputs, parsed or not.
        if (QByteArray(c.name).split('.').first().contains('_')) {
            EXPECT_EQ(n, c.n);
            // Any invalid date is treated as QDate(), so a row states no more than that no month
            // came out.
            EXPECT_EQ(month.isValid() ? month : QDate(), c.month);
            EXPECT_EQ(suffix, QString::fromLatin1(c.suffix));
        }
    }
}

TEST_F(StatisticsFilesTest, IsNewMonthOnceOnTheFirstDay)
{
    clock->today = QDate(2024, 1, 31);
    const auto handler = makeHandler();
    EXPECT_FALSE(handler->isNewMonth(QDate()));
    // A given date is tested for whether its month is over as seen from the clock: on 31 January
    // 2024 that holds for 31 December 2023, but not for the same month or a later one.
    EXPECT_FALSE(handler->isNewMonth(QDate(2024, 1, 1)));
    EXPECT_TRUE(handler->isNewMonth(QDate(2023, 12, 31)));
    EXPECT_FALSE(handler->isNewMonth(QDate(2024, 2, 1)));

    clock->today = QDate(2024, 2, 1);
    {
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        // A null date asks about the month the handler remembers. A true answer moves that month
        // on, which is why the same question is false right after it.
        EXPECT_TRUE(handler->isNewMonth(QDate()));
        EXPECT_EQ(log.lines().filter(QStringLiteral("Is true. Create new file.")).size(), 1);
    }
    EXPECT_FALSE(handler->isNewMonth(QDate()));
    // A given date does not move the handler's month.
    clock->today = QDate(2025, 1, 1);
    // From December 2024 to January 2025 the month number falls from 12 to 1, so the year has to
    // take part in the comparison.
    EXPECT_TRUE(handler->isNewMonth(QDate(2024, 12, 1)));
    EXPECT_TRUE(handler->isNewMonth(QDate()));
    EXPECT_FALSE(handler->isNewMonth(QDate()));
}

TEST_F(StatisticsFilesTest, DamagedFilesLoadAsFreshFrame)
{
    const auto handler = makeHandler();
    const QString fresh = StatisticsHandler::createFrame().toString(2);
    // A file is kept when its root is "Statistics" with a version that is not empty. The value is
    // not compared with the frame's own "1", as the row with "7" shows.
    struct Case {
        const char *text;
        bool kept;
    } cases[] = {
        {"<Statistics version=\"7\"><System/></Statistics>", true},
        {"garbage <", false},
        {"<Other version=\"1\"/>", false},
        {"<Statistics/>", false},
        {"<Statistics version=\"\"/>", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        writeStatsFile(QStringLiteral("t.stats"), c.text);
        kvtest::LogCapture log;
        const QDomDocument document = handler->loadSTATXMLFile(statsFile(QStringLiteral("t.stats")));
        EXPECT_EQ(log.contains(QStringLiteral("currupt file")), !c.kept);
        if (c.kept) {
            // A fresh frame has no children, so finding "System" proves that the text of the file
            // was used.
            EXPECT_FALSE(document.documentElement().firstChildElement(QStringLiteral("System")).isNull());
        } else {
            EXPECT_EQ(document.toString(2), fresh);
        }
    }
    kvtest::LogCapture log;
    // A missing file is told apart from a damaged one: the result is a null document instead of a
    // fresh frame, and another message is logged.
    EXPECT_TRUE(handler->loadSTATXMLFile(statsFile(QStringLiteral("missing.stats"))).isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("Error: Can not open statistics file")));
}

TEST_F(StatisticsFilesTest, DamagedMonthFileIsReplacedAtTheNextSave)
{
    // The file has to exist before the handler is made, so that the handler meets it as its
    // current month file.
    writeStatsFile(QStringLiteral("0_032024.stats"), "<Other><Secret/></Other>");
    const auto handler = makeHandler();
    handler->processQueue();
    const QString file = statsFile(QStringLiteral("0_032024.stats"));
    EXPECT_TRUE(stattest::xmllintAccepts(file));
    // The test queues nothing itself; the count of 1 comes from the start-up items the handler
    // queues when it is made.
    EXPECT_EQ(stattest::xpathOf(file, QStringLiteral("string(/Statistics/System/StartUp/@count)")),
              QStringLiteral("1"));
    // The save replaces the whole file instead of adding to it, so nothing of the foreign root
    // survives.
    EXPECT_EQ(stattest::xpathOf(file, QStringLiteral("count(//Secret)")), QStringLiteral("0"));
}

} // namespace kvt_statistics_StatisticsFilesTest
