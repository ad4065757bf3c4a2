#include "layoutjob/LayoutJob.h"

#include "RecordingFeedback.h"

#include "FileFaults.h"
#include "LayoutJobFixture.h"
#include "TestEnv.h"
#include "app/QuarvindApplication.h"
#include "defs/ElementTypes.h"
#include "defs/EnumTexts.h"
#include "defs/ExportTypes.h"
#include "defs/SheetTypes.h"
#include "defs/TaskStatus.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementProcessable.h"
#include "export/KvoExport.h"
#include "files/AtomicFile.h"
#include "import/ConverterRunner.h"
#include "layout/KvoFileHandler.h"
#include "layout/LayoutRenderRun.h"
#include "QvpFileHandler.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <map>

namespace kvt_layoutjob_LayoutJobRunTest {

namespace {

using layoutjobtest::RecordingFeedback;
using layoutjobtest::standInConverter;
using layoutjobtest::writeMadeLayout;

// The converter the jobs of one test start, set back afterwards.
class Converter
{
public:
    explicit Converter(const QString &program) { ConverterRunner::setProcessProgram(program); }
    ~Converter()
    {
        ConverterRunner::setProcessProgram(QString());
        layoutrender::setStopGrace(0);
    }
};

layoutjob::Input inputFor(const std::shared_ptr<ElementBaseSection> &section, const QString &project = QString(),
                          const QString &index = QString())
{
    layoutjob::Input input;
    input.element = section;
    input.projectFile = project;
    input.scanIndex = index;
    return input;
}

// Runs the job and asks it to stop once the converter reported its first
// scan.
layoutjob::Outcome runAndStopOnceReported(const std::shared_ptr<ElementBaseSection> &section)
{
    RecordingFeedback feedback;
    feedback.cancelWhen = [](const QString &text, float) { return text.startsWith(QStringLiteral("Scan 1")); };
    return layoutjob::run(inputFor(section), feedback);
}

// Every file below folder with its bytes, by path relative to it.
std::map<QString, QByteArray> snapshot(const QString &folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[path.mid(folder.size())] = kvtest::readAll(path);
    }
    return files;
}

} // namespace

TEST(LayoutJobRunTest, LayoutJobRunsTheConverterWithAJobFile)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("renderjob"));
    for (const auto &c : layoutjobtest::converterCases(folder)) {
        SCOPED_TRACE(c.name);
        Converter converter(standInConverter(folder, c.body));
        auto section = layoutjobtest::layoutAroundTwoScans(folder, QStringLiteral("Section_%1").arg(c.status));
        RecordingFeedback feedback;
        const layoutjob::Outcome outcome =
            layoutjob::run(inputFor(section, folder + QStringLiteral("/P.qvp"), folder + QStringLiteral("/s.zrdx")),
                           feedback);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.text, QLatin1String(c.text));
        EXPECT_EQ(outcome.reason, QLatin1String(c.reason));
        EXPECT_EQ(QFileInfo::exists(section->getOutputFile()), c.file);
        // The command line names the job file only; the job file names the
        // project, the index, the output and the element, and is gone after
        // the run.
        const QString args = QString::fromUtf8(kvtest::readAll(folder + QStringLiteral("/args"))).trimmed();
        EXPECT_TRUE(args.startsWith(QStringLiteral("--layout "))) << args.toStdString();
        // It lay, readable by its owner only, in this process's own
        // temporary folder.
        const QString jobFile = args.section(QLatin1Char(' '), 1);
        EXPECT_TRUE(jobFile.startsWith(QuarvindApplication::currentTmpPath() + QLatin1Char('/')))
            << jobFile.toStdString();
        EXPECT_EQ(kvtest::readAll(folder + QStringLiteral("/mode")).trimmed(), QByteArray("600"));
        EXPECT_FALSE(QFileInfo::exists(jobFile));
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(jobFile).path()));
        const QByteArray job = kvtest::readAll(folder + QStringLiteral("/job"));
        EXPECT_TRUE(job.contains(section->getOutputFile().toUtf8()));
        EXPECT_TRUE(job.contains((folder + QStringLiteral("/P.qvp")).toUtf8()));
        EXPECT_TRUE(job.contains((folder + QStringLiteral("/s.zrdx")).toUtf8()));
        EXPECT_TRUE(job.contains("elementtype=\"1008\""));
        const QStringList steps = feedback.take();
        ASSERT_FALSE(steps.isEmpty());
        EXPECT_EQ(steps.first(), QStringLiteral("Compute layout 0.0"));
        if (c.file) {
            EXPECT_EQ(steps, (QStringList{"Compute layout 0.0", "Scan 1 of 1: A 50.0", "Load files 0.0"}));
        }
    }
}

// The job file carries the scans' password: it goes as soon as the
// converter has read it (its first progress line), not only when the
// converter has ended, so that a program killed meanwhile leaves none.
TEST(LayoutJobRunTest, TheJobFileGoesOnceTheConverterHasReadIt)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("renderjobgone"));
    Converter converter(standInConverter(
        folder, QStringLiteral("echo 'Progress 1 Scan 1 of 1: A'\n"
                               "for i in $(seq 200); do [ -e \"$2\" ] || break; sleep 0.05; done\n"
                               "if [ -e \"$2\" ]; then echo kept > '%1/seen'; else echo gone > '%1/seen'; fi\n")
                    .arg(folder)));
    auto section = layoutjobtest::layoutAroundTwoScans(folder, QStringLiteral("Section_jobgone"));
    RecordingFeedback feedback;
    layoutjob::run(inputFor(section, folder + QStringLiteral("/P.qvp"), folder + QStringLiteral("/s.zrdx")), feedback);
    EXPECT_EQ(kvtest::readAll(folder + QStringLiteral("/seen")), QByteArray("gone\n"));
}

TEST(LayoutJobRunTest, StopEndsTheConverter)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("renderstop"));
    Converter converter(standInConverter(folder, QStringLiteral("echo 'Progress 1 Scan 1 of 1: A'\nexec sleep 60\n")));
    auto section = layoutjobtest::layoutAroundTwoScans(folder, QStringLiteral("Section_stop"));
    const layoutjob::Outcome outcome = runAndStopOnceReported(section);
    EXPECT_EQ(outcome.status, ElementProcessable::JOB_INTERRUPTED);
    EXPECT_FALSE(QFileInfo::exists(section->getOutputFile()));
}

// Stop asks the converter to end (SIGTERM) and gives it the time to remove
// what it wrote, instead of killing it at once: the stand-in says it ended
// on its own.
TEST(LayoutJobRunTest, StopAsksTheConverterToEndBeforeKillingIt)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("renderterm"));
    Converter converter(standInConverter(folder, QStringLiteral("sleep 60 & p=$!\n"
                                                       "trap 'kill $p; echo removed > \"$out.ended\"; exit 1' TERM\n"
                                                       "echo 'Progress 1 Scan 1 of 1: A'\n"
                                                       "wait $p\n")));
    auto section = layoutjobtest::layoutAroundTwoScans(folder, QStringLiteral("Section_term"));
    const layoutjob::Outcome outcome = runAndStopOnceReported(section);
    EXPECT_EQ(outcome.status, ElementProcessable::JOB_INTERRUPTED);
    EXPECT_EQ(kvtest::readAll(section->getOutputFile() + QStringLiteral(".ended")), QByteArray("removed\n"));
    EXPECT_FALSE(QFileInfo::exists(section->getOutputFile()));
}

// A converter that does not end when asked is killed after the grace
// period; the files its render left beside the layout go, the earlier
// layout file and its settings stay.
TEST(LayoutJobRunTest, AConverterThatDoesNotEndIsKilledAndItsFilesGo)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("renderkill"));
    auto section = layoutjobtest::layoutAroundTwoScans(folder, QStringLiteral("Section_kill"));
    ASSERT_NO_FATAL_FAILURE(writeMadeLayout(*section));
    section->setTileRes(0.02);
    const QString kvo = section->getOutputFile();
    const QByteArray earlier = kvtest::readAll(kvo);
    Converter converter(standInConverter(folder, QStringLiteral("trap '' TERM\n"
                                                       "mkdir -p \"${out%.kvo}_results/layout\"\n"
                                                       "echo left > \"${out%.kvo}_results/layout/t0_1.png\"\n"
                                                       "echo left > \"${out%.kvo}_info/thumbnail_1.png\"\n"
                                                       "echo 'Progress 1 Scan 1 of 1: A'\n"
                                                       "exec sleep 60\n")));
    layoutrender::setStopGrace(100);
    const layoutjob::Outcome outcome = runAndStopOnceReported(section);
    EXPECT_EQ(outcome.status, ElementProcessable::JOB_INTERRUPTED);
    const QString base = folder + QStringLiteral("/Section_kill");
    EXPECT_EQ(kvtest::readAll(kvo), earlier);
    EXPECT_TRUE(QFileInfo::exists(base + QStringLiteral("_info/layout.xml")));
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("_results/layout/t0_1.png")));
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("_info/thumbnail_1.png")));
}

// With the real converter and the real writers, from a project of three
// scans of a room: the job computes the missing layout, reports the
// converter's progress, and writes the drawings ticked for it; run again,
// it neither computes nor changes the layout. Stopped once the converter
// reported its first scan, a job of a finer layout ends interrupted and
// leaves neither the layout file nor any of its tiles or drawings.
class LayoutJobRoomTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        ASSERT_FALSE(python.isEmpty());
        QProcess make;
        make.start(python, {QStringLiteral(KV_ROOM_PROJECT_SCRIPT), QStringLiteral(KV_ZRDCONVERTER_BIN), dir.path(),
                            QStringLiteral("Room"), QStringLiteral("240")});
        ASSERT_TRUE(make.waitForFinished(120000));
        ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
        project = dir.path() + QStringLiteral("/Room.qvp");
        index = dir.path() + QStringLiteral("/Room_PointCloud/Room.zrdx");
        ASSERT_TRUE(QFileInfo::exists(project));
        ASSERT_TRUE(QFileInfo::exists(index));
        ConverterRunner::setProcessProgram(QStringLiteral(KV_ZRDCONVERTER_BIN));
        qvdefs::setKvo2DwgProgram(QStringLiteral(KV_KVO2DWG_BIN));
    }
    void TearDown() override
    {
        ConverterRunner::setProcessProgram(QString());
        qvdefs::setKvo2DwgProgram(QString());
    }

    // A top view of the whole room (12 m x 8 m, 4 m deep) at the pixel
    // size res, with its layout and elevation sheets and DXF export.
    std::shared_ptr<ElementBaseSection> topView(const QString &name, double res)
    {
        auto s = std::make_shared<ElementBaseSection>();
        s->setType(qvdefs::TYPE_SECTION);
        s->setProjection(qvdefs::PROJECTION_FRONT);
        const cv::Mat_<double> view = qvdefs::getProjectionMotion(qvdefs::PROJECTION_TOP).clone();
        s->setProjectM(view);
        s->setViewProjection(qvdefs::PROJECTION_TOP);
        s->setViewMatrix(view);
        const cv::Mat_<double> back = view.inv();
        const double faces[8][3] = {{0, 0, 0}, {0, 0, 0}, {6, 0, 0},  {-6, 0, 0},
                                    {0, 4, 0}, {0, -4, 0}, {0, 0, 2}, {0, 0, -2}};
        for (int k = 2; k <= 7; ++k) {
            s->handles.insert(k, cv::Mat(back * (cv::Mat_<double>(4, 1) << faces[k][0], faces[k][1], faces[k][2], 1.0)));
        }
        // The tile width as an element read from a project has it: 1000
        // pixels.
        s->setTileRes(res);
        s->setImgTileSize(res * 1000.0);
        s->setSheetTypes(qvdefs::SHEET_LAYOUT | qvdefs::SHEET_ELEVATION);
        s->setOutputFile(dir.path() + QStringLiteral("/Room_Results/") + name + QStringLiteral(".kvo"));
        s->setExportType(-1, false);
        s->setExportType(qvdefs::EXPORT_DXF, true);
        return s;
    }

    QTemporaryDir dir;
    QString project;
    QString index;
};

TEST_F(LayoutJobRoomTest, ComputesTheLayoutAndWritesItsDrawings)
{
    auto view = topView(QStringLiteral("Plan"), 0.04);
    const QString kvo = view->getOutputFile();
    RecordingFeedback feedback;
    const layoutjob::Outcome outcome = layoutjob::run(inputFor(view, project, index), feedback);
    ASSERT_EQ(outcome.status, ElementProcessable::JOB_DONE) << outcome.text.toStdString();
    EXPECT_TRUE(outcome.rendered);
    EXPECT_TRUE(outcome.text.isEmpty());
    EXPECT_EQ(view->getProcessStatus(), 0);

    // The layout file holds both sheets with tiles that are there.
    KvoFileHandler layout;
    ASSERT_TRUE(layout.readKVOXMLFile(kvo));
    for (const quint64 sheet : {qvdefs::SHEET_LAYOUT, qvdefs::SHEET_ELEVATION}) {
        ASSERT_TRUE(layout.setActiveSheetType(sheet)) << sheet;
        const QList<int> tiles = layout.getGridTileIds();
        EXPECT_FALSE(tiles.isEmpty());
        int present = 0;
        for (const int id : tiles) {
            const QString path = layout.getTileFilePath(id, true);
            present += !path.isEmpty() && QFileInfo::exists(path);
        }
        EXPECT_GT(present, 0) << sheet;
    }
    // The drawings of the layout sheet, relative and absolute; none of the
    // height sheet.
    const QString results = dir.path() + QStringLiteral("/Room_Results/Plan_results/");
    EXPECT_GT(QFileInfo(results + QStringLiteral("Plan_layout.dxf")).size(), 0);
    EXPECT_GT(QFileInfo(results + QStringLiteral("Plan_layout_absolute.dxf")).size(), 0);
    EXPECT_TRUE(layoutjob::missingExports(*view, false).isEmpty());

    // The steps: the converter's from 0 up to 100 percent, the reading of
    // the layout file, then the two drawings of each sheet (the height
    // sheet's writer writes none).
    const QStringList steps = feedback.take();
    ASSERT_GE(steps.size(), 5);
    EXPECT_EQ(steps.first(), QStringLiteral("Compute layout 0.0"));
    const int load = steps.indexOf(QStringLiteral("Load files 0.0"));
    ASSERT_GT(load, 1);
    double last = 0.0;
    for (int i = 1; i < load; ++i) {
        const double percent = steps[i].section(QLatin1Char(' '), -1).toDouble();
        EXPECT_GE(percent, last) << steps[i].toStdString();
        last = percent;
    }
    EXPECT_EQ(last, 100.0);
    const QStringList drawings{"Write DXF 25.0", "Write DXF 50.0", "Write DXF 75.0", "Write DXF 100.0"};
    EXPECT_EQ(steps.mid(load + 1), drawings);

    // Run again: the layout is as the element asks, nothing is computed and
    // the layout file stays byte for byte; the drawings are written again.
    const QByteArray before = kvtest::readAll(kvo);
    const layoutjob::Outcome again = layoutjob::run(inputFor(view, project, index), feedback);
    EXPECT_EQ(again.status, ElementProcessable::JOB_DONE);
    EXPECT_FALSE(again.rendered);
    EXPECT_EQ(kvtest::readAll(kvo), before);
    EXPECT_EQ(feedback.take(), QStringList{"Load files 0.0"} + drawings);
}

TEST_F(LayoutJobRoomTest, AStoppedJobLeavesNothingBehind)
{
    const std::map<QString, QByteArray> before = snapshot(dir.path());
    auto view = topView(QStringLiteral("Fine"), 0.004);
    RecordingFeedback feedback;
    feedback.cancelWhen = [](const QString &text, float) { return text.startsWith(QStringLiteral("Scan 1")); };
    const layoutjob::Outcome outcome = layoutjob::run(inputFor(view, project, index), feedback);
    EXPECT_EQ(outcome.status, ElementProcessable::JOB_INTERRUPTED) << outcome.text.toStdString();
    EXPECT_TRUE(feedback.cancel.load());
    EXPECT_FALSE(QFileInfo::exists(view->getOutputFile()));
    // No tile, thumbnail, settings or drawing of the stopped render stays:
    // the project's folder holds what it held before.
    std::map<QString, QByteArray> after = snapshot(dir.path());
    EXPECT_EQ(after.size(), before.size());
    for (const auto &entry : after) {
        EXPECT_TRUE(before.count(entry.first)) << entry.first.toStdString();
    }
    const QStringList steps = feedback.take();
    EXPECT_FALSE(steps.contains(QStringLiteral("Load files 0.0")));
}

} // namespace kvt_layoutjob_LayoutJobRunTest
