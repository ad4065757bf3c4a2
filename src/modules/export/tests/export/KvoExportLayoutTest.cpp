/*
 * Exercises the layout export functions end to end: each test writes a small layout file and
 * usually a few tile images into a temporary folder, runs an export, and reads the result back
 * with an independent reader. The layout path travels inside a section element, so a test builds
 * the file first, then the section, then calls the export. Expected coordinates are worked out by
 * hand from the tile corners in the fixture, which makes tile side, resolution and corner
 * positions depend on one another. Several tests run more than one export in the same folder, so
 * files left by an earlier step matter to the next one. Tests that need an external program skip
 * themselves when it is not installed.
 */
#include "export/KvoExportLayout.h"
#include "export/KvoExport.h"

#include "AssImpTestSupport.h"
#include "export/GeoConversion.h"

#include "defs/ElementTypes.h"
#include "defs/SheetTypes.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"

#include "LogCapture.h"
#include "PythonWith.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <assimp/Importer.hpp>

#include <algorithm>
#include <vector>

namespace kvt_export_KvoExportLayoutTest {

// The layout exports: 3D scenes, KMZ archives and world files of the tiles
// of a layout file on disk, checked with Assimp's importer, unzip, xmllint,
// gdalinfo and ogrinfo.
using namespace assimptest;

// Being inline, the namespace lets the tests use these helpers without a qualifier.
inline namespace local {

// One sheet of a fixture layout file.
struct Sheet {
    // The fixtures fill this struct by position, so the order of the fields matters. The last
    // field has a default and is left out of the braces; a test that needs another matrix assigns
    // it afterwards.
    QString type;       // "layout", "reflectivity", "delta", ...
    QString projection; // "top", "front", ...
    // Metres per pixel. It becomes the pixel size in the world files, and half of it is the step
    // from a tile's edge to the centre of its first pixel.
    double resolution;
    // Number of tile columns and rows. Three tiles side by side are 3 by 1, two tiles standing one
    // above the other are 1 by 2.
    int u, v;
    std::vector<TileSpec> tiles;
    // The sheet's projection matrix, row by row.
    QByteArray projectionMatrix = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
};

// Builds the XML in memory and hands the path back, so a test can create the file and keep its
// name in one statement. Sheet ids count up from 0 in the order given. Texts go in without XML
// escaping, so types, projections and file names must not contain markup characters.
QString writeKvo(const QString &path, const std::vector<Sheet> &sheets)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KVO version=\"4\">\n";
    int id = 0;
    for (const Sheet &s : sheets) {
        xml += QStringLiteral("<Sheet id=\"%1\" type=\"%2\" projection=\"%3\" unit=\"m\">")
                   .arg(id++)
                   .arg(s.type, s.projection)
                   .toUtf8();
        xml += QStringLiteral("<Size u=\"%1\" v=\"%2\"/>").arg(s.u).arg(s.v).toUtf8();
        xml += "<ProjectionMatrix rows=\"4\" cols=\"4\" type=\"double\">" + s.projectionMatrix +
               "</ProjectionMatrix>";
        // Width 2 agrees with the 2 m side that squareTile and the standing tiles use; a tile of
        // another size would contradict its own sheet. Seventeen significant digits let the
        // resolution be read back as exactly the same double.
        xml += QStringLiteral("<TileGeometry width=\"2\" resolution=\"%1\" minvalue=\"0\" maxvalue=\"255\"/>\n")
                   .arg(s.resolution, 0, 'g', 17)
                   .toUtf8();
        for (const TileSpec &t : s.tiles) {
            xml += tileXml(t);
        }
        xml += "</Sheet>\n";
    }
    xml += "</KVO>\n";
    writeFile(path, xml);
    return path;
}

// A square tile of side 2 m with its left-bottom corner at (x, y, z).
TileSpec squareTile(int id, double x, double y, double z, const QString &file)
{
    // The corners go in the order left-bottom, right-bottom, left-upper, right-upper. World files
    // start from the third one: for a tile at (1, 2, 3) that is (1, 4, 3).
    return TileSpec{id, corner(x, y, z), corner(x + 2, y, z), corner(x, y + 2, z), corner(x + 2, y + 2, z), file};
}

// Makes a fresh section through the element factory and gives it the layout file as its output
// file, which is how the exports learn what to read. The file need not exist, and the failure
// cases rely on that. A forced projection of 0 means none.
std::shared_ptr<ElementBaseSection> sectionFor(const QString &layout, int forceProjection = 0)
{
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_SECTION));
    section->setOutputFile(layout);
    section->setForceProjection(forceProjection);
    return section;
}

// A file that cannot be opened gives an empty string, so a missing export shows up as a failed
// text comparison in the calling test.
QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Runs a program to its end and returns its exit code, or -1 when it cannot be started, crashes or
// takes longer than 60 seconds. Standard output and error arrive together in out, so a failing
// assertion can print the tool's own message. On the early -1 return out is left as it was.
int run(const QString &program, const QStringList &args, QString *out = nullptr, const QString &folder = QString())
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!folder.isEmpty()) {
        p.setWorkingDirectory(folder);
    }
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        return -1;
    }
    if (out) {
        *out = QString::fromUtf8(p.readAll());
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Looks along the executable search path, so a test can skip instead of failing on a machine
// without the tool.
bool haveTool(const char *name)
{
    return !QStandardPaths::findExecutable(QLatin1String(name)).isEmpty();
}

// The project's "Layout_3" with a reflectivity sheet of two tiles near
// (691600, 5334760) in UTM zone 32 and one tile whose image is missing.
class LayoutFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test gets a folder of its own, so the directory listings and the checks for absent
        // files see nothing from other tests.
        dir = QDir(kvtest::makeTempDir(QStringLiteral("kvolayout"))).absolutePath();
        results = dir + QStringLiteral("/Layout_3_results");
        // The two images differ in format, and the third tile's gone.png is deliberately never
        // created. The image paths in the layout are relative to the folder of the layout file.
        writeImage(results + QStringLiteral("/refl_0.png"));
        writeImage(results + QStringLiteral("/refl_1.jpg"));
        kvo = writeKvo(dir + QStringLiteral("/Layout_3.kvo"),
                       {Sheet{QStringLiteral("reflectivity"),
                              QStringLiteral("top"),
                              0.01,
                              3,
                              1,
                              {squareTile(0, 691600, 5334760, 520, QStringLiteral("Layout_3_results/refl_0.png")),
                               squareTile(1, 691602, 5334760, 520, QStringLiteral("Layout_3_results/refl_1.jpg")),
                               squareTile(2, 691604, 5334760, 520, QStringLiteral("Layout_3_results/gone.png"))}}});
    }

    // The system points of a written scene file (its recorded origin added
    // where the root does not carry it).
    std::vector<cv::Vec3d> pointsOf(const QString &file)
    {
        // The origin is kept apart in doubles because a single-precision float near 5334760 moves
        // in steps of 0.5 m. A vertex stored with the full coordinate could not meet the 2 mm
        // tolerance of the tests.
        cv::Vec3d origin;
        EXPECT_TRUE(readBackOffset(file, origin)) << file.toStdString();
        // The importer owns the scene it returns, so the points have to be copied out before it
        // leaves scope.
        Assimp::Importer importer;
        const aiScene *scene = importer.ReadFile(file.toStdString(), 0);
        EXPECT_NE(scene, nullptr) << importer.GetErrorString();
        std::vector<cv::Vec3d> all;
        if (scene) {
            for (const Placed &p : systemPoints(scene, origin)) {
                all.insert(all.end(), p.points.begin(), p.points.end());
            }
        }
        return all;
    }

    QString dir;
    QString results;
    QString kvo;
};

// Compares by straight-line distance with the limit included. A small tolerance proves that a
// point is there; with a large one a negative result proves that nothing is even near.
bool containsPoint(const std::vector<cv::Vec3d> &points, const cv::Vec3d &p, double tolerance)
{
    return std::any_of(points.begin(), points.end(),
                       [&](const cv::Vec3d &q) { return cv::norm(q - p) <= tolerance; });
}

// Puts the shift in the last column, the convention for matrices that multiply column vectors. The
// projection matrices in the layout files are laid out in the same way.
cv::Mat_<double> translation(double x, double y, double z)
{
    cv::Mat_<double> m = cv::Mat_<double>::eye(4, 4);
    m(0, 3) = x;
    m(1, 3) = y;
    m(2, 3) = z;
    return m;
}

} // namespace

// ---------------------------------------------------------------- scenes

TEST_F(LayoutFixture, SceneNamesAndMotionPerFormat)
{
    struct Case {
        qvdefs::EXPORTTYPES format;
        const char *file;
        // An empty matrix stands for no motion.
        cv::Mat_<double> motion;
        int forceProjection;
        cv::Vec3d shift; // expected displacement of every corner
    };
    // The second and third cases write the same .dae file, so the forced case passes only if the
    // export replaces the shifted scene left by the case before it. With the shift, the corner
    // (691600, 5334760, 520) is expected at (600, 760, 20).
    const Case cases[] = {
        {qvdefs::EXPORT_DIRECTX, "Layout_3_reflectivity.x", cv::Mat_<double>(), 0, {0, 0, 0}},
        {qvdefs::EXPORT_COLLADA, "Layout_3_reflectivity.dae", translation(-691000, -5334000, -500), 0,
         {-691000, -5334000, -500}},
        // A forced projection ignores the shift.
        {qvdefs::EXPORT_COLLADA, "Layout_3_reflectivity.dae", translation(-691000, -5334000, -500), 1, {0, 0, 0}},
        {qvdefs::EXPORT_3DS, "Layout_3_reflectivity.3ds", cv::Mat_<double>(), 0, {0, 0, 0}},
        {qvdefs::EXPORT_STEP, "Layout_3_reflectivity.stp", cv::Mat_<double>(), 0, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString target = dir + QLatin1Char('/') + QLatin1String(c.file);
        // The name is asked for before the export, so the naming function has to work without the
        // scene on disk, and the export then has to write to exactly that path.
        EXPECT_EQ(qvdefs::layoutSceneFile(kvo, qvdefs::SHEET_REFLECTIVITY, c.format), target);
        ASSERT_TRUE(qvdefs::writeKVO2Assimp(sectionFor(kvo, c.forceProjection), qvdefs::SHEET_REFLECTIVITY, c.format,
                                            c.motion));
        ASSERT_GT(QFileInfo(target).size(), 0);
        if (c.format == qvdefs::EXPORT_STEP) {
            continue; // Assimp reads only the IFC flavour of STEP
        }
        const std::vector<cv::Vec3d> points = pointsOf(target);
        // The two tiles with images; the third one's image is missing.
        for (const cv::Vec3d &p : {cv::Vec3d(691600, 5334760, 520), cv::Vec3d(691604, 5334762, 520)}) {
            EXPECT_TRUE(containsPoint(points, p + c.shift, 2e-3)) << p + c.shift;
        }
        // The missing tile starts at x 691604, where tile 1 ends, so its left corners prove
        // nothing. Only its right edge at 691604 + 2 = 691606 tells whether it was exported, and
        // the half-metre tolerance also catches a slightly displaced one.
        EXPECT_FALSE(containsPoint(points, cv::Vec3d(691606, 5334760, 520) + c.shift, 0.5));
    }
}

TEST_F(LayoutFixture, SceneFallsBackToReplaceNameAndReportsFailures)
{
    const QString target = dir + QStringLiteral("/Layout_3_reflectivity.dae");
    const QString replaced = dir + QStringLiteral("/Layout_3_reflectivity(replace).dae");
    // A folder in the way cannot be removed: the scene goes to the fall-back.
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/held")));
    // The export reports success although the scene went to the other name. A caller that goes on
    // to use the file therefore cannot assume the usual path.
    EXPECT_TRUE(qvdefs::writeKVO2Assimp(sectionFor(kvo), qvdefs::SHEET_REFLECTIVITY, qvdefs::EXPORT_COLLADA,
                                        cv::Mat_<double>()));
    // The folder has to survive: the export may neither delete what it finds there nor write into
    // it.
    EXPECT_TRUE(QFileInfo(target).isDir());
    EXPECT_GT(QFileInfo(replaced).size(), 0);
    EXPECT_EQ(xmllint(replaced), "");

    // Neither name writable: the save fails and so does the export.
    ASSERT_TRUE(QFile::remove(replaced));
    ASSERT_TRUE(QDir().mkpath(replaced + QStringLiteral("/held")));
    kvtest::LogCapture log;
    EXPECT_FALSE(qvdefs::writeKVO2Assimp(sectionFor(kvo), qvdefs::SHEET_REFLECTIVITY, qvdefs::EXPORT_COLLADA,
                                         cv::Mat_<double>()));
    EXPECT_TRUE(log.contains(QStringLiteral("the scene was not written")));

    // No such sheet, no layout file, no section.
    EXPECT_FALSE(qvdefs::writeKVO2Assimp(sectionFor(kvo), qvdefs::SHEET_COLOR, qvdefs::EXPORT_DIRECTX,
                                         cv::Mat_<double>()));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/Layout_3_color.x")));
    EXPECT_FALSE(qvdefs::writeKVO2Assimp(sectionFor(dir + QStringLiteral("/None.kvo")), qvdefs::SHEET_REFLECTIVITY,
                                         qvdefs::EXPORT_DIRECTX, cv::Mat_<double>()));
    EXPECT_FALSE(qvdefs::writeKVO2Assimp(nullptr, qvdefs::SHEET_REFLECTIVITY, qvdefs::EXPORT_DIRECTX,
                                         cv::Mat_<double>()));
}

// Goes from a missing project to a project without annotations and on to a blocked target. The
// first step has to come before the export that creates a.dae, since it checks that no such file
// appears.
TEST(KvoExportLayout, AnnotationsOfAProject)
{
    const QString dir = QDir(kvtest::makeTempDir(QStringLiteral("annodae"))).absolutePath();
    EXPECT_FALSE(qvdefs::writeQVPAnnotations2DAE(dir + QStringLiteral("/missing.qvp"), dir + QStringLiteral("/a.dae")));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/a.dae")));

    // The project carries a type and a name but no annotations. The export still succeeds and has
    // to produce well-formed XML.
    writeFile(dir + QStringLiteral("/P.qvp"), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<QVP version=\"4\">\n"
                                              "<Project type=\"terrestrial\"><Name>P</Name></Project>\n</QVP>\n");
    EXPECT_TRUE(qvdefs::writeQVPAnnotations2DAE(dir + QStringLiteral("/P.qvp"), dir + QStringLiteral("/a.dae")));
    EXPECT_EQ(xmllint(dir + QStringLiteral("/a.dae")), "");
    // A target that cannot be written.
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/b.dae/held")));
    // The source is the project that was just exported successfully, so the folder occupying the
    // target name is the one thing that can make this call fail.
    EXPECT_FALSE(qvdefs::writeQVPAnnotations2DAE(dir + QStringLiteral("/P.qvp"), dir + QStringLiteral("/b.dae")));
}

// ------------------------------------------------------------------- KMZ

TEST_F(LayoutFixture, KmzPlacesTheModelByItsReferenceSystem)
{
    for (const char *tool : {"unzip", "xmllint", "ogrinfo"}) {
        if (!haveTool(tool)) {
            GTEST_SKIP() << tool << " missing";
        }
    }
    // The order of the passes matters: the second one removes the model that the first one wrote
    // and puts a folder in its place. The archive is written twice under the same name, so the
    // second pass also checks that an existing archive is replaced.
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "old model held" : "plain");
        const QString model = dir + (held ? QStringLiteral("/Layout_3_reflectivity(replace).dae")
                                          : QStringLiteral("/Layout_3_reflectivity.dae"));
        if (held) {
            ASSERT_TRUE(QFile::remove(dir + QStringLiteral("/Layout_3_reflectivity.dae")));
            ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/Layout_3_reflectivity.dae/held")));
        }
        const QString kmz = dir + QStringLiteral("/Layout_3_reflectivity.kmz");
        ASSERT_TRUE(qvdefs::writeKVO2KMZ(sectionFor(kvo), qvdefs::SHEET_REFLECTIVITY, cv::Mat_<double>(),
                                         QStringLiteral("EPSG:25832")));
        ASSERT_GT(QFileInfo(kmz).size(), 0);
        ASSERT_GT(QFileInfo(model).size(), 0);
        // The KML belongs inside the archive, and neither it nor the temporary list may stay
        // beside the layout. The model does stay on disk, where the later checks read it.
        EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/Layout_3_reflectivity.kml")));
        EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/Layout_3_temp.txt")));

        QString listing;
        ASSERT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), kmz}, &listing), 0) << listing.toStdString();
        QStringList entries = listing.split('\n', Qt::SkipEmptyParts);
        // Both lists are sorted because the order of entries in the archive is not part of what is
        // tested. The comparison is exact, so a surplus entry fails as surely as a missing one.
        entries.sort();
        QStringList expectedEntries{QStringLiteral("Layout_3_reflectivity.kml"), QFileInfo(model).fileName(),
                                    QStringLiteral("Layout_3_results/refl_0.png"),
                                    QStringLiteral("Layout_3_results/refl_1.jpg")};
        expectedEntries.sort();
        EXPECT_EQ(entries, expectedEntries) << listing.toStdString();

        // A new folder for each pass keeps the KML of the first pass from standing in for that of
        // the second.
        const QString extracted = kvtest::makeTempDir(QStringLiteral("kmzout"));
        QString log;
        ASSERT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-o"), kmz, QStringLiteral("-d"),
                                                extracted},
                      &log),
                  0)
            << log.toStdString();
        const QString kml = extracted + QStringLiteral("/Layout_3_reflectivity.kml");
        EXPECT_EQ(xmllint(kml), "");
        const QString text = readText(kml);
        // The link has to follow the model's real file name. In the second pass that is the name
        // with "(replace)", and a fixed name would point at nothing inside the archive.
        EXPECT_TRUE(text.contains(QStringLiteral("<href>%1</href>").arg(QFileInfo(model).fileName())));
        EXPECT_TRUE(text.contains(QStringLiteral("  <name>Layout_3</name>\n")));
        EXPECT_TRUE(text.contains(QStringLiteral("  <name>%1</name>\n").arg(QCoreApplication::applicationName())));
        // The markup of the description has to arrive escaped, since it is text inside the KML and
        // not elements of it.
        EXPECT_TRUE(text.contains(QStringLiteral("&lt;a href=\"https://kelvane.example.org/\"&gt;")));
        EXPECT_TRUE(text.endsWith(QStringLiteral("</kml>\n")));
        // Pins the length of the whole document, so adding or removing a line in the KML template
        // means changing this number as well.
        EXPECT_EQ(text.count(QStringLiteral("\n")), 59);

        // The model's origin is the point of the project the placemark puts on
        // the globe: its conversion, in all three places, with ten digits.
        cv::Vec3d origin;
        // The recorded origin is compared exactly, without a tolerance. It equals the left-bottom
        // corner of tile 0, and the placemark position below is computed from it.
        ASSERT_TRUE(recordedOrigin(model, origin));
        EXPECT_EQ(origin, cv::Vec3d(691600, 5334760, 520));
        // The model stays in its own frame: the placemark carries the shift.
        Assimp::Importer importer;
        const aiScene *scene = importer.ReadFile(model.toStdString(), 0);
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        std::vector<cv::Vec3d> local;
        // A zero offset leaves the vertices as the file stores them. The far corner of tile 1 is
        // then (691604 - 691600, 5334762 - 5334760, 520 - 520) = (4, 2, 0), while its full system
        // coordinates must not appear.
        for (const Placed &p : systemPoints(scene, cv::Vec3d(0, 0, 0))) {
            local.insert(local.end(), p.points.begin(), p.points.end());
        }
        EXPECT_TRUE(containsPoint(local, cv::Vec3d(4, 2, 0), 2e-3));
        EXPECT_FALSE(containsPoint(local, cv::Vec3d(691604, 5334762, 520), 1.0));
        QVector<qvdefs::GeoPosition> expected;
        ASSERT_TRUE(qvdefs::convertToWgs84(QStringLiteral("EPSG:25832"), {{origin[0], origin[1]}}, expected));
        // Ten significant digits, not ten decimals: with two digits before the point, eight remain
        // after it. The format has to match that of the export, because the check searches for the
        // text itself.
        const QString lat = QString::number(expected[0].latitude, 'g', 10);
        const QString lon = QString::number(expected[0].longitude, 'g', 10);
        EXPECT_EQ(text.count(QStringLiteral("<latitude>%1</latitude>").arg(lat)), 3) << lat.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("<longitude>%1</longitude>").arg(lon)), 3) << lon.toStdString();

        // ogrinfo reads the archive and finds the model's placemark there.
        QString info;
        ASSERT_EQ(run(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-al"), QStringLiteral("-so"),
                                                  kmz},
                      &info),
                  0)
            << info.toStdString();
        // Captures the first pair of the extent, the minimum corner, with longitude before
        // latitude. For a single point the minimum is the point itself, and the tolerance leaves
        // room for the rounding in the printed text.
        const QRegularExpression extent(QStringLiteral(R"(Extent: \(([-0-9.]+), ([-0-9.]+)\))"));
        const QRegularExpressionMatch m = extent.match(info);
        ASSERT_TRUE(m.hasMatch()) << info.toStdString();
        EXPECT_NEAR(m.captured(1).toDouble(), expected[0].longitude, 1e-6);
        EXPECT_NEAR(m.captured(2).toDouble(), expected[0].latitude, 1e-6);
    }
}

// A computed layout keeps each sheet's tiles in a folder of its own below the
// results folder ("Plan_results/reflectivity/t0.png"), and lists a tile where
// no point landed without a file: the archive holds the model's textures at
// the paths the model names, next to what the results folder itself holds.
TEST(KvoExportLayout, KmzHoldsTheTexturesOfSheetFolders)
{
    if (!haveTool("unzip")) {
        GTEST_SKIP() << "unzip missing";
    }
    const QString dir = QDir(kvtest::makeTempDir(QStringLiteral("kmzfolders"))).absolutePath();
    // The four images separate the cases: two textures of the wanted sheet, one of another sheet
    // with the same base name t0.png, and one lying directly in the results folder.
    writeImage(dir + QStringLiteral("/Plan_results/reflectivity/t0.png"));
    writeImage(dir + QStringLiteral("/Plan_results/reflectivity/t2.png"));
    writeImage(dir + QStringLiteral("/Plan_results/layout/t0.png"));
    writeImage(dir + QStringLiteral("/Plan_results/preview.png"));
    const QString kvo = writeKvo(
        dir + QStringLiteral("/Plan.kvo"),
        {Sheet{QStringLiteral("layout"), QStringLiteral("top"), 0.01, 1, 1,
               {squareTile(0, 691600, 5334760, 520, QStringLiteral("Plan_results/layout/t0.png"))}},
         Sheet{QStringLiteral("reflectivity"), QStringLiteral("top"), 0.01, 3, 1,
               {squareTile(0, 691600, 5334760, 520, QStringLiteral("Plan_results/reflectivity/t0.png")),
                squareTile(1, 691602, 5334760, 520, QString()),
                squareTile(2, 691604, 5334760, 520, QStringLiteral("Plan_results/reflectivity/t2.png"))}}});
    const QString kmz = dir + QStringLiteral("/Plan_reflectivity.kmz");
    ASSERT_TRUE(qvdefs::writeKVO2KMZ(sectionFor(kvo), qvdefs::SHEET_REFLECTIVITY, cv::Mat_<double>(),
                                     QStringLiteral("EPSG:25832")));
    QString listing;
    ASSERT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), kmz}, &listing), 0) << listing.toStdString();
    QStringList entries = listing.split('\n', Qt::SkipEmptyParts);
    entries.sort();
    // Written in sorted order, to match the sorted entries. The preview is in and layout/t0.png is
    // not: files directly in the results folder are packed, the folder of another sheet is not.
    const QStringList expected{QStringLiteral("Plan_reflectivity.dae"), QStringLiteral("Plan_reflectivity.kml"),
                               QStringLiteral("Plan_results/preview.png"),
                               QStringLiteral("Plan_results/reflectivity/t0.png"),
                               QStringLiteral("Plan_results/reflectivity/t2.png")};
    EXPECT_EQ(entries.join(' ').toStdString(), expected.join(' ').toStdString());
    // Those are the files the model names.
    const QString model = readText(dir + QStringLiteral("/Plan_reflectivity.dae"));
    EXPECT_TRUE(model.contains(QStringLiteral("Plan_results/reflectivity/t0.png")));
    EXPECT_TRUE(model.contains(QStringLiteral("Plan_results/reflectivity/t2.png")));
}

// The elevation sheet of a computed layout holds ".qdim" tiles, which no
// viewer reads as a texture: a scene or an archive of it alone is not
// written and is no failure.
TEST(KvoExportLayout, HeightSheetsAreLeftOutOfScenesAndArchives)
{
    const QString dir = QDir(kvtest::makeTempDir(QStringLiteral("heightscene"))).absolutePath();
    // The tile file exists, so the sheet is left out because of the kind of its data and not
    // because an image is missing.
    writeFile(dir + QStringLiteral("/Plan_results/elevation/t0.qdim"), QByteArray("MIDQ"));
    const QString kvo = writeKvo(dir + QStringLiteral("/Plan.kvo"),
                                 {Sheet{QStringLiteral("elevation"), QStringLiteral("top"), 0.01, 1, 1,
                                        {squareTile(0, 691600, 5334760, 520,
                                                    QStringLiteral("Plan_results/elevation/t0.qdim"))}}});
    kvtest::LogCapture log;
    // Success here does not mean that a file was written. A caller that needs the scene or the
    // archive has to check for it, as the lines below do.
    EXPECT_TRUE(qvdefs::writeKVO2Assimp(sectionFor(kvo), qvdefs::SHEET_ELEVATION, qvdefs::EXPORT_COLLADA,
                                        cv::Mat_<double>()));
    EXPECT_TRUE(qvdefs::writeKVO2KMZ(sectionFor(kvo), qvdefs::SHEET_ELEVATION, cv::Mat_<double>(),
                                     QStringLiteral("EPSG:25832")));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/Plan_elevation.dae")));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/Plan_elevation.kmz")));
    // One message from each of the two calls; the archive export must not log it a second time
    // through the scene export.
    EXPECT_EQ(log.text().count(QStringLiteral("The sheet elevation holds height data, not images")), 2);
}

TEST_F(LayoutFixture, KmzWithoutReferenceSystemWritesNothing)
{
    // Taken before any export and including hidden entries, so that a leftover model, KML or
    // temporary file in the layout's folder changes the list.
    const QStringList before = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Covers both an empty system and a well-formed code that cannot be resolved. The log is
    // captured anew for each, so each failure has to report itself.
    for (const QString &system : {QString(), QStringLiteral("EPSG:999999")}) {
        kvtest::LogCapture log;
        EXPECT_FALSE(qvdefs::writeKVO2KMZ(sectionFor(kvo), qvdefs::SHEET_REFLECTIVITY, cv::Mat_<double>(), system));
        EXPECT_TRUE(log.contains(QStringLiteral("no KMZ written")));
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }
    // A missing sheet fails before any KML or archive.
    EXPECT_FALSE(qvdefs::writeKVO2KMZ(sectionFor(kvo), qvdefs::SHEET_COLOR, cv::Mat_<double>(),
                                      QStringLiteral("EPSG:25832")));
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
}

// ----------------------------------------------------------- world files

TEST(KvoExportLayout, WorldFileNamesAndContent)
{
    const QString dir = QDir(kvtest::makeTempDir(QStringLiteral("world"))).absolutePath();
    struct Case {
        const char *image;
        const char *world; // nullptr: none
    };
    // The accepted endings shrink to their first and last letter plus w, so jpeg and jpg both give
    // jgw. Because such pairs share one result, the base names differ (t and t2, j and j2) and no
    // case reads another's file. The upper-case PNG and the gif get none, and a.b.png loses just
    // its last suffix.
    const Case cases[] = {{"t.tif", "t.tfw"},   {"t2.tiff", "t2.tfw"}, {"j.jpg", "j.jgw"}, {"j2.jpeg", "j2.jgw"},
                          {"b.bmp", "b.bpw"},   {"p.png", "p.pgw"},    {"Tile_0.PNG", nullptr},
                          {"g.gif", nullptr},   {"a.b.png", "a.b.pgw"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.image);
        // No image is created here: the function works from the name and the numbers alone. The
        // position given is the outer left-upper corner, while the file holds the centre of the
        // first pixel: 100 + 0.01/2 = 100.005 and 200 - 0.01/2 = 199.995.
        const bool written = qvdefs::createWorldFile(dir + QLatin1Char('/') + QLatin1String(c.image), 0.01, 100, 200);
        EXPECT_EQ(written, c.world != nullptr);
        if (c.world) {
            EXPECT_EQ(readText(dir + QLatin1Char('/') + QLatin1String(c.world)),
                      QStringLiteral("0.0100000000\n0.000\n0.000\n-0.0100000000\n100.0050000000\n199.9950000000\n"));
        }
    }
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/Tile_0.pgw")));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/Tile_0.PGW")));
    // A world file that cannot be written.
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/w.pgw/held")));
    EXPECT_FALSE(qvdefs::createWorldFile(dir + QStringLiteral("/w.png"), 0.01, 100, 200));
}

TEST(KvoExportLayout, WorldFilesOfTheDeltaSheetPlaceTheTilesForGdal)
{
    if (!haveTool("gdalinfo")) {
        GTEST_SKIP() << "gdalinfo missing (package gdal-bin)";
    }
    const QString dir = QDir(kvtest::makeTempDir(QStringLiteral("worldkvo"))).absolutePath();
    writeImage(dir + QStringLiteral("/L_results/layout_0.png"));
    writeImage(dir + QStringLiteral("/L_results/delta_0.png"));
    writeImage(dir + QStringLiteral("/L_results/delta_1.png"));
    // The delta sheet is the second one: it wins although "layout" is first.
    const QString kvo = writeKvo(
        dir + QStringLiteral("/L.kvo"),
        {Sheet{QStringLiteral("layout"), QStringLiteral("top"), 0.02, 1, 1,
               {squareTile(0, 10, 20, 0, QStringLiteral("L_results/layout_0.png"))}},
         Sheet{QStringLiteral("delta"), QStringLiteral("top"), 0.25, 2, 2,
               {squareTile(0, 350000, 5600000, 3, QStringLiteral("L_results/delta_0.png")),
                squareTile(1, 350000, 5600002, 3, QStringLiteral("L_results/delta_1.png")),
                squareTile(2, 350002, 5600000, 3, QStringLiteral("L_results/missing.png")),
                TileSpec{3, QString(), QString(), QString(), QString(), QStringLiteral("L_results/nocorner.png")}}}});
    // This image exists although its tile has no corners, so the missing world file checked below
    // is due to the corners and not to the image.
    writeImage(dir + QStringLiteral("/L_results/nocorner.png"));
    auto section = sectionFor(kvo);
    // Matrices of the section do not touch a top-view sheet.
    section->setLivesProjM(translation(5, 5, 5));
    ASSERT_TRUE(qvdefs::writeKVO2WorldFiles(section));

    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/L_results/layout_0.pgw")));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/L_results/missing.pgw")));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/L_results/nocorner.pgw")));
    const struct {
        const char *image;
        // The upper edge of each tile: 5600000 + 2 for the first and 5600002 + 2 for the second,
        // as the world file starts at the top.
        double x, y;
    } placed[] = {{"delta_0", 350000, 5600002}, {"delta_1", 350000, 5600004}};
    for (const auto &p : placed) {
        SCOPED_TRACE(p.image);
        const QString image = dir + QStringLiteral("/L_results/%1.png").arg(QLatin1String(p.image));
        // Checked before gdalinfo runs, so a missing world file is reported as such and not as an
        // origin that does not match.
        ASSERT_TRUE(QFileInfo::exists(dir + QStringLiteral("/L_results/%1.pgw").arg(QLatin1String(p.image))));
        QString info;
        ASSERT_EQ(run(QStringLiteral("gdalinfo"), {image}, &info), 0) << info.toStdString();
        const QRegularExpression origin(QStringLiteral(R"(Origin = \(([-0-9.]+),([-0-9.]+)\))"));
        const QRegularExpression size(QStringLiteral(R"(Pixel Size = \(([-0-9.]+),([-0-9.]+)\))"));
        const QRegularExpressionMatch o = origin.match(info);
        const QRegularExpressionMatch s = size.match(info);
        ASSERT_TRUE(o.hasMatch() && s.hasMatch()) << info.toStdString();
        // GDAL's origin is the outer left-upper corner of the image.
        EXPECT_NEAR(o.captured(1).toDouble(), p.x, 1e-9);
        EXPECT_NEAR(o.captured(2).toDouble(), p.y, 1e-9);
        EXPECT_NEAR(s.captured(1).toDouble(), 0.25, 1e-12);
        // The vertical size is negative because image rows run downwards while the coordinate
        // grows upwards.
        EXPECT_NEAR(s.captured(2).toDouble(), -0.25, 1e-12);
    }

    // Without images there is nothing to write, which is no failure; a
    // layout that cannot be read is.
    for (const char *image : {"delta_0", "delta_1", "nocorner"}) {
        QFile::remove(dir + QStringLiteral("/L_results/%1.png").arg(QLatin1String(image)));
        QFile::remove(dir + QStringLiteral("/L_results/%1.pgw").arg(QLatin1String(image)));
    }
    EXPECT_TRUE(qvdefs::writeKVO2WorldFiles(section));
    EXPECT_TRUE(QDir(dir + QStringLiteral("/L_results")).entryList({QStringLiteral("*.pgw")}).isEmpty());
    EXPECT_FALSE(qvdefs::writeKVO2WorldFiles(sectionFor(dir + QStringLiteral("/none.kvo"))));
    EXPECT_FALSE(qvdefs::writeKVO2WorldFiles(nullptr));
}

// A front view without a forced projection: its tiles stand in the x-z
// plane, and the sheet's projection matrix puts them on the sheet, one tile
// above the other (plan coordinates would give both the same position).
TEST(KvoExportLayout, WorldFilesOfAFrontViewLieOnItsSheetPlane)
{
    const QString dir = QDir(kvtest::makeTempDir(QStringLiteral("worldsheet"))).absolutePath();
    // Like squareTile but upright: y stays at 5 and the tile's height runs along z. The two tiles
    // therefore differ in z and in nothing else.
    const auto standing = [](int id, double x, double z, const QString &file) {
        return TileSpec{id, corner(x, 5, z), corner(x + 2, 5, z), corner(x, 5, z + 2), corner(x + 2, 5, z + 2), file};
    };
    Sheet front{QStringLiteral("layout"), QStringLiteral("front"), 0.5, 1, 2,
                {standing(0, -8, 0, QStringLiteral("F_tiles/t0.png")), standing(1, -8, 2, QStringLiteral("F_tiles/t1.png"))}};
    // Maps (x, y, z) to (x, z, -y). The left-upper corner (-8, 5, 2) of the first tile lands at
    // (-8, 2) on the sheet, that of the second at (-8, 4).
    front.projectionMatrix = "1 0 0 0 0 0 1 0 0 -1 0 0 0 0 0 1";
    for (const char *image : {"/F_tiles/t0.png", "/F_tiles/t1.png"}) {
        writeImage(dir + QLatin1String(image));
    }
    const QString kvo = writeKvo(dir + QStringLiteral("/F.kvo"), {front});
    // A section never drawn (the standard views) and one drawn on a plan
    // whose depth is shifted to the scans' height (the standard top view of
    // a project standing at 300 m): the plan moves no point on the sheet.
    const struct {
        const char *name;
        cv::Mat_<double> element;
    } cases[] = {{"never drawn", cv::Mat_<double>()}, {"drawn on a shifted plan", translation(0, 0, -300)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases must give the same text, so without this removal the second could pass on the
        // files of the first.
        QFile::remove(dir + QStringLiteral("/F_tiles/t0.pgw"));
        QFile::remove(dir + QStringLiteral("/F_tiles/t1.pgw"));
        auto section = sectionFor(kvo);
        // The matrix is set only for the drawn case; the other leaves the section as the factory
        // made it, which is not the same as setting an identity.
        if (!c.element.empty()) {
            section->setLivesProjM(c.element);
        }
        ASSERT_TRUE(qvdefs::writeKVO2WorldFiles(section));
        // Half a pixel is 0.25: -8 + 0.25 = -7.75 across, and 2 - 0.25 = 1.75 up. The second tile
        // stands 2 m higher and gives 3.75.
        EXPECT_EQ(readText(dir + QStringLiteral("/F_tiles/t0.pgw")).toStdString(),
                  "0.5000000000\n0.000\n0.000\n-0.5000000000\n-7.7500000000\n1.7500000000\n");
        EXPECT_EQ(readText(dir + QStringLiteral("/F_tiles/t1.pgw")).toStdString(),
                  "0.5000000000\n0.000\n0.000\n-0.5000000000\n-7.7500000000\n3.7500000000\n");
    }
}

TEST(KvoExportLayout, WorldFilesOfAnotherProjectionGoThroughTheSectionMatrices)
{
    const QString dir = QDir(kvtest::makeTempDir(QStringLiteral("worldfront"))).absolutePath();
    writeImage(dir + QStringLiteral("/F_results/f_0.tif"));
    // This front sheet keeps the default identity projection matrix, unlike the one in the test
    // above, and here the section's translation is expected to show in the result.
    const QString kvo = writeKvo(dir + QStringLiteral("/F.kvo"),
                                 {Sheet{QStringLiteral("layout"), QStringLiteral("front"), 0.5, 1, 1,
                                        {squareTile(0, 1, 2, 3, QStringLiteral("F_results/f_0.tif"))}}});
    auto section = sectionFor(kvo);
    section->setLivesProjM(translation(100, 200, 300));
    ASSERT_TRUE(qvdefs::writeKVO2WorldFiles(section));
    // Left-upper (1, 4, 3) moved by the element matrix: (101, 204); centre
    // of the first pixel half a pixel inside.
    EXPECT_EQ(readText(dir + QStringLiteral("/F_results/f_0.tfw")),
              QStringLiteral("0.5000000000\n0.000\n0.000\n-0.5000000000\n101.2500000000\n203.7500000000\n"));
}

// A standard top view of georeferenced scans as the converter makes it: a
// layout sheet of two 2 m tiles near (637010, 849030) at height 430.2. Its
// drawing (the real CAD converter, read by ezdxf), its scenes (read by
// Assimp's importer, no offset added where the root node carries it) and
// its world files (read by gdalinfo) all put the tiles on the corners the
// layout file gives.
TEST(KvoExportLayout, EveryExportOfAShiftedLayoutLandsOnItsCorners)
{
    const QString python = kvtest::pythonWith(QStringLiteral("ezdxf"));
    if (python.isEmpty() || !haveTool("gdalinfo")) {
        GTEST_SKIP() << "python3 with ezdxf or gdalinfo missing (packages python3-ezdxf, gdal-bin)";
    }
    const QString dir = QDir(kvtest::makeTempDir(QStringLiteral("shifted"))).absolutePath();
    for (const char *image : {"t0", "t1"}) {
        // Eight pixels at the sheet's resolution of 0.25 m make exactly the 2 m side of a tile, so
        // image size and corners agree for every reader.
        QImage square(8, 8, QImage::Format_RGB32);
        square.fill(Qt::darkGray);
        QDir().mkpath(dir + QStringLiteral("/Standard_Top_results/layout"));
        ASSERT_TRUE(square.save(dir + QStringLiteral("/Standard_Top_results/layout/%1.png").arg(QLatin1String(image))));
    }
    const cv::Vec3d a(637010, 849030, 430.2), b(637012, 849030, 430.2);
    Sheet sheet{QStringLiteral("layout"), QStringLiteral("top"), 0.25, 2, 1,
                {squareTile(0, a[0], a[1], a[2], QStringLiteral("Standard_Top_results/layout/t0.png")),
                 squareTile(1, b[0], b[1], b[2], QStringLiteral("Standard_Top_results/layout/t1.png"))}};
    // The last entry of the third row takes the height 430.2 to 0 on the sheet. The drawing and
    // the scenes still have to come back at 430.2, so an export that applies this shift without
    // undoing it is caught.
    sheet.projectionMatrix = "1 0 0 0 0 1 0 0 0 0 1 -430.2 0 0 0 1";
    const QString kvo = writeKvo(dir + QStringLiteral("/Standard_Top.kvo"), {sheet});
    // Eight entries for two tiles. The tiles share an edge, so (637012, 849030) and (637012,
    // 849032) occur twice.
    std::vector<cv::Vec3d> corners;
    for (const cv::Vec3d &lb : {a, b}) {
        for (const cv::Vec3d &d : {cv::Vec3d(0, 0, 0), cv::Vec3d(2, 0, 0), cv::Vec3d(0, 2, 0), cv::Vec3d(2, 2, 0)}) {
            corners.push_back(lb + d);
        }
    }
    // Checks both directions: each expected corner has a point, and no point lies away from the
    // corners. The first alone would miss stray geometry, the second alone would accept an absent
    // tile. The corners are captured by reference, so they must be filled before the first call.
    const auto onCorners = [&](const std::vector<cv::Vec3d> &points, double tolerance) {
        for (const cv::Vec3d &c : corners) {
            EXPECT_TRUE(containsPoint(points, c, tolerance)) << c;
        }
        for (const cv::Vec3d &p : points) {
            EXPECT_TRUE(containsPoint(corners, p, tolerance)) << p;
        }
    };
    auto section = sectionFor(kvo);

    {
        SCOPED_TRACE("dxf");
        qvdefs::setKvo2DwgProgram(QStringLiteral(KV_KVO2DWG_BIN));
        // The result is kept and asserted only after the program path has been reset. A fatal
        // assertion leaves the test at once, and the setting would otherwise stay in force for the
        // tests that follow.
        const bool written = qvdefs::writeKVO2TeighaDXFDWG(section, qvdefs::SHEET_LAYOUT, qvdefs::EXPORT_DXF, false);
        qvdefs::setKvo2DwgProgram(QString());
        ASSERT_TRUE(written);
        const QString dxf = qvdefs::layoutDrawingFile(kvo, qvdefs::SHEET_LAYOUT, qvdefs::EXPORT_DXF, false);
        QStringList lines;
        // The script gets the drawing's path on standard input and prints four corners for each
        // image. The u and v vectors of a DXF image span one pixel, so the insertion point plus
        // each vector times the pixel count gives the far corners. The wrapping macro is needed
        // because a fatal failure inside a helper ends just that helper.
        ASSERT_NO_FATAL_FAILURE(kvtest::runPythonScript(python, QStringLiteral(R"(
import sys, ezdxf
doc = ezdxf.readfile(sys.stdin.read().strip())
for e in doc.modelspace().query("IMAGE"):
    w, h = e.dxf.image_size.x, e.dxf.image_size.y
    p, u, v = e.dxf.insert, e.dxf.u_pixel, e.dxf.v_pixel
    for c in (p, p + u * w, p + v * h, p + u * w + v * h):
        print("%.6f %.6f %.6f" % (c.x, c.y, c.z))
)"), dxf.toUtf8(), lines));
        std::vector<cv::Vec3d> points;
        for (const QString &line : lines) {
            const QStringList w = line.split(QLatin1Char(' '));
            ASSERT_EQ(w.size(), 3) << line.toStdString();
            points.emplace_back(w[0].toDouble(), w[1].toDouble(), w[2].toDouble());
        }
        // Two images with four corners each; a smaller number means that a tile did not reach the
        // drawing.
        ASSERT_EQ(points.size(), 8u);
        onCorners(points, 1e-3);
    }
    for (const qvdefs::EXPORTTYPES format : {qvdefs::EXPORT_COLLADA, qvdefs::EXPORT_DIRECTX, qvdefs::EXPORT_3DS}) {
        const QString scene = qvdefs::layoutSceneFile(kvo, qvdefs::SHEET_LAYOUT, format);
        // The trace carries the scene's path, whose ending tells which of the three formats
        // failed.
        SCOPED_TRACE(scene.toStdString());
        ASSERT_TRUE(qvdefs::writeKVO2Assimp(section, qvdefs::SHEET_LAYOUT, format, cv::Mat_<double>()));
        cv::Vec3d offset;
        // Asserted before the import, since without the offset the points could not be compared
        // with system coordinates. Near 849030 a single-precision float moves in steps of 0.0625,
        // so the 2 mm tolerance holds only if the large part is carried separately.
        ASSERT_TRUE(readBackOffset(scene, offset));
        Assimp::Importer importer;
        const aiScene *read = importer.ReadFile(scene.toStdString(), 0);
        ASSERT_NE(read, nullptr) << importer.GetErrorString();
        std::vector<cv::Vec3d> points;
        for (const Placed &p : systemPoints(read, offset)) {
            points.insert(points.end(), p.points.begin(), p.points.end());
        }
        ASSERT_FALSE(points.empty());
        onCorners(points, 2e-3);
    }
    {
        SCOPED_TRACE("world files");
        // Uses the same section as the drawing and the scenes, so it also shows that the earlier
        // exports left nothing in it that moves the tiles.
        ASSERT_TRUE(qvdefs::writeKVO2WorldFiles(section));
        for (const auto &tile : {std::make_pair("t0", a), std::make_pair("t1", b)}) {
            QString info;
            const QString image = dir + QStringLiteral("/Standard_Top_results/layout/%1.png").arg(QLatin1String(tile.first));
            ASSERT_EQ(run(QStringLiteral("gdalinfo"), {image}, &info), 0) << info.toStdString();
            const QRegularExpression origin(QStringLiteral(R"(Origin = \(([-0-9.]+),([-0-9.]+)\))"));
            const QRegularExpressionMatch o = origin.match(info);
            ASSERT_TRUE(o.hasMatch()) << info.toStdString();
            // GDAL's origin is the outer left-upper corner.
            EXPECT_NEAR(o.captured(1).toDouble(), tile.second[0], 1e-6);
            // The tile is given by its lower corner, so its side of 2 m is added: 849030 + 2 =
            // 849032.
            EXPECT_NEAR(o.captured(2).toDouble(), tile.second[1] + 2, 1e-6);
        }
    }
}

} // namespace kvt_export_KvoExportLayoutTest
