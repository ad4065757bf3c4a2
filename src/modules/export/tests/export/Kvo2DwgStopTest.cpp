#include "elements/ElementFactory.h"
#include "elements/annotation/ElementDataStream.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "defs/ElementTypes.h"

#include "TestEnv.h"
#include "TreeListing.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace kvt_export_Kvo2DwgStopTest {

// The CAD converter asked to stop (SIGTERM: the program's stop, or the end
// of the program that started it) while it writes a drawing: it ends by
// itself, and no temporary file of its drawing stays beside it.
inline namespace local {

struct Started {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

// The converter on the height points of input, writing output. held: its
// standard output is a full pipe, so that its first line waits until the
// test reads; extra: more environment ("NAME=value").
Started start(const QString &input, const QString &output, bool held, const QStringList &extra = {})
{
    Started run;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        return run;
    }
    if (held) {
        fcntl(out[1], F_SETPIPE_SZ, 4096);
        fcntl(out[1], F_SETFL, O_NONBLOCK);
        const char filler[4096] = {};
        while (write(out[1], filler, sizeof filler) > 0 || errno == EINTR) {
        }
        fcntl(out[1], F_SETFL, 0);
    }
    QList<QByteArray> arguments{KV_KVO2DWG_BIN, "--addPoints", "-i", QFile::encodeName(input), "-o",
                                QFile::encodeName(output), "-u", "meter"};
    std::vector<char *> argv;
    for (QByteArray &a : arguments) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    QList<QByteArray> environment;
    for (char **e = environ; *e; ++e) {
        environment << QByteArray(*e);
    }
    for (const QString &e : extra) {
        environment << e.toUtf8();
    }
    std::vector<char *> envp;
    for (QByteArray &e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // As the program starts it: no signal blocked, SIGTERM's usual action.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, usual;
    sigemptyset(&none);
    sigemptyset(&usual);
    sigaddset(&usual, SIGTERM);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &usual);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (posix_spawn(&run.pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) {
        run.pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(out[1]);
    close(err[1]);
    run.out = out[0];
    run.err = err[0];
    return run;
}

// Reads fd until text appears (true) or its end (false); a minute without a
// byte counts as the end, a bound against a hang.
bool readUntil(int fd, const QByteArray &text, QByteArray &seen)
{
    char buffer[4096];
    while (!seen.contains(text)) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 60000) <= 0) {
            return false;
        }
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        seen.append(buffer, int(n));
    }
    return true;
}

// Reads both outputs to their end and waits for the run; its wait status.
int finish(const Started &run, QByteArray &out, QByteArray &err)
{
    readUntil(run.out, QByteArray("\x01 never printed"), out);
    readUntil(run.err, QByteArray("\x01 never printed"), err);
    close(run.out);
    close(run.err);
    int status = 0;
    waitpid(run.pid, &status, 0);
    return status;
}

// A height-point data file of n points.
QString writePoints(const QString &path, int n)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    QDataStream stream;
    openElementDataStream(stream, &file);
    for (int i = 0; i < n; ++i) {
        auto point = std::dynamic_pointer_cast<ElementHeightPoint>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_HEIGHTPOINT));
        point->setName(QStringLiteral("HP %1").arg(i));
        point->setPoint3d((cv::Mat_<double>(4, 1) << i * 0.5, i * 0.25, 100.0, 1.0));
        point->serialize(stream);
    }
    return path;
}

// The names in folder of the drawing's temporary files, ", " between them.
std::string temporaries(const QString &folder)
{
    return QDir(folder)
        .entryList({QStringLiteral(".heights.dxf.*.tmp")}, QDir::Files | QDir::Hidden | QDir::System)
        .join(QStringLiteral(", "))
        .toStdString();
}

QString statusText(int status)
{
    return WIFEXITED(status) ? QStringLiteral("exit code %1").arg(WEXITSTATUS(status))
                             : QStringLiteral("ended by signal %1").arg(WTERMSIG(status));
}

} // namespace

// The stop comes while the drawing's temporary file is open (the converter
// waits on its "Writing" line): the converter says it stops, removes the
// file and fails; an earlier drawing of the name stays as it was.
TEST(Kvo2DwgStopTest, AStopWhileWritingRemovesThePartialDrawing)
{
    const QString dir = kvtest::makeTempDir(QStringLiteral("kvostop"));
    const QString input = writePoints(dir + QStringLiteral("/points.dat"), 2000);
    const QString output = dir + QStringLiteral("/out/heights.dxf");
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/out")));
    {
        QFile earlier(output);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier drawing\n");
    }
    const Started run = start(input, output, true);
    ASSERT_GE(run.pid, 0);
    EXPECT_TRUE(kvtest::waitFor([&] { return !temporaries(dir + QStringLiteral("/out")).empty(); }, 60000));
    const std::string partial = temporaries(dir + QStringLiteral("/out"));
    kill(run.pid, SIGTERM);
    QByteArray out, err;
    EXPECT_TRUE(readUntil(run.err, "Kvo2Dwg: stopping", err)) << err.toStdString();
    const int status = finish(run, out, err);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << statusText(status).toStdString();
    EXPECT_TRUE(out.contains("Kvo2Dwg: stopped; nothing written")) << out.right(400).toStdString();
    EXPECT_NE(partial, "");
    EXPECT_EQ(temporaries(dir + QStringLiteral("/out")), "") << "the partial drawing stays";
    QFile earlier(output);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("earlier drawing\n"));
}

// The stop comes just before the complete drawing is renamed into place
// (sent from the rename itself): the converter ends by itself, the drawing
// is there and whole, and no temporary file of it stays.
TEST(Kvo2DwgStopTest, AStopAtTheRenameLeavesNoTemporaryFile)
{
    const QString dir = kvtest::makeTempDir(QStringLiteral("kvostoprename"));
    const QString input = writePoints(dir + QStringLiteral("/points.dat"), 20);
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/out")));
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/planted")));
    const QString output = dir + QStringLiteral("/out/heights.dxf");
    const Started run = start(input, output, false,
                              {QStringLiteral("LD_PRELOAD=" KV_KILL_AT_STEP_LIB),
                               QStringLiteral("KV_PLANT_ROOT=%1/planted").arg(dir), QStringLiteral("KV_PLANT_AT=heights.dxf"),
                               QStringLiteral("KV_PLANT_THEN=term")});
    ASSERT_GE(run.pid, 0);
    QByteArray out, err;
    const int status = finish(run, out, err);
    EXPECT_TRUE(WIFEXITED(status)) << statusText(status).toStdString();
    EXPECT_EQ(temporaries(dir + QStringLiteral("/out")), "") << "the drawing's temporary file stays";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        QFile drawing(output);
        ASSERT_TRUE(drawing.open(QIODevice::ReadOnly));
        EXPECT_TRUE(drawing.readAll().endsWith("\nEOF\n"));
    } else {
        EXPECT_FALSE(QFileInfo::exists(output));
    }
}

} // namespace kvt_export_Kvo2DwgStopTest
