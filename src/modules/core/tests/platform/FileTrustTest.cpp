#include "platform/FileTrust.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvt_platform_FileTrustTest {

// Folders of the user's and of another account's (as root, "nobody"), open
// to others or not, with the sticky bit or without: which ones no other
// account can change, which keep the user's entries the user's, and which
// are the user's own that only their group may change besides. Judged
// by ownership and mode, as root passes every permission check. A link to
// a folder counts as that folder only while the link is the user's.
TEST(FileTrustTest, FoldersOthersCanChangeAreTold)
{
    const passwd *other = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    enum Owner { User, Other, OthersGroup };
    const struct {
        const char *name;
        mode_t mode;
        Owner owner;
        bool unchangeable;
        bool keepsOwn;
        bool teamWork; // changeableByItsGroupAtMost
        const char *why;
    } cases[] = {
        {"private", 0700, User, true, true, true, ""},
        {"readable by all", 0755, User, true, true, true, ""},
        {"writable by all", 0777, User, false, false, false, "can be changed by other users"},
        {"open to all with the sticky bit", 01777, User, false, true, false, "can be changed by other users"},
        {"another account's", 0755, Other, false, false, false, "belongs to another user (the account nobody)"},
        {"another account's with the sticky bit", 01777, Other, false, false, false,
         "belongs to another user (the account nobody)"},
        {"writable by a group another account is in", 02775, OthersGroup, false, false, true,
         "can be changed by other users"},
    };
    const QString root = kvtest::makeTempDir(QStringLiteral("trust"));
    bool skipped = false;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.owner != User && !other) {
            skipped = true;
            continue;
        }
        const QString folder = root + QLatin1Char('/') + QString::number(&c - cases);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QByteArray native = QFile::encodeName(folder);
        if (c.owner == Other) {
            ASSERT_EQ(::chown(native.constData(), other->pw_uid, other->pw_gid), 0);
        } else if (c.owner == OthersGroup) {
            ASSERT_EQ(::chown(native.constData(), ::geteuid(), other->pw_gid), 0);
        }
        ASSERT_EQ(::chmod(native.constData(), c.mode), 0);
        const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        QString why;
        EXPECT_EQ(qvplatform::unchangeableByOthers(fd, st, folder, &why), c.unchangeable);
        EXPECT_EQ(why.isEmpty(), c.unchangeable);
        EXPECT_TRUE(why.contains(QLatin1String(c.why))) << why.toStdString();
        EXPECT_EQ(qvplatform::keepsOwnEntries(fd, st, folder), c.keepsOwn);
        EXPECT_EQ(qvplatform::changeableByItsGroupAtMost(fd, st, folder), c.teamWork);
        ::close(fd);
        EXPECT_EQ(qvplatform::folderUnchangeableByOthers(folder, false), c.unchangeable);
        EXPECT_EQ(qvplatform::folderUnchangeableByOthers(folder, true), c.keepsOwn);

        const QString link = folder + QStringLiteral(".link");
        ASSERT_EQ(::symlink(native.constData(), QFile::encodeName(link).constData()), 0);
        EXPECT_EQ(qvplatform::folderUnchangeableByOthers(link, true), c.keepsOwn);
        if (other) {
            ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), other->pw_uid, other->pw_gid), 0);
            why.clear();
            EXPECT_FALSE(qvplatform::folderUnchangeableByOthers(link, true, &why));
            EXPECT_TRUE(why.contains(QStringLiteral("%1 is a link of another user").arg(link))) << why.toStdString();
        }
    }
    EXPECT_FALSE(qvplatform::folderUnchangeableByOthers(root + QStringLiteral("/missing"), true));
    if (skipped) {
        GTEST_SKIP() << "another account's folders need root; they were left out";
    }
}

// The access list decides where it is there: a named account or a named
// group given write makes the folder one others can change, also for the
// user's own team work; the owning group's own entry does not for the
// latter. setfacl (the acl package's own tool) makes the lists.
TEST(FileTrustTest, AccessListsThatLetOthersWriteAreTold)
{
    const struct {
        const char *name;
        const char *spec;
        bool unchangeable;
        bool teamWork;
        const char *why;
    } cases[] = {
        {"a named account that may read", "u:nobody:r-x", true, true, ""},
        {"a named account that may write", "u:nobody:rwx", false, false, "its access list lets user nobody write"},
        {"a named group that may write", "g:nogroup:rwx", false, false, "its access list lets group nogroup write"},
        {"the owning group that may write", "g::rwx,u:nobody:r-x", false, true, "lets group"},
    };
    const QString root = kvtest::makeTempDir(QStringLiteral("trustacl"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = root + QLatin1Char('/') + QString::number(&c - cases);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QByteArray native = QFile::encodeName(folder);
        // The owning group is one another account is in.
        const passwd *other = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
        if (other) {
            ASSERT_EQ(::chown(native.constData(), 0, other->pw_gid), 0);
        }
        ASSERT_EQ(::chmod(native.constData(), 0755), 0);
        QProcess setfacl;
        setfacl.start(QStringLiteral("setfacl"), {QStringLiteral("-m"), QLatin1String(c.spec), folder});
        if (!setfacl.waitForFinished(60000) || setfacl.exitStatus() != QProcess::NormalExit || setfacl.exitCode() != 0) {
            GTEST_SKIP() << "setfacl or access lists on " << root.toStdString() << " are not there";
        }
        if (!other && QLatin1String(c.spec).startsWith(QLatin1String("g::"))) {
            // Without root the owning group is the user's own, which may be
            // the user's alone.
            continue;
        }
        const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        QString why;
        EXPECT_EQ(qvplatform::unchangeableByOthers(fd, st, folder, &why), c.unchangeable);
        EXPECT_TRUE(why.contains(QLatin1String(c.why))) << why.toStdString();
        why.clear();
        EXPECT_EQ(qvplatform::changeableByItsGroupAtMost(fd, st, folder, &why), c.teamWork) << why.toStdString();
        ::close(fd);
    }
}

} // namespace kvt_platform_FileTrustTest
