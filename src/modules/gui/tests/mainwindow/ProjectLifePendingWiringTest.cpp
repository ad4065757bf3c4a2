// Calls of the project opening, the new-project path and the import
// completion into classes that later work builds. Each row fails the day its
// class exists but the call is not wired yet: wire it, test it, remove the row.
#include "mainwindow/MainWindowQuarvind.h"

#include "PendingWiring.h"

#include <gtest/gtest.h>

namespace {

bool memberDeclared(const char *header, const char *member)
{
    const QString path = kvtest::declaringHeader(
        kvtest::modulesRoot(), QRegularExpression(QStringLiteral(R"(\b%1\s*\()").arg(QLatin1String(member))));
    return path.endsWith(QLatin1Char('/') + QLatin1String(header));
}

} // namespace

TEST(ProjectLifePendingWiringTest, CallsIntoLaterSubsystems)
{
    // The scan must see classes that do exist.
    ASSERT_TRUE(kvtest::classDeclared(QStringLiteral("MainWindowQuarvind")));
    ASSERT_TRUE(memberDeclared("ProjectManager.h", "requestNewModel"));

    const kvtest::WiringRow rows[] = {
        {"MVCImportView (dock 7): onOpenProjectFile and openNewEmptyProject call resetImportGUIValues; "
         "openQvpProject (unregistered) and onImportFinished (code 3) call onViewChange(2); openQvpProject with "
         "an empty registered index calls MVCModelBase::updateView on it with all elements",
         "scan import and project creation (subsystem 17)", kvtest::classDeclared(QStringLiteral("MVCImportView")),
         false},
    };
    kvtest::expectWired(rows);
}
