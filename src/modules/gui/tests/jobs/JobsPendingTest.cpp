#include "jobs/JobProcessHelper.h"

#include "PendingWiring.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

// Job kinds whose handler needs a class not built yet; the job thread
// refuses them with a log line. A row fails once its class exists while the
// handler still refuses.
namespace {

#if __has_include("export/DxfWriter.h")
constexpr bool kDxfWriter = true;
#else
constexpr bool kDxfWriter = false;
#endif

} // namespace

TEST(JobsPendingTest, HandlersWaitingForTheirClasses)
{
    struct Row {
        const char *what;
        const char *owner;
        bool classExists;
    };
    const Row rows[] = {
        {"1041 vectorizer text writers: processVectorizerExportJob", "export (subsystem 18)", kDxfWriter},
    };
    for (const auto &row : rows) {
        EXPECT_FALSE(row.classExists) << row.what << " exists but the job thread does not run it (owner: "
                                      << row.owner << ")";
    }
}

// The exports after a layout or unrolled-section job call the export
// functions once a header of the sources declares them; until then every
// export asked for fails. Searched in the sources, so a row also fails when
// the header lies where the job thread's include does not look.
TEST(JobsPendingTest, ExportWritersAfterSectionJobs)
{
    const QRegularExpression cad(QStringLiteral(R"(\bbool\s+writeKVO2TeighaDXFDWG\s*\()"));
    const QRegularExpression others(QStringLiteral(R"(\bbool\s+writeKVO2(Assimp|KMZ|WorldFiles)\s*\()"));
    const kvtest::WiringRow rows[] = {
        {"qvdefs::writeKVO2TeighaDXFDWG: JobProcessHelper::processExports", "export (subsystem 18)",
         kvtest::anySourceHeaderMatches(kvtest::modulesRoot(), cad), JobProcessHelper::cadWriterWired()},
        {"qvdefs::writeKVO2Assimp / writeKVO2KMZ / writeKVO2WorldFiles: JobProcessHelper::processExports",
         "layout exports (subsystem 18)", kvtest::anySourceHeaderMatches(kvtest::modulesRoot(), others),
         JobProcessHelper::exportWritersWired()},
    };
    kvtest::expectWired(rows);
}

// After the registration report the job writes the registration as text once
// a header of the sources declares the text writer.
TEST(JobsPendingTest, RegistrationTextAfterTheReport)
{
    const QRegularExpression declaration(QStringLiteral(R"(\bbool\s+writeRegistrationTXT\s*\()"));
    const kvtest::WiringRow rows[] = {
        {"qvdefs::writeRegistrationTXT: JobProcessHelper::processRegistration after the report",
         "export (subsystem 18)", kvtest::anySourceHeaderMatches(kvtest::modulesRoot(), declaration),
         JobProcessHelper::registrationTextWired()},
    };
    kvtest::expectWired(rows);
}
