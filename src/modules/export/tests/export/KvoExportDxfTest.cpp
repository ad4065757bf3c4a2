/*
 * Drives the export and import of CAD drawings through the separate converter program and checks
 * the DXF files with ezdxf, an independent library. Data goes one of two ways: elements or a
 * layout are written by a qvdefs call and dumped by a Python script as text lines, or a drawing
 * made by a script or by hand is read back as elements. Other tests start the converter directly,
 * because its exit code and messages are part of what they check. The fixture sets the converter's
 * path before the qvdefs calls and gives each test a temporary directory.
 */
#include "export/KvoExport.h"

#include "curves/Curve.h"
#include "defs/ElementTypes.h"
#include "elements/Element.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/annotation/ElementArea.h"
#include "elements/annotation/ElementDist.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "elements/annotation/ElementText.h"
#include "layout/KvoFileHandler.h"
#include "elements/vector/ElementVecCurve.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"

#include "PythonWith.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <cmath>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvt_export_KvoExportDxfTest {

// The real converter, with python3-ezdxf as the independent reader and
// writer of the DXF files.
inline namespace local {

// Holds what the tests share: the Python interpreter that can import ezdxf, the test's directory
// and short makers of elements. gtest builds a new object for each test, so python and dir do not
// carry over from one test to the next.
class KvoExportDxfTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The skip returns from SetUp and gtest then leaves out the test body, so the tests may
        // take python and dir as set. TearDown still runs after a skip and therefore relies on
        // nothing that is set further down.
        python = kvtest::pythonWith(QStringLiteral("ezdxf"));
        if (python.isEmpty()) {
            GTEST_SKIP() << "python3 with ezdxf missing (package python3-ezdxf)";
        }
        // The path has to be absolute, because the layout test compares the image paths stored in
        // a drawing with text built from dir.
        dir = QDir(kvtest::makeTempDir(QStringLiteral("kvodxf"))).absolutePath();
        qvdefs::setKvo2DwgProgram(QStringLiteral(KV_KVO2DWG_BIN));
    }
    void TearDown() override { qvdefs::setKvo2DwgProgram(QString()); }

    // Runs the script with input on its standard input and returns what it printed, line by line.
    // Larger inputs are paths or numbers separated by line breaks, which the scripts split
    // themselves.
    QStringList runPython(const QString &script, const QByteArray &input = QByteArray())
    {
        QStringList lines;
        kvtest::runPythonScript(python, script, input, lines);
        return lines;
    }

    static std::shared_ptr<Element> make(int type) { return ElementFactory::getInstance()->createElement(type); }

    // Points are homogeneous 4 x 1 columns, and the last entry has to be 1 for the translation
    // part of a 4 x 4 matrix to act on them.
    static std::shared_ptr<ElementVecPoint> vecPoint(double x, double y, double z)
    {
        auto p = std::dynamic_pointer_cast<ElementVecPoint>(make(qvdefs::TYPE_VECPOINT));
        p->setPosition((cv::Mat_<double>(4, 1) << x, y, z, 1.0));
        return p;
    }

    QString python;
    QString dir;
};

// Prints "<type> <layer> <x> <y> <z>" per POINT, LINE end, polyline vertex.
const char *kDumpScript = R"(
import sys, ezdxf
doc = ezdxf.readfile(sys.stdin.read().strip())
print("units", doc.header.get("$INSUNITS", 0))
for e in doc.modelspace():
    t = e.dxftype()
    if t == "POINT":
        print("POINT", e.dxf.layer, *("%.9f" % v for v in e.dxf.location))
    elif t == "TEXT":
        print("TEXT", e.dxf.layer, e.dxf.text.replace(" ", "_"), *("%.9f" % v for v in e.dxf.insert))
    elif t == "LWPOLYLINE":
        print("LWPOLYLINE", e.dxf.layer, len(e), int(e.closed), "%.9f" % e.dxf.elevation,
              *("%.9f %.9f" % (p[0], p[1]) for p in e.get_points("xy")))
    else:
        print(t, e.dxf.layer)
)";

} // namespace

// Follows three height points from elements to a drawing in millimetres and back through ezdxf.
// The dump lists entities in drawing order, and the loop pairs them with the given points by
// index, so the order of the points is checked too.
TEST_F(KvoExportDxfTest, HeightPointsInMillimetresOnTheirLayers)
{
    struct P {
        const char *name;
        const char *layer;
        double x, y, z;
    };
    // The second point has coordinates of the size found in map grids. Its y becomes 5600000456
    // mm, where neighbouring doubles are about 9.5e-7 apart, so the tolerance of 1e-6 below allows
    // hardly more than one rounding step. The third has no layer and a negative height.
    const P given[] = {{"HP 1", "Heights", 1.25, -2.5, 0.75},
                       {"HP 2", "Heights", 350000.123, 5600000.456, 101.789},
                       {"Ground", "", -0.001, 0.0, -3.0}};
    QList<std::shared_ptr<ElementHeightPoint>> points;
    for (const P &p : given) {
        auto e = std::dynamic_pointer_cast<ElementHeightPoint>(make(qvdefs::TYPE_HEIGHTPOINT));
        e->setName(QString::fromUtf8(p.name));
        e->setCadLayer(QString::fromUtf8(p.layer));
        e->setPoint3d((cv::Mat_<double>(4, 1) << p.x, p.y, p.z, 1.0));
        points << e;
    }
    // A DWG request: written as DXF under the same name.
    ASSERT_TRUE(qvdefs::writeHP2Teigha(dir + QStringLiteral("/heights.dwg"), points, qvdefs::UNIT_MILLIMETER, 0));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/heights.dwg")));
    const QStringList lines = runPython(kDumpScript, (dir + QStringLiteral("/heights.dxf")).toUtf8());
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), QStringLiteral("units 4"));
    const QStringList pointLines = lines.filter(QRegularExpression(QStringLiteral("^POINT ")));
    ASSERT_EQ(pointLines.size(), 3) << lines.join('\n').toStdString();
    for (int i = 0; i < 3; ++i) {
        const QStringList w = pointLines[i].split(QLatin1Char(' '));
        ASSERT_EQ(w.size(), 5);
        // An element without a layer has to land on layer 0, the default layer of DXF. The test
        // looks at the first character of the name, which is the terminator for an empty one.
        EXPECT_EQ(w[1], *given[i].layer ? QString::fromUtf8(given[i].layer) : QStringLiteral("0"));
        EXPECT_NEAR(w[2].toDouble(), given[i].x * 1000.0, 1e-6);
        EXPECT_NEAR(w[3].toDouble(), given[i].y * 1000.0, 1e-6);
        EXPECT_NEAR(w[4].toDouble(), given[i].z * 1000.0, 1e-6);
    }
    // The dump script replaces blanks in a text by underscores so that its lines can be split at
    // blanks; the label HP 2 is therefore looked up as HP_2.
    EXPECT_EQ(lines.filter(QStringLiteral("TEXT Heights HP_2")).size(), 1);
}

// Exports three lines and a curve of a vector group and compares them with a second computation in
// numpy. Expected is P times the inverse of E times the point, then times 100 for centimetres,
// where E is the group's own frame and P the projection the section gives for it.
TEST_F(KvoExportDxfTest, VectorGroupPolylinesAreTheMatrixTimesThePoints)
{
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(make(qvdefs::TYPE_SECTION));
    auto group = std::dynamic_pointer_cast<ElementVectorizerGroup>(make(qvdefs::TYPE_VECTORIZERGROUP));
    section->addChild(group);
    group->setOutputFile(dir + QStringLiteral("/Vectorize_3.dwg"));
    group->setCadUnit(qvdefs::UNIT_CENTIMETER);
    group->setCadLayer(QStringLiteral("Vector lines"));
    // The group's frame: 30 degrees about z, then moved.
    const double a = M_PI / 6.0;
    cv::Mat_<double> e = cv::Mat_<double>::eye(4, 4);
    e(0, 0) = std::cos(a);
    e(0, 1) = -std::sin(a);
    e(1, 0) = std::sin(a);
    e(1, 1) = std::cos(a);
    e(0, 3) = 12.5;
    e(1, 3) = -3.25;
    e(2, 3) = 1.5;
    group->setLivesProjM(e);

    // The script below repeats these coordinates and the index lists; a change here has to be made
    // there as well, or the comparison fails.
    const double coords[][3] = {{0, 0, 0}, {2, 0, 0}, {2, 1.5, 0.5}, {-1, 4, 0.5}, {3, 3, 0}};
    QList<std::shared_ptr<ElementVecPoint>> pts;
    for (const auto &c : coords) {
        pts << vecPoint(c[0], c[1], c[2]);
    }
    // The lines join points 0-1, 1-2 and 3-4, and each has to become a polyline of its own, even
    // though the first two meet in point 1. With the curve through 0, 2 and 4 that makes the four
    // polylines the script expects, in the order the children were added.
    for (const auto &pair : {std::make_pair(0, 1), std::make_pair(1, 2), std::make_pair(3, 4)}) {
        auto line = make(qvdefs::TYPE_VECLINE);
        group->addChild(line);
        line->addChild(pts[pair.first]);
        line->addChild(pts[pair.second]);
    }
    // A polygon curve through three points.
    auto curve = std::dynamic_pointer_cast<ElementVecCurve>(make(qvdefs::TYPE_VECCURVE));
    group->addChild(curve);
    QList<cv::Mat> controls;
    for (int i : {0, 2, 4}) {
        curve->addChild(pts[i]);
        // Copies of a cv::Mat share their data, so the clone gives the curve control points that
        // do not change along with the point elements.
        controls << pts[i]->getPosition().clone();
    }
    auto polygon = Curve::create(0);
    polygon->setControlPoints(controls);
    curve->setCurve(polygon);

    ASSERT_TRUE(qvdefs::writeVectorizerGroupDataTeigha(group, {1, 0}));
    // The same section and group are asked for the projection after the export, so the script gets
    // the matrix as the elements report it and not one rebuilt by the test.
    const cv::Mat_<double> p = section->getForceProjectionM(group->getForceProjection());
    QStringList input{dir + QStringLiteral("/Vectorize_3.dxf")};
    QStringList numbers;
    // Both matrices go out row by row on one line, E first: i = 6 is row 1, column 2. The script
    // cuts the 32 numbers in the middle in that order. 17 significant digits bring a double back
    // exactly.
    for (const cv::Mat_<double> *m : std::initializer_list<const cv::Mat_<double> *>{&e, &p}) {
        for (int i = 0; i < 16; ++i) {
            numbers << QString::number((*m)(i / 4, i % 4), 'g', 17);
        }
    }
    input << numbers.join(QLatin1Char(' '));
    const char *script = R"(
import sys, ezdxf, numpy as np
path, numbers = sys.stdin.read().strip().split("\n")
v = [float(x) for x in numbers.split()]
E = np.array(v[:16]).reshape(4, 4)
P = np.array(v[16:]).reshape(4, 4)
M = P @ np.linalg.inv(E)
pts = np.array([[0, 0, 0], [2, 0, 0], [2, 1.5, 0.5], [-1, 4, 0.5], [3, 3, 0]], float)
expected = [[0, 1], [1, 2], [3, 4], [0, 2, 4]]
doc = ezdxf.readfile(path)
lines = [e for e in doc.modelspace() if e.dxftype() == "LWPOLYLINE"]
print("count", len(lines))
worst = 0.0
for e, idx in zip(lines, expected):
    q = (M @ np.c_[pts[idx], np.ones(len(idx))].T).T[:, :3] * 100.0
    got = np.array(e.get_points("xy"))
    print("layer", e.dxf.layer, len(got) == len(idx))
    worst = max(worst, np.abs(got - q[:, :2]).max(), abs(e.dxf.elevation - q[0, 2]))
print("worst %.3g" % worst)
)";
    const QStringList lines = runPython(QString::fromUtf8(script), input.join(QLatin1Char('\n')).toUtf8());
    // This has to come before the other checks: the script pairs polylines and expectations with
    // zip, which stops at the shorter list, so a missing polyline would not show in the worst
    // deviation. value(0) gives an empty string when the script printed nothing, where first()
    // would not be allowed.
    ASSERT_EQ(lines.value(0), QStringLiteral("count 4")) << lines.join('\n').toStdString();
    // The True at the end says that the polyline has as many vertices as the curve or line has
    // points, so the text covers layer and length together.
    EXPECT_EQ(lines.filter(QStringLiteral("layer Vector lines True")).size(), 4) << lines.join('\n').toStdString();
    ASSERT_TRUE(lines.last().startsWith(QStringLiteral("worst ")));
    // mid(6) cuts off the word worst and its blank. The deviation covers x and y of each vertex
    // but only one height per polyline, since a light-weight polyline stores a single elevation;
    // the script compares it with the height of the first point.
    EXPECT_LT(lines.last().mid(6).toDouble(), 1e-6);
}

// Reads a drawing written by ezdxf and checks units, layers and heights of the elements. The
// circle in it is no supported kind: the counts and the failure in the loop show that it is passed
// over without spoiling the rest.
TEST_F(KvoExportDxfTest, ADrawingReadsBackAsHeightPointsAndLines)
{
    const QString path = dir + QStringLiteral("/drawing.dxf");
    // In millimetres: the elements come back in metres.
    const char *script = R"(
import sys, ezdxf
doc = ezdxf.new("R2000")
doc.header["$INSUNITS"] = 4
msp = doc.modelspace()
msp.add_point((1000, 2000, 3000), dxfattribs={"layer": "Heights"})
msp.add_point((-500, 0, 250), dxfattribs={"layer": "Heights"})
msp.add_lwpolyline([(0, 0), (1000, 0)], dxfattribs={"layer": "Walls"})
msp.add_lwpolyline([(1000, 0), (1000, 2000)], dxfattribs={"layer": "Walls"})
msp.add_lwpolyline([(0, 500), (250, 750)], dxfattribs={"layer": "Doors", "elevation": 1200})
msp.add_polyline3d([(0, 0, 100), (10, 0, 300)], dxfattribs={"layer": "Pipes"})
msp.add_circle((0, 0), 5)
doc.saveas(sys.stdin.read().strip())
)";
    runPython(QString::fromUtf8(script), path.toUtf8());
    QList<std::shared_ptr<Element>> elements;
    ASSERT_TRUE(qvdefs::readDwgDxf(path, elements));
    QList<std::shared_ptr<ElementHeightPoint>> points;
    QList<std::shared_ptr<ElementVecLine>> lines;
    for (const auto &e : elements) {
        if (auto p = std::dynamic_pointer_cast<ElementHeightPoint>(e)) {
            points << p;
        } else if (auto l = std::dynamic_pointer_cast<ElementVecLine>(e)) {
            lines << l;
        } else {
            ADD_FAILURE() << "unexpected element type " << e->getType();
        }
    }
    ASSERT_EQ(points.size(), 2);
    ASSERT_EQ(lines.size(), 4);
    // The cast above would also accept a class derived from the height point, so the type number
    // is checked as well.
    EXPECT_EQ(points[0]->getType(), qvdefs::TYPE_HEIGHTPOINT);
    EXPECT_EQ(points[0]->getCadLayer(), QStringLiteral("Heights"));
    EXPECT_DOUBLE_EQ(points[0]->getPoint3d()(0), 1.0);
    EXPECT_DOUBLE_EQ(points[0]->getPoint3d()(2), 3.0);
    EXPECT_DOUBLE_EQ(points[1]->getPoint3d()(0), -0.5);
    EXPECT_EQ(lines[2]->getCadLayer(), QStringLiteral("Doors"));
    cv::Mat_<double> a, b;
    ASSERT_TRUE(lines[1]->bothPoints(a, b, "test"));
    // The second wall runs from (1000, 0) to (1000, 2000) mm, which gives 1 m for the first x and
    // 2 m for the second y. The macro allows four rounding steps, enough for the scaling by a
    // thousandth.
    EXPECT_DOUBLE_EQ(a(0), 1.0);
    EXPECT_DOUBLE_EQ(b(1), 2.0);
    EXPECT_DOUBLE_EQ(b(2), 0.0);
    // A polyline's elevation is the height of all its points.
    ASSERT_TRUE(lines[2]->bothPoints(a, b, "test"));
    EXPECT_DOUBLE_EQ(a(1), 0.5);
    EXPECT_DOUBLE_EQ(a(2), 1.2);
    EXPECT_DOUBLE_EQ(b(2), 1.2);
    // A 3D polyline's points keep their own heights.
    ASSERT_TRUE(lines[3]->bothPoints(a, b, "test"));
    EXPECT_DOUBLE_EQ(a(2), 0.1);
    EXPECT_DOUBLE_EQ(b(2), 0.3);
}

// More elements than an 8-bit exit status can count.
TEST_F(KvoExportDxfTest, ThreeHundredPointsReadBackAsThreeHundred)
{
    const QString path = dir + QStringLiteral("/many.dxf");
    const char *script = R"(
import sys, ezdxf
doc = ezdxf.new("R2000")
msp = doc.modelspace()
for i in range(300):
    msp.add_point((i * 0.5, -i, 0.25))
doc.saveas(sys.stdin.read().strip())
)";
    runPython(QString::fromUtf8(script), path.toUtf8());
    QList<std::shared_ptr<Element>> elements;
    ASSERT_TRUE(qvdefs::readDwgDxf(path, elements));
    // A count passed through an exit status would arrive as 300 - 256 = 44.
    ASSERT_EQ(elements.size(), 300);
    auto last = std::dynamic_pointer_cast<ElementHeightPoint>(elements.last());
    ASSERT_TRUE(last);
    // The last point has i = 299, so x is 299 * 0.5 = 149.5 and y is -299. It shows that the tail
    // of the list arrives in order and that this drawing is read without scaling.
    EXPECT_DOUBLE_EQ(last->getPoint3d()(0), 149.5);
    EXPECT_DOUBLE_EQ(last->getPoint3d()(1), -299.0);
}

// Three inputs that yield no elements: a file with the DWG suffix, a path where nothing exists,
// and a well-formed DXF whose only entity is a circle. The last one means that a drawing without
// any usable element counts as a failure, not as an empty success.
TEST_F(KvoExportDxfTest, DwgAndBrokenInputGiveFalse)
{
    const QString dwg = dir + QStringLiteral("/drawing.dwg");
    QFile f(dwg);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("AC1015 not really");
    // QFile buffers what is written, so the files are closed before another reader opens them.
    f.close();
    const QString missing = dir + QStringLiteral("/missing.dxf");
    const QString text = dir + QStringLiteral("/circle only.dxf");
    QFile g(text);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("0\nSECTION\n2\nENTITIES\n0\nCIRCLE\n8\n0\n10\n1\n20\n1\n40\n2\n0\nENDSEC\n0\nEOF\n");
    g.close();
    for (const QString &path : {dwg, missing, text}) {
        SCOPED_TRACE(path.toStdString());
        QList<std::shared_ptr<Element>> elements;
        EXPECT_FALSE(qvdefs::readDwgDxf(path, elements));
    }
}

// Exports the same sheet twice, with relative and with absolute image paths, and compares
// position, pixel size and path of each image. The two results have different names, so the second
// export does not replace the first.
TEST_F(KvoExportDxfTest, LayoutSheetTilesAsImagesOnTheCadLayer)
{
    // A layout with one sheet of two 4 m x 2 m tiles of 40 x 20 pixels.
    QDir().mkpath(dir + QStringLiteral("/Site/Site_tiles"));
    for (int i = 0; i < 2; ++i) {
        // 40 x 20 pixels on 4 m x 2 m make square pixels of 0.1 m, which the expected pixel
        // vectors of 10 cm below rely on.
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::gray);
        ASSERT_TRUE(image.save(dir + QStringLiteral("/Site/Site_tiles/t%1.png").arg(i)));
    }
    const QString kvo = dir + QStringLiteral("/Site/Site.kvo");
    QFile f(kvo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"(<?xml version="1.0" encoding="utf-8"?>
<KVO version="4">
<Sheet id="0" type="reflectivity" projection="top" unit="m"><Size u="2" v="1"/><ProjectionMatrix rows="4" cols="4" type="double">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</ProjectionMatrix><TileGeometry width="4.0" resolution="0.1" minvalue="0" maxvalue="255"/>
<Tile id="0"><CornerLeftBottom>100 200 5</CornerLeftBottom><CornerRightBottom>104 200 5</CornerRightBottom><CornerLeftUpper>100 202 5</CornerLeftUpper><CornerRightUpper>104 202 5</CornerRightUpper><FilePath>Site_tiles/t0.png</FilePath></Tile>
<Tile id="1"><CornerLeftBottom>104 200 5</CornerLeftBottom><CornerRightBottom>108 200 5</CornerRightBottom><CornerLeftUpper>104 202 5</CornerLeftUpper><CornerRightUpper>108 202 5</CornerRightUpper><FilePath>Site_tiles/t1.png</FilePath></Tile>
</Sheet>
</KVO>
)");
    f.close();
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(make(qvdefs::TYPE_SECTION));
    section->setOutputFile(kvo);
    section->setCadLayer(QStringLiteral("Ortho photo"));
    section->setCadUnit(qvdefs::UNIT_CENTIMETER);
    // The mask selects sheets by type: 0x2 picks the reflectivity sheet of this layout. The last
    // argument chooses between image paths relative to the drawing and absolute ones, and the
    // latter go to a file ending in _absolute.
    ASSERT_TRUE(qvdefs::writeKVO2TeighaDXFDWG(section, 0x2, qvdefs::EXPORT_DXF, true));
    ASSERT_TRUE(qvdefs::writeKVO2TeighaDXFDWG(section, 0x2, qvdefs::EXPORT_DXF, false));
    // The sheet the layout lacks is a failure.
    EXPECT_FALSE(qvdefs::writeKVO2TeighaDXFDWG(section, 0x4, qvdefs::EXPORT_DXF, true));

    const char *script = R"(
import sys, ezdxf
for path in sys.stdin.read().split("\n"):
    doc = ezdxf.readfile(path)
    for e in doc.modelspace().query("IMAGE"):
        print(e.dxf.layer.replace(" ", "_"), "%g %g %g" % tuple(e.dxf.insert), "%g %g" % tuple(e.dxf.u_pixel)[:2],
              "%g %g" % tuple(e.dxf.v_pixel)[:2], "%d %d" % tuple(e.dxf.image_size)[:2], e.image_def.dxf.filename)
)";
    const QString results = dir + QStringLiteral("/Site/Site_results/");
    const QStringList lines =
        runPython(QString::fromUtf8(script),
                  (results + QStringLiteral("Site_reflectivity.dxf\n") + results +
                   QStringLiteral("Site_reflectivity_absolute.dxf"))
                      .toUtf8());
    // In centimetres the corner (100, 200, 5) m becomes 10000 20000 500, and the second tile
    // starts 4 m further at 10400. The vectors 10 0 and 0 10 are the steps of one pixel. The
    // relative paths climb one level, because the drawing lies in Site_results beside Site_tiles.
    const QStringList expected{
        "Ortho_photo 10000 20000 500 10 0 0 10 40 20 ../Site_tiles/t0.png",
        "Ortho_photo 10400 20000 500 10 0 0 10 40 20 ../Site_tiles/t1.png",
        "Ortho_photo 10000 20000 500 10 0 0 10 40 20 " + dir + "/Site/Site_tiles/t0.png",
        "Ortho_photo 10400 20000 500 10 0 0 10 40 20 " + dir + "/Site/Site_tiles/t1.png",
    };
    EXPECT_EQ(lines, expected);
}

// Writes the annotations of a project's layouts into one drawing. Two layouts are saved, one
// listed as standard and one as section, and only the content of the first may appear in the dump.
TEST_F(KvoExportDxfTest, AnnotationsOfTheStandardLayouts)
{
    // A fatal assertion only leaves the function it stands in, here the lambda. The calls are
    // therefore wrapped in ASSERT_NO_FATAL_FAILURE, which ends the test when a layout could not be
    // saved.
    const auto saveLayout = [&](const QString &path, const QList<std::shared_ptr<Element>> &elements) {
        KvoFileHandler kvo;
        kvo.annoElements = elements;
        ASSERT_TRUE(kvo.save(path));
    };
    auto height = std::dynamic_pointer_cast<ElementHeightPoint>(make(qvdefs::TYPE_HEIGHTPOINT));
    height->setName(QStringLiteral("H1"));
    height->setCadLayer(QStringLiteral("Heights"));
    height->setPoint3d((cv::Mat_<double>(4, 1) << 1.5, 2.5, 0.25, 1.0));
    auto dist = std::dynamic_pointer_cast<ElementDist>(make(qvdefs::TYPE_DIST));
    dist->setCadLayer(QStringLiteral("Dims"));
    dist->setStartPoint((cv::Mat_<double>(4, 1) << 0.0, 0.0, 0.0, 1.0));
    dist->setEndPoint((cv::Mat_<double>(4, 1) << 3.0, 4.0, 0.0, 1.0));
    auto area = std::dynamic_pointer_cast<ElementArea>(make(qvdefs::TYPE_AREA));
    area->setCadLayer(QStringLiteral("Areas"));
    // The three corners are given once each. The drawing closes the outline by a flag, which is
    // why the dump below shows 3 vertices and then a 1 for closed.
    area->setPoints({(cv::Mat_<double>(4, 1) << 0.0, 0.0, 0.0, 1.0), (cv::Mat_<double>(4, 1) << 2.0, 0.0, 0.0, 1.0),
                     (cv::Mat_<double>(4, 1) << 2.0, 1.0, 0.0, 1.0)});
    auto text = std::dynamic_pointer_cast<ElementText>(make(qvdefs::TYPE_TEXT));
    text->setCadLayer(QStringLiteral("Notes"));
    text->setText(QStringLiteral("Door"));
    text->setPosition(QPointF(4.0, -1.0));
    // This point belongs to the layout of type section. If it were exported, an additional POINT
    // and TEXT would break the comparison of the whole list.
    auto hidden = std::dynamic_pointer_cast<ElementHeightPoint>(make(qvdefs::TYPE_HEIGHTPOINT));
    hidden->setName(QStringLiteral("not standard"));
    hidden->setPoint3d((cv::Mat_<double>(4, 1) << 9.0, 9.0, 9.0, 1.0));
    QDir().mkpath(dir + QStringLiteral("/P/Orthophotos"));
    ASSERT_NO_FATAL_FAILURE(saveLayout(dir + QStringLiteral("/P/Orthophotos/Top.kvo"), {height, dist, area, text}));
    ASSERT_NO_FATAL_FAILURE(saveLayout(dir + QStringLiteral("/P/Orthophotos/Free.kvo"), {hidden}));
    const QString qvp = dir + QStringLiteral("/P/P.qvp");
    QFile f(qvp);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"(<?xml version="1.0" encoding="utf-8"?>
<QVP version="4">
 <Layout type="standard"><Name>Top</Name><FilePath type="kvo">Orthophotos/Top.kvo</FilePath></Layout>
 <Layout type="section"><Name>Free</Name><FilePath type="kvo">Orthophotos/Free.kvo</FilePath></Layout>
</QVP>
)");
    f.close();
    // The project file names its layouts relative to its own folder. The result is asked for as
    // DWG and read below under the DXF suffix, as with the height points.
    ASSERT_TRUE(qvdefs::writeQVPAnnotations2DXFDWG(qvp, dir + QStringLiteral("/notes.dwg"), 0));
    const QStringList lines = runPython(kDumpScript, (dir + QStringLiteral("/notes.dxf")).toUtf8());
    // The entities follow the order of the layout's elements, and a height point gives two of
    // them, the point and its name. Unit 6 stands for metres in DXF, so the coordinates are
    // unscaled. The text's position has only x and y, and its height becomes 0.
    const QStringList expected{
        "units 6",
        "POINT Heights 1.500000000 2.500000000 0.250000000",
        "TEXT Heights H1 1.500000000 2.500000000 0.250000000",
        "LINE Dims",
        "LWPOLYLINE Areas 3 1 0.000000000 0.000000000 0.000000000 2.000000000 0.000000000 2.000000000 1.000000000",
        "TEXT Notes Door 4.000000000 -1.000000000 0.000000000",
    };
    EXPECT_EQ(lines, expected);
}

inline namespace local {

// An exit code of -1 means that the run did not end normally or not in time. It differs from the
// 0, 1 and 2 the tests expect, so a crash cannot pass for a refusal.
struct ConverterRun {
    int exitCode = -1;
    QString output;
};

// The converter itself with the arguments: its exit code and what it says.
ConverterRun runConverter(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral(KV_KVO2DWG_BIN), arguments);
    ConverterRun run;
    // A converter that hangs is given up after two minutes; the QProcess then kills it when it
    // goes out of scope.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) {
        return run;
    }
    run.exitCode = p.exitCode();
    // Only standard output is kept, so the messages the tests look for have to be printed there
    // and not on standard error.
    run.output = QString::fromUtf8(p.readAllStandardOutput());
    return run;
}

QByteArray entities(const QByteArray &groups)
{
    return "0\nSECTION\n2\nENTITIES\n" + groups + "0\nENDSEC\n0\nEOF\n";
}

// The result of a run whose memory is measured; the code stays -1 when the converter could not be
// started or was ended by a signal.
struct MeasuredRun {
    int exitCode = -1;
    long peakKb = 0; // the converter's own peak resident size
};

// The converter with the arguments, its output dropped, waited for with
// wait4 for its own resource use.
MeasuredRun runMeasured(const QStringList &arguments)
{
    // argv only points into these byte arrays, so they have to live until the spawn and are all in
    // place before the first pointer is taken.
    std::vector<QByteArray> words{QByteArray(KV_KVO2DWG_BIN)};
    for (const QString &a : arguments) {
        words.push_back(a.toUtf8());
    }
    std::vector<char *> argv;
    for (QByteArray &w : words) {
        argv.push_back(w.data());
    }
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is standard output. Sent to /dev/null it needs no reader, whereas a pipe that
    // nobody empties could block the converter.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    MeasuredRun run;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return run;
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the use of this one child. The totals that getrusage keeps for children would
    // mix in the Python runs and earlier converter runs. On Linux ru_maxrss is in kilobytes.
    if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
        run.peakKb = usage.ru_maxrss;
    }
    return run;
}

} // namespace

// A POLYLINE entity of the vertices 0..n-1 along x; closed when asked.
QByteArray polyline(int vertices, bool closed = false)
{
    // Flag 8 in group 70 marks a 3D polyline and 1 a closed one, so 9 is both. Open, n vertices
    // make n - 1 segments; closed, they make n. The tests at the entity bound count in these
    // segments, not in vertices.
    QByteArray text = "0\nPOLYLINE\n8\n0\n66\n1\n70\n" + QByteArray(closed ? "9" : "8") + "\n";
    for (int i = 0; i < vertices; ++i) {
        text += "0\nVERTEX\n8\n0\n10\n" + QByteArray::number(i) + "\n20\n" + QByteArray::number(i % 2) +
                "\n30\n0\n70\n32\n";
    }
    return text + "0\nSEQEND\n";
}

// LINE entities one unit long, side by side at x = 0, 1, 2 and so on; each becomes one element and
// counts once against the entity bound.
QByteArray lines(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        text += "0\nLINE\n8\n0\n10\n" + QByteArray::number(i) + "\n20\n0\n30\n0\n11\n0\n21\n1\n31\n0\n";
    }
    return text;
}

// POINT entities along x, each counting once against the entity bound, as a LINE does.
QByteArray pointEntities(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        text += "0\nPOINT\n8\n0\n10\n" + QByteArray::number(i) + "\n20\n0\n30\n0\n";
    }
    return text;
}

// The converter's arguments that lower the entity bound, so that drawings of a few entities can
// reach it.
QStringList limitTo(int entities)
{
    return {QStringLiteral("--entity-limit"), QString::number(entities)};
}

// The converter reading the drawing dxf (written beside exchange) into the
// exchange file, which is removed first.
ConverterRun readDrawing(const QByteArray &dxf, const QString &exchange, const QStringList &options)
{
    // The drawing takes the name of the exchange file with another suffix: hostile.exchange is
    // read from hostile.dxf in the same folder.
    const QString path = QFileInfo(exchange).absolutePath() + QLatin1Char('/') +
                         QFileInfo(exchange).completeBaseName() + QStringLiteral(".dxf");
    // With the old file gone, an exchange file found after the run was written by this run.
    QFile::remove(exchange);
    QFile f(path);
    // The fatal ASSERT macros need a function that returns void, so a failure to open is only
    // recorded here and the converter still runs.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(dxf);
    // The bytes have to be on disk before the converter, a process of its own, opens the file.
    f.close();
    return runConverter(QStringList{QStringLiteral("-i"), path, QStringLiteral("-o"), QStringLiteral("qvp"),
                                    QStringLiteral("--idwg"), exchange} +
                        options);
}

// Drawings the reader refuses: counts that would make the DXF library
// reserve gigabytes before a single vertex is read, coordinates that are no
// numbers, a polyline whose vertices outnumber its count, and drawings
// beyond the entity bound (lowered by the converter's option, so that a
// drawing of a few entities passes it). Each ends with exit code 1 and says
// why; nothing is handed over.
TEST_F(KvoExportDxfTest, OverLimitAndBrokenDrawingsAreRefused)
{
    // A polyline of n segments has n + 1 vertices, so the largest count read is the bound plus
    // one: 1000001 for a million entities, 101 for a hundred. 4294967396 is 2^32 + 100 and would
    // shrink to a harmless-looking 100 in a 32-bit int, so it has to be judged before it is cut.
    // Near a lowered bound the sums are 2 * 51 = 102 segments against 100, 3 sides against 2, and
    // 2 lines plus 2 points against 3.
    const struct {
        const char *what;
        QByteArray dxf;
        const char *message;
        QStringList options;
    } cases[] = {
        {"LWPOLYLINE of 1e8 vertices", entities("0\nLWPOLYLINE\n90\n100000000\n10\n0\n20\n0\n"),
         "LWPOLYLINE at line 5 declares 100000000 elements in group 90", {}},
        {"LWPOLYLINE of 6e8 vertices", entities("0\nLWPOLYLINE\n8\n0\n90\n600000000\n70\n0\n10\n0\n20\n0\n"),
         "declares 600000000 elements in group 90", {}},
        {"LWPOLYLINE one vertex beyond the declared bound", entities("0\nLWPOLYLINE\n90\n1000002\n10\n0\n20\n0\n"),
         "declares 1000002 elements in group 90 (0 to 1000001 are read)", {}},
        {"count cut to int by the library", entities("0\nLWPOLYLINE\n90\n4294967396\n10\n0\n20\n0\n"),
         "declares 4294967396 elements in group 90", {}},
        {"SPLINE of 6e8 knots", entities("0\nSPLINE\n8\n0\n70\n8\n71\n3\n72\n600000000\n40\n0\n"),
         "SPLINE at line 5 declares 600000000 elements in group 72", {}},
        {"SPLINE of 6e8 control points", entities("0\nSPLINE\n73\n600000000\n10\n0\n20\n0\n30\n0\n"),
         "declares 600000000 elements in group 73", {}},
        {"SPLINE of 6e8 fit points", entities("0\nSPLINE\n74\n600000000\n11\n0\n21\n0\n31\n0\n"),
         "declares 600000000 elements in group 74", {}},
        {"LEADER of 6e8 vertices", entities("0\nLEADER\n76\n600000000\n10\n0\n20\n0\n30\n0\n"),
         "LEADER at line 5 declares 600000000 elements in group 76", {}},
        {"negative count", entities("0\nLWPOLYLINE\n90\n-5\n10\n0\n20\n0\n"), "declares -5 elements", {}},
        {"more vertices than declared",
         entities("0\nLWPOLYLINE\n90\n2\n70\n0\n10\n0\n20\n0\n10\n1\n20\n0\n10\n2\n20\n5\n"),
         "LWPOLYLINE at line 5 declares 2 vertices but has 3", {}},
        {"vertices without a count", entities("0\nLWPOLYLINE\n70\n0\n10\n0\n20\n0\n10\n1\n20\n0\n"),
         "declares 0 vertices but has 2", {}},
        {"POINT at nan", entities("0\nPOINT\n8\n0\n10\nnan\n20\n1\n30\n2\n"),
         "POINT at line 5: the coordinate \"nan\" at line 10 is not a number", {}},
        {"LINE to inf", entities("0\nLINE\n10\n0\n20\n0\n30\n0\n11\ninf\n21\n1\n31\n0\n"),
         "the coordinate \"inf\" at line 14 is not a number", {}},
        {"LWPOLYLINE vertex at nan", entities("0\nLWPOLYLINE\n90\n2\n10\n0\n20\n0\n10\n1\n20\nnan\n"),
         "the coordinate \"nan\"", {}},
        {"LWPOLYLINE elevation nan", entities("0\nLWPOLYLINE\n90\n2\n38\nNaN\n10\n0\n20\n0\n10\n1\n20\n1\n"),
         "the coordinate \"NaN\"", {}},
        {"VERTEX beyond the doubles", entities("0\nPOLYLINE\n66\n1\n70\n8\n0\nVERTEX\n10\n1e999\n20\n0\n30\n0\n"
                                               "0\nVERTEX\n10\n1\n20\n0\n30\n0\n0\nSEQEND\n"),
         "the coordinate \"1e999\"", {}},
        {"empty coordinate", entities("0\nPOINT\n10\n\n20\n1\n30\n2\n"), "the coordinate \"\"", {}},
        // At a bound of 100 entities: a polyline of 101 segments, a second
        // polyline that passes it, a closing side that passes it.
        {"POLYLINE of 102 vertices", entities(polyline(102)), "more than 100 entities", limitTo(100)},
        {"two POLYLINEs of 51 segments", entities(polyline(52) + polyline(52)), "more than 100 entities",
         limitTo(100)},
        {"closed POLYLINE of 3 vertices at 2", entities(polyline(3, true)), "more than 2 entities", limitTo(2)},
        {"LINEs and POINTs", entities(lines(2) + pointEntities(2)), "more than 3 entities or 30 vertices",
         limitTo(3)},
        {"LWPOLYLINE one vertex beyond the lowered bound", entities("0\nLWPOLYLINE\n90\n102\n10\n0\n20\n0\n"),
         "declares 102 elements in group 90 (0 to 101 are read)", limitTo(100)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString exchange = dir + QStringLiteral("/hostile.exchange");
        const ConverterRun run = readDrawing(c.dxf, exchange, c.options);
        EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
        // The message is compared as a part of the output, so a case may give only the piece that
        // tells its reason from the others.
        EXPECT_TRUE(run.output.contains(QString::fromUtf8(c.message))) << run.output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(exchange));
        // The filter goes over all names that contain the word, hidden ones included, so a
        // temporary file named after the exchange file would be found too.
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("exchange")), QStringList());
    }
}

// Drawings at the bound are read whole: as many segments as the bound,
// a closing side included, and a light-weight polyline declaring the
// largest count of the real bound (the library reserves memory for it).
TEST_F(KvoExportDxfTest, DrawingsAtTheBoundAreRead)
{
    // The counterparts of the refused cases, one step lower: 101 vertices make exactly 100
    // segments, and a closed triangle makes 3. The last case declares 1000001 vertices but has
    // two, which gives a single line and shows that the declared count itself is accepted.
    const struct {
        const char *what;
        QByteArray dxf;
        int elements;
        QStringList options;
    } cases[] = {
        {"POLYLINE of 100 segments", entities(polyline(101)), 100, limitTo(100)},
        {"closed POLYLINE of 3 sides", entities(polyline(3, true)), 3, limitTo(3)},
        {"LINEs and a POINT", entities(lines(2) + pointEntities(1)), 3, limitTo(3)},
        {"LWPOLYLINE declaring 1000001 vertices", entities("0\nLWPOLYLINE\n90\n1000001\n10\n0\n20\n0\n10\n1\n20\n0\n"),
         1, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString exchange = dir + QStringLiteral("/bound.exchange");
        const ConverterRun run = readDrawing(c.dxf, exchange, c.options);
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        // The line break belongs to the text looked for; without it an expected 3 would also match
        // an output of 30.
        EXPECT_TRUE(run.output.contains(QStringLiteral("Elements: %1\n").arg(c.elements))) << run.output.toStdString();
        EXPECT_TRUE(QFileInfo(exchange).size() > 0);
    }
}

// The element records a drawing becomes are bound at 256 MiB: a polyline
// whose segments carry a long layer name (records of some kilobytes each)
// is read whole when its records end a few segments short of 256 MiB and
// refused when they end a few past it. The bytes of a segment's record and
// of the file around them are measured on two small drawings first.
TEST_F(KvoExportDxfTest, ElementRecordsAreBoundAt256MiB)
{
    // 256 * 1024 * 1024 = 268435456, the number of bytes the refusal message below names.
    constexpr qint64 kBound = qint64(256) * 1024 * 1024;
    // The long name makes the records large enough for the byte bound to be met first. At more
    // than 2000 bytes each, fewer than 134218 segments fill 256 MiB, far below the million at
    // which the entity bound would refuse the drawing.
    const QByteArray layer(1000, 'L');
    const auto drawing = [&layer](int segments) {
        QByteArray text = "0\nPOLYLINE\n8\n" + layer + "\n66\n1\n70\n8\n";
        // The texts around the layer name take at most 38 bytes per vertex for the indices used
        // here, so 48 leaves room. The drawing grows past 100 MB and would otherwise be copied
        // several times while it is built.
        text.reserve(qsizetype(segments + 1) * (layer.size() + 48));
        // The loop includes the last index, since one vertex more than segments is needed.
        for (int i = 0; i <= segments; ++i) {
            text += "0\nVERTEX\n8\n" + layer + "\n10\n" + QByteArray::number(i) + "\n20\n" + QByteArray::number(i % 2) +
                    "\n30\n0\n70\n32\n";
        }
        return entities(text + "0\nSEQEND\n");
    };
    const QString exchange = dir + QStringLiteral("/records.exchange");
    qint64 sizes[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        const ConverterRun run = readDrawing(drawing(1000 * (k + 1)), exchange, {});
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        sizes[k] = QFileInfo(exchange).size();
    }
    // The exchange file is taken as a fixed part plus equal records. With sizes of 2100040 and
    // 4200040 bytes, 1000 segments more cost 2100000, so a record has 2100 bytes and 40 are left
    // around them. This holds only while a record's size does not depend on its coordinates.
    const qint64 perSegment = (sizes[1] - sizes[0]) / 1000;
    const qint64 around = sizes[0] - 1000 * perSegment;
    ASSERT_GT(perSegment, 2000);
    // The division rounds down to the last segment count that fits. Two segments of margin on
    // either side keep the cases clear of the exact edge, so the test does not depend on how the
    // few bytes around the records are counted.
    const int fitting = int((kBound - around) / perSegment);
    const struct {
        const char *what;
        int segments;
        bool read;
    } cases[] = {
        {"a few segments short of the bound", fitting - 2, true},
        {"a few segments past the bound", fitting + 2, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ConverterRun run = readDrawing(drawing(c.segments), exchange, {});
        if (c.read) {
            EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
            EXPECT_TRUE(run.output.contains(QStringLiteral("Elements: %1\n").arg(c.segments))) << run.output.toStdString();
            // The accepted file itself must respect the bound, which also confirms the estimate
            // from the small drawings.
            EXPECT_LE(QFileInfo(exchange).size(), kBound);
        } else {
            EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
            EXPECT_TRUE(run.output.contains(QStringLiteral("its element records pass 268435456 bytes")))
                << run.output.toStdString();
            EXPECT_FALSE(QFileInfo::exists(exchange));
        }
        // readDrawing removes the file only before a run; this also clears the last one, which can
        // take up to 256 MiB.
        QFile::remove(exchange);
    }
}

// The option that lowers the bound takes 1 to the real bound only.
TEST_F(KvoExportDxfTest, EntityLimitOptionIsChecked)
{
    // The values cover both sides of the range, one step outside it at 0 and 1000001, a negative
    // number, a word and an empty argument.
    for (const char *value : {"0", "-1", "1000001", "ten", ""}) {
        SCOPED_TRACE(value);
        const ConverterRun run =
            runConverter({QStringLiteral("-i"), dir + QStringLiteral("/d.dxf"), QStringLiteral("-o"), QStringLiteral("qvp"),
                          QStringLiteral("--idwg"), dir + QStringLiteral("/x"), QStringLiteral("--entity-limit"),
                          QString::fromLatin1(value)});
        // Code 2 stands for wrong arguments, in contrast to the 1 of a refused drawing. The input
        // d.dxf does not exist in this test, so the complaint has to be about the option and not
        // about the missing file.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.output.contains(QStringLiteral("--entity-limit takes 1 to 1000000"))) << run.output.toStdString();
    }
    const ConverterRun help = runConverter({QStringLiteral("--help")});
    EXPECT_TRUE(help.output.contains(QStringLiteral("--entity-limit <n>"))) << help.output.toStdString();
}

// The memory of a read does not grow with the drawing: a polyline of
// 100000 segments takes no more memory than one of 1000, as the peak
// resident size of the converter shows (each segment held in memory took
// about 2.5 KB).
TEST_F(KvoExportDxfTest, ReadingAPolylineTakesMemoryIndependentOfItsLength)
{
#if defined(__SANITIZE_ADDRESS__)
    // A sanitized converter keeps freed memory and its own records of every
    // allocation: its peak is not the program's.
    GTEST_SKIP() << "the peak memory of a sanitized converter is not the program's";
#endif
    long peakKb[2] = {0, 0};
    // Two lengths a factor of 100 apart: the short run gives the memory the converter needs
    // anyway, and the difference is what the length adds.
    const int segments[2] = {1000, 100000};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(segments[k]);
        const QString path = dir + QStringLiteral("/long.dxf");
        const QString exchange = dir + QStringLiteral("/long.exchange");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // One vertex more than segments; the limit passed below then equals the number of segments
        // exactly, so the drawing is at its bound and still read.
        f.write(entities(polyline(segments[k] + 1)));
        f.close();
        const MeasuredRun run = runMeasured({QStringLiteral("-i"), path, QStringLiteral("-o"), QStringLiteral("qvp"),
                                             QStringLiteral("--idwg"), exchange, QStringLiteral("--entity-limit"),
                                             QString::number(segments[k])});
        ASSERT_EQ(run.exitCode, 0);
        peakKb[k] = run.peakKb;
        // About 210 bytes a segment with the layer "0".
        EXPECT_GT(QFileInfo(exchange).size(), qint64(segments[k]) * 150);
    }
    // Both values are in KB, so the margin is 48 MB. Holding the additional 99000 segments at 2.5
    // KB each would need about 240 MB and clearly fail.
    EXPECT_LT(peakKb[1] - peakKb[0], 48 * 1024) << peakKb[0] << " KB, then " << peakKb[1] << " KB";
}

// Light-weight polylines as written by another program: a closed one reads
// back as one line per side, the closing side included; one that declares
// more vertices than it has gives the lines of the vertices it has.
TEST_F(KvoExportDxfTest, ClosedAndShortCountPolylinesReadBack)
{
    const QString path = dir + QStringLiteral("/closed.dxf");
    const char *script = R"(
import sys, ezdxf
doc = ezdxf.new("R2000")
msp = doc.modelspace()
msp.add_lwpolyline([(0, 0), (4, 0), (4, 3)], close=True, dxfattribs={"layer": "Triangle", "elevation": 2})
doc.saveas(sys.stdin.read().strip())
)";
    runPython(QString::fromUtf8(script), path.toUtf8());
    // A polyline that claims five vertices and has three (no closing side).
    const QString shortCount = dir + QStringLiteral("/short.dxf");
    QFile f(shortCount);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Declared are 5 vertices and 3 follow, which is accepted with two lines; the opposite, more
    // vertices than declared, is among the refused cases. Group 70 is 0, so no closing side is
    // added.
    f.write(entities("0\nLWPOLYLINE\n8\nShort\n90\n5\n70\n0\n10\n10\n20\n10\n10\n11\n20\n10\n10\n11\n20\n12\n"));
    f.close();

    QStringList lines;
    // The lines of both files go into one list, first the triangle's, then the short one's, and
    // are compared in one step. Without units in its header, the second drawing keeps its
    // coordinates.
    for (const QString &file : {path, shortCount}) {
        QList<std::shared_ptr<Element>> elements;
        ASSERT_TRUE(qvdefs::readDwgDxf(file, elements)) << file.toStdString();
        for (const auto &e : elements) {
            auto line = std::dynamic_pointer_cast<ElementVecLine>(e);
            ASSERT_TRUE(line);
            cv::Mat_<double> a, b;
            ASSERT_TRUE(line->bothPoints(a, b, "test"));
            // Each arg() fills the lowest place number left, so the calls have to stay in this
            // order. Numbers are printed in their shortest form, 2 and not 2.000000, as the
            // expected texts have them.
            lines << QStringLiteral("%1 %2,%3,%4 %5,%6,%7")
                         .arg(line->getCadLayer())
                         .arg(a(0)).arg(a(1)).arg(a(2))
                         .arg(b(0)).arg(b(1)).arg(b(2));
        }
    }
    const QStringList expected{
        "Triangle 0,0,2 4,0,2", "Triangle 4,0,2 4,3,2", "Triangle 4,3,2 0,0,2",
        "Short 10,10,0 11,10,0", "Short 11,10,0 11,12,0",
    };
    EXPECT_EQ(lines, expected);
}

// A layout of a reflectivity sheet (id 0, two PNG tiles) and an elevation
// sheet (id 1, height data tiles). Sheets are named by type or by id; only
// image tiles enter the drawing, which ezdxf opens and finds them in.
TEST_F(KvoExportDxfTest, SheetsByIdOrNameAndOnlyImageTiles)
{
    QDir().mkpath(dir + QStringLiteral("/Site/Site_tiles"));
    for (int i = 0; i < 2; ++i) {
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::gray);
        ASSERT_TRUE(image.save(dir + QStringLiteral("/Site/Site_tiles/t%1.png").arg(i)));
        QFile height(dir + QStringLiteral("/Site/Site_tiles/h%1.qdim").arg(i));
        ASSERT_TRUE(height.open(QIODevice::WriteOnly));
        // Four bytes are enough, since the test expects height tiles to be left out of the drawing
        // and not shown as images.
        height.write("MIDQ");
    }
    const QString kvo = dir + QStringLiteral("/Site/Site.kvo");
    QFile f(kvo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray xml = R"(<?xml version="1.0" encoding="utf-8"?>
<KVO version="4">
)";
    // The two sheets differ only in id, type and tile prefix; the prefix also decides the suffix,
    // so t0.png belongs to sheet 0 and h0.qdim to sheet 1.
    const struct {
        const char *id;
        const char *type;
        const char *tile;
    } sheets[] = {{"0", "reflectivity", "t"}, {"1", "elevation", "h"}};
    for (const auto &sheet : sheets) {
        const QByteArray suffix = QByteArray(sheet.tile) == "t" ? ".png" : ".qdim";
        xml += QByteArray("<Sheet id=\"") + sheet.id + "\" type=\"" + sheet.type +
               "\" projection=\"top\" unit=\"m\"><Size u=\"2\" v=\"1\"/>"
               "<TileGeometry width=\"4.0\" resolution=\"0.1\" minvalue=\"0\" maxvalue=\"255\"/>\n";
        for (int i = 0; i < 2; ++i) {
            // Tiles are 4 m wide and side by side: tile 0 spans 100 to 104, tile 1 spans 104 to
            // 108, and the empty one added after the loop goes on to 112.
            const QByteArray x0 = QByteArray::number(100 + 4 * i), x1 = QByteArray::number(104 + 4 * i);
            xml += "<Tile id=\"" + QByteArray::number(i) + "\"><CornerLeftBottom>" + x0 +
                   " 200 5</CornerLeftBottom><CornerRightBottom>" + x1 + " 200 5</CornerRightBottom><CornerLeftUpper>" +
                   x0 + " 202 5</CornerLeftUpper><CornerRightUpper>" + x1 + " 202 5</CornerRightUpper><FilePath>Site_tiles/" +
                   sheet.tile + QByteArray::number(i) + suffix + "</FilePath></Tile>\n";
        }
        // A tile where no point landed is listed without a file.
        xml += "<Tile id=\"2\"><CornerLeftBottom>108 200 5</CornerLeftBottom><CornerRightBottom>112 200 5"
               "</CornerRightBottom><CornerLeftUpper>108 202 5</CornerLeftUpper><CornerRightUpper>112 202 5"
               "</CornerRightUpper><FilePath></FilePath></Tile>\n";
        xml += "</Sheet>\n";
    }
    xml += "</KVO>\n";
    // With the empty tile each sheet has three tiles in its row, so the width in tiles goes from 2
    // to 3; the call replaces the text in both sheets.
    xml.replace("<Size u=\"2\" v=\"1\"/>", "<Size u=\"3\" v=\"1\"/>");
    f.write(xml);
    f.close();

    const char *script = R"(
import sys, ezdxf
doc = ezdxf.readfile(sys.stdin.read().strip())
for e in doc.modelspace():
    print(e.dxftype(), e.image_def.dxf.filename if e.dxftype() == "IMAGE" else "")
)";
    // A list such as 0 1 is passed as a single argument. It succeeds because sheet 0 still has
    // images, and the message counts only 2 tiles for sheet 1, without the one that has no file. A
    // sheet of height data alone, or one the layout lacks, ends with code 1. The image paths have
    // no leading dots, since the drawing is written beside Site_tiles.
    const struct {
        const char *sheets;
        int exitCode;
        QStringList images; // referenced by the drawing
        const char *message;
    } cases[] = {
        {"0", 0, {"IMAGE Site_tiles/t0.png", "IMAGE Site_tiles/t1.png"}, "Written:"},
        {"reflectivity", 0, {"IMAGE Site_tiles/t0.png", "IMAGE Site_tiles/t1.png"}, "Written:"},
        {"0 1", 0, {"IMAGE Site_tiles/t0.png", "IMAGE Site_tiles/t1.png"},
         "sheet 1: 2 tiles hold height data, not images; left out of the drawing"},
        {"elevation", 1, {}, "have no image tiles; nothing written"},
        {"1", 1, {}, "have no image tiles; nothing written"},
        {"7", 1, {}, "the layout has no sheet 7"},
        {"delta", 1, {}, "the layout has no sheet delta"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sheets);
        const QString out = dir + QStringLiteral("/Site/sheet.dxf");
        // The cases share one output path; a drawing left by an earlier case would make a failed
        // one look successful.
        QFile::remove(out);
        const ConverterRun run = runConverter({QStringLiteral("-c"), QStringLiteral("-i"), kvo, QStringLiteral("-o"), out,
                                               QStringLiteral("-l"), QString::fromLatin1(c.sheets)});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QString::fromLatin1(c.message))) << run.output.toStdString();
        // A tile listed without a file is normal and must not be reported as an unreadable image.
        EXPECT_FALSE(run.output.contains(QStringLiteral("no readable image"))) << run.output.toStdString();
        EXPECT_EQ(QFileInfo::exists(out), c.exitCode == 0);
        if (c.exitCode == 0) {
            // The script prints each entity of the drawing with its type, so equal lists also mean
            // that nothing besides the images was drawn.
            EXPECT_EQ(runPython(QString::fromUtf8(script), out.toUtf8()), c.images);
        }
    }
    const ConverterRun help = runConverter({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.output.contains(QStringLiteral("sheet type names"))) << help.output.toStdString();
    EXPECT_TRUE(help.output.contains(QStringLiteral("-l reflectivity, -l 0"))) << help.output.toStdString();
}

// A re-export that fails leaves the drawing of the last one as it was; a new
// drawing gets the permissions the user's umask gives, as other programs'
// files do.
TEST_F(KvoExportDxfTest, AFailedReexportKeepsThePreviousDrawing)
{
    QDir().mkpath(dir + QStringLiteral("/Site/Site_tiles"));
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::gray);
    const QString tile = dir + QStringLiteral("/Site/Site_tiles/t0.png");
    ASSERT_TRUE(image.save(tile));
    const QString kvo = dir + QStringLiteral("/Site/Site.kvo");
    QFile f(kvo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"(<?xml version="1.0" encoding="utf-8"?>
<KVO version="4">
<Sheet id="0" type="reflectivity" projection="top" unit="m"><Size u="1" v="1"/><TileGeometry width="4.0" resolution="0.1" minvalue="0" maxvalue="255"/>
<Tile id="0"><CornerLeftBottom>100 200 5</CornerLeftBottom><CornerRightBottom>104 200 5</CornerRightBottom><CornerLeftUpper>100 202 5</CornerLeftUpper><CornerRightUpper>104 202 5</CornerRightUpper><FilePath>Site_tiles/t0.png</FilePath></Tile>
</Sheet>
</KVO>
)");
    f.close();
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(make(qvdefs::TYPE_SECTION));
    section->setOutputFile(kvo);
    const QString result = dir + QStringLiteral("/Site/Site_results/Site_reflectivity.dxf");
    // The converter inherits this process's umask. New files start from 0666, and 027 takes away
    // the group's write bit and all bits of others, which leaves the 0640 checked below. The mask
    // is put back before the first assertion, because a failing one returns at once and would
    // leave it set for the tests that follow.
    const mode_t oldMask = ::umask(027);
    const bool first = qvdefs::writeKVO2TeighaDXFDWG(section, 0x2, qvdefs::EXPORT_DXF, true);
    ::umask(oldMask);
    ASSERT_TRUE(first);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(result).constData(), &st), 0);
    // st_mode also holds the file type; the mask 0777 keeps the permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    QFile written(result);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray before = written.readAll();
    // If a drawing is replaced by renaming, an open file would go on showing the old content.
    // Closing it here makes the second open below read whatever lies under the name by then.
    written.close();
    // Makes sure that the bytes kept for comparison come from a drawing that references the tile.
    EXPECT_TRUE(before.contains("t0.png"));

    // The tile is gone: the sheet has no image left, and the export fails.
    ASSERT_TRUE(QFile::remove(tile));
    EXPECT_FALSE(qvdefs::writeKVO2TeighaDXFDWG(section, 0x2, qvdefs::EXPORT_DXF, true));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), before);
    // The listing includes hidden files, so a temporary file left over from the failed export
    // would show up beside the drawing.
    EXPECT_EQ(QDir(QFileInfo(result).path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Site_reflectivity.dxf")});
}

} // namespace kvt_export_KvoExportDxfTest
