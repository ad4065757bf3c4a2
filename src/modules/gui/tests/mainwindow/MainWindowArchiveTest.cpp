#include "mainwindow/MainWindowQuarvind.h"

#include "../messages/MessageTestSupport.h"
#include "ProjectFixture.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "config/ConfigFileHandler.h"
#include "mainwindow/ProjectArchive.h"
#include "project/TaskTable.h"
#include "task/BaseProcessTask.h"

#include "LogCapture.h"
#include "TestEnv.h"
#include "FileFaults.h"
#include "TreeListing.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDirIterator>
#include <QTest>
#include <QFileDialog>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <atomic>

namespace kvt_mainwindow_MainWindowArchiveTest {

inline namespace local {

std::shared_ptr<ProjectManager> manager()
{
    return ProjectManager::getInstance();
}

// Answers the archive's windows: the save dialog with a file, message boxes
// with a given button; records the message texts.
class ArchiveAnswers
{
public:
    explicit ArchiveAnswers(QString archive, QMessageBox::StandardButton button = QMessageBox::No)
        : archive(std::move(archive))
        , button(button)
        , answering([this](QDialog &d) { answer(d); })
    {
    }
    QStringList texts;

private:
    void answer(QDialog &dialog)
    {
        if (auto *files = qobject_cast<QFileDialog *>(&dialog)) {
            files->selectFile(archive);
            QMetaObject::invokeMethod(files, "accept");
            return;
        }
        auto *box = qobject_cast<QMessageBox *>(&dialog);
        ASSERT_TRUE(box);
        texts << box->text();
        if (QAbstractButton *b = box->button(button)) {
            b->click();
        } else {
            box->accept();
        }
    }

    QString archive;
    QMessageBox::StandardButton button;
    kvtest::Answering answering;
};

// Every entry below the paths, relative to base, folders with a trailing
// "/" (the form zip listings use).
QStringList listing(const QString &base, const QStringList &paths)
{
    QStringList out;
    for (const QString &path : paths) {
        const QFileInfo info(base + "/" + path);
        out << (info.isDir() ? path + "/" : path);
        if (!info.isDir()) {
            continue;
        }
        QDirIterator it(info.filePath(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString entry = it.next();
            const QString relative = QDir(base).relativeFilePath(entry);
            out << (QFileInfo(entry).isDir() ? relative + "/" : relative);
        }
    }
    out.sort();
    return out;
}

QStringList zipListing(const QString &zip)
{
    QProcess unzip;
    unzip.start("unzip", {"-Z1", zip});
    EXPECT_TRUE(unzip.waitForFinished(20000));
    QStringList out = QString::fromUtf8(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    out.sort();
    return out;
}

class MainWindowArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = kvtest::makeTempDir("archive");
        window = std::make_unique<MainWindowQuarvind>();
    }
    void TearDown() override
    {
        // Jobs that an opening started may still report.
        kvtest::Answering drain([](QDialog &d) { d.accept(); });
        ProjectManager::setTaskTableForTests(nullptr, 60000);
        manager()->closeProject();
        QCoreApplication::processEvents();
        window.reset();
    }

    // A project of two scans in <root>/<folder> with results of its own.
    QString makeProject(const QString &folder, const QString &name = QStringLiteral("Hall"))
    {
        kvtest::FixtureProject p;
        p.dir = root + "/" + folder;
        p.name = name;
        p.scans = {{"a", 0, 0, 0}, {"b", 3, 0, 0}};
        const QString file = p.write();
        kvtest::writeFileText(p.dir + "/" + name + "_Results/Orthophotos/Top.kvo", "<KVO/>");
        kvtest::writeFileText(p.dir + "/" + name + "_Results/Documentation/report.txt", "report");
        return file;
    }

    QString root;
    std::unique_ptr<MainWindowQuarvind> window;
};

} // namespace

TEST_F(MainWindowArchiveTest, ArchiveHoldsExactlyTheProjectAndNoKeepsIt)
{
    if (QStandardPaths::findExecutable("7za").isEmpty() || QStandardPaths::findExecutable("unzip").isEmpty()) {
        GTEST_SKIP() << "7za or unzip missing";
    }
    const QString file = makeProject("p");
    kvtest::writeFileText(root + "/p/unrelated.txt", "stays out");
    ASSERT_TRUE(window->openQvpProject(file, false));
    const QStringList before = kvtest::treeListing(root + "/p");

    ArchiveAnswers answers(root + "/out/Hall", QMessageBox::No);
    QDir().mkpath(root + "/out");
    window->onArchiveProject();
    const QString zip = root + "/out/Hall.zip";
    ASSERT_TRUE(QFileInfo(zip).size() > 0);
    EXPECT_EQ(zipListing(zip), listing(root + "/p", {"Hall_Results", "Hall_PointCloud", "Hall.qvp"}));
    // Question 243 names what would go and defaults to No.
    ASSERT_EQ(answers.texts.size(), 1);
    EXPECT_TRUE(answers.texts.first().contains("Do you like to delete the project?"));
    EXPECT_TRUE(answers.texts.first().contains("Hall_Results"));
    EXPECT_TRUE(answers.texts.first().contains("Hall_PointCloud"));
    // No keeps everything, and the project open.
    EXPECT_EQ(kvtest::treeListing(root + "/p"), before);
    EXPECT_TRUE(manager()->getQvpFile());
}

TEST_F(MainWindowArchiveTest, ArchiveInsideTheProjectsFoldersIsRefused)
{
    const QString file = makeProject("p");
    ASSERT_TRUE(window->openQvpProject(file, false));
    ASSERT_TRUE(QFile::link(root + "/p/Hall_Results/Orthophotos", root + "/into_results"));
    const struct {
        const char *what;
        QString archive;
    } cases[] = {
        {"in the results folder", root + "/p/Hall_Results/Hall.zip"},
        {"through a link", root + "/into_results/Hall.zip"},
        {"in the point-cloud folder", root + "/p/Hall_PointCloud/x.ZIP"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList before = kvtest::treeListing(root + "/p");
        ArchiveAnswers answers(c.archive);
        window->onArchiveProject();
        ASSERT_EQ(answers.texts.size(), 1);
        EXPECT_TRUE(answers.texts.first().contains("can not be copied into itself"));
        EXPECT_EQ(kvtest::treeListing(root + "/p"), before);
    }
    // A sibling folder whose name only starts like the results folder is fine.
    EXPECT_FALSE(projectarchive::insideFolders(root + "/p/Hall_Results2/a.zip", {root + "/p/Hall_Results"}));
}

TEST_F(MainWindowArchiveTest, MissingArchiverReports219AndKeepsEverything)
{
    const QString file = makeProject("p");
    ASSERT_TRUE(window->openQvpProject(file, false));
    const QStringList before = kvtest::treeListing(root);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(root + "/no-programs-here"));
    ArchiveAnswers answers(root + "/Hall.zip", QMessageBox::Yes);
    window->onArchiveProject();
    qputenv("PATH", path);
    ASSERT_EQ(answers.texts.size(), 1);
    EXPECT_TRUE(answers.texts.first().contains("could not be written"));
    EXPECT_EQ(kvtest::treeListing(root), before);
    EXPECT_TRUE(manager()->getQvpFile());
}

TEST_F(MainWindowArchiveTest, YesDeletesOnlyTheProjectsOwnFiles)
{
    if (QStandardPaths::findExecutable("7za").isEmpty()) {
        GTEST_SKIP() << "7za missing";
    }
    // A hostile project name, a second scan source outside the project
    // folder, links out of the project's folders and a neighbour project
    // whose names start the same.
    const QString name = QStringLiteral("-rf \"x\" 'y' ..");
    const QString file = makeProject("p", name);
    kvtest::writeFileText(root + "/shared/Shared.zrdx", "<ZRDX version=\"1.0\"><Scans/></ZRDX>");
    {
        QFile project(file);
        ASSERT_TRUE(project.open(QIODevice::ReadOnly));
        QByteArray text = project.readAll();
        project.close();
        text.replace("</ScanSource>", "<SourceFile type=\"Zrdx\">../shared/Shared.zrdx</SourceFile></ScanSource>");
        kvtest::writeFileText(file, text);
    }
    kvtest::writeFileText(root + "/outside/precious.txt", "keep me");
    ASSERT_TRUE(QFile::link(root + "/outside", root + "/p/" + name + "_PointCloud/link_out"));
    ASSERT_TRUE(QFile::link(root + "/outside/precious.txt", root + "/p/" + name + "_Results/file_link"));
    makeProject("p", name + "2");
    kvtest::writeFileText(root + "/p/notes.txt", "beside the project");
    const QStringList neighbour = kvtest::treeListing(root + "/p/" + name + "2_Results");

    ASSERT_TRUE(window->openQvpProject(file, false));
    ArchiveAnswers answers(root + "/Archive.zip", QMessageBox::Yes);
    window->onArchiveProject();
    ASSERT_TRUE(QFileInfo(root + "/Archive.zip").size() > 0);
    ASSERT_EQ(answers.texts.size(), 1);
    EXPECT_FALSE(answers.texts.first().contains("shared"));

    EXPECT_FALSE(manager()->getQvpFile());
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(root + "/p/" + name + "_Results"));
    EXPECT_FALSE(QFileInfo::exists(root + "/p/" + name + "_PointCloud"));
    EXPECT_EQ(kvtest::readAll(root + "/outside/precious.txt"), "keep me");
    EXPECT_TRUE(QFileInfo::exists(root + "/shared/Shared.zrdx"));
    EXPECT_TRUE(QFileInfo::exists(root + "/p/notes.txt"));
    EXPECT_TRUE(QFileInfo::exists(root + "/p/" + name + "2.qvp"));
    EXPECT_EQ(kvtest::treeListing(root + "/p/" + name + "2_Results"), neighbour);
}

TEST_F(MainWindowArchiveTest, LinkedOwnFoldersAreRemovedAsLinks)
{
    // The results folder is a link to a folder elsewhere, the project file a
    // link to a file elsewhere: both links go, their targets stay.
    const QString file = makeProject("p");
    ASSERT_TRUE(QDir(root + "/p").rename("Hall_Results", "../elsewhere_results"));
    ASSERT_TRUE(QFile::link(root + "/elsewhere_results", root + "/p/Hall_Results"));
    QvpFileHandler project{QString()};
    ASSERT_TRUE(project.readQVPXMLFile(file));
    const QStringList doomed = projectarchive::deletable(project, projectarchive::folders(project));
    const QString canonicalDir = QFileInfo(root + "/p").canonicalFilePath();
    EXPECT_EQ(doomed, (QStringList{canonicalDir + "/Hall_Results", canonicalDir + "/Hall_PointCloud",
                                   canonicalDir + "/Hall.qvp"}));

    // A point-cloud folder that is not a scan source of the project is not archived, so it stays.
    kvtest::writeFileText(root + "/q/Other_PointCloud/keep.zrd", "ZRD");
    kvtest::writeFileText(root + "/q/Other.qvp",
                          "<QVP version=\"4\"><Project/><ScanSource><SourceFile type=\"Zrdx\">../elsewhere/E.zrdx"
                          "</SourceFile></ScanSource></QVP>");
    QvpFileHandler other{QString()};
    ASSERT_TRUE(other.readQVPXMLFile(root + "/q/Other.qvp"));
    const QString otherDir = QFileInfo(root + "/q").canonicalFilePath();
    EXPECT_EQ(projectarchive::deletable(other, projectarchive::folders(other)), QStringList{otherDir + "/Other.qvp"});
}

inline namespace local {

// A task that runs until it is asked to stop (or, stubborn, until released).
class TestTask : public BaseProcessTask
{
public:
    explicit TestTask(bool stubborn)
        : stubborn(stubborn)
    {
    }
    ~TestTask() override
    {
        release = true;
        wait();
    }
    std::atomic<bool> release{false};

protected:
    void run() override
    {
        while (!release && (stubborn || !isTryStop())) {
            msleep(1);
        }
    }

private:
    bool stubborn;
};

void startAndWait(TestTask &task)
{
    task.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return task.isRunning(); }, 5000));
}

} // namespace

TEST_F(MainWindowArchiveTest, ApplicationCloseAsksOnlyWhileJobsRun)
{
    ASSERT_TRUE(window->openQvpProject(makeProject("p"), false));
    auto task = std::make_shared<TestTask>(false);
    const TaskTable table{{"Test", [task] { return std::static_pointer_cast<BaseProcessTask>(task); }, true}};
    ProjectManager::setTaskTableForTests(&table, 2000);
    startAndWait(*task);

    {
        // No keeps the window, the project and the job.
        kvtest::Answering answer([](QDialog &d) { kvtest::buttonNamed(d, "&No")->click(); });
        window->onApplicationClose();
        EXPECT_EQ(answer.runs, 1);
        EXPECT_TRUE(answer.last.text.contains("Are you sure?"));
        // A task outside the Job List is no job of it: it is named as a task.
        EXPECT_TRUE(answer.last.text.contains("These running jobs will be stopped:<br><br>a processing task<br>"))
            << answer.last.text.toStdString();
        EXPECT_TRUE(task->isRunning());
        EXPECT_TRUE(manager()->getQvpFile());
    }
    {
        // Yes stops the job, closes the project and quits.
        kvtest::Answering answer([](QDialog &d) { kvtest::buttonNamed(d, "&Yes")->click(); });
        QTimer::singleShot(0, window.get(), [this] { window->onApplicationClose(); });
        EXPECT_EQ(QApplication::exec(), 0);
        EXPECT_EQ(answer.runs, 1);
        EXPECT_FALSE(task->isRunning());
        EXPECT_FALSE(manager()->getQvpFile());
    }
    {
        // With nothing running nothing is asked.
        ASSERT_TRUE(window->openQvpProject(makeProject("p2"), false));
        kvtest::Answering answer([](QDialog &d) { d.accept(); });
        QTimer::singleShot(0, window.get(), [this] { window->onApplicationClose(); });
        EXPECT_EQ(QApplication::exec(), 0);
        EXPECT_EQ(answer.runs, 0);
        EXPECT_FALSE(manager()->getQvpFile());
    }
}

// Quitting writes the settings while the user can still be told: a
// configuration file that cannot be written (here: no file may grow past 16
// bytes) is named in a message, and the program quits all the same.
TEST_F(MainWindowArchiveTest, ApplicationCloseTellsWhenTheSettingsCannotBeWritten)
{
    const QString file = ConfigFileHandler::getInstance()->getFilePath();
    ASSERT_FALSE(file.isEmpty());
    const QByteArray before = kvtest::readAll(file);
    kvtest::Answering answer([](QDialog &d) { d.accept(); });
    {
        kvtest::FileSizeLimit limit(16);
        QTimer::singleShot(0, window.get(), [this] { window->onApplicationClose(); });
        EXPECT_EQ(QApplication::exec(), 0);
    }
    ASSERT_EQ(answer.runs, 1);
    EXPECT_TRUE(answer.last.text.contains("could not be written")) << answer.last.text.toStdString();
    EXPECT_TRUE(answer.last.text.contains(file)) << answer.last.text.toStdString();
    EXPECT_EQ(kvtest::readAll(file), before);
}

TEST_F(MainWindowArchiveTest, ApplicationCloseStaysWhenJobsDoNotStop)
{
    ASSERT_TRUE(window->openQvpProject(makeProject("p"), false));
    auto task = std::make_shared<TestTask>(true);
    const TaskTable table{{"Stubborn", [task] { return std::static_pointer_cast<BaseProcessTask>(task); }, true}};
    ProjectManager::setTaskTableForTests(&table, 50);
    startAndWait(*task);
    QStringList texts;
    kvtest::Answering answer([&texts](QDialog &d) {
        texts << kvtest::describe(d).text;
        if (QAbstractButton *yes = kvtest::buttonNamed(d, "&Yes")) {
            yes->click();
        } else {
            d.accept();
        }
    });
    window->onApplicationClose();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts.last().contains("another process is currently running"));
    EXPECT_TRUE(manager()->getQvpFile());
    // No quit was scheduled: the loop ends only by this test's own exit.
    QTimer::singleShot(200, qApp, [] { QCoreApplication::exit(5); });
    EXPECT_EQ(QApplication::exec(), 5);
    task->release = true;
    task->wait();
}

} // namespace kvt_mainwindow_MainWindowArchiveTest
