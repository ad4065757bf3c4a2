/*
 * Checks the writers of text files and Collada scenes by building small element trees, writing
 * them into a temporary folder and reading the results back. Simple tables are compared byte for
 * byte, while scenes go through Assimp and numeric tables through numpy or scipy, so the expected
 * values do not come from the writers. The base fixture supplies the folder and the configured
 * precision; two derived fixtures add a vector group on a sheet and a registration with scans and
 * features, and cut the links between those elements at the end. Refused and failed writes are
 * checked by their return value and by what is then in the folder.
 */
#include "export/KvoExportText.h"

#include "AssImpTestSupport.h"

#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/ElementFeature.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementScan.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"

#include "FileFaults.h"
#include "LogCapture.h"
#include "PythonWith.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <functional>

namespace kvt_export_KvoExportTextTest {

namespace {

// Gives the base type, so callers cast to the class they need.
std::shared_ptr<Element> make(int type)
{
    return ElementFactory::getInstance()->createElement(type);
}

// Builds an n x 1 matrix from the values, which single-index access fills from top to bottom. The
// length is up to the caller: positions use four values, and the coordinates test passes two on
// purpose to get an unusable position.
cv::Mat_<double> column(std::initializer_list<double> values)
{
    cv::Mat_<double> m(static_cast<int>(values.size()), 1);
    int i = 0;
    for (const double v : values) {
        m(i++) = v;
    }
    return m;
}

std::shared_ptr<ElementHeightPoint> heightPoint(const char *name, qint64 number, double x, double y, double z)
{
    auto p = std::dynamic_pointer_cast<ElementHeightPoint>(make(qvdefs::TYPE_HEIGHTPOINT));
    p->setName(QString::fromUtf8(name));
    p->setNumber(number);
    p->setPoint3d(column({x, y, z, 1.0}));
    return p;
}

// R = Rz(kappa) Ry(phi) Rx(omega) with the translation t.
cv::Mat_<double> motion(double omega, double phi, double kappa, double tx, double ty, double tz)
{
    // Angles are in radians. The rotation about x acts first and the one about z last; the Python
    // check builds the same matrix with from_euler("ZYX", [k, p, o]), so a change of the order
    // here has to be made there too.
    const cv::Matx33d rx(1, 0, 0, 0, std::cos(omega), -std::sin(omega), 0, std::sin(omega), std::cos(omega));
    const cv::Matx33d ry(std::cos(phi), 0, std::sin(phi), 0, 1, 0, -std::sin(phi), 0, std::cos(phi));
    const cv::Matx33d rz(std::cos(kappa), -std::sin(kappa), 0, std::sin(kappa), std::cos(kappa), 0, 0, 0, 1);
    const cv::Matx33d r = rz * ry * rx;
    // Starting from the identity leaves the bottom row at 0 0 0 1; the code below sets just the
    // rotation and the translation.
    cv::Mat_<double> m = cv::Mat_<double>::eye(4, 4);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m(i, j) = r(i, j);
        }
    }
    m(0, 3) = tx;
    m(1, 3) = ty;
    m(2, 3) = tz;
    return m;
}

// Splits a file into its lines and checks the last line end on the way: "a\r\nb\r\n" splits into
// "a", "b" and an empty piece, which is removed. An empty file gives an empty list. A bare line
// feed does not split, so it would show up inside a line.
QStringList crlfLines(const QByteArray &bytes)
{
    QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    // A non-fatal check, because the fatal ones can be used in void functions only.
    EXPECT_EQ(lines.last(), QString()) << "the file does not end with CR LF";
    lines.removeLast();
    return lines;
}

// The base of all tests here. Output goes into a fresh folder for each test, so a test can judge a
// writer by the folder's complete content.
class KvoExportTextTest : public ::testing::Test
{
protected:
    // The configuration object is shared by the process, so both values are written before every
    // test. One test raises the precision to 6, and this brings it back to 4 for the next.
    void SetUp() override
    {
        dir = QDir(kvtest::makeTempDir(QStringLiteral("kvotext"))).absolutePath();
        config = ConfigFileHandler::getInstance();
        config->setLong(QStringLiteral("Point3DPrecision"), 4);
        // The marker corners expected in the Collada test are worked out from this 0.2.
        config->setDouble(QStringLiteral("ColladaHeightPointMarkerSize"), 0.2);
    }

    QString path(const QString &name) const { return dir + QLatin1Char('/') + name; }

    QString dir;
    std::shared_ptr<ConfigFileHandler> config;
};

// ---------------------------------------------------------------- height points

// List order 7, 3, 4, 5, 4: written 3, 4, 4, 5, 7, the two 4s in list order.
QList<std::shared_ptr<ElementHeightPoint>> numberedPoints()
{
    // The coordinates are in metres and include values that show the scaling and rounding: 0.001 m
    // becomes 1.0000 mm and -0.0004 m becomes -0.4000 mm.
    return {heightPoint("Seven", 7, 10.0, 20.0, 3.0), heightPoint("Three", 3, 1.5, -2.25, 0.001),
            heightPoint("Four a", 4, 0.0, 0.0, 0.0), heightPoint("Five", 5, -0.0004, 0.12345, 100.0),
            heightPoint("Four b", 4, 1.0, 2.0, 3.0)};
}

// Writes the same points with each combination of the two switches. The expected arrays run in
// parallel and in written order, sorted by number, not in the order of numberedPoints().
TEST_F(KvoExportTextTest, HeightPointsInNumberOrderWithTheSwitchedColumns)
{
    // Millimetres with 4 decimals; the name and number columns by switch.
    const char *coordinates[] = {"1500.0000 -2250.0000 1.0000", "0.0000 0.0000 0.0000",
                                 "1000.0000 2000.0000 3000.0000", "-0.4000 123.4500 100000.0000",
                                 "10000.0000 20000.0000 3000.0000"};
    const char *names[] = {"Three", "Four a", "Four b", "Five", "Seven"};
    const char *numbers[] = {"3", "4", "4", "5", "7"};
    const struct {
        bool name;
        bool number;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("name %1 number %2").arg(c.name).arg(c.number).toStdString());
        const QString file = path(QStringLiteral("heights.xyz"));
        // All four rounds write to the same file, so each call also has to replace the result of
        // the one before.
        ASSERT_TRUE(qvdefs::writeHP2File(file, numberedPoints(), c.name, c.number, qvdefs::UNIT_MILLIMETER));
        QByteArray expected;
        // Builds a row from name, number and coordinates in this order, with single blanks. With
        // both switches on, the first row is "Three 3 1500.0000 -2250.0000 1.0000".
        for (int i = 0; i < 5; ++i) {
            if (c.name) {
                expected += QByteArray(names[i]) + ' ';
            }
            if (c.number) {
                expected += QByteArray(numbers[i]) + ' ';
            }
            expected += QByteArray(coordinates[i]) + "\r\n";
        }
        // Compares all bytes, so a different line end or a trailing blank fails as well.
        EXPECT_EQ(kvtest::readAll(file), expected);
    }
}

// Shows that a foreign reader takes the file as a plain table of numbers. Names and numbers are
// switched off, which leaves three columns.
TEST_F(KvoExportTextTest, HeightPointCoordinatesReadBackWithNumpy)
{
    const QString python = kvtest::pythonWith(QStringLiteral("numpy"));
    if (python.isEmpty()) {
        GTEST_SKIP() << "python3 with numpy missing";
    }
    // Matches the %.6f of the script, so that the printed values can be compared as text.
    config->setLong(QStringLiteral("Point3DPrecision"), 6);
    const QString file = path(QStringLiteral("heights.xyz"));
    ASSERT_TRUE(qvdefs::writeHP2File(file, numberedPoints(), false, false, qvdefs::UNIT_METER));
    QStringList lines;
    // The script receives the file path on its standard input. The wrapper is needed because a
    // fatal failure inside the helper ends the helper but not this test.
    ASSERT_NO_FATAL_FAILURE(kvtest::runPythonScript(python, QStringLiteral(R"(
import sys, numpy as np
a = np.loadtxt(sys.stdin.read().strip())
print(a.shape[0], a.shape[1])
for row in a:
    print(" ".join("%.6f" % v for v in row))
)"),
                                                    file.toUtf8(), lines));
    ASSERT_EQ(lines.value(0), QStringLiteral("5 3"));
    EXPECT_EQ(lines.value(1), QStringLiteral("1.500000 -2.250000 0.001000"));
    EXPECT_EQ(lines.value(4), QStringLiteral("-0.000400 0.123450 100.000000"));
    EXPECT_EQ(lines.value(5), QStringLiteral("10.000000 20.000000 3.000000"));
}

// Reads the scene back and looks for corners whose position follows from the marker size: for the
// point at (10, 20, 3) with s = 0.2, one corner lies at (10 + s, 20 + s/2, 3) = (10.2, 20.1, 3).
TEST_F(KvoExportTextTest, HeightPointMarkersAreFourTrianglesPerPointInMetres)
{
    const QList<std::shared_ptr<ElementHeightPoint>> points = {heightPoint("A", 1, 10.0, 20.0, 3.0),
                                                               heightPoint("B", 2, 1000.25, -500.5, 101.5),
                                                               heightPoint("C", 3, -4.0, 0.5, -1.0)};
    const QString file = path(QStringLiteral("heights.dae"));
    // The unit does not scale the scene.
    ASSERT_TRUE(qvdefs::writeHP2DAE(file, points, qvdefs::UNIT_MILLIMETER));
    // An empty string means that the XML check had nothing to report.
    EXPECT_EQ(assimptest::xmllint(file), std::string());

    Assimp::Importer importer;
    // No post-processing flags are set, so Assimp is not asked to join vertices or change faces
    // before they are counted.
    const aiScene *scene = importer.ReadFile(file.toStdString(), 0);
    ASSERT_TRUE(scene) << importer.GetErrorString();
    ASSERT_EQ(scene->mNumMeshes, 3u);
    for (unsigned int i = 0; i < scene->mNumMeshes; ++i) {
        EXPECT_EQ(scene->mMeshes[i]->mNumFaces, 4u);
    }
    cv::Vec3d origin;
    // The offset is read from the same file and handed on, so that the points can be compared in
    // the coordinates they were given in.
    ASSERT_TRUE(assimptest::readBackOffset(file, origin));
    const std::vector<assimptest::Placed> placed = assimptest::systemPoints(scene, origin);
    ASSERT_EQ(placed.size(), 3u);
    // P1 and P7 of the marker at (10, 20, 3) with s = 0.2; P0 of the far point.
    const auto has = [](const std::vector<cv::Vec3d> &vertices, const cv::Vec3d &p, double tolerance) {
        // Corners are searched by distance and not by index, so the test does not depend on the
        // vertex order in the mesh.
        for (const cv::Vec3d &v : vertices) {
            if (cv::norm(v - p) < tolerance) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(has(placed[0].points, {10.2, 20.1, 3.0}, 1e-4));
    EXPECT_TRUE(has(placed[0].points, {9.9, 19.8, 3.0}, 1e-4));
    EXPECT_TRUE(has(placed[1].points, {1000.25, -500.5, 101.5}, 1e-3));
    EXPECT_TRUE(has(placed[2].points, {-4.2, 0.4, -1.0}, 1e-4)); // P3
    for (const auto &part : placed) {
        // The start values lie outside any height used here, so the first vertex replaces both.
        double zMin = 1e300, zMax = -1e300;
        for (const cv::Vec3d &v : part.points) {
            zMin = std::min(zMin, v[2]);
            zMax = std::max(zMax, v[2]);
        }
        EXPECT_LT(zMax - zMin, 1e-4) << "a marker lies flat at its height";
    }
}

// Covers an empty list and a list in which no point can be used. Both give false, and the check
// for files comes last so that it holds for all refused calls together.
TEST_F(KvoExportTextTest, HeightPointWritersRefuseEmptyListsWithoutAFile)
{
    EXPECT_FALSE(qvdefs::writeHP2File(path(QStringLiteral("e.xyz")), {}, true, true, qvdefs::UNIT_METER));
    EXPECT_FALSE(qvdefs::writeHP2DAE(path(QStringLiteral("e.dae")), {}, qvdefs::UNIT_METER));
    // A point without a position is left out with a log line, not silently.
    auto lost = heightPoint("Lost", 1, 0, 0, 0);
    // An empty matrix takes the place of the four-value position that heightPoint() had set.
    lost->setPoint3d(cv::Mat_<double>());
    kvtest::LogCapture log;
    EXPECT_FALSE(qvdefs::writeHP2DAE(path(QStringLiteral("e.dae")), {lost}, qvdefs::UNIT_METER));
    EXPECT_TRUE(log.contains("Lost"));
    // The same unusable point beside a good one is no failure: the good one is written and the
    // result is true.
    EXPECT_TRUE(qvdefs::writeHP2File(path(QStringLiteral("one.xyz")), {lost, heightPoint("Kept", 2, 1, 2, 3)}, true,
                                     false, qvdefs::UNIT_METER));
    EXPECT_EQ(kvtest::readAll(path(QStringLiteral("one.xyz"))), QByteArray("Kept 1.0000 2.0000 3.0000\r\n"));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("e.xyz"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("e.dae"))));
}

// ---------------------------------------------------------------- vector groups

class VectorGroupTextTest : public KvoExportTextTest
{
protected:
    // The base SetUp has to come first, because path() needs the folder.
    void SetUp() override
    {
        KvoExportTextTest::SetUp();
        section = std::dynamic_pointer_cast<ElementBaseSection>(make(qvdefs::TYPE_SECTION));
        group = std::dynamic_pointer_cast<ElementVectorizerGroup>(make(qvdefs::TYPE_VECTORIZERGROUP));
        // The writers need the sheet above the group: a group that is not on one is refused.
        section->addChild(group);
        // The writers take folder and base name from here and put their own suffix in place of
        // .dwg.
        group->setOutputFile(path(QStringLiteral("Vectorize_3.dwg")));
        group->setCadUnit(qvdefs::UNIT_MILLIMETER);
        // A turn of 30 degrees about z plus a shift. Since it is not the identity, leaving out the
        // inverse or using the matrix the wrong way round changes the result.
        lives = motion(0.0, 0.0, M_PI / 6.0, 12.5, -3.25, 1.5);
        group->setLivesProjM(lives);
    }
    // Cuts the links of every element below the section and then those of the section itself. The
    // descendants are collected once, before the first link is cut, and the section comes last
    // because they are found through it.
    void TearDown() override
    {
        for (const auto &e : section->getChildren(qvdefs::TYPE_ABSTRACT, true)) {
            e->clearRelations();
        }
        section->clearRelations();
    }

    std::shared_ptr<ElementVecPoint> point(double x, double y, double z)
    {
        auto p = std::dynamic_pointer_cast<ElementVecPoint>(make(qvdefs::TYPE_VECPOINT));
        p->setPosition(cv::Mat(column({x, y, z, 1.0})));
        return p;
    }
    // Hangs a new line below the parent and the given points below the line. The same point may be
    // handed to several lines and is then one shared object, which is how a corner between two
    // segments is made here.
    std::shared_ptr<Element> line(const std::shared_ptr<Element> &parent,
                                  std::initializer_list<std::shared_ptr<ElementVecPoint>> ends)
    {
        auto l = make(qvdefs::TYPE_VECLINE);
        parent->addChild(l);
        for (const auto &p : ends) {
            l->addChild(p);
        }
        return l;
    }
    // T x position in the section's sheet frame.
    cv::Vec3d mapped(const std::shared_ptr<ElementVecPoint> &p) const
    {
        // Computes the expected position apart from the writer: the inverse of the group's matrix
        // first, then the projection of the section. It relies on lives being the matrix that
        // SetUp gave to the group.
        const cv::Mat_<double> t = section->getForceProjectionM(group->getForceProjection()) * lives.inv();
        const cv::Mat_<double> q = t * cv::Mat_<double>(p->getPosition());
        return {q(0), q(1), q(2)};
    }

    std::shared_ptr<ElementBaseSection> section;
    std::shared_ptr<ElementVectorizerGroup> group;
    cv::Mat_<double> lives;
};

// One group serves both writers, which treat it differently: the text file lists points, including
// the lone one and those of the sub-group, while the scene holds just the segments of the group's
// own lines.
TEST_F(VectorGroupTextTest, SharedPointsOnceAndSegmentsOfTheGroupsOwnLines)
{
    const auto p = point(0, 0, 0), q = point(2, 0, 0.5), r = point(2, 1.5, 0.25), s = point(-1, 4, 0);
    const auto u = point(3, 3, 0), v = point(4, 3, 1);
    line(group, {p, q}); // A
    line(group, {q, r}); // B
    line(group, {s});    // a single point: no segment, still a point
    // The sub-group hangs below the group and not below the section, so its points are reached one
    // level deeper and come last.
    auto sub = make(qvdefs::TYPE_VECTORIZERGROUP);
    group->addChild(sub);
    line(sub, {u, v}); // lines of a sub-group are no segments, their points are

    ASSERT_TRUE(qvdefs::writeVectorizerGroupData2DAE(group));
    ASSERT_TRUE(qvdefs::writeVectorizerGroupDataXYZ(group));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("Vectorize_3.dae"))));

    // The .xyz: p, q, r, s, u, v once each, breadth first, in millimetres.
    const QStringList rows = crlfLines(kvtest::readAll(path(QStringLiteral("Vectorize_3.xyz"))));
    const std::shared_ptr<ElementVecPoint> order[] = {p, q, r, s, u, v};
    // The lines name seven ends in all, but q belongs to two of them and may be written once,
    // which leaves six rows.
    ASSERT_EQ(rows.size(), 6);
    for (int i = 0; i < 6; ++i) {
        const QStringList w = rows[i].split(QLatin1Char(' '));
        ASSERT_EQ(w.size(), 3) << rows[i].toStdString();
        // The group's unit is millimetres, so the expected metres are multiplied by 1000.
        const cv::Vec3d expected = mapped(order[i]) * 1000.0;
        for (int k = 0; k < 3; ++k) {
            // Counts the digits after the point against the precision of 4 set in SetUp.
            EXPECT_EQ(w[k].section(QLatin1Char('.'), 1).size(), 4) << rows[i].toStdString();
            // Rounding to four decimals moves a value by up to 0.5e-4; the little extra leaves
            // room for floating-point error.
            EXPECT_NEAR(w[k].toDouble(), expected[k], 0.51e-4) << rows[i].toStdString();
        }
    }

    // The scene: the segments p-q and q-r, in metres.
    const QString dae = path(QStringLiteral("Vectorize_3.dae"));
    Assimp::Importer importer;
    const aiScene *scene = importer.ReadFile(dae.toStdString(), 0);
    ASSERT_TRUE(scene) << importer.GetErrorString();
    cv::Vec3d origin;
    ASSERT_TRUE(assimptest::readBackOffset(dae, origin));
    std::vector<std::pair<cv::Vec3d, cv::Vec3d>> segments;
    std::vector<assimptest::Placed> placed;
    assimptest::collect(scene, scene->mRootNode, cv::Matx44d::eye(), origin, true, placed);
    for (unsigned int m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh *mesh = scene->mMeshes[m];
        for (unsigned int f = 0; f < mesh->mNumFaces; ++f) {
            // A segment is a face with two corners. The assertion also guards the two index
            // accesses below.
            ASSERT_EQ(mesh->mFaces[f].mNumIndices, 2u);
            // Uses the mesh number as index into placed, so it needs collect() to deliver one
            // entry per mesh in the order of the scene.
            segments.emplace_back(placed[m].points[mesh->mFaces[f].mIndices[0]],
                                  placed[m].points[mesh->mFaces[f].mIndices[1]]);
        }
    }
    // The line with a single point and the line of the sub-group add nothing, so two of the four
    // lines remain.
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_LT(cv::norm(segments[0].first - mapped(p)), 1e-4);
    EXPECT_LT(cv::norm(segments[0].second - mapped(q)), 1e-4);
    EXPECT_LT(cv::norm(segments[1].first - mapped(q)), 1e-4);
    EXPECT_LT(cv::norm(segments[1].second - mapped(r)), 1e-4);
}

TEST_F(VectorGroupTextTest, GroupsThatGiveNothingWriteNothing)
{
    // No line with two points: no scene; the lone point is still listed.
    line(group, {point(1, 2, 3)});
    // The scene is refused for lack of a segment, and no empty scene is left behind.
    EXPECT_FALSE(qvdefs::writeVectorizerGroupData2DAE(group));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Vectorize_3.dae"))));
    EXPECT_TRUE(qvdefs::writeVectorizerGroupDataXYZ(group));

    // Not on a sheet: nothing at all.
    auto loose = std::dynamic_pointer_cast<ElementVectorizerGroup>(make(qvdefs::TYPE_VECTORIZERGROUP));
    loose->setOutputFile(path(QStringLiteral("Loose.dwg")));
    // This group has a complete line, so the missing sheet is the one reason left for refusing it.
    line(loose, {point(0, 0, 0), point(1, 0, 0)});
    EXPECT_FALSE(qvdefs::writeVectorizerGroupData2DAE(loose));
    EXPECT_FALSE(qvdefs::writeVectorizerGroupDataXYZ(loose));
    EXPECT_FALSE(qvdefs::writeVectorizerGroupData2DAE(nullptr));
    EXPECT_FALSE(qvdefs::writeVectorizerGroupDataXYZ(nullptr));

    // No points: no text file.
    auto empty = std::dynamic_pointer_cast<ElementVectorizerGroup>(make(qvdefs::TYPE_VECTORIZERGROUP));
    // The reverse case: on a sheet, but without a single point.
    section->addChild(empty);
    empty->setOutputFile(path(QStringLiteral("Empty.dwg")));
    EXPECT_FALSE(qvdefs::writeVectorizerGroupDataXYZ(empty));
    // The folder may hold nothing but the list written at the start, which covers every refused
    // call at once.
    EXPECT_EQ(kvtest::entriesOf(dir), QStringList{QStringLiteral("Vectorize_3.xyz")});
    // The loose group does not hang below the section, so TearDown would not reach these elements.
    // The empty group does and needs nothing here.
    for (const auto &e : loose->getChildren(qvdefs::TYPE_ABSTRACT, true)) {
        e->clearRelations();
    }
}

// A scene whose name is taken still counts as written: the call returns true and puts "(replace)"
// before the suffix.
TEST_F(VectorGroupTextTest, SceneThatCannotReplaceTheOldOneGoesBesideIt)
{
    line(group, {point(0, 0, 0), point(1, 0, 0)});
    // A folder in the way cannot be removed as a file.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Vectorize_3.dae/kept"))));
    ASSERT_TRUE(qvdefs::writeVectorizerGroupData2DAE(group));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("Vectorize_3(replace).dae"))).isFile());
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("Vectorize_3.dae/kept"))));
}

// ---------------------------------------------------------------- registration

class RegistrationTextTest : public KvoExportTextTest
{
protected:
    // The test bodies create the registration, so the pointer is still null if a test ended before
    // that. Links are cut below it first, then at the registration.
    void TearDown() override
    {
        if (registration) {
            for (const auto &e : registration->getChildren(qvdefs::TYPE_ABSTRACT, true)) {
                e->clearRelations();
            }
            registration->clearRelations();
        }
    }

    // Adds the scan to the registration through a group named "Base", so registration must be set
    // before the first call. An empty matrix as pose stands for a scan without one.
    std::shared_ptr<ElementScan> scan(qint64 id, const char *name, int status, const cv::Mat_<double> &pose)
    {
        auto s = std::dynamic_pointer_cast<ElementScan>(make(qvdefs::TYPE_SCAN));
        s->setScanID(id);
        s->setName(QString::fromUtf8(name));
        s->setRegStatus(status);
        s->setMotion(pose);
        registration->assignScanToGroup(QStringLiteral("Base"), s);
        return s;
    }
    // The parent is a scan, or the registration itself for geodetic points. For a plane, position
    // and residual are its four coefficients and not a place; an empty residual means there is
    // none.
    std::shared_ptr<ElementFeature> feature(const std::shared_ptr<Element> &parent, int type, const char *name,
                                            int status, const cv::Mat_<double> &position,
                                            const cv::Mat_<double> &residual)
    {
        auto f = std::dynamic_pointer_cast<ElementFeature>(make(type));
        f->setName(QString::fromUtf8(name));
        f->setStatus(status);
        f->setPosition(position);
        f->setResidual(residual);
        parent->addChild(f);
        return f;
    }

    // Created by each test and not by SetUp; scan() and TearDown work on it.
    std::shared_ptr<ElementRegistration> registration;
};

// The fixture as the Python check rebuilds it: scan poses, covariances,
// feature positions and residuals.
const char *kRegistrationCheck = R"(
import sys, numpy as np
from scipy.spatial.transform import Rotation
def motion(o, p, k, t):
    m = np.eye(4)
    m[:3, :3] = Rotation.from_euler("ZYX", [k, p, o]).as_matrix()
    m[:3, 3] = t
    return m
MA = motion(0.0, 0.0, np.pi / 2, [100.5, -20.25, 3.0])
MB = motion(0.05, -0.1, 0.3, [5.0, 6.0, 7.0])
MD = motion(0.0, 0.0, 0.2, [1.0, 1.0, 1.0])
CA = np.diag([1e-6, 4e-6, 9e-6, 1e-8, 4e-8, 9e-8])
def pose(m):
    k, p, o = Rotation.from_matrix(m[:3, :3]).as_euler("ZYX")
    return [m[0, 3], m[1, 3], m[2, 3]] + list(np.degrees([o, p, k]))
def xyz(m, v, w):
    return list((m @ np.r_[v, w])[:3])
def feature(m, p, r):
    p, r = np.array(p, float), np.array(r, float)
    out = xyz(m, p, 1.0) if m is not None else []
    if r.size:
        out += [np.linalg.norm(r)] + (xyz(m, r, 0.0) if m is not None else []) + list(r)
        out += xyz(m, p + r, 1.0) if m is not None else []
    return out
def plane(m, c, q):
    turn = np.linalg.inv(m).T
    return list(turn @ np.array(c, float)) + (list(turn @ np.array(q, float)) if q else [])
sd = np.sqrt(np.diag(CA))
expected = {
  "11": (pose(MA) + list(sd[:3]) + list(np.degrees(sd[3:])), [5]*3 + [10]*3 + [6]*3 + [11]*3),
  "12": (pose(MB), [5]*3 + [10]*3),
  "S1": (feature(MA, [1, 2, 3], [0.001, -0.002, 0.003]), [5]*13),
  "T1": (feature(MA, [4, 5, 6], []), [5]*3),
  "P1": (feature(MA, [7, 8, 9], []), [5]*3),
  "P2": (feature(MB, [-1, 0.5, 2], [0.01, 0.0, -0.01]), [5]*13),
  "P9": (feature(None, [1, 1, 1], [0.002, 0.002, 0.001]), [5]*4),
  "S4": (feature(MD, [3, 2, 1], []), [5]*3),
  "E1": (plane(MA, [0, 0, 1, -2], [0.001, 0.002, -0.003, 0.004]), [5]*8),
  "E2": (plane(MB, [0.6, 0.8, 0, 5], None), [5]*4),
  "G1": ([10, 20, 30, 0.005, 0.003, 0.004, 0, 10.003, 20.004, 30], [5]*10),
}
seen = set()
for line in open(sys.stdin.read().strip(), encoding="utf-8", newline="").read().split("\r\n"):
    words = line.split()
    if len(words) < 2:
        continue
    key = words[0] if words[0][0].isdigit() else words[1]
    if key not in expected:
        continue
    seen.add(key)
    numbers = []
    for w in words[2:]:
        if "." not in w:
            continue
        try:
            numbers.append((float(w), len(w.split(".")[1]) if "." in w else 0))
        except ValueError:
            pass
    values, decimals = expected[key]
    if len(numbers) != len(values):
        print("BAD", key, "count", len(numbers), len(values))
        continue
    bad = [i for i, ((g, d), e, n) in enumerate(zip(numbers, values, decimals))
           if d != n or abs(g - e) > 0.51 * 10.0 ** -n + 1e-9 * abs(e)]
    print("ok" if not bad else "BAD %s %s" % (key, bad), key)
print("rows", len(seen), len(expected))
)";

// The text checks below cover layout and special rows, the Python script the numbers. The script
// finds a row by its scan ID or feature name and takes the later words that contain a point as
// numbers, so the "1" of " North 1 " is skipped. It checks count, decimals and value, allowing
// 0.51 of the last decimal. Changing a pose, position or residual here means changing the script
// too.
TEST_F(RegistrationTextTest, RowsMatchARecomputationOfTheFixture)
{
    registration = std::dynamic_pointer_cast<ElementRegistration>(make(qvdefs::TYPE_REGISTRATION));
    registration->setOutputFile(path(QStringLiteral("RegistrationReport_3.pdf")));
    const int registered = ElementScan::REG_REGISTERED;
    const int used = ElementFeature::STATUS_USED;
    // The blanks around and inside the name matter: the scan table writes "North_1", while the
    // feature table keeps the name as it is.
    auto a = scan(11, " North 1 ", registered, motion(0.0, 0.0, M_PI / 2, 100.5, -20.25, 3.0));
    cv::Mat_<double> covariance = cv::Mat_<double>::zeros(6, 6);
    const double variances[] = {1e-6, 4e-6, 9e-6, 1e-8, 4e-8, 9e-8};
    for (int i = 0; i < 6; ++i) {
        // Only the diagonal is filled, and the report shows its square roots: 1e-6 becomes 0.001
        // m. The last three are angles, so 1e-8 becomes 1e-4 rad and is written in degrees.
        covariance(i, i) = variances[i];
    }
    a->setMotionCovariance(covariance);
    auto b = scan(12, "South", registered, motion(0.05, -0.1, 0.3, 5.0, 6.0, 7.0));
    b->setMotionCovariance(cv::Mat_<double>::eye(3, 3)); // too short: no deviations
    // Registered but without a pose, so its row ends after the name and its features cannot be
    // placed in the system.
    auto c = scan(13, "Lost", registered, cv::Mat_<double>());
    // A disabled scan also gets a row without numbers, although it has a pose. Its sphere S4 is
    // still written with system coordinates.
    auto d = scan(14, "Off", registered | ElementScan::REG_DISABLED, motion(0.0, 0.0, 0.2, 1.0, 1.0, 1.0));

    // Features are added in an order that differs from the expected one, so the writer has to sort
    // them by type. The plane z = 2 of this scan is lifted by the scan's 3 m to z = 5, so its last
    // coefficient goes from -2 to -5.
    feature(a, qvdefs::TYPE_PLANE, "E1", used, column({0, 0, 1, -2}), column({0.001, 0.002, -0.003, 0.004}));
    feature(a, qvdefs::TYPE_POINT, "P1", used, column({7, 8, 9, 1}), cv::Mat_<double>());
    // A disabled feature keeps its coordinates but loses its residual: the (1, 1, 1) must not
    // appear. The quarter turn takes (4, 5, 6) to (-5, 4, 6), and the shift to (95.5, -16.25, 9).
    feature(a, qvdefs::TYPE_TARGET, "T1", used | ElementFeature::STATUS_DISABLED, column({4, 5, 6, 1}),
            column({1, 1, 1}));
    // The residual is a direction, so the pose turns it but does not shift it: (0.001, -0.002,
    // 0.003) becomes (0.002, 0.001, 0.003).
    feature(a, qvdefs::TYPE_SPHERE, "S1", used, column({1, 2, 3, 1}), column({0.001, -0.002, 0.003}));
    feature(b, qvdefs::TYPE_POINT, "P2", used, column({-1, 0.5, 2, 1}), column({0.01, 0.0, -0.01}));
    feature(b, qvdefs::TYPE_PLANE, "E2", 0, column({0.6, 0.8, 0, 5}), cv::Mat_<double>());
    // Without a pose for the scan, the length of the residual and its values in the scan's own
    // frame can still be given; the rest is marked as not computed.
    feature(c, qvdefs::TYPE_POINT, "P9", used, column({1, 1, 1, 1}), column({0.002, 0.002, 0.001}));
    feature(c, qvdefs::TYPE_PLANE, "Q9", used, column({0, 1, 0, 3}), column({0, 0, 0, 0.001}));
    feature(d, qvdefs::TYPE_SPHERE, "S4", 0, column({3, 2, 1, 1}), cv::Mat_<double>());
    // The residual has the length 0.005, from 0.003 and 0.004, and the adjusted point is the sum,
    // (10.003, 20.004, 30).
    feature(registration, qvdefs::TYPE_GEODETIC, "G1", used, column({10, 20, 30, 1}), column({0.003, 0.004, 0}));
    feature(registration, qvdefs::TYPE_GEODETIC, "G2", 0, column({1, 1, 1, 1}), cv::Mat_<double>());

    ASSERT_TRUE(qvdefs::writeRegistrationTXT(registration));
    const QString file = path(QStringLiteral("RegistrationReport_3.txt"));
    const QStringList lines = crlfLines(kvtest::readAll(file));
    ASSERT_GE(lines.size(), 20);
    EXPECT_EQ(lines[0], QStringLiteral("ID Scan X[m] Y[m] Z[m] Omega[°] Phi[°] Kappa[°] S_X[m] S_Y[m] S_Z[m] "
                                       "S_Omega[°] S_Phi[°] S_Kappa[°]"));
    EXPECT_EQ(lines[1], QString());
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("11 North_1 100.50000 -20.25000 3.00000 0.0000000000 "
                                                   "0.0000000000 90.0000000000 0.001000 ")))
        << lines[2].toStdString();
    EXPECT_EQ(lines[4], QStringLiteral("13 Lost "));
    EXPECT_EQ(lines[5], QStringLiteral("14 Off "));
    EXPECT_EQ(lines.mid(6, 3), (QStringList{QString(), QString(),
                                            QStringLiteral("Type Name Scan X[m] Y[m] Z[m] R_d[m] R_X[m] R_Y[m] "
                                                           "R_Z[m] R_X'[m] R_Y'[m] R_Z'[m] X~[m] Y~[m] Z~[m] ")}));
    // Spheres, targets, points of each scan, then the planes.
    QStringList heads;
    for (const QString &l : lines.mid(10, 9)) {
        // Each type label is six characters wide, so the name starts at position 7 and the next
        // blank ends it: "Sphere S1  North 1" is cut to "Sphere S1".
        heads << l.left(l.indexOf(QLatin1Char(' '), 7));
    }
    EXPECT_EQ(heads, (QStringList{"Sphere S1", "Target T1", " Point P1", " Point P2", " Point P9", "Sphere S4",
                                  " Plane E1", " Plane E2", " Plane Q9"}));
    EXPECT_TRUE(lines[10].startsWith(QStringLiteral("Sphere S1  North 1  ")));
    // P1 is used but has no residual, and the end of its row says so.
    EXPECT_TRUE(lines[12].endsWith(QStringLiteral(" not computed "))) << lines[12].toStdString();
    EXPECT_EQ(lines[14].count(QStringLiteral("not computed")), 2) << lines[14].toStdString();
    EXPECT_EQ(lines[18], QStringLiteral(" Plane Q9 Lost not computed "));
    EXPECT_EQ(lines.mid(19, 3), (QStringList{QString(), QString(),
                                             QStringLiteral("Type Name X[m] Y[m] Z[m] R_d[m] R_X[m] R_Y[m] R_Z[m] "
                                                            "X~[m] Y~[m] Z~[m] ")}));
    EXPECT_TRUE(lines.value(23).startsWith(QStringLiteral("Geodetic G1 10.00000 ")));
    EXPECT_EQ(lines.value(24), QStringLiteral("Geodetic G2 1.00000 1.00000 1.00000 "));
    EXPECT_EQ(lines.size(), 25);

    const QString python = kvtest::pythonWith(QStringLiteral("scipy"));
    // Skipping comes after the text checks, so these run on machines without scipy too.
    if (python.isEmpty()) {
        GTEST_SKIP() << "python3 with scipy missing";
    }
    QStringList check;
    ASSERT_NO_FATAL_FAILURE(
        kvtest::runPythonScript(python, QString::fromUtf8(kRegistrationCheck), file.toUtf8(), check));
    EXPECT_EQ(check.filter(QStringLiteral("BAD")), QStringList());
    // A row that is absent from the file prints no BAD line, so the number of rows found has to be
    // compared as well.
    EXPECT_EQ(check.last(), QStringLiteral("rows 11 11")) << check.join('\n').toStdString();
}

TEST_F(RegistrationTextTest, EmptyRegistrationAndFileNames)
{
    registration = std::dynamic_pointer_cast<ElementRegistration>(make(qvdefs::TYPE_REGISTRATION));
    // A name without a suffix gets .txt added, whereas the other test has .pdf replaced.
    registration->setOutputFile(path(QStringLiteral("Report")));
    ASSERT_TRUE(qvdefs::writeRegistrationTXT(registration));
    // With nothing to list, the headers of the scan and feature tables remain, and the geodetic
    // table is left out with its header. The bytes c2 b0 are the degree sign in UTF-8.
    EXPECT_EQ(kvtest::readAll(path(QStringLiteral("Report.txt"))),
              QByteArray("ID Scan X[m] Y[m] Z[m] Omega[\xc2\xb0] Phi[\xc2\xb0] Kappa[\xc2\xb0] S_X[m] S_Y[m] S_Z[m] "
                         "S_Omega[\xc2\xb0] S_Phi[\xc2\xb0] S_Kappa[\xc2\xb0]\r\n"
                         "\r\n"
                         "\r\n"
                         "\r\n"
                         "Type Name Scan X[m] Y[m] Z[m] R_d[m] R_X[m] R_Y[m] R_Z[m] R_X'[m] R_Y'[m] R_Z'[m] "
                         "X~[m] Y~[m] Z~[m] \r\n"
                         "\r\n"));
    // The folder does not exist, and the writer must report failure without creating it.
    registration->setOutputFile(path(QStringLiteral("missing/Report.pdf")));
    EXPECT_FALSE(qvdefs::writeRegistrationTXT(registration));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("missing"))));
}

// ---------------------------------------------------------------- scan positions, coordinates

TEST_F(KvoExportTextTest, ScanPositionsInTheUnitWithAnglesInDegrees)
{
    auto named = std::dynamic_pointer_cast<ElementScan>(make(qvdefs::TYPE_SCAN));
    named->setName(QStringLiteral(" Scan 7 "));
    // One foot is 0.3048 m, so the position becomes 1, 2 and -1 in feet. The angle does not depend
    // on the unit: pi/2 is written as 90.00000.
    named->setMotion(motion(0.0, 0.0, M_PI / 2, 0.3048, 0.6096, -0.3048));
    auto plain = std::dynamic_pointer_cast<ElementScan>(make(qvdefs::TYPE_SCAN));
    // A scan that was never given a pose keeps its row, filled with zeros.
    plain->setName(QStringLiteral("NoPose"));
    auto tilted = std::dynamic_pointer_cast<ElementScan>(make(qvdefs::TYPE_SCAN));
    tilted->setName(QStringLiteral("Tilted"));
    // Three angles at once show that they are recovered from the matrix one by one: 0.1 rad is
    // 5.72958 degrees, -0.2 is -11.45916, and -3.0 is -171.88734.
    tilted->setMotion(motion(0.1, -0.2, -3.0, 0, 0, 0));
    const auto other = make(qvdefs::TYPE_HEIGHTPOINT);

    const QString file = path(QStringLiteral("scans.txt"));
    // The element that is no scan stands in the middle of the list and must leave neither a row
    // nor a gap.
    ASSERT_TRUE(qvdefs::writeScanPositionsTXT(file, {named, other, plain, tilted}, qvdefs::UNIT_FEET));
    EXPECT_EQ(kvtest::readAll(file), QByteArray("Scan_7 1.0000 2.0000 -1.0000 0.00000 0.00000 90.00000\r\n"
                                                "NoPose 0.0000 0.0000 0.0000 0.00000 0.00000 0.00000\r\n"
                                                "Tilted 0.0000 0.0000 0.0000 5.72958 -11.45916 -171.88734\r\n"));
    // Only other elements: an empty file; no elements: no file.
    ASSERT_TRUE(qvdefs::writeScanPositionsTXT(file, {other}, qvdefs::UNIT_METER));
    EXPECT_EQ(kvtest::readAll(file), QByteArray());
    EXPECT_FALSE(qvdefs::writeScanPositionsTXT(path(QStringLiteral("none.txt")), {}, qvdefs::UNIT_METER));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("none.txt"))));
}

// Sorting uses the names as they were given, before blanks and tabs become underscores; that is
// why P_2 stands before P_1 in the result. Capital letters come before small ones, so a0 is last.
TEST_F(KvoExportTextTest, CoordinatesByNameWithTheNameColumnByFileType)
{
    const auto geodetic = [](const QString &name, double x, double y, double z) {
        auto p = std::dynamic_pointer_cast<ElementFeature>(make(qvdefs::TYPE_GEODETIC));
        p->setName(name);
        p->setPosition(column({x, y, z, 1.0}));
        return p;
    };
    auto lost = geodetic(QStringLiteral("Lost"), 0, 0, 0);
    // Two values are too few for a position, so this point is left out and its name is logged.
    lost->setPosition(column({1.0, 2.0}));
    // Two values test the rounding to five decimals: 0.123456 becomes 0.12346, and -0.000001
    // becomes 0.00000 without a minus sign.
    const QList<std::shared_ptr<ElementFeature>> points = {
        geodetic(QStringLiteral("B2"), 2, 0, 0),          geodetic(QStringLiteral("A1"), 1, 0, 0),
        geodetic(QStringLiteral("a0"), 0, 0, 0.123456),   geodetic(QStringLiteral("P 1"), 0, 1, 0),
        geodetic(QStringLiteral("P\t2"), 0, 2, 0),        lost,
        geodetic(QStringLiteral("A1"), 1.5, -0.000001, 0)};
    // The suffix decides on the name column regardless of its case: .cor and .txt have it, .xyz
    // does not.
    const struct {
        const char *file;
        bool named;
    } cases[] = {{"points.cor", true}, {"points.TXT", true}, {"points.txt", true}, {"points.xyz", false}};
    // A1 twice (the later one first), B2, "P\t2" (tab sorts before blank), "P 1", a0.
    const char *names[] = {"A1", "A1", "B2", "P_2", "P_1", "a0"};
    const char *coordinates[] = {"1.50000 0.00000 0.00000", "1.00000 0.00000 0.00000", "2.00000 0.00000 0.00000",
                                 "0.00000 2.00000 0.00000", "0.00000 1.00000 0.00000", "0.00000 0.00000 0.12346"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        kvtest::LogCapture log;
        const QString file = path(QString::fromUtf8(c.file));
        ASSERT_TRUE(qvdefs::writeCoordinates(file, points, 5, qvdefs::UNIT_METER));
        QByteArray expected;
        for (int i = 0; i < 6; ++i) {
            expected += (c.named ? QByteArray(names[i]) + ' ' : QByteArray()) + coordinates[i] + "\r\n";
        }
        EXPECT_EQ(kvtest::readAll(file), expected);
        EXPECT_TRUE(log.contains("Lost"));
    }
    EXPECT_FALSE(qvdefs::writeCoordinates(path(QStringLiteral("none.xyz")), {}, 5, qvdefs::UNIT_METER));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("none.xyz"))));
}

// A write that fails keeps the file that was there, for every text writer.
TEST_F(KvoExportTextTest, FailedWritesKeepTheOldFile)
{
    // The elements are built here without the derived fixtures, so that all five writers can run
    // in one table. Each has just enough content to produce a file.
    auto group = std::dynamic_pointer_cast<ElementVectorizerGroup>(make(qvdefs::TYPE_VECTORIZERGROUP));
    auto section = make(qvdefs::TYPE_SECTION);
    section->addChild(group);
    group->setOutputFile(path(QStringLiteral("Vectorize_1.dwg")));
    auto vp = std::dynamic_pointer_cast<ElementVecPoint>(make(qvdefs::TYPE_VECPOINT));
    vp->setPosition(cv::Mat(column({1, 2, 3, 1})));
    // The point hangs directly below the group without a line, which is enough for the list of
    // points.
    group->addChild(vp);
    auto registration = std::dynamic_pointer_cast<ElementRegistration>(make(qvdefs::TYPE_REGISTRATION));
    registration->setOutputFile(path(QStringLiteral("Report_1.pdf")));
    auto scan = make(qvdefs::TYPE_SCAN);
    auto geodetic = std::dynamic_pointer_cast<ElementFeature>(make(qvdefs::TYPE_GEODETIC));
    geodetic->setPosition(column({1, 2, 3, 1}));

    // Each entry pairs the file name that a writer must produce with the call. For the group and
    // the registration this name follows from the output file set above.
    const struct {
        const char *file;
        std::function<bool()> write;
    } writers[] = {
        {"heights.xyz",
         [this] {
             return qvdefs::writeHP2File(path(QStringLiteral("heights.xyz")), {heightPoint("H", 1, 1, 2, 3)}, true,
                                         true, qvdefs::UNIT_METER);
         }},
        {"Vectorize_1.xyz", [group] { return qvdefs::writeVectorizerGroupDataXYZ(group); }},
        {"Report_1.txt", [registration] { return qvdefs::writeRegistrationTXT(registration); }},
        {"scans.txt",
         [this, scan] {
             return qvdefs::writeScanPositionsTXT(path(QStringLiteral("scans.txt")), {scan}, qvdefs::UNIT_METER);
         }},
        {"points.cor",
         [this, geodetic] {
             return qvdefs::writeCoordinates(path(QStringLiteral("points.cor")), {geodetic}, 5, qvdefs::UNIT_METER);
         }},
    };
    const QByteArray old("old content that stays");
    for (const auto &w : writers) {
        SCOPED_TRACE(w.file);
        const QString file = path(QString::fromUtf8(w.file));
        {
            // The block closes the file, and so flushes it, before the size limit takes effect.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        {
            // Like a full disk: no file of this process can grow past 4 bytes.
            kvtest::FileSizeLimit limit(4);
            EXPECT_FALSE(w.write());
        }
        EXPECT_EQ(kvtest::readAll(file), old);
        // The same call succeeds without the limit, which shows that the limit caused the failure
        // and that a failed attempt does not block the next one.
        EXPECT_TRUE(w.write());
        EXPECT_NE(kvtest::readAll(file), old);
    }
    // Neither the failed nor the successful writes may leave a temporary file in the folder.
    EXPECT_EQ(kvtest::entriesOf(dir).filter(QStringLiteral(".tmp")), QStringList());
    // These two were made in the test itself, and the base fixture has no TearDown that would cut
    // their links.
    group->clearRelations();
    section->clearRelations();
}

} // namespace

} // namespace kvt_export_KvoExportTextTest
