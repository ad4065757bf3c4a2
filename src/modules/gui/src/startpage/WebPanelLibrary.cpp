#include "startpage/WebPanelLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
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

// No one but this user (or root) owns it, and no other account can write
// it: not others, and not its group unless the group is this user's alone.
bool unchangeableByOthers(const struct stat &st, const QString &what, QString *error)
{
    if (st.st_uid != ::geteuid() && st.st_uid != 0) {
        setError(error, QStringLiteral("%1 belongs to another user").arg(what));
        return false;
    }
    if ((st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && groupSharedWithOthers(st.st_gid))) {
        setError(error, QStringLiteral("%1 can be changed by other users").arg(what));
        return false;
    }
    return true;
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
    if (!unchangeableByOthers(st, QStringLiteral("the folder of %1").arg(path), error)) {
        return nullptr;
    }
    Descriptor file;
    file.fd = ::openat(folder.fd, QFile::encodeName(info.fileName()).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        setError(error, QStringLiteral("%1 is not a file").arg(path));
        return nullptr;
    }
    if (!unchangeableByOthers(st, path, error)) {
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
