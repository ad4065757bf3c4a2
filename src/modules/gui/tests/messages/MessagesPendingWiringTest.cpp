// Calls of the message service into classes that later work builds. Each
// row fails the day its class exists but is not wired here yet.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

namespace {

struct PendingRow {
    const char *className;
    const char *use;
    const char *owner;
};

const PendingRow kPending[] = {
    {"FirstInitDlg", "message code 16384 opens it modally while bit 16384 is set",
     "first-start dialog of the main window (subsystem 8, with the first-start work of subsystem 24)"},
};

// Whether any header below the modules declares the class.
bool declared(const char *className)
{
    const QRegularExpression declaration(QStringLiteral(R"(\bclass\s+%1\s*(final\s*)?:)").arg(className));
    QDirIterator it(QStringLiteral(KV_TEST_DATA_DIR "/../.."), {QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.fileName().contains(QLatin1String("/src/")) && file.open(QIODevice::ReadOnly)
            && declaration.match(QString::fromUtf8(file.readAll())).hasMatch()) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(MessagesPendingWiringTest, ClassesNotBuiltYet)
{
    // The scan must see classes that do exist.
    ASSERT_TRUE(declared("MessageDialog"));
    for (const PendingRow &row : kPending) {
        EXPECT_FALSE(declared(row.className))
            << row.className << " now exists: wire it (" << row.use << ") and remove its pending row; owner: "
            << row.owner;
    }
}
