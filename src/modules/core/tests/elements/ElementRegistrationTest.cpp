#include "config/ConfigFileHandler.h"
#include "elements/ElementFactory.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementTransform.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<ElementRegistration> newRegistration()
{
    return std::dynamic_pointer_cast<ElementRegistration>(ElementFactory::getInstance()->createElement(1027));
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
