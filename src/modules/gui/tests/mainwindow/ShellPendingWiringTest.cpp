// Calls of the shell (start window, main window, MDI area) into classes that
// later work builds. Each row fails the day its class exists but is not
// wired here yet: wire the call, then remove the row.
#include "PendingWiring.h"

#include <gtest/gtest.h>

#include <vector>

namespace kvt_mainwindow_ShellPendingWiringTest {

namespace {

struct PendingRow {
    const char *className;
    const char *use;
    const char *owner;
};

// The tables are empty while every call is wired; vectors, so that an
// empty table stays well-formed.

// The MDI area and the start window.
const std::vector<PendingRow> kAreaPending = {};

// The main window's construction, wiring and shortcuts.
const std::vector<PendingRow> kMainWindowPending = {};

// Whether any header below the modules declares the class, or for
// "Class::member" the member.
bool declared(const char *className)
{
    const QString name = QString::fromLatin1(className);
    const QRegularExpression declaration(
        name.contains(QLatin1String("::"))
            ? QStringLiteral(R"(\b%1\s*\()").arg(name.section(QLatin1String("::"), 1))
            : QStringLiteral(R"(\bclass\s+%1\s*(final\s*)?:)").arg(name));
    const QString header = name.section(QLatin1String("::"), 0, 0) + QStringLiteral(".h");
    const bool member = name.contains(QLatin1String("::"));
    bool found = false;
    kvtest::forEachSourceHeader(kvtest::modulesRoot(), [&](const QString &path, const QString &text) {
        found = (!member || path.endsWith(QLatin1Char('/') + header)) && declaration.match(text).hasMatch();
        return !found;
    });
    return found;
}

void expectPending(const std::vector<PendingRow> &rows)
{
    for (const PendingRow &row : rows) {
        EXPECT_FALSE(declared(row.className))
            << row.className << " now exists: wire it (" << row.use << ") and remove its pending row; owner: "
            << row.owner;
    }
}

} // namespace

TEST(ShellPendingWiringTest, MdiAreaAndStartWindow)
{
    // The scan must see classes that do exist.
    ASSERT_TRUE(declared("QCustomMdiArea"));
    expectPending(kAreaPending);
}

TEST(ShellPendingWiringTest, MainWindowAssembly)
{
    ASSERT_TRUE(declared("MainWindowQuarvind"));
    ASSERT_TRUE(declared("ProjectManager::requestNewModel"));
    expectPending(kMainWindowPending);
}

} // namespace kvt_mainwindow_ShellPendingWiringTest
