#include "ConverterRun.h"
#include "ProjectMaker.h"
#include "ScanConverter.h"

#include "LogCapture.h"
#include "MemoryFaults.h"
#include "TestEnv.h"
#include "TreeListing.h"
#include "source/ScanSourceProperties.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace kvt_ResourceLimitsTest {

// The converter under the limits of a computer that is short of memory or
// threads: every form ends with a message that names the cause (never a
// fault of the disk, never the system's own end of the program) and takes
// back what it made.

namespace {

using convertertest::writeBytes;

const QString kProgram = QStringLiteral(KV_ZRDCONVERTER_BIN);

// One scan of a sphere of 3 m around the scanner, cols x rows points.
QByteArray spherePtx(int cols, int rows)
{
    return convertertest::spherePtx(1, cols, rows);
}

struct LimitedRun
{
    int exitCode = -1;  // -1 when the program did not end normally
    int signal = 0;     // the signal that ended it
    QByteArray err;
};

// The converter started with a resource limit (setrlimit) of its own, as
// `prlimit` starts it (none for RLIM_INFINITY), as user when given; its
// standard error is kept.
LimitedRun runLimited(const QStringList &args, int resource, rlim_t value, const passwd *user = nullptr,
                      const std::vector<QByteArray> &environment = {})
{
    LimitedRun run;
    std::vector<QByteArray> arguments{QFile::encodeName(kProgram)};
    for (const QString &a : args) {
        arguments.push_back(QFile::encodeName(a));
    }
    std::vector<char *> argv;
    for (QByteArray &a : arguments) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<QByteArray> variables = environment;
    for (char **e = environ; *e; ++e) {
        const QByteArray entry(*e);
        const QByteArray name = entry.left(entry.indexOf('=') + 1);
        bool replaced = false;
        for (const QByteArray &v : environment) {
            replaced = replaced || v.startsWith(name);
        }
        if (!replaced) {
            variables.push_back(entry);
        }
    }
    std::vector<char *> envp;
    for (QByteArray &v : variables) {
        envp.push_back(v.data());
    }
    envp.push_back(nullptr);
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) {
        return run;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(err[1], 2);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        if (user && (setgroups(0, nullptr) != 0 || setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0)) {
            _exit(126);
        }
        const rlimit limit{value, value};
        if (value != RLIM_INFINITY && setrlimit(resource, &limit) != 0) {
            _exit(126);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(err[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) {
            run.err.append(buffer, int(n));
        } else if (errno != EINTR) {
            break;
        }
    }
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    return run;
}

// Whether a failed run's last word names the lack of memory or of threads.
bool namesTheCause(const QByteArray &err)
{
    return err.contains("out of memory") || err.contains("cannot start a thread");
}

} // namespace

// OpenCV's matrices that cannot be had (what a tight address space gives
// the PTX reader) while the scan files are opened or read: the conversion
// fails saying so, instead of ending the program with OpenCV's exception,
// and leaves no container, no part file and no index.
TEST(ResourceLimitsTest, MatricesThatCannotBeHadEndTheConversionSayingSo)
{
    const QString folder = kvtest::makeTempDir("matrices");
    writeBytes(folder + "/room.ptx", spherePtx(360, 180));
    const QString index = folder + "/out/room.zrdx";
    QDir().mkpath(folder + "/out");
    for (const bool atOpen : {true, false}) {
        SCOPED_TRACE(atOpen ? "while the files are opened" : "while the scan is read");
        ScanConverter converter;
        const auto properties = std::make_shared<ScanSourceProperties>();
        std::unique_ptr<kvtest::ThreadMemoryFault> fault;
        const auto refuse = [&fault] {
            // Every thread of this program: the reader's start on this one.
            fault = std::make_unique<kvtest::ThreadMemoryFault>(
                std::initializer_list<const char *>{"zrdconverter_te"}, kvtest::ThreadMemoryFault::MatrixAllocation);
        };
        if (atOpen) {
            refuse();
        }
        bool opened = false;
        EXPECT_NO_THROW(opened = converter.open({folder + "/room.ptx"}, properties));
        if (atOpen) {
            fault.reset();
            EXPECT_FALSE(opened);
            EXPECT_EQ(converter.openError(), "out of memory while opening " + folder + "/room.ptx");
        } else {
            ASSERT_TRUE(opened);
            refuse();
            ScanConverter::Result result;
            EXPECT_NO_THROW(result = converter.convert(QList<int>{0}, index));
            fault.reset();
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.error, "out of memory while converting scan room");
        }
        EXPECT_EQ(kvtest::entriesOf(folder + "/out"), QStringList());
    }
}

// Memory running out where the container writer codes the blocks (its
// threads), on the thread that reads a scan's next columns ahead while the
// block before is converted, and where the level-of-detail data are built:
// the run ends saying it is out of memory, not that the container cannot be
// written, the scans could not be converted or the level of detail cannot
// be made, and leaves nothing.
TEST(ResourceLimitsTest, MemoryShortInTheWriterAndTheLevelOfDetailIsNamed)
{
    const QString folder = kvtest::makeTempDir("coding");
    // Blocks large enough to be coded in several bands at once, which the
    // writer's threads take part in; several blocks of columns, the second
    // one read ahead.
    writeBytes(folder + "/room.ptx", spherePtx(2000, 1000));
    QDir().mkpath(folder + "/out");
    const struct {
        const char *what;
        const char *threads;
        int kinds;
    } conversions[] = {
        {"the container writer", "zrd coding",
         kvtest::ThreadMemoryFault::OperatorNew | kvtest::ThreadMemoryFault::MatrixAllocation},
        {"reading ahead", "ptx read-ahead", kvtest::ThreadMemoryFault::OperatorNew},
    };
    for (const auto &c : conversions) {
        SCOPED_TRACE(c.what);
        ScanConverter converter;
        const auto properties = std::make_shared<ScanSourceProperties>();
        ASSERT_TRUE(converter.open({folder + "/room.ptx"}, properties));
        const kvtest::LogCapture log;
        const long before = kvtest::ThreadMemoryFault::failures();
        ScanConverter::Result result;
        {
            const kvtest::ThreadMemoryFault fault({c.threads}, c.kinds);
            EXPECT_NO_THROW(result = converter.convert(QList<int>{0}, folder + "/out/room.zrdx"));
        }
        EXPECT_GT(kvtest::ThreadMemoryFault::failures(), before);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, "out of memory while converting scan room");
        EXPECT_FALSE(log.contains("can not write")) << log.text().toStdString();
        EXPECT_EQ(kvtest::entriesOf(folder + "/out"), QStringList());
    }
    {
        SCOPED_TRACE("the level of detail");
        const QStringList before = kvtest::treeListing(folder);
        std::unique_ptr<kvtest::ThreadMemoryFault> fault;
        ProjectMaker maker([&fault](const QString &line) {
            // From the level of detail's start on, on every thread but
            // this one.
            if (line.startsWith(QLatin1String("Level of detail 1 of 1")) && !fault) {
                fault = std::make_unique<kvtest::ThreadMemoryFault>(
                    std::initializer_list<const char *>{"Thread (pooled)", "zrd decoding", "zrd coding"},
                    kvtest::ThreadMemoryFault::OperatorNew | kvtest::ThreadMemoryFault::MatrixAllocation);
            }
        });
        bool made = true;
        EXPECT_NO_THROW(made = maker.make(folder + "/Site/Site.qvp", {folder + "/room.ptx"},
                                          std::make_shared<ScanSourceProperties>(), QString()));
        const long failures = kvtest::ThreadMemoryFault::failures();
        fault.reset();
        EXPECT_FALSE(made);
        EXPECT_TRUE(maker.error().startsWith("out of memory")) << maker.error().toStdString() << " " << failures;
        EXPECT_EQ(kvtest::treeListing(folder), before);
    }
}

// The project and direct forms under address space limits (as `prlimit
// --as` sets them) from where the program barely starts to where it nearly
// has what it needs: each run either succeeds or ends with status 1 and a
// last word naming the lack of memory (or of a thread), never by a signal
// or an exception the program did not catch, and a failed run leaves
// nothing of what it made.
TEST(ResourceLimitsTest, AddressSpaceLimitsEndTheFormsSayingSo)
{
#if defined(__SANITIZE_ADDRESS__)
    // A sanitized program reserves terabytes of address space for itself.
    GTEST_SKIP() << "a sanitized converter does not start under an address space limit";
#endif
    const QString folder = kvtest::makeTempDir("addressspace");
    writeBytes(folder + "/big.ptx", spherePtx(1500, 800));
    for (const int megabytes : {240, 260, 280, 320, 360, 400}) {
        for (const bool project : {true, false}) {
            SCOPED_TRACE(QStringLiteral("%1 MB, the %2 form").arg(megabytes).arg(project ? "project" : "direct").toStdString());
            const QString made = folder + (project ? "/Site" : "/out");
            const QStringList args = project ? QStringList{"--project", made + "/Site.qvp", folder + "/big.ptx"}
                                             : QStringList{"-o", made + "/scans/big.zrdx", folder + "/big.ptx"};
            const LimitedRun run = runLimited(args, RLIMIT_AS, rlim_t(megabytes) << 20);
            if (run.exitCode == 127 && run.err.contains("error while loading shared libraries")) {
                continue; // too little to start the program at all
            }
            EXPECT_EQ(run.signal, 0) << run.err.right(400).toStdString();
            EXPECT_FALSE(run.err.contains("terminate called")) << run.err.right(400).toStdString();
            if (run.exitCode == 1) {
                const QByteArray last = run.err.trimmed().split('\n').last();
                EXPECT_TRUE(namesTheCause(last)) << run.err.right(400).toStdString();
                // Said once.
                EXPECT_EQ(run.err.count(last + '\n'), 1) << run.err.right(400).toStdString();
                EXPECT_FALSE(QFileInfo::exists(made)) << kvtest::treeListing(made).join(' ').toStdString();
            } else {
                EXPECT_TRUE(run.exitCode == 0 || (project && run.exitCode == 2)) << run.err.right(400).toStdString();
            }
            QDir(made).removeRecursively();
        }
    }
}

// A fresh folder of the test that another user owns and reaches (through
// the sandbox's folders, opened for passing through while the object lives).
class OtherUsersFolder
{
public:
    OtherUsersFolder(const QString &hint, const passwd &user) : m_path(kvtest::makeTempDir(hint))
    {
        for (QString at = QFileInfo(m_path).absolutePath(); at.startsWith(kvtest::sandboxRoot());
             at = QFileInfo(at).absolutePath()) {
            m_opened << at;
            chmod(QFile::encodeName(at).constData(), 0711);
        }
        m_owned = chown(QFile::encodeName(m_path).constData(), user.pw_uid, user.pw_gid) == 0;
    }
    ~OtherUsersFolder()
    {
        for (const QString &folder : qAsConst(m_opened)) {
            chmod(QFile::encodeName(folder).constData(), 0700);
        }
    }
    OtherUsersFolder(const OtherUsersFolder &) = delete;
    OtherUsersFolder &operator=(const OtherUsersFolder &) = delete;
    bool owned() const { return m_owned; }
    const QString &path() const { return m_path; }
    // The user's cache folder there and no runtime folder.
    std::vector<QByteArray> environment() const
    {
        return {"XDG_CACHE_HOME=" + QFile::encodeName(m_path) + "/cache", "XDG_RUNTIME_DIR="};
    }

private:
    QString m_path;
    QStringList m_opened;
    bool m_owned = false;
};

// A user allowed one thread (as `prlimit --nproc=1` allows): the project
// and direct forms cannot start the thread that takes the stop signals, and
// end at once saying so, having made nothing, instead of ending by an
// uncaught exception.
TEST(ResourceLimitsTest, OneThreadEndsTheFormsSayingSo)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "running the converter as another user needs root";
    }
    const passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const OtherUsersFolder other("onethread", *nobody);
    ASSERT_TRUE(other.owned());
    const QString &folder = other.path();
    writeBytes(folder + "/room.ptx", spherePtx(36, 18));
    const std::vector<QByteArray> environment = other.environment();
    const struct {
        const char *name;
        QStringList args;
    } forms[] = {
        {"project", {"--project", folder + "/Site/Site.qvp", folder + "/room.ptx"}},
        {"direct", {"-o", folder + "/out/room.zrdx", folder + "/room.ptx"}},
    };
    for (const auto &form : forms) {
        SCOPED_TRACE(form.name);
        const LimitedRun run = runLimited(form.args, RLIMIT_NPROC, 1, nobody, environment);
        EXPECT_EQ(run.signal, 0) << run.err.toStdString();
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("ZrdConverter: cannot start a thread")) << run.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder + "/Site"));
        EXPECT_FALSE(QFileInfo::exists(folder + "/out"));
    }
}

// A user allowed a few threads: the threads that start do the work (the
// render reads its scans on the painting thread when the reading thread is
// refused), and the project comes out with the same standard views as
// without a limit, instead of without them and "out of memory".
TEST(ResourceLimitsTest, AFewThreadsMakeTheSameProject)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "running the converter as another user needs root";
    }
    const passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const OtherUsersFolder other("fewthreads", *nobody);
    ASSERT_TRUE(other.owned());
    const QString &folder = other.path();
    writeBytes(folder + "/room.ptx", spherePtx(72, 36));
    // The views' tiles and previews, by name and bytes.
    const auto views = [](const QString &project) {
        QStringList files;
        for (const QString &line : kvtest::treeListing(QFileInfo(project).absolutePath() + "/Site_Results/Orthophotos")) {
            if (line.contains(".png ") || line.contains(".qdim ")) {
                files << line;
            }
        }
        return files;
    };
    const LimitedRun free = runLimited({"--project", folder + "/free/Site.qvp", folder + "/room.ptx"}, RLIMIT_NPROC,
                                       RLIM_INFINITY, nobody, other.environment());
    ASSERT_EQ(free.exitCode, 0) << free.err.toStdString();
    const QStringList expected = views(folder + "/free/Site.qvp");
    ASSERT_FALSE(expected.isEmpty());
    for (const rlim_t threads : {rlim_t(2), rlim_t(3), rlim_t(8)}) {
        SCOPED_TRACE(threads);
        const QString project = folder + QStringLiteral("/limited%1/Site.qvp").arg(threads);
        const LimitedRun run =
            runLimited({"--project", project, folder + "/room.ptx"}, RLIMIT_NPROC, threads, nobody, other.environment());
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("out of memory")) << run.err.toStdString();
        EXPECT_EQ(views(project), expected);
    }
}

} // namespace kvt_ResourceLimitsTest
