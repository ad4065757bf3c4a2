#include "elements/ElementFactory.h"
#include "elements/annotation/ElementDataStream.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "defs/ElementTypes.h"

#include "SpawnedRun.h"
#include "TestEnv.h"
#include "TreeListing.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace kvt_export_Kvo2DwgStopTest {

// The CAD converter asked to stop (SIGTERM: the program's stop, or the end
// of the program that started it) while it writes a drawing: it ends by
// itself, and no temporary file of its drawing stays beside it.
inline namespace local {

using Started = kvtest::SpawnedRun;
using kvtest::readUntil;

// The converter on the height points of input, writing output. held: its
// standard output is a full pipe, so that its first line waits until the
// test reads; extra: more environment ("NAME=value").
Started start(const QString &input, const QString &output, bool held, const QStringList &extra = {})
{
    QList<QByteArray> environment;
    for (const QString &e : extra) {
        environment << e.toUtf8();
    }
    return kvtest::spawnWithPipes({KV_KVO2DWG_BIN, "--addPoints", "-i", QFile::encodeName(input), "-o",
                                   QFile::encodeName(output), "-u", "meter"},
                                  held ? kvtest::SpawnedOutput::Held : kvtest::SpawnedOutput::Open, environment);
}

// Reads both outputs to their end and waits for the run; its wait status.
int finish(const Started &run, QByteArray &out, QByteArray &err)
{
    return kvtest::finishSpawned(run, out, err);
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
