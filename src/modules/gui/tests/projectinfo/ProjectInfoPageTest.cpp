/*
 * Checks ProjectInfoPage through its static text helpers and through the widgets it builds. The
 * helpers are compared with a fixed table, while the lines about the machine are compared with
 * getconf, /proc/meminfo and df, each consulted only where it can be found or opened. Figures on
 * the page are display text, so they are parsed back into numbers before the comparison. The test
 * of the page without a project first clears the shared ProjectManager, because the page is
 * examined as its constructor leaves it.
 */
#include "projectinfo/ProjectInfoPage.h"

#include "ProjectManager.h"
#include "app/QuarvindApplication.h"
#include "config/ConfigFileHandler.h"
#include "platform/KillProcessHelper.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace kvt_projectinfo_ProjectInfoPageTest {

TEST(ProjectInfoPageTest, FiguresAreGroupedAndRemaindersDropped)
{
    // 6442450944 bytes divided by 1048576 gives 6144, shown as 6.144, and divided by 1073741824
    // gives 6. 1500000000000 bytes come to 1430511.47 MB and 1396.98 GB, so 1.396 proves that the
    // fraction is cut off and not rounded. 1048575 is one byte short of a megabyte and still reads
    // 0.
    const struct {
        qint64 bytes;
        const char *memory;
        const char *disk;
    } cases[] = {
        {6442450944LL, "6.144 MB", "6 GB"},
        {1500000000000LL, "1.430.511 MB", "1.396 GB"},
        {1048575, "0 MB", "0 GB"},
        {0, "0 MB", "0 GB"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ProjectInfoPage::freeMemoryText(c.bytes), QString::fromLatin1(c.memory)) << c.bytes;
        EXPECT_EQ(ProjectInfoPage::freeDiskText(c.bytes), QString::fromLatin1(c.disk)) << c.bytes;
    }
    EXPECT_EQ(ProjectInfoPage::scanTypesText(true, false), QStringLiteral("Rectlinear"));
    EXPECT_EQ(ProjectInfoPage::scanTypesText(false, true), QStringLiteral("Unordered"));
    EXPECT_EQ(ProjectInfoPage::scanTypesText(true, true), QStringLiteral("Mixed"));
    EXPECT_EQ(ProjectInfoPage::scanTypesText(false, false), QString());
}

namespace {

// Keeps the part before the first space and removes the dots: "1.430.511 MB" becomes 1430511. With
// the dots left in, toLongLong would fail and return 0.
qint64 grouped(const QString &text)
{
    return text.section(QLatin1Char(' '), 0, 0).remove(QLatin1Char('.')).toLongLong();
}

// Waits at most ten seconds and returns whatever standard output has arrived by then. A program
// that fails to start gives an empty string, which the callers' number conversions turn into 0.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST(ProjectInfoPageTest, SystemLinesAgreeWithTheSystemTools)
{
    ProjectInfoPage page;
    auto *cpus = page.findChild<QLabel *>(QStringLiteral("l_cpus"));
    auto *memory = page.findChild<QLabel *>(QStringLiteral("l_freemem"));
    auto *disk = page.findChild<QLabel *>(QStringLiteral("l_freeHDD"));
    ASSERT_TRUE(cpus && memory && disk);
    // The count stays 0 until refreshSystemLines() runs, so this check has to come before that
    // call.
    EXPECT_EQ(cpus->text(), QStringLiteral("0"));
    page.refreshSystemLines();

    const QString getconf = QStandardPaths::findExecutable(QStringLiteral("getconf"));
    if (!getconf.isEmpty()) {
        // The processors online in the machine, as Qt counts them: a run
        // pinned to fewer cores (nproc) does not change the figure.
        EXPECT_EQ(cpus->text().toInt(), run(getconf, {QStringLiteral("_NPROCESSORS_ONLN")}).trimmed().toInt());
    }

    // Available memory moves while the test runs: compare within 10 %.
    const qint64 mb = grouped(memory->text());
    // The two readings are taken at different moments. The fixed 16 MB keep the tolerance usable
    // when little memory is available and ten percent of it would be tiny.
    const qint64 expectedMb = getAvailablePhysicalMemory() / 1048576;
    EXPECT_GT(mb, 0);
    EXPECT_NEAR(double(mb), double(expectedMb), expectedMb * 0.1 + 16);
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : meminfo.readAll().split('\n')) {
            if (line.startsWith("MemAvailable:")) {
                // The label "MemAvailable:" is 13 characters long; after it come padding, the
                // number and the unit, so the first word of the trimmed rest is the number.
                const qint64 kb = line.mid(13).trimmed().split(' ').value(0).toLongLong();
                // A control-group limit can only lower the figure.
                EXPECT_LE(mb, kb / 1024 + kb / 10240 + 16);
            }
        }
    }

    const QString df = QStandardPaths::findExecutable(QStringLiteral("df"));
    if (!df.isEmpty()) {
        const QString folder = QuarvindApplication::currentDataPath();
        // df reports an error for a path that does not exist, so the folder is created first.
        QDir().mkpath(folder);
        const QStringList lines =
            run(df, {QStringLiteral("-B1"), QStringLiteral("--output=avail"), folder}).split(QLatin1Char('\n'));
        // The first output line is the column heading and the second holds the figure. value(1)
        // yields an empty string, and so 0, if there is no second line.
        const qint64 avail = lines.value(1).trimmed().toLongLong();
        const qint64 gb = grouped(disk->text());
        // Both sides are whole gigabytes, and a small write between the two readings can move one
        // of them across a boundary, hence the tolerance of one.
        EXPECT_NEAR(double(gb), double(avail / 1073741824), 1.0);
    }
}

TEST(ProjectInfoPageTest, WithoutProjectTheDockIsDisabledAndClosingStoresTheFlag)
{
    // The manager is shared by the whole process, so a project set by an earlier test could still
    // be there.
    ProjectManager::getInstance()->setQvpFile(nullptr);
    ProjectManager::getInstance()->setScanIndex(nullptr);
    ProjectInfoPage page;
    EXPECT_FALSE(page.isEnabled());
    EXPECT_FALSE(page.findChild<QLineEdit *>(QStringLiteral("le_name"))->isEnabled());
    EXPECT_TRUE(page.findChild<QLineEdit *>(QStringLiteral("le_project_name"))->isReadOnly());
    EXPECT_TRUE(page.findChild<QPlainTextEdit *>(QStringLiteral("pte_comments"))->isReadOnly());
    EXPECT_EQ(page.findChild<QLabel *>(QStringLiteral("l_projtype"))->text(), QString());
    EXPECT_EQ(page.findChild<QLabel *>(QStringLiteral("l_refl"))->text(), QStringLiteral("No"));
    EXPECT_EQ(page.windowTitle(), QStringLiteral("Project Information"));

    auto config = ConfigFileHandler::getInstance();
    // Stored as true first, and read back below with true as the default, so false can only come
    // from closing the page.
    config->setBool(QStringLiteral("showProjInfo"), true);
    page.show();
    page.close();
    EXPECT_FALSE(config->getBool(QStringLiteral("showProjInfo"), true));
}

} // namespace kvt_projectinfo_ProjectInfoPageTest
