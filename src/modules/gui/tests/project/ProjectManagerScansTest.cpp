#include "ProjectManager.h"

#include "../messages/MessageTestSupport.h"

#include "crypto/PasswordCipher.h"
#include "elements/ElementFactory.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementScan.h"
#include "elements/ElementTransform.h"
#include "index/ZRDx.h"
#include "mvc/MVCModelBase.h"

#include "LogCapture.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace kvt_project_ProjectManagerScansTest {

inline namespace local {

void writeText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

QByteArray motionOf(double x, double y, double z)
{
    return "<Motion>" + QString::asprintf("1 0 0 %.3f 0 1 0 %.3f 0 0 1 %.3f 0 0 0 1", x, y, z).toUtf8() + "</Motion>";
}

// Counts the scans under the registration element each time pending events
// are processed: it posts itself again after every delivery.
class EventProbe : public QObject
{
public:
    explicit EventProbe(std::shared_ptr<ElementRegistration> registration) : registration(std::move(registration)) {}
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User) {
            return QObject::event(e);
        }
        seen.append(registration->getChildren(1031, true).size());
        if (seen.size() < 10) {
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        }
        return true;
    }
    std::shared_ptr<ElementRegistration> registration;
    QList<int> seen;
};

class ProjectManagerScansTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = kvtest::makeTempDir("scans");
        writeText(dir + "/Site.qvp", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE QVP>\n<QVP version=\"4\">\n"
                                     "<Project><Name>Site</Name></Project>\n</QVP>\n");
        ASSERT_TRUE(manager()->openProject(dir + "/Site.qvp"));
    }
    void TearDown() override { manager()->closeProject(); }

    static std::shared_ptr<ProjectManager> manager() { return ProjectManager::getInstance(); }

    // The index of 25 scans (ids 1..25): clusters "" for 1..10, "Hall" for
    // the rest; scan 3 virtual with its file, 4 virtual without, 5 and 6
    // enciphered, 7 an unordered cube. withRegistration false leaves scan 25
    // without status, so the index carries no registration. A registration
    // tag, when given, follows the scans below the root.
    std::shared_ptr<zrd::ZRDx> writeIndex(bool withRegistration, const QByteArray &registrationTag = QByteArray())
    {
        QByteArray scans;
        for (int id = 1; id <= 25; ++id) {
            const QByteArray file = "s" + QByteArray::number(id) + ".zrd";
            QByteArray status = "registered";
            QByteArray attrs = " uuid=\"" + QUuid::createUuid().toString().toUtf8() + "\"";
            QByteArray extra = motionOf(id, 2 * id, 0.5 * id) + "<RowCount>" + QByteArray::number(100 + id) +
                               "</RowCount><ColCount>" + QByteArray::number(200 + id) + "</ColCount><Preview>p" +
                               QByteArray::number(id) + ".jpg</Preview>";
            if (id > 10) {
                attrs += " cluster=\"Hall\"";
            }
            if (id == 3 || id == 4) {
                status = "virtual";
                extra += "<DataTypes><Data type=\"reflection\"/><Data type=\"color\"/><Data type=\"points\"/>"
                         "</DataTypes><References><FilePath type=\"image\">bg.jpg</FilePath></References>";
            }
            if (id == 5) {
                extra += "<Crypto type=\"AES-256\" hash=\"" + QByteArray::fromStdString(cv::buildPasswordHash("alpha")) +
                         "\"/>";
            }
            if (id == 6) {
                extra += "<Crypto type=\"AES-256\" hash=\"" + QByteArray::fromStdString(cv::buildPasswordHash("beta")) +
                         "\"/>";
            }
            if (id == 7) {
                attrs += " datatype=\"cube\"";
            }
            if (id == 25 && !withRegistration) {
                status = "none";
            }
            if (id != 4) {
                writeText(dir + "/Site_PointClouds/" + file, "ZRD");
            }
            scans += "<Scan id=\"" + QByteArray::number(id) + "\" status=\"" + status + "\"" + attrs +
                     "><FilePath type=\"zrd\">" + file + "</FilePath><Name>S" + QByteArray::number(id) + "</Name>" +
                     extra + "</Scan>";
        }
        const QString path = dir + "/Site_PointClouds/Site.zrdx";
        writeText(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE ZRDX>\n<ZRDX version=\"1.0\">\n<Scans>" +
                            scans + "</Scans>\n" + registrationTag + "</ZRDX>\n");
        auto index = std::make_shared<zrd::ZRDx>();
        EXPECT_TRUE(index->readZRDxXMLFile(path));
        manager()->setScanIndex(index);
        manager()->requestNewModel();
        return index;
    }

    std::shared_ptr<ElementScan> scanNamed(const QString &name)
    {
        for (const auto &element : manager()->getMVCModel()->getElementsOfType(1031)) {
            if (element->getName() == name) {
                return std::dynamic_pointer_cast<ElementScan>(element);
            }
        }
        return nullptr;
    }

    QString dir;
};

} // namespace

TEST_F(ProjectManagerScansTest, ImportCreatesEveryScanUnderItsGroupInOnePush)
{
    auto index = writeIndex(true);
    QList<qint64> locked{5};
    ASSERT_TRUE(manager()->unlockScans("alpha", locked));
    EventProbe probe(manager()->getRegistrationElement());
    QCoreApplication::postEvent(&probe, new QEvent(QEvent::User));
    const QByteArray before = [&] {
        QFile f(index->getFilePath());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    kvtest::LogCapture log;
    ASSERT_TRUE(manager()->importScansTag(index));
    // Events were processed before scans 0, 10 and 20 and after the push.
    EXPECT_EQ(probe.seen.mid(0, 4), (QList<int>{0, 10, 20, 25}));

    MVCModelBase *model = manager()->getMVCModel();
    ASSERT_EQ(model->getElementsOfType(1031).size(), 25);
    const auto registration = manager()->getRegistrationElement();
    QStringList groups;
    for (const auto &group : registration->getChildren(1021)) {
        groups << group->getName() + ":" + QString::number(group->getChildren(1031).size());
    }
    EXPECT_EQ(groups, (QStringList{"Base:10", "Hall:15"}));

    const auto s12 = scanNamed("S12");
    ASSERT_TRUE(s12);
    EXPECT_EQ(s12->getUuid(), index->getUuid(12));
    EXPECT_EQ(s12->getScanID(), 12);
    EXPECT_EQ(s12->getRegStatus(), ElementScan::REG_REGISTERED);
    EXPECT_EQ(s12->getOutputFile(), index->getScanFilePath(12));
    EXPECT_EQ(s12->getPanoRows(), 112);
    EXPECT_EQ(s12->getPanoCols(), 212);
    EXPECT_EQ(s12->getPreviewFile(), dir + "/Site_PointClouds/p12.jpg");
    ASSERT_FALSE(s12->getMotion().empty());
    EXPECT_DOUBLE_EQ(s12->getMotion()(1, 3), 24.0);
    EXPECT_TRUE(s12->isRegistered());
    EXPECT_FALSE(s12->isSelected());
    EXPECT_EQ(s12->getParent()->getName(), "Hall");

    // Virtual scans: layers from the listed data, the image reference;
    // without file: Unimported and job status 0.
    const auto s3 = scanNamed("S3");
    ASSERT_TRUE(s3);
    EXPECT_EQ(s3->getRenderTypes(), 0x1300000u);
    EXPECT_EQ(s3->getProcessStatus(), 2);
    EXPECT_TRUE(s3->isProcessable());
    EXPECT_TRUE(s3->getFlags() & Element::DUPLICATEABLE);
    EXPECT_TRUE(s3->getBackgroundImage().endsWith("bg.jpg")) << s3->getBackgroundImage().toStdString();
    EXPECT_FALSE(s3->getRegStatus() & ElementScan::REG_UNIMPORTED);
    const auto s4 = scanNamed("S4");
    ASSERT_TRUE(s4);
    EXPECT_EQ(s4->getRegStatus(), ElementScan::REG_VIRTUAL | ElementScan::REG_UNIMPORTED);
    EXPECT_EQ(s4->getProcessStatus(), 0);
    EXPECT_TRUE(log.contains("VScan does not exists: "));
    // A virtual scan renders from every scan that is neither virtual nor
    // disabled.
    QList<qint64> sources;
    for (qint64 id = 1; id <= 25; ++id) {
        if (id != 3 && id != 4) {
            sources << id;
        }
    }
    EXPECT_EQ(s4->getUsedScans(), sources);

    // Enciphered: the unlocked scan has its password; the other the project
    // password, which is not cached for it.
    EXPECT_EQ(scanNamed("S5")->getPassword(), "alpha");
    EXPECT_EQ(scanNamed("S6")->getPassword(), manager()->getPassword());
    EXPECT_EQ(manager()->getScanPasswordMap(), (QVariantMap{{"5", "alpha"}}));

    // The cube scan is hidden and counts as registered.
    const auto s7 = scanNamed("S7");
    EXPECT_FALSE(s7->isVisible());
    EXPECT_FALSE(s7->isRectLinear());

    // Reading never writes the index.
    QFile after(index->getFilePath());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

TEST_F(ProjectManagerScansTest, AnIndexWithoutRegistrationClearsRegisteredAndExtern)
{
    auto index = writeIndex(false);
    ASSERT_FALSE(index->isRegistered());
    ASSERT_TRUE(manager()->importScansTag(index));
    for (const auto &element : manager()->getMVCModel()->getElementsOfType(1031)) {
        auto scan = std::dynamic_pointer_cast<ElementScan>(element);
        EXPECT_EQ(scan->getRegStatus() & (ElementScan::REG_REGISTERED | ElementScan::REG_EXTERN), 0)
            << scan->getName().toStdString();
    }
    EXPECT_TRUE(scanNamed("S3")->isVirtual());
}

TEST_F(ProjectManagerScansTest, RegistrationAndGeodeticTagsNeedTheirElements)
{
    auto index = writeIndex(true);
    // This index has neither a "Registration" nor a "Geodetics" element.
    EXPECT_FALSE(manager()->importRegistrationTag(index));
    EXPECT_FALSE(manager()->importGeodeticsTag(index));
    EXPECT_FALSE(manager()->importRegistrationTag(nullptr));
}

TEST_F(ProjectManagerScansTest, ImportRegistrationTagReadsTheIndexRegistration)
{
    auto index = writeIndex(true, "<Registration><Process status=\"extern\" leveling=\"0\"><FilePath>Site_Report.pdf"
                                  "</FilePath></Process><Correspondences><PointCorrespondence id1=\"1\" id2=\"2\"/>"
                                  "</Correspondences></Registration>\n");
    const auto registration = manager()->getRegistrationElement();
    ASSERT_TRUE(registration);
    registration->setProcessed(false);
    registration->setLevelingAngle(1.0);
    registration->setWeakAngle(1.0);

    kvtest::LogCapture log;
    ASSERT_TRUE(manager()->importRegistrationTag(index));
    EXPECT_FALSE(log.contains("Failed to update Registration Element from Tag"));
    EXPECT_EQ(registration->getProcessStatus(), 2);
    EXPECT_NE(registration->getFlags() & Element::HIDEABLE, 0);
    EXPECT_EQ(registration->getLevelingAngle(), 0.0);
    EXPECT_DOUBLE_EQ(registration->getWeakAngle(), M_PI / 18);
    EXPECT_EQ(registration->getOutputFile(), dir + "/Site_PointClouds/Site_Report.pdf");
    EXPECT_EQ(registration->getUnresolvedCorrespondences(), (QList<QPair<int, int>>{{1, 2}}));
    // Every cluster of the index has its group, even before any scan is imported.
    QStringList groups;
    for (const auto &group : registration->getChildren(1021)) {
        groups << group->getName();
    }
    EXPECT_TRUE(groups.contains("Base"));
    EXPECT_TRUE(groups.contains("Hall"));
}

TEST_F(ProjectManagerScansTest, ARegistrationTagWithoutProcessFails)
{
    auto index = writeIndex(true, "<Registration><Correspondences/></Registration>\n");
    const auto registration = manager()->getRegistrationElement();
    ASSERT_TRUE(registration);
    registration->setLevelingAngle(0.5);
    kvtest::LogCapture log;
    EXPECT_FALSE(manager()->importRegistrationTag(index));
    EXPECT_TRUE(log.contains("Failed to update Registration Element from Tag"));
    EXPECT_EQ(registration->getLevelingAngle(), 0.5);
}

TEST_F(ProjectManagerScansTest, SetOriginMultipliesPosesAndRenumbersGroups)
{
    writeIndex(true);
    MVCModelBase *model = manager()->getMVCModel();
    // Three scans of groups 1, 1 and 3, poses A, B, C.
    QList<std::shared_ptr<ElementScan>> scans;
    const double rot = std::cos(M_PI / 2);
    cv::Mat_<double> a = (cv::Mat_<double>(4, 4) << rot, -1, 0, 10, 1, rot, 0, 20, 0, 0, 1, 1, 0, 0, 0, 1);
    cv::Mat_<double> b = cv::Mat_<double>::eye(4, 4);
    b(0, 3) = 5;
    cv::Mat_<double> c = cv::Mat_<double>::eye(4, 4);
    c(2, 3) = -2;
    const int groupsIn[] = {1, 1, 3};
    const cv::Mat_<double> poses[] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        auto scan = std::dynamic_pointer_cast<ElementScan>(ElementFactory::getInstance()->createElement(1031));
        scan->setName(QStringLiteral("O%1").arg(i));
        scan->setGroupNumber(groupsIn[i]);
        scan->setMotion(poses[i].clone());
        scan->setRegStatus(ElementScan::REG_REGISTERED | (i == 2 ? ElementScan::REG_DISABLED : 0));
        scan->setMotionCovariance(cv::Mat_<double>::eye(6, 6));
        model->updateElement(scan, false);
        scans.append(scan);
    }
    // A scan without pose elsewhere in the model stays without pose.
    auto bare = std::dynamic_pointer_cast<ElementScan>(ElementFactory::getInstance()->createElement(1031));
    model->updateElement(bare, false);

    ASSERT_TRUE(manager()->setOrigin(scans[0]));
    // f = 3: the two scans of group 1 become group 4; all end in A's group 4.
    for (const auto &scan : scans) {
        EXPECT_EQ(scan->getGroupNumber(), 4);
        EXPECT_TRUE(scan->getMotionCovariance().empty());
        EXPECT_FALSE(scan->getRegStatus() & ElementScan::REG_REGISTERED);
    }
    EXPECT_EQ(cv::norm(scans[0]->getMotion(), cv::Mat_<double>::eye(4, 4)), 0.0);
    // B' = A · B: A's rotation turns the x shift of 5 into a y shift.
    const cv::Mat_<double> expectedB =
        (cv::Mat_<double>(4, 4) << rot, -1, 0, 10 + 5 * rot, 1, rot, 0, 25, 0, 0, 1, 1, 0, 0, 0, 1);
    EXPECT_LT(cv::norm(scans[1]->getMotion(), expectedB), 1e-12);
    const cv::Mat_<double> expectedC =
        (cv::Mat_<double>(4, 4) << rot, -1, 0, 10, 1, rot, 0, 20, 0, 0, 1, -1, 0, 0, 0, 1);
    EXPECT_LT(cv::norm(scans[2]->getMotion(), expectedC), 1e-12);
    EXPECT_TRUE(bare->getMotion().empty());
    int origins = 0;
    for (const auto &element : model->getElementsOfType(1031)) {
        auto scan = std::dynamic_pointer_cast<ElementScan>(element);
        origins += (scan->getRegStatus() & ElementScan::REG_ORIGIN) ? 1 : 0;
        EXPECT_FALSE(scan->getRegStatus() & ElementScan::REG_REGISTERED);
    }
    EXPECT_EQ(origins, 1);
    EXPECT_EQ(manager()->getOriginScan(), scans[0]);

    // An origin without pose leaves the other poses alone.
    const cv::Mat_<double> poseBefore = scans[1]->getMotion().clone();
    ASSERT_TRUE(manager()->setOrigin(bare));
    EXPECT_EQ(cv::norm(scans[1]->getMotion(), poseBefore), 0.0);
    EXPECT_EQ(cv::norm(bare->getMotion(), cv::Mat_<double>::eye(4, 4)), 0.0);
    EXPECT_EQ(manager()->getOriginScan(), bare);
    EXPECT_FALSE(scans[0]->getRegStatus() & ElementScan::REG_ORIGIN);

    // A null origin only clears the bits: poses and groups stay.
    ASSERT_TRUE(manager()->setOrigin(nullptr));
    EXPECT_EQ(manager()->getOriginScan(), nullptr);
    EXPECT_EQ(cv::norm(scans[1]->getMotion(), poseBefore), 0.0);
}

TEST_F(ProjectManagerScansTest, ClearRegistrationKeepsVirtualAndUnstructuredScans)
{
    auto index = writeIndex(true);
    ASSERT_TRUE(manager()->importScansTag(index));
    for (const auto &element : manager()->getMVCModel()->getElementsOfType(1031)) {
        std::dynamic_pointer_cast<ElementScan>(element)->setGroupNumber(2);
    }
    ASSERT_TRUE(manager()->setOrigin(scanNamed("S1")));
    ASSERT_TRUE(manager()->clearRegistration());
    EXPECT_EQ(manager()->getOriginScan(), nullptr);
    const auto registration = manager()->getRegistrationElement();
    EXPECT_EQ(registration->getProcessStatus(), 0);
    for (const auto &element : manager()->getMVCModel()->getElementsOfType(1031)) {
        auto scan = std::dynamic_pointer_cast<ElementScan>(element);
        const bool kept = scan->isVirtual() || !scan->isRectLinear();
        EXPECT_EQ(scan->getMotion().empty(), !kept) << scan->getName().toStdString();
        EXPECT_EQ(scan->getGroupNumber() == -1, !kept) << scan->getName().toStdString();
        EXPECT_FALSE(scan->getRegStatus() & (ElementScan::REG_REGISTERED | ElementScan::REG_ORIGIN));
    }
    EXPECT_TRUE(scanNamed("S7")->isRegistered());
    EXPECT_FALSE(scanNamed("S12")->isRegistered());
}

TEST(ProjectManagerRulesTest, FeatureFindingNeeds)
{
    struct Case {
        const char *what;
        bool check, targets, spheres;
        QList<double> sizes;
        QList<int> types;
        QList<double> radii;
        bool needed;
    } cases[] = {
        {"no features, unchecked", false, false, false, {}, {}, {}, true},
        {"a target, unchecked", false, true, true, {0.1}, {1033}, {-1}, false},
        {"two equal sizes, one sphere", true, false, true, {0.145, 0.145}, {1032}, {0.145}, true},
        {"two equal sizes, two spheres", true, false, true, {0.145, 0.145}, {1032, 1032}, {0.145, 0.145}, false},
        {"sphere of another radius", true, false, true, {0.145}, {1032}, {0.1}, true},
        {"targets searched, one found", true, true, false, {}, {1033}, {-1}, false},
        {"targets searched, none found", true, true, false, {}, {1032}, {0.1}, true},
        {"spheres not searched", true, false, false, {0.145}, {}, {}, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ProjectManager::needsFeatureFinding(c.check, c.targets, c.spheres, c.sizes, c.types, c.radii),
                  c.needed)
            << c.what;
    }
}

} // namespace kvt_project_ProjectManagerScansTest
