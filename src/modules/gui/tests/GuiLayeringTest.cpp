#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace kvt_GuiLayeringTest {

namespace {

QString sourceRoot()
{
    return QDir::cleanPath(kvtest::dataDir() + "/../../src");
}

// The files of one folder of the module's sources that include a header of
// another folder.
QStringList includersOf(const QString &folder, const QString &target)
{
    const QString src = sourceRoot();
    const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"%1/").arg(target),
                                     QRegularExpression::MultilineOption);
    QStringList files;
    QDirIterator it(src + "/" + folder, {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile f(file);
        if (f.open(QIODevice::ReadOnly) && include.match(QString::fromUtf8(f.readAll())).hasMatch()) {
            files << QDir(src).relativeFilePath(file);
        }
    }
    return files;
}

} // namespace

// The message service sits below the dialogs (the first-start dialog comes in
// through a function it declares); tools, jobs and pages reach the main window
// through its narrow interface, and tools start jobs through the job list's
// slot.
TEST(GuiLayeringTest, LowerFoldersDoNotIncludeUpperOnes)
{
    ASSERT_TRUE(QDir(sourceRoot() + "/messages").exists());
    const struct {
        const char *folder;
        const char *target;
    } cuts[] = {
        {"messages", "dialogs"},  {"strategies", "mainwindow"}, {"jobs", "mainwindow"},
        {"pages", "mainwindow"},  {"strategies", "jobs"},       {"controller", "strategies"},
        {"jobeditor", "pages"},   {"qt3d", "mainwindow"},       {"viewer2d", "mainwindow"},
        {"settings", "mainwindow"}, {"import", "mainwindow"},   {"dialogs", "pages"},
    };
    for (const auto &cut : cuts) {
        const QStringList files = includersOf(cut.folder, cut.target);
        EXPECT_TRUE(files.isEmpty()) << cut.folder << " includes " << cut.target << ": "
                                     << files.join(", ").toStdString();
    }
}

} // namespace kvt_GuiLayeringTest
