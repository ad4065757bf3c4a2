#include "startpage/WebPanelLibrary.h"

#include "platform/FileTrust.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <fcntl.h>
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

} // namespace

using qvplatform::unchangeableByOthers;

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
