/*
 * Judges from an open descriptor and its fstat whether other accounts could write a file or
 * folder. unchangeableByOthers and changeableByItsGroupAtMost share writableAtMostBy, which tests
 * the owner, the write bit for others and then the access list through readAccessList; the first
 * test that fails supplies the reason. keepsOwnEntries and folderUnchangeableByOthers build on the
 * stricter check. The last two functions turn a descriptor into a /proc path and back. Account and
 * group lookups return storage that the C library reuses, so results are used or copied before the
 * next lookup of that kind.
 */
#include "platform/FileTrust.h"

#include <QDir>
#include <QFile>

#include <acl/libacl.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/acl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qvplatform {

namespace {

void setError(QString *error, const QString &text)
{
    if (error) {
        *error = text;
    }
}

QString groupName(gid_t gid)
{
    const struct group *group = ::getgrgid(gid);
    return group ? QString::fromLocal8Bit(group->gr_name) : QString::number(gid);
}

bool ownedByUs(const struct stat &st)
{
    return st.st_uid == ::geteuid() || st.st_uid == 0;
}

// Frees what the access-list library handed out.
struct AclObject
{
    // Null after a failed library call. The early returns in readAccessList rely on the destructor
    // to free the list and the qualifiers.
    void *object = nullptr;
    ~AclObject()
    {
        if (object) {
            ::acl_free(object);
        }
    }
};

bool permits(acl_entry_t entry, acl_perm_t perm)
{
    acl_permset_t permissions = nullptr;
    return ::acl_get_permset(entry, &permissions) == 0 && ::acl_get_perm(permissions, perm) == 1;
}

enum class AccessList {
    // No list beyond the mode bits (or none on this file system): the mode
    // bits tell who may write.
    ModeBitsOnly,
    // A list whose entries give no other account write.
    OnlyUs,
    // A list giving another account write; who is in *who.
    OthersMayWrite,
    // The list is there but cannot be read; why in *who.
    Unreadable,
};

// Whether the POSIX access list of the open file fd lets another account
// than this user (or root) write it: a named user, a named group or (unless
// ownGroupMayWrite) the owning group with other members, each as far as the
// list's mask lets it.
AccessList readAccessList(int fd, const struct stat &st, QString *who, bool ownGroupMayWrite = false)
{
    AclObject list;
    list.object = ::acl_get_fd(fd);
    if (!list.object) {
        if (errno == ENOTSUP || errno == ENOSYS) {
            return AccessList::ModeBitsOnly;
        }
        *who = QString::fromLocal8Bit(std::strerror(errno));
        return AccessList::Unreadable;
    }
    const auto acl = static_cast<acl_t>(list.object);
    // The mask bounds every entry but the owner's and others'.
    bool maskWrites = true;
    bool extended = false;
    acl_entry_t entry = nullptr;
    // A first pass only for the mask: it limits other entries, which may come before it in the
    // list, so it has to be known before they are judged.
    for (int at = ACL_FIRST_ENTRY; ::acl_get_entry(acl, at, &entry) == 1; at = ACL_NEXT_ENTRY) {
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        if (::acl_get_tag_type(entry, &tag) != 0) {
            *who = QStringLiteral("an entry without a kind");
            return AccessList::Unreadable;
        }
        if (tag == ACL_MASK) {
            maskWrites = permits(entry, ACL_WRITE);
            extended = true;
        }
    }
    // A list that names further users or groups must have a mask. Without one it holds just the
    // owner, group and others entries, which say the same as the mode bits.
    if (!extended) {
        return AccessList::ModeBitsOnly;
    }
    const uid_t self = ::geteuid();
    for (int at = ACL_FIRST_ENTRY; ::acl_get_entry(acl, at, &entry) == 1; at = ACL_NEXT_ENTRY) {
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        if (::acl_get_tag_type(entry, &tag) != 0) {
            *who = QStringLiteral("an entry without a kind");
            return AccessList::Unreadable;
        }
        const bool writes = permits(entry, ACL_WRITE);
        // Tested ahead of the mask, which does not limit this entry.
        if (tag == ACL_OTHER && writes) {
            *who = QStringLiteral("everyone");
            return AccessList::OthersMayWrite;
        }
        // An entry counts only as far as the mask allows: a named user with rw- under a mask of
        // r-- can only read and is passed over.
        if (!writes || !maskWrites) {
            continue;
        }
        if (tag == ACL_GROUP_OBJ && !ownGroupMayWrite && groupSharedWithOthers(st.st_gid)) {
            *who = QStringLiteral("group %1").arg(groupName(st.st_gid));
            return AccessList::OthersMayWrite;
        }
        // The owner's entry ends here, since writableAtMostBy has already checked the owner. So
        // does the owning group's when it may write or has no other members.
        if (tag != ACL_USER && tag != ACL_GROUP) {
            continue;
        }
        AclObject qualifier;
        qualifier.object = ::acl_get_qualifier(entry);
        if (!qualifier.object) {
            *who = QStringLiteral("an entry without its account");
            return AccessList::Unreadable;
        }
        // The qualifier points to a uid for a user entry and to a gid for a group entry, so the
        // tag decides the cast. The number is copied out before the qualifier is freed at the end
        // of this turn.
        if (tag == ACL_USER) {
            const uid_t uid = *static_cast<uid_t *>(qualifier.object);
            if (uid != self && uid != 0) {
                *who = QStringLiteral("user %1").arg(accountName(uid));
                return AccessList::OthersMayWrite;
            }
        } else {
            const gid_t gid = *static_cast<gid_t *>(qualifier.object);
            if (groupSharedWithOthers(gid)) {
                *who = QStringLiteral("group %1").arg(groupName(gid));
                return AccessList::OthersMayWrite;
            }
        }
    }
    return AccessList::OnlyUs;
}

} // namespace

// Looks in two places, because an account can belong to a group as a listed member or through its
// primary group. Group 1000 with an empty member list is still shared when a second account has
// 1000 as its primary group.
bool groupSharedWithOthers(gid_t gid)
{
    const uid_t self = ::geteuid();
    const struct passwd *me = ::getpwuid(self);
    const QByteArray myName = me ? QByteArray(me->pw_name) : QByteArray();
    const struct group *group = ::getgrgid(gid);
    if (!group) {
        return true;
    }
    for (char **member = group->gr_mem; member && *member; ++member) {
        // When this user's name is unknown, no member can be recognised as this user, so any
        // member counts as another account.
        if (myName.isEmpty() || std::strcmp(*member, myName.constData()) != 0) {
            return true;
        }
    }
    // The member list need not show accounts that have this as their primary group, so the account
    // database is walked as well.
    bool shared = false;
    ::setpwent();
    while (const struct passwd *account = ::getpwent()) {
        if (account->pw_gid == gid && account->pw_uid != self) {
            shared = true;
            // Leaves the loop instead of returning, so that endpwent still closes the database.
            break;
        }
    }
    ::endpwent();
    return shared;
}

QString accountName(uid_t uid)
{
    const struct passwd *account = ::getpwuid(uid);
    return account ? QString::fromLocal8Bit(account->pw_name) : QString::number(uid);
}

QString ownerText(const struct stat &st)
{
    return QStringLiteral("the account %1").arg(accountName(st.st_uid));
}

namespace {

// The user's own file or folder that no account but the user may write or,
// with itsGroupToo, none but the user and its group; false with the reason.
bool writableAtMostBy(int fd, const struct stat &st, const QString &what, QString *error, bool itsGroupToo)
{
    // The owner comes first because an owner can change the mode at any time, whatever the bits
    // say now.
    if (!ownedByUs(st)) {
        setError(error, QStringLiteral("%1 belongs to another user (%2)").arg(what, ownerText(st)));
        return false;
    }
    if (st.st_mode & S_IWOTH) {
        setError(error, QStringLiteral("%1 can be changed by other users").arg(what));
        return false;
    }
    QString who;
    switch (readAccessList(fd, st, &who, itsGroupToo)) {
    case AccessList::ModeBitsOnly:
        // Only without an extended list do these bits speak for the owning group. Mode 0664 passes
        // when the group is this user's alone and fails when it has another member, unless
        // itsGroupToo permits the group.
        if (!itsGroupToo && (st.st_mode & S_IWGRP) && groupSharedWithOthers(st.st_gid)) {
            setError(error, QStringLiteral("%1 can be changed by other users").arg(what));
            return false;
        }
        return true;
    case AccessList::OnlyUs:
        return true;
    case AccessList::OthersMayWrite:
        setError(error, QStringLiteral("%1 can be changed by other users: its access list lets %2 write").arg(what, who));
        return false;
    case AccessList::Unreadable:
        setError(error, QStringLiteral("%1 has an access list that cannot be read (%2)").arg(what, who));
        return false;
    }
    // Refuses for any value outside the enumeration; the cases above cover all the named ones.
    return false;
}

} // namespace

bool unchangeableByOthers(int fd, const struct stat &st, const QString &what, QString *error)
{
    return writableAtMostBy(fd, st, what, error, false);
}

bool keepsOwnEntries(int fd, const struct stat &st, const QString &what, QString *error)
{
    // Has to come before the general check, which refuses any folder that others may write: a
    // root-owned folder with mode 1777 passes here and would fail there.
    if ((st.st_mode & S_ISVTX) && S_ISDIR(st.st_mode) && ownedByUs(st)) {
        return true;
    }
    return unchangeableByOthers(fd, st, what, error);
}

bool changeableByItsGroupAtMost(int fd, const struct stat &st, const QString &what, QString *error)
{
    return writableAtMostBy(fd, st, what, error, true);
}

bool folderUnchangeableByOthers(const QString &path, bool stickyWillDo, QString *error)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QByteArray native = QFile::encodeName(path);
    struct stat named {};
    // lstat describes a link itself, which the ownership test below needs; the later open follows
    // the link, and fstat then describes the folder it leads to.
    if (::lstat(native.constData(), &named) != 0) {
        setError(error, QStringLiteral("%1: %2").arg(shown, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    if (S_ISLNK(named.st_mode) && !ownedByUs(named)) {
        setError(error, QStringLiteral("%1 is a link of another user").arg(shown));
        return false;
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, QStringLiteral("%1 is not a folder").arg(shown));
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok) {
        ok = stickyWillDo ? keepsOwnEntries(fd, st, shown, error) : unchangeableByOthers(fd, st, shown, error);
    } else {
        // The message is built before close, which could change errno.
        setError(error, QStringLiteral("%1: %2").arg(shown, QString::fromLocal8Bit(std::strerror(errno))));
    }
    ::close(fd);
    return ok;
}

// The result works only in this process and only while fd stays open. For fd 7 and "a.txt" it is
// "/proc/self/fd/7/a.txt".
QString throughFolder(int fd, const QString &name)
{
    const QString folder = QStringLiteral("/proc/self/fd/%1").arg(fd);
    return name.isEmpty() ? folder : folder + QLatin1Char('/') + name;
}

QString resolvedThroughFolder(const QString &path)
{
    static const QString prefix = QStringLiteral("/proc/self/fd/");
    if (!path.startsWith(prefix)) {
        return path;
    }
    // Splits the path after the descriptor number: "/proc/self/fd/7/sub/a" gives the link
    // "/proc/self/fd/7" and the rest "/sub/a". If the link leads to "/home/u/d", the result is
    // "/home/u/d/sub/a".
    const int slash = path.indexOf(QLatin1Char('/'), prefix.size());
    const QString link = slash < 0 ? path : path.left(slash);
    char target[4096];
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), target, sizeof target - 1);
    // A descriptor of a pipe or socket has a target such as "pipe:[123]", which is no path, so the
    // input is returned unchanged.
    if (n <= 0 || target[0] != '/') {
        return path;
    }
    // readlink writes no terminating zero, so the length n has to be passed on.
    const QString folder = QFile::decodeName(QByteArray(target, int(n)));
    return slash < 0 ? folder : QDir::cleanPath(folder + path.mid(slash));
}

} // namespace qvplatform
