#include "layoutjob/LayoutJob.h"

#include "RecordingFeedback.h"

#include "defs/ExportTypes.h"
#include "defs/SheetTypes.h"
#include "defs/TaskStatus.h"
#include "elements/Element.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/ElementProcessable.h"
#include "import/ConverterRunner.h"
#include "layout/KvoFileHandler.h"

#include "export/KvoExport.h"
#include "export/KvoExportLayout.h"
#include "export/LayoutFormatWriters.h"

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

namespace kvt_layoutjob_LayoutJobExportsTest {

// The exports a layout or unrolled section writes in its job: which writer
// is called for which sheet, in which order, with which progress.
namespace {

constexpr quint64 kLayout = qvdefs::SHEET_LAYOUT;
constexpr quint64 kColor = qvdefs::SHEET_COLOR;
constexpr quint64 kDelta = qvdefs::SHEET_DELTA;
constexpr quint64 kElevation = qvdefs::SHEET_ELEVATION;

enum Export {
    Dwg = qvdefs::EXPORT_DWG,
    Dxf = qvdefs::EXPORT_DXF,
    Collada = qvdefs::EXPORT_COLLADA,
    Kmz = qvdefs::EXPORT_KMZ,
    DirectX = qvdefs::EXPORT_DIRECTX,
    ThreeDs = qvdefs::EXPORT_3DS,
    Step = qvdefs::EXPORT_STEP,
};

// The project's geo-reference shift the job hands to the Collada scenes.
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

// Every progress step and writer call of one run, in order, as text:
// "Write DXF 25.0", "cad 1 1 rel", "scene 256 2 shift", "kmz 1 empty",
// "world". A call whose text equals `failing` returns false.
class Recorder : public JobFeedback
{
public:
    explicit Recorder(std::string failingCall = std::string()) : failing(std::move(failingCall)) {}

    // Writers of the formats a layout job writes that record their calls
    // and take their steps as the real ones do.
    layoutjob::ExportWriters writers()
    {
        using Request = qvdefs::LayoutExportRequest;
        const auto step = [](const Request &r) {
            if (r.step) {
                r.step();
            }
        };
        layoutjob::ExportWriters table;
        table[Dxf].write = [this, step](const Request &r) {
            step(r);
            const bool relative = call(r.section, "cad " + std::to_string(r.sheet) + " 1 rel");
            step(r);
            return call(r.section, "cad " + std::to_string(r.sheet) + " 1 abs") && relative;
        };
        table[Dwg].write = [this, step](const Request &r) {
            step(r);
            bool ok = call(r.section, "cad " + std::to_string(r.sheet) + " 0 rel");
            if (r.absoluteDwg) {
                ok = call(r.section, "cad " + std::to_string(r.sheet) + " 0 abs") && ok;
            }
            return ok;
        };
        for (const int scene : {int(Collada), int(DirectX), int(ThreeDs), int(Step)}) {
            table[scene].write = [this, step, scene](const Request &r) {
                step(r);
                const cv::Mat_<double> shift =
                    scene == Collada && r.geoRefShift ? r.geoRefShift() : cv::Mat_<double>();
                return call(r.section, "scene " + std::to_string(r.sheet) + " " + std::to_string(scene) + " " +
                                           matrixName(shift));
            };
        }
        table[Kmz].write = [this, step](const Request &r) {
            step(r);
            return call(r.section, "kmz " + std::to_string(r.sheet) + " empty");
        };
        table[qvdefs::EXPORT_WORLD].write = [this, step](const Request &r) {
            step(r);
            return call(r.section, "world");
        };
        return table;
    }

    void setProgress(float percent, const QString &text) override
    {
        QMutexLocker lock(&mutex);
        events.push_back((text + QLatin1Char(' ') + QString::number(double(percent), 'f', 1)).toStdString());
    }
    bool isCancelRequested() const override { return false; }

    std::vector<std::string> take()
    {
        QMutexLocker lock(&mutex);
        return std::move(events);
    }
    // Only the writer calls.
    std::vector<std::string> takeCalls()
    {
        std::vector<std::string> calls;
        for (const std::string &event : take()) {
            if (event.rfind("cad ", 0) == 0 || event.rfind("scene ", 0) == 0 || event.rfind("kmz ", 0) == 0 ||
                event == "world") {
                calls.push_back(event);
            }
        }
        return calls;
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

// The job's input for the element, with the two export settings.
layoutjob::Input inputFor(const std::shared_ptr<Element> &element, bool worldFiles = false, bool absoluteDwg = false)
{
    layoutjob::Input input;
    input.element = std::dynamic_pointer_cast<ElementBaseSection>(element);
    input.geoRefShift = geoShift();
    if (worldFiles) {
        input.sectionFormats.insert(qvdefs::EXPORT_WORLD);
    }
    input.absoluteDwg = absoluteDwg;
    return input;
}

// The writer calls and steps of writing every export of the element's
// sheets, without a layout file to compare with.
bool exportsOf(const std::shared_ptr<Element> &element, Recorder &recorder, bool worldFiles, bool absoluteDwg)
{
    const layoutjob::Input input = inputFor(element, worldFiles, absoluteDwg);
    const quint64 sheets = input.element ? layoutjob::sheetsToExport(*input.element, nullptr) : 0;
    return layoutjob::writeExports(input, sheets, recorder, recorder.writers());
}

// The calls of one sheet with every export switched on, DWG also absolute,
// from progress step `first` on, of `total`.
std::vector<std::string> fullSheet(quint64 sheet, int first, int total)
{
    const std::string s = std::to_string(sheet);
    const auto at = [&](const char *text, int step) {
        return layoutjobtest::stepText(QLatin1String(text), first + step, total).toStdString();
    };
    return {at("Write DXF", 0),   "cad " + s + " 1 rel",       at("Write DXF", 1),   "cad " + s + " 1 abs",
            at("Write DWG: DWG is written as DXF", 2),   "cad " + s + " 0 rel",       "cad " + s + " 0 abs", at("Write DAE", 3),
            "scene " + s + " 2 shift", at("Write XFile", 4), "scene " + s + " 13 empty", at("Write 3DS", 5),
            "scene " + s + " 15 empty", at("Write Step", 6), "scene " + s + " 16 empty", at("Write KMZ", 7),
            "kmz " + s + " empty"};
}

std::string step(const char *text, int at, int total)
{
    return layoutjobtest::stepText(QLatin1String(text), at, total).toStdString();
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

// The converter of the jobs whose layout file is missing: one that is not
// there, so such a job cannot compute its layout.
class NoConverter
{
public:
    NoConverter() { ConverterRunner::setProcessProgram(QStringLiteral("/nonexistent/ZrdConverter")); }
    ~NoConverter() { ConverterRunner::setProcessProgram(QString()); }
};

// Writes a layout file Site.kvo into folder with one layout tile,
// Site_tiles/t0.png.
void writeOneTileSite(const QString &folder)
{
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Site_tiles")));
    QImage tile(20, 10, QImage::Format_RGB32);
    tile.fill(Qt::darkGray);
    ASSERT_TRUE(tile.save(folder + QStringLiteral("/Site_tiles/t0.png")));
    QFile kvo(folder + QStringLiteral("/Site.kvo"));
    ASSERT_TRUE(kvo.open(QIODevice::WriteOnly));
    kvo.write(R"(<?xml version="1.0" encoding="utf-8"?>
<KVO version="4">
<Sheet id="0" type="layout" projection="top" unit="m"><Size u="1" v="1"/><TileGeometry width="2.0" resolution="0.1"/>
<Tile id="0"><CornerLeftBottom>0 0 0</CornerLeftBottom><CornerRightBottom>2 0 0</CornerRightBottom><CornerLeftUpper>0 1 0</CornerLeftUpper><CornerRightUpper>2 1 0</CornerRightUpper><FilePath>Site_tiles/t0.png</FilePath></Tile>
</Sheet>
</KVO>
)");
    kvo.close();
}

} // namespace

TEST(LayoutJobExportsTest, WritersStatusAndResultPerSection)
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
        // No sheet: the world files are the job's only step.
        {"only the delta sheet, world files", 1008, kDelta, kAllExports, true, false, "", true,
         {"Write World 100.0", "world"}},
        {"layout and elevation, DXF only", 1008, kLayout | kElevation, {Dxf}, false, false, "", true,
         {step("Write DXF", 1, 4), "cad 1 1 rel", step("Write DXF", 2, 4), "cad 1 1 abs", step("Write DXF", 3, 4),
          "cad 256 1 rel", step("Write DXF", 4, 4), "cad 256 1 abs"}},
        {"two sheets with world files: counted per sheet, written once", 1024, kLayout | kElevation, {Dwg}, true,
         false, "", true,
         {step("Write DWG: DWG is written as DXF", 1, 4), "cad 1 0 rel", step("Write DWG: DWG is written as DXF", 2, 4),
          "cad 256 0 rel", step("Write World", 3, 4), "world"}},
        {"every export on two sheets, lowest sheet first, delta skipped", 1025, kColor | kDelta | kLayout,
         kAllExports, true, true, "", true,
         joined({fullSheet(kLayout, 1, 18), fullSheet(kColor, 9, 18), {step("Write World", 17, 18), "world"}})},
        {"a failing writer does not stop the others", 1026, kColor | kLayout, kAllExports, true, true,
         "cad 1 1 rel", false,
         joined({fullSheet(kLayout, 1, 18), fullSheet(kColor, 9, 18), {step("Write World", 17, 18), "world"}})},
        {"failing world files", 1008, kLayout, {Kmz}, true, false, "world", false,
         {step("Write KMZ", 1, 2), "kmz 1 empty", step("Write World", 2, 2), "world"}},
        {"no export switched on", 1008, kLayout | kColor, {}, false, false, "", true, {}},
        {"absolute DWG only when configured", 1008, kLayout, {Dwg}, false, false, "", true,
         {step("Write DWG: DWG is written as DXF", 1, 1), "cad 1 0 rel"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder(c.failing);
        auto job = section(c.type, c.sheets, c.exports);
        ASSERT_NE(dynamic_cast<ElementBaseSection *>(job.get()), nullptr);
        recorder.expectedSection = job;
        EXPECT_EQ(exportsOf(job, recorder, c.worldFiles, c.absoluteDwg), c.result);
        EXPECT_EQ(recorder.take(), c.expected);
    }
}

TEST(LayoutJobExportsTest, OtherJobTypesExportNothing)
{
    Recorder recorder("never");
    // A section whose type code says volume, and a real volume job.
    auto retyped = section(1008, kLayout, kAllExports);
    retyped->setType(1012);
    auto volume = ElementFactory::getInstance()->createElement(1012);
    ASSERT_TRUE(volume);
    for (const auto &job : {retyped, volume}) {
        layoutjob::Input input = inputFor(job, true, true);
        EXPECT_TRUE(layoutjob::writeExports(input, kLayout, recorder, recorder.writers()));
    }
    EXPECT_TRUE(layoutjob::writeExports(layoutjob::Input(), kLayout, recorder, recorder.writers()));
    EXPECT_EQ(recorder.take(), std::vector<std::string>{});
    // Nor do they run as a layout job.
    kvtest::LogCapture log;
    const layoutjob::Outcome outcome = layoutjob::run(inputFor(volume), recorder, recorder.writers());
    EXPECT_EQ(outcome.status, int(qvdefs::STATUSERROR_LAYOUT));
    EXPECT_EQ(recorder.take(), std::vector<std::string>{});
}

// A format without an entry in the writers counts as a writer not
// available: the export asked for fails.
TEST(LayoutJobExportsTest, AnEmptyWriterEntryFailsItsExport)
{
    Recorder recorder;
    const auto exportWith = [&recorder](const std::shared_ptr<Element> &job, bool worldFiles) {
        const layoutjob::Input input = inputFor(job, worldFiles);
        return layoutjob::writeExports(input, layoutjob::sheetsToExport(*input.element, nullptr), recorder,
                                       layoutjob::ExportWriters{});
    };
    kvtest::LogCapture log;
    EXPECT_FALSE(exportWith(section(1008, kLayout, {Collada}), false));
    EXPECT_TRUE(log.contains("no writer for Collada available"));
    EXPECT_FALSE(exportWith(section(1008, kLayout, {Kmz}), false));
    EXPECT_TRUE(log.contains("no writer for KMZ available"));
    EXPECT_TRUE(exportWith(section(1008, kLayout, {}), false));
    EXPECT_FALSE(exportWith(section(1008, kDelta, {}), true));
    EXPECT_TRUE(log.contains("no writer for WORLD available"));
    EXPECT_FALSE(exportWith(section(1008, kLayout, {Dxf}), false));
    EXPECT_TRUE(log.contains("no writer for DXF available"));
}

// A job writes the exports of its layout file; a failed export ends it with
// the save error. Without its layout file (and no converter to compute it),
// or with one that cannot be used, a job writes nothing and ends with the
// layout error.
TEST(LayoutJobExportsTest, JobsWriteTheExportsOfTheirLayoutFile)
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
    NoConverter noConverter;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " failing: " + c.failing + " layout " + c.file);
        Recorder recorder(c.failing);
        auto job = section(c.type, kLayout, {Dxf, Collada});
        dynamic_cast<ElementProcessable *>(job.get())->setOutputFile(dir + QLatin1String(c.file));
        recorder.expectedSection = job;
        const layoutjob::Outcome outcome = layoutjob::run(inputFor(job), recorder, recorder.writers());
        EXPECT_EQ(recorder.takeCalls(), c.status != 0x200000 ? (std::vector<std::string>{"cad 1 1 rel", "cad 1 1 abs",
                                                                                         "scene 1 2 shift"})
                                                              : std::vector<std::string>{});
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.ok(), c.status == 2);
        EXPECT_FALSE(outcome.rendered);
        EXPECT_EQ(outcome.text.isEmpty(), c.status == 2) << outcome.text.toStdString();
        // The job stores nothing on its element.
        EXPECT_EQ(dynamic_cast<ElementProcessable *>(job.get())->getProcessStatus(), 0);
        // A run never removes the sheets it cannot make again.
        EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/Made.kvo")));
    }
}

// A layout the scan converter made comes without the exports its job ticks
// (here DXF and Collada): the job lists them as missing, runs, writes them
// without computing the layout again, and then lacks none.
TEST(LayoutJobExportsTest, AComputedLayoutWithoutItsExportsWritesThem)
{
    const QString dir = QDir(kvtest::makeTempDir(QStringLiteral("missingexports"))).absolutePath();
    const QString kvo = dir + QStringLiteral("/Standard_Top.kvo");
    {
        QFile file(kvo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kLayoutSheetOnly);
    }
    const QDateTime made = QFileInfo(kvo).lastModified();
    auto job = section(1008, kLayout | kElevation, {Dxf, Collada});
    auto layout = std::dynamic_pointer_cast<ElementBaseSection>(job);
    layout->setOutputFile(kvo);
    layout->setStandardView(true);
    layout->setProcessStatus(ElementProcessable::JOB_DONE);
    const QStringList expected{dir + QStringLiteral("/Standard_Top_results/Standard_Top_layout.dxf"),
                               dir + QStringLiteral("/Standard_Top_results/Standard_Top_layout_absolute.dxf"),
                               dir + QStringLiteral("/Standard_Top_layout.dae")};
    EXPECT_EQ(layoutjob::missingExports(*layout, false), expected);

    // Writers that make the files the real ones would.
    Recorder recorder;
    layoutjob::ExportWriters writers = recorder.writers();
    const auto touch = [](const QString &path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
    };
    for (const int format : {int(Dxf), int(Collada)}) {
        const auto record = writers[format].write;
        writers[format].write = [&, record, format](const qvdefs::LayoutExportRequest &r) {
            bool ok = record(r);
            if (format == Dxf) {
                for (const bool relative : {true, false}) {
                    ok = touch(qvdefs::layoutDrawingFile(r.section->getOutputFile(), r.sheet, qvdefs::EXPORT_DXF,
                                                         relative)) && ok;
                }
            } else {
                ok = touch(qvdefs::layoutSceneFile(r.section->getOutputFile(), r.sheet, qvdefs::EXPORT_COLLADA)) && ok;
            }
            return ok;
        };
    }
    recorder.expectedSection = job;
    NoConverter noConverter;
    const layoutjob::Outcome outcome = layoutjob::run(inputFor(job), recorder, writers);
    EXPECT_EQ(recorder.takeCalls(), (std::vector<std::string>{"cad 1 1 rel", "cad 1 1 abs", "scene 1 2 shift"}));
    EXPECT_EQ(outcome.status, ElementProcessable::JOB_DONE);
    EXPECT_FALSE(outcome.rendered);
    EXPECT_TRUE(layoutjob::missingExports(*layout, false).isEmpty());
    EXPECT_EQ(QFileInfo(kvo).lastModified(), made);

    // Without its layout file a job has to compute it first: nothing is
    // listed as missing.
    ASSERT_TRUE(QFile::remove(kvo));
    EXPECT_TRUE(layoutjob::missingExports(*layout, false).isEmpty());
}

// A job lists the sheets it asks for, the layout file holds the sheets the
// conversion made: only sheets of the file are exported, and one the file
// lacks is no failed export. A file that cannot be read keeps the list, so
// its writers report the failure.
TEST(LayoutJobExportsTest, SheetsTheLayoutFileLacksAreNotExported)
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
        Recorder recorder(c.failing);
        auto job = section(1008, kLayout | kElevation, {Dxf, Collada});
        dynamic_cast<ElementProcessable *>(job.get())->setOutputFile(dir + QLatin1String(c.file));
        recorder.expectedSection = job;
        const layoutjob::Input input = inputFor(job);
        KvoFileHandler layout;
        const bool read = layout.readKVOXMLFile(input.element->getOutputFile());
        const quint64 sheets = layoutjob::sheetsToExport(*input.element, read ? &layout : nullptr);
        EXPECT_EQ(layoutjob::writeExports(input, sheets, recorder, recorder.writers()), c.result);
        EXPECT_EQ(recorder.takeCalls(), c.expected);
    }
}

// The default writers with the real converter and scene builder: a layout
// job's DXF and DWG exports succeed and leave DXF files only, its scenes and
// world files lie beside the layout, and a KMZ without a reference system
// fails the job's exports.
TEST(LayoutJobExportsTest, CadExportsWithTheConverterReportTheirOutcome)
{
    const QString dir = QDir(kvtest::makeTempDir(QStringLiteral("cadjob"))).absolutePath();
    ASSERT_NO_FATAL_FAILURE(writeOneTileSite(dir));
    qvdefs::setKvo2DwgProgram(QStringLiteral(KV_KVO2DWG_BIN));
    Recorder feedback;
    const auto exportAll = [&feedback](const std::shared_ptr<Element> &job, bool worldFiles, bool absoluteDwg) {
        layoutjob::Input input = inputFor(job, worldFiles, absoluteDwg);
        input.geoRefShift = cv::Mat_<double>();
        return layoutjob::writeExports(input, layoutjob::sheetsToExport(*input.element, nullptr), feedback,
                                       layoutjob::defaultExportWriters());
    };

    auto job = section(1008, kLayout, {Dxf, Dwg});
    dynamic_cast<ElementProcessable *>(job.get())->setOutputFile(dir + QStringLiteral("/Site.kvo"));
    EXPECT_TRUE(exportAll(job, false, true));
    for (const char *written : {"/Site_results/Site_layout.dxf", "/Site_results/Site_layout_absolute.dxf",
                                "/Site_layout.dxf", "/Site_layout_absolute.dxf"}) {
        EXPECT_TRUE(QFileInfo(dir + QLatin1String(written)).size() > 0) << written;
    }
    EXPECT_TRUE(QDir(dir).entryList({QStringLiteral("*.dwg")}).isEmpty());

    // The 3D scene and the world file lie beside the layout and its tile.
    {
        auto withScene = section(1008, kLayout, {Collada, DirectX});
        dynamic_cast<ElementProcessable *>(withScene.get())->setOutputFile(dir + QStringLiteral("/Site.kvo"));
        EXPECT_TRUE(exportAll(withScene, true, false));
        EXPECT_GT(QFileInfo(dir + QStringLiteral("/Site_layout.dae")).size(), 0);
        EXPECT_GT(QFileInfo(dir + QStringLiteral("/Site_layout.x")).size(), 0);
        EXPECT_GT(QFileInfo(dir + QStringLiteral("/Site_tiles/t0.pgw")).size(), 0);
    }
    // The project has no reference system: the KMZ export fails and leaves
    // nothing behind.
    kvtest::LogCapture log;
    auto withKmz = section(1008, kLayout, {Kmz});
    dynamic_cast<ElementProcessable *>(withKmz.get())->setOutputFile(dir + QStringLiteral("/Site.kvo"));
    EXPECT_FALSE(exportAll(withKmz, false, false));
    EXPECT_TRUE(log.contains(QStringLiteral("no KMZ written")));
    EXPECT_TRUE(QDir(dir).entryList({QStringLiteral("*.kmz"), QStringLiteral("*.kml"), QStringLiteral("*_temp.txt")})
                    .isEmpty());

    // A layout file the converter cannot read fails the export.
    auto broken = section(1008, kLayout, {Dxf});
    dynamic_cast<ElementProcessable *>(broken.get())->setOutputFile(dir + QStringLiteral("/Missing.kvo"));
    EXPECT_FALSE(exportAll(broken, false, false));
    qvdefs::setKvo2DwgProgram(QString());
}

// A project whose Orthophotos folder is a link to a folder outside it: the
// job's exports of a layout there (DXF relative and absolute, DWG as DXF,
// the Collada scene, the world files) are refused, and nothing is written
// into the folder the link leads to. The same layout in a folder of the
// project (a link that stays inside it included) gets its exports.
TEST(LayoutJobExportsTest, ExportsThroughALinkOutOfTheProjectAreRefused)
{
    const QString dir = QDir(kvtest::makeTempDir(QStringLiteral("exportplace"))).absolutePath();
    const struct {
        const char *name;
        const char *target; // of the Orthophotos link below P/P_Results; empty: a folder
        bool written;
    } cases[] = {
        {"a link out of the project", "../../outside", false},
        {"a folder of the project", "", true},
        {"a link that stays inside the project", "../Elsewhere", true},
    };
    qvdefs::setKvo2DwgProgram(QStringLiteral(KV_KVO2DWG_BIN));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = dir + QLatin1Char('/') + QString::number(&c - cases);
        const QString ortho = root + QStringLiteral("/P/P_Results/Orthophotos");
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/P/P_Results")));
        QString place = ortho;
        if (*c.target) {
            place = QDir::cleanPath(QFileInfo(ortho).absolutePath() + QLatin1Char('/') + QLatin1String(c.target));
            ASSERT_TRUE(QDir().mkpath(place));
            ASSERT_TRUE(QFile::link(QLatin1String(c.target), ortho));
        }
        ASSERT_NO_FATAL_FAILURE(writeOneTileSite(place));
        const QStringList before = QDir(place).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        Recorder feedback;
        kvtest::LogCapture log;
        auto job = section(1008, kLayout, {Dxf, Dwg, Collada});
        dynamic_cast<ElementProcessable *>(job.get())->setOutputFile(ortho + QStringLiteral("/Site.kvo"));
        layoutjob::Input input = inputFor(job, true, true);
        input.projectFile = root + QStringLiteral("/P/P.qvp");
        input.geoRefShift = cv::Mat_<double>();
        const bool ok = layoutjob::writeExports(input, layoutjob::sheetsToExport(*input.element, nullptr), feedback,
                                                layoutjob::defaultExportWriters());
        EXPECT_EQ(ok, c.written);
        if (c.written) {
            for (const char *file : {"/Site_results/Site_layout.dxf", "/Site_results/Site_layout_absolute.dxf",
                                     "/Site_layout.dxf", "/Site_layout.dae", "/Site_tiles/t0.pgw"}) {
                EXPECT_GT(QFileInfo(place + QLatin1String(file)).size(), 0) << file;
            }
        } else {
            EXPECT_EQ(QDir(place).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
            EXPECT_FALSE(QFileInfo::exists(place + QStringLiteral("/Site_tiles/t0.pgw")));
            EXPECT_TRUE(log.contains(QStringLiteral("lies outside the project %1/P/P.qvp; nothing was written").arg(root)));
        }
    }
    qvdefs::setKvo2DwgProgram(QString());
}

} // namespace kvt_layoutjob_LayoutJobExportsTest
