// The handler: idle viewer edition, start-up items, dispatch of queued
// pairs, lockers, threads and the month roll-over.
#include "StatisticsFixture.h"

#include "LogCapture.h"
#include "TreeListing.h"

#include "config/ConfigFileHandler.h"
#include "defs/EnumTexts.h"

#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

namespace kvt_statistics_StatisticsHandlerTest {

using stattest::StatisticsFixture;
using stattest::xpathOf;

class StatisticsHandlerTest : public StatisticsFixture
{
protected:
    // The default name follows from the fixture: an empty identity gives the number 0, and the
    // clock stands at 15 March 2024.
    QString monthFile(const char *name = "0_032024.stats") const { return statsFile(QString::fromLatin1(name)); }
};

TEST_F(StatisticsHandlerTest, ViewerEditionIsIdleAndTouchesNothing)
{
    // The listing is taken before the handler exists and compared after it is gone, so making and
    // destroying it are covered as well.
    const QStringList before = kvtest::treeListing(dataPath);
    {
        const auto handler = makeHandler(3);
        EXPECT_FALSE(handler->isActive());
        EXPECT_TRUE(handler->getStatisticsFile().isEmpty());
        handler->addToQueue(QStringLiteral("/Statistics/System/StartUp"), QVariant());
        // The pair is refused when it is added, not thrown away by a later pass.
        EXPECT_EQ(handler->queuedCount(), 0);
        {
            // A locker on an idle handler has to work as well, both when it is made and when it
            // ends at the close of this block.
            StatisticsHandleLocker locker(handler);
            handler->addToQueue(QStringLiteral("/Statistics/System/StartUp"), QVariant());
        }
        handler->processQueue();
        // Even asked directly, the viewer edition locates and lists nothing.
        EXPECT_TRUE(handler->getStatisticFileOfTheMonth(0, QDate(2024, 3, 1), QString()).isEmpty());
        EXPECT_TRUE(handler->getStatisticFiles(0).isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(statisticsPath));
    EXPECT_EQ(kvtest::treeListing(dataPath), before);

    // The process-wide handler of a program without the application object
    // is the viewer edition's.
    EXPECT_EQ(StatisticsHandler::applicationEnvironment().appType, 3);
    EXPECT_FALSE(StatisticsHandler::getInstance()->isActive());
}

TEST_F(StatisticsHandlerTest, EditionWithoutStatisticsFolderIsIdle)
{
    // The path is handed over by environment() while the handler is being made, so clearing it
    // later would have no effect on the handler.
    statisticsPath.clear();
    const QStringList before = kvtest::treeListing(dataPath);
    // Type 1 is not the viewer's type 3, so the empty folder path is what this test adds to the
    // one above.
    const auto handler = makeHandler(1);
    EXPECT_FALSE(handler->isActive());
    EXPECT_TRUE(handler->getStatisticFiles(0).isEmpty());
    EXPECT_TRUE(handler->getStatisticFileOfTheMonth(0, QDate(2024, 3, 1), QString()).isEmpty());
    handler->addToQueue(QStringLiteral("/Statistics/System/StartUp"), QVariant());
    EXPECT_EQ(handler->queuedCount(), 0);
    EXPECT_EQ(kvtest::treeListing(dataPath), before);
}

TEST_F(StatisticsHandlerTest, StartUpItemsAreWrittenInOnePass)
{
    // The settings belong to the process-wide ConfigFileHandler and feed the start-up items, so
    // they are in place before the handler is made.
    ConfigFileHandler::getInstance()->setQString(QStringLiteral("Language"), QStringLiteral("de"));
    ConfigFileHandler::getInstance()->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("Millimeter"));
    const auto handler = makeHandler();
    ASSERT_TRUE(handler->isActive());
    EXPECT_TRUE(QFileInfo(statisticsPath).isDir());
    EXPECT_EQ(handler->getStatisticsFile(), QFileInfo(monthFile()).absoluteFilePath());
    // The five are the start-up itself, the language, the unit, the country and the crash check;
    // the queries below look at each of them.
    EXPECT_EQ(handler->queuedCount(), 5);

    // Two more start-ups before the pass: three in all, one save.
    handler->addToQueue(QStringLiteral("/Statistics/System/StartUp"), QVariant());
    handler->addToQueue(QStringLiteral("/Statistics/System/StartUp"), QVariant());
    handler->processQueue();
    EXPECT_EQ(handler->queuedCount(), 0);
    const QString file = monthFile();
    QString errors;
    EXPECT_TRUE(stattest::xmllintAccepts(file, &errors)) << errors.toStdString();
    // One start-up comes from the handler and two from the test, and the pass adds them up to 3.
    EXPECT_EQ(xpathOf(file, QStringLiteral("string(/Statistics/System/StartUp/@count)")), QStringLiteral("3"));
    EXPECT_EQ(xpathOf(file, QStringLiteral("string(/Statistics/System/Languages)")), QStringLiteral("de"));
    // The setting's text "Millimeter" is stored in its short form "mm".
    EXPECT_EQ(xpathOf(file, QStringLiteral("string(/Statistics/System/GuiUnit)")), QStringLiteral("mm"));
    EXPECT_EQ(xpathOf(file, QStringLiteral("string(/Statistics/System/Country)")), qvdefs::getSystemLanguage());
    // The crash check of a fresh file stores a time and counts nothing.
    EXPECT_EQ(xpathOf(file, QStringLiteral("string(/Statistics/System/Crash/LastCrash)")),
              QStringLiteral("2024.03.15.12.00.00"));
    // The query counts attributes, so 0 means that "count" is absent and not that it holds a zero.
    EXPECT_EQ(xpathOf(file, QStringLiteral("count(/Statistics/System/Crash/@count)")), QStringLiteral("0"));
    // The order of the items is the order they were first needed.
    EXPECT_EQ(xpathOf(file, QStringLiteral("name(/Statistics/System/*[1])")), QStringLiteral("Crash"));
    EXPECT_EQ(xpathOf(file, QStringLiteral("name(/Statistics/System/*[5])")), QStringLiteral("Country"));

    // A reopened month continues from the stored counts.
    const auto again = makeHandler();
    again->processQueue();
    EXPECT_EQ(xpathOf(file, QStringLiteral("string(/Statistics/System/StartUp/@count)")), QStringLiteral("4"));
    // The setting outlives this test, so it is put back to "detect" for the tests that follow in
    // the same process.
    ConfigFileHandler::getInstance()->setQString(QStringLiteral("Language"), QStringLiteral("detect"));
}

TEST_F(StatisticsHandlerTest, ListsAndCounters)
{
    ConfigFileHandler::getInstance()->setQString(QStringLiteral("Language"), QStringLiteral("de"));
    const auto handler = makeHandler();
    // This pass stores the language setting, so the list already holds "de" when the steps begin.
    handler->processQueue();
    const QString file = monthFile();
    const QString languages = QStringLiteral("string(/Statistics/System/Languages)");
    // The steps build on one another. A new value is sorted in by character code, so "English"
    // with its capital lands before "de"; a value already present is not repeated, and an empty
    // one adds nothing.
    struct Step {
        const char *value;
        const char *expected;
    } steps[] = {{"en", "de, en"}, {"de", "de, en"}, {"English", "English, de, en"}, {"", "English, de, en"}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.value);
        handler->addToQueue(QStringLiteral("/Statistics/System/Languages"), QString::fromLatin1(s.value));
        handler->processQueue();
        EXPECT_EQ(xpathOf(file, languages), QString::fromLatin1(s.expected));
    }
    // A counter edited by hand into no number restarts from the amount.
    QDomDocument document = handler->getDocument();
    document.documentElement()
        .firstChildElement(QStringLiteral("System"))
        .firstChildElement(QStringLiteral("StartUp"))
        .setAttribute(QStringLiteral("count"), QStringLiteral("many"));
    handler->addToQueue(QStringLiteral("/Statistics/System/StartUp"), QVariant());
    // ProjectsOpened has no node yet. It starts from the same amount of 1 as the counter that was
    // made unreadable.
    handler->addToQueue(QStringLiteral("/Statistics/System/ProjectsOpened"), QVariant());
    handler->processQueue();
    EXPECT_EQ(xpathOf(file, QStringLiteral("string(/Statistics/System/StartUp/@count)")), QStringLiteral("1"));
    EXPECT_EQ(xpathOf(file, QStringLiteral("string(/Statistics/System/ProjectsOpened/@count)")), QStringLiteral("1"));
    ConfigFileHandler::getInstance()->setQString(QStringLiteral("Language"), QStringLiteral("detect"));
}

TEST_F(StatisticsHandlerTest, ImporterCountersAndSkippedTexts)
{
    const auto handler = makeHandler();
    // Texts are trimmed and brought to one letter case, so " LAS " becomes "Las". An XML name may
    // not begin with a digit, hence "3ds" and "3DS" both count for "Ds3". The empty text, "7z",
    // "tar gz" and "a<b" form no name and are skipped.
    for (const char *text : {"e57", " LAS ", "3ds", "3DS", "ptx", "", "7z", "tar gz", "a<b"}) {
        handler->addToQueue(QStringLiteral("/Statistics/Importer"), QString::fromLatin1(text));
    }
    {
        // The capture covers the pass alone, because that is where the texts are judged;
        // addToQueue() takes them as they are.
        kvtest::LogCapture log;
        handler->processQueue();
        EXPECT_EQ(log.lines().filter(QStringLiteral("importer text is no node name")).size(), 4);
    }
    const QString file = monthFile();
    QString errors;
    // One bad node name would make the whole file unreadable and every query below meaningless, so
    // the test stops here if xmllint objects.
    ASSERT_TRUE(stattest::xmllintAccepts(file, &errors)) << errors.toStdString();
    const struct {
        const char *node;
        const char *count;
    } expected[] = {{"E57", "1"}, {"Las", "1"}, {"Ds3", "2"}, {"Ptx", "1"}};
    for (const auto &e : expected) {
        EXPECT_EQ(xpathOf(file, QStringLiteral("string(/Statistics/Importer/%1/@count)").arg(e.node)),
                  QString::fromLatin1(e.count))
            << e.node;
    }
    // The total shows that the four skipped texts left no node under any other name.
    EXPECT_EQ(xpathOf(file, QStringLiteral("count(/Statistics/Importer/*)")), QStringLiteral("4"));
}

TEST_F(StatisticsHandlerTest, IgnoredPairsStillSave)
{
    const auto handler = makeHandler();
    // This pass uses up the start-up items, so the next one holds nothing but the two ignored
    // pairs.
    handler->processQueue();
    const QString file = monthFile();
    // With the file removed, its return is the proof that a pass has saved.
    ASSERT_TRUE(QFile::remove(file));
    // The first path lies in no section the handler records; the second one does, but it carries a
    // text where an element is expected.
    handler->addToQueue(QStringLiteral("/Statistics/Other/Thing"), QVariant());
    handler->addToQueue(QStringLiteral("/Statistics/Elements"), QStringLiteral("text"));
    handler->processQueue();
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(xpathOf(file, QStringLiteral("count(/Statistics/Other | /Statistics/Elements/*)")),
              QStringLiteral("0"));

    // An empty queue saves nothing.
    ASSERT_TRUE(QFile::remove(file));
    handler->processQueue();
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(StatisticsHandlerTest, LockersDropPairsForGoodAndNest)
{
    const auto handler = makeHandler();
    handler->processQueue();
    const QString count = QStringLiteral("string(/Statistics/System/ProjectsOpened/@count)");
    const QString opened = QStringLiteral("/Statistics/System/ProjectsOpened");
    {
        // Both lockers act on the same handler. If the end of the inner one opened the queue
        // again, the third pair below would be counted.
        StatisticsHandleLocker outer(handler);
        handler->addToQueue(opened, QVariant());
        {
            StatisticsHandleLocker inner(handler);
            handler->addToQueue(opened, QVariant());
        }
        // The outer locker still lives.
        handler->addToQueue(opened, QVariant());
        EXPECT_EQ(handler->queuedCount(), 0);
    }
    // Pairs refused under a locker are not kept back for later: this pass finds none, and the
    // query on the missing node gives an empty text.
    handler->processQueue();
    EXPECT_EQ(xpathOf(monthFile(), count), QString());

    // With both lockers gone the queue takes pairs again, and the count begins at 1, not at 4.
    handler->addToQueue(opened, QVariant());
    handler->processQueue();
    EXPECT_EQ(xpathOf(monthFile(), count), QStringLiteral("1"));
}

TEST_F(StatisticsHandlerTest, EightThreadsQueueWhilePassesRun)
{
    const auto handler = makeHandler();
    handler->processQueue();
    // Every thread counts under a path of its own, so a lost or doubled pair shows as a count
    // other than 400 and names the thread.
    constexpr int kThreads = 8;
    constexpr int kPairs = 400;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The number t is captured by value because the loop goes on changing it. The other
        // variables are captured by reference and outlive the threads, which are joined before the
        // test ends.
        threads.emplace_back([&, t] {
            const QString path = QStringLiteral("/Statistics/System/Thread%1").arg(t);
            for (int i = 0; i < kPairs; ++i) {
                handler->addToQueue(path, QVariant());
                // Yielding at every 50th pair, eight times per thread, gives the passes of the
                // main thread a chance to fall between the additions.
                if (i % 50 == 0) {
                    QThread::yieldCurrentThread();
                }
            }
            // The decrement comes after the thread's last pair, so once the counter reaches 0
            // nothing more will be queued.
            --running;
        });
    }
    int passes = 0;
    while (running.load() > 0) {
        handler->processQueue();
        ++passes;
    }
    // Joining is required before the vector goes away, since destroying a joinable std::thread
    // ends the program.
    for (auto &t : threads) {
        t.join();
    }
    // Pairs may have arrived after the last pass of the loop had taken its share, so one more pass
    // is needed before the counts are read.
    handler->processQueue();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(xpathOf(monthFile(), QStringLiteral("string(/Statistics/System/Thread%1/@count)").arg(t)),
                  QString::number(kPairs))
            << "thread " << t << " after " << passes << " passes";
    }
}

TEST_F(StatisticsHandlerTest, MonthRollOverMovesToTheNewFile)
{
    clock->today = QDate(2024, 1, 31);
    const auto handler = makeHandler();
    // The start-up items go into January's file and the queue is left empty, which the next step
    // depends on.
    handler->processQueue();
    const QString january = monthFile("0_012024.stats");
    ASSERT_EQ(handler->getStatisticsFile(), QFileInfo(january).absoluteFilePath());

    // No pairs, no test of the month.
    clock->today = QDate(2024, 2, 1);
    handler->processQueue();
    EXPECT_EQ(handler->getStatisticsFile(), QFileInfo(january).absoluteFilePath());

    // The first pass with pairs writes them to the old month, then switches.
    handler->addToQueue(QStringLiteral("/Statistics/System/ProjectsOpened"), QVariant());
    handler->processQueue();
    const QString february = monthFile("0_022024.stats");
    EXPECT_EQ(xpathOf(january, QStringLiteral("string(/Statistics/System/ProjectsOpened/@count)")),
              QStringLiteral("1"));
    EXPECT_EQ(handler->getStatisticsFile(), QFileInfo(february).absoluteFilePath());
    // The switch creates the new file as a bare frame; nothing is carried over from January.
    EXPECT_EQ(xpathOf(february, QStringLiteral("count(/Statistics/*)")), QStringLiteral("0"));
    // Switching months queues the start-up items again. They wait for the next pass, which writes
    // them to February.
    EXPECT_EQ(handler->queuedCount(), 5);

    handler->processQueue();
    EXPECT_EQ(xpathOf(february, QStringLiteral("string(/Statistics/System/StartUp/@count)")), QStringLiteral("1"));
    // January stays at 1, so the finished month is no longer written to.
    EXPECT_EQ(xpathOf(january, QStringLiteral("string(/Statistics/System/StartUp/@count)")), QStringLiteral("1"));
}

TEST_F(StatisticsHandlerTest, KnownUserDeletesFilesNumberedZero)
{
    // Two of the names are month files numbered 0, one of them with a suffix. The others differ in
    // the number or in the extension and have to stay.
    for (const char *name : {"0_012024.stats", "0_022024_AB.stats", "5_012024.stats", "0_012024.xml"}) {
        writeStatsFile(QString::fromLatin1(name), "x");
    }
    // Without an identity nothing is deleted and the files are numbered 0.
    {
        // This handler also creates 0_032024.stats, which gives the second handler a third file
        // numbered 0 to delete.
        const auto handler = makeHandler();
        EXPECT_EQ(QFileInfo(handler->getStatisticsFile()).fileName(), QStringLiteral("0_032024.stats"));
        EXPECT_TRUE(QFileInfo::exists(statsFile(QStringLiteral("0_012024.stats"))));
    }
    // The identity is read by environment(), so it has to be set before the second handler is
    // made. It becomes the number in the file name.
    identity = QStringLiteral("12");
    const auto handler = makeHandler();
    EXPECT_EQ(QFileInfo(handler->getStatisticsFile()).fileName(), QStringLiteral("12_032024.stats"));
    QStringList left = QDir(statisticsPath).entryList(QDir::Files, QDir::Name);
    // The names are sorted as text, which puts "12_" before "5_".
    EXPECT_EQ(left, (QStringList{"0_012024.xml", "12_032024.stats", "5_012024.stats"}));
}

} // namespace kvt_statistics_StatisticsHandlerTest
