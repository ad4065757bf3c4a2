// Calls of the job list into operations that other work brings. Each row
// fails the day its operation exists but the job list does not make the
// call yet.
#include "jobs/JobListWiring.h"

#include "elements/ElementFactory.h"

#include "PendingWiring.h"

#include <gtest/gtest.h>

namespace kvt_jobs_JobListPendingWiringTest {

namespace {

// Whether a source header named header declares the member function.
bool memberDeclared(const char *header, const char *member)
{
    // Word boundary, name, optional blanks and an opening parenthesis: "setOrigin" matches
    // "setOrigin(" but neither "resetOrigin(" nor "setOriginScan(". The name goes into the pattern
    // unescaped, so it has to be a plain identifier.
    const QRegularExpression declaration(QStringLiteral(R"(\b%1\s*\()").arg(QLatin1String(member)));
    // The slash makes the file name match as a whole: "/elements/ElementMerger.h" ends with
    // "/ElementMerger.h", while "/elements/MyElementMerger.h" does not.
    const QString suffix = QLatin1Char('/') + QLatin1String(header);
    bool found = false;
    kvtest::forEachSourceHeader(kvtest::modulesRoot(), [&](const QString &path, const QString &text) {
        // The result is overwritten for each header visited, so the scan has to end at the first
        // match. Returning false asks for that; going on would let the next header set it back to
        // false.
        found = path.endsWith(suffix) && declaration.match(text).hasMatch();
        return !found;
    });
    return found;
}

} // namespace

TEST(JobListPendingWiringTest, PendingWirings)
{
    // The scan must see what does exist.
    ASSERT_TRUE(memberDeclared("ProjectManager.h", "initElement"));
    // Without these two checks a wrong root folder would make the member lookups below come out as
    // "not declared", and rows would look merely pending. They are assertions, so the table is not
    // judged after a blind scan.
    ASSERT_TRUE(memberDeclared("StatisticsHandler.h", "getInstance"));

    const joblistwiring::Flags wired = joblistwiring::flags();
    // A row holds the call, the work it waits for, whether the operation is declared, and whether
    // the job list makes the call. The reference point counts as declared if either of two headers
    // has it, and the last row looks for a class instead of a member.
    const kvtest::WiringRow rows[] = {
        {"ProjectManager::setOrigin: registration preparation with one scan, or no origin yet",
         "scans and registration (issue of the project manager's scan operations)",
         memberDeclared("ProjectManager.h", "setOrigin"), wired.setOrigin},
        {"ProjectManager::getOriginScan: registration preparation",
         "scans and registration (issue of the project manager's scan operations)",
         memberDeclared("ProjectManager.h", "getOriginScan"), wired.getOriginScan},
        {"ProjectManager::addNecessaryFeatureFind: registration preparation starts the missing feature finding",
         "scans and registration (issue of the project manager's scan operations)",
         memberDeclared("ProjectManager.h", "addNecessaryFeatureFind"), wired.addNecessaryFeatureFind},
        {"ProjectManager::refreshScanColors: after a registration and a prepared registration",
         "scans and registration (issue of the project manager's scan operations)",
         memberDeclared("ProjectManager.h", "refreshScanColors"), wired.refreshScanColors},
        {"ProjectManager::splitMerger: a merger job that failed", "scans and registration; merger elements (11)",
         memberDeclared("ProjectManager.h", "splitMerger"), wired.splitMerger},
        {"StatisticsHandler::addToQueue: a finished job under /Statistics/Elements", "usage statistics (24)",
         memberDeclared("StatisticsHandler.h", "addToQueue"), wired.statistics},
        {"ElementAreaAdapter::setReferencePoint: the automatic merger's reference corner", "sheet products (11)",
         memberDeclared("ElementAreaAdapter.h", "setReferencePoint") ||
             memberDeclared("ElementMerger.h", "setReferencePoint"),
         wired.referencePoint},
        {"ConstellationTask::getRegistrationScans: the scans of a prepared registration (code 0)",
         "registration processing (15)", kvtest::classDeclared(QStringLiteral("ConstellationTask")),
         wired.registrationScans},
    };
    kvtest::expectWired(rows);
}

} // namespace kvt_jobs_JobListPendingWiringTest
