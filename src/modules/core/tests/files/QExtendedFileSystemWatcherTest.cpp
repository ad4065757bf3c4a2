/*
 * Makes real changes in temporary folders and checks which add, delete and rename signals a folder
 * watcher emits and which listing it keeps as a snapshot. A table of scenarios feeds one
 * parameterised test, which compares the recorded signals with a fixed list and, where inotifywait
 * can be run, with signals worked out from that tool's output. Changes to a watched folder reach
 * the watcher through the Qt event loop, so those tests poll for a condition, while tests that
 * call a slot directly can check the result at once. The watcher must get its folder before the
 * change, because its snapshot is what the new listing is compared with.
 */
#include "files/QExtendedFileSystemWatcher.h"

#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace kvt_files_QExtendedFileSystemWatcherTest {

namespace {

// Runs the event loop until cond holds or ms have passed.
bool waitFor(const std::function<bool()> &cond, int ms = 5000)
{
    QTimer tick; // wakes the loop, so the bound is checked without events
    tick.start(5);
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        // The condition is tested before the time, so one that already holds returns true without
        // running the loop at all.
        if (t.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// ASSERT_TRUE returns from this helper alone: a failed open is recorded as a failure, but the
// caller goes on. The file is closed when f goes out of scope, so its single byte is on disk when
// the helper returns.
void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("x");
}

// Every signal of the watcher as a text: "add:a", "del:a", "ren:a>b".
struct Recorder {
    QStringList events;
    // The lambdas keep the address of this recorder and the connections have no context object, so
    // it must not be copied or moved while the watcher can still emit. The tests declare it after
    // the watcher.
    explicit Recorder(QExtendedFileSystemWatcher &w)
    {
        QObject::connect(&w, &QExtendedFileSystemWatcher::fileAdded,
                         [this](const QString &n) { events << QStringLiteral("add:") + n; });
        QObject::connect(&w, &QExtendedFileSystemWatcher::fileDeleted,
                         [this](const QString &n) { events << QStringLiteral("del:") + n; });
        QObject::connect(&w, &QExtendedFileSystemWatcher::fileRenamed,
                         [this](const QString &o, const QString &n) {
                             events << QStringLiteral("ren:%1>%2").arg(o, n);
                         });
    }
    // Sorting a copy lets a test compare events without depending on the order of signals that
    // belong to one notice.
    QStringList sorted() const
    {
        QStringList s = events;
        s.sort();
        return s;
    }
};

// What the watcher must report for a change from one set of visible names
// to another: one gone and one new is a rename, several of both nothing.
QStringList eventsForChange(const QSet<QString> &before, const QSet<QString> &after)
{
    // From {a, keep} to {keep, new}, added is {new} and deleted is {a}, which gives "ren:a>new".
    // From {a, b} to {c, d} both sets have two names, no pairing can be told, and the list stays
    // empty.
    const QSet<QString> added = after - before;
    const QSet<QString> deleted = before - after;
    QStringList out;
    if (!added.isEmpty() && !deleted.isEmpty()) {
        if (added.size() == 1 && deleted.size() == 1) {
            out << QStringLiteral("ren:%1>%2").arg(*deleted.cbegin(), *added.cbegin());
        }
    } else {
        for (const QString &n : added) {
            out << QStringLiteral("add:") + n;
        }
        for (const QString &n : deleted) {
            out << QStringLiteral("del:") + n;
        }
    }
    // A QSet has no fixed iteration order, so the list is sorted to compare equal with
    // Recorder::sorted().
    out.sort();
    return out;
}

// inotifywait -m on a folder: the kernel's own record of what changed there.
class InotifyRecord
{
public:
    // Returns with running set once the tool has said that its watches are in place, so a change
    // made after construction is in the record. Without the tool, or if it fails to start or to
    // report in time, running stays false and the caller has to ask ok().
    explicit InotifyRecord(const QString &dir)
    {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("inotifywait"));
        if (exe.isEmpty()) {
            return;
        }
        // inotifywait writes its status lines to standard error and the events to standard output;
        // merging them lets readUntil find both in one text.
        proc.setProcessChannelMode(QProcess::MergedChannels);
        proc.start(exe, {QStringLiteral("-m"), QStringLiteral("--format"), QStringLiteral("%e %f"),
                         QStringLiteral("-e"), QStringLiteral("create,delete,moved_from,moved_to"),
                         dir});
        running = proc.waitForStarted(5000) && readUntil(QStringLiteral("Watches established."));
    }
    ~InotifyRecord()
    {
        // With -m the tool runs until it is stopped, so it is ended here and waited for before the
        // QProcess member is destroyed.
        if (proc.state() != QProcess::NotRunning) {
            proc.terminate();
            proc.waitForFinished(5000);
        }
    }
    bool ok() const { return running; }

    // Adds to output and cuts nothing off, so a piece that was read earlier is found at once and
    // replay can later go over the whole record. Gives up after about five seconds or when the
    // process has ended.
    bool readUntil(const QString &piece)
    {
        QElapsedTimer t;
        t.start();
        while (!output.contains(piece)) {
            if (t.elapsed() > 5000 || proc.state() == QProcess::NotRunning) {
                return false;
            }
            proc.waitForReadyRead(50);
            output += QString::fromUtf8(proc.readAll());
        }
        return true;
    }

    // Replays the recorded events (up to the line `stop`) on the visible
    // names a folder started with.
    QSet<QString> replay(QSet<QString> names, const QString &stop) const
    {
        // Skips the status text before this line, and mid(1) below drops the line itself, which
        // leaves the event lines. The constructor has waited for this text, so it is present
        // whenever ok() is true.
        const int start = output.indexOf(QStringLiteral("Watches established."));
        const QStringList lines = output.mid(start).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &line : lines.mid(1)) {
            // The stop line is compared as a whole and not replayed, so the sentinel file does not
            // enter the resulting set.
            if (line == stop) {
                break;
            }
            // A new folder is recorded as "CREATE,ISDIR sub": kinds becomes "CREATE,ISDIR" and
            // name "sub". That is why the kinds are compared by their beginning. Cutting at the
            // first blank keeps a name with blanks in one piece.
            const int sp = line.indexOf(QLatin1Char(' '));
            const QString kinds = line.left(sp);
            const QString name = line.mid(sp + 1);
            // Hidden names are left out here as well, since the set being replayed holds visible
            // names.
            if (name.startsWith(QLatin1Char('.'))) {
                continue;
            }
            if (kinds.startsWith(QLatin1String("CREATE")) || kinds.startsWith(QLatin1String("MOVED_TO"))) {
                names.insert(name);
            } else if (kinds.startsWith(QLatin1String("DELETE"))
                       || kinds.startsWith(QLatin1String("MOVED_FROM"))) {
                names.remove(name);
            }
        }
        return names;
    }

private:
    QProcess proc;
    QString output;
    bool running = false;
};

// One row of the table: the files to create first, the change to make, and what the watcher must
// then report and list. listingAfter is compared with the snapshot as a list, so it has to be in
// the watcher's order, folders first, as in {"sub", "keep", "x"}.
struct Scenario {
    const char *name;
    QStringList initial; // hidden names start with "."
    std::function<void(const QDir &)> change;
    QStringList expected; // sorted
    QStringList listingAfter;
};

// The parameter is an index into scenarios(), not a Scenario.
class WatcherScenario : public ::testing::TestWithParam<int>
{
};

// The list is built on the first call and kept, so the reference that a test takes to a row stays
// valid.
const QList<Scenario> &scenarios()
{
    static const QList<Scenario> list = {
        {"rename",
         {"a.txt", "keep"},
         [](const QDir &d) { ASSERT_TRUE(QFile::rename(d.filePath("a.txt"), d.filePath("b.txt"))); },
         {"ren:a.txt>b.txt"},
         {"b.txt", "keep"}},
        {"two_adds",
         {"keep"},
         [](const QDir &d) {
             touch(d.filePath("x"));
             ASSERT_TRUE(d.mkdir("sub"));
         },
         {"add:sub", "add:x"},
         {"sub", "keep", "x"}},
        {"add_with_delete_is_rename",
         {"a", "keep"},
         [](const QDir &d) {
             // No event loop runs between the two steps, so the watcher meets them as one change
             // with one name gone and one new. That counts as a rename although the two files have
             // nothing to do with each other.
             touch(d.filePath("new"));
             ASSERT_TRUE(QFile::remove(d.filePath("a")));
         },
         {"ren:a>new"},
         {"keep", "new"}},
        {"two_renames_give_nothing",
         {"a", "b"},
         [](const QDir &d) {
             ASSERT_TRUE(QFile::rename(d.filePath("a"), d.filePath("c")));
             ASSERT_TRUE(QFile::rename(d.filePath("b"), d.filePath("d")));
         },
         {},
         {"c", "d"}},
        {"hidden_entries_take_no_part",
         {"a", ".old"},
         [](const QDir &d) {
             touch(d.filePath(".new"));
             ASSERT_TRUE(QFile::remove(d.filePath(".old")));
             ASSERT_TRUE(d.mkdir(".git"));
         },
         {},
         {"a"}},
        {"deletes",
         {"a", "b", "c"},
         [](const QDir &d) {
             ASSERT_TRUE(QFile::remove(d.filePath("a")));
             ASSERT_TRUE(QFile::remove(d.filePath("c")));
         },
         {"del:a", "del:c"},
         {"b"}},
    };
    return list;
}

// The initial files exist before the folder is watched, so they are part of the snapshot and give
// no events.
TEST_P(WatcherScenario, NamesTheChangeLikeTheKernelRecord)
{
    const Scenario &s = scenarios().at(GetParam());
    SCOPED_TRACE(s.name);
    const QDir dir(kvtest::makeTempDir(QStringLiteral("watch")));
    QSet<QString> visibleBefore;
    for (const QString &n : s.initial) {
        touch(dir.filePath(n));
        if (!n.startsWith(QLatin1Char('.'))) {
            visibleBefore.insert(n);
        }
    }

    QExtendedFileSystemWatcher w;
    Recorder rec(w);
    w.addWatchDir(dir.path());
    ASSERT_EQ(QSet<QString>(w.snapshot(dir.path()).cbegin(), w.snapshot(dir.path()).cend()),
              visibleBefore);
    // Started after the initial files and before the change, so the record holds the change and
    // the sentinel but not the set-up.
    InotifyRecord kernel(dir.path());

    s.change(dir);
    // The notice is handled once the snapshot shows the new listing; a
    // change of hidden entries leaves it as it was, so a visible sentinel
    // created afterwards marks the end: its notice comes after the others.
    ASSERT_TRUE(waitFor([&] { return w.snapshot(dir.path()) == s.listingAfter; }));
    const QString sentinel = QStringLiteral("zz_end");
    touch(dir.filePath(sentinel));
    ASSERT_TRUE(waitFor([&] { return rec.events.contains(QStringLiteral("add:") + sentinel); }));
    QStringList got = rec.sorted();
    got.removeAll(QStringLiteral("add:") + sentinel);

    EXPECT_EQ(got, s.expected);

    // The comparison with the fixed list has already run by now, so a machine without the tool
    // still checks that much before the test is marked as skipped.
    if (!kernel.ok()) {
        GTEST_SKIP() << "inotifywait not available; compared with the expected events only";
    }
    // The tool runs in its own process and may lag behind the watcher's signal. The record is
    // complete once the sentinel's line has been read.
    ASSERT_TRUE(kernel.readUntil(QStringLiteral("CREATE ") + sentinel));
    const QSet<QString> after = kernel.replay(visibleBefore, QStringLiteral("CREATE ") + sentinel);
    EXPECT_EQ(after, QSet<QString>(s.listingAfter.cbegin(), s.listingAfter.cend()));
    // For two_adds the replay turns {keep} into {keep, sub, x}, from which eventsForChange gives
    // "add:sub" and "add:x".
    EXPECT_EQ(got, eventsForChange(visibleBefore, after));
}

// Range(0, 6) yields the indexes 0 to 5, one for each row of the table. The upper bound must grow
// with the table, or a new row is not run. The row names become parts of test names, so they must
// be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, WatcherScenario, ::testing::Range(0, 6),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(scenarios().at(info.param).name);
                         });

// The entries are created out of order, so the expected list also shows sorting by name within the
// folders and within the files.
TEST(QExtendedFileSystemWatcher, ListingPutsFoldersFirstAndLeavesHiddenOut)
{
    const QDir dir(kvtest::makeTempDir(QStringLiteral("watch")));
    touch(dir.filePath("b.txt"));
    touch(dir.filePath("A.txt"));
    touch(dir.filePath(".hidden"));
    dir.mkdir("zdir");
    dir.mkdir("adir");
    dir.mkdir(".hdir");
    // The target "gone" does not exist, and such a link is expected to be missing from the
    // listing.
    QFile::link(dir.filePath("gone"), dir.filePath("dangling"));
    EXPECT_EQ(QExtendedFileSystemWatcher::listEntries(dir.path()),
              QStringList({"adir", "zdir", "A.txt", "b.txt"}));
}

TEST(QExtendedFileSystemWatcher, DeletedFolderReportsEveryFormerEntry)
{
    const QString path = kvtest::makeTempDir(QStringLiteral("watch"));
    const QDir dir(path);
    touch(dir.filePath("a"));
    touch(dir.filePath("b"));
    QExtendedFileSystemWatcher w;
    Recorder rec(w);
    w.addWatchDir(path);
    // The files and the folder itself are gone before the event loop runs again, so the new
    // listing is empty and both old names count as deleted.
    ASSERT_TRUE(QDir(path).removeRecursively());
    ASSERT_TRUE(waitFor([&] { return rec.events.size() >= 2; }));
    EXPECT_EQ(rec.sorted(), QStringList({"del:a", "del:b"}));
    EXPECT_TRUE(w.snapshot(path).isEmpty());
}

TEST(QExtendedFileSystemWatcher, NoticeWithoutSnapshotReportsEveryEntryAsAdded)
{
    const QDir dir(kvtest::makeTempDir(QStringLiteral("watch")));
    touch(dir.filePath("a"));
    touch(dir.filePath(".h"));
    QExtendedFileSystemWatcher w;
    Recorder rec(w);
    // The slot is called directly for a folder that was not added. A missing snapshot acts like an
    // empty one, so "a" counts as new, and the call stores the listing it has just read.
    w.directoryUpdated(dir.path());
    EXPECT_EQ(rec.sorted(), QStringList({"add:a"}));
    EXPECT_EQ(w.snapshot(dir.path()), QStringList({"a"}));
}

TEST(QExtendedFileSystemWatcher, WatchedFileGetsNoSnapshotAndNoEvents)
{
    const QDir dir(kvtest::makeTempDir(QStringLiteral("watch")));
    const QString file = dir.filePath("f");
    touch(file);
    QExtendedFileSystemWatcher w;
    Recorder rec(w);
    w.addWatchDir(file);
    EXPECT_TRUE(w.snapshot(file).isEmpty());
    // Called directly, so an event would be in the recorder by the next line without any waiting.
    w.fileUpdated(file);
    EXPECT_TRUE(rec.events.isEmpty());
}

TEST(QExtendedFileSystemWatcher, ClearStopsNoticesAndReaddingTakesAFreshSnapshot)
{
    const QString path = kvtest::makeTempDir(QStringLiteral("watch"));
    const QDir dir(path);
    touch(dir.filePath("a"));
    QExtendedFileSystemWatcher w;
    Recorder rec(w);
    w.addWatchDir(path);
    w.clearWatchDirs();
    EXPECT_EQ(w.snapshot(path), QStringList({"a"})); // snapshots stay

    touch(dir.filePath("unseen")); // not watched: no notice, no event
    // Adding the folder again has to replace the kept snapshot {a}. With the old one, the next
    // notice would find both "unseen" and "seen" new and report two events instead of one.
    w.addWatchDir(path);
    EXPECT_EQ(w.snapshot(path), QStringList({"a", "unseen"}));
    touch(dir.filePath("seen"));
    ASSERT_TRUE(waitFor([&] { return !rec.events.isEmpty(); }));
    EXPECT_EQ(rec.events, QStringList({"add:seen"}));
}

} // namespace

} // namespace kvt_files_QExtendedFileSystemWatcherTest
