#include "jobs/JobProcessHelper.h"

#include "config/ConfigFileHandler.h"
#include "elements/Element.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/ElementProcessable.h"

#include "export/KvoExport.h"
#include "export/KvoExportLayout.h"

#include "LogCapture.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>

#include <string>
#include <vector>

namespace kvt_jobs_JobExportsTest {

// The exports a layout or unrolled section writes after its job: which
// writer is called for which sheet, in which order, with which progress.
namespace {

constexpr quint64 kLayout = 0x1;
constexpr quint64 kColor = 0x4;
constexpr quint64 kDelta = 0x8;
constexpr quint64 kElevation = 0x100;

enum Export { Dwg = 0, Dxf = 1, Collada = 2, Kmz = 3, DirectX = 13, ThreeDs = 15, Step = 16 };

class ExportsHelper : public JobProcessHelper
{
public:
    using JobProcessHelper::processExports;
};

// The project's geo-reference shift as the recording table hands it out.
cv::Mat_<double> geoShift()
{
    cv::Mat_<double> shift = cv::Mat_<double>::eye(4, 4);
    shift(0, 3) = -350000.0;
    shift(1, 3) = -5600000.0;
    return shift;
}

std::string matrixName(const cv::Mat_<double> &m)
{
    if (m.empty()) {
        return "empty";
    }
    return m.size() == cv::Size(4, 4) && cv::norm(m, geoShift()) == 0.0 ? "shift" : "other";
}

// Every status emission and writer call of one run, in order, as text:
// "Write DXF 1/4", "cad 1 1 rel", "scene 256 2 shift", "kmz 1 empty",
// "world". A call whose text equals `failing` returns false.
class Recorder
{
public:
    explicit Recorder(std::string failingCall = std::string()) : failing(std::move(failingCall)) {}

    JobProcessHelper::ExportWriters writers()
    {
        JobProcessHelper::ExportWriters table;
        table.cad = [this](const std::shared_ptr<ElementBaseSection> &section, quint64 sheet, int type,
                           bool relative) {
            return call(section, "cad " + std::to_string(sheet) + " " + std::to_string(type) +
                                     (relative ? " rel" : " abs"));
        };
        table.scene = [this](const std::shared_ptr<ElementBaseSection> &section, quint64 sheet, int type,
                             const cv::Mat_<double> &shift) {
            return call(section, "scene " + std::to_string(sheet) + " " + std::to_string(type) + " " +
                                     matrixName(shift));
        };
        table.kmz = [this](const std::shared_ptr<ElementBaseSection> &section, quint64 sheet,
                           const cv::Mat_<double> &position) {
            return call(section, "kmz " + std::to_string(sheet) + " " + matrixName(position));
        };
        table.worldFiles = [this](const std::shared_ptr<ElementBaseSection> &section) {
            return call(section, "world");
        };
        table.geoRefShift = [] { return geoShift(); };
        return table;
    }

    void listen(JobProcessHelper &helper)
    {
        QObject::connect(
            &helper, &JobProcessHelper::updateStatusElement, &helper,
            [this](std::shared_ptr<Element> element, QString text, float part, float base) {
                QMutexLocker lock(&mutex);
                if (expectedSection && element != expectedSection) {
                    events.push_back("status for another element");
                }
                events.push_back(text.toStdString() + " " + std::to_string(int(part)) + "/" +
                                 std::to_string(int(base)));
            },
            Qt::DirectConnection);
    }

    std::vector<std::string> take()
    {
        QMutexLocker lock(&mutex);
        return std::move(events);
    }

    std::shared_ptr<Element> expectedSection;

private:
    bool call(const std::shared_ptr<ElementBaseSection> &section, const std::string &text)
    {
        QMutexLocker lock(&mutex);
        if (section != expectedSection) {
            events.push_back("writer for another element");
        }
        events.push_back(text);
        return text != failing;
    }

    std::string failing;
    QMutex mutex;
    std::vector<std::string> events;
};

// The two configuration keys the exports read, cleared again afterwards.
class ExportConfig
{
public:
    ExportConfig(bool worldFiles, bool absoluteDwg)
    {
        set(worldFiles, absoluteDwg);
    }
    ~ExportConfig() { set(false, false); }

private:
    static void set(bool worldFiles, bool absoluteDwg)
    {
        auto config = ConfigFileHandler::getInstance();
        config->setBool(QStringLiteral("WriteWorldFiles"), worldFiles);
        config->setBool(QStringLiteral("WriteAbsolutePathDWG"), absoluteDwg);
    }
};

// A real section of the type with the sheets and only the given exports on.
std::shared_ptr<Element> section(int type, quint64 sheets, const std::vector<int> &exports)
{
    auto element = ElementFactory::getInstance()->createElement(type);
    auto *processable = dynamic_cast<ElementBaseSection *>(element.get());
    if (!processable) {
        return element;
    }
    processable->setSheetTypes(sheets);
    processable->setExportType(-1, false);
    for (const int code : exports) {
        processable->setExportType(code, true);
    }
    return element;
}

int statusOf(const std::shared_ptr<Element> &element)
{
    return dynamic_cast<ElementProcessable *>(element.get())->getProcessStatus();
}

// The calls of one sheet with every export switched on, DWG also absolute,
// from progress step `first` on, of `total`.
std::vector<std::string> fullSheet(quint64 sheet, int first, int total)
{
    const std::string s = std::to_string(sheet);
    const auto at = [&](const char *text, int step) {
        return std::string(text) + " " + std::to_string(first + step) + "/" + std::to_string(total);
    };
    return {at("Write DXF", 0),   "cad " + s + " 1 rel",       at("Write DXF", 1),   "cad " + s + " 1 abs",
            at("Write DWG: DWG is written as DXF", 2),   "cad " + s + " 0 rel",       "cad " + s + " 0 abs", at("Write DAE", 3),
            "scene " + s + " 2 shift", at("Write XFile", 4), "scene " + s + " 13 empty", at("Write 3DS", 5),
            "scene " + s + " 15 empty", at("Write Step", 6), "scene " + s + " 16 empty", at("Write KMZ", 7),
            "kmz " + s + " empty"};
}

std::vector<std::string> joined(std::vector<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (auto &part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

const std::vector<int> kAllExports{Dxf, Dwg, Collada, DirectX, ThreeDs, Step, Kmz};

// A layout file with one top-view layout sheet and no other.
const char kLayoutSheetOnly[] = R"(<?xml version="1.0" encoding="utf-8"?>
<KVO version="4">
<Sheet id="0" type="layout" projection="top" unit="m"><Size u="1" v="1"/><TileGeometry width="2.0" resolution="0.1"/></Sheet>
</KVO>
)";

} // namespace

TEST(JobExportsTest, WritersStatusAndResultPerSection)
{
    struct Case {
        const char *name;
        int type;
        quint64 sheets;
        std::vector<int> exports;
        bool worldFiles;
        bool absoluteDwg;
        std::string failing;
        bool result;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"only the delta sheet, no world files", 1008, kDelta, kAllExports, false, true, "", true, {}},
        {"only the delta sheet, world files", 1008, kDelta, kAllExports, true, false, "", true,
         {"Write World 1/0", "world"}},
        {"layout and elevation, DXF only", 1008, kLayout | kElevation, {Dxf}, false, false, "", true,
         {"Write DXF 1/4", "cad 1 1 rel", "Write DXF 2/4", "cad 1 1 abs", "Write DXF 3/4", "cad 256 1 rel",
          "Write DXF 4/4", "cad 256 1 abs"}},
        {"two sheets with world files: counted per sheet, written once", 1024, kLayout | kElevation, {Dwg}, true,
         false, "", true,
         {"Write DWG: DWG is written as DXF 1/4", "cad 1 0 rel", "Write DWG: DWG is written as DXF 2/4", "cad 256 0 rel", "Write World 3/4", "world"}},
        {"every export on two sheets, lowest sheet first, delta skipped", 1025, kColor | kDelta | kLayout,
         kAllExports, true, true, "", true,
         joined({fullSheet(kLayout, 1, 18), fullSheet(kColor, 9, 18), {"Write World 17/18", "world"}})},
        {"a failing writer does not stop the others", 1026, kColor | kLayout, kAllExports, true, true,
         "cad 1 1 rel", false,
         joined({fullSheet(kLayout, 1, 18), fullSheet(kColor, 9, 18), {"Write World 17/18", "world"}})},
        {"failing world files", 1008, kLayout, {Kmz}, true, false, "world", false,
         {"Write KMZ 1/2", "kmz 1 empty", "Write World 2/2", "world"}},
        {"no export switched on", 1008, kLayout | kColor, {}, false, false, "", true, {}},
        {"absolute DWG only when configured", 1008, kLayout, {Dwg}, false, false, "", true,
         {"Write DWG: DWG is written as DXF 1/1", "cad 1 0 rel"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ExportConfig config(c.worldFiles, c.absoluteDwg);
        ExportsHelper helper;
        Recorder recorder(c.failing);
        helper.setExportWriters(recorder.writers());
        recorder.listen(helper);
        auto job = section(c.type, c.sheets, c.exports);
        ASSERT_NE(dynamic_cast<ElementBaseSection *>(job.get()), nullptr);
        recorder.expectedSection = job;
        EXPECT_EQ(helper.processExports(job), c.result);
        EXPECT_EQ(recorder.take(), c.expected);
    }
}

TEST(JobExportsTest, OtherJobTypesExportNothing)
{
    ExportConfig config(true, true);
    ExportsHelper helper;
    Recorder recorder("never");
    helper.setExportWriters(recorder.writers());
    recorder.listen(helper);

    // A section whose type code says volume, and a real volume job.
    auto retyped = section(1008, kLayout, kAllExports);
    retyped->setType(1012);
    auto volume = ElementFactory::getInstance()->createElement(1012);
    ASSERT_TRUE(volume);
    for (const auto &job : {retyped, volume}) {
        EXPECT_TRUE(helper.processExports(job));
    }
    EXPECT_TRUE(helper.processExports(nullptr));
    EXPECT_EQ(recorder.take(), std::vector<std::string>{});
}

// An entry left empty in the table counts as a writer not available: the
// export asked for fails.
TEST(JobExportsTest, AnEmptyWriterEntryFailsItsExport)
{
    ExportsHelper helper;
    helper.setExportWriters(JobProcessHelper::ExportWriters{});
    kvtest::LogCapture log;
    EXPECT_FALSE(helper.processExports(section(1008, kLayout, {Collada})));
    EXPECT_TRUE(log.contains("qvdefs::writeKVO2Assimp not available"));
    EXPECT_FALSE(helper.processExports(section(1008, kLayout, {Kmz})));
    EXPECT_TRUE(log.contains("qvdefs::writeKVO2KMZ not available"));
    EXPECT_TRUE(helper.processExports(section(1008, kLayout, {})));
    {
        ExportConfig world(true, false);
        EXPECT_FALSE(helper.processExports(section(1008, kDelta, {})));
        EXPECT_TRUE(log.contains("qvdefs::writeKVO2WorldFiles not available"));
    }
    EXPECT_FALSE(helper.processExports(section(1008, kLayout, {Dxf})));
    EXPECT_TRUE(log.contains("qvdefs::writeKVO2TeighaDXFDWG not available"));
}

// After the layout or unrolled-section task the job thread writes the
// exports of the layout file; a failed export leaves the job with the save
// error. The task makes no sheets: without its layout file a job writes
// nothing and ends with the layout error.
TEST(JobExportsTest, JobsWriteTheirExportsAfterTheTask)
{
    struct Case {
        int type;
        std::string failing;
        int status;
        const char *file; // the layout file of the job
    };
    const Case cases[] = {{1008, "", 2, "/Made.kvo"},         {1008, "cad 1 1 abs", 2048, "/Made.kvo"},
                          {1024, "", 2, "/Made.kvo"},         {1026, "scene 1 2 shift", 2048, "/Made.kvo"},
                          {1008, "", 0x200000, "/Never.kvo"}, {1025, "", 0x200000, "/Never.kvo"},
                          // There but unusable: no exports made of it, the layout error.
                          {1008, "", 0x200000, "/Huge.kvo"},  {1024, "", 0x200000, "/Broken.kvo"}};
    const QString dir = QDir(kvtest::makeTempDir(QStringLiteral("layoutjobs"))).absolutePath();
    const auto write = [&dir](const char *name, const QByteArray &text) {
        QFile kvo(dir + QLatin1String(name));
        ASSERT_TRUE(kvo.open(QIODevice::WriteOnly));
        kvo.write(text);
    };
    write("/Made.kvo", kLayoutSheetOnly);
    write("/Huge.kvo", QByteArray(kLayoutSheetOnly).replace("u=\"1\" v=\"1\"", "u=\"2000000000\" v=\"2000000000\""));
    write("/Broken.kvo", QByteArray(kLayoutSheetOnly).left(60));
    auto helper = JobProcessHelper::getInstance();
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " failing: " + c.failing + " layout " + c.file);
        ExportConfig config(false, false);
        Recorder recorder(c.failing);
        helper->setExportWriters(recorder.writers());
        auto job = section(c.type, kLayout, {Dxf, Collada});
        dynamic_cast<ElementProcessable *>(job.get())
            ->setOutputFile(dir + QLatin1String(c.file));
        recorder.expectedSection = job;
        ASSERT_TRUE(helper->enqueueJob(job));
        helper->start();
        ASSERT_TRUE(helper->wait(20000));
        helper->setExportWriters(JobProcessHelper::defaultExportWriters());
        EXPECT_EQ(recorder.take(), c.status != 0x200000 ? (std::vector<std::string>{"cad 1 1 rel", "cad 1 1 abs",
                                                                                    "scene 1 2 shift"})
                                                         : std::vector<std::string>{});
        EXPECT_EQ(statusOf(job), c.status);
        // A run never removes the sheets it cannot make again.
        EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/Made.kvo")));
    }
}

// A layout the scan converter made comes without the exports its job ticks
// (here DXF and Collada): the job lists them as missing, runs, writes them
// without computing the layout again, and then lacks none.
TEST(JobExportsTest, AComputedLayoutWithoutItsExportsWritesThem)
{
    const QString dir = QDir(kvtest::makeTempDir(QStringLiteral("missingexports"))).absolutePath();
    const QString kvo = dir + QStringLiteral("/Standard_Top.kvo");
    {
        QFile file(kvo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kLayoutSheetOnly);
    }
    const QDateTime made = QFileInfo(kvo).lastModified();
    ExportConfig config(false, false);
    auto job = section(1008, kLayout | kElevation, {Dxf, Collada});
    auto layout = std::dynamic_pointer_cast<ElementBaseSection>(job);
    layout->setOutputFile(kvo);
    layout->setStandardView(true);
    layout->setProcessStatus(ElementProcessable::JOB_DONE);
    const QStringList expected{dir + QStringLiteral("/Standard_Top_results/Standard_Top_layout.dxf"),
                               dir + QStringLiteral("/Standard_Top_results/Standard_Top_layout_absolute.dxf"),
                               dir + QStringLiteral("/Standard_Top_layout.dae")};
    EXPECT_EQ(JobProcessHelper::missingExports(*layout), expected);

    // Writers that make the files the real ones would.
    Recorder recorder;
    JobProcessHelper::ExportWriters writers = recorder.writers();
    const auto touch = [](const QString &path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
    };
    const auto cad = writers.cad;
    writers.cad = [&](const std::shared_ptr<ElementBaseSection> &s, quint64 sheet, int type, bool relative) {
        return cad(s, sheet, type, relative) &&
               touch(qvdefs::layoutDrawingFile(s->getOutputFile(), sheet, qvdefs::EXPORTTYPES(type), relative));
    };
    const auto scene = writers.scene;
    writers.scene = [&](const std::shared_ptr<ElementBaseSection> &s, quint64 sheet, int type,
                        const cv::Mat_<double> &shift) {
        return scene(s, sheet, type, shift) &&
               touch(qvdefs::layoutSceneFile(s->getOutputFile(), sheet, qvdefs::EXPORTTYPES(type)));
    };
    auto helper = JobProcessHelper::getInstance();
    helper->setExportWriters(writers);
    recorder.expectedSection = job;
    ASSERT_TRUE(helper->enqueueJob(job));
    helper->start();
    ASSERT_TRUE(helper->wait(20000));
    helper->setExportWriters(JobProcessHelper::defaultExportWriters());
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"cad 1 1 rel", "cad 1 1 abs", "scene 1 2 shift"}));
    EXPECT_EQ(statusOf(job), ElementProcessable::JOB_DONE);
    EXPECT_TRUE(JobProcessHelper::missingExports(*layout).isEmpty());
    EXPECT_EQ(QFileInfo(kvo).lastModified(), made);

    // Without its layout file a job has to compute it first: nothing is
    // listed as missing.
    ASSERT_TRUE(QFile::remove(kvo));
    EXPECT_TRUE(JobProcessHelper::missingExports(*layout).isEmpty());
}

// A job lists the sheets it asks for, the layout file holds the sheets the
// conversion made: only sheets of the file are exported, and one the file
// lacks is no failed export. A file that cannot be read keeps the list, so
// its writers report the failure.
TEST(JobExportsTest, SheetsTheLayoutFileLacksAreNotExported)
{
    const QString dir = QDir(kvtest::makeTempDir(QStringLiteral("sheetsoffile"))).absolutePath();
    {
        QFile kvo(dir + QStringLiteral("/Front.kvo"));
        ASSERT_TRUE(kvo.open(QIODevice::WriteOnly));
        kvo.write(kLayoutSheetOnly);
    }
    struct Case {
        const char *file;
        std::string failing;
        bool result;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"/Front.kvo", "", true, {"cad 1 1 rel", "cad 1 1 abs", "scene 1 2 shift"}},
        {"/Front.kvo", "scene 1 2 shift", false, {"cad 1 1 rel", "cad 1 1 abs", "scene 1 2 shift"}},
        {"/Missing.kvo", "", true,
         {"cad 1 1 rel", "cad 1 1 abs", "scene 1 2 shift", "cad 256 1 rel", "cad 256 1 abs", "scene 256 2 shift"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " failing: " + c.failing);
        ExportConfig config(false, false);
        ExportsHelper helper;
        Recorder recorder(c.failing);
        helper.setExportWriters(recorder.writers());
        auto job = section(1008, kLayout | kElevation, {Dxf, Collada});
        dynamic_cast<ElementProcessable *>(job.get())->setOutputFile(dir + QLatin1String(c.file));
        recorder.expectedSection = job;
        EXPECT_EQ(helper.processExports(job), c.result);
        EXPECT_EQ(recorder.take(), c.expected);
    }
}

// The default writers with the real converter and scene builder: a layout
// job's DXF and DWG exports succeed and leave DXF files only, its scenes and
// world files lie beside the layout, and a KMZ without a reference system
// fails the job's exports.
TEST(JobExportsTest, CadExportsWithTheConverterReportTheirOutcome)
{
    const QString dir = QDir(kvtest::makeTempDir(QStringLiteral("cadjob"))).absolutePath();
    QDir().mkpath(dir + QStringLiteral("/Site_tiles"));
    QImage tile(20, 10, QImage::Format_RGB32);
    tile.fill(Qt::darkGray);
    ASSERT_TRUE(tile.save(dir + QStringLiteral("/Site_tiles/t0.png")));
    QFile kvo(dir + QStringLiteral("/Site.kvo"));
    ASSERT_TRUE(kvo.open(QIODevice::WriteOnly));
    kvo.write(R"(<?xml version="1.0" encoding="utf-8"?>
<KVO version="4">
<Sheet id="0" type="layout" projection="top" unit="m"><Size u="1" v="1"/><TileGeometry width="2.0" resolution="0.1"/>
<Tile id="0"><CornerLeftBottom>0 0 0</CornerLeftBottom><CornerRightBottom>2 0 0</CornerRightBottom><CornerLeftUpper>0 1 0</CornerLeftUpper><CornerRightUpper>2 1 0</CornerRightUpper><FilePath>Site_tiles/t0.png</FilePath></Tile>
</Sheet>
</KVO>
)");
    kvo.close();
    qvdefs::setKvo2DwgProgram(QStringLiteral(KV_GUI_KVO2DWG_BIN));
    ExportConfig config(false, true);
    ExportsHelper helper;

    auto job = section(1008, kLayout, {Dxf, Dwg});
    dynamic_cast<ElementProcessable *>(job.get())->setOutputFile(dir + QStringLiteral("/Site.kvo"));
    EXPECT_TRUE(helper.processExports(job));
    for (const char *written : {"/Site_results/Site_layout.dxf", "/Site_results/Site_layout_absolute.dxf",
                                "/Site_layout.dxf", "/Site_layout_absolute.dxf"}) {
        EXPECT_TRUE(QFileInfo(dir + QLatin1String(written)).size() > 0) << written;
    }
    EXPECT_TRUE(QDir(dir).entryList({QStringLiteral("*.dwg")}).isEmpty());

    // The 3D scene and the world file lie beside the layout and its tile.
    {
        ExportConfig world(true, false);
        auto withScene = section(1008, kLayout, {Collada, DirectX});
        dynamic_cast<ElementProcessable *>(withScene.get())->setOutputFile(dir + QStringLiteral("/Site.kvo"));
        EXPECT_TRUE(helper.processExports(withScene));
        EXPECT_GT(QFileInfo(dir + QStringLiteral("/Site_layout.dae")).size(), 0);
        EXPECT_GT(QFileInfo(dir + QStringLiteral("/Site_layout.x")).size(), 0);
        EXPECT_GT(QFileInfo(dir + QStringLiteral("/Site_tiles/t0.pgw")).size(), 0);
    }
    // The project has no reference system: the KMZ export fails and leaves
    // nothing behind.
    kvtest::LogCapture log;
    auto withKmz = section(1008, kLayout, {Kmz});
    dynamic_cast<ElementProcessable *>(withKmz.get())->setOutputFile(dir + QStringLiteral("/Site.kvo"));
    EXPECT_FALSE(helper.processExports(withKmz));
    EXPECT_TRUE(log.contains(QStringLiteral("no KMZ written")));
    EXPECT_TRUE(QDir(dir).entryList({QStringLiteral("*.kmz"), QStringLiteral("*.kml"), QStringLiteral("*_temp.txt")})
                    .isEmpty());

    // A layout file the converter cannot read fails the export.
    auto broken = section(1008, kLayout, {Dxf});
    dynamic_cast<ElementProcessable *>(broken.get())->setOutputFile(dir + QStringLiteral("/Missing.kvo"));
    EXPECT_FALSE(helper.processExports(broken));
    qvdefs::setKvo2DwgProgram(QString());
}

} // namespace kvt_jobs_JobExportsTest
