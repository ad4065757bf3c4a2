/*
 * Runs job elements through the job thread and checks the state codes it emits, the process status
 * left on the elements and the files written. A typical test builds elements with job(), attaches
 * a StateRecorder, queues the elements, calls runToEnd() and compares take() with the expected
 * pairs. In these pairs 1 means a job was taken, 2 that it ended, and 0 that it waits, failed
 * early or has a step still to come; a null element with 4 closes the list. Code 2 alone does not
 * mean success, so the status is checked as well. Jobs must be queued before the thread starts,
 * because a run ends when the queue is empty.
 */
#include "jobs/JobProcessHelper.h"

#include "defs/ElementTypes.h"
#include "elements/Element.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementRegistration.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"
#include "task/ConstellationTask.h"

#include "LogCapture.h"
#include "ScanFixture.h"
#include "TestEnv.h"
#include "defs/TaskStatus.h"
#include "elements/ElementScan.h"
#include "index/ZRDx.h"
#include "FileFaults.h"
#include "QvpFileHandler.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <utility>
#include <vector>

namespace kvt_jobs_JobProcessHelperTest {

namespace {

// Records the state codes the job thread emits, as they are emitted.
class StateRecorder
{
public:
    // Stays attached to the helper for its own lifetime. Create it before the run, since codes
    // emitted earlier are not seen.
    explicit StateRecorder(JobProcessHelper &helper)
    {
        // The direct connection calls the lambda in the emitting thread at the moment of the
        // signal. So the order is the order of emission and the list is complete once the thread
        // has been waited for, without an event loop. The mutex is needed because take() is called
        // from the test's thread.
        connection = QObject::connect(
            &helper, &JobProcessHelper::jobStateChanged, &helper,
            [this](std::shared_ptr<Element> element, int code) {
                QMutexLocker lock(&mutex);
                states.emplace_back(element, code);
            },
            Qt::DirectConnection);
    }
    // The lambda holds a pointer to this recorder, and the helper is used again after the recorder
    // is gone. Left connected, a later run would write into a destroyed object.
    ~StateRecorder() { QObject::disconnect(connection); }

    std::vector<std::pair<std::shared_ptr<Element>, int>> take()
    {
        // The returned vector is built before the lock is released, so the move itself is guarded.
        // Taking the codes also clears them: a second run with the same recorder yields its own
        // codes only, which the vectorizer test relies on.
        QMutexLocker lock(&mutex);
        return std::move(states);
    }

private:
    QMetaObject::Connection connection;
    QMutex mutex;
    std::vector<std::pair<std::shared_ptr<Element>, int>> states;
};

// A layout file the layout jobs find (their sheets are made at conversion).
QString layoutFile()
{
    // Made on the first call and shared by the layout jobs of the whole test process, so a test
    // must not change or remove it.
    static const QString path = [] {
        const QString file = kvtest::makeTempDir(QStringLiteral("jobs")) + QStringLiteral("/Made.kvo");
        QFile kvo(file);
        if (kvo.open(QIODevice::WriteOnly)) {
            // A layout and an elevation sheet without tiles: exports asked
            // for are attempted (only sheets the file holds are exported).
            kvo.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KVO version=\"4\">\n"
                      "<Sheet id=\"0\" type=\"layout\" projection=\"top\" unit=\"m\"/>\n"
                      "<Sheet id=\"1\" type=\"elevation\" projection=\"top\" unit=\"m\"/>\n</KVO>\n");
        }
        // The QFile is closed when the lambda ends, so the content is on disk before a job can
        // open the path.
        return file;
    }();
    return path;
}

// A job of the type; a layout with no export switched on and an existing
// layout file.
std::shared_ptr<Element> job(int type)
{
    auto element = ElementFactory::getInstance()->createElement(type);
    if (!element) {
        // For a type the factory does not make, a plain element carrying just the type number
        // stands in. It can still be queued, which lets a test send a kind the thread may not
        // know.
        element = std::make_shared<Element>();
        element->setType(type);
    }
    if (auto *processable = dynamic_cast<ElementProcessable *>(element.get())) {
        // Switches are cleared here so that a test gets exactly the exports it turns on itself.
        processable->setExportType(-1, false);
        if (type == 1008) {
            processable->setOutputFile(layoutFile());
        }
    }
    return element;
}

// The element must be a processable one: the result of the cast is used unchecked, so the plain
// fallback element of job() must not be passed.
int statusOf(const std::shared_ptr<Element> &element)
{
    return dynamic_cast<ElementProcessable *>(element.get())->getProcessStatus();
}

// A failed assertion leaves this function only, not the calling test, which then goes on to its
// own checks. The limit is 20 seconds for the whole queue, not per job.
void runToEnd(JobProcessHelper &helper)
{
    helper.start();
    ASSERT_TRUE(helper.wait(20000));
}

} // namespace

// The pair of a null element and 4 is the end-of-queue signal that closes the expected lists in
// the other tests too.
TEST(JobProcessHelperTest, EmptyQueueSignalsFourOnly)
{
    auto helper = JobProcessHelper::getInstance();
    StateRecorder recorder(*helper);
    runToEnd(*helper);
    const auto states = recorder.take();
    // An assertion, not an expectation, because the next lines index the first entry.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].first, nullptr);
    EXPECT_EQ(states[0].second, 4);
}

TEST(JobProcessHelperTest, LayoutJobsRunInOrder)
{
    auto helper = JobProcessHelper::getInstance();
    StateRecorder recorder(*helper);
    auto first = job(1008);
    auto second = job(1008);
    ASSERT_TRUE(helper->enqueueJob(first));
    ASSERT_TRUE(helper->enqueueJob(second));
    // The refusal has to leave the queue unchanged: the expected list below holds the first layout
    // once, with one 1 and one 2.
    EXPECT_FALSE(helper->enqueueJob(first)); // queued already
    runToEnd(*helper);
    const auto states = recorder.take();
    // The second job is taken only after the first has ended. Overlapping jobs would give 1, 1, 2,
    // 2 instead of 1, 2, 1, 2.
    const std::vector<std::pair<std::shared_ptr<Element>, int>> expected{
        {first, 1}, {first, 2}, {second, 1}, {second, 2}, {nullptr, 4}};
    EXPECT_EQ(states, expected);
    EXPECT_EQ(statusOf(first), 2);
    EXPECT_EQ(statusOf(second), 2);
}

TEST(JobProcessHelperTest, KindsWithoutHandler)
{
    auto helper = JobProcessHelper::getInstance();
    StateRecorder recorder(*helper);
    kvtest::LogCapture log;
    auto angle = job(1009);
    auto contour = job(1030);
    auto layout = job(1008);
    helper->enqueueJob(angle);
    helper->enqueueJob(contour);
    helper->enqueueJob(layout);
    runToEnd(*helper);
    // The angle job is taken but never gets a 2, and it does not stop the queue: the contour and
    // the layout behind it still run to their end.
    const std::vector<std::pair<std::shared_ptr<Element>, int>> expected{
        {angle, 1}, {contour, 1}, {contour, 2}, {layout, 1}, {layout, 2}, {nullptr, 4}};
    EXPECT_EQ(recorder.take(), expected);
    EXPECT_TRUE(log.contains("Unknow Job Type to process"));
}

// Every job whose task computes nothing in this edition runs its task like
// any job and ends finished with the status "not computed", never done: no
// file is written for it.
TEST(JobProcessHelperTest, JobsWhoseTasksComputeNothingEndNotComputed)
{
    const struct {
        const char *what;
        int type;
        const char *log; // a line the run writes, or nullptr
    } cases[] = {
        {"volume", qvdefs::TYPE_VOLUME, "Volume-Task Error-Code: false"},
        {"mesh", qvdefs::TYPE_MESH, "Mesh-Task Error-Code: false"},
        {"merger", qvdefs::TYPE_MERGER, "Merger-Task Error-Code: false"},
        {"photo match", qvdefs::TYPE_PHOTOMATCH, "Merger-Task Error-Code: false"},
        {"transform", qvdefs::TYPE_TRANSFORM, nullptr},
        {"web export", qvdefs::TYPE_WEB, nullptr},
        {"cloud export", qvdefs::TYPE_CLOUDEXPORT, "CEx-Task Error-Code: false"},
        {"feature finding", qvdefs::TYPE_FEATUREFIND, nullptr},
        {"auto vectorizer", qvdefs::TYPE_AUTOVECTORIZER, "Vec-Task Error-Code: false"},
        {"colourisation", qvdefs::TYPE_COLORIZE, nullptr},
        {"contour", qvdefs::TYPE_CONTOUR, nullptr},
    };
    // One helper serves all cases. Recorder and log are made anew in each round, so a code or log
    // line of one kind cannot satisfy the check of the next.
    auto helper = JobProcessHelper::getInstance();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto element = job(c.type);
        auto *processable = dynamic_cast<ElementProcessable *>(element.get());
        ASSERT_NE(processable, nullptr);
        if (c.type == qvdefs::TYPE_WEB) {
            processable->setExportType(6, true); // a web job runs only with an export switched on
        }
        // A known status is set first, so finding "not computed" afterwards shows that the run
        // itself wrote it.
        processable->setProcessStatus(ElementProcessable::JOB_RUNS);
        StateRecorder recorder(*helper);
        kvtest::LogCapture log;
        helper->enqueueJob(element);
        runToEnd(*helper);
        // The codes are the same as for a job that succeeded. What tells the two apart is the
        // status on the element, checked next.
        const std::vector<std::pair<std::shared_ptr<Element>, int>> expected{
            {element, 1}, {element, 2}, {nullptr, 4}};
        EXPECT_EQ(recorder.take(), expected);
        EXPECT_EQ(statusOf(element), int(qvdefs::JOB_NOTCOMPUTED));
        if (c.log) {
            EXPECT_TRUE(log.contains(QLatin1String(c.log))) << log.text().toStdString();
        }
    }
}

// A vector group waits for the vectorizers queued behind it (code 0), then
// writes the exports that are switched on: here Collada and XYZ, no DXF.
TEST(JobProcessHelperTest, VectorizerExportJobWritesItsSwitchedExports)
{
    auto helper = JobProcessHelper::getInstance();
    const QString dir = kvtest::makeTempDir(QStringLiteral("vecjob"));
    auto sheet = job(qvdefs::TYPE_SECTION);
    auto group = std::dynamic_pointer_cast<ElementVectorizerGroup>(job(qvdefs::TYPE_VECTORIZERGROUP));
    ASSERT_TRUE(group);
    // The group is placed below a sheet, and the line and its points below the group, so the
    // exports have a tree to walk.
    sheet->addChild(group);
    // The exports take folder and base name from this path and put their own suffix:
    // Vectorize_3.dwg leads to Vectorize_3.dae and Vectorize_3.xyz.
    group->setOutputFile(dir + QStringLiteral("/Vectorize_3.dwg"));
    group->setExportType(2, true);
    group->setExportType(5, true);
    auto line = ElementFactory::getInstance()->createElement(qvdefs::TYPE_VECLINE);
    group->addChild(line);
    // Two points that differ in x only, as homogeneous 4x1 columns. They come back in the XYZ file
    // as two lines with four decimals, "0.0000 1.0000 0.5000" and "2.0000 1.0000 0.5000".
    for (const double x : {0.0, 2.0}) {
        auto point = std::dynamic_pointer_cast<ElementVecPoint>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_VECPOINT));
        point->setPosition((cv::Mat_<double>(4, 1) << x, 1.0, 0.5, 1.0));
        line->addChild(point);
    }
    // Listed in name order, because the folder is read sorted by name for the comparison.
    const QStringList written{QStringLiteral("Vectorize_3.dae"), QStringLiteral("Vectorize_3.xyz")};

    StateRecorder recorder(*helper);
    auto vectorizer = job(qvdefs::TYPE_AUTOVECTORIZER);
    helper->enqueueJob(group);
    helper->enqueueJob(vectorizer);
    runToEnd(*helper);
    // The group finds a vectorizer still queued, so it gets 0 and writes nothing. It is not put
    // back by itself: no second pair for it follows the vectorizer, and the test has to queue it
    // again.
    std::vector<std::pair<std::shared_ptr<Element>, int>> expected{
        {group, 1}, {group, 0}, {vectorizer, 1}, {vectorizer, 2}, {nullptr, 4}};
    EXPECT_EQ(recorder.take(), expected);
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files).isEmpty());

    QStringList statusTexts;
    // The lambda runs in the job thread and appends to a local list without a lock. That works
    // because the list is read only after runToEnd() has waited for the thread.
    const auto connection = QObject::connect(
        helper.get(), &JobProcessHelper::updateStatusElement, helper.get(),
        [&statusTexts](std::shared_ptr<Element>, QString text, float part, float base) {
            statusTexts << QStringLiteral("%1 %2/%3").arg(text).arg(part).arg(base);
        },
        Qt::DirectConnection);
    // With no vectorizer behind it now, the same group runs through and ends with 2.
    helper->enqueueJob(group);
    runToEnd(*helper);
    QObject::disconnect(connection);
    expected = {{group, 1}, {group, 2}, {nullptr, 4}};
    EXPECT_EQ(recorder.take(), expected);
    EXPECT_EQ(statusOf(group), 2);
    // Progress counts all three export steps, including the DWG/DXF one whose switch is off. So
    // "1/3" is reported although the folder check below finds no such file.
    EXPECT_EQ(statusTexts, (QStringList{"Export DWG/DXF 1/3", "Export Collada 2/3", "Export XYZ 3/3"}));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files, QDir::Name), written);
    EXPECT_EQ(kvtest::readAll(dir + QStringLiteral("/Vectorize_3.xyz")),
              QByteArray("0.0000 1.0000 0.5000\r\n2.0000 1.0000 0.5000\r\n"));
    // The links between the elements are cut by hand at the end. The sheet comes last because the
    // list of the others is read from it.
    for (const auto &element : sheet->getChildren(Element::TYPE_ABSTRACT, true)) {
        element->clearRelations();
    }
    sheet->clearRelations();
}

TEST(JobProcessHelperTest, ExportAskedForButNotWritableIsNoSuccess)
{
    auto helper = JobProcessHelper::getInstance();
    auto layout = job(1008);
    auto *section = dynamic_cast<ElementBaseSection *>(layout.get());
    // These sheet kinds go with an export that is switched on, so the job has something to export
    // and must attempt it.
    section->setSheetTypes(0x1 | 0x100);
    section->setExportType(1, true);
    helper->enqueueJob(layout);
    runToEnd(*helper);
    // An export that was asked for and did not come about keeps the job from status 2, which a
    // layout gets when nothing is asked for.
    EXPECT_EQ(statusOf(layout), 2048);

    // Only the delta sheet: nothing to export, the job is done.
    auto delta = job(1008);
    // The export switch is the same as above and only the sheet kind differs, so it is the kind
    // that makes the job end as done here.
    dynamic_cast<ElementBaseSection *>(delta.get())->setSheetTypes(0x8);
    dynamic_cast<ElementBaseSection *>(delta.get())->setExportType(1, true);
    helper->enqueueJob(delta);
    runToEnd(*helper);
    EXPECT_EQ(statusOf(delta), 2);
}

TEST(JobProcessHelperTest, CloudExportKeepsItsInputsAndWebWithoutSwitchesStops)
{
    auto helper = JobProcessHelper::getInstance();
    StateRecorder recorder(*helper);
    auto cloud = job(1028);
    auto *exportJob = dynamic_cast<ElementProcessable *>(cloud.get());
    exportJob->setInputFiles({"/p/a.zrdx"});
    // The getter returns a reference, so this assignment changes the element itself.
    exportJob->getUsedScans() = {3, 4};
    auto web = job(1020);
    helper->enqueueJob(cloud);
    helper->enqueueJob(web);
    runToEnd(*helper);
    // The web job is taken and gets no 2, since job() has cleared its switches; with one switched
    // on it does end with 2, as the test of the uncomputed kinds shows. The queue still closes
    // normally.
    const std::vector<std::pair<std::shared_ptr<Element>, int>> expected{
        {cloud, 1}, {cloud, 2}, {web, 1}, {nullptr, 4}};
    EXPECT_EQ(recorder.take(), expected);
    EXPECT_EQ(statusOf(cloud), int(qvdefs::JOB_NOTCOMPUTED));
    // Ending without a result must not clear what the job was set up with, so files and scans are
    // compared with the values set before the run.
    EXPECT_EQ(exportJob->getInputFiles(), QStringList{"/p/a.zrdx"});
    EXPECT_EQ(exportJob->getUsedScans(), (QList<qint64>{3, 4}));
}

// A virtual scan's job renders it through the panorama task from the scans
// of the project's index: afterwards it is virtual only and done, with its
// container; a fetch that fails leaves the error word as its status.
TEST(JobProcessHelperTest, VirtualPanoramaJobRendersTheScan)
{
    const QString dir = kvtest::makeTempDir("virtualjob");
    scanfixture::ScanSpec spec;
    const auto source = scanfixture::makeScan(dir, spec);
    ASSERT_TRUE(source);
    auto scan = std::dynamic_pointer_cast<ElementScan>(job(1031));
    ASSERT_TRUE(scan);
    // The new scan shares the index object of the source scan. That is why the rendered entry can
    // later be looked up through the source.
    scan->setZRDx(source->getZRDx());
    // The result becomes entry 2 of the index and is rendered from scan 1, named in the used scans
    // below.
    scan->setScanID(2);
    scan->setName(QStringLiteral("project_V_2"));
    scan->setRegStatus(ElementScan::REG_VIRTUAL | ElementScan::REG_UNIMPORTED);
    scan->getUsedScans() = {1};
    scan->setMotion(cv::Mat_<double>::eye(4, 4));
    // Rows and columns differ on purpose of the check below: reading back 20 and 40 also shows
    // that they are not swapped.
    scan->setPanoRows(20);
    scan->setPanoCols(40);
    scan->setRenderTypes(0x100000 | 0x1000000);
    scan->setRangeMin(0.0);
    scan->setRangeMax(50.0);
    scan->setInputFiles({dir + QStringLiteral("/project.zrdx")});
    scan->setOutputFile(dir + QStringLiteral("/project_V_2.zrd"));

    auto helper = JobProcessHelper::getInstance();
    StateRecorder recorder(*helper);
    helper->enqueueJob(scan);
    runToEnd(*helper);
    const std::vector<std::pair<std::shared_ptr<Element>, int>> expected{{scan, 1}, {scan, 2}, {nullptr, 4}};
    EXPECT_EQ(recorder.take(), expected);
    // Only the virtual flag remains; the unimported flag is dropped once the scan has been
    // rendered.
    EXPECT_EQ(scan->getRegStatus(), ElementScan::REG_VIRTUAL);
    EXPECT_EQ(statusOf(scan), 2);
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/project_V_2.zrd")));
    EXPECT_TRUE(source->getZRDx()->isVirtual(2));
    // The index file has the rendered entry, with the scan's real size.
    zrd::ZRDx reread(dir + QStringLiteral("/project.zrdx"));
    EXPECT_TRUE(reread.isVirtual(2));
    int rows = 0, cols = 0;
    EXPECT_TRUE(reread.getRowColCount(2, rows, cols));
    EXPECT_EQ(rows, 20);
    EXPECT_EQ(cols, 40);

    // The index the scan names is gone: the fetch fails.
    auto lost = std::dynamic_pointer_cast<ElementScan>(job(1031));
    lost->setRegStatus(ElementScan::REG_VIRTUAL | ElementScan::REG_UNIMPORTED);
    lost->setInputFiles({dir + QStringLiteral("/missing.zrdx")});
    helper->enqueueJob(lost);
    runToEnd(*helper);
    EXPECT_EQ(statusOf(lost), int(qvdefs::STATUSERROR_FETCH));
    // After the failed fetch both flags are still set, so the scan keeps counting as not yet
    // rendered.
    EXPECT_EQ(lost->getRegStatus(), ElementScan::REG_VIRTUAL | ElementScan::REG_UNIMPORTED);
}

// The 3D view's job runs the level-of-detail task; the view's own process
// status is left as it was, and the job is never refused.
TEST(JobProcessHelperTest, ThreeDViewJobRunsTheLevelOfDetailTask)
{
    auto helper = JobProcessHelper::getInstance();
    StateRecorder recorder(*helper);
    auto view = job(qvdefs::TYPE_3DVIEW);
    // Read from the fresh element rather than written as a number, because the rule is that the
    // run leaves the status alone, whatever it was.
    const int before = statusOf(view);
    helper->enqueueJob(view);
    runToEnd(*helper);
    const std::vector<std::pair<std::shared_ptr<Element>, int>> expected{{view, 1}, {view, 2}, {nullptr, 4}};
    EXPECT_EQ(recorder.take(), expected);
    EXPECT_EQ(statusOf(view), before);
}

TEST(JobProcessHelperTest, RegistrationJobRunsTheConstellationTaskForUnregisteredScans)
{
    const int reg = ElementScan::REG_REGISTERED;
    // Disabled and virtual scans do not count as usable. A registration is needed when a usable
    // scan is unregistered or when there is just one scan; two registered scans go straight to the
    // report. No case sets an output file, so wherever the report is reached the status is the
    // save error.
    const struct {
        const char *what;
        QList<int> scans; // registration status of each scan
        std::vector<int> codes; // for the registration, between taken (1) and the queue's end
        int status;
        bool needLogged; // "Flag Need Registration: " true
    } cases[] = {
        {"no usable scan", {ElementScan::REG_DISABLED, ElementScan::REG_VIRTUAL}, {0},
         int(qvdefs::STATUSERROR_INDEPENDENTGRAPH), false},
        // The poses of the unregistered scan are not computed: no report.
        {"one unregistered of three", {reg, 0, reg}, {2}, int(qvdefs::JOB_NOTCOMPUTED), true},
        // One scan: the task runs, then the report is due; without an output
        // file it cannot be written, which ends the job with an error.
        {"a single scan", {reg}, {0, 2}, int(qvdefs::STATUSERROR_SAVE), true},
        {"all registered: the report is due", {reg, reg}, {2}, int(qvdefs::STATUSERROR_SAVE), false},
    };
    auto helper = JobProcessHelper::getInstance();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto registration = std::dynamic_pointer_cast<ElementRegistration>(job(qvdefs::TYPE_REGISTRATION));
        ASSERT_TRUE(registration);
        registration->setProcessStatus(0);
        // Holds a reference to each scan until the round is over, independent of what the
        // registration keeps.
        QList<std::shared_ptr<Element>> made;
        for (int i = 0; i < c.scans.size(); ++i) {
            auto scan = std::dynamic_pointer_cast<ElementScan>(job(qvdefs::TYPE_SCAN));
            scan->setScanID(i + 1);
            scan->setRegStatus(c.scans.at(i));
            registration->assignScanToGroup(QStringLiteral("Base"), scan);
            made << scan;
        }
        StateRecorder recorder(*helper);
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        helper->enqueueJob(registration);
        runToEnd(*helper);
        // The codes of the case are put between the fixed first and last pair. For the single scan
        // this gives 1, 0, 2 for the registration and then the closing 4.
        std::vector<std::pair<std::shared_ptr<Element>, int>> expected{{registration, 1}};
        for (const int code : c.codes) {
            expected.emplace_back(registration, code);
        }
        expected.emplace_back(nullptr, 4);
        EXPECT_EQ(recorder.take(), expected);
        EXPECT_EQ(statusOf(registration), c.status);
        // Compared for equality, so the cases without a need also check that the line is absent.
        EXPECT_EQ(log.contains("Flag Need Registration: true"), c.needLogged) << log.text().toStdString();
        // The task released the registration.
        EXPECT_FALSE(ConstellationTask::instance()->getElement());
        for (const auto &element : registration->getChildren(Element::TYPE_ABSTRACT, true)) {
            element->clearRelations();
        }
        registration->clearRelations();
    }
}

// After the registration the job writes the report at the registration's
// output file. An old report there is removed first, but only inside the
// project's folders, and a link as a link.
TEST(JobProcessHelperTest, RegistrationJobWritesTheReport)
{
    enum Old { NoOld, OldFile, OldLink };
    // Both failing cases leave the save error, but the code differs: 0 when the old file lies
    // outside the project and is not removed, 2 when the report was attempted and could not be
    // written.
    const struct {
        const char *what;
        bool inProject;   // output below the project's results folder
        bool folderExists;
        Old old;
        std::vector<int> codes;
        int status;
        bool written;
    } cases[] = {
        {"fresh report", true, true, NoOld, {2}, 2, true},
        {"old report replaced", true, true, OldFile, {2}, 2, true},
        {"link inside the project removed as a link", true, true, OldLink, {2}, 2, true},
        {"old report outside the project stays", false, true, OldFile, {0}, int(qvdefs::STATUSERROR_SAVE), false},
        {"report that cannot be written", true, false, NoOld, {2}, int(qvdefs::STATUSERROR_SAVE), false},
    };
    auto helper = JobProcessHelper::getInstance();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = kvtest::makeTempDir(QStringLiteral("regreport"));
        // The project file fixes what counts as inside: for p.qvp the results lie in p_Results
        // beside it. The second temporary folder made below is outside.
        auto project = std::make_shared<QvpFileHandler>(dir + QStringLiteral("/p.qvp"));
        const QString results = dir + QStringLiteral("/p_Results/Documentation");
        ASSERT_TRUE(QDir().mkpath(results));
        const QString outside = kvtest::makeTempDir(QStringLiteral("elsewhere"));
        const QString folder = c.inProject ? results : outside;
        // With a missing folder the path becomes ".../Documentation/missing/Report_0.pdf". The job
        // does not create that folder, so writing fails.
        const QString output =
            folder + (c.folderExists ? QString() : QStringLiteral("/missing")) + QStringLiteral("/Report_0.pdf");
        const QString target = outside + QStringLiteral("/target.pdf");
        const QByteArray oldText("old report");
        if (c.old == OldFile) {
            QFile file(output);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(oldText);
        } else if (c.old == OldLink) {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(oldText);
            file.close();
            // The link lies inside the project but points to a file outside it. Removing or
            // writing through the link would hit the outside file, which is what this case checks.
            ASSERT_TRUE(QFile::link(target, output));
        }

        auto registration = std::dynamic_pointer_cast<ElementRegistration>(job(qvdefs::TYPE_REGISTRATION));
        ASSERT_TRUE(registration);
        registration->setProcessStatus(0);
        registration->setQvpFile(project);
        registration->setOutputFile(output);
        // Two registered scans, so no registration is needed and the codes concern the report
        // alone. A single scan would add a 0 in front.
        for (int i = 0; i < 2; ++i) {
            auto scan = std::dynamic_pointer_cast<ElementScan>(job(qvdefs::TYPE_SCAN));
            scan->setScanID(i + 1);
            scan->setName(QStringLiteral("Scan%1").arg(i + 1));
            scan->setRegStatus(ElementScan::REG_REGISTERED);
            cv::Mat_<double> motion = cv::Mat_<double>::eye(4, 4);
            // The first scan stays at the origin and the second is moved by 5 along x. The text
            // check below therefore looks for zeros behind "1 Scan1".
            motion(0, 3) = 5.0 * i;
            scan->setMotion(motion);
            registration->assignScanToGroup(QStringLiteral("Base"), scan);
        }
        StateRecorder recorder(*helper);
        helper->enqueueJob(registration);
        runToEnd(*helper);
        std::vector<std::pair<std::shared_ptr<Element>, int>> expected{{registration, 1}};
        for (const int code : c.codes) {
            expected.emplace_back(registration, code);
        }
        expected.emplace_back(nullptr, 4);
        EXPECT_EQ(recorder.take(), expected);
        EXPECT_EQ(statusOf(registration), c.status);
        const QFileInfo info(output);
        // Existence is not enough: the old file holds "old report" and would pass for a new one.
        // The path must be a regular file, no longer a link, and start with the PDF mark.
        EXPECT_EQ(info.exists() && !info.isSymLink() && kvtest::readAll(output).startsWith("%PDF"), c.written);
        // The registration as text beside the report, written with it.
        const QByteArray text = kvtest::readAll(QFileInfo(output).absolutePath() + QStringLiteral("/Report_0.txt"));
        // The leading line break ties the match to the start of a line, so "11 Scan1" would not
        // count. Where no report is written, the text must be missing too.
        EXPECT_EQ(text.contains("\r\n1 Scan1 0.00000 0.00000 0.00000 "), c.written) << text.toStdString();
        if (c.old == OldFile && !c.written) {
            // A refused job leaves the old report byte for byte as it was.
            EXPECT_EQ(kvtest::readAll(output), oldText);
        }
        if (c.old == OldLink) {
            // The target still has its old content, so the link was removed and not followed.
            EXPECT_EQ(kvtest::readAll(target), oldText);
        }
        for (const auto &element : registration->getChildren(Element::TYPE_ABSTRACT, true)) {
            element->clearRelations();
        }
        registration->clearRelations();
    }
}

// A feature-finding job runs the feature-find task (whose thread only cleans
// up), ends done and drops the registrations queued behind it; other jobs
// stay queued.
TEST(JobProcessHelperTest, FeatureFindJobDropsQueuedRegistrations)
{
    auto helper = JobProcessHelper::getInstance();
    StateRecorder recorder(*helper);
    auto featureFind = job(qvdefs::TYPE_FEATUREFIND);
    auto registration = job(qvdefs::TYPE_REGISTRATION);
    auto layout = job(qvdefs::TYPE_SECTION);
    helper->enqueueJob(featureFind);
    helper->enqueueJob(registration);
    helper->enqueueJob(layout);
    runToEnd(*helper);
    // The registration stood between the other two and yet gets no code at all, not even the 1 of
    // a job being taken. The layout behind it runs as usual, so only registrations are dropped.
    const std::vector<std::pair<std::shared_ptr<Element>, int>> expected{
        {featureFind, 1}, {featureFind, 2}, {layout, 1}, {layout, 2}, {nullptr, 4}};
    EXPECT_EQ(recorder.take(), expected);
    // The job ends with code 2, but its status says "not computed" rather than 2.
    EXPECT_EQ(statusOf(featureFind), int(qvdefs::JOB_NOTCOMPUTED));
}

} // namespace kvt_jobs_JobProcessHelperTest
