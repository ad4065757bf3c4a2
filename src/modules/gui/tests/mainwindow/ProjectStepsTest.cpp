// A hurried user: closing, reopening and ending the program while the Job
// List's reports come. Each request is posted as a pending event where the
// program ran the event loop inside a step that held views (opening a job's
// view, closing the project); the step ends whole first, then the request
// runs, and the views, the open files and the jobs fit the project open.
#include "mainwindow/MainWindowQuarvind.h"
#include "KelvaneResources.h"

#include "CloseMainWindow.h"
#include "ViewWindowsTestSupport.h"
#include "jobs/JobListFixture.h"
#include "messages/MessageTestSupport.h"

#include "LogCapture.h"
#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "elements/ElementBaseSection.h"
#include "jobs/JobProcessHelper.h"
#include "jobs/MVCJobList.h"
#include "mainwindow/MainWindowForm.h"
#include "mdi/QCustomMdiArea.h"
#include "mdi/QCustomMdiSubWindow.h"
#include "mvc/MVCModelBase.h"
#include "shortcuts/QShortCutManager.h"
#include "viewer2d/MVCViewer2d.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace kvt_mainwindow_ProjectStepsTest {

using jobtest::statusOf;
using viewwindows::Scan;

inline namespace local {

const QList<Scan> kScans = {
    {1, "S1", "registered", true, 0, 40, true},
    {2, "S2", "registered", true, 12, 10, true},
};

// A project whose standard top, front and left views are there.
struct ThreeViews : viewwindows::Project {
    QStringList files;
    ThreeViews()
    {
        const char *names[] = {"Top", "Front", "Left"};
        const char *projections[] = {"top", "front", "left"};
        QByteArray layouts;
        for (const char *name : names) {
            layouts += QByteArray("<Layout type=\"standard\"><Name>Standard_") + name
                       + "</Name><FilePath type=\"kvo\">Hall_Results/Orthophotos/Standard_" + name
                       + ".kvo</FilePath></Layout>";
            files << orthoFolder() + QStringLiteral("Standard_%1.kvo").arg(QLatin1String(name));
        }
        writeQvp("terrestrial", layouts);
        writeIndex(kScans);
        for (int i = 0; i < 3; ++i) {
            writeLayout(files[i], projections[i], 1, 1, "#FFFFFFFF");
        }
    }
};

class ProjectStepsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { initKelvaneResources(); }
    void SetUp() override
    {
        QShortCutManager::releaseInstance();
        window = std::make_unique<MainWindowQuarvind>();
        dock = qobject_cast<MVCJobList *>(window->getDock(MainWindow::JobListDock));
        ASSERT_TRUE(dock);
    }
    void TearDown() override
    {
        if (helper) {
            helper->stopJobs(nullptr);
            EXPECT_TRUE(helper->wait(10000));
        }
        ProjectManager::stopProcessing(true);
        QCoreApplication::processEvents();
        ProjectManager::setTaskTableForTests(nullptr, 60000);
        viewwindows::closeProjectAndWindow(window);
    }
    static std::shared_ptr<ProjectManager> manager() { return ProjectManager::getInstance(); }

    // The job list's jobs run on a thread whose jobs last until stopped.
    void useUntilStopJobs()
    {
        task = std::make_shared<jobtest::UntilStopTask>();
        table = TaskTable{{"UntilStop", [t = task] { return std::static_pointer_cast<BaseProcessTask>(t); }, true}};
        ProjectManager::setTaskTableForTests(&table, 60000);
        helper = std::make_shared<jobtest::UntilStopHelper>(task);
        dock->setJobHelper(helper);
    }
    QAction *act(const char *name) const { return window->form().action(QString::fromLatin1(name)); }
    // The views of the area, by their files, one a line.
    QString shownFiles() const
    {
        QStringList files;
        for (QMdiSubWindow *sub : window->getMdiArea()->subWindowList(QMdiArea::CreationOrder)) {
            auto *custom = qobject_cast<QCustomMdiSubWindow *>(sub);
            if (custom && custom->kvoHandler) {
                files << custom->kvoHandler->getFilePath();
            }
        }
        return files.join(QLatin1Char('\n'));
    }
    // The job of the standard view that shows the file.
    std::shared_ptr<ElementBaseSection> jobOf(const QString &file) const
    {
        QCustomMdiSubWindow *sub = manager()->getSubWindow(file);
        auto *viewer = sub ? qobject_cast<MVCViewer2d *>(sub->widget()) : nullptr;
        return viewer ? std::dynamic_pointer_cast<ElementBaseSection>(viewer->getBaseElement()) : nullptr;
    }
    // The job of the current model whose output is the file.
    std::shared_ptr<Element> rowOf(const QString &file) const
    {
        JobTableModel *rows = dock->getJobModel();
        for (int r = 0; r < rows->rowCount(); ++r) {
            const std::shared_ptr<Element> element = rows->getElement(r);
            const auto *job = dynamic_cast<const ElementProcessable *>(element.get());
            if (job && job->getOutputFile() == file) {
                return element;
            }
        }
        return nullptr;
    }
    // Runs the event loop until nothing is pending any more (the job thread
    // idle, its reports handled); false after 10 s.
    bool settled(const std::function<bool()> &until = {}) const
    {
        return QTest::qWaitFor(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                return until ? until() : !(dock->getJobHelper() && dock->getJobHelper()->isRunning());
            },
            10000);
    }

    std::unique_ptr<MainWindowQuarvind> window;
    MVCJobList *dock = nullptr;
    std::shared_ptr<jobtest::UntilStopTask> task;
    TaskTable table;
    std::shared_ptr<jobtest::UntilStopHelper> helper;
};

} // namespace

// A job of the top view has finished and the report opens its view again
// while a File > Close is already pending. The view opens whole, then the
// project closes: no window is left, and the view's file is no longer open
// (it was noted open after the close, from the view opened under it, and
// the next opening left that view out). The reopened project shows all
// three views.
TEST_F(ProjectStepsTest, ACloseWhileAFinishedJobOpensItsViewComesAfterTheView)
{
    ThreeViews project;
    const kvtest::Answering answers([](QDialog &dialog) { dialog.accept(); });
    ASSERT_TRUE(window->openQvpProject(project.qvpPath(), true));
    ASSERT_EQ(shownFiles().count(QStringLiteral(".kvo")), 3);
    const std::shared_ptr<ElementBaseSection> top = jobOf(project.files[0]);
    ASSERT_TRUE(top);
    // As a run of the Job List takes the job, which computes the file
    // again (it is gone): its view closes. The job writes the file anew.
    QFile file(project.files[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray layout = file.readAll();
    file.close();
    ASSERT_TRUE(QFile::remove(project.files[0]));
    top->setProcessStatus(ElementProcessable::JOB_RUNS);
    dock->onJobStateChanged(top, JobProcessHelper::STATE_TAKEN);
    ASSERT_EQ(shownFiles().count(QStringLiteral(".kvo")), 2);
    viewwindows::writeFile(project.files[0], layout);

    QMetaObject::invokeMethod(act("actionMenu_Close"), "trigger", Qt::QueuedConnection);
    top->setProcessStatus(ElementProcessable::JOB_DONE);
    dock->onJobStateChanged(top, JobProcessHelper::STATE_FINISHED);
    EXPECT_TRUE(manager()->getQvpFile());
    EXPECT_EQ(shownFiles().count(QStringLiteral(".kvo")), 3);
    EXPECT_TRUE(manager()->isFileOpen(project.files[0]));

    ASSERT_TRUE(settled([this] { return !manager()->getQvpFile(); }));
    EXPECT_TRUE(window->getMdiArea()->subWindowList().isEmpty());
    for (const QString &file : project.files) {
        EXPECT_FALSE(manager()->isFileOpen(file)) << file.toStdString();
    }
    const kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    ASSERT_TRUE(window->openQvpProject(project.qvpPath(), true));
    EXPECT_EQ(shownFiles().toStdString(), project.files.join(QLatin1Char('\n')).toStdString());
    EXPECT_FALSE(log.contains(QStringLiteral("Remove Standard view from List")));
    EXPECT_EQ(answers.runs, 0);
}

// The job thread's reports of the top view's job (taken, finished) come
// after the project has closed and opened again. They find nothing: the
// reopened top view is another view of another job, and it stays open.
TEST_F(ProjectStepsTest, AJobReportOfAClosedProjectFindsNothingInTheNextOne)
{
    ThreeViews project;
    const kvtest::Answering answers([](QDialog &dialog) { dialog.accept(); });
    ASSERT_TRUE(window->openQvpProject(project.qvpPath(), true));
    const std::shared_ptr<ElementBaseSection> top = jobOf(project.files[0]);
    ASSERT_TRUE(top);
    ASSERT_TRUE(manager()->closeProject());
    ASSERT_TRUE(window->openQvpProject(project.qvpPath(), true));
    const std::shared_ptr<ElementBaseSection> reopened = jobOf(project.files[0]);
    ASSERT_TRUE(reopened);
    ASSERT_NE(reopened, top);
    const kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    QMetaObject::invokeMethod(
        dock, [this, top] { dock->onJobStateChanged(top, JobProcessHelper::STATE_TAKEN); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        dock, [this, top] { dock->onJobStateChanged(top, JobProcessHelper::STATE_FINISHED); }, Qt::QueuedConnection);
    ASSERT_TRUE(settled([&] { return log.contains(QStringLiteral("Job Done of a removed element")); }));
    EXPECT_EQ(shownFiles().toStdString(), project.files.join(QLatin1Char('\n')).toStdString());
    EXPECT_TRUE(manager()->isFileOpen(project.files[0]));
    EXPECT_EQ(jobOf(project.files[0]), reopened);
    EXPECT_EQ(answers.runs, 0);
}

// The Job List runs the three views' jobs; the project closes while the top
// one runs. The next opening runs again what the close stopped: the top job
// and the two that never started. What the user stopped is not run again.
TEST_F(ProjectStepsTest, JobsTheCloseStoppedRunAgainAtTheNextOpening)
{
    useUntilStopJobs();
    for (const bool userStopsFirst : {false, true}) {
        SCOPED_TRACE(userStopsFirst ? "the user stopped the run before the close" : "the close stopped the run");
        ThreeViews project;
        const kvtest::Answering answers([](QDialog &dialog) { dialog.accept(); });
        ASSERT_TRUE(window->openQvpProject(project.qvpPath(), true));
        dock->onProcessAll();
        ASSERT_TRUE(settled([this] { return task->isRunning(); }));
        if (userStopsFirst) {
            dock->onProcessAll();
            ASSERT_TRUE(settled());
        }
        const kvtest::LogCapture closing(kvtest::LogCapture::Simplify);
        act("actionMenu_Close")->trigger();
        ASSERT_FALSE(manager()->getQvpFile());
        EXPECT_FALSE(helper->isRunning());
        EXPECT_EQ(closing.contains(QStringLiteral("run again at the next opening")), !userStopsFirst);

        const kvtest::LogCapture opening(kvtest::LogCapture::Simplify);
        ASSERT_TRUE(window->openQvpProject(project.qvpPath(), true));
        if (userStopsFirst) {
            ASSERT_TRUE(settled());
            for (const QString &file : project.files) {
                EXPECT_NE(statusOf(rowOf(file)), ElementProcessable::JOB_RUNS) << file.toStdString();
            }
            EXPECT_FALSE(opening.contains(QStringLiteral("run again")));
            continue;
        }
        // The top job runs, the others are queued behind it, in the order of
        // the rows.
        ASSERT_TRUE(settled([this] { return task->isRunning(); }));
        for (const QString &file : project.files) {
            ASSERT_TRUE(rowOf(file)) << file.toStdString();
            EXPECT_EQ(statusOf(rowOf(file)), ElementProcessable::JOB_RUNS) << file.toStdString();
        }
        EXPECT_TRUE(helper->isCurrentJob(rowOf(project.files[0])));
        EXPECT_TRUE(opening.contains(QStringLiteral("run again: ") + project.files.join(QStringLiteral(", "))))
            << opening.text().toStdString();
        // F10 right after the opening stops them before they have run to
        // their end: the next opening runs them again, and so on until
        // they have.
        dock->onProcessAll();
        ASSERT_TRUE(settled());
        ASSERT_TRUE(manager()->closeProject());
        const kvtest::LogCapture reopening(kvtest::LogCapture::Simplify);
        ASSERT_TRUE(window->openQvpProject(project.qvpPath(), true));
        ASSERT_TRUE(settled([this] { return task->isRunning(); }));
        for (const QString &file : project.files) {
            EXPECT_EQ(statusOf(rowOf(file)), ElementProcessable::JOB_RUNS) << file.toStdString();
        }
        EXPECT_TRUE(reopening.contains(QStringLiteral("run again: ") + project.files.join(QStringLiteral(", "))))
            << reopening.text().toStdString();
        dock->onProcessAll();
        ASSERT_TRUE(settled());
        ASSERT_TRUE(manager()->closeProject());
    }
}

// The Exit question while the Job List runs names the jobs it stops, the
// running one and those queued.
TEST_F(ProjectStepsTest, TheExitQuestionNamesTheJobsItStops)
{
    useUntilStopJobs();
    ThreeViews project;
    ASSERT_TRUE(window->openQvpProject(project.qvpPath(), true));
    dock->onProcessAll();
    ASSERT_TRUE(settled([this] { return task->isRunning(); }));
    kvtest::Answering answer([](QDialog &d) { kvtest::buttonNamed(d, QStringLiteral("&No"))->click(); });
    window->onApplicationClose();
    ASSERT_EQ(answer.runs, 1);
    const QString text = answer.last.text;
    EXPECT_TRUE(text.contains(QStringLiteral("These running jobs will be stopped:"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<br><br>Layout: Standard_Top.kvo (running)<br>"
                                             "Section: Standard_Front.kvo (queued)<br>"
                                             "Section: Standard_Left.kvo (queued)<br><br>")))
        << text.toStdString();
    // No keeps the program and its jobs.
    EXPECT_TRUE(task->isRunning());
    EXPECT_TRUE(manager()->getQvpFile());
}

} // namespace kvt_mainwindow_ProjectStepsTest

namespace kvt_mainwindow_ProjectStepsTest {

// Jobs that end while the Exit question is open leave it: it names what the
// end would stop at the moment it is answered, and says so when nothing
// runs any more.
TEST_F(ProjectStepsTest, TheExitQuestionFollowsTheJobsWhileItIsOpen)
{
    useUntilStopJobs();
    ThreeViews project;
    ASSERT_TRUE(window->openQvpProject(project.qvpPath(), true));
    dock->onProcessAll();
    ASSERT_TRUE(settled([this] { return task->isRunning(); }));
    QStringList texts;
    bool followed = false;
    kvtest::Answering answer([&](QDialog &d) {
        auto &box = static_cast<QMessageBox &>(d);
        texts << box.text();
        // The running job ends: the next one runs.
        task->clearsStopOnStart = true;
        task->setTryStop(true);
        followed = QTest::qWaitFor([&] { return box.text().contains(QStringLiteral("Standard_Front.kvo (running)")); },
                                   10000);
        texts << box.text();
        // All end.
        helper->stopJobs(nullptr);
        followed = followed && QTest::qWaitFor([&] { return !box.text().contains(QStringLiteral("Standard_")); }, 10000);
        texts << box.text();
        kvtest::buttonNamed(d, QStringLiteral("&No"))->click();
    });
    window->onApplicationClose();
    ASSERT_EQ(answer.runs, 1);
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(followed) << texts.join(QStringLiteral("\n")).toStdString();
    EXPECT_TRUE(texts[0].contains(QStringLiteral("Layout: Standard_Top.kvo (running)"))) << texts[0].toStdString();
    EXPECT_TRUE(texts[1].contains(QStringLiteral("<br><br>Section: Standard_Front.kvo (running)<br>"
                                                 "Section: Standard_Left.kvo (queued)<br><br>")))
        << texts[1].toStdString();
    EXPECT_FALSE(texts[1].contains(QStringLiteral("Standard_Top"))) << texts[1].toStdString();
    EXPECT_TRUE(texts[2].contains(QStringLiteral("have ended meanwhile: none will be stopped")))
        << texts[2].toStdString();
    EXPECT_TRUE(texts[2].contains(QStringLiteral("Are you sure?"))) << texts[2].toStdString();
    EXPECT_TRUE(manager()->getQvpFile());
}

} // namespace kvt_mainwindow_ProjectStepsTest
