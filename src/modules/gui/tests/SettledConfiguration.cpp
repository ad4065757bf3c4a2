// Every test suite of this program starts from the configuration's
// defaults, as it does when it runs alone: settings an earlier suite
// changed in the one shared configuration would otherwise decide a later
// suite's results. Every test then starts as on a machine where the
// program has run before: the first-start dialog was shown and the weekly
// update check is off. Main windows start both with timers; a test that spins the event
// loop long enough would otherwise meet a modal dialog nobody answers. The
// start page's web panel is off too, so no page asks the network whether
// the service answers. The tests of these features switch them on
// themselves.
#include "config/ConfigFileHandler.h"

#include <gtest/gtest.h>

namespace kvt_SettledConfiguration {

namespace {

class SettledConfiguration : public ::testing::EmptyTestEventListener
{
    void OnTestSuiteStart(const ::testing::TestSuite &) override
    {
        ConfigFileHandler::getInstance()->standardValues(false);
    }
    void OnTestStart(const ::testing::TestInfo &) override
    {
        auto config = ConfigFileHandler::getInstance();
        config->setWaitFlag(16384, false);
        config->setBool(QStringLiteral("UpdateCheck"), false);
        config->setBool(QStringLiteral("ShowAds"), false);
    }
};

const bool kRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SettledConfiguration);
    return true;
}();

} // namespace

} // namespace kvt_SettledConfiguration
