#include "ConverterRun.h"

#include "IndexRunRecord.h"
#include "HeldElsewhere.h"
#include "TestEnv.h"
#include "TreeListing.h"
#include "defs/Constants.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// What the converter finds in folders another account can write (a team
// folder, a folder open to all, a shared disk): records of unfinished runs
// it did not write, and project folders it did not make.
namespace kvt_RunTrustTest {

namespace {

using convertertest::ConverterRun;
using convertertest::otherAccount;
using convertertest::setMode;
using convertertest::runConverter;
using convertertest::writeBytes;

// Hands path (a link itself, not what it names) to the other account.
void giveAway(const QString &path, const passwd *other)
{
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), other->pw_uid, other->pw_gid), 0) << path.toStdString();
}

void link(const QString &target, const QString &path)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0)
        << path.toStdString();
}

// setfacl (the acl package's own tool) gives the named account write on
// path through the access list: false when the tool or the file system's
// access lists are not there.
bool letWriteByList(const QString &path, const char *account)
{
    QProcess setfacl;
    setfacl.start(QStringLiteral("setfacl"),
                  {QStringLiteral("-m"), QStringLiteral("u:%1:rw").arg(QLatin1String(account)), path});
    return setfacl.waitForFinished(60000) && setfacl.exitStatus() == QProcess::NormalExit && setfacl.exitCode() == 0;
}

// The user's files a planted record goes for: documents in a folder closed
// to everyone else, and a neighbouring project in the shared folder.
struct UsersFiles {
    QString documents;
    QString base;
    QStringList listing() const
    {
        return kvtest::treeListing(documents) + kvtest::treeListing(base);
    }
};

UsersFiles writeUsersFiles(const QString &folder, const QString &share)
{
    UsersFiles files{folder + QStringLiteral("/home/Documents"), share + QStringLiteral("/Base")};
    writeBytes(files.documents + QStringLiteral("/thesis.txt"), "the user's thesis");
    EXPECT_EQ(::chmod(QFile::encodeName(files.documents).constData(), 0700), 0);
    writeBytes(files.base + QStringLiteral("/Base.qvp"), "the user's other project");
    writeBytes(files.base + QStringLiteral("/Base_PointCloud/Base.zrdx"), "its index");
    return files;
}

// The small scan file every run below converts.
QString writeScans(const QString &folder)
{
    const QString scans = folder + QStringLiteral("/room.ptx");
    writeBytes(scans, convertertest::spherePtx(2, 12, 6));
    return scans;
}

const QByteArray kProjectRecordHeader = "ZrdConverter project run 1\n";

// What a refusal of a folder others may write says the user can do.
const char *const kOpenAdvice =
    "name a new project, or let no one but you and the folder's group write it (chmod o-w, and no other write in its "
    "access list) and run the same command again";

} // namespace

// A record of an unfinished project run that the user's converter did not
// write for this project: one naming files through a link and files of a
// neighbouring project, one that others can write, one in a point cloud
// folder others can write, and (as root) the audit's case of another account
// that made the point cloud folder, the link and the record in a team folder
// (2775) or a folder open to all (1777). The run removes nothing, and says
// why, naming the record or its folder. A record of the user's own in a team
// folder is still taken back.
TEST(RunTrustTest, APlantedProjectRecordRemovesNothing)
{
    const passwd *other = otherAccount();
    enum Plant { OwnRecord, RecordOthersWrite, RecordListLetsOthersWrite, FolderOthersWrite, OthersFolderAndRecord,
                 OthersRecord };
    const struct {
        const char *name;
        mode_t share;
        Plant plant;
        QByteArray entries;
        const char *message; // empty: taken back
        bool needsOther;
    } cases[] = {
        {"entries through a link and into a neighbouring project", 02775, OwnRecord,
         "file docs/thesis.txt\nfile Base/Base_PointCloud/Base.zrdx\nfile Base/Base.qvp\n",
         "does not read as the record of an unfinished run of this project (line 2)", false},
        {"an entry of the project's naming through a link", 02775, OwnRecord,
         "file Deck_PointCloud/docs/thesis.txt\nfile Deck_PointCloud/left.zrd\n", "", false},
        {"a record others can write", 02775, RecordOthersWrite, "file Deck_PointCloud/left.zrd\n",
         ".Deck.run can be changed by other users", false},
        {"a record whose access list lets another account write", 02775, RecordListLetsOthersWrite,
         "file Deck_PointCloud/left.zrd\n", ".Deck.run can be changed by other users: its access list lets user nobody write",
         false},
        {"a point cloud folder others can write", 02775, FolderOthersWrite, "file Deck_PointCloud/left.zrd\n",
         "Deck_PointCloud can be changed by other users", false},
        {"the other account's folder and record in a team folder", 02775, OthersFolderAndRecord,
         "file docs/thesis.txt\nfile Base/Base_PointCloud/Base.zrdx\nfile Base/Base.qvp\nfile Deck_PointCloud/left.zrd\n",
         "Deck_PointCloud belongs to another user", true},
        {"the other account's folder and record in a folder open to all", 01777, OthersFolderAndRecord,
         "file docs/thesis.txt\nfile Base/Base_PointCloud/Base.zrdx\nfile Base/Base.qvp\nfile Deck_PointCloud/left.zrd\n",
         "Deck_PointCloud belongs to another user", true},
        {"the other account's record in the user's folder", 02775, OthersRecord, "file Deck_PointCloud/left.zrd\n",
         ".Deck.run belongs to another user", true},
    };
    QStringList skipped;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsOther && !other) {
            skipped << QString::fromLatin1(c.name);
            continue;
        }
        const QString folder = kvtest::makeTempDir(QStringLiteral("planted"));
        const QString scans = writeScans(folder);
        const QString share = folder + QStringLiteral("/share");
        ASSERT_TRUE(QDir().mkpath(share));
        const UsersFiles users = writeUsersFiles(folder, share);
        const QString pointCloud = share + QStringLiteral("/Deck_PointCloud");
        ASSERT_TRUE(QDir().mkpath(pointCloud));
        const QString record = pointCloud + QStringLiteral("/.Deck.run");
        writeBytes(record, kProjectRecordHeader + c.entries);
        // What the user's killed run had left, which a record of the user's
        // own takes back.
        writeBytes(pointCloud + QStringLiteral("/left.zrd"), "left");
        link(users.documents, share + QStringLiteral("/docs"));
        link(users.documents, pointCloud + QStringLiteral("/docs"));
        setMode(pointCloud, 0755);
        setMode(record, 0644);
        switch (c.plant) {
        case OwnRecord:
            break;
        case RecordOthersWrite:
            setMode(record, 0666);
            break;
        case RecordListLetsOthersWrite:
            if (!letWriteByList(record, "nobody")) {
                skipped << QString::fromLatin1(c.name);
                QDir(folder).removeRecursively();
                continue;
            }
            break;
        case FolderOthersWrite:
            setMode(pointCloud, 0777);
            break;
        case OthersFolderAndRecord:
            setMode(pointCloud, 0777);
            giveAway(pointCloud, other);
            giveAway(record, other);
            giveAway(share + QStringLiteral("/docs"), other);
            giveAway(pointCloud + QStringLiteral("/docs"), other);
            giveAway(pointCloud + QStringLiteral("/left.zrd"), other);
            break;
        case OthersRecord:
            giveAway(record, other);
            break;
        }
        if (other) {
            ASSERT_EQ(::chown(QFile::encodeName(share).constData(), 0, other->pw_gid), 0);
        }
        setMode(share, c.share);
        const QStringList before = users.listing();
        const QStringList pointCloudBefore = kvtest::treeListing(pointCloud);

        const ConverterRun run = runConverter({QStringLiteral("--project"), share + QStringLiteral("/Deck.qvp"), scans});
        EXPECT_EQ(users.listing(), before);
        if (QByteArray(c.message).isEmpty()) {
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains("Taking back") || run.out.contains("Taking back"))
                << run.out.toStdString() << run.err.toStdString();
            EXPECT_FALSE(QFileInfo::exists(pointCloud + QStringLiteral("/left.zrd")));
            EXPECT_FALSE(QFileInfo::exists(record));
        } else {
            EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
            // Nothing was removed, and nothing of the user's was put there.
            EXPECT_EQ(kvtest::treeListing(pointCloud), pointCloudBefore);
            EXPECT_FALSE(QFileInfo::exists(share + QStringLiteral("/Deck.qvp")));
        }
        setMode(share, 0755);
        QDir(folder).removeRecursively();
    }
    if (!skipped.isEmpty()) {
        GTEST_SKIP() << "a second account needs root, an access list setfacl; left out (the same rules are covered "
                        "above by modes): "
                     << skipped.join(QStringLiteral("; ")).toStdString();
    }
}

namespace {

enum class Form { Direct, Job };

// The command converting scans into folder/r.zrdx; a job's file and the
// index's empty placeholder are written as the import writes them.
QStringList conversionCommand(Form form, const QString &folder, const QString &scans)
{
    const QString index = folder + QStringLiteral("/r.zrdx");
    if (form == Form::Direct) {
        return {scans, QStringLiteral("-o"), index};
    }
    const QString job = folder + QStringLiteral("/r.zrdx.qvxml");
    writeBytes(job, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ZRDXConvert>\n<InputFiles><File>" + scans.toUtf8() +
                        "</File></InputFiles>\n<ScanIndices>0 1</ScanIndices>\n<ExitStatus>6</ExitStatus>\n"
                        "</ZRDXConvert>\n");
    writeBytes(index, QByteArray());
    return {QStringLiteral("-c"), QStringLiteral("--enc"), QStringLiteral("-d"), QStringLiteral("wqm!"),
            QStringLiteral("-i"), qvdefs::toBase64(job), QStringLiteral("-o"), qvdefs::toBase64(index),
            QStringLiteral("--com"), QStringLiteral("Quarvind")};
}

} // namespace

// A record of a conversion beside a scan index that names the user's
// container (by its very device and inode) and a partial file of the
// converter's naming: when the record is one others can write, lies in a
// folder others can write without the sticky bit, or (as root) belongs to
// another account, the direct form and the import's job remove nothing and
// say why, naming the record. The user's own record in a folder open to all
// with the sticky bit is still taken back.
TEST(RunTrustTest, APlantedConversionRecordRemovesNothing)
{
    const passwd *other = otherAccount();
    enum Plant { OwnRecord, RecordOthersWrite, RecordListLetsOthersWrite, OthersRecord };
    const struct {
        const char *name;
        mode_t folder;
        Plant plant;
        const char *message; // empty: taken back
        bool needsOther;
    } cases[] = {
        {"a record others can write", 0755, RecordOthersWrite, "can be changed by other users", false},
        {"a record whose access list lets another account write", 0755, RecordListLetsOthersWrite,
         "can be changed by other users: its access list lets user nobody write", false},
        {"a folder others can write", 0777, OwnRecord, "can be changed by other users", false},
        {"the other account's record in a folder open to all", 01777, OthersRecord, "belongs to another user", true},
        {"the user's own record in a folder open to all", 01777, OwnRecord, "", false},
    };
    QStringList skipped;
    for (const Form form : {Form::Direct, Form::Job}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(form == Form::Direct ? "direct form" : "job");
            SCOPED_TRACE(c.name);
            if (c.needsOther && !other) {
                skipped << QString::fromLatin1(c.name);
                continue;
            }
            const QString folder = kvtest::makeTempDir(QStringLiteral("plantedrecord"));
            const QString scans = writeScans(folder);
            const QString out = folder + QStringLiteral("/out");
            ASSERT_TRUE(QDir().mkpath(out));
            const QStringList command = conversionCommand(form, out, scans);
            const QString mine = out + QStringLiteral("/mine.zrd");
            const QString part = out + QStringLiteral("/.mine.zrd.77.part");
            writeBytes(mine, "the user's container");
            writeBytes(part, "the user's partial file");
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(mine).constData(), &st), 0);
            const QString record = IndexRunRecord::pathFor(out + QStringLiteral("/r.zrdx"));
            writeBytes(record, "ZrdConverter conversion run 1\ncontainer mine.zrd " + QByteArray::number(quint64(st.st_dev)) +
                                   ' ' + QByteArray::number(quint64(st.st_ino)) + "\npartial .mine.zrd.77.part\n");
            setMode(record, c.plant == RecordOthersWrite ? 0666 : 0644);
            if (c.plant == OthersRecord) {
                giveAway(record, other);
            }
            if (c.plant == RecordListLetsOthersWrite && !letWriteByList(record, "nobody")) {
                skipped << QString::fromLatin1(c.name);
                QDir(folder).removeRecursively();
                continue;
            }
            setMode(out, c.folder);

            const ConverterRun run = runConverter(command);
            if (QByteArray(c.message).isEmpty()) {
                EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
                EXPECT_FALSE(QFileInfo::exists(mine));
                EXPECT_FALSE(QFileInfo::exists(part));
            } else {
                EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
                EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
                EXPECT_TRUE(run.err.contains(QFile::encodeName(record))) << run.err.toStdString();
                EXPECT_EQ(kvtest::readAll(mine), "the user's container");
                EXPECT_EQ(kvtest::readAll(part), "the user's partial file");
            }
            setMode(out, 0755);
            QDir(folder).removeRecursively();
        }
    }
    if (!skipped.isEmpty()) {
        GTEST_SKIP() << "a second account needs root, an access list setfacl; left out (the same rules are covered "
                        "above by modes): "
                     << skipped.join(QStringLiteral("; ")).toStdString();
    }
}

// A project folder that is there before the run and that another account
// made or can write without the sticky bit: the run refuses it with a
// message naming it, and puts nothing into it (no scan index, no container,
// no level-of-detail data, no previews). A point cloud folder of the user's
// open to all with the sticky bit is the user's to use.
TEST(RunTrustTest, AProjectFolderOfAnotherAccountIsRefused)
{
    const passwd *other = otherAccount();
    const struct {
        const char *name;
        const char *folder; // below the shared folder
        mode_t mode;
        bool othersOwn;
        bool refused;
        const char *advice; // what the refusal says the user can do
    } cases[] = {
        {"a point cloud folder open to all", "Yard_PointCloud", 0777, false, true, kOpenAdvice},
        {"a results folder open to all", "Yard_Results", 0777, false, true, kOpenAdvice},
        {"a level-of-detail folder open to all", "Yard_PointCloud/LevelOfDetail", 0777, false, true, kOpenAdvice},
        {"a point cloud folder of the other account", "Yard_PointCloud", 0755, true, true,
         "belongs to another user (the account nobody)"},
        {"an orthophoto folder of the other account", "Yard_Results/Orthophotos", 0755, true, true,
         "name a new project, or ask the account nobody to remove it"},
        {"the user's point cloud folder open to all with the sticky bit", "Yard_PointCloud", 01777, false, false, ""},
    };
    QStringList skipped;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.othersOwn && !other) {
            skipped << QString::fromLatin1(c.name);
            continue;
        }
        const QString folder = kvtest::makeTempDir(QStringLiteral("othersfolder"));
        const QString scans = writeScans(folder);
        const QString share = folder + QStringLiteral("/share");
        const QString planted = share + QLatin1Char('/') + QLatin1String(c.folder);
        ASSERT_TRUE(QDir().mkpath(planted));
        setMode(planted, c.mode);
        if (c.othersOwn) {
            giveAway(planted, other);
        }
        setMode(share, 02775);
        const QString project = share + QStringLiteral("/Yard.qvp");
        const ConverterRun run = runConverter({QStringLiteral("--project"), project, scans});
        if (c.refused) {
            EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(QFile::encodeName(planted))) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(c.advice)) << run.err.toStdString();
            EXPECT_TRUE(QDir(planted).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                            .isEmpty());
            EXPECT_FALSE(QFileInfo::exists(project));
            EXPECT_FALSE(QFileInfo::exists(share + QStringLiteral("/Yard_PointCloud/Yard.zrdx")));
        } else {
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_TRUE(QFileInfo::exists(project));
        }
        QDir(folder).removeRecursively();
    }
    if (!skipped.isEmpty()) {
        GTEST_SKIP() << "a second account needs root; left out (the same rules are covered above by modes): "
                     << skipped.join(QStringLiteral("; ")).toStdString();
    }
}

// Started with a mask that lets everyone write what it makes, the project
// form in a folder that gives its group no write makes no folder or file
// that anyone but the user may write, and the direct form none that
// everyone may write.
TEST(RunTrustTest, NothingARunMakesIsOpenToOthers)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("mask"));
    const QString scans = writeScans(folder);
    const QString site = folder + QStringLiteral("/site");
    ASSERT_TRUE(QDir().mkpath(site));
    setMode(site, 0755);
    struct Mask {
        mode_t old = ::umask(0);
        ~Mask() { ::umask(old); }
    } mask;
    const ConverterRun project =
        runConverter({QStringLiteral("--project"), site + QStringLiteral("/Yard/Yard.qvp"), scans});
    const ConverterRun direct = runConverter({scans, QStringLiteral("-o"), site + QStringLiteral("/out/r.zrdx")});
    ::umask(mask.old);
    ASSERT_EQ(project.exitCode, 0) << project.err.toStdString();
    ASSERT_EQ(direct.exitCode, 0) << direct.err.toStdString();
    QStringList open;
    QDirIterator it(site, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    int seen = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
        ++seen;
        const mode_t others = QDir(site).relativeFilePath(path).startsWith(QLatin1String("Yard")) ? S_IWGRP | S_IWOTH : S_IWOTH;
        if (!S_ISLNK(st.st_mode) && (st.st_mode & others)) {
            open << QStringLiteral("%1 %2").arg(QDir(site).relativeFilePath(path)).arg(st.st_mode & 07777, 0, 8);
        }
    }
    EXPECT_GT(seen, 10);
    EXPECT_TRUE(open.isEmpty()) << open.join(QStringLiteral(", ")).toStdString();
}

namespace {

// The converter run as the account other: every folder above path opens
// for it to pass.
ConverterRun runConverterAs(const passwd *other, const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=%1").arg(other->pw_uid),
                                                   QStringLiteral("--regid=%1").arg(other->pw_gid),
                                                   QStringLiteral("--clear-groups"), QStringLiteral(KV_ZRDCONVERTER_BIN)} +
                                           args);
    EXPECT_TRUE(p.waitForFinished(120000));
    ConverterRun r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

void openTheWayTo(const QString &folder)
{
    for (QString level = folder; level != QLatin1String("/"); level = QFileInfo(level).absolutePath()) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(level).constData(), &st), 0);
        if ((st.st_mode & 0005) != 0005) {
            setMode(level, (st.st_mode & 07777) | 0005);
        }
    }
}

} // namespace

// As another account than the owner of the folder or the lock file it
// cannot write (the user is "nobody" here, the other account root): the
// refusal names the account the folder or the lock file belongs to, not
// "Permission denied" alone.
TEST(RunTrustTest, APermissionDeniedNamesTheAccount)
{
    const passwd *user = otherAccount();
    if (!user) {
        GTEST_SKIP() << "a second account needs root";
    }
    enum Plant { OthersPointCloud, OthersLockFile };
    const struct {
        const char *name;
        Plant plant;
        const char *message; // %1: the point cloud folder
    } cases[] = {
        {"the other account's point cloud folder", OthersPointCloud,
         "can not make the lock file %1/.run.lock: Permission denied (the folder %1 belongs to the account root)"},
        {"the other account's lock file in the user's point cloud folder", OthersLockFile,
         "the lock file %1/.run.lock belongs to the account root"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = kvtest::makeTempDir(QStringLiteral("denied"));
        const QString scans = writeScans(folder);
        setMode(scans, 0644);
        const QString share = folder + QStringLiteral("/share");
        const QString pointCloud = share + QStringLiteral("/Hall_PointCloud");
        ASSERT_TRUE(QDir().mkpath(pointCloud));
        openTheWayTo(share);
        setMode(share, 01777);
        setMode(pointCloud, 0755);
        if (c.plant == OthersLockFile) {
            writeBytes(pointCloud + QStringLiteral("/.run.lock"), QByteArray());
            setMode(pointCloud + QStringLiteral("/.run.lock"), 0644);
            ASSERT_EQ(::chown(QFile::encodeName(pointCloud).constData(), user->pw_uid, user->pw_gid), 0);
        }
        const ConverterRun run = runConverterAs(user, {QStringLiteral("--project"), share + QStringLiteral("/Hall.qvp"), scans});
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.message).arg(pointCloud).toUtf8())) << run.err.toStdString();
        setMode(share, 0755);
        QDir(folder).removeRecursively();
    }
}

// In a folder open to all, another account made the conversion record of
// the index first (and may hold its lock): the conversion says whose it is
// and what the user can do (another index name, or ask that account), not
// "Permission denied" on the index nor "remove it", which the sticky bit
// forbids; the record stays as it was. A lock of the user's own record
// held by another account's process names that account. Without root,
// the record a run makes is checked to be its owner's alone to open, so
// that no other account can hold its lock.
TEST(RunTrustTest, AnotherAccountsConversionRecordIsNamedWithItsOwner)
{
    {
        const QString folder = kvtest::makeTempDir(QStringLiteral("recordmode"));
        const QString index = folder + QStringLiteral("/r.zrdx");
        for (const bool there : {false, true}) {
            SCOPED_TRACE(there ? "a record of the user's there" : "no record there");
            if (there) {
                writeBytes(IndexRunRecord::pathFor(index), QByteArray());
                setMode(IndexRunRecord::pathFor(index), 0644);
            }
            IndexRunRecord record(index);
            QString why;
            ASSERT_EQ(record.begin(&why), IndexRunRecord::Fresh) << why.toStdString();
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(record.path()).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
        }
    }
    const passwd *other = otherAccount();
    if (!other) {
        GTEST_SKIP() << "a second account needs root; the record's mode was checked";
    }
    enum Who { OthersRecord, OthersHeldRecord, UsersRecordOthersRun, UserIsTheOther };
    const struct {
        const char *name;
        Who who;
        const char *message;
    } cases[] = {
        {"the other account's record", OthersRecord,
         "belongs to another user (the account nobody), whose conversion into %2 it records; the conversion does not "
         "write there: convert into an index of another name, or ask the account nobody to remove %1"},
        {"the other account's record, held by its run", OthersHeldRecord,
         "belongs to another user (the account nobody)"},
        {"the user's record, held by the other account's process", UsersRecordOthersRun,
         "another run (process %3 of the account nobody) is converting into %2"},
        {"the record of root's, the user being the other account", UserIsTheOther,
         "%1 belongs to another user (the account root)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = kvtest::makeTempDir(QStringLiteral("othersrecord"));
        const QString scans = writeScans(folder);
        setMode(scans, 0644);
        const QString share = folder + QStringLiteral("/share");
        ASSERT_TRUE(QDir().mkpath(share));
        openTheWayTo(share);
        setMode(share, 01777);
        const QString index = share + QStringLiteral("/r.zrdx");
        const QString record = IndexRunRecord::pathFor(index);
        writeBytes(record, "ZrdConverter conversion run 1\npartial .r.zrd.77.part\n");
        setMode(record, 0644);
        if (c.who == OthersRecord || c.who == OthersHeldRecord) {
            giveAway(record, other);
        }
        std::unique_ptr<kvtest::HeldElsewhere> held;
        if (c.who == OthersHeldRecord || c.who == UsersRecordOthersRun) {
            const QByteArray native = QFile::encodeName(record);
            const uid_t uid = other->pw_uid;
            const gid_t gid = other->pw_gid;
            held = std::make_unique<kvtest::HeldElsewhere>([native, uid, gid] {
                return ::setgid(gid) == 0 && ::setuid(uid) == 0 && kvtest::HeldElsewhere::flockOn(native)();
            });
            ASSERT_TRUE(held->held());
        }
        const QStringList command{scans, QStringLiteral("-o"), index};
        const ConverterRun run = c.who == UserIsTheOther ? runConverterAs(other, command) : runConverter(command);
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        const QString message = QString::fromLatin1(c.message)
                                    .replace(QLatin1String("%1"), record)
                                    .replace(QLatin1String("%2"), index)
                                    .replace(QLatin1String("%3"), QString::number(held ? held->pid() : 0));
        EXPECT_TRUE(run.err.contains(message.toUtf8())) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("Permission denied")) << run.err.toStdString();
        EXPECT_EQ(kvtest::readAll(record), "ZrdConverter conversion run 1\npartial .r.zrd.77.part\n");
        EXPECT_FALSE(QFileInfo::exists(index));
        held.reset();
        setMode(share, 0755);
        QDir(folder).removeRecursively();
    }
}

} // namespace kvt_RunTrustTest
