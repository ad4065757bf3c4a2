#include "ConverterRun.h"
#include "ProjectMaker.h"

#include "QvpFileHandler.h"
#include "StandardLayouts.h"
#include "TestEnv.h"
#include "TreeListing.h"
#include "elements/ElementBaseSection.h"
#include "index/ZRDx.h"
#include "layout/LayoutJobFile.h"
#include "source/ScanSourceProperties.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// A project run in a folder others can write (a team folder, a folder open
// to all) keeps the folders it made or checked: another account that acts
// while the run writes never receives the user's files, a project file the
// run did not place is not taken as its own, and what a killed run's record
// makes the next run remove lies only in the folders that run made.
namespace kvt_RunFoldersTest {

namespace {

using convertertest::ConverterRun;
using convertertest::otherAccount;
using convertertest::setMode;
using convertertest::runConverter;
using convertertest::writeBytes;

// A team folder: its group is the other account's, which the account may
// write with (2775, no sticky bit); or one open to all (1777).
void makeShare(const QString &share, mode_t mode, const passwd *other)
{
    ASSERT_TRUE(QDir().mkpath(share));
    // The other account reaches the share.
    for (QString level = QFileInfo(share).absolutePath(); level != QLatin1String("/");
         level = QFileInfo(level).absolutePath()) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(level).constData(), &st), 0);
        if ((st.st_mode & 0001) == 0) {
            setMode(level, (st.st_mode & 07777) | 0001);
        }
    }
    ASSERT_EQ(::chown(QFile::encodeName(share).constData(), 0, other->pw_gid), 0);
    setMode(share, mode);
}

// Runs act (system calls only) as the other account in a child process:
// whether it succeeded.
bool asOther(const passwd *other, const std::function<bool()> &act)
{
    const uid_t uid = other->pw_uid;
    const gid_t gid = other->pw_gid;
    const pid_t child = ::fork();
    if (child == 0) {
        ::umask(0);
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
            ::_exit(2);
        }
        ::_exit(act() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The files in a folder tree that belong to uid.
QStringList filesOf(const QString &folder, uid_t uid)
{
    QStringList files;
    for (const QString &line : kvtest::treeListing(folder)) {
        const QString path = folder + QLatin1Char('/') + line.section(QLatin1Char(' '), 0, 0);
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && st.st_uid == uid && !S_ISDIR(st.st_mode)) {
            files << path;
        }
    }
    return files;
}

// A project run that lets the test act at its moments.
class WatchedMaker : public ProjectMaker
{
public:
    enum Moment { PlaceChecked, FoldersHeld, BeforePlacing };
    WatchedMaker(Moment moment, std::function<void()> act, Report report = [](const QString &) {})
        : ProjectMaker(std::move(report)), m_moment(moment), m_act(std::move(act))
    {
    }

protected:
    void placeChecked() override { at(PlaceChecked); }
    void foldersHeld() override { at(FoldersHeld); }
    void beforePlacing() override { at(BeforePlacing); }

private:
    void at(Moment moment)
    {
        if (moment == m_moment && m_act) {
            m_act();
        }
    }
    Moment m_moment;
    std::function<void()> m_act;
};

QString writeScans(const QString &folder)
{
    const QString scans = folder + QStringLiteral("/room.ptx");
    writeBytes(scans, convertertest::spherePtx(1, 36, 18));
    return scans;
}

} // namespace

// The other account acts at a moment of the run: it makes the results
// folder itself after the run's check (in a folder open to all), or renames
// the run's point cloud or results folder away and puts its own folder, or
// a link to one, in its place (in a team folder), once the run holds them
// or as it is about to place the project file. The run never writes into
// the other account's folder: it ends without the project, naming the
// folder; and the other account's folder holds nothing of the user's.
TEST(RunFoldersTest, AFolderPutInTheRunsPlaceReceivesNothing)
{
    const passwd *other = otherAccount();
    if (!other) {
        GTEST_SKIP() << "a second account needs root (the rule for a folder of another account found by the run is "
                        "covered by RunTrustTest.AProjectFolderOfAnotherAccountIsRefused)";
    }
    enum Act { MakeFolder, SwapForFolder, SwapForLink };
    const struct {
        const char *name;
        mode_t share;
        WatchedMaker::Moment moment;
        const char *folder; // of the project's, below the share
        Act act;
        const char *message;
    } cases[] = {
        {"results folder made by the other account after the check", 01777, WatchedMaker::PlaceChecked, "R_Results",
         MakeFolder, "R_Results belongs to another user"},
        {"point cloud folder swapped for the other's", 02775, WatchedMaker::FoldersHeld, "R_PointCloud", SwapForFolder,
         "R_PointCloud was renamed or replaced while the run wrote it; the project was not made"},
        {"point cloud folder swapped for a link", 02775, WatchedMaker::FoldersHeld, "R_PointCloud", SwapForLink,
         "R_PointCloud was renamed or replaced while the run wrote it; the project was not made"},
        {"results folder swapped for the other's", 02775, WatchedMaker::FoldersHeld, "R_Results", SwapForFolder,
         "R_Results was renamed or replaced while the run wrote it; the project was not made"},
        {"views' folder swapped as the project is placed", 02775, WatchedMaker::BeforePlacing, "R_Results",
         SwapForFolder, "R_Results was renamed or replaced while the run wrote it; the project was not made"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = kvtest::makeTempDir(QStringLiteral("swapped"));
        const QString scans = writeScans(folder);
        const QString share = folder + QStringLiteral("/share");
        makeShare(share, c.share, other);
        const QString theirs = share + QStringLiteral("/theirs");
        const QByteArray target = QFile::encodeName(share + QLatin1Char('/') + QLatin1String(c.folder));
        const QByteArray away = target + ".away";
        const QByteArray theirsName = QFile::encodeName(theirs);
        ASSERT_TRUE(asOther(other, [&] { return ::mkdir(theirsName.constData(), 0777) == 0; }));
        bool acted = false;
        WatchedMaker maker(c.moment, [&] {
            acted = asOther(other, [&] {
                switch (c.act) {
                case MakeFolder:
                    return ::mkdir(target.constData(), 0777) == 0;
                case SwapForFolder:
                    return ::rename(target.constData(), away.constData()) == 0 &&
                           ::mkdir(target.constData(), 0777) == 0;
                case SwapForLink:
                    return ::rename(target.constData(), away.constData()) == 0 &&
                           ::symlink(theirsName.constData(), target.constData()) == 0;
                }
                return false;
            });
        });
        const bool made = maker.make(share + QStringLiteral("/R.qvp"), {scans}, std::make_shared<ScanSourceProperties>(),
                                     QString());
        EXPECT_TRUE(acted);
        EXPECT_FALSE(made);
        EXPECT_TRUE(maker.error().contains(QLatin1String(c.message))) << maker.error().toStdString();
        EXPECT_FALSE(QFileInfo::exists(share + QStringLiteral("/R.qvp")));
        // Nothing of the user's (root's here) lies in the other account's
        // folders.
        EXPECT_EQ(filesOf(theirs, 0), QStringList());
        if (c.act != SwapForLink) {
            EXPECT_EQ(filesOf(QFile::decodeName(target), 0), QStringList());
        }
        setMode(share, 0755);
        QDir(folder).removeRecursively();
    }
}

// With no one acting, the same team folder gets the project, with the
// group's write where the user's mask gives it (umask 002) on the folders
// the run made, as a plain mkdir would have made them.
TEST(RunFoldersTest, AProjectInATeamFolderWithAnOpenMaskIsMade)
{
    const passwd *other = otherAccount();
    if (!other) {
        GTEST_SKIP() << "a group with a second member needs root";
    }
    const QString folder = kvtest::makeTempDir(QStringLiteral("team"));
    const QString scans = writeScans(folder);
    const QString share = folder + QStringLiteral("/share");
    makeShare(share, 02775, other);
    const mode_t old = ::umask(002);
    WatchedMaker maker(WatchedMaker::BeforePlacing, {});
    const bool made =
        maker.make(share + QStringLiteral("/Team.qvp"), {scans}, std::make_shared<ScanSourceProperties>(), QString());
    maker.finishRun();
    ::umask(old);
    EXPECT_TRUE(made) << maker.error().toStdString();
    for (const char *made : {"Team_PointCloud", "Team_PointCloud/LevelOfDetail", "Team_Results",
                             "Team_Results/Orthophotos", "Team_Results/Documentation"}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(share + QLatin1Char('/') + QLatin1String(made)).constData(), &st), 0) << made;
        EXPECT_EQ(st.st_mode & 07777, mode_t(02775)) << made;
    }
    setMode(share, 0755);
}

// A project file beside the record of a killed run is the run's only when
// it is the very file that run placed, the user's and unchangeable by
// others: another account's file there (in a folder open to all, where the
// user cannot remove it), or one of the user's own put in its place, is not
// called complete; the record and every file of the run stay, and the
// message says what was found and what the user can do.
TEST(RunFoldersTest, AProjectFileTheRunDidNotPlaceIsNotTakenAsComplete)
{
    const passwd *other = otherAccount();
    enum Found { UsersOwn, OthersFile, ChangedByTheGroup };
    const struct {
        const char *name;
        Found found;
        const char *message;
        const char *advice; // what the user can do
    } cases[] = {
        {"the user's own file in its place", UsersOwn, "is not the project file the unfinished run placed",
         "name a new project, or remove "},
        {"another account's file in its place", OthersFile, "E.qvp belongs to another user (the account nobody)",
         "name a new project, or ask the account nobody to remove "},
        {"the placed file, changed by a member of its group", ChangedByTheGroup,
         "is not the project file the unfinished run placed: it has been replaced or changed since",
         "name a new project, or remove "},
    };
    QStringList skipped;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.found != UsersOwn && !other) {
            skipped << QString::fromLatin1(c.name);
            continue;
        }
        const QString folder = kvtest::makeTempDir(QStringLiteral("placed"));
        const QString scans = writeScans(folder);
        const QString share = folder + QStringLiteral("/share");
        ASSERT_TRUE(QDir().mkpath(share));
        const QString project = share + QStringLiteral("/E.qvp");
        const QString record = share + QStringLiteral("/E_PointCloud/.E.run");
        // The record as a kill at the run's last line leaves it.
        QByteArray recorded;
        {
            ProjectMaker maker([&](const QString &line) {
                if (line.startsWith(QLatin1String("Project: "))) {
                    QFile file(record);
                    recorded = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                }
            });
            ASSERT_TRUE(maker.make(project, {scans}, std::make_shared<ScanSourceProperties>(), QString()))
                << maker.error().toStdString();
        }
        ASSERT_FALSE(recorded.isEmpty());
        writeBytes(record, recorded);
        setMode(record, 0644);
        if (c.found == ChangedByTheGroup) {
            // The team's file (umask 002): a member writes into it.
            makeShare(share, 02775, other);
            ASSERT_EQ(::chown(QFile::encodeName(project).constData(), 0, other->pw_gid), 0);
            setMode(project, 0664);
            const QByteArray name = QFile::encodeName(project);
            ASSERT_TRUE(asOther(other, [&] {
                const int fd = ::open(name.constData(), O_WRONLY | O_APPEND);
                return fd >= 0 && ::write(fd, " ", 1) == 1 && ::close(fd) == 0;
            }));
        } else if (c.found == UsersOwn) {
            ASSERT_TRUE(QFile::remove(project));
            writeBytes(project, "<?xml version=\"1.0\"?><QVP/>");
        } else {
            ASSERT_TRUE(QFile::remove(project));
            makeShare(share, 01777, other);
            const QByteArray name = QFile::encodeName(project);
            ASSERT_TRUE(asOther(other, [&] {
                const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                return fd >= 0 && ::write(fd, "theirs", 6) == 6 && ::close(fd) == 0;
            }));
        }
        const QStringList before = kvtest::treeListing(share);

        const ConverterRun run = runConverter({QStringLiteral("--project"), project, scans});
        EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
        EXPECT_FALSE(run.out.contains("completed by the run before")) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.advice)) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("and what it names are kept")) << run.err.toStdString();
        // Only the lock file of the run came and went.
        QStringList after = kvtest::treeListing(share);
        EXPECT_EQ(after, before);
        setMode(share, 0755);
        QDir(folder).removeRecursively();
    }
    if (!skipped.isEmpty()) {
        GTEST_SKIP() << "a second account needs root; left out: " << skipped.join(QStringLiteral("; ")).toStdString();
    }
}

// In a team folder the user has a finished project B and a killed run of
// project X; X's results folder is renamed away and B's is renamed into its
// place (which a rename in a team folder allows any member). The repeat of
// X's command takes back only inside the folders X's run made: B's results
// lose no file, and the folder is named. The renames need no second
// account: the rule is the folders' identity.
TEST(RunFoldersTest, ATakeBackNeverFollowsARenameIntoAnotherProject)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("renamed"));
    const QString scans = writeScans(folder);
    const QString share = folder + QStringLiteral("/share");
    ASSERT_TRUE(QDir().mkpath(share));
    {
        ProjectMaker maker([](const QString &) {});
        ASSERT_TRUE(maker.make(share + QStringLiteral("/B.qvp"), {scans}, std::make_shared<ScanSourceProperties>(),
                               QString()))
            << maker.error().toStdString();
    }
    // X's run, as a kill once its views were written leaves it.
    const QString record = share + QStringLiteral("/X_PointCloud/.X.run");
    QByteArray recorded;
    {
        WatchedMaker maker(WatchedMaker::BeforePlacing, [&] {
            QFile file(record);
            recorded = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        });
        ASSERT_TRUE(maker.make(share + QStringLiteral("/X.qvp"), {scans}, std::make_shared<ScanSourceProperties>(),
                               QString()))
            << maker.error().toStdString();
    }
    ASSERT_TRUE(recorded.contains("view X_Results/Orthophotos/Standard_Top.kvo"));
    ASSERT_TRUE(QFile::remove(share + QStringLiteral("/X.qvp")));
    writeBytes(record, recorded);
    setMode(record, 0644);
    ASSERT_TRUE(QDir().rename(share + QStringLiteral("/X_Results"), share + QStringLiteral("/X_Results.away")));
    ASSERT_TRUE(QDir().rename(share + QStringLiteral("/B_Results"), share + QStringLiteral("/X_Results")));
    const QStringList results = kvtest::treeListing(share + QStringLiteral("/X_Results"));
    ASSERT_GT(results.size(), 40);

    const ConverterRun run = runConverter({QStringLiteral("--project"), share + QStringLiteral("/X.qvp"), scans});
    EXPECT_TRUE(run.out.contains("Taking back what an unfinished run of this project left")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("%1/X_Results is not the folder the unfinished run made").arg(share).toUtf8()))
        << run.out.toStdString();
    EXPECT_EQ(kvtest::treeListing(share + QStringLiteral("/X_Results")), results);
}

} // namespace kvt_RunFoldersTest

namespace kvt_RunFoldersTest {

// With umask 002 in a team folder, a run of the user's killed part-way is
// repaired by the same command, as with 022: killed while it wrote (the
// folders it made closed to the group, as the run holds them) or just
// before it placed the project (the folders given the group's write the
// mask gives them). The repeat takes back what the run left, makes the
// project, and the folders it made have the group's write again. Killed
// once it placed the project (which the mask lets the group write too),
// the repeat finds it complete: it is the very file the run placed,
// unchanged since.
TEST(RunFoldersTest, AKilledRunInATeamFolderWithAnOpenMaskIsRepaired)
{
    const passwd *other = otherAccount();
    if (!other) {
        GTEST_SKIP() << "a group with a second member needs root (the run's own folders closed while it writes are "
                        "covered by RunTrustTest.NothingARunMakesIsOpenToOthers)";
    }
    const struct {
        const char *name;
        bool foldersClosed;
        bool placed;
    } cases[] = {
        {"killed while it wrote", true, false},
        {"killed just before it placed the project", false, false},
        {"killed once it placed the project", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = kvtest::makeTempDir(QStringLiteral("teamkill"));
        const QString scans = writeScans(folder);
        const QString share = folder + QStringLiteral("/share");
        makeShare(share, 02775, other);
        const mode_t old = ::umask(002);
        const QString project = share + QStringLiteral("/Team.qvp");
        const QString record = share + QStringLiteral("/Team_PointCloud/.Team.run");
        // The record and the folders' modes as the kill leaves them.
        QByteArray recorded;
        QList<QPair<QString, mode_t>> modes;
        {
            const auto keepRecord = [&] {
                QFile file(record);
                recorded = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            };
            WatchedMaker maker(
                WatchedMaker::BeforePlacing,
                [&] {
                    if (!c.placed) {
                        keepRecord();
                    }
                    for (const QString &line : kvtest::treeListing(share)) {
                        const QString path = share + QLatin1Char('/') + line.section(QLatin1Char(' '), 0, 0);
                        struct stat st {};
                        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
                            modes.append({path, st.st_mode & 07777});
                        }
                    }
                },
                [&](const QString &line) {
                    if (c.placed && line.startsWith(QLatin1String("Project: "))) {
                        keepRecord();
                    }
                });
            ASSERT_TRUE(maker.make(project, {scans}, std::make_shared<ScanSourceProperties>(), QString()))
                << maker.error().toStdString();
        }
        ASSERT_TRUE(recorded.contains("view Team_Results/Orthophotos/Standard_Top.kvo"));
        if (!c.placed) {
            ASSERT_TRUE(QFile::remove(project));
        }
        writeBytes(record, recorded);
        setMode(record, 0644);
        if (c.foldersClosed) {
            for (const auto &m : qAsConst(modes)) {
                setMode(m.first, m.second);
            }
        }

        const ConverterRun run = runConverter({QStringLiteral("--project"), project, scans});
        ::umask(old);
        EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(c.placed ? "(completed by the run before)"
                                              : "Taking back what an unfinished run of this project left"))
            << run.out.toStdString();
        EXPECT_TRUE(QFileInfo::exists(project));
        EXPECT_FALSE(QFileInfo::exists(record));
        for (const char *made : {"Team_PointCloud", "Team_PointCloud/LevelOfDetail", "Team_Results",
                                 "Team_Results/Orthophotos"}) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(share + QLatin1Char('/') + QLatin1String(made)).constData(), &st), 0)
                << made;
            EXPECT_EQ(st.st_mode & 07777, mode_t(02775)) << made;
        }
        setMode(share, 0755);
        QDir(folder).removeRecursively();
    }
}

} // namespace kvt_RunFoldersTest

namespace kvt_RunFoldersTest {

// The layout form renders a view only into folders of the user's that no
// other account can change (or the user's team work): the view's folder or
// one of its render folders made by another account, or a link to one in
// its place, is refused before the render, naming it, and nothing of the
// user's lies in it. A render folder of the user's that everyone may write
// is refused too (the rule by the mode alone, without root).
TEST(RunFoldersTest, TheLayoutFormRendersOnlyIntoTheUsersFolders)
{
    const passwd *other = otherAccount();
    enum Plant { OthersFolder, LinkToOthers, OpenToAll };
    const struct {
        const char *name;
        const char *folder; // below the project's Orthophotos folder
        Plant plant;
        const char *message;
    } cases[] = {
        {"the results folder of the view, the other account's", "Section_1_results", OthersFolder,
         "belongs to another user (the account nobody)"},
        {"a sheet folder of the view, the other account's", "Section_1_results/layout", OthersFolder,
         "belongs to another user (the account nobody)"},
        {"the information folder of the view, a link to the other account's", "Section_1_info", LinkToOthers,
         "is not a folder (a link or a file has its name)"},
        {"the view's folder, the other account's", "", OthersFolder, "belongs to another user (the account nobody)"},
        {"the results folder of the view, the user's open to all", "Section_1_results", OpenToAll,
         "can be changed by other users"},
    };
    const QString folder = kvtest::makeTempDir(QStringLiteral("layoutform"));
    const QString scans = writeScans(folder);
    const QString project = folder + QStringLiteral("/P/P.qvp");
    const ConverterRun made = runConverter({QStringLiteral("--project"), project, scans});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    QvpFileHandler qvp(QString{});
    ASSERT_TRUE(qvp.readQVPXMLFile(project));
    zrd::ZRDx index;
    ASSERT_TRUE(index.readZRDxXMLFile(folder + QStringLiteral("/P/P_PointCloud/P.zrdx")));
    const QString ortho = QDir::cleanPath(qvp.getOrthoFolder());
    const QString output = ortho + QStringLiteral("/Section_1.kvo");
    const QList<std::shared_ptr<ElementBaseSection>> views = standardlayouts::build(index, qvp);
    ASSERT_EQ(views.size(), 3);
    views[0]->setStandardView(false);
    LayoutJobFile job;
    job.project = project;
    job.scanIndex = index.getFilePath();
    job.output = output;
    job.element = views[0];
    QString error;
    ASSERT_TRUE(job.write(folder + QStringLiteral("/layout.job"), &error)) << error.toStdString();
    const QString moved = folder + QStringLiteral("/Orthophotos.mine");
    QStringList skipped;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.plant != OpenToAll && !other) {
            skipped << QString::fromLatin1(c.name);
            continue;
        }
        const QString planted = QDir::cleanPath(ortho + QLatin1Char('/') + QLatin1String(c.folder));
        // Inside the project's folder, where the layout file's check lets
        // a link lead.
        const QString theirs = folder + QStringLiteral("/P/theirs");
        if (planted == ortho) {
            ASSERT_TRUE(QDir().rename(ortho, moved));
        }
        ASSERT_TRUE(QDir().mkpath(theirs));
        ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), other ? other->pw_uid : ::geteuid(),
                          other ? other->pw_gid : ::getegid()),
                  0);
        if (c.plant == LinkToOthers) {
            ASSERT_EQ(::symlink(QFile::encodeName(theirs).constData(), QFile::encodeName(planted).constData()), 0);
        } else {
            ASSERT_TRUE(QDir().mkpath(planted));
            setMode(planted, c.plant == OpenToAll ? 0777 : 0755);
            if (c.plant == OthersFolder) {
                ASSERT_EQ(::chown(QFile::encodeName(planted).constData(), other->pw_uid, other->pw_gid), 0);
            }
        }

        const ConverterRun run = runConverter({QStringLiteral("--layout"), folder + QStringLiteral("/layout.job")});
        EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(QFile::encodeName(planted) + ' ') || run.err.contains(QFile::encodeName(planted) + ':'))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("the layout file was not written")) << run.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(output));
        if (other) {
            EXPECT_EQ(filesOf(theirs, 0), QStringList());
            EXPECT_EQ(filesOf(planted, 0), QStringList());
        }
        // As it was for the next case.
        if (QFileInfo(planted).isSymLink()) {
            QFile::remove(planted);
        }
        if (planted == ortho) {
            QDir(ortho).removeRecursively();
            ASSERT_TRUE(QDir().rename(moved, ortho));
        }
        QFile::remove(output);
        QDir(ortho + QStringLiteral("/Section_1_info")).removeRecursively();
        QDir(ortho + QStringLiteral("/Section_1_results")).removeRecursively();
        QDir(theirs).removeRecursively();
    }
    // With the folders the user's, the same job renders.
    const ConverterRun run = runConverter({QStringLiteral("--layout"), folder + QStringLiteral("/layout.job")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(output));
    if (!skipped.isEmpty()) {
        GTEST_SKIP() << "a second account needs root; left out: " << skipped.join(QStringLiteral("; ")).toStdString();
    }
}

} // namespace kvt_RunFoldersTest
