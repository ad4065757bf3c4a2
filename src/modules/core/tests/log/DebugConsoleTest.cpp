/*
 * Drives a DebugConsole with ordinary Qt logging calls and checks where the text ends up: in a log
 * file, on standard output or in an attached receiver object. A live console takes the output of
 * qDebug and its relatives, so each test creates one first and logs afterwards. Where a test reads
 * a file after an inner scope, that scope has destroyed the console, so the finished log is
 * compared. Log files lie in directories from makeTempDir, apart from the tests' own sources.
 */
#include "log/DebugConsole.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace kvt_log_DebugConsoleTest {

namespace {

// Returns a marker instead of empty bytes when the file cannot be opened, so a log that was not
// created fails differently from one that is empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Stands in for the text view: counts what reaches its append slot.
class Receiver : public QObject
{
    Q_OBJECT
public:
    // Texts in order of arrival, so a test can check the content and the number of deliveries at
    // once.
    QStringList received;
public slots:
    void append(const QString &text) { received << text; }
};

} // namespace

TEST(DebugConsoleTest, EachLevelGetsItsPrefixOneMessagePerLine)
{
    const QString log = kvtest::makeTempDir() + QStringLiteral("/Kelvane-debug.txt");
    {
        DebugConsole console(nullptr, log, false);
        // The stream puts quotes around a QString and a space after the 5, and Qt::endl ends the
        // message with a newline. The log must still hold one newline here, so a message that
        // brings its own gets no second one.
        qDebug() << QStringLiteral("quoted") << 5 << Qt::endl;
        qDebug().noquote() << "plain";
        qWarning("warn %d", 1);
        qCritical("crit");
        // The info level has no letter of its own and is logged with a question mark.
        qInfo("info");
        qDebug().noquote() << "Gr\u00fc\u00dfe";
    }
    // The log is UTF-8, so the two non-ASCII letters take two bytes each. The literal is split
    // before the final e because a hex escape takes in every hex digit that follows, and e is one.
    EXPECT_EQ(readAll(log), QByteArray("D: \"quoted\" 5 \n"
                                       "D: plain\n"
                                       "W: warn 1\n"
                                       "C: crit\n"
                                       "?: info\n"
                                       "D: Gr\xc3\xbc\xc3\x9f" "e\n"));
}

TEST(DebugConsoleTest, AppendsAcrossRunsAndDropsOversizedLogs)
{
    const QString dir = kvtest::makeTempDir();
    // The two cases sit on either side of the limit: a file of exactly kMaxLogSize is continued,
    // one byte more and the old content is dropped.
    struct Case
    {
        qint64 size;
        bool kept;
    } cases[] = {{DebugConsole::kMaxLogSize, true}, {DebugConsole::kMaxLogSize + 1, false}};
    for (const Case &c : cases) {
        const QString log = dir + QStringLiteral("/log-%1.txt").arg(c.size);
        {
            QFile f(log);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Resizing gives the file its length without writing the content piece by piece.
            ASSERT_TRUE(f.resize(c.size));
        }
        {
            DebugConsole console(nullptr, log, false);
            qDebug().noquote() << "next run";
        }
        // The minus one leaves out the terminating zero of the literal. The new line takes 12
        // bytes, so a dropped log ends at 12 and a kept one at its old size plus 12.
        const qint64 expected = (c.kept ? c.size : 0) + qint64(sizeof("D: next run\n") - 1);
        EXPECT_EQ(QFileInfo(log).size(), expected) << c.size;
    }
}

TEST(DebugConsoleTest, VerboseAddsSourceLineAndFunction)
{
    DebugConsole console(nullptr, QString(), false);
    const QMessageLogContext located("file.cpp", 42, "int main(int, char **)", "default");
    const QMessageLogContext unlocated;
    const QString multiLine = QStringLiteral("first line\n  second\tline\n");

    EXPECT_EQ(console.formatMessage(QtDebugMsg, located, multiLine), QStringLiteral("D: ") + multiLine);
    console.setVerbose(true);
    EXPECT_TRUE(console.isVerbose());
    // With a location, the verbose form folds line breaks, tabs and double spaces into single
    // spaces and ends in a carriage return and newline. Without one, the check below expects the
    // plain form with the text untouched, even though verbose is on.
    EXPECT_EQ(console.formatMessage(QtWarningMsg, located, multiLine),
              QStringLiteral("W: first line second line   ......   L: 42 F: int main(int, char **)\r\n"));
    EXPECT_EQ(console.formatMessage(QtDebugMsg, unlocated, multiLine), QStringLiteral("D: ") + multiLine);
}

TEST(DebugConsoleTest, MessagesCarryTheirSourceLocation)
{
    const QString log = kvtest::makeTempDir() + QStringLiteral("/verbose.txt");
    // Declared outside the inner scope because it is compared after the console is gone.
    int line = 0;
    {
        DebugConsole console(nullptr, log, false);
        console.setVerbose(true);
        // Holds the number of the line directly below, so the logging call must stay there;
        // anything put between the two breaks the check.
        line = __LINE__ + 1;
        qDebug().noquote() << "where";
    }
    const QByteArray text = readAll(log);
    // The spelling of the function signature depends on the compiler, so the prefix is matched up
    // to F: and the test name is looked for separately. Qt records locations in release builds
    // only if QT_MESSAGELOGCONTEXT is defined.
    EXPECT_TRUE(text.startsWith("D: where   ......   L: " + QByteArray::number(line) + " F: ")) << text.constData();
    EXPECT_TRUE(text.contains("MessagesCarryTheirSourceLocation")) << text.constData();
}

TEST(DebugConsoleTest, DebugModeEchoesBareMessagesToStandardOutput)
{
    const QString log = kvtest::makeTempDir() + QStringLiteral("/debug.txt");
    // Capturing starts before the console exists and ends after it is destroyed, so all that it
    // prints is compared. The echo carries no level prefix, while the file line does.
    testing::internal::CaptureStdout();
    {
        DebugConsole console(nullptr, log, true);
        qDebug().noquote() << "to both";
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "to both\n");
    EXPECT_EQ(readAll(log), QByteArray("D: to both\n"));
}

TEST(DebugConsoleTest, OutputWidgetAttachOnceDetachAndDestroy)
{
    DebugConsole console(nullptr, QString(), false);
    Receiver first;
    console.setOutputWidget(&first);
    console.setOutputWidget(&first); // never connected twice
    qDebug().noquote() << "one";
    // Comparing the whole list also catches a second delivery from the repeated attach above.
    EXPECT_EQ(first.received, QStringList{QStringLiteral("D: one")});

    console.setOutputWidget(nullptr);
    qDebug().noquote() << "two";
    EXPECT_EQ(first.received.size(), 1);
    EXPECT_EQ(console.outputWidget(), nullptr);

    {
        // Destroyed while still attached. The console must forget it by itself, since the message
        // that follows would otherwise go to a dead object.
        Receiver gone;
        console.setOutputWidget(&gone);
    }
    qDebug().noquote() << "after the view is gone";
    EXPECT_EQ(console.outputWidget(), nullptr);
}

TEST(DebugConsoleTest, UnopenableLogStillReachesTheView)
{
    // The parent directories do not exist, so the log cannot be opened; delivery to the view must
    // not depend on the file.
    DebugConsole console(nullptr, kvtest::makeTempDir() + QStringLiteral("/missing/dir/log.txt"), false);
    Receiver view;
    console.setOutputWidget(&view);
    qDebug().noquote() << "kept";
    EXPECT_EQ(view.received, QStringList{QStringLiteral("D: kept")});
}

TEST(DebugConsoleTest, FirstInstanceKeepsItsFile)
{
    const QString dir = kvtest::makeTempDir();
    auto first = DebugConsole::getInstance(dir + QStringLiteral("/first.txt"), nullptr, false);
    // An instance already exists, so this call returns it and its own path and debug flag have no
    // effect; the second file is not even created.
    auto second = DebugConsole::getInstance(dir + QStringLiteral("/second.txt"), nullptr, true);
    EXPECT_EQ(first, second);
    qDebug().noquote() << "singleton";
    // Both pointers are still held here, so the line must have reached the file without the
    // console being destroyed.
    EXPECT_EQ(readAll(dir + QStringLiteral("/first.txt")), QByteArray("D: singleton\n"));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/second.txt")));
}

} // namespace kvt_log_DebugConsoleTest

#include "DebugConsoleTest.moc"
