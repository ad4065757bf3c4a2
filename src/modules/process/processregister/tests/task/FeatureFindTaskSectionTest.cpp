#include "task/FeatureFindTask.h"

#include "FeatureScanFixture.h"

#include "defs/ElementTypes.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementSphereFeature.h"

#include "LogCapture.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kvt_task_FeatureFindTaskSectionTest {

namespace {

using Mat = cv::Mat_<double>;

constexpr double kRadius = 0.0725;
constexpr double kEdge = 2.0; // cube edge of every scan

Mat pt(double x, double y, double z)
{
    return (Mat(4, 1) << x, y, z, 1.0);
}

// Three scans stored as cubes of 2 m edge, side by side along x (scan k
// holds project x in [2k, 2k + 2)), registered by pure translations. Every
// scan holds the part of the sphere surface (1 mm noise) and of a floor at
// z = 0.3 that lies in its cube, as local coordinates in [0, 2)^3.
struct CubeProject {
    QString dir;
    std::shared_ptr<zrd::ZRDx> index;
    std::shared_ptr<ElementRegistration> registration;
    QList<std::shared_ptr<ElementScan>> scans;

    // listedRows: the row count the index declares for every scan (0: the
    // rows the container holds).
    explicit CubeProject(const cv::Vec3d &centre, qint64 listedRows = 0)
    {
        dir = kvtest::makeTempDir();
        std::vector<cv::Vec3d> all;
        std::mt19937 gen(17);
        std::normal_distribution<double> noise(0.0, 0.001);
        for (double theta = 0.05; theta < M_PI; theta += 0.1) {
            const int steps = std::max(1, int(2.0 * M_PI * std::sin(theta) / 0.1));
            for (int k = 0; k < steps; ++k) {
                const double phi = 2.0 * M_PI * k / steps;
                const cv::Vec3d d(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
                all.push_back(centre + d * (kRadius + noise(gen)));
            }
        }
        for (double x = 0.05; x < 6.0; x += 0.05) {
            for (double y = 0.05; y < 2.0; y += 0.05) {
                all.emplace_back(x, y, 0.3 + noise(gen));
            }
        }
        QByteArray scansXml;
        for (int k = 0; k < 3; ++k) {
            std::vector<cv::Vec3d> mine;
            for (const cv::Vec3d &p : all) {
                if (p[0] >= 2.0 * k && p[0] < 2.0 * k + kEdge) {
                    mine.emplace_back(p[0] - 2.0 * k, p[1], p[2]);
                }
            }
            const int cols = 100;
            const int rows = int((mine.size() + cols - 1) / cols);
            scanfixture::ScanSpec s;
            s.rows = rows;
            s.cols = cols;
            s.blockRows = 20;
            s.blockCols = 50;
            s.refl = false;
            s.color = false;
            const size_t n = mine.size();
            s.invalid = [n, cols](int r, int c) { return size_t(r * cols + c) >= n; };
            s.point = [mine, cols](int r, int c) {
                const size_t i = size_t(r * cols + c);
                return i < mine.size() ? mine[i] : cv::Vec3d(0, 0, 0);
            };
            featurefixture::Scene scene;
            scene.spec = s;
            const QString file = QStringLiteral("scan%1.zrd").arg(k);
            EXPECT_TRUE(featurefixture::writeScene(dir + "/" + file, scene));
            scansXml += "<Scan id=\"" + QByteArray::number(k + 1) + "\" datatype=\"cube\" status=\"registered\">"
                        "<FilePath type=\"zrd\">" + file.toUtf8() + "</FilePath><Name>scan" +
                        QByteArray::number(k) + "</Name><RowCount>" + QByteArray::number(listedRows > 0 ? listedRows : rows) +
                        "</RowCount><ColCount>" + QByteArray::number(cols) + "</ColCount><PointCount>" +
                        QByteArray::number(qulonglong(n)) + "</PointCount><CubeSize>2</CubeSize>"
                        "<PointAccuracy>0.002</PointAccuracy><Motion>1 0 0 " + QByteArray::number(2 * k) +
                        " 0 1 0 0 0 0 1 0 0 0 0 1</Motion><DataTypes><Data type=\"points\"/><Data type=\"valid\"/>"
                        "</DataTypes></Scan>";
        }
        QFile xml(dir + "/project.zrdx");
        EXPECT_TRUE(xml.open(QIODevice::WriteOnly));
        xml.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE ZRDX>\n<ZRDX version=\"1.0\">\n<Scans>" +
                  scansXml + "</Scans>\n</ZRDX>\n");
        xml.close();
        index = std::make_shared<zrd::ZRDx>(dir + "/project.zrdx");
        registration = std::dynamic_pointer_cast<ElementRegistration>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_REGISTRATION));
        for (int k = 0; k < 3; ++k) {
            auto scan = std::dynamic_pointer_cast<ElementScan>(
                ElementFactory::getInstance()->createElement(qvdefs::TYPE_SCAN));
            scan->setScanID(k + 1);
            scan->setZRDx(index);
            registration->addChild(scan);
            scans.append(scan);
        }
    }
    ~CubeProject()
    {
        for (const auto &scan : scans) {
            for (const auto &child : scan->getChildren(Element::TYPE_ABSTRACT, true)) {
                child->clearRelations();
            }
            scan->clearRelations();
        }
        registration->clearRelations();
    }

    // A section box around (4, 1, 1) reaching 1 m each way, top view.
    std::shared_ptr<ElementBaseSection> section() const
    {
        auto s = std::dynamic_pointer_cast<ElementBaseSection>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_SECTION));
        s->setProjection(1);
        s->handles[2] = cv::Mat(pt(5, 1, 1));
        s->handles[3] = cv::Mat(pt(3, 1, 1));
        s->handles[4] = cv::Mat(pt(4, 2, 1));
        s->handles[5] = cv::Mat(pt(4, 0, 1));
        s->handles[6] = cv::Mat(pt(4, 1, 2));
        s->handles[7] = cv::Mat(pt(4, 1, 0));
        s->setZRDx(index);
        return s;
    }
};

// The sphere's rectangle in the section's box frame: 20 cm around where the
// centre projects.
std::shared_ptr<ElementSphereFeature> sphereIn(const ElementBaseSection &section, const cv::Vec3d &centre)
{
    auto sphere = std::dynamic_pointer_cast<ElementSphereFeature>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_SPHERE));
    sphere->setRadii({0.05, kRadius, 0.1});
    const Mat box = section.getBoxProjectionM() * pt(centre[0], centre[1], centre[2]);
    sphere->setProjectRect(QRectF(box(0) - 0.1, box(1) - 0.1, 0.2, 0.2));
    return sphere;
}

} // namespace

// A sphere across the border of two scans' cubes is found by the vote and
// the fit within 2 mm, and attached to the scan whose cube holds its
// centre, in that scan's coordinates.
TEST(FeatureFindSectionTest, SphereFoundAndAttachedToItsScan)
{
    const cv::Vec3d centre(3.98, 1.02, 0.9);
    const CubeProject project(centre);
    const auto section = project.section();
    auto sphere = sphereIn(*section, centre);
    const auto task = FeatureFindTask::instance();
    const auto registration = project.registration;
    task->setRegistrationProvider([registration] { return registration; });
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    ASSERT_TRUE(task->getFast3dSphere(section, sphere)) << log.text().toStdString();
    EXPECT_DOUBLE_EQ(sphere->getRadius(), kRadius);
    EXPECT_DOUBLE_EQ(sphere->getExpAccuracy(), 0.01);
    EXPECT_LT(sphere->getSig0(), 0.002);
    ASSERT_EQ(sphere->getParent(), project.scans[1]);
    EXPECT_TRUE(sphere->getFlags() & Element::MULTIVIEWABLE);
    const Mat local = sphere->getPosition();
    EXPECT_LT(cv::norm(cv::Vec3d(local(0) + 2.0, local(1), local(2)) - centre), 0.002);
    EXPECT_TRUE(log.contains(QStringLiteral("Maximum Point Count:")));
    task->setRegistrationProvider({});
}

// An index that declares two billion rows for scans that hold a few: the
// search walks the blocks the containers hold and finds the sphere as
// before, instead of asking for every declared row.
TEST(FeatureFindSectionTest, DeclaredRowsBeyondTheContainerAreNotWalked)
{
    const cv::Vec3d centre(3.98, 1.02, 0.9);
    const CubeProject project(centre, 2000000000);
    const auto section = project.section();
    auto sphere = sphereIn(*section, centre);
    const auto task = FeatureFindTask::instance();
    const auto registration = project.registration;
    task->setRegistrationProvider([registration] { return registration; });
    ASSERT_TRUE(task->getFast3dSphere(section, sphere));
    EXPECT_EQ(sphere->getParent(), project.scans[1]);
    EXPECT_LT(sphere->getSig0(), 0.002);
    task->setRegistrationProvider({});
}

// A centre in no scan's cube (above them all) is refused: no scan gets the
// sphere. The section search also ends at once when no scan's cube meets
// the rectangle.
TEST(FeatureFindSectionTest, CentreOutsideEveryCube)
{
    const cv::Vec3d centre(3.0, 1.0, 2.02);
    const CubeProject project(centre);
    auto section = project.section();
    section->handles[6] = cv::Mat(pt(4, 1, 2.5));
    const auto task = FeatureFindTask::instance();
    const auto registration = project.registration;
    task->setRegistrationProvider([registration] { return registration; });
    auto sphere = sphereIn(*section, centre);
    EXPECT_FALSE(task->getFast3dSphere(section, sphere));
    EXPECT_EQ(sphere->getParent(), nullptr);
    for (const auto &scan : project.scans) {
        EXPECT_TRUE(scan->getChildren(qvdefs::TYPE_SPHERE).isEmpty());
    }

    auto far = sphereIn(*section, centre);
    far->setProjectRect(QRectF(30, 30, 0.2, 0.2));
    EXPECT_FALSE(task->getFast3dSphere(section, far));
    EXPECT_EQ(far->getSig0(), ElementFeature::UNFITTED_SIG0);
    task->setRegistrationProvider({});
}

} // namespace kvt_task_FeatureFindTaskSectionTest
