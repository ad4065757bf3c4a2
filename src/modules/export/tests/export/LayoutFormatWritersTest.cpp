#include "export/LayoutFormatWriters.h"
#include "export/KvoExport.h"

#include "AssImpTestSupport.h"

#include "defs/ElementTypes.h"
#include "defs/ExportTypes.h"
#include "defs/SheetTypes.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"

#include "FileFaults.h"
#include "HeldElsewhere.h"
#include "TestEnv.h"
#include "files/AtomicFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/types.h>

namespace kvt_export_LayoutFormatWritersTest {

// The format -> writer map against the export-format rows and against the
// files the writers really leave on disk (the real CAD converter, the scene
// builder).
using namespace assimptest;

inline namespace local {

std::shared_ptr<ElementBaseSection> sectionFor(const QString &layout)
{
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_SECTION));
    section->setOutputFile(layout);
    return section;
}

// A layout sheet of two 2 m tiles far from the origin, both with images.
class LayoutFormatWritersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = QDir(kvtest::makeTempDir(QStringLiteral("kvowriters"))).absolutePath();
        writeImage(dir + QStringLiteral("/Plan_results/t0.png"));
        writeImage(dir + QStringLiteral("/Plan_results/t1.png"));
        const auto tile = [](int id, double x, const char *file) {
            const double y = 5334760;
            return TileSpec{id, corner(x, y, 0), corner(x + 2, y, 0), corner(x, y + 2, 0), corner(x + 2, y + 2, 0),
                            QLatin1String(file)};
        };
        kvo = writeLayout(dir + QStringLiteral("/Plan.kvo"), 2, 1, 2,
                          {tile(0, 691600, "Plan_results/t0.png"), tile(1, 691602, "Plan_results/t1.png")});
        qvdefs::setKvo2DwgProgram(QStringLiteral(KV_KVO2DWG_BIN));
    }
    void TearDown() override { qvdefs::setKvo2DwgProgram(QString()); }

    QString dir;
    QString kvo;
};

// A stand-in CAD converter: a shell script doing what body says, each start
// noted in dir/starts.
QString standInConverter(const QString &dir, const QString &body)
{
    const QString path = dir + QStringLiteral("/kvo2dwg.sh");
    QFile script(path);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\necho start >> '%1/starts'\n").arg(dir).toUtf8() + body.toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace local

TEST(LayoutFormatWriters, EveryFormatALayoutJobWritesHasAWriterAndNoOtherHas)
{
    const auto &writers = qvdefs::layoutFormatWriters();
    for (const qvdefs::ExportFormat &format : qvdefs::exportFormatTable()) {
        SCOPED_TRACE(format.extension);
        const bool written = format.layout != qvdefs::LayoutExport::None;
        ASSERT_EQ(writers.contains(format.id), written);
        if (written) {
            EXPECT_TRUE(bool(writers.value(format.id).write));
        }
    }
    for (const int id : writers.keys()) {
        EXPECT_NE(qvdefs::exportFormat(id), nullptr) << id;
    }
}

TEST(LayoutFormatWriters, AMissingSectionFailsAfterTheFormatsSteps)
{
    for (auto it = qvdefs::layoutFormatWriters().cbegin(); it != qvdefs::layoutFormatWriters().cend(); ++it) {
        const qvdefs::ExportFormat *format = qvdefs::exportFormat(it.key());
        SCOPED_TRACE(format->extension);
        int steps = 0;
        qvdefs::LayoutExportRequest request;
        request.sheet = qvdefs::SHEET_LAYOUT;
        request.absoluteDwg = true;
        request.step = [&steps] { ++steps; };
        EXPECT_FALSE(it.value().write(request));
        EXPECT_EQ(steps, format->layoutSteps);
    }
}

TEST_F(LayoutFormatWritersTest, EachWriterWritesTheFilesItNames)
{
    struct Case {
        qvdefs::EXPORTTYPES format;
        bool absoluteDwg;
        QStringList files; // relative to the layout's folder
    };
    const Case cases[] = {
        {qvdefs::EXPORT_DXF, false, {"Plan_results/Plan_layout.dxf", "Plan_results/Plan_layout_absolute.dxf"}},
        {qvdefs::EXPORT_DWG, false, {"Plan_layout.dxf"}},
        {qvdefs::EXPORT_DWG, true, {"Plan_layout.dxf", "Plan_layout_absolute.dxf"}},
        {qvdefs::EXPORT_COLLADA, false, {"Plan_layout.dae"}},
        {qvdefs::EXPORT_DIRECTX, false, {"Plan_layout.x"}},
        {qvdefs::EXPORT_3DS, false, {"Plan_layout.3ds"}},
        {qvdefs::EXPORT_STEP, false, {"Plan_layout.stp"}},
    };
    for (const Case &c : cases) {
        const qvdefs::LayoutFormatWriter writer = qvdefs::layoutFormatWriters().value(c.format);
        SCOPED_TRACE(qvdefs::exportFormat(c.format)->extension);
        QStringList expected;
        for (const QString &file : c.files) {
            expected << dir + QLatin1Char('/') + file;
        }
        ASSERT_TRUE(bool(writer.files));
        const QStringList named = writer.files(kvo, qvdefs::SHEET_LAYOUT, c.absoluteDwg);
        EXPECT_EQ(named, expected);

        for (const QString &file : named) {
            QFile::remove(file);
        }
        int shifts = 0;
        qvdefs::LayoutExportRequest request;
        request.section = sectionFor(kvo);
        request.sheet = qvdefs::SHEET_LAYOUT;
        request.absoluteDwg = c.absoluteDwg;
        request.geoRefShift = [&shifts] {
            ++shifts;
            return cv::Mat_<double>(cv::Mat_<double>::eye(4, 4));
        };
        ASSERT_TRUE(writer.write(request));
        for (const QString &file : named) {
            EXPECT_GT(QFileInfo(file).size(), 0) << file.toStdString();
        }
        // Only the Collada scene carries the project's geo-reference shift.
        EXPECT_EQ(shifts, c.format == qvdefs::EXPORT_COLLADA ? 1 : 0);
    }
}

TEST_F(LayoutFormatWritersTest, KmzAndWorldFilesNameNoFilesAndWriteThroughTheirWriters)
{
    const auto &writers = qvdefs::layoutFormatWriters();
    EXPECT_FALSE(bool(writers.value(qvdefs::EXPORT_KMZ).files));
    EXPECT_FALSE(bool(writers.value(qvdefs::EXPORT_WORLD).files));

    qvdefs::LayoutExportRequest request;
    request.section = sectionFor(kvo);
    request.sheet = qvdefs::SHEET_LAYOUT;
    // The job hands a KMZ no reference system: nothing is placed on the globe.
    EXPECT_FALSE(writers.value(qvdefs::EXPORT_KMZ).write(request));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/Plan_layout.kmz")));

    EXPECT_TRUE(writers.value(qvdefs::EXPORT_WORLD).write(request));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/Plan_results/t0.pgw")));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/Plan_results/t1.pgw")));
}

// A stop while the CAD converter writes the first drawing: the converter
// is ended, the unfinished file it left beside the drawing goes, and the
// second drawing is not started; the temporary file of that drawing that
// another converter still writes stays.
TEST_F(LayoutFormatWritersTest, AStopEndsTheConverterAndLeavesNoFileOfTheRun)
{
    const QString results = dir + QStringLiteral("/Plan_results");
    const QString live = results + QStringLiteral("/.Plan_layout.dxf.ba9876543210.tmp");
    ASSERT_TRUE(AtomicFile::writeFile(live, "another converter's"));
    const kvtest::HeldElsewhere writer(live);
    ASSERT_TRUE(writer.held());
    const QStringList before = kvtest::entriesOf(results);
    qvdefs::setKvo2DwgProgram(standInConverter(
        dir, QStringLiteral("echo partial > '%1/.Plan_layout.dxf.0123456789ab.tmp'\n"
                            "echo $$ > '%2/pid.tmp' && mv '%2/pid.tmp' '%2/pid'\n"
                            "exec sleep 60\n")
                 .arg(results, dir)));
    const QString pidFile = dir + QStringLiteral("/pid");
    qvdefs::LayoutExportRequest request;
    request.section = sectionFor(kvo);
    request.sheet = qvdefs::SHEET_LAYOUT;
    int steps = 0;
    request.step = [&steps] { ++steps; };
    QString abnormal;
    request.abnormal = [&abnormal](const QString &how) { abnormal = how; };
    // The stop comes once the converter has begun writing.
    request.stop = [&pidFile] { return QFileInfo::exists(pidFile); };
    EXPECT_FALSE(qvdefs::layoutFormatWriters().value(qvdefs::EXPORT_DXF).write(request));
    const qint64 pid = kvtest::readAll(pidFile).trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    // Ended and reaped: no process of that id.
    EXPECT_NE(::kill(pid_t(pid), 0), 0);
    EXPECT_EQ(kvtest::readAll(dir + QStringLiteral("/starts")), QByteArray("start\n"));
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(kvtest::entriesOf(results), before);
    EXPECT_TRUE(abnormal.isEmpty()) << abnormal.toStdString();
}

// What converters that are gone (killed while they wrote) left of the
// drawings is taken back when they are written again; the file of a
// converter still writing one stays, and so does anything else of a name
// like it.
TEST_F(LayoutFormatWritersTest, AnExportTakesBackWhatGoneConvertersLeftOfItsDrawings)
{
    const QString results = dir + QStringLiteral("/Plan_results");
    const QStringList gone{results + QStringLiteral("/.Plan_layout.dxf.0123456789ab.tmp"),
                           results + QStringLiteral("/.Plan_layout_absolute.dxf.ba9876543210.tmp")};
    const QStringList kept{results + QStringLiteral("/.Plan_layout.dxf.0123456789.tmp"),
                           results + QStringLiteral("/Plan_layout.dxf.0123456789ab.tmp")};
    const QString live = results + QStringLiteral("/.Plan_layout.dxf.fedcba987654.tmp");
    for (const QString &path : gone + kept + QStringList{live}) {
        ASSERT_TRUE(AtomicFile::writeFile(path, "0\nSECTION\n"));
    }
    const kvtest::HeldElsewhere writer(live);
    ASSERT_TRUE(writer.held());
    qvdefs::LayoutExportRequest request;
    request.section = sectionFor(kvo);
    request.sheet = qvdefs::SHEET_LAYOUT;
    EXPECT_TRUE(qvdefs::layoutFormatWriters().value(qvdefs::EXPORT_DXF).write(request));
    EXPECT_TRUE(QFileInfo::exists(results + QStringLiteral("/Plan_layout.dxf")));
    EXPECT_TRUE(QFileInfo::exists(results + QStringLiteral("/Plan_layout_absolute.dxf")));
    for (const QString &path : gone) {
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    }
    for (const QString &path : kept + QStringList{live}) {
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }
}

// The same for a layout's drawings on their own, as the program does for
// each layout when it opens a project or the layout: beside the layout
// (DWG requests) and in its results folder, for every sheet and both
// forms; not a live converter's file, not another layout's, not a file of
// another form.
TEST_F(LayoutFormatWritersTest, TheTemporaryDrawingsOfGoneConvertersAreTakenBack)
{
    const QString results = dir + QStringLiteral("/Plan_results");
    const QStringList gone{dir + QStringLiteral("/.Plan_layout.dxf.0123456789ab.tmp"),
                           dir + QStringLiteral("/.Plan_reflectivity_absolute.dxf.0123456789ab.tmp"),
                           results + QStringLiteral("/.Plan_layout.dxf.0123456789ab.tmp"),
                           results + QStringLiteral("/.Plan_color(replace).dxf.ba9876543210.tmp")};
    const QStringList kept{dir + QStringLiteral("/.Other_layout.dxf.0123456789ab.tmp"),
                           dir + QStringLiteral("/.Plan.kvo.0123456789ab.tmp"),
                           dir + QStringLiteral("/.Plan_layout.dae.0123456789ab.tmp"),
                           results + QStringLiteral("/.Plan_layout.dxf.tmp"),
                           results + QStringLiteral("/Plan_layout.dxf")};
    const QString live = results + QStringLiteral("/.Plan_layout.dxf.fedcba987654.tmp");
    for (const QString &path : gone + kept + QStringList{live}) {
        ASSERT_TRUE(AtomicFile::writeFile(path, "0\nSECTION\n"));
    }
    const kvtest::HeldElsewhere writer(live);
    ASSERT_TRUE(writer.held());
    QStringList removed = qvdefs::removeStaleDrawings(kvo);
    removed.sort();
    QStringList expected = gone;
    expected.sort();
    EXPECT_EQ(removed.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
    for (const QString &path : kept + QStringList{live}) {
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }
}

// A converter that ends by a signal, or with a code and no "Kvo2Dwg:" line
// saying why, is told as such; one that says why is no abnormal end.
TEST_F(LayoutFormatWritersTest, AConverterThatEndsAbnormallyIsToldHow)
{
    struct Case {
        const char *body;
        const char *abnormal;
    };
    const Case cases[] = {
        {"kill -9 $$\n", "ended by signal 9 (SIGKILL)"},
        {"echo 'Elements: 0'\nexit 3\n", "ended with code 3"},
        {"echo 'Kvo2Dwg: the layout has no sheet layout'\nexit 1\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        qvdefs::setKvo2DwgProgram(standInConverter(dir, QLatin1String(c.body)));
        qvdefs::LayoutExportRequest request;
        request.section = sectionFor(kvo);
        request.sheet = qvdefs::SHEET_LAYOUT;
        QStringList told;
        request.abnormal = [&told](const QString &how) { told << how; };
        EXPECT_FALSE(qvdefs::layoutFormatWriters().value(qvdefs::EXPORT_DXF).write(request));
        // Both drawings were tried, each told.
        const QStringList expected =
            *c.abnormal ? QStringList{QLatin1String(c.abnormal), QLatin1String(c.abnormal)} : QStringList();
        EXPECT_EQ(told, expected);
    }
}

} // namespace kvt_export_LayoutFormatWritersTest
