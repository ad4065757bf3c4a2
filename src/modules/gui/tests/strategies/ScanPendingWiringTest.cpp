// Calls of the scan item and the scan tool into classes that later work
// builds. Each row fails the day its class (or operation) exists but the
// call is not wired: wire it, then mark the row wired.
#include "strategies/ScanStrategy.h"

#include "PendingWiring.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

QString declaringHeader(const QString &className)
{
    return kvtest::declaringHeader(
        kvtest::modulesRoot(), QRegularExpression(QStringLiteral(R"(\bclass\s+%1\s*(final\s*)?:)").arg(className)));
}

QString textOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Whether the header of the class declares the operation.
bool memberDeclared(const QString &className, const QString &member)
{
    const QString header = declaringHeader(className);
    return !header.isEmpty() && textOf(header).contains(QRegularExpression(QStringLiteral(R"(\b%1\s*\()").arg(member)));
}

} // namespace

TEST(ScanPendingWiringTest, ScanItemAndScanTool)
{
    // The scan must see classes that do exist.
    ASSERT_TRUE(memberDeclared(QStringLiteral("ProjectManager"), QStringLiteral("getMainWindow")));

    const kvtest::WiringRow rows[] = {
        {"PanoTask::updateZRDxEntry: the scan-index entry of a virtual scan dragged with the scan tool, rewritten "
         "on every move (ScanStrategy; until then the pose moves and the log says the entry was not rewritten)",
         "panorama processing (subsystem 12)",
         memberDeclared(QStringLiteral("PanoTask"), QStringLiteral("updateZRDxEntry")), ScanStrategy::scanIndexEntryWired},
    };
    kvtest::expectWired(rows);
}
