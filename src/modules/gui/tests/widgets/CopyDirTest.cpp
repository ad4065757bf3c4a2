/*
 * Exercises a threaded folder worker on real folder trees: it runs the worker in copy, remove or
 * count mode and compares the outcome with the disk and with what the external tools find and diff
 * report. A test gives a CopyDir its sources and target, may attach a Progress recorder before the
 * start, and calls runToEnd, which waits for the thread and then delivers the queued signals.
 * Recorded values mean nothing before that delivery. Tree supplies the usual input, whose five
 * visible files come to 1024 bytes. The last tests watch the progress window, which belongs to a
 * shared message service.
 */
#include "widgets/CopyDir.h"

#include "LogCapture.h"
#include "TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include "messages/MessageDialog.h"
#include "messages/StandardMessages.h"
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace kvt_widgets_CopyDirTest {

namespace {

// Creates missing parent folders first, because QFile::open does not. WriteOnly truncates an
// existing file, which the overwrite test relies on to change a source file. ASSERT_TRUE needs a
// function returning void, and a failure leaves just this helper: the calling test runs on with
// the failure recorded.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

// A file that cannot be opened gives the same empty array as an empty file, so a test that expects
// a file to be absent has to ask QFileInfo::exists instead.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What the thread reported through its two signals, delivered queued as the
// program's callers receive them.
struct Progress {
    QList<int> maxima;
    QList<int> values;
    // Must be constructed before the thread starts, or early values are lost. The lambdas keep the
    // address of this object, so it has to stay in place until the queued events have been
    // delivered. With qApp as context they run in the application's thread, so the lists need no
    // lock.
    explicit Progress(CopyDir &c)
    {
        QObject::connect(&c, &CopyDir::maximumChanged, qApp, [this](int m) { maxima << m; },
                         Qt::QueuedConnection);
        QObject::connect(&c, &CopyDir::valueChanged, qApp, [this](int v) { values << v; },
                         Qt::QueuedConnection);
    }
};

// Mode 0 copies, 1 removes and 2 counts. While wait() blocks, this thread runs no event loop, so
// queued signals pile up and arrive together in processEvents; without that call the recorded
// lists would still be empty. A timeout after 30 seconds fails the test but returns just from this
// helper.
void runToEnd(CopyDir &c, int mode)
{
    c.start(mode);
    ASSERT_TRUE(c.wait(30000));
    QCoreApplication::processEvents(); // the queued signals
}

// A tree with visible, hidden, nested and empty folders, a link to a folder
// outside it and a link to a file inside it.
struct Tree {
    // Members are initialised in the order they are declared, so root has to stay ahead of src and
    // outside, which are built from it. The folder outside is a sibling of src, so it is reached
    // from the source through the link alone.
    QString root = kvtest::makeTempDir(QStringLiteral("copy"));
    QString src = root + QStringLiteral("/scans");
    QString outside = root + QStringLiteral("/outside");
    Tree()
    {
        writeFile(src + "/a.txt", "alpha");
        writeFile(src + "/B/b1.bin", QByteArray(1000, 'b'));
        writeFile(src + "/B/C/c.txt", "charlie");
        writeFile(src + "/B/.hidden_in_b", "h");
        writeFile(src + "/.hidden", "hidden");
        writeFile(src + "/.hdir/x.txt", "in hidden folder");
        QDir().mkpath(src + "/empty");
        QDir().mkpath(src + "/nested/empty2");
        writeFile(outside + "/o.txt", "outside");
        QFile::link(outside, src + "/linked");
        QFile::link(src + "/a.txt", src + "/B/a_link.txt");
    }
};

// Files and bytes of the visible files below a folder as find sees them,
// following links.
bool findCounts(const QString &dir, int &files, qint64 &bytes)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("find"), {QStringLiteral("-L"), QStringLiteral("."), QStringLiteral("-type"),
                                     QStringLiteral("f"), QStringLiteral("-not"), QStringLiteral("-path"),
                                     QStringLiteral("*/.*"), QStringLiteral("-printf"), QStringLiteral("%s\\n")});
    if (!p.waitForFinished(10000)) {
        return false;
    }
    files = 0;
    bytes = 0;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty()) {
            ++files;
            bytes += line.toLongLong();
        }
    }
    return true;
}

TEST(CopyDir, CopiesTheVisibleTreeAsFindAndDiffSeeIt)
{
    Tree t;
    const QString dst = t.root + "/copy";
    CopyDir c;
    c.addDir(t.src);
    c.addDir(t.src); // listed once
    EXPECT_EQ(c.getDirs().size(), 1);
    c.setTarget(dst);
    Progress progress(c);
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    runToEnd(c, 0);

    EXPECT_EQ(c.getErrorCode(), 0);
    int files = 0;
    qint64 bytes = 0;
    // Links count with the size of what they point to: a.txt 5, b1.bin 1000, c.txt 7, a_link.txt 5
    // and linked/o.txt 7 make 1024 bytes.
    ASSERT_TRUE(findCounts(t.src, files, bytes));
    EXPECT_EQ(c.getFileCount(), files);
    EXPECT_EQ(c.getByteCount(), bytes);
    EXPECT_EQ(files, 5); // a.txt, b1.bin, c.txt, a_link.txt, linked/o.txt; nothing hidden
    EXPECT_EQ(c.getCount(), files);
    EXPECT_EQ(progress.maxima, QList<int>({files}));
    ASSERT_FALSE(progress.values.isEmpty());
    EXPECT_EQ(progress.values.first(), 0);
    EXPECT_EQ(progress.values.last(), files);
    EXPECT_TRUE(log.contains(QStringLiteral("Number of Files to Copy: %1 Bytes: %2").arg(files).arg(bytes)))
        << log.text().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Copy Dir Code 0")));

    QProcess diff;
    // With -x '.*' diff passes over hidden names on both sides, so their absence from the copy is
    // no difference; that is why the hidden entries are checked separately below. Exit code 0
    // means equal contents and no entry present on one side alone, empty folders included.
    diff.start(QStringLiteral("diff"), {QStringLiteral("-r"), QStringLiteral("-x"), QStringLiteral(".*"), t.src, dst});
    ASSERT_TRUE(diff.waitForFinished(10000));
    EXPECT_EQ(diff.exitCode(), 0) << diff.readAllStandardOutput().toStdString();
    EXPECT_TRUE(QFileInfo(dst + "/empty").isDir());
    EXPECT_TRUE(QFileInfo(dst + "/nested/empty2").isDir());
    EXPECT_FALSE(QFileInfo::exists(dst + "/.hidden"));
    EXPECT_FALSE(QFileInfo::exists(dst + "/.hdir"));
    EXPECT_FALSE(QFileInfo::exists(dst + "/B/.hidden_in_b"));
    EXPECT_FALSE(QFileInfo(dst + "/linked").isSymLink()); // links are copied as what they show
}

TEST(CopyDir, EmptyFolderAndSingleFileProgress)
{
    const QString root = kvtest::makeTempDir(QStringLiteral("copy"));
    QDir().mkpath(root + "/empty/sub/deeper");
    writeFile(root + "/one/f.txt", "f");
    // With no file to copy the maximum is still 1 and the value stays 0: a QProgressBar whose
    // minimum and maximum are both 0 would show the endless busy state. The contents of the source
    // land directly in the target, so sub/deeper appears below out_empty without a folder named
    // empty in between.
    const struct {
        const char *source;
        int maximum;
        int lastValue;
    } cases[] = {{"empty", 1, 0}, {"one", 1, 1}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.source);
        CopyDir c;
        c.addDir(root + "/" + k.source);
        c.setTarget(root + "/out_" + k.source);
        Progress progress(c);
        runToEnd(c, 0);
        EXPECT_EQ(c.getErrorCode(), 0);
        EXPECT_EQ(progress.maxima, QList<int>({k.maximum}));
        EXPECT_EQ(progress.values.last(), k.lastValue);
    }
    EXPECT_TRUE(QFileInfo(root + "/out_empty/sub/deeper").isDir());
    EXPECT_EQ(readFile(root + "/out_one/f.txt"), QByteArray("f"));
}

// A target in the source (or the source itself, or inside it through a
// link) would copy the copy again: refused with code 1, nothing written. A
// sibling whose name merely begins with the source's is copied.
TEST(CopyDir, TargetInsideTheSourceIsRefused)
{
    Tree t;
    QFile::link(t.src, t.root + "/alias");
    // The cases share one tree, so a refused case that wrote something would show in the checks
    // after the loop. An empty target marks the last case, where a single file is the source and
    // the target reaches the same file through the alias link.
    const struct {
        const char *name;
        QString target;
        bool refused;
    } cases[] = {
        {"inside", t.src + "/B/out", true},
        {"the source itself", t.src, true},
        {"through a link", t.root + "/alias/new/out", true},
        {"through a link, trailing slash", t.root + "/alias/", true},
        {"sibling scans2", t.root + "/scans2", false},
        {"file onto itself", QString(), true},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        CopyDir c;
        if (k.target.isEmpty()) {
            c.addDir(t.src + "/a.txt");
            c.setTarget(t.root + "/alias/a.txt");
        } else {
            c.addDir(t.src);
            c.setTarget(k.target);
        }
        Progress progress(c);
        runToEnd(c, 0);
        EXPECT_EQ(c.getErrorCode(), k.refused ? 1 : 0);
        // A refused run still reports one maximum and the starting value 0, but no progress beyond
        // it.
        if (k.refused) {
            EXPECT_EQ(progress.values, QList<int>({0}));
            EXPECT_EQ(progress.maxima.size(), 1);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(t.src + "/B/out"));
    // alias points to the source, so a folder created as alias/new would turn up here as new
    // inside the source.
    EXPECT_FALSE(QFileInfo::exists(t.src + "/new"));
    EXPECT_EQ(readFile(t.src + "/a.txt"), QByteArray("alpha"));
    EXPECT_EQ(readFile(t.root + "/scans2/B/C/c.txt"), QByteArray("charlie"));
}

TEST(CopyDir, ExistingFilesFailWithoutOverwriteAndAreReplacedWithIt)
{
    Tree t;
    const QString dst = t.root + "/copy";
    {
        CopyDir first;
        first.addDir(t.src);
        first.setTarget(dst);
        runToEnd(first, 0);
        ASSERT_EQ(first.getErrorCode(), 0);
    }
    // The new text has the same length as "charlie", so the later checks compare contents; a size
    // would not tell the old file from the new one.
    writeFile(t.src + "/B/C/c.txt", "changed");

    {
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        CopyDir again;
        again.addDir(t.src);
        again.addDir(t.outside); // after the failing source: not handled
        again.setTarget(dst);
        runToEnd(again, 0);
        EXPECT_EQ(again.getErrorCode(), 1);
        EXPECT_TRUE(log.contains(QStringLiteral("Failed to copy \"%1\"").arg(t.src))) << log.text().toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("Copy Failed:")));
        // The failure names a.txt at the top of the target, and the changed c.txt further down
        // keeps its old text. One existing file is enough to end the run.
        EXPECT_TRUE(log.contains(QStringLiteral("To : \"%1/a.txt\"").arg(dst)));
        EXPECT_FALSE(QFileInfo::exists(dst + "/o.txt"));
        EXPECT_EQ(readFile(dst + "/B/C/c.txt"), QByteArray("charlie"));
    }
    {
        CopyDir overwrite;
        overwrite.addDir(t.src);
        overwrite.setTarget(dst);
        overwrite.setOverwrite(true);
        runToEnd(overwrite, 0);
        EXPECT_EQ(overwrite.getErrorCode(), 0);
        EXPECT_EQ(readFile(dst + "/B/C/c.txt"), QByteArray("changed"));
    }
}

TEST(CopyDir, RemovesContentsOrFoldersAndNeverFollowsLinks)
{
    // The run destroys its input, so both passes need a fresh Tree.
    for (bool removeFolders : {false, true}) {
        SCOPED_TRACE(removeFolders);
        Tree t;
        const QString second = t.root + "/second";
        writeFile(second + "/s.txt", "s");
        CopyDir c;
        c.addDir(t.src);
        c.addDir(second);
        c.setRemoveFolders(removeFolders);
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        runToEnd(c, 1);
        EXPECT_EQ(c.getErrorCode(), 0);
        // Six is the five files that count mode reports for the tree plus s.txt from the second
        // folder.
        EXPECT_TRUE(log.contains(QStringLiteral("Number of Files to Remove: 6 Bytes:")));
        EXPECT_TRUE(log.contains(QStringLiteral("Remove Dir Code 0")));
        EXPECT_EQ(QFileInfo(t.src).isDir(), !removeFolders);
        EXPECT_EQ(QFileInfo(second).isDir(), !removeFolders);
        EXPECT_FALSE(QFileInfo::exists(t.src + "/a.txt"));
        EXPECT_FALSE(QFileInfo::exists(t.src + "/B"));
        // isSymLink looks at the entry itself, whereas exists() would look at the folder behind
        // the link.
        EXPECT_FALSE(QFileInfo(t.src + "/linked").isSymLink());
        EXPECT_FALSE(QFileInfo::exists(second + "/s.txt"));
        // The folder the link pointed to is untouched.
        EXPECT_EQ(readFile(t.outside + "/o.txt"), QByteArray("outside"));
    }
}

TEST(CopyDir, CountModeOnlyCounts)
{
    Tree t;
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    CopyDir c;
    c.addDir(t.src);
    // A target is set although counting needs none, so that the check below can show that this
    // mode does not create it.
    c.setTarget(t.root + "/never");
    runToEnd(c, 2);
    EXPECT_EQ(c.getErrorCode(), 0);
    EXPECT_EQ(c.getFileCount(), 5);
    EXPECT_TRUE(log.contains(QStringLiteral("FileCount: 5 %1").arg(c.getByteCount())));
    EXPECT_TRUE(log.contains(QStringLiteral("CountBytes Dir Code 0")));
    EXPECT_FALSE(QFileInfo::exists(t.root + "/never"));
    EXPECT_TRUE(QFileInfo::exists(t.src + "/a.txt"));
}

// A link back to a folder being walked is not followed: the walk ends, and
// counts agree with find, which skips such loops too.
TEST(CopyDir, LinkLoopsEndTheWalk)
{
    Tree t;
    QFile::link(t.src, t.src + "/B/C/up");
    QFile::link(t.src + "/B", t.src + "/B/C/upB");
    CopyDir c;
    c.addDir(t.src);
    c.setTarget(t.root + "/copy");
    runToEnd(c, 0);
    EXPECT_EQ(c.getErrorCode(), 0);
    int files = 0;
    qint64 bytes = 0;
    // The two loop links add nothing to either count, and find's complaint about them goes to its
    // error output, which findCounts does not read.
    ASSERT_TRUE(findCounts(t.src, files, bytes));
    EXPECT_EQ(c.getFileCount(), files);
    EXPECT_EQ(c.getCount(), files);
    EXPECT_TRUE(QFileInfo(t.root + "/copy/B/C/c.txt").isFile());
}

// The message service's window while it shows the progress of a copy.
QList<QWidget *> progressWindows()
{
    QList<QWidget *> found;
    const auto dialog = StandardMessages::getInstance()->getDialog();
    if (dialog->isVisible() && dialog->windowTitle() == QStringLiteral("Copy files")) {
        found << dialog.get();
    }
    return found;
}

// With a parent the thread shows its progress window, and every end of a
// run closes it, the run with nothing listed included.
TEST(CopyDir, ProgressWindowClosesAtEveryEndOfARun)
{
    Tree t;
    // Has to be declared before the CopyDir objects that take it as parent. They are then
    // destroyed first and detach themselves; in the other order the owner would delete objects
    // that live on the stack.
    QObject owner;
    for (bool withDirs : {false, true}) {
        SCOPED_TRACE(withDirs);
        CopyDir c(&owner);
        ASSERT_EQ(progressWindows().size(), 1);
        if (withDirs) {
            c.addDir(t.src);
            c.setTarget(t.root + "/copy");
        }
        runToEnd(c, 0);
        EXPECT_TRUE(progressWindows().isEmpty());
    }
    CopyDir never(&owner); // destroyed without a run: closes as well
}

// The bar of the window counts the files against the counted maximum, and
// a later window of the service is no longer driven by a finished copy.
TEST(CopyDir, ProgressBarCountsTheFiles)
{
    Tree t;
    QObject owner;
    // The bar belongs to the service's dialog and outlives this test, so its range is put back to
    // 0..0 at the end.
    QProgressBar *bar = StandardMessages::getInstance()->getDialog()->ui.progress1;
    {
        CopyDir c(&owner);
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), 0); // busy until counted
        EXPECT_TRUE(bar->format().isEmpty());
        c.addDir(t.src);
        c.setTarget(t.root + "/copy");
        int seenMaximum = -1;
        int seenValue = -1;
        // Queued to qApp, so the widget is read in the application's thread and not from the
        // copying one. The last delivery leaves the final state in both variables.
        QObject::connect(&c, &CopyDir::valueChanged, qApp, [&] {
            seenMaximum = bar->maximum();
            seenValue = bar->value();
        }, Qt::QueuedConnection);
        c.start(0);
        ASSERT_TRUE(c.wait(30000));
        QCoreApplication::processEvents();
        EXPECT_EQ(seenMaximum, 5);
        EXPECT_EQ(seenValue, 5);
        // Sets a state that a later user of the window might have, then emits by hand. If the
        // finished copy were still connected to the bar, its value would become 7 instead of
        // staying at 2.
        bar->setRange(0, 10);
        bar->setValue(2);
        emit c.valueChanged(7);
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->value(), 2);
        bar->setRange(0, 0);
    }
}

} // namespace

} // namespace kvt_widgets_CopyDirTest
