#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementScan.h"
#include "elements/ElementPointFeature.h"
#include "elements/ElementGHMCorresRelative12.h"
#include "defs/ElementTypes.h"

#include <algorithm>
#include "elements/ElementTransform.h"

#include "LogCapture.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QtMath>

namespace kvt_elements_ElementRegistrationTest {

namespace {

std::shared_ptr<ElementRegistration> newRegistration()
{
    return std::dynamic_pointer_cast<ElementRegistration>(ElementFactory::getInstance()->createElement(1027));
}

// Breaks the parent/child reference cycles of a tree built in a test.
void release(const std::shared_ptr<Element> &root)
{
    for (const auto &element : root->getChildren(Element::TYPE_ABSTRACT, true)) {
        element->clearRelations();
    }
    root->clearRelations();
}

QDomElement parse(QDomDocument &document, const QString &xml)
{
    EXPECT_TRUE(document.setContent(xml)) << xml.toStdString();
    return document.documentElement();
}

std::shared_ptr<ElementScan> scanWithId(qint64 id)
{
    auto scan = std::dynamic_pointer_cast<ElementScan>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_SCAN));
    scan->setScanID(id);
    return scan;
}

// A point feature stand-in: a plain element below its scan, named by its id.
std::shared_ptr<Element> featureIn(const std::shared_ptr<Element> &scan, int id)
{
    auto feature = std::make_shared<Element>();
    feature->setName(QString::number(id));
    scan->addChild(feature);
    return feature;
}

int idOfName(const Element &feature)
{
    return feature.getName().toInt();
}

} // namespace

TEST(ElementRegistrationTest, FactoryCreatesAProcessedRegistration)
{
    auto registration = newRegistration();
    ASSERT_TRUE(registration);
    EXPECT_EQ(registration->getType(), 1027);
    EXPECT_EQ(registration->getProcessStatus(), 2);
    EXPECT_NE(registration->getFlags() & Element::HIDEABLE, 0);
    EXPECT_EQ(registration->getFlags() & (Element::REMOVEABLE | Element::DUPLICATEABLE), 0);
}

TEST(ElementRegistrationTest, SettingsGiveSwitchesAndRadii)
{
    auto config = ConfigFileHandler::getInstance();
    const QStringList diameters = config->getQStringList("RegisterSphereDiameter", {});
    const QStringList active = config->getQStringList("RegisterSphereDiameterActive", {});
    config->setBool("RegisterSearchTargets", true);
    config->setQStringList("RegisterSphereDiameter", {"0.060", "0.100", "0.140", "0.145", "0.200"});
    config->setQStringList("RegisterSphereDiameterActive", {"0", "0", "0", "1", "0"});
    ElementRegistration registration;
    EXPECT_TRUE(registration.isSearchTargets());
    EXPECT_EQ(registration.getSphereRadii(), QList<double>{0.0725});
    config->setBool("RegisterSearchTargets", false);
    config->setQStringList("RegisterSphereDiameter", diameters);
    config->setQStringList("RegisterSphereDiameterActive", active);
}

TEST(ElementRegistrationTest, RadiiFromDiameters)
{
    struct Case {
        QStringList diameters, active;
        QList<double> radii;
    } cases[] = {
        {{"0.2", "0.1"}, {"1", "1"}, {0.1, 0.05}},
        {{"0.2", "0"}, {"1", "1"}, {0.1}},        // zero diameter skipped
        {{"0.2", "0.1"}, {"1"}, {0.1}},           // missing flag: inactive
        {{"abc", "0.4"}, {"1", "2"}, {0.2}},      // not a number skipped; any non-zero flag is active
        {{}, {}, {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ElementRegistration::radiiFromDiameters(c.diameters, c.active), c.radii) << c.diameters.join(",").toStdString();
    }
}

TEST(ElementRegistrationTest, AssignScanToGroup)
{
    auto registration = newRegistration();
    auto scan = std::make_shared<Element>();
    auto base = registration->assignScanToGroup("   ", scan);
    ASSERT_TRUE(base);
    EXPECT_EQ(base->getName(), "Base");
    EXPECT_EQ(base->getType(), 1021);
    EXPECT_EQ(base->getFlags(), 0);
    EXPECT_EQ(scan->getParent(), base);

    // Same name again: the same group; the scan stays once in it.
    EXPECT_EQ(registration->assignScanToGroup("Base", scan), base);
    EXPECT_EQ(base->getChildList().size(), 1);
    EXPECT_EQ(scan->getParentList().size(), 1);

    // Names differing in case give two groups; the scan moves.
    auto other = registration->assignScanToGroup(" base ", scan);
    EXPECT_NE(other, base);
    EXPECT_EQ(other->getName(), "base");
    EXPECT_EQ(scan->getParentList(), QList<std::shared_ptr<Element>>{other});
    EXPECT_TRUE(base->getChildList().isEmpty());
    EXPECT_EQ(registration->getChildren(1021).size(), 2);

    // Without scan: only finds or creates.
    auto virtualScans = registration->assignScanToGroup("Virtual Scans", nullptr);
    EXPECT_EQ(registration->assignScanToGroup("Virtual Scans", nullptr), virtualScans);
    EXPECT_EQ(registration->getChildren(1021).size(), 3);
    for (const auto &group : registration->getChildren(1021)) {
        group->clearRelations();
    }
    scan->clearRelations();
    registration->clearRelations();
}

TEST(ElementRegistrationTest, SetProcessedMirrorsFlag)
{
    auto registration = newRegistration();
    registration->setProcessed(false);
    EXPECT_EQ(registration->getProcessStatus(), 0);
    EXPECT_EQ(registration->getFlags() & Element::HIDEABLE, 0);
    registration->setProcessed(true);
    EXPECT_EQ(registration->getProcessStatus(), 2);
    EXPECT_NE(registration->getFlags() & Element::HIDEABLE, 0);
}

TEST(ElementRegistrationTest, ConstructorTakesEverySettingWithItsFallback)
{
    auto config = ConfigFileHandler::getInstance();
    ElementRegistration registration;
    // Values of the configuration's own table.
    EXPECT_EQ(registration.getC2CPointsPerScan(), config->getLong("RegisterC2CPointsPerScan", -1));
    EXPECT_EQ(registration.getFeatureMapping(), config->getLong("RegisterFeatureMapping", -1));
    EXPECT_DOUBLE_EQ(registration.getLevelingAngle(),
                     qDegreesToRadians(config->getDouble("RegisterAutoAssignLevelingDegree", -1)));
    // Keys the table leaves to their reader: the constructor writes the fallback.
    EXPECT_EQ(config->getDouble("RegisterHuber", -1), 5.0);
    EXPECT_EQ(config->getDouble("RegisterInclinometerStd", -1), 0.02);

    struct Setting {
        const char *key;
        double value;
        std::function<double()> read;
        bool isLong = false;
    } settings[] = {
        {"RegisterC2CPointsPerScan", 1234, [&] { return ElementRegistration().getC2CPointsPerScan(); }, true},
        {"RegisterFeatureMapping", 7, [&] { return ElementRegistration().getFeatureMapping(); }, true},
        {"RegisterAutoAssignDistanceFactor", 3.5, [&] { return ElementRegistration().getSearchFactor(); }},
        {"RegisterAutoAssignLevelingDegree", 45, [&] { return qRadiansToDegrees(ElementRegistration().getLevelingAngle()); }},
        {"RegisterAutoAssignWeakAngleDegree", 0, [&] { return qRadiansToDegrees(ElementRegistration().getWeakAngle()); }},
        {"RegisterAutoAssignBreakNumber", 9, [&] { return ElementRegistration().getBreakNumber(); }, true},
        {"RegisterC2CScanOverlap", 12.5, [&] { return ElementRegistration().getC2CScanOverlap(); }},
        {"RegisterGeodeticStd", 0.004, [&] { return ElementRegistration().getGeodeticStd(); }},
        {"RegisterTargetStd", 0.005, [&] { return ElementRegistration().getTargetStd(); }},
        {"RegisterSphereStd", 0.006, [&] { return ElementRegistration().getSphereStd(); }},
        {"RegisterPointStd", 0.007, [&] { return ElementRegistration().getPointStd(); }},
        {"RegisterInclinometerStd", 0.5, [&] { return qRadiansToDegrees(ElementRegistration().getInclinometerStd()); }},
        {"RegisterSigma0Factor", 2.5, [&] { return ElementRegistration().getSigma0Factor(); }},
        {"RegisterHuber", 1.5, [&] { return ElementRegistration().getHuber(); }},
    };
    for (const auto &s : settings) {
        const bool isLong = s.isLong;
        const double old = isLong ? double(config->getLong(s.key, 0)) : config->getDouble(s.key, 0);
        if (isLong) {
            config->setLong(s.key, qint64(s.value));
        } else {
            config->setDouble(s.key, s.value);
        }
        EXPECT_NEAR(s.read(), s.value, 1e-12) << s.key;
        if (isLong) {
            config->setLong(s.key, qint64(old));
        } else {
            config->setDouble(s.key, old);
        }
    }

    // Fields no setting steers start with their own values.
    EXPECT_EQ(registration.getIterations(), 10);
    EXPECT_EQ(registration.getConnectionStrategy(), 1);
    EXPECT_EQ(registration.getPointMinDist(), 1.0);
    EXPECT_EQ(registration.getPointMaxDist(), 100.0);
    EXPECT_FALSE(registration.isIncremental());
    EXPECT_FALSE(registration.isUseInclinometer());
    EXPECT_FALSE(registration.isVarianceComponents());
    EXPECT_FALSE(registration.isReweightDist());
    // The adjustment result starts empty.
    EXPECT_EQ(registration.getResultCount(), 10);
    EXPECT_TRUE(registration.getParameters().empty());
    EXPECT_TRUE(registration.getParameterCovariance().empty());
    EXPECT_EQ(registration.getVarianceFactor(), 0.0);
    EXPECT_TRUE(registration.VarianceComponents.isEmpty());
}

TEST(ElementRegistrationTest, XmlRoundTrip)
{
    const QString dir = kvtest::makeTempDir("registration");
    const QString indexPath = dir + "/Site_PointClouds/Site.zrdx";
    QDir().mkpath(dir + "/Site_PointClouds");

    auto written = newRegistration();
    written->setOutputFile(dir + "/Site_PointClouds/report.pdf");
    written->setLevelingAngle(qDegreesToRadians(12.3456789));
    written->setWeakAngle(0.0);
    QDomDocument document;
    const QDomElement node = written->toDomElement(document, indexPath);
    document.appendChild(node);

    EXPECT_EQ(node.tagName(), "Registration");
    EXPECT_TRUE(node.attributes().isEmpty());
    const QDomElement process = node.firstChildElement();
    EXPECT_EQ(process.tagName(), "Process");
    EXPECT_EQ(process.attribute("status"), "done");
    EXPECT_EQ(process.attribute("leveling"), "12.3456789");
    EXPECT_EQ(process.attribute("weak"), "0");
    EXPECT_EQ(process.firstChildElement("FilePath").text(), "report.pdf");
    EXPECT_TRUE(process.nextSiblingElement().isNull());

    // Read back by a registration whose state differs everywhere.
    auto read = newRegistration();
    read->setProcessed(false);
    read->setLevelingAngle(1.0);
    read->setWeakAngle(1.0);
    QDomDocument reparsed;
    ASSERT_TRUE(read->fromDomElement(reparsed, parse(reparsed, document.toString()), indexPath));
    EXPECT_EQ(read->getProcessStatus(), 2);
    EXPECT_NE(read->getFlags() & Element::HIDEABLE, 0);
    EXPECT_EQ(read->getOutputFile(), dir + "/Site_PointClouds/report.pdf");
    EXPECT_NEAR(read->getLevelingAngle(), qDegreesToRadians(12.3456789), 1e-15);
    EXPECT_EQ(read->getWeakAngle(), 0.0); // 0: weak configurations allowed

    // Not processed: "none", and reading clears the flag.
    written->setProcessed(false);
    QDomDocument second;
    second.appendChild(written->toDomElement(second, indexPath));
    EXPECT_EQ(second.documentElement().firstChildElement("Process").attribute("status"), "none");
    ASSERT_TRUE(read->fromDomElement(second, second.documentElement(), indexPath));
    EXPECT_EQ(read->getProcessStatus(), 0);
    EXPECT_EQ(read->getFlags() & Element::HIDEABLE, 0);
}

TEST(ElementRegistrationTest, ReadingProcessStatesAndAngles)
{
    struct Case {
        const char *process;
        int status;
        double leveling, weak; // degrees
    } cases[] = {
        {R"(<Process status="extern"/>)", 2, 10, 10}, // missing angles: 10 degrees
        {R"(<Process status="EXTERN" leveling="0" weak="5"/>)", 2, 0, 5},
        {R"(<Process status="Done" leveling="20.5"/>)", 2, 20.5, 10},
        {R"(<Process status="failed" leveling="x" weak=""/>)", 0, 10, 10}, // unreadable: 10 degrees
        {R"(<Process/>)", 0, 10, 10},
    };
    for (const auto &c : cases) {
        auto registration = newRegistration();
        QDomDocument document;
        const QDomElement node = parse(document, QString("<Registration>%1</Registration>").arg(c.process));
        ASSERT_TRUE(registration->fromDomElement(document, node, QString())) << c.process;
        EXPECT_EQ(registration->getProcessStatus(), c.status) << c.process;
        EXPECT_EQ((registration->getFlags() & Element::HIDEABLE) != 0, c.status == 2) << c.process;
        EXPECT_NEAR(registration->getLevelingAngle(), qDegreesToRadians(c.leveling), 1e-15) << c.process;
        EXPECT_NEAR(registration->getWeakAngle(), qDegreesToRadians(c.weak), 1e-15) << c.process;
    }
}

TEST(ElementRegistrationTest, WithoutProcessNothingIsRead)
{
    auto registration = newRegistration();
    registration->setLevelingAngle(0.25);
    registration->setWeakAngle(0.5);
    registration->setOutputFile("/keep/report.pdf");
    QDomDocument document;
    const QDomElement node = parse(document, R"(<Registration><process status="none" leveling="1"/>
        <Correspondences><PointCorrespondence id1="1" id2="2"/></Correspondences></Registration>)");
    EXPECT_FALSE(registration->fromDomElement(document, node, QString()));
    EXPECT_EQ(registration->getProcessStatus(), 2);
    EXPECT_NE(registration->getFlags() & Element::HIDEABLE, 0);
    EXPECT_EQ(registration->getLevelingAngle(), 0.25);
    EXPECT_EQ(registration->getWeakAngle(), 0.5);
    EXPECT_EQ(registration->getOutputFile(), "/keep/report.pdf");
    EXPECT_TRUE(registration->getUnresolvedCorrespondences().isEmpty());
}

TEST(ElementRegistrationTest, CorrespondenceIdsInDocumentOrder)
{
    QDomDocument document;
    const QDomElement node = parse(document, R"(<Registration><Process status="done"/>
        <Correspondences><PointCorrespondence id1="4" id2="7"/><Other><PointCorrespondence id1="5"/></Other></Correspondences>
        <Group><Correspondences><PointCorrespondence id2="x" id1=" 9 "/>
        <Correspondences><PointCorrespondence id1="6" id2="6"/></Correspondences></Correspondences></Group>
        <PointCorrespondence id1="100" id2="200"/></Registration>)");
    // Nested groups give each pair once; a pair outside every group is no pair.
    const QList<QPair<int, int>> expected{{4, 7}, {5, -1}, {9, -1}, {6, 6}};
    EXPECT_EQ(ElementRegistration::readCorrespondenceIds(node), expected);

    // Until point features can be identified the pairs are kept and saved
    // back in the form they were read in; nothing is dropped.
    auto registration = newRegistration();
    kvtest::LogCapture log;
    ASSERT_TRUE(registration->fromDomElement(document, node, QString()));
    EXPECT_EQ(registration->getUnresolvedCorrespondences(), expected);
    EXPECT_TRUE(registration->getChildList().isEmpty());
    QDomDocument saved;
    saved.appendChild(registration->toDomElement(saved, QString()));
    EXPECT_EQ(ElementRegistration::readCorrespondenceIds(saved.documentElement()), expected);
    auto again = newRegistration();
    ASSERT_TRUE(again->fromDomElement(saved, saved.documentElement(), QString()));
    EXPECT_EQ(again->getUnresolvedCorrespondences(), expected);
}

TEST(ElementRegistrationTest, MatchFeaturePairsScansTheFeaturesInOrder)
{
    auto scan = scanWithId(1);
    auto f3 = featureIn(scan, 3);
    auto f5 = featureIn(scan, 5);
    auto f3b = featureIn(scan, 3); // a second feature with id 3 is never chosen
    const auto pairs = ElementRegistration::matchFeaturePairs({{3, 5}, {5, 3}, {3, 3}, {3, 8}, {-1, 5}},
                                                              scan->getChildren(Element::TYPE_ABSTRACT), idOfName);
    const QList<ElementRegistration::FeaturePair> expected{{f3, f5}, {f5, f3}, {f3, f3}};
    EXPECT_EQ(pairs, expected);
    release(scan);
}

TEST(ElementRegistrationTest, GroupFeaturePairsPerScanPair)
{
    auto root = std::make_shared<Element>();
    auto s1 = scanWithId(1), s2 = scanWithId(2), s3 = scanWithId(3);
    for (const auto &s : {s1, s2, s3}) {
        root->addChild(s);
    }
    QList<std::shared_ptr<Element>> a, b, c;
    for (int i = 0; i < 6; ++i) {
        a << featureIn(s1, 10 + i);
        b << featureIn(s2, 20 + i);
        c << featureIn(s3, 30 + i);
    }

    // Five pairs between the same two scans, in both orders: one enabled
    // group; the target (lower id) scan of the last pair becomes the
    // reference while the pair keeps its feature order.
    QList<ElementRegistration::FeaturePair> five{{a[0], b[0]}, {b[1], a[1]}, {a[2], b[2]}, {a[3], b[3]}, {b[4], a[4]}};
    auto groups = ElementRegistration::groupFeaturePairs(five);
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].referenceScan, s1);
    EXPECT_EQ(groups[0].targetScan, s2);
    EXPECT_TRUE(groups[0].enabled);
    const QList<ElementRegistration::FeaturePair> fromTheEnd{five[4], five[3], five[2], five[1], five[0]};
    EXPECT_EQ(groups[0].pairs, fromTheEnd);

    // Three pairs: a disabled group.
    groups = ElementRegistration::groupFeaturePairs(five.mid(0, 3));
    ASSERT_EQ(groups.size(), 1);
    EXPECT_FALSE(groups[0].enabled);

    // Pairs between three scans: one group per scan pair, each started from
    // the last pair still in the list.
    QList<ElementRegistration::FeaturePair> mixed{{a[0], b[0]}, {c[0], a[1]}, {b[1], c[1]}, {a[2], b[2]},
                                                 {a[3], c[2]}, {b[3], a[3]}, {b[4], a[4]}, {a[5], b[5]}};
    groups = ElementRegistration::groupFeaturePairs(mixed);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].referenceScan, s1);
    EXPECT_EQ(groups[0].targetScan, s2);
    EXPECT_EQ(groups[0].pairs.size(), 5);
    EXPECT_TRUE(groups[0].enabled);
    EXPECT_EQ(groups[1].referenceScan, s1);
    EXPECT_EQ(groups[1].targetScan, s3);
    EXPECT_EQ(groups[1].pairs, (QList<ElementRegistration::FeaturePair>{mixed[4], mixed[1]}));
    EXPECT_FALSE(groups[1].enabled);
    EXPECT_EQ(groups[2].referenceScan, s2);
    EXPECT_EQ(groups[2].targetScan, s3);
    EXPECT_EQ(groups[2].pairs, (QList<ElementRegistration::FeaturePair>{mixed[2]}));

    // A feature one level below its scan still belongs to it; a pair with a
    // feature outside every scan is dropped.
    auto holder = std::make_shared<Element>();
    s3->addChild(holder);
    auto nested = featureIn(holder, 40);
    auto loose = std::make_shared<Element>();
    groups = ElementRegistration::groupFeaturePairs({{nested, b[0]}, {a[0], loose}});
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].referenceScan, s2);
    EXPECT_EQ(groups[0].targetScan, s3);
    EXPECT_EQ(groups[0].pairs, (QList<ElementRegistration::FeaturePair>{{nested, b[0]}}));

    EXPECT_TRUE(ElementRegistration::groupFeaturePairs({}).isEmpty());
    release(root);
}

TEST(ElementRegistrationTest, CorrespondencesResolveAgainstPointFeatures)
{
    auto registration = newRegistration();
    auto s1 = scanWithId(1), s2 = scanWithId(2);
    auto group = registration->assignScanToGroup(QStringLiteral("Base"), s1);
    registration->assignScanToGroup(QStringLiteral("Base"), s2);
    auto point = [](const std::shared_ptr<Element> &scan, int id) {
        auto feature =
            std::dynamic_pointer_cast<ElementPointFeature>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_POINT));
        feature->setID(id);
        scan->addChild(feature);
        return feature;
    };
    point(s1, 11);
    point(s2, 21);
    point(s1, 12);
    // A target with a matching id is no point feature.
    auto target = std::dynamic_pointer_cast<ElementFeature>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_TARGET));
    target->setID(13);
    s1->addChild(target);

    QDomDocument document;
    const QDomElement node = parse(document, R"(<Registration><Process status="done"/><Correspondences>
        <PointCorrespondence id1="11" id2="21"/><PointCorrespondence id1="13" id2="21"/>
        <PointCorrespondence id1="12" id2="22"/></Correspondences></Registration>)");
    ASSERT_TRUE(registration->fromDomElement(document, node, QString()));
    // 11-21 resolve; 13 is a target and 22 is not loaded yet: kept as ids.
    EXPECT_EQ(registration->getUnresolvedCorrespondences(), (QList<QPair<int, int>>{{13, 21}, {12, 22}}));

    // The scan's feature arrives later (the project reads scans after the
    // registration): resolving again takes it.
    point(s2, 22);
    EXPECT_EQ(registration->resolveCorrespondences(), 1);
    EXPECT_EQ(registration->getUnresolvedCorrespondences(), (QList<QPair<int, int>>{{13, 21}}));

    // Both resolved pairs join one group of the scan pair (started from the
    // last pair). Saving writes every pair, resolved ones by their features'
    // ids, the unresolved one as read.
    ASSERT_EQ(registration->getChildren(qvdefs::TYPE_GHM_CORRESRELATIVE12).size(), 1);
    QDomDocument saved;
    saved.appendChild(registration->toDomElement(saved, QString()));
    EXPECT_EQ(ElementRegistration::readCorrespondenceIds(saved.documentElement()),
              (QList<QPair<int, int>>{{11, 21}, {12, 22}, {13, 21}}));
    (void)group;
    release(registration);
}

TEST(ElementRegistrationTest, CorrespondenceGroupsFromTheXmlForm)
{
    // Three scans; point features numbered 100 * scan + n.
    auto registration = newRegistration();
    for (int id = 1; id <= 3; ++id) {
        auto scan = scanWithId(id);
        registration->assignScanToGroup(QStringLiteral("Base"), scan);
        for (int n = 0; n < 6; ++n) {
            auto feature =
                std::dynamic_pointer_cast<ElementPointFeature>(ElementFactory::getInstance()->createElement(1034));
            feature->setID(100 * id + n);
            scan->addChild(feature);
        }
    }
    const auto xml = [](const QList<QPair<int, int>> &pairs) {
        QString text = R"(<Registration><Process status="done"/><Correspondences>)";
        for (const auto &p : pairs) {
            text += QStringLiteral(R"(<PointCorrespondence id1="%1" id2="%2"/>)").arg(p.first).arg(p.second);
        }
        return text + "</Correspondences></Registration>";
    };
    const auto groupsOf = [](const std::shared_ptr<ElementRegistration> &r) {
        QList<std::shared_ptr<ElementGHMCorresRelative12>> out;
        for (const auto &child : r->getChildren(qvdefs::TYPE_GHM_CORRESRELATIVE12)) {
            out.append(std::dynamic_pointer_cast<ElementGHMCorresRelative12>(child));
        }
        return out;
    };
    const struct {
        const char *what;
        QList<QPair<int, int>> pairs;
        QList<int> groupSizes;
        QList<bool> enabled;
    } cases[] = {
        {"five between two scans", {{100, 200}, {201, 101}, {102, 202}, {103, 203}, {104, 204}}, {5}, {true}},
        {"three between two scans", {{100, 200}, {101, 201}, {102, 202}}, {3}, {false}},
        {"three scans", {{100, 200}, {300, 101}, {201, 301}, {102, 202}}, {2, 1, 1}, {false, false, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto &g : groupsOf(registration)) {
            registration->removeChild(g);
        }
        QDomDocument document;
        ASSERT_TRUE(registration->fromDomElement(document, parse(document, xml(c.pairs)), QString()));
        const auto groups = groupsOf(registration);
        ASSERT_EQ(groups.size(), c.groupSizes.size());
        QList<QPair<int, int>> all;
        for (int i = 0; i < groups.size(); ++i) {
            ASSERT_TRUE(groups[i]);
            EXPECT_EQ(groups[i]->FeaturePairs.size(), c.groupSizes[i]);
            EXPECT_EQ(groups[i]->isEnabled(), c.enabled[i]);
            ASSERT_TRUE(groups[i]->ScanRef && groups[i]->ScanTar);
            EXPECT_LT(groups[i]->ScanRef->getScanID(), groups[i]->ScanTar->getScanID());
            for (const auto &p : groups[i]->FeaturePairs) {
                all.append({p.first->getID(), p.second->getID()});
            }
        }
        EXPECT_TRUE(registration->getUnresolvedCorrespondences().isEmpty());
        // Written and read back: the same groups, in the same order, with
        // the same pairs in the same order, scans and switches.
        QDomDocument saved;
        saved.appendChild(registration->toDomElement(saved, QString()));
        QList<QPair<int, int>> written = ElementRegistration::readCorrespondenceIds(saved.documentElement());
        for (const auto &g : groups) {
            registration->removeChild(g);
        }
        ASSERT_TRUE(registration->fromDomElement(saved, saved.documentElement(), QString()));
        const auto reread = groupsOf(registration);
        ASSERT_EQ(reread.size(), groups.size());
        for (int i = 0; i < groups.size(); ++i) {
            EXPECT_EQ(reread[i]->FeaturePairs, groups[i]->FeaturePairs) << "group " << i;
            EXPECT_EQ(reread[i]->ScanRef, groups[i]->ScanRef) << "group " << i;
            EXPECT_EQ(reread[i]->ScanTar, groups[i]->ScanTar) << "group " << i;
            EXPECT_EQ(reread[i]->isEnabled(), groups[i]->isEnabled()) << "group " << i;
        }
        std::sort(all.begin(), all.end());
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, all);
        QList<QPair<int, int>> read = c.pairs;
        std::sort(read.begin(), read.end());
        EXPECT_EQ(written, read);
    }
    release(registration);
}

TEST(ElementRegistrationTest, FindScanSearchesAllLevels)
{
    auto registration = newRegistration();
    auto s1 = scanWithId(1), s2 = scanWithId(2), deep = scanWithId(3), twin = scanWithId(3);
    registration->assignScanToGroup("A", s1);
    registration->assignScanToGroup("B", s2);
    // A scan nested one level lower is found, but a same-id scan nearer the
    // top wins (breadth first).
    s2->addChild(deep);
    registration->assignScanToGroup("C", twin);
    EXPECT_EQ(registration->findScan(1), s1);
    EXPECT_EQ(registration->findScan(2), s2);
    EXPECT_EQ(registration->findScan(3), twin);
    EXPECT_EQ(registration->findScan(4), nullptr);
    EXPECT_EQ(registration->findScan(-1), nullptr);
    release(registration);
}

TEST(ElementRegistrationTest, PrintWritesTheSettings)
{
    auto registration = newRegistration();
    registration->setC2CPointsPerScan(777);
    registration->setPointMinDist(2);
    registration->setPointMaxDist(50);
    registration->setReweightDist(true);
    kvtest::LogCapture log;
    registration->print(false);
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[0], "Element Type: " + registration->typeName());
    EXPECT_EQ(lines[1], "C2C Points : 777");
    EXPECT_TRUE(lines[2].startsWith("Max PosDist: "));
    EXPECT_EQ(lines[4], "Iterations : 10");
    EXPECT_EQ(lines[8], "Point Dist : 2 -> 50");
    EXPECT_EQ(lines[9], "ReweightDist: true");
}

} // namespace kvt_elements_ElementRegistrationTest
