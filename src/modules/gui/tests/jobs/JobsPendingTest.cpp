#include "jobs/JobProcessHelper.h"

#include "PendingWiring.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace kvt_jobs_JobsPendingTest {

// The exports after a layout or unrolled-section job call the export
// functions once a header of the sources declares them; until then every
// export asked for fails. Searched in the sources, so a row also fails when
// the header lies where the job thread's include does not look.
TEST(JobsPendingTest, ExportWritersAfterSectionJobs)
{
    const QRegularExpression cad(QStringLiteral(R"(\bbool\s+writeKVO2TeighaDXFDWG\s*\()"));
    const kvtest::WiringRow rows[] = {
        {"qvdefs::writeKVO2TeighaDXFDWG: JobProcessHelper::processExports", "export (subsystem 18)",
         kvtest::anySourceHeaderMatches(kvtest::modulesRoot(), cad), JobProcessHelper::cadWriterWired()},
    };
    kvtest::expectWired(rows);
}

} // namespace kvt_jobs_JobsPendingTest
