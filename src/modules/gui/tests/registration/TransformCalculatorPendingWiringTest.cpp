// Calls of the transform calculator into classes that later work builds.
// Each row fails the day its class or function exists but the calculator
// does not reach it yet: wire it, test it, remove the row.
#include "registration/TransformCalculator.h"

#include "PendingWiring.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

TEST(TransformCalculatorPendingWiringTest, CallsIntoLaterSubsystems)
{
    // The scan must see classes that do exist.
    ASSERT_TRUE(kvtest::classDeclared(QStringLiteral("TransformCalculator")));

    const bool writerDeclared = kvtest::anySourceHeaderMatches(
        kvtest::modulesRoot(), QRegularExpression(QStringLiteral(R"(\bwriteCoordinates\s*\()")));
    const kvtest::WiringRow rows[] = {
        {"qvdefs::writeCoordinates: \"Export Scan points\" asks through filechooser (\"Save Features\", "
         "documentation folder + \"/features\", filters xyz/txt/cor), writes the clicked table's rows as geodetic "
         "points with 5 decimals in metres, and shows message 219 when the writer fails",
         "export (text export)", writerDeclared, TransformCalculator::coordWriterWired()},
    };
    kvtest::expectWired(rows);
}
