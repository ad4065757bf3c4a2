#include "startpage/WebPanelLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <acl/libacl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace webpanel {

namespace {

const char kLibraryFileName[] = "libKelvaneWebPanel.so";
// Above the descriptors a program holds open at once in the normal course.
constexpr int kFirstLoadDescriptor = 200;

// Closes a descriptor when it goes.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

void setError(QString *error, const QString &text)
{
    if (error) {
        *error = text;
    }
}

// Whether an account other than this user belongs to the group, as its
// member or with it as its primary group; also true when that cannot be
// told (no such group).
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
        if (myName.isEmpty() || std::strcmp(*member, myName.constData()) != 0) {
            return true;
        }
    }
    bool shared = false;
    ::setpwent();
    while (const struct passwd *account = ::getpwent()) {
        if (account->pw_gid == gid && account->pw_uid != self) {
            shared = true;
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

QString groupName(gid_t gid)
{
    const struct group *group = ::getgrgid(gid);
    return group ? QString::fromLocal8Bit(group->gr_name) : QString::number(gid);
}

// Frees what the access-list library handed out.
struct AclObject
{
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
// than this user (or root) write it: a named user, a named group or the
// owning group with other members, each as far as the list's mask lets it.
AccessList readAccessList(int fd, const struct stat &st, QString *who)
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
        if (tag == ACL_OTHER && writes) {
            *who = QStringLiteral("everyone");
            return AccessList::OthersMayWrite;
        }
        if (!writes || !maskWrites) {
            continue;
        }
        if (tag == ACL_GROUP_OBJ && groupSharedWithOthers(st.st_gid)) {
            *who = QStringLiteral("group %1").arg(groupName(st.st_gid));
            return AccessList::OthersMayWrite;
        }
        if (tag != ACL_USER && tag != ACL_GROUP) {
            continue;
        }
        AclObject qualifier;
        qualifier.object = ::acl_get_qualifier(entry);
        if (!qualifier.object) {
            *who = QStringLiteral("an entry without its account");
            return AccessList::Unreadable;
        }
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

// No one but this user (or root) owns the open file fd, and no other
// account can write it: not others, not its group unless the group is this
// user's alone, and no entry of its access list. With an access list the
// mode's group bits are the list's mask, so the list's own entries decide.
bool unchangeableByOthers(int fd, const struct stat &st, const QString &what, QString *error)
{
    if (st.st_uid != ::geteuid() && st.st_uid != 0) {
        setError(error, QStringLiteral("%1 belongs to another user").arg(what));
        return false;
    }
    if (st.st_mode & S_IWOTH) {
        setError(error, QStringLiteral("%1 can be changed by other users").arg(what));
        return false;
    }
    QString who;
    switch (readAccessList(fd, st, &who)) {
    case AccessList::ModeBitsOnly:
        if ((st.st_mode & S_IWGRP) && groupSharedWithOthers(st.st_gid)) {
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
    return false;
}

} // namespace

std::function<void()> &afterCheckForTests()
{
    static std::function<void()> hook;
    return hook;
}

CreateFunction load(const QString &path, QString *error)
{
    // A library runs its code in our process as soon as it is loaded, before
    // its entry point is looked for: it must be ours or the system's, and no
    // one else may have been able to change it. The file that is checked is
    // the file that is loaded: it is opened once, below a folder that is
    // opened and checked first, and loaded through its descriptor, so that
    // nothing renamed over the path afterwards is what runs.
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty()) {
        setError(error, QStringLiteral("%1 is not a file").arg(path));
        return nullptr;
    }
    const QFileInfo info(real);
    Descriptor folder;
    folder.fd = ::open(QFile::encodeName(info.absolutePath()).constData(),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st = {};
    if (folder.fd < 0 || ::fstat(folder.fd, &st) != 0) {
        setError(error, QStringLiteral("%1 is not a file").arg(path));
        return nullptr;
    }
    // A folder others may write lets them put another file in its place.
    if (!unchangeableByOthers(folder.fd, st, QStringLiteral("the folder of %1").arg(path), error)) {
        return nullptr;
    }
    Descriptor file;
    file.fd = ::openat(folder.fd, QFile::encodeName(info.fileName()).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        setError(error, QStringLiteral("%1 is not a file").arg(path));
        return nullptr;
    }
    if (!unchangeableByOthers(file.fd, st, path, error)) {
        return nullptr;
    }
    if (afterCheckForTests()) {
        afterCheckForTests()();
    }
    // The loader knows a loaded library by the name it was loaded by, and
    // then by its file: each load names its descriptor by a number no
    // earlier load used, so the same file loaded again gives the same
    // library and another file never gives an earlier one. The library
    // stays loaded for the rest of the process.
    static int nextNumber = kFirstLoadDescriptor;
    Descriptor named;
    named.fd = ::fcntl(file.fd, F_DUPFD_CLOEXEC, nextNumber);
    if (named.fd < 0) {
        setError(error, QStringLiteral("%1 cannot be loaded: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return nullptr;
    }
    nextNumber = named.fd + 1;
    void *handle = ::dlopen(QStringLiteral("/proc/self/fd/%1").arg(named.fd).toLatin1().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *reason = ::dlerror();
        setError(error, QStringLiteral("%1 cannot be loaded: %2").arg(path, QString::fromLocal8Bit(reason ? reason : "")));
        return nullptr;
    }
    const auto create = reinterpret_cast<CreateFunction>(::dlsym(handle, kCreateSymbol));
    if (!create) {
        setError(error, QStringLiteral("%1 has no %2").arg(path, QLatin1String(kCreateSymbol)));
    }
    return create;
}

CreateFunction loadInstalled(QString *error)
{
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kLibraryFileName));
    if (!QFileInfo::exists(path)) {
        setError(error, QStringLiteral("%1 is not beside the program").arg(QLatin1String(kLibraryFileName)));
        return nullptr;
    }
    return load(path, error);
}

} // namespace webpanel
