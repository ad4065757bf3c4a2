// Calls of the 2D viewer, the controller and the tool base into classes and
// operations that later work builds. Each row fails the day its class (or
// its operation in the named class) exists but is not wired here yet.
#include "PendingWiring.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

struct PendingRow {
    const char *className;
    const char *operation; // null: the class itself
    const char *use;
    const char *owner;
};

const PendingRow kPending[] = {
    {"ProjectManager", "selectionToClipboard", "MVCViewer2d: Ctrl+C", "project manager (subsystem 7)"},
};

// The text of the header declaring a class, or empty.
QString declaringHeader(const char *className)
{
    const QRegularExpression declaration(QStringLiteral(R"(\bclass\s+%1\s*(final\s*)?[:{])").arg(className));
    QString found;
    kvtest::forEachSourceHeader(kvtest::modulesRoot(), [&](const QString &, const QString &text) {
        if (declaration.match(text).hasMatch()) {
            found = text;
        }
        return found.isEmpty();
    });
    return found;
}

bool exists(const PendingRow &row)
{
    const QString header = declaringHeader(row.className);
    if (header.isEmpty()) {
        return false;
    }
    return !row.operation || header.contains(QRegularExpression(QStringLiteral(R"(\b%1\s*\()").arg(row.operation)));
}

} // namespace

TEST(Viewer2dPendingWiringTest, ClassesNotBuiltYet)
{
    // The scan must see classes that do exist.
    ASSERT_FALSE(declaringHeader("MVCViewer2d").isEmpty());
    ASSERT_TRUE(exists({"ProjectManager", "getMainWindow", "", ""}));
    for (const PendingRow &row : kPending) {
        EXPECT_FALSE(exists(row)) << row.className << (row.operation ? "::" : "") << (row.operation ? row.operation : "")
                                  << " now exists: wire it (" << row.use << ") and remove its pending row; owner: "
                                  << row.owner;
    }
}
