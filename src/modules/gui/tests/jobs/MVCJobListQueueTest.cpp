// Queueing and stopping jobs from the job list, and its reactions to the
// states the job thread reports.
#include "JobListFixture.h"
#include "defs/ElementTypes.h"
#include "defs/TaskStatus.h"

#include "defs/Styles.h"
#include "messages/MessageTestSupport.h"
#include "messages/StandardMessages.h"

#include "LayoutJobFixture.h"
#include "LogCapture.h"
#include "import/ConverterRunner.h"
#include "jobs/JobProcessHelper.h"
#include "export/KvoExport.h"
#include "files/AtomicFile.h"
#include "TestEnv.h"
#include "elements/Element3DView.h"
#include "elements/ElementScan.h"
#include "elements/ElementFeatureFind.h"
#include "elements/vector/ElementVectorizerGroup.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QMutex>

#include <functional>

namespace kvt_jobs_MVCJobListQueueTest {

using jobtest::JobListTest;
using jobtest::setStatus;
using jobtest::statusOf;
using jobtest::waitFor;

namespace {

// Records, per update the model hands its views, the element's status.
class StatusView : public MVCViewBase
{
public:
    void clearViewBase() override {}
    void updateElement(std::shared_ptr<Element> element) override { seen << statusOf(element); }
    void removeElement(std::shared_ptr<Element>) override {}
    QList<int> seen;
};

} // namespace

TEST_F(JobListTest, PressingRowsQueuesUnqueuesAndStops)
{
    useUntilStopThread();
    auto a = pushed(1008, "a", 1);
    auto b = pushed(1008, "b", 2);
    auto c = pushed(1008, "c", 3);
    QList<std::shared_ptr<Element>> taken;
    QMutex takenMutex;
    QObject::connect(
        helper.get(), &JobProcessHelper::jobStateChanged, helper.get(),
        [&](std::shared_ptr<Element> e, int code) {
            if (code == 1) {
                QMutexLocker lock(&takenMutex);
                taken << e;
            }
        },
        Qt::DirectConnection);

    dock->onProcessRow(rows().findRow(a));
    ASSERT_TRUE(waitFor([&] { return helper->isCurrentJob(a); }));
    dock->onProcessRow(rows().findRow(b));
    dock->onProcessRow(rows().findRow(c));
    EXPECT_EQ(statusOf(b), 1);
    EXPECT_TRUE(helper->isQueued(b));

    // A queued job leaves the queue and shows idle; pressed again it is
    // queued last.
    dock->onProcessRow(rows().findRow(b));
    EXPECT_EQ(statusOf(b), 0);
    EXPECT_FALSE(helper->isQueued(b));
    EXPECT_TRUE(button(b)->isEnabled());
    dock->onProcessRow(rows().findRow(b));
    EXPECT_EQ(statusOf(b), 1);

    task->setTryStop(true); // a ends, c runs
    // An interrupted job returns to idle.
    ASSERT_TRUE(waitFor([&] { return helper->isCurrentJob(c) && statusOf(a) == 0; }));

    // Pressing the running job stops everything; the queued rest returns to
    // idle at the end of the queue.
    dock->onProcessRow(rows().findRow(c));
    ASSERT_TRUE(waitFor([&] { return !helper->isRunning() && statusOf(b) == 0 && statusOf(c) == 0; }));
    {
        QMutexLocker lock(&takenMutex);
        EXPECT_EQ(taken, (QList<std::shared_ptr<Element>>{a, c}));
    }
    EXPECT_TRUE(dock->getTable()->isEnabled());
    EXPECT_EQ(dock->getProcessAllButton()->text(), "Process all Jobs");
}

TEST_F(JobListTest, ProcessAllQueuesOneTypeAndNeverHiddenOrFinishedJobs)
{
    useUntilStopThread();
    auto layout = pushed(1008, "layout", 1);
    auto volume = pushed(1012, "volume", 2);
    auto hidden = job(1008, "hidden", 3);
    hidden->setFlags(hidden->getFlags() | Element::HIDEABLE);
    model->updateElement(hidden, false);
    auto done = job(1008, "done", 4);
    setStatus(done, 2);
    model->updateElement(done, false);
    auto second = pushed(1008, "second", 5);
    layout->setSelected(true);
    layout->setActive(true);

    dock->onProcessAll(1008);
    EXPECT_EQ(statusOf(layout), 1);
    EXPECT_EQ(statusOf(second), 1);
    EXPECT_FALSE(layout->isSelected());
    EXPECT_FALSE(layout->isActive());
    EXPECT_EQ(statusOf(volume), 0);
    EXPECT_EQ(statusOf(hidden), 0);
    EXPECT_EQ(statusOf(done), 2);
    ASSERT_TRUE(waitFor([&] { return helper->isCurrentJob(layout); }));
    EXPECT_TRUE(helper->isQueued(second));
    EXPECT_FALSE(helper->isQueued(volume));

    // While processing runs, process-all only stops.
    dock->onProcessAll();
    ASSERT_TRUE(waitFor([&] { return !helper->isRunning() && statusOf(second) == 0; }));
    EXPECT_EQ(statusOf(volume), 0);
    EXPECT_EQ(statusOf(layout), 0);
    EXPECT_TRUE(dock->getTable()->isEnabled());
}

TEST_F(JobListTest, ProcessAllStopsAJobTakenBeforeItsTaskRuns)
{
    // The job thread has taken a job but its task has not started yet: the
    // press still stops processing instead of queueing every other job, and
    // the stop holds although the task clears its flag when it starts.
    useUntilStopThread();
    task->clearsStopOnStart = true;
    QSemaphore gate;
    helper->startGate = &gate;
    // Whatever fails below, the thread is let go so that it can end.
    struct Release {
        QSemaphore &gate;
        ~Release() { gate.release(100); }
    } release{gate};
    auto layout = pushed(1008, "layout", 1);
    auto volume = pushed(1012, "volume", 2);
    auto second = pushed(1008, "second", 3);
    dock->onProcessAll(1008);
    ASSERT_TRUE(waitFor([&] { return helper->isCurrentJob(layout); }));
    ASSERT_FALSE(task->isRunning());

    dock->onProcessAll();
    EXPECT_FALSE(helper->isQueued(volume));
    EXPECT_FALSE(helper->isQueued(second));
    EXPECT_EQ(statusOf(volume), 0);
    gate.release();
    ASSERT_TRUE(waitFor([&] { return !helper->isRunning() && statusOf(second) == 0; }));
    EXPECT_EQ(statusOf(layout), 0);
    EXPECT_EQ(statusOf(volume), 0);
    EXPECT_TRUE(dock->getTable()->isEnabled());
}

// A run of three jobs stopped while the first runs, by Stop all (F10) or by
// the running row's Stop: the two that never ran show idle like any job
// not computed (the play icon, not the finished job's icon), and the one
// that ran says it was stopped.
TEST_F(JobListTest, AfterAStopTheJobsThatDidNotRunShowIdle)
{
    struct Case {
        const char *name;
        std::function<void(MVCJobList &, int runningRow)> stop;
    } cases[] = {
        {"Stop all", [](MVCJobList &list, int) { list.onProcessAll(); }},
        {"the running row's Stop", [](MVCJobList &list, int row) { list.onProcessRow(row); }},
    };
    const QImage play = QIcon(qvdefs::IconPlay).pixmap(24, 24).toImage();
    qint64 time = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        useUntilStopThread();
        auto done = job(1008, "done", time++);
        setStatus(done, ElementProcessable::JOB_DONE);
        model->updateElement(done, false);
        auto a = pushed(1008, "a", time++);
        auto b = pushed(1008, "b", time++);
        auto d = pushed(1012, "d", time++);
        const QImage finished = button(done)->icon().pixmap(24, 24).toImage();
        ASSERT_NE(finished, play);

        dock->onProcessAll();
        ASSERT_TRUE(waitFor([&] {
            return helper->isCurrentJob(a) && dock->getProcessAllButton()->text() == "Stop Processing";
        }));
        c.stop(*dock, rows().findRow(a));
        ASSERT_TRUE(waitFor([&] {
            return !helper->isRunning() && dock->getProcessAllButton()->text() == "Process all Jobs";
        }));
        EXPECT_TRUE(dock->getTable()->isEnabled());
        for (const auto &idle : {b, d}) {
            SCOPED_TRACE(idle->getName().toStdString());
            EXPECT_EQ(statusOf(idle), 0);
            EXPECT_TRUE(button(idle)->isEnabled());
            EXPECT_EQ(button(idle)->icon().pixmap(24, 24).toImage(), play);
            EXPECT_FALSE(bar(idle)->format().contains("stopped")) << bar(idle)->format().toStdString();
        }
        EXPECT_EQ(statusOf(a), 0);
        EXPECT_EQ(button(a)->icon().pixmap(24, 24).toImage(), play);
        EXPECT_EQ(bar(a)->format(), "Layout: stopped");
        EXPECT_EQ(button(done)->icon().pixmap(24, 24).toImage(), finished);
        EXPECT_FALSE(button(done)->isEnabled());

        // Queued again, the job no longer says it was stopped.
        dock->onProcessRow(rows().findRow(a));
        EXPECT_EQ(bar(a)->format(), "Layout");
        helper->stopJobs(nullptr);
        ASSERT_TRUE(waitFor([&] { return !helper->isRunning() && statusOf(a) == 0; }));
        for (const auto &e : {done, a, b, d}) {
            model->removeElement(e, nullptr, true);
        }
    }
}

TEST_F(JobListTest, ProcessAllDuringAForeignTaskOnlyStopsIt)
{
    useUntilStopThread();
    auto layout = pushed(1008, "layout");
    task->start();
    ASSERT_TRUE(waitFor([&] { return task->isRunning(); }));
    kvtest::LogCapture log;
    dock->onProcessAll();
    EXPECT_TRUE(log.contains("Stop all Processes"));
    EXPECT_FALSE(task->isRunning());
    EXPECT_EQ(statusOf(layout), 0);
    EXPECT_FALSE(helper->isQueued(layout));
    // No job thread ran, so no end of queue comes: the table is usable again.
    EXPECT_TRUE(dock->getTable()->isEnabled());
}

TEST_F(JobListTest, AutostartJobIsQueuedOnArrival)
{
    useUntilStopThread();
    auto layout = job(1008, "auto");
    setStatus(layout, ElementProcessable::JOB_AUTOSTART);
    model->updateElement(layout, false);
    ASSERT_TRUE(waitFor([&] { return helper->isCurrentJob(layout); }));
    EXPECT_EQ(statusOf(layout), 1);
}

TEST_F(JobListTest, FinishedJobsReturnToIdleUnlessDone)
{
    struct Case {
        int status;
        int after;
    } cases[] = {{2, 2}, {8, 0}, {16, 0}, {64 | 16, 0}};
    for (const Case &c : cases) {
        auto layout = pushed(1008, "layout");
        StatusView view;
        model->registerView(&view);
        setStatus(layout, c.status);
        kvtest::LogCapture log;
        dock->onJobStateChanged(layout, 2);
        model->unregisterView(&view);
        EXPECT_EQ(statusOf(layout), c.after) << c.status;
        EXPECT_TRUE(log.contains(QStringLiteral("Job Done: ")));
        ASSERT_FALSE(view.seen.isEmpty());
        if (c.status == 16) {
            // Reset before the views hear of the end.
            EXPECT_EQ(view.seen.first(), 0);
        } else {
            EXPECT_EQ(view.seen.first(), c.status);
        }
        EXPECT_EQ(button(layout)->isEnabled(), c.after != 2);
        model->removeElement(layout, nullptr, true);
    }
}

TEST_F(JobListTest, EndOfQueueReturnsWaitingJobsToIdle)
{
    auto waiting = pushed(1008, "waiting");
    auto done = pushed(1008, "done");
    setStatus(waiting, 1);
    setStatus(done, 2);
    dock->getTable()->setEnabled(false);
    dock->onJobStateChanged(nullptr, 4);
    EXPECT_EQ(statusOf(waiting), 0);
    EXPECT_EQ(statusOf(done), 2);
    EXPECT_TRUE(dock->getTable()->isEnabled());
}

TEST_F(JobListTest, CodeTwoWithoutModelDoesNothing)
{
    auto layout = pushed(1008, "layout");
    setStatus(layout, 8);
    manager()->setMVCModel(nullptr);
    dock->onJobStateChanged(layout, 2);
    manager()->setMVCModel(model);
    EXPECT_EQ(statusOf(layout), 8);
}

TEST_F(JobListTest, AReportOfARemovedJobDoesNotBringItBack)
{
    // The job thread's reports arrive queued; the element may have left the
    // project meanwhile (a layout removed, the standard views regenerated).
    config->setLong(QStringLiteral("WaitFlags"), -1);
    const struct {
        int type;
        int status;
        int code;
    } cases[] = {{1008, 2, 2}, {1008, 2048 | 64, 2}, {1027, 2, 2}, {1027, 2048, 0}};
    for (const auto &c : cases) {
        auto element = pushed(c.type, "removed");
        setStatus(element, c.status);
        model->removeElement(element, nullptr, true);
        kvtest::Answering answer([](QDialog &d) { d.accept(); });
        dock->onJobStateChanged(element, c.code);
        StandardMessages::getInstance()->finalize(0);
        EXPECT_EQ(model->getElementByUuid(element->getUuid()), nullptr) << c.type << " " << c.status;
        EXPECT_EQ(rows().findRow(element), -1) << c.type;
        EXPECT_EQ(answer.runs, 0) << c.type << " " << c.status;
    }
}

TEST_F(JobListTest, AFinishedFeatureFindingHandsItsFeaturesToTheScan)
{
    auto scan = std::dynamic_pointer_cast<ElementScan>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_SCAN));
    ASSERT_TRUE(scan);
    model->updateElement(scan, false);
    auto find = std::dynamic_pointer_cast<ElementFeatureFind>(job(qvdefs::TYPE_FEATUREFIND, "finding"));
    ASSERT_TRUE(find);
    find->setScan(scan);
    auto sphere = ElementFactory::getInstance()->createElement(qvdefs::TYPE_SPHERE);
    auto target = ElementFactory::getInstance()->createElement(qvdefs::TYPE_TARGET);
    find->addChild(sphere);
    find->addChild(target);
    model->updateElement(find, true);
    setStatus(find, 2);
    dock->onJobStateChanged(find, 2);
    EXPECT_EQ(scan->getChildList(), QList<std::shared_ptr<Element>>({sphere, target}));
    EXPECT_EQ(sphere->getParent(), scan);
    EXPECT_EQ(model->getElementByUuid(find->getUuid()), nullptr);
    EXPECT_NE(model->getElementByUuid(sphere->getUuid()), nullptr);
}

TEST_F(JobListTest, AFinishedThreeDViewLeavesTheList)
{
    auto view = job(1052, "view");
    dynamic_cast<ElementProcessable *>(view.get())->setProcessable(true);
    model->updateElement(view, false);
    ASSERT_GE(rows().findRow(view), 0);
    setStatus(view, 2);
    dock->onJobStateChanged(view, 2);
    EXPECT_EQ(rows().findRow(view), -1);
    EXPECT_FALSE(dynamic_cast<ElementProcessable *>(view.get())->isProcessable());
    EXPECT_EQ(statusOf(view), 0);
}

TEST_F(JobListTest, AFinishedAutoVectorizerTakesItsEmptyGroupAlong)
{
    auto group = job(1041, "group");
    group->setAutoRemoveEmpty(true);
    auto vectorizer = job(1040, "vectorizer");
    group->addChild(vectorizer);
    model->updateElement(group, true);
    ASSERT_GE(rows().findRow(vectorizer), 0);
    setStatus(vectorizer, 2);
    dock->onJobStateChanged(vectorizer, 2);
    EXPECT_EQ(model->getElementByUuid(vectorizer->getUuid()), nullptr);
    EXPECT_EQ(model->getElementByUuid(group->getUuid()), nullptr);
    EXPECT_EQ(rows().findRow(vectorizer), -1);
}

TEST_F(JobListTest, MessagesAtTheEndOfAJob)
{
    config->setLong(QStringLiteral("WaitFlags"), -1);
    const QString unreadableLayout = kvtest::makeTempDir(QStringLiteral("unreadable")) + QStringLiteral("/Top.kvo");
    {
        QFile kvo(unreadableLayout);
        ASSERT_TRUE(kvo.open(QIODevice::WriteOnly));
        kvo.write("<KVO");
    }
    struct Case {
        int type;
        int status;
        int code;
        const char *needle; // in the message shown, nullptr: none shown
        QString output = QStringLiteral("/p/P_Results/out.kvo");
    } cases[] = {
        {1008, 2048 | 64, 2, "/p/P_Results/out.kvo"}, // the file that could not be written
        {1041, 2048 | 64, 2, "/p/P_Results/out.kvo"},
        {1024, 8, 2, "could not be written"},
        {1027, 2048 | 64, 2, "PDF file could nor be written"},
        {1008, 8, 2, nullptr},
        // A layout or unrolled section whose sheets were never made: the
        // files are missing, not unwritable.
        {1008, 0x200000, 2, "cannot process the job"},
        {1025, 0x200000, 2, "cannot process the job"},
        // The layout file is there but could not be read.
        {1008, 0x200000, 2, "could not be read", unreadableLayout},
        {1027, 0x4000000, 0, "No origin scan"},
        {1008, 0x4000000, 0, nullptr}, // only registrations react to code 0
    };
    for (const Case &c : cases) {
        auto element = job(c.type, "job");
        dynamic_cast<ElementProcessable *>(element.get())->setOutputFile(c.output);
        model->updateElement(element, false);
        setStatus(element, c.status);
        kvtest::Answering answer([](QDialog &d) { d.accept(); });
        dock->onJobStateChanged(element, c.code);
        StandardMessages::getInstance()->finalize(0);
        if (c.needle) {
            EXPECT_GE(answer.runs, 1) << c.type << " " << c.status;
            EXPECT_TRUE(answer.last.text.contains(QLatin1String(c.needle)))
                << c.type << ": " << answer.last.text.toStdString();
            EXPECT_EQ(statusOf(element), c.type == 1008 && c.code == 0 ? c.status : 0);
        } else {
            EXPECT_EQ(answer.runs, 0) << c.type << " " << c.status;
        }
        model->removeElement(element, nullptr, true);
        // Each case is a run of its own.
        dock->onJobStateChanged(nullptr, 4);
    }
}

// The three standard views of a project whose sheets were never made fail
// together: the user is told once per run.
TEST_F(JobListTest, MissingLayoutsAreReportedOncePerRun)
{
    useUntilStopThread();
    config->setLong(QStringLiteral("WaitFlags"), -1);
    std::function<void(const char *)> fail;
    // The run's other reports and its end arrive while the first report is
    // open, as they do when the report's event loop runs: they are handled
    // after it, in turn, and the run's later failures stay silent.
    kvtest::Answering answer([&](QDialog &d) {
        if (answer.runs == 1) {
            fail("front");
            fail("left");
            dock->onJobStateChanged(nullptr, 4);
        }
        d.accept();
    });
    fail = [&](const char *name) {
        auto element = job(1008, name);
        model->updateElement(element, false);
        setStatus(element, 0x200000);
        dock->onJobStateChanged(element, 2);
        StandardMessages::getInstance()->finalize(0);
    };
    fail("top");
    EXPECT_EQ(answer.runs, 1);
    EXPECT_TRUE(answer.last.text.contains("cannot process the job"));
    // The next run reports again.
    dock->onProcessAll(qvdefs::TYPE_MERGER);
    fail("top");
    EXPECT_EQ(answer.runs, 2);
    // So does a run that ends while no report is open.
    dock->onJobStateChanged(nullptr, 4);
    fail("top");
    EXPECT_EQ(answer.runs, 3);
}

TEST_F(JobListTest, AVirtualPanoramaThatFailedShowsWhyAndGoesIdle)
{
    config->setLong(QStringLiteral("WaitFlags"), -1);
    auto scan = std::dynamic_pointer_cast<ElementScan>(job(qvdefs::TYPE_SCAN, "virtual"));
    scan->setRegStatus(ElementScan::REG_VIRTUAL);
    model->updateElement(scan, false);
    setStatus(scan, 8);
    kvtest::Answering answer([](QDialog &d) { d.accept(); });
    dock->onJobStateChanged(scan, 2);
    StandardMessages::getInstance()->finalize(0);
    EXPECT_EQ(answer.runs, 1);
    EXPECT_TRUE(answer.last.text.contains("cannot process the job"));
    EXPECT_EQ(statusOf(scan), 0);
}

// Jobs for which nothing is computed keep their own status and look, and
// the run's end names all of them in one message; a merger among them is
// not split as a failed one would be.
TEST_F(JobListTest, NotComputedJobsAreNamedOnceAtTheEndOfTheRun)
{
    config->setLong(QStringLiteral("WaitFlags"), -1);
    kvtest::Answering answer([](QDialog &d) { d.accept(); });
    auto mesh = pushed(qvdefs::TYPE_MESH, "Mesh_1");
    auto cloud = pushed(qvdefs::TYPE_CLOUDEXPORT, "Export_2");
    auto merger = pushed(qvdefs::TYPE_MERGER, "Merger_3");
    dynamic_cast<ElementProcessable *>(cloud.get())->setOutputFile(QStringLiteral("/p/P_Results/Export_2.pts"));
    for (const auto &element : {mesh, cloud, merger}) {
        setStatus(element, int(qvdefs::JOB_NOTCOMPUTED));
        dock->onJobStateChanged(element, 2);
        StandardMessages::getInstance()->finalize(0);
    }
    EXPECT_EQ(answer.runs, 0);
    for (const auto &element : {mesh, cloud, merger}) {
        EXPECT_EQ(statusOf(element), int(qvdefs::JOB_NOTCOMPUTED));
        EXPECT_TRUE(model->getElementByUuid(element->getUuid()));
        EXPECT_TRUE(bar(element)->format().endsWith(": not computed in this edition"))
            << bar(element)->format().toStdString();
        // It can run again.
        EXPECT_TRUE(button(element)->isEnabled());
    }
    EXPECT_EQ(bar(mesh)->format(), "Mesh: not computed in this edition");

    dock->onJobStateChanged(nullptr, 4);
    StandardMessages::getInstance()->finalize(0);
    ASSERT_EQ(answer.runs, 1);
    EXPECT_TRUE(answer.last.text.contains("not computed in this edition")) << answer.last.text.toStdString();
    for (const char *name : {"Mesh: Mesh_1", "Cloud Export: Export_2.pts", "Merger: Merger_3"}) {
        EXPECT_TRUE(answer.last.text.contains(QLatin1String(name))) << name;
    }
    // The next run starts with nothing to tell.
    dock->onJobStateChanged(nullptr, 4);
    EXPECT_EQ(answer.runs, 1);
}

// The job thread's reports wait in the event queue while the window is
// busy: the report of the queue's end is then handled within the redrawing
// of a finished job's row. The run's one message still names every job that
// computed nothing.
TEST_F(JobListTest, QueuedReportsNameEveryJobThatComputedNothing)
{
    config->setLong(QStringLiteral("WaitFlags"), -1);
    kvtest::Answering answer([](QDialog &d) { d.accept(); });
    auto mesh = pushed(qvdefs::TYPE_MESH, "Mesh_1");
    auto volume = pushed(qvdefs::TYPE_VOLUME, "Volume_2");
    const auto report = [this](const std::shared_ptr<Element> &element, int code) {
        QMetaObject::invokeMethod(
            dock.get(), [this, element, code] { dock->onJobStateChanged(element, code); }, Qt::QueuedConnection);
    };
    for (const auto &element : {mesh, volume}) {
        setStatus(element, int(qvdefs::JOB_NOTCOMPUTED));
        report(element, JobProcessHelper::STATE_FINISHED);
    }
    report(nullptr, JobProcessHelper::STATE_QUEUE_EMPTY);
    ASSERT_TRUE(waitFor([&] {
        StandardMessages::getInstance()->finalize(0);
        return answer.runs > 0;
    }));
    EXPECT_EQ(answer.runs, 1);
    for (const char *name : {"Mesh: Mesh_1", "Volume: Volume_2"}) {
        EXPECT_TRUE(answer.last.text.contains(QLatin1String(name))) << answer.last.text.toStdString();
    }
    EXPECT_EQ(label(mesh)->toolTip(), "Mesh_1\nMesh: not computed in this edition");
}

} // namespace kvt_jobs_MVCJobListQueueTest

namespace kvt_jobs_MVCJobListQueueTest {

// Runs the job alone on the program's job thread until the thread has
// ended and the user was told (the job's end and the queue's end, as the
// thread reported them); false when the thread did not end.
bool runAloneUntilTold(const std::shared_ptr<Element> &job, kvtest::Answering &answer)
{
    if (!JobProcessHelper::getInstance()->enqueueJob(job)) {
        return false;
    }
    JobProcessHelper::getInstance()->start();
    waitFor([&] { return answer.runs > 0 || JobProcessHelper::getInstance()->isFinished(); });
    if (!JobProcessHelper::getInstance()->wait(20000)) {
        return false;
    }
    waitFor([&] { return answer.runs > 0; });
    StandardMessages::getInstance()->finalize(0);
    return true;
}

// A layout job the scan converter refuses, saying why (the job's password
// does not open one of the scans, enciphered with another password): the
// run's end tells the user the converter's reason with the layout, instead
// of saying that the files cannot be found, and the log has the reason too.
// The converter stands in for the real one with its words and its status.
TEST_F(JobListTest, ALayoutTheConverterRefusesIsNamedWithItsReason)
{
    config->setLong(QStringLiteral("WaitFlags"), -1);
    const QString folder = kvtest::makeTempDir(QStringLiteral("refused"));
    const QString reason = QStringLiteral("the job file's password does not open the enciphered scan 1 (tworoom_2) "
                                          "of the scan index %1/s.zrdx")
                               .arg(folder);
    ConverterRunner::setProcessProgram(layoutjobtest::standInConverter(
        folder, QStringLiteral("echo 'Folder made private (mode 0700, was 0755): /home/user/.cache/Kelvane' >&2\n"
                               "echo \"ZrdConverter: %1\" >&2\nexit 1\n")
                    .arg(reason)));
    struct Restore {
        ~Restore() { ConverterRunner::setProcessProgram(QString()); }
    } restore;
    auto section = layoutjobtest::layoutAroundTwoScans(folder, QStringLiteral("Section_1"));
    model->updateElement(section, false);
    kvtest::Answering answer([](QDialog &d) { d.accept(); });
    const kvtest::LogCapture log;
    ASSERT_TRUE(runAloneUntilTold(section, answer));
    // The job ended with the layout error (the job list then sets the row
    // idle again).
    EXPECT_TRUE(log.contains(QStringLiteral("Job Done:  1008 2097152"))) << log.text().toStdString();
    ASSERT_EQ(answer.runs, 1);
    EXPECT_FALSE(answer.last.text.contains("cannot process the job")) << answer.last.text.toStdString();
    EXPECT_TRUE(answer.last.text.contains(QStringLiteral("Section_1.kvo: ") + reason)) << answer.last.text.toStdString();
    EXPECT_TRUE(log.contains(reason)) << log.text().toStdString();
    // The next run starts with nothing to tell.
    dock->onJobStateChanged(nullptr, 4);
    StandardMessages::getInstance()->finalize(0);
    EXPECT_EQ(answer.runs, 1);
}

} // namespace kvt_jobs_MVCJobListQueueTest

namespace kvt_jobs_MVCJobListQueueTest {

// A program of a layout job that ends by a signal (killed, crashed) or with
// a code and no reason of its own: the run's end names the layout with how
// the program ended, not as files that cannot be found, and the row says
// the job failed, its tool tip how. The scan converter and the CAD
// converter of the export step stand in for the real ones.
TEST_F(JobListTest, AProgramThatEndsAbnormallyIsNamedAndTheRowShowsTheJobFailed)
{
    config->setLong(QStringLiteral("WaitFlags"), -1);
    struct Case {
        const char *name;
        QString converter;    // the scan converter's body
        QString cad;          // the CAD converter's body; empty: no export ticked
        const char *abnormal; // as the message and the row name it
    };
    const QString folder = kvtest::makeTempDir(QStringLiteral("abnormal"));
    const QString renders = layoutjobtest::converterCases(folder).front().body;
    const Case cases[] = {
        {"scan converter killed", QStringLiteral("echo 'Progress 1 Scan 1 of 1: A'\nkill -9 $$\n"), QString(),
         "ZrdConverter ended by signal 9 (SIGKILL)"},
        {"scan converter ending with a code only",
         QStringLiteral("echo 'Folder made private (mode 0700, was 0755): /c/Kelvane' >&2\nexit 3\n"), QString(),
         "ZrdConverter ended with code 3"},
        {"CAD converter killed", renders, QStringLiteral("kill -SEGV $$\n"), "Kvo2Dwg ended by signal 11 (SIGSEGV)"},
    };
    struct Restore {
        ~Restore()
        {
            ConverterRunner::setProcessProgram(QString());
            qvdefs::setKvo2DwgProgram(QString());
        }
    } restore;
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("Section_%1").arg(++n);
        ConverterRunner::setProcessProgram(layoutjobtest::standInConverter(folder, c.converter));
        const QString cad = folder + QStringLiteral("/cad.sh");
        ASSERT_TRUE(AtomicFile::writeFile(cad, "#!/bin/sh\n" + c.cad.toUtf8()));
        QFile::setPermissions(cad, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qvdefs::setKvo2DwgProgram(cad);
        auto section = layoutjobtest::layoutAroundTwoScans(folder, name);
        section->setExportType(qvdefs::EXPORT_DXF, !c.cad.isEmpty());
        model->updateElement(section, false);
        kvtest::Answering answer([](QDialog &d) { d.accept(); });
        ASSERT_TRUE(runAloneUntilTold(section, answer));
        ASSERT_EQ(answer.runs, 1);
        EXPECT_FALSE(answer.last.text.contains("cannot process the job")) << answer.last.text.toStdString();
        EXPECT_FALSE(answer.last.text.contains("could not be written")) << answer.last.text.toStdString();
        EXPECT_TRUE(answer.last.text.contains("ended abnormally")) << answer.last.text.toStdString();
        EXPECT_TRUE(answer.last.text.contains(name + QStringLiteral(".kvo: ") + QLatin1String(c.abnormal)))
            << answer.last.text.toStdString();
        // The row is idle, can run again, and says that the job failed.
        EXPECT_EQ(statusOf(section), 0);
        EXPECT_EQ(bar(section)->format(), "Layout: failed");
        EXPECT_EQ(label(section)->toolTip(),
                  name + QStringLiteral(".kvo\nLayout: failed: ") + QLatin1String(c.abnormal));
        // The next run starts with nothing to tell.
        dock->onJobStateChanged(nullptr, 4);
        StandardMessages::getInstance()->finalize(0);
        EXPECT_EQ(answer.runs, 1);
        model->removeElement(section, nullptr, true);
    }
}

} // namespace kvt_jobs_MVCJobListQueueTest
