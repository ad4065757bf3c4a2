#include "defs/ElementTypes.h"
#include "elements/ElementCorrespondence.h"
#include "elements/ElementFactory.h"
#include "elements/ElementFeatureFind.h"
#include "elements/ElementGeodeticPoint.h"
#include "elements/ElementPlaneFeature.h"
#include "elements/ElementPointFeature.h"
#include "elements/ElementScan.h"
#include "elements/ElementSphereFeature.h"
#include "elements/ElementTargetFeature.h"
#include "elements/ElementTransform.h"
#include "geometry/Poses.h"

#include "LogCapture.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace kvt_elements_FeatureElementsTest {

namespace {

template <class T>
std::shared_ptr<T> make(int type)
{
    auto made = std::dynamic_pointer_cast<T>(ElementFactory::getInstance()->createElement(type));
    EXPECT_TRUE(made) << type;
    return made;
}

cv::Mat_<double> col(double x, double y, double z, double w = 1.0)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, w);
}

// 4x4 motion of a pose (x, y, z, roll, pitch, yaw) with R = Rz Ry Rx,
// written out here independently of the geometry library.
cv::Mat_<double> motion(double x, double y, double z, double roll, double pitch, double yaw)
{
    const double cr = std::cos(roll), sr = std::sin(roll);
    const double cp = std::cos(pitch), sp = std::sin(pitch);
    const double cy = std::cos(yaw), sy = std::sin(yaw);
    cv::Mat_<double> m = (cv::Mat_<double>(4, 4) << cy * cp, cy * sp * sr - sy * cr, cy * sp * cr + sy * sr, x,
                          sy * cp, sy * sp * sr + cy * cr, sy * sp * cr - cy * sr, y, -sp, cp * sr, cp * cr, z, 0, 0,
                          0, 1);
    return m;
}

void expectColumn(const cv::Mat_<double> &m, const cv::Mat_<double> &expected, double tol = 1e-12)
{
    ASSERT_EQ(m.total(), expected.total());
    for (int i = 0; i < static_cast<int>(expected.total()); ++i) {
        EXPECT_NEAR(m(i), expected(i), tol) << i;
    }
}

} // namespace

TEST(FeatureElementsTest, NewFeaturesAndStatusTexts)
{
    const auto point = make<ElementPointFeature>(qvdefs::TYPE_POINT);
    ASSERT_TRUE(point);
    EXPECT_EQ(point->getID(), -1);
    EXPECT_EQ(point->getStatusString(), "None");
    EXPECT_EQ(point->getSig0(), 1.6179238213760842e+308);
    EXPECT_EQ(point->getSig0(), 0.9 * std::numeric_limits<double>::max());
    EXPECT_EQ(point->getExpAccuracy(), 0.001);
    EXPECT_TRUE(point->getAutoFit());
    expectColumn(point->getOffset(), col(0, 0, 0, 0), 0.0);
    expectColumn(point->getResidual(), col(0, 0, 0, 0), 0.0);
    EXPECT_TRUE(point->getPosition().empty());

    const auto geodetic = make<ElementGeodeticPoint>(qvdefs::TYPE_GEODETIC);
    ASSERT_TRUE(geodetic);
    EXPECT_EQ(geodetic->getStatusString(), "manually ");

    const struct {
        int status;
        const char *text;
    } texts[] = {{0, "None"}, {3, "used disabled "}, {16, ""}, {15, "used disabled manually intercon "}, {8, "intercon "}};
    for (const auto &t : texts) {
        point->setStatus(t.status);
        EXPECT_EQ(point->getStatusString(), t.text) << t.status;
    }
}

TEST(FeatureElementsTest, GlobalPositionThroughScanAndGroup)
{
    auto feature = make<ElementTargetFeature>(qvdefs::TYPE_TARGET);
    feature->setPosition(col(1, 2, 3));
    feature->setOffset(col(0, 0, 0.5, 0));
    feature->setResidual(col(0.25, 0, 0, 0));
    // Without a parent: position + residual + offset.
    expectColumn(feature->getGlobalPosition(), col(1.25, 2, 3.5));

    auto scan = make<ElementScan>(qvdefs::TYPE_SCAN);
    auto group = make<ElementTransform>(qvdefs::TYPE_TRANSFORM);
    group->addChild(scan);
    scan->addChild(feature);
    // A scan with an empty pose in a moved group: only the group's motion.
    group->setMotion(motion(10, 0, 0, 0, 0, 0));
    expectColumn(feature->getGlobalPosition(), col(11.25, 2, 3.5));

    // Posed scan (yaw 90 degrees, shifted by (1, 0, 0)) in a group turned
    // by 180 degrees about z and shifted by (0, 5, 0). By hand:
    // local (1.25, 2, 3.5) -> scan pose: (-2 + 1, 1.25, 3.5) = (-1, 1.25, 3.5)
    // -> group: (1, -1.25 + 5, 3.5) = (1, 3.75, 3.5).
    scan->setMotion(motion(1, 0, 0, 0, 0, M_PI / 2));
    group->setMotion(motion(0, 5, 0, 0, 0, M_PI));
    expectColumn(feature->getGlobalPosition(), col(1, 3.75, 3.5));

    // Directly under a group: the group's motion alone.
    auto direct = make<ElementPointFeature>(qvdefs::TYPE_POINT);
    direct->setPosition(col(1, 0, 0));
    group->addChild(direct);
    expectColumn(direct->getGlobalPosition(), col(-1, 5, 0));
}

TEST(FeatureElementsTest, CloneCopiesWhatEachClassOwns)
{
    auto target = make<ElementTargetFeature>(qvdefs::TYPE_TARGET);
    target->setStatus(4);
    target->setID(7);
    target->setProjectRect(QRectF(1, 2, 3, 4));
    target->setPosition(col(1, 2, 3));
    target->setPositionCovariance(cv::Mat_<double>::eye(3, 3) * 4e-6);
    auto copy = make<ElementTargetFeature>(qvdefs::TYPE_TARGET);
    target->clone(copy);
    EXPECT_EQ(copy->getStatus(), 0);
    EXPECT_EQ(copy->getID(), 7);
    EXPECT_EQ(copy->getProjectRect(), QRectF(1, 2, 3, 4));
    EXPECT_FALSE(copy->isCovarianceDefault());
    copy->getPosition()(0) = 99; // deep copy
    EXPECT_EQ(target->getPosition()(0), 1);

    auto sphere = make<ElementSphereFeature>(qvdefs::TYPE_SPHERE);
    sphere->setRadius(0.0725);
    sphere->setRadii({0.05, 0.0725});
    sphere->setSpherePoints(cv::Mat_<double>::ones(4, 3));
    sphere->setProjectRect(QRectF(5, 6, 7, 8));
    auto sphereCopy = make<ElementSphereFeature>(qvdefs::TYPE_SPHERE);
    sphere->clone(sphereCopy);
    EXPECT_EQ(sphereCopy->getRadius(), 0.0725);
    EXPECT_EQ(sphereCopy->getRadii(), QList<double>({0.05, 0.0725}));
    EXPECT_EQ(sphereCopy->getProjectRect(), QRectF(5, 6, 7, 8));
    sphereCopy->getSpherePoints()(0, 0) = 5;
    EXPECT_EQ(sphere->getSpherePoints()(0, 0), 1);

    // A point feature keeps its own rectangle.
    auto point = make<ElementPointFeature>(qvdefs::TYPE_POINT);
    point->setProjectRect(QRectF(1, 1, 1, 1));
    auto pointCopy = make<ElementPointFeature>(qvdefs::TYPE_POINT);
    point->clone(pointCopy);
    EXPECT_EQ(pointCopy->getProjectRect(), QRectF(0, 0, 0, 0));
}

TEST(FeatureElementsTest, PlaneExtentAndBoundaryProjection)
{
    auto plane = make<ElementPlaneFeature>(qvdefs::TYPE_PLANE);
    double length = -1, area = -1;
    EXPECT_FALSE(plane->computeExtent(length, area));
    EXPECT_EQ(length, 0.0);
    EXPECT_EQ(area, 0.0);

    struct Case {
        const char *what;
        cv::Mat_<double> plane;
        QList<cv::Mat_<double>> boundary;
        bool ok;
        double length;
        double area;
    };
    const QList<cv::Mat_<double>> square = {col(5, 0, 0), col(5, 2, 0), col(5, 2, 3), col(5, 0, 3), col(5, 0, 0)};
    const Case cases[] = {
        {"x = 5, closed", col(1, 0, 0, -5), square, true, 10, 6},
        {"x = 5, open", col(1, 0, 0, -5), square.mid(0, 4), true, 7, 0},
        {"two points", col(1, 0, 0, -5), square.mid(0, 2), false, 0, 0},
        {"horizontal 2 x 3", col(0, 0, 1, -1),
         {col(0, 0, 1), col(2, 0, 1), col(2, 3, 1), col(0, 3, 1), col(0, 0, 1)}, true, 10, 6},
        {"horizontal facing down", col(0, 0, -1, 1),
         {col(0, 0, 1), col(2, 0, 1), col(2, 3, 1), col(0, 3, 1), col(0, 0, 1)}, true, 10, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        plane->setPosition(c.plane);
        plane->setBoundary(c.boundary);
        EXPECT_EQ(plane->computeExtent(length, area), c.ok);
        EXPECT_FALSE(std::isnan(area));
        EXPECT_NEAR(length, c.length, 1e-12);
        EXPECT_NEAR(area, c.area, 1e-12);
    }

    plane->setPosition(col(0, 0, 1, -2));
    plane->setBoundary({col(1, 1, 1, 1), col(-1, 0.5, 4, 1)});
    plane->transformBoundary();
    expectColumn(plane->getBoundary().at(0), col(2, 2, 2, 1));
    expectColumn(plane->getBoundary().at(1), col(-0.5, 0.25, 2, 1));

    // Without a plane nothing moves.
    plane->setPosition(cv::Mat_<double>());
    plane->setBoundary({col(1, 1, 1, 1)});
    plane->transformBoundary();
    expectColumn(plane->getBoundary().at(0), col(1, 1, 1, 1), 0.0);
}

TEST(FeatureElementsTest, FeatureXmlDetails)
{
    QDomDocument document;
    auto point = make<ElementPointFeature>(qvdefs::TYPE_POINT);
    point->setPosition(col(1, 2, 3));
    QDomElement node = point->toDomElement(document, QString());
    EXPECT_TRUE(node.firstChildElement("Offset").isNull());
    EXPECT_TRUE(node.firstChildElement("Residuals").isNull());
    EXPECT_FALSE(node.hasAttribute("fix"));
    point->setOffset(col(0, 0, 0.5, 0));
    point->setStatus(4);
    node = point->toDomElement(document, QString());
    EXPECT_EQ(node.firstChildElement("Offset").text().split(' ').size(), 3);
    EXPECT_EQ(node.attribute("fix"), "true");

    // Reading: no rectangle gives (0, 0, 0, 0) for a point, keeps a sphere's.
    QDomElement bare = document.createElement("Point3d");
    bare.setAttribute("id", "x");
    bare.setAttribute("fix", " 1 ");
    auto read = make<ElementPointFeature>(qvdefs::TYPE_POINT);
    read->setProjectRect(QRectF(1, 2, 3, 4));
    {
        kvtest::LogCapture log;
        EXPECT_TRUE(read->fromDomElement(document, bare, QString()));
        EXPECT_FALSE(log.lines().filter("Position").isEmpty());
    }
    EXPECT_EQ(read->getProjectRect(), QRectF(0, 0, 0, 0));
    EXPECT_EQ(read->getID(), 0);
    EXPECT_EQ(read->getStatus(), 4);
    EXPECT_TRUE(read->getPosition().empty());
    EXPECT_TRUE(read->isCovarianceDefault());

    auto sphere = make<ElementSphereFeature>(qvdefs::TYPE_SPHERE);
    sphere->setProjectRect(QRectF(1, 2, 3, 4));
    QDomElement bareSphere = document.createElement("Sphere");
    EXPECT_TRUE(sphere->fromDomElement(document, bareSphere, QString()));
    EXPECT_EQ(sphere->getProjectRect(), QRectF(1, 2, 3, 4));
    EXPECT_EQ(sphere->getRadius(), 0.0);

    // A sphere outside a structured scan writes no rectangle.
    EXPECT_TRUE(sphere->toDomElement(document, QString()).firstChildElement("RectLinearProjection").isNull());
    auto scan = make<ElementScan>(qvdefs::TYPE_SCAN);
    scan->addChild(sphere);
    EXPECT_FALSE(sphere->toDomElement(document, QString()).firstChildElement("RectLinearProjection").isNull());
    scan->setRectLinear(false);
    EXPECT_TRUE(sphere->toDomElement(document, QString()).firstChildElement("RectLinearProjection").isNull());
}

namespace {

QString fixturePath()
{
    return QStringLiteral(KV_TEST_DATA_DIR "/data/features/feature-list.xml");
}

// The canonical form of an XML file by xmllint, an independent parser:
// blanks between elements dropped, attributes sorted.
QByteArray canonical(const QString &path)
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    EXPECT_FALSE(xmllint.isEmpty()) << "xmllint missing (package libxml2-utils)";
    QProcess p;
    p.start(xmllint, {QStringLiteral("--noblanks"), QStringLiteral("--c14n"), path});
    EXPECT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// The element a feature tag of the list stands for.
int featureTypeOf(const QDomElement &e)
{
    const QString tag = e.tagName().toLower();
    if (tag == "sphere") {
        return qvdefs::TYPE_SPHERE;
    }
    if (tag == "target") {
        return qvdefs::TYPE_TARGET;
    }
    if (tag == "point3d") {
        return e.attribute("type") == "geodetic" ? qvdefs::TYPE_GEODETIC : qvdefs::TYPE_POINT;
    }
    return tag == "plane" ? qvdefs::TYPE_PLANE : 0;
}

} // namespace

TEST(FeatureElementsTest, FeatureListReadsAndWritesBackNodeForNode)
{
    QFile file(fixturePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument in;
    ASSERT_TRUE(in.setContent(&file));
    const QDomElement list = in.documentElement();

    // The features hang below a structured scan, as the scan import puts them.
    auto scan = make<ElementScan>(qvdefs::TYPE_SCAN);
    QList<std::shared_ptr<ElementFeature>> features;
    for (QDomElement e = list.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const int type = featureTypeOf(e);
        ASSERT_NE(type, 0) << e.tagName().toStdString();
        auto feature = make<ElementFeature>(type);
        ASSERT_TRUE(feature->fromDomElement(in, e, QString()));
        scan->addChild(feature);
        features.append(feature);
    }
    ASSERT_EQ(features.size(), 6);

    // Stored covariances are kept and count as measured; the one feature
    // without "PositionCovariance" has the 1 mm default.
    const auto sphere = std::dynamic_pointer_cast<ElementSphereFeature>(features.at(0));
    ASSERT_TRUE(sphere);
    EXPECT_FALSE(sphere->isCovarianceDefault());
    EXPECT_EQ(sphere->getPositionCovariance()(0, 1), 2.5e-7);
    EXPECT_EQ(sphere->getRadius(), 0.0725);
    EXPECT_EQ(sphere->getProjectRect(), QRectF(100.5, 200, 30, 31));
    const auto plane = std::dynamic_pointer_cast<ElementPlaneFeature>(features.at(4));
    ASSERT_TRUE(plane);
    EXPECT_EQ(plane->getPositionCovariance().rows, 4);
    EXPECT_EQ(plane->getBoundary().size(), 5);
    EXPECT_EQ(plane->getPolygon().size(), 4);
    const auto geodetic = std::dynamic_pointer_cast<ElementGeodeticPoint>(features.at(3));
    ASSERT_TRUE(geodetic);
    EXPECT_EQ(geodetic->getStatus(), 4);
    const auto bare = features.at(5);
    EXPECT_TRUE(bare->isCovarianceDefault());
    const cv::Mat_<double> cpp = bare->getPositionCovariance();
    ASSERT_EQ(cpp.rows, 3);
    EXPECT_EQ(cv::norm(cpp - cv::Mat_<double>::eye(3, 3) * 1e-6), 0.0);

    // Writing back gives the fixture, node for node, except that the bare
    // point now carries its default covariance.
    QDomDocument out;
    QDomElement outList = out.createElement(list.tagName());
    out.appendChild(outList);
    for (const auto &feature : features) {
        outList.appendChild(feature->toDomElement(out, QString()));
    }
    QDomElement written = outList.lastChildElement();
    ASSERT_FALSE(written.firstChildElement("PositionCovariance").isNull());
    written.removeChild(written.firstChildElement("PositionCovariance"));

    QTemporaryDir dir;
    const QString path = dir.filePath("written.xml");
    QFile outFile(path);
    ASSERT_TRUE(outFile.open(QIODevice::WriteOnly));
    outFile.write(out.toByteArray(2));
    outFile.close();
    const QByteArray expected = canonical(fixturePath());
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(canonical(path).toStdString(), expected.toStdString());
}

TEST(FeatureElementsTest, SmallRegistrationElements)
{
    auto find = make<ElementFeatureFind>(qvdefs::TYPE_FEATUREFIND);
    ASSERT_TRUE(find);
    EXPECT_TRUE(find->isSearchSpheres());
    EXPECT_FALSE(find->isSearchTargets());
    EXPECT_FALSE(find->isSearchPlanes());
    EXPECT_TRUE(find->getSearchRadii().isEmpty());
    EXPECT_EQ(find->getProcessStatus(), 0);
    {
        kvtest::LogCapture log;
        find->print(false);
        EXPECT_TRUE(log.lines().filter("For Scan  : -").size() == 1);
    }
    find->setSearchRadii({0.0725, 0.1});
    auto scan = make<ElementScan>(qvdefs::TYPE_SCAN);
    scan->setScanID(12);
    find->setScan(scan);
    {
        kvtest::LogCapture log;
        find->print(false);
        EXPECT_EQ(log.lines().filter("For Scan  : 12").size(), 1);
        EXPECT_EQ(log.lines().filter("SearchRadi: (0.0725, 0.1)").size(), 1);
    }

    auto pair = make<ElementCorrespondence>(qvdefs::TYPE_CORRESPONDENCE);
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->getName(), "Correspondences");
    EXPECT_FALSE(pair->getFlags() & Element::SAVEABLE);
    {
        kvtest::LogCapture log;
        pair->print(false);
        EXPECT_EQ(log.lines().filter("P1: -").size(), 1);
        EXPECT_EQ(log.lines().filter("P2: -").size(), 1);
    }
    pair->P1 = make<ElementPointFeature>(qvdefs::TYPE_POINT);
    {
        kvtest::LogCapture log;
        pair->print(false);
        EXPECT_EQ(log.lines().filter("P1: Available").size(), 1);
    }
}

} // namespace kvt_elements_FeatureElementsTest
