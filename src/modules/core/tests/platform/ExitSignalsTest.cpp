#include "platform/ExitSignals.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace kvt_platform_ExitSignalsTest {

namespace {

// Handles events until condition holds; false after a minute.
template <typename Condition>
bool waitFor(Condition condition)
{
    const QDeadlineTimer deadline(60000);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents();
        QThread::yieldCurrentThread();
    }
    return true;
}

bool ignoredHere(int signal)
{
    struct sigaction action = {};
    return sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

} // namespace

// A logout sends SIGTERM and SIGHUP at once, `timeout` sends SIGTERM twice:
// the first starts the orderly end (one event), the later ones do not end
// the process while that end runs within its bound; the log names them.
TEST(ExitSignals, LaterStopSignalsDoNotCutTheOrderlyEndShort)
{
    const struct {
        int first;
        int second;
    } cases[] = {{SIGTERM, SIGHUP}, {SIGTERM, SIGTERM}, {SIGHUP, SIGINT}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
        if (ignoredHere(c.first) || ignoredHere(c.second)) {
            continue;
        }
        kvtest::LogCapture log;
        QList<int> received;
        {
            ExitSignals stops(nullptr, std::chrono::minutes(10));
            QObject::connect(&stops, &ExitSignals::received, [&](int signal) { received << signal; });
            ::kill(::getpid(), c.first);
            ::kill(::getpid(), c.second);
            ::kill(::getpid(), c.second);
            ASSERT_TRUE(waitFor([&] { return log.text().count(QStringLiteral("while ending")) == 2; }))
                << log.text().toStdString();
            ASSERT_TRUE(waitFor([&] { return !received.isEmpty(); }));
        }
        EXPECT_EQ(received, QList<int>{c.first});
        EXPECT_TRUE(log.contains(QStringLiteral("Signal %1 received: ending as Exit does").arg(c.first)));
        EXPECT_TRUE(log.contains(QStringLiteral("Signal %1 received while ending").arg(c.second)))
            << log.text().toStdString();
    }
}

// A later signal once the orderly end has run past the bound ends the
// process at once, by that signal, and says so first.
TEST(ExitSignals, ALaterSignalPastTheBoundEndsTheProcessAndSaysSo)
{
    if (ignoredHere(SIGTERM) || ignoredHere(SIGHUP)) {
        GTEST_SKIP() << "stop signals ignored";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            qInstallMessageHandler(nullptr);
            ExitSignals stops(nullptr, std::chrono::milliseconds(0));
            ::kill(::getpid(), SIGTERM);
            ::kill(::getpid(), SIGHUP);
            // The watcher ends the process; the alarm ends a wait that never ends.
            ::alarm(120);
            for (;;) {
                ::pause();
            }
        },
        ::testing::KilledBySignal(SIGHUP), "Signal 1 received .* the program ends at once");
}

} // namespace kvt_platform_ExitSignalsTest
