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
        {"CoordFileImportDialog::importCoordFile: \"Add file\" asks for a coordinate file (empty name, at most 500 "
         "points) and fills the reference table with the X, Y, Z of its 4x1 points and their names",
         "scan import and project creation (coordinate import)",
         kvtest::classDeclared(QStringLiteral("CoordFileImportDialog")), TransformCalculator::coordImportWired()},
        {"qvdefs::writeCoordinates: \"Export Scan points\" asks through filechooser (\"Save Features\", "
         "documentation folder + \"/features\", filters xyz/txt/cor), writes the clicked table's rows as geodetic "
         "points with 5 decimals in metres, and shows message 219 when the writer fails",
         "export (text export)", writerDeclared, TransformCalculator::coordWriterWired()},
    };
    kvtest::expectWired(rows);
}
