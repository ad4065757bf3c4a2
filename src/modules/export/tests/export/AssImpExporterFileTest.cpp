// Saved scenes read back with Assimp's own importer: every format, the
// Y-up root, the local origin that keeps geo-referenced coordinates to the
// millimetre, the Collada XML checked by xmllint, and the failure routes.
#include "AssImpTestSupport.h"

#include "LogCapture.h"
#include "TestEnv.h"

#include "app/QuarvindApplication.h"

#include <assimp/DefaultLogger.hpp>
#include <assimp/Logger.hpp>

#include <QDirIterator>

#include <thread>

namespace kvt_export_AssImpExporterFileTest {

using namespace assimptest;

namespace {

// All system points of a scene, flattened.
std::vector<cv::Vec3d> flatten(const std::vector<Placed> &placed)
{
    std::vector<cv::Vec3d> out;
    for (const Placed &p : placed) {
        out.insert(out.end(), p.points.begin(), p.points.end());
    }
    return out;
}

// The largest distance from a point of `from` to its nearest point in `to`.
double farthest(const std::vector<cv::Vec3d> &from, const std::vector<cv::Vec3d> &to)
{
    // Starting at 0 means an empty `from` gives 0, while an empty `to` with a filled `from` gives
    // infinity. The measure looks one way only: points in `to` that nothing in `from` comes near
    // stay unnoticed, so callers that need equal point sets call it a second time with the
    // arguments swapped.
    double worst = 0.0;
    for (const cv::Vec3d &a : from) {
        double best = std::numeric_limits<double>::infinity();
        for (const cv::Vec3d &b : to) {
            best = std::min(best, cv::norm(a - b));
        }
        worst = std::max(worst, best);
    }
    return worst;
}

// Points of the saved file, placed by its nodes and mapped back to the
// system axes (the recorded origin added where the root does not carry it).
std::vector<cv::Vec3d> reimported(const QString &file, bool &ok)
{
    // Cleared first, so the early return below can be told from a file that was read but held no
    // points. Callers assert ok before they compare, since farthest would rate an empty list as 0.
    ok = false;
    cv::Vec3d origin;
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and so
    // cannot stand in a function that returns a vector.
    EXPECT_TRUE(readBackOffset(file, origin)) << file.toStdString();
    // The importer owns the scene and frees it when it goes out of scope; flatten hands back plain
    // copies of the points, so nothing returned refers to the scene. The flag 0 below asks for no
    // post-processing.
    Assimp::Importer importer;
    const aiScene *scene = importer.ReadFile(file.toStdString(), 0);
    EXPECT_NE(scene, nullptr) << importer.GetErrorString();
    if (!scene) {
        return {};
    }
    ok = true;
    return flatten(systemPoints(scene, origin));
}

// The four kinds of content on one target.
enum class Content { Layout, Mesh, Lines, Annotations };

// What the tests export: a tiled layout, a mesh in memory and a project with one annotated layout.
// The dir has no trailing slash, so each file name is appended with its own "/".
struct Fixture {
    QString dir;
    QString layout;
    QString project;
    std::shared_ptr<Mesh> mesh;
};

Fixture makeFixture()
{
    Fixture f;
    f.dir = QDir(kvtest::makeTempDir(QStringLiteral("formats"))).absolutePath();
    writeImage(f.dir + QStringLiteral("/t0.png"));
    writeImage(f.dir + QStringLiteral("/t1.png"));
    // Two 5 x 5 tiles side by side at height 1: x 10 to 15 and 15 to 20, both y 20 to 25, sharing
    // the edge x = 15. Their corners run row by row, low y first. The images are named without a
    // folder, so they are written beside the layout.
    f.layout = writeLayout(f.dir + QStringLiteral("/L.kvo"), 2, 1, 5.0,
                           {{0, corner(10, 20, 1), corner(15, 20, 1), corner(10, 25, 1), corner(15, 25, 1),
                             QStringLiteral("t0.png")},
                            {1, corner(15, 20, 1), corner(20, 20, 1), corner(15, 25, 1), corner(20, 25, 1),
                             QStringLiteral("t1.png")}});
    f.mesh = std::make_shared<Mesh>();
    // Two triangles sharing the edge (4, 2, 3) to (1, 6, 5): six corners but four distinct points.
    // A format may merge or repeat the shared corners, as the comparison goes by nearest point and
    // not by count.
    addPart(*f.mesh, {{{cv::Vec3d(1, 2, 3), cv::Vec3d(4, 2, 3), cv::Vec3d(1, 6, 5)}},
                      {{cv::Vec3d(4, 2, 3), cv::Vec3d(4, 6, 4), cv::Vec3d(1, 6, 5)}}});
    // The project: one standard layout with a section and a distance.
    const QString annotated = f.dir + QStringLiteral("/A.kvo");
    // The layout is first written without tiles, so that the handler opens an existing file; save
    // then puts the section and the distance into that same file.
    writeLayout(annotated, 0, 0, 1.0, {});
    {
        KvoFileHandler handler(annotated);
        auto s = std::dynamic_pointer_cast<ElementBaseSection>(ElementFactory::getInstance()->createElement(1008));
        s->setName(QStringLiteral("Box"));
        s->handles[2] = point(5, 1, 0);
        s->handles[3] = point(-5, 1, 0);
        s->handles[4] = point(0, 3, 0);
        auto d = std::dynamic_pointer_cast<ElementDist>(ElementFactory::getInstance()->createElement(1005));
        d->setStartPoint(cv::Mat_<double>(point(1, 1, 1)));
        d->setEndPoint(cv::Mat_<double>(point(3, 4, 1)));
        handler.annoElements = {s, d};
        EXPECT_TRUE(handler.save(annotated));
    }
    f.project = f.dir + QStringLiteral("/P.qvp");
    writeFile(f.project, "<?xml version=\"1.0\"?><QVP version=\"4\"><Layout type=\"standard\"><Name>A</Name>"
                         "<FilePath type=\"kvo\">A.kvo</FilePath></Layout></QVP>");
    return f;
}

// Fills the exporter with one kind of content and returns that writer's result; no file is saved
// here, the caller does that with saveExportFile. The switch has no default, so compilers can warn
// about a new Content value without a case.
bool fill(AssImpExporter &exporter, Content content, const Fixture &f)
{
    switch (content) {
    case Content::Layout: return exporter.writeLayout(f.layout, 1);
    case Content::Mesh: return exporter.writeTriMesh("Mesh", f.mesh, nullptr);
    case Content::Lines:
        return exporter.writeLines("Lines", {point(1, 2, 3), point(4, 2, 3), point(4, 5, 3), point(2, 2, 2)});
    case Content::Annotations: return exporter.writeAnnotations(f.project);
    }
    return false;
}

// Also part of the output file name ("out_mesh.obj"), so the names must differ or one content
// would overwrite another's file.
const char *name(Content content)
{
    switch (content) {
    case Content::Layout: return "layout";
    case Content::Mesh: return "mesh";
    case Content::Lines: return "lines";
    case Content::Annotations: return "annotations";
    }
    return "";
}

} // namespace

TEST(AssImpExporterFiles, EveryFormatReadsBackOnTheYUpAxes)
{
    const Fixture f = makeFixture();
    for (const char *suffix : {"dae", "x", "3ds", "obj", "stl", "ply", "stp"}) {
        for (const Content content : {Content::Layout, Content::Mesh, Content::Lines, Content::Annotations}) {
            SCOPED_TRACE(std::string(suffix) + " " + name(content));
            AssImpExporter exporter(f.dir + QStringLiteral("/out_%1.%2").arg(name(content), suffix));
            ASSERT_TRUE(fill(exporter, content, f));
            // The expectation comes from the exporter's own scene and not from the fixture's
            // numbers. This test therefore shows what saving and reading change, not whether the
            // scene was built from the right coordinates.
            const std::vector<cv::Vec3d> expected = flatten(systemPoints(exporter.getScene(), exporter.getLocalOrigin()));
            ASSERT_FALSE(expected.empty());
            const bool trianglesOnly =
                QLatin1String(suffix) == QLatin1String("stl") || QLatin1String(suffix) == QLatin1String("3ds");
            if (trianglesOnly && content == Content::Lines) {
                // Formats of triangles only: a line set gives no file.
                EXPECT_FALSE(exporter.saveExportFile());
                EXPECT_FALSE(QFileInfo::exists(exporter.getFileName()));
                continue;
            }
            ASSERT_TRUE(exporter.saveExportFile());
            const QString file = exporter.getFileName();
            ASSERT_GT(QFileInfo(file).size(), 0);
            cv::Vec3d origin;
            ASSERT_TRUE(recordedOrigin(file, origin));
            // Compared without a tolerance: the origin must be recorded with enough digits to give
            // back exactly the same doubles.
            EXPECT_EQ(origin, exporter.getLocalOrigin());
            if (QLatin1String(suffix) == QLatin1String("dae")) {
                EXPECT_EQ(xmllint(file), "");
            }
            // For STEP the checks end here, with a file that is not empty and the right recorded
            // origin.
            if (QLatin1String(suffix) == QLatin1String("stp")) {
                continue; // Assimp reads only the IFC flavour of STEP
            }
            bool ok = false;
            const std::vector<cv::Vec3d> back = reimported(file, ok);
            ASSERT_TRUE(ok);
            // Every point read back is one of the scene's; surfaces come
            // back whole in every format (line sets only where the format
            // keeps lines).
            EXPECT_LT(farthest(back, expected), 1e-4);
            const bool surfaces = content == Content::Layout || content == Content::Mesh;
            // The check above also passes for a file that lost points, as an empty read-back rates
            // 0. The swapped call closes that gap by asking for each point of the scene in the
            // file.
            if (surfaces || QLatin1String(suffix) == QLatin1String("dae")) {
                EXPECT_LT(farthest(expected, back), 1e-4);
            }
        }
    }
}

TEST(AssImpExporterFiles, GeoReferencedCoordinatesKeepTheMillimetre)
{
    const QString dir = QDir(kvtest::makeTempDir(QStringLiteral("geo"))).absolutePath();
    // Too large for single precision: near 5000000 neighbouring floats lie 0.5 apart, so
    // 5000000.5678 becomes 5000000.5, an error of about 68 mm. Near 1000000 the step is 0.0625.
    const cv::Vec3d geo(1000000.1234, 5000000.5678, 300.0421);
    // A mesh stored at geo-referenced coordinates, and a layout whose tiles
    // lie near the sheet origin, placed by a geo-reference motion.
    auto mesh = std::make_shared<Mesh>();
    std::vector<std::array<cv::Vec3d, 3>> triangles;
    // The last base lies only (7.03, 19.247, 0.209) from the first. Taken relative to a point of
    // the mesh, such coordinates have float steps of about 0.000002, far below a millimetre.
    for (int i = 0; i < 20; ++i) {
        const cv::Vec3d base = geo + cv::Vec3d(0.37 * i, 1.013 * i, 0.011 * i);
        triangles.push_back({base, base + cv::Vec3d(0.5, 0.003, 0.1), base + cv::Vec3d(0.001, 0.7, 0.2)});
    }
    addPart(*mesh, triangles);
    writeImage(dir + QStringLiteral("/t.png"));
    const QString kvo = writeLayout(dir + QStringLiteral("/L.kvo"), 1, 1, 2.0,
                                    {{0, corner(0.123, 0.456, 0), corner(2.123, 0.456, 0), corner(0.123, 2.456, 0),
                                      corner(2.123, 2.456, 0), QStringLiteral("t.png")}});
    // A pure shift, with geo in the last column, so a sheet corner c is expected at c + geo: x
    // 0.123 becomes 1000000.2464. The matrix must be CV_64F to match at<double>.
    cv::Mat motion = cv::Mat::eye(4, 4, CV_64F);
    for (int k = 0; k < 3; ++k) {
        motion.at<double>(k, 3) = geo[k];
    }

    // The runs without origin are the control: they must miss the millimetre, which shows that the
    // coordinates are hard enough and that the local origin is what saves them.
    for (const bool withOrigin : {true, false}) {
        for (const char *suffix : {"dae", "obj"}) {
            for (const bool layout : {false, true}) {
                SCOPED_TRACE(std::string(suffix) + (layout ? " layout" : " mesh") + (withOrigin ? "" : " no origin"));
                AssImpExporter exporter(dir + QStringLiteral("/geo_%1_%2.%3").arg(int(withOrigin)).arg(int(layout)).arg(suffix));
                if (!withOrigin) {
                    AssImpExporterTestPeer::withoutLocalOrigin(exporter);
                }
                std::vector<cv::Vec3d> expected;
                if (layout) {
                    exporter.setMotion(motion);
                    ASSERT_TRUE(exporter.writeLayout(kvo, 1));
                    for (const cv::Vec3d &c : {cv::Vec3d(0.123, 0.456, 0), cv::Vec3d(2.123, 0.456, 0),
                                               cv::Vec3d(2.123, 2.456, 0), cv::Vec3d(0.123, 2.456, 0)}) {
                        expected.push_back(c + geo);
                    }
                } else {
                    ASSERT_TRUE(exporter.writeTriMesh("Geo", mesh, nullptr));
                    for (const auto &t : triangles) {
                        expected.insert(expected.end(), t.begin(), t.end());
                    }
                }
                ASSERT_TRUE(exporter.saveExportFile());
                bool ok = false;
                const std::vector<cv::Vec3d> back = reimported(exporter.getFileName(), ok);
                ASSERT_TRUE(ok);
                // More points than expected are fine, since corners may be repeated. Too few must
                // stop the run here: an empty read-back makes the error infinite, which the
                // control run would take for lost precision.
                ASSERT_EQ(back.size() >= expected.size(), true);
                const double error = std::max(farthest(back, expected), farthest(expected, back));
                if (withOrigin) {
                    EXPECT_LT(error, 0.001);
                } else {
                    EXPECT_GT(error, 0.001); // single precision alone loses it
                }
            }
        }
    }
}

TEST(AssImpExporterFiles, EmptySceneWritesNothing)
{
    const QString dir = kvtest::makeTempDir(QStringLiteral("empty"));
    for (const char *target : {"/never.dae", "/never.obj"}) {
        AssImpExporter exporter(dir + QLatin1String(target));
        EXPECT_FALSE(exporter.writeLines("L", {}));
        // The capture starts after writeLines, so the message looked for must come from
        // saveExportFile.
        kvtest::LogCapture log;
        EXPECT_FALSE(exporter.saveExportFile());
        EXPECT_TRUE(log.contains(QStringLiteral("AssImpExporter::saveExportFile: the scene is empty, nothing written")));
    }
    // Hidden entries are listed too, so a leftover temporary file with a leading dot would also
    // fail the test.
    EXPECT_TRUE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST(AssImpExporterFiles, BlankInTheFileNameBecomesAnUnderscore)
{
    const QString dir = QDir(kvtest::makeTempDir(QStringLiteral("blank dir"))).absolutePath();
    AssImpExporter exporter(dir + QStringLiteral("/my layout.dae"));
    ASSERT_TRUE(exporter.writeLines("L", {point(0, 0, 0), point(1, 1, 1)}));
    ASSERT_TRUE(exporter.saveExportFile());
    // Only the file name may change. The file is looked for in dir as given, so a blank in the
    // folder's path has to stay.
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/my_layout.dae")).isFile());
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/my layout.dae")));
}

TEST(AssImpExporterFiles, UnwritableTargetTakesTheTemporaryRoute)
{
    const QString dir = QDir(kvtest::makeTempDir(QStringLiteral("route"))).absolutePath();
    const QString tmpRoot = QuarvindApplication::currentTmpPath();

    // The folder of the target does not exist: the scene is written to
    // tmp.DAE of a fresh temporary folder, and the copy fails.
    AssImpExporter missing(dir + QStringLiteral("/no folder/out.DAE"));
    ASSERT_TRUE(missing.writeLines("L", {point(0, 0, 0), point(1, 1, 1)}));
    {
        kvtest::LogCapture log;
        EXPECT_FALSE(missing.saveExportFile());
        EXPECT_TRUE(log.contains(QStringLiteral("Collade write failed to this path, use a temporary one")));
        QString tmpFile;
        for (const QString &line : log.lines()) {
            if (line.startsWith(QStringLiteral("Write Tmp and copy: "))) {
                // 20 is the length of the prefix "Write Tmp and copy: ", so the rest of the line
                // is the path. Without such a line tmpFile stays empty and the checks below fail.
                tmpFile = line.mid(20);
            }
        }
        EXPECT_TRUE(tmpFile.startsWith(tmpRoot + QLatin1Char('/'))) << tmpFile.toStdString();
        EXPECT_TRUE(tmpFile.endsWith(QStringLiteral("/tmp.DAE")));
        // The temporary file outlives the failed copy, so the complete scene can still be found
        // there although saveExportFile gave false.
        EXPECT_GT(QFileInfo(tmpFile).size(), 0);
        EXPECT_EQ(xmllint(tmpFile), "");
    }
    EXPECT_FALSE(QFileInfo::exists(missing.getFileName()));
}

TEST(AssImpExporterFiles, OneDebugLoggerSharedByConcurrentExports)
{
    AssImpExporter::installDebugLogger();
    Assimp::Logger *logger = Assimp::DefaultLogger::get();
    // Assimp's get also returns a logger, one that does nothing, when none is installed, so the
    // pointer alone proves nothing. The second install must then keep the same object.
    ASSERT_FALSE(Assimp::DefaultLogger::isNullLogger());
    AssImpExporter::installDebugLogger();
    EXPECT_EQ(Assimp::DefaultLogger::get(), logger);

    const Fixture f = makeFixture();
    kvtest::LogCapture log;
    std::vector<std::thread> threads;
    bool results[4] = {false, false, false, false};
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it. Each thread has its own
        // exporter, file and element of results, so no lock is needed; the mesh is shared by all
        // four.
        threads.emplace_back([&f, &results, t] {
            AssImpExporter exporter(f.dir + QStringLiteral("/thread%1.%2").arg(t).arg(t % 2 ? "obj" : "dae"));
            results[t] = exporter.writeTriMesh("T", f.mesh, nullptr) && exporter.saveExportFile();
        });
    }
    // results may be read only after the joins, which also keep the fixture and the array alive
    // until the last thread has ended.
    for (std::thread &t : threads) {
        t.join();
    }
    for (const bool r : results) {
        EXPECT_TRUE(r);
    }
    // The logger belongs to the whole process: an export that replaced or ended it would take it
    // from the others still running.
    EXPECT_EQ(Assimp::DefaultLogger::get(), logger);
    // Assimp's own messages reach the debug log.
    bool seen = false;
    for (const QString &line : log.lines()) {
        seen = seen || line.startsWith(QStringLiteral("Assimp: "));
    }
    EXPECT_TRUE(seen);
}

} // namespace kvt_export_AssImpExporterFileTest
