// The steps that hold the project's views: the requests that come while one
// runs wait for its end and run in the order they came, from the event loop.
#include "mvc/ViewStep.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <QTest>

#include <memory>

namespace kvt_mvc_ViewStepTest {

inline namespace local {

// Runs the event loop until no request waits (5 s at most).
bool settled()
{
    return QTest::qWaitFor([] { return ViewStep::waiting().isEmpty(); }, 5000);
}

} // namespace

TEST(ViewStepTest, RequestsWaitForTheOutermostStepAndRunInTheirOrder)
{
    QObject context;
    QStringList ran;
    const kvtest::LogCapture log;
    {
        const ViewStep outer;
        {
            const ViewStep inner;
            EXPECT_FALSE(ViewStep::runOrWait(&context, QStringLiteral("close"), [&] { ran << "close"; }));
        }
        // The inner step's end is no end of the step in progress.
        QCoreApplication::processEvents();
        EXPECT_TRUE(ran.isEmpty());
        ViewStep::later(&context, QStringLiteral("open"), [&] { ran << "open"; });
        EXPECT_TRUE(ViewStep::busy());
    }
    // Not at the step's end, but from the event loop.
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(ViewStep::waiting(), QStringList({"close", "open"}));
    // A request that comes now waits behind those before it.
    EXPECT_FALSE(ViewStep::runOrWait(&context, QStringLiteral("3D view"), [&] { ran << "3D view"; }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(ran, QStringList({"close", "open", "3D view"}));
    EXPECT_TRUE(log.contains(QStringLiteral("ViewStep: waits for the step in progress: close")));
    EXPECT_TRUE(log.contains(QStringLiteral("ViewStep: runs now: open")));
    // Nothing busy: at once.
    EXPECT_FALSE(ViewStep::busy());
    EXPECT_TRUE(ViewStep::runOrWait(&context, QStringLiteral("now"), [&] { ran << "now"; }));
    EXPECT_EQ(ran.last(), QStringLiteral("now"));
}

// A request whose turn has come runs its own steps and requests at once;
// one that opens a step and asks for more from within waits for that step.
TEST(ViewStepTest, ARequestWithItsTurnDoesNotWaitForThoseBehindIt)
{
    QObject context;
    QStringList ran;
    {
        const ViewStep step;
        ViewStep::later(&context, QStringLiteral("first"), [&] {
            ran << "first";
            EXPECT_FALSE(ViewStep::busy());
            EXPECT_TRUE(ViewStep::runOrWait(&context, QStringLiteral("inside"), [&] { ran << "inside"; }));
            const ViewStep own;
            EXPECT_FALSE(ViewStep::runOrWait(&context, QStringLiteral("later"), [&] { ran << "later"; }));
        });
        ViewStep::later(&context, QStringLiteral("second"), [&] { ran << "second"; });
    }
    ASSERT_TRUE(settled());
    EXPECT_EQ(ran, QStringList({"first", "inside", "second", "later"}));
}

TEST(ViewStepTest, ARequestWhoseContextIsGoneIsDropped)
{
    auto gone = std::make_unique<QObject>();
    QObject kept;
    QStringList ran;
    const kvtest::LogCapture log;
    {
        const ViewStep step;
        ViewStep::later(gone.get(), QStringLiteral("close the view"), [&] { ran << "gone"; });
        ViewStep::later(&kept, QStringLiteral("kept"), [&] { ran << "kept"; });
    }
    gone.reset();
    ASSERT_TRUE(settled());
    EXPECT_EQ(ran, QStringList({"kept"}));
    EXPECT_TRUE(log.contains(QStringLiteral("ViewStep: dropped, its window is gone: close the view")));
}

// The job reports wait for a step as the user's requests do, but a request
// of the user that comes after them does not wait for them.
TEST(ViewStepTest, TheProgramsOwnRequestsHoldNoRequestOfTheUser)
{
    QObject context;
    QStringList ran;
    {
        const ViewStep step;
        ViewStep::later(&context, QStringLiteral("reports"), [&] { ran << "reports"; }, ViewStep::ProgramRequest);
    }
    EXPECT_FALSE(ViewStep::busy());
    EXPECT_TRUE(ViewStep::runOrWait(&context, QStringLiteral("open"), [&] { ran << "open"; }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(ran, QStringList({"open", "reports"}));
}

TEST(ViewStepTest, TheEndOfTheProgramDropsWhatWaits)
{
    QObject context;
    bool ran = false;
    const kvtest::LogCapture log;
    {
        const ViewStep step;
        ViewStep::later(&context, QStringLiteral("open the project"), [&] { ran = true; });
        ViewStep::dropWaiting();
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(ViewStep::waiting().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("ViewStep: dropped, the program ends: open the project")));
}

} // namespace kvt_mvc_ViewStepTest
