#include "files/AtomicFile.h"

#include "files/XmlFiles.h"

#include "FileFaults.h"
#include "TestEnv.h"

#include <QDataStream>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kvt_files_AtomicFileTest {

namespace {

void writeRaw(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(data), data.size());
}

} // namespace

TEST(AtomicFileTest, ReplacesContentKeepsPermissionsLeavesNoTemporaryFile)
{
    const QString dir = kvtest::makeTempDir();
    const QString path = dir + "/data.bin";
    writeRaw(path, "old content that is longer than the new one");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);

    QString error;
    ASSERT_TRUE(AtomicFile::writeFile(path, "new", &error)) << error.toStdString();

    EXPECT_EQ(kvtest::readAll(path), QByteArray("new"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(kvtest::entriesOf(dir), QStringList{"data.bin"});
}

TEST(AtomicFileTest, StreamedBlocksThroughDeviceReachTarget)
{
    const QString dir = kvtest::makeTempDir();
    const QString path = dir + "/new.txt";
    AtomicFile out(path);
    ASSERT_TRUE(out.open());
    EXPECT_FALSE(QFileInfo::exists(path)) << "target appears only at commit";
    ASSERT_TRUE(out.write("a,"));
    out.device().write("b");
    ASSERT_TRUE(out.commit()) << out.errorString().toStdString();
    EXPECT_EQ(kvtest::readAll(path), QByteArray("a,b"));
    EXPECT_EQ(kvtest::entriesOf(dir), QStringList{"new.txt"});
}

TEST(AtomicFileTest, UncommittedWriterLeavesTargetAndRemovesTemporaryFile)
{
    const QString dir = kvtest::makeTempDir();
    const QString path = dir + "/keep.txt";
    writeRaw(path, "keep");
    {
        AtomicFile out(path);
        ASSERT_TRUE(out.open());
        ASSERT_TRUE(out.write("half written"));
        EXPECT_TRUE(QFileInfo::exists(out.tempPath()));
    }
    EXPECT_EQ(kvtest::readAll(path), QByteArray("keep"));
    EXPECT_EQ(kvtest::entriesOf(dir), QStringList{"keep.txt"});
}

TEST(AtomicFileTest, FullDiskLeavesOldFileWhole)
{
    // Durable or not (swap files skip the sync), a failed write keeps the
    // old file and leaves no temporary file; a good one replaces it.
    for (const bool durable : {true, false}) {
        SCOPED_TRACE(durable ? "durable" : "not durable");
        const QString dir = kvtest::makeTempDir();
        const QString path = dir + "/doc.txt";
        writeRaw(path, "previous version");
        const QByteArray big(64 * 1024, 'x');

        QString error;
        bool ok = true;
        {
            kvtest::FileSizeLimit limit(4096);
            ok = AtomicFile::writeFile(path, big.constData(), big.size(), durable, &error);
        }
        EXPECT_FALSE(ok);
        // The message names the system's reason, not Qt's "Unknown error".
        EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << error.toStdString();
        EXPECT_EQ(kvtest::readAll(path), QByteArray("previous version"));
        EXPECT_EQ(kvtest::entriesOf(dir), QStringList{"doc.txt"});

        ASSERT_TRUE(AtomicFile::writeFile(path, big.constData(), big.size(), durable, &error)) << error.toStdString();
        EXPECT_EQ(kvtest::readAll(path), big);
        EXPECT_EQ(kvtest::entriesOf(dir), QStringList{"doc.txt"});
    }
}

// Small writes through the device sit in Qt's write buffer; a disk that
// takes only part of the buffer must still fail the commit.
TEST(AtomicFileTest, FullDiskThroughBufferedStreamFails)
{
    const QString dir = kvtest::makeTempDir();
    const QString path = dir + "/doc.bin";
    writeRaw(path, "previous version");

    bool ok = true;
    {
        kvtest::FileSizeLimit limit(10000);
        AtomicFile out(path);
        ASSERT_TRUE(out.open());
        QDataStream stream(&out.device());
        for (int i = 0; i < 5000; ++i) {
            stream << qint32(i);
        }
        ok = out.commit();
        EXPECT_TRUE(out.errorString().contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
            << out.errorString().toStdString();
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(kvtest::readAll(path), QByteArray("previous version"));
    EXPECT_EQ(kvtest::entriesOf(dir), QStringList{"doc.bin"});
}

TEST(AtomicFileTest, UnwritableTargetsFailWithoutSideEffects)
{
    const QString dir = kvtest::makeTempDir();
    QString error;
    EXPECT_FALSE(AtomicFile::writeFile(dir + "/missing/sub/file.txt", "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(AtomicFile::writeFile(dir, "x", &error)) << "a folder is never replaced";
    EXPECT_TRUE(QFileInfo(dir).isDir());
    EXPECT_TRUE(kvtest::entriesOf(dir).isEmpty());
}

TEST(AtomicFileTest, CommitNewCreatesButNeverReplaces)
{
    const QString dir = kvtest::makeTempDir();
    {
        AtomicFile out(dir + "/fresh.txt");
        ASSERT_TRUE(out.open());
        ASSERT_TRUE(out.write("fresh"));
        ASSERT_TRUE(out.commitNew()) << out.errorString().toStdString();
    }
    EXPECT_EQ(kvtest::readAll(dir + "/fresh.txt"), QByteArray("fresh"));

    // A file, a folder and a dangling link already at the target all stay.
    writeRaw(dir + "/file.txt", "existing");
    ASSERT_TRUE(QDir().mkdir(dir + "/folder"));
    ASSERT_TRUE(QFile::link(dir + "/nowhere", dir + "/link"));
    for (const char *name : {"/fresh.txt", "/file.txt", "/folder", "/link"}) {
        AtomicFile out(dir + name);
        ASSERT_TRUE(out.open() || QFileInfo(dir + name).isDir()) << name;
        out.write("new");
        EXPECT_FALSE(out.commitNew()) << name;
        EXPECT_FALSE(out.errorString().isEmpty()) << name;
    }
    EXPECT_EQ(kvtest::readAll(dir + "/fresh.txt"), QByteArray("fresh"));
    EXPECT_EQ(kvtest::readAll(dir + "/file.txt"), QByteArray("existing"));
    EXPECT_TRUE(QFileInfo(dir + "/folder").isDir());
    EXPECT_TRUE(QFileInfo(dir + "/link").isSymLink());
    EXPECT_EQ(QFileInfo(dir + "/link").symLinkTarget(), dir + "/nowhere");
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"file.txt", "folder", "fresh.txt", "link"}));
}

// Temporary files of the target's naming beside it: those a writer that is
// gone left (killed on its sync or rename) are taken back, the one a live
// writer holds stays and still completes, and other names, a link of the
// name and another target's files stay. A save through the XML writer
// takes them back too.
TEST(AtomicFileTest, TemporaryFilesOfAGoneWriterAreTakenBackNotALiveOnes)
{
    const QString dir = kvtest::makeTempDir("stale");
    const QString target = dir + "/Standard_Top.kvo";
    writeRaw(target, "old");
    const QString uuid = "{0f8fad5b-d9cb-469f-a165-70867728950e}";
    const QStringList gone = {".Standard_Top.kvo.0123456789ab.tmp", "Standard_Top" + uuid + ".tmp"};
    const QStringList others = {"notes.tmp", ".Standard_Top.kvo.xyz.tmp", "Other" + uuid + ".tmp",
                                ".Other.kvo.0123456789ab.tmp", "Standard_Top.kvo"};
    for (const QString &name : gone + others) {
        if (name != "Standard_Top.kvo") {
            writeRaw(dir + "/" + name, "left");
        }
    }
    ASSERT_TRUE(QFile::link(dir + "/notes.tmp", dir + "/.Standard_Top.kvo.ba9876543210.tmp"));
    for (const bool throughSave : {false, true}) {
        SCOPED_TRACE(throughSave ? "a save" : "a cleaner");
        for (const QString &name : gone) {
            writeRaw(dir + "/" + name, "left");
        }
        AtomicFile live(target);
        ASSERT_TRUE(live.open());
        ASSERT_TRUE(live.write(QByteArray("new")));
        if (throughSave) {
            QDomDocument document;
            document.appendChild(document.createElement("Layout"));
            ASSERT_TRUE(qvdefs::saveDomToFile(document, target, 1));
        } else {
            QStringList removed = AtomicFile::removeStaleTemporaries(target);
            removed.sort();
            QStringList expected = gone;
            expected.sort();
            EXPECT_EQ(removed, expected);
        }
        for (const QString &name : gone) {
            EXPECT_FALSE(QFileInfo::exists(dir + "/" + name)) << name.toStdString();
        }
        for (const QString &name : others) {
            EXPECT_TRUE(QFileInfo::exists(dir + "/" + name)) << name.toStdString();
        }
        EXPECT_TRUE(QFileInfo(dir + "/.Standard_Top.kvo.ba9876543210.tmp").isSymLink());
        EXPECT_TRUE(QFileInfo::exists(live.tempPath()));
        EXPECT_TRUE(live.commit()) << live.errorString().toStdString();
        EXPECT_EQ(kvtest::readAll(target), QByteArray("new"));
    }
}

// A gone writer's temporary files in a folder another account can change:
// where others may write without the sticky bit, nothing is removed (the
// file may be another account's, or be put in place of the user's between
// the look and the removal); where the sticky bit keeps each entry its
// owner's, the user's go and (as root, with "nobody" as the other account)
// another account's stay, as they do in a folder of that account's.
TEST(AtomicFileTest, StaleTemporariesInFoldersOthersCanChangeAreLeftToTheirOwners)
{
    const passwd *other = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    const struct {
        const char *name;
        mode_t mode;
        bool othersFolder;
        bool ownGoes;
    } cases[] = {
        {"a folder others can write", 0777, false, false},
        {"a folder open to all with the sticky bit", 01777, false, true},
        {"a folder of the user's", 0755, false, true},
        {"a folder of another account", 0755, true, false},
    };
    bool skipped = false;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.othersFolder && !other) {
            skipped = true;
            continue;
        }
        const QString dir = kvtest::makeTempDir("others");
        const QString target = dir + "/Standard_Top.kvo";
        const QString own = dir + "/.Standard_Top.kvo.0123456789ab.tmp";
        const QString theirs = dir + "/Standard_Top{0f8fad5b-d9cb-469f-a165-70867728950e}.tmp";
        writeRaw(own, "left");
        if (other) {
            writeRaw(theirs, "theirs");
            ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), other->pw_uid, other->pw_gid), 0);
        }
        if (c.othersFolder) {
            ASSERT_EQ(::chown(QFile::encodeName(dir).constData(), other->pw_uid, other->pw_gid), 0);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), c.mode), 0);
        const QStringList removed = AtomicFile::removeStaleTemporaries(target);
        EXPECT_EQ(QFileInfo::exists(own), !c.ownGoes);
        EXPECT_EQ(removed, c.ownGoes ? QStringList{QFileInfo(own).fileName()} : QStringList());
        if (other) {
            EXPECT_EQ(kvtest::readAll(theirs), QByteArray("theirs"));
        }
        ::chmod(QFile::encodeName(dir).constData(), 0755);
    }
    if (skipped || !other) {
        GTEST_SKIP() << "another account's files need root; the folder of another account and the files of "
                        "another account were left out";
    }
}

} // namespace kvt_files_AtomicFileTest
