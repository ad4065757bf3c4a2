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

// The source file beside the header of the class.
QString sourceOf(const QString &className)
{
    QString header = declaringHeader(className);
    return header.isEmpty() ? QString() : textOf(header.left(header.size() - 2) + QStringLiteral(".cpp"));
}

} // namespace

TEST(ScanPendingWiringTest, ScanItemAndScanTool)
{
    // The scan must see classes that do exist.
    ASSERT_TRUE(memberDeclared(QStringLiteral("ProjectManager"), QStringLiteral("getMainWindow")));
    ASSERT_FALSE(sourceOf(QStringLiteral("MainWindowQuarvind")).isEmpty());

    const kvtest::WiringRow rows[] = {
        {"PanoTask::updateZRDxEntry: the scan-index entry of a virtual scan dragged with the scan tool, rewritten "
         "on every move (ScanStrategy; until then the pose moves and the log says the entry was not rewritten)",
         "panorama processing (subsystem 12)",
         memberDeclared(QStringLiteral("PanoTask"), QStringLiteral("updateZRDxEntry")), ScanStrategy::scanIndexEntryWired},
        {"ProjectManager::onSavePanorama: the scan tool's \"Save panorama\"", "project manager (subsystem 7)",
         memberDeclared(QStringLiteral("ProjectManager"), QStringLiteral("onSavePanorama")),
         ScanStrategy::savePanoramaWired},
        {"MVCPanoViewer2d::createViewItem: markers of the nearby scans in a panorama (QGScanItem::setDisplayMode(1))",
         "panorama viewer (subsystem 9)", !declaringHeader(QStringLiteral("MVCPanoViewer2d")).isEmpty(),
         sourceOf(QStringLiteral("MVCPanoViewer2d")).contains(QLatin1String("setDisplayMode("))},
        // The scan tool opens a panorama through the main window; the window
        // that holds the panorama viewer is the main window's view-window
        // work, still a stub there.
        {"MainWindowQuarvind::openSinglePanoView: the panorama viewer window of the scan the scan tool picked",
         "main window view windows (subsystem 8)",
         !sourceOf(QStringLiteral("MainWindowQuarvind"))
              .contains(QLatin1String("notAvailable(\"MainWindowQuarvind::openSinglePanoView\")")),
         sourceOf(QStringLiteral("ScanStrategy")).contains(QLatin1String("openSinglePanoView("))},
    };
    kvtest::expectWired(rows);
}
