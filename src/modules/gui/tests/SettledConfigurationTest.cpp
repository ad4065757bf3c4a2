// The test program's shared configuration between suites: the first suite
// changes settings, the next one (run after it in the same program) finds
// the defaults a fresh configuration has.
#include "TestEnv.h"
#include "config/ConfigFileHandler.h"

#include <gtest/gtest.h>

namespace kvt_SettledConfigurationTest {

TEST(SettledConfigurationA, ChangesSettings)
{
    auto config = ConfigFileHandler::getInstance();
    config->setDouble(QStringLiteral("TileResolution"), 0.5);
    config->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("Millimeter"));
    config->setQColor(QStringLiteral("Background3D"), QColor(1, 2, 3));
}

TEST(SettledConfigurationB, StartsFromTheDefaults)
{
    auto shared = ConfigFileHandler::getInstance();
    ConfigFileHandler fresh(kvtest::makeTempDir(QStringLiteral("config")) + QStringLiteral("/config.xml"));
    EXPECT_EQ(shared->getDouble(QStringLiteral("TileResolution"), -1.0),
              fresh.getDouble(QStringLiteral("TileResolution"), -2.0));
    EXPECT_EQ(shared->getQString(QStringLiteral("GlobalUnit"), QStringLiteral("?")),
              fresh.getQString(QStringLiteral("GlobalUnit"), QStringLiteral("!")));
    EXPECT_EQ(shared->getQColor(QStringLiteral("Background3D"), Qt::red),
              fresh.getQColor(QStringLiteral("Background3D"), Qt::green));
}

} // namespace kvt_SettledConfigurationTest
