// The job list's reactions to the states the job thread reports.
#include "jobs/MVCJobList.h"
#include "defs/ExportTypes.h"

#include "ProjectManager.h"
#include "controller/MVCController2d.h"
#include "defs/ElementTypes.h"
#include "defs/TaskStatus.h"
#include "mdi/QCustomMdiSubWindow.h"
#include "jobs/AutoMerger.h"
#include "jobs/JobProcessHelper.h"
#include "jobs/JobTableModel.h"
#include "jobs/Processable.h"
#include "messages/MessageCodes.h"
#include "messages/StandardMessages.h"
#include "mvc/MVCModelBase.h"
#include "mvc/ViewStep.h"
#include "MainWindowServices.h"
#include "controller/Strategy.h"

#include "StatisticsHandler.h"
#include "app/QuarvindApplication.h"
#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "defs/EnumTexts.h"
#include "defs/Styles.h"
#include "elements/Element.h"
#include "elements/ElementBaseSection.h"
#include "layout/LayoutRenderRun.h"
#include "elements/ElementColorize.h"
#include "elements/ElementFeature.h"
#include "elements/ElementFeatureFind.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementScan.h"
#include "elements/ElementStream.h"
#include "elements/product/ElementMerger.h"
#include "elements/product/ElementWeb.h"
#include "elements/vector/ElementVectorizerGroup.h"
#include "index/ZRDx.h"
#include "task/ConstellationTask.h"

#include <QDebug>
#include <QFileInfo>
#include <QIcon>
#include <QPointer>
#include <QPushButton>
#include <QTableView>

namespace {

// The registration's "did not converge" bit has no name in the job status
// table; only this message dispatch tests it.
constexpr int kStatusNotConverged = 0x20000000;
constexpr int kPanoViewPointCloud = 3;
constexpr int kDataTypeColor = 7;

bool outsideLatin1(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xFF) {
            return true;
        }
    }
    return false;
}

// A report of the job thread arrives queued: its element may have left the
// project in between (a layout removed while its job ran, the standard views
// regenerated). Such a report must not bring the element back.
bool stillInProject(const MVCModelBase &model, const std::shared_ptr<Element> &element)
{
    return element && model.getElementByUuid(element->getUuid()) == element;
}

bool draggingTool()
{
    MVCController2d *controller = ProjectManager::getInstance()->getMVCController2d();
    const std::shared_ptr<Strategy> strategy = controller ? controller->getStrategy() : nullptr;
    return strategy && strategy->isDragging();
}

} // namespace

void MVCJobList::onJobStateChanged(std::shared_ptr<Element> element, int code)
{
    // Handling a report can run events (a message), and the thread's next
    // reports arrive within them: handled there, the report that a job has
    // finished reopened its view while the report that it was taken was
    // still closing it. They wait here and are handled in turn.
    pendingReports.append(qMakePair(std::move(element), code));
    if (handlingReports) {
        return;
    }
    // A report that comes while a step holds the views (an opening, a close,
    // the 3D view) waits until the step has ended: it would open or close a
    // view under it. A close in between drops it (stopAllJobs).
    if (ViewStep::busy()) {
        if (!reportsWaiting) {
            reportsWaiting = true;
            ViewStep::later(
                this, QStringLiteral("the job reports"),
                [this] {
                    reportsWaiting = false;
                    handleReports();
                },
                ViewStep::ProgramRequest);
        }
        return;
    }
    handleReports();
}

void MVCJobList::handleReports()
{
    if (handlingReports) {
        return;
    }
    handlingReports = true;
    const QPointer<MVCJobList> self(this);
    while (!pendingReports.isEmpty()) {
        const QPair<std::shared_ptr<Element>, int> report = pendingReports.takeFirst();
        {
            const ViewStep step;
            handleJobState(report.first, report.second);
        }
        if (!self) {
            return;
        }
    }
    handlingReports = false;
}

void MVCJobList::handleJobState(const std::shared_ptr<Element> &element, int code)
{
    switch (code) {
    case JobProcessHelper::STATE_TAKEN: {
        const auto manager = ProjectManager::getInstance();
        MVCModelBase *model = manager->getMVCModel();
        ElementProcessable *job = processableOf(element);
        if (job && !(model && stillInProject(*model, element))) {
            // Its project was closed since: nothing of it is looked for.
            qDebug().noquote() << "Job taken of an element no longer in the project: " << element->getName();
            repaint();
            return;
        }
        pb_processall->setText(tr("Stop Processing"));
        pb_processall->setIcon(QIcon(qvdefs::IconStop));
        const auto *section = dynamic_cast<const ElementBaseSection *>(element.get());
        if (job && section && manager->isFileOpen(job->getOutputFile()) && !layoutrender::needsRender(*section)
            && manager->saveElements(manager->getSubWindow(job->getOutputFile()), false)) {
            // A job that does not compute its layout file again (it writes
            // the exports) leaves the file's view where it is; the view's
            // annotations are in the file the job reads, as a close would
            // have written them.
            keptJobViews.insert(job->getOutputFile());
        } else if (job) {
            const QString output = job->getOutputFile();
            if (manager->isFileOpen(output)) {
                const int place = manager->viewPlace(output);
                if (place >= 0) {
                    viewPlaces.insert(output, place);
                }
                const QPointer<QCustomMdiSubWindow> active = manager->activeView();
                const bool jobViewActive = active && active == manager->getSubWindow(output);
                if (jobViewActive) {
                    activeJobViews.insert(output);
                }
                jobViewPlaces.keep(manager->getSubWindow(output));
                manager->closeView(output);
                // Closing a tab shows the first one; the user stays in the
                // view they were in.
                if (!jobViewActive && active) {
                    manager->activateView(active.data());
                }
            }
        }
        repaint();
        return;
    }
    case JobProcessHelper::STATE_FINISHED:
        onJobFinished(element);
        return;
    case JobProcessHelper::STATE_ENDED:
        onRegistrationPrepared(element);
        return;
    case JobProcessHelper::STATE_QUEUE_EMPTY:
        onQueueFinished();
        return;
    default:
        qDebug().noquote() << "MVCJobList::onJobStateChanged" << " Unknown Code";
        repaint();
        return;
    }
}

void MVCJobList::onJobFinished(const std::shared_ptr<Element> &element)
{
    MVCModelBase *model = ProjectManager::getInstance()->getMVCModel();
    ElementProcessable *job = processableOf(element);
    if (!model || !job) {
        return;
    }
    if (!stillInProject(*model, element)) {
        qDebug().noquote() << "Job Done of a removed element: " << element->getName();
        repaint();
        return;
    }
    if (job->getProcessStatus() == ElementProcessable::JOB_NOTCOMPUTED) {
        // Noted before anything below processes events: the report of the
        // queue's end may be handled within them, and it names this job.
        const QString output = job->getOutputFile();
        const QString entry = JobTableModel::jobKindText(*element) + QStringLiteral(": ") +
                              (output.isEmpty() ? element->getName() : QFileInfo(output).fileName());
        if (!notComputedJobs.contains(entry)) {
            notComputedJobs << entry;
        }
    }
    const auto manager = ProjectManager::getInstance();
    const auto messages = StandardMessages::getInstance();
    const bool stopped = job->getProcessStatus() == ElementProcessable::JOB_INTERRUPTED;
    if (stopped) {
        // Idle again; its row tells that it was stopped.
        jobModel->setStopped(element);
        job->setProcessStatus(0);
    }
    if (!draggingTool()) {
        model->updateElement(element, false);
    }
    jobModel->updateRows(element);
    const int status = job->getProcessStatus();
    qDebug().noquote() << "Job Done: " << element->getType() << status
                       << qvdefs::jobStatus2QString(static_cast<uint>(status));
    if (status == ElementProcessable::JOB_DONE) {
        StatisticsHandler::getInstance()->addToQueue(QStringLiteral("/Statistics/Elements"),
                                                     QVariant::fromValue(element));
    }

    const int type = element->getType();
    const bool done = status == ElementProcessable::JOB_DONE;
    // A job whose task computes nothing neither succeeded nor failed: it
    // keeps its status, and the run's end names it to the user.
    const bool notComputed = status == ElementProcessable::JOB_NOTCOMPUTED;
    const bool failed = status != ElementProcessable::JOB_DONE && status != 0 && !notComputed;
    // A job whose files could not be written says so, with the file.
    const bool saveFailed = (status & qvdefs::STATUSERROR_SAVE) != 0 && !done;
    // A layout job whose sheets were never made has nothing to export.
    const bool layoutMissing = status == int(qvdefs::STATUSERROR_LAYOUT);
    // Notes the job with why it failed in a list the run's end names.
    const auto noteWithWhy = [&](QStringList &list, const QString &why) {
        const QString output = job->getOutputFile();
        const QString entry =
            (output.isEmpty() ? element->getName() : QFileInfo(output).fileName()) + QStringLiteral(": ") + why;
        if (!list.contains(entry)) {
            list << entry;
        }
    };
    // Once per queue: 227 when the layout file is not there, 214 when it is
    // there but cannot be read.
    const auto reportMissingLayout = [&] {
        // A job the converter refused, saying why (a scan the job's
        // password does not open): the files are not missing, and the
        // run's end names the reason.
        const QString refusal = jobHelper ? jobHelper->takeLayoutRefusal(element) : QString();
        if (!refusal.isEmpty()) {
            noteWithWhy(refusedLayouts, refusal);
            return;
        }
        if (missingLayoutReported) {
            return;
        }
        missingLayoutReported = true;
        const auto section = std::dynamic_pointer_cast<ElementBaseSection>(element);
        const QString path = section ? section->getLayoutPath() : QString();
        missingLayoutShowing = true;
        messages->showMessage(!path.isEmpty() && QFileInfo(path).isFile() ? 214 : 227, this);
        missingLayoutShowing = false;
    };
    // A program of the job (a converter) that ended by a signal, or with a
    // code and no reason: the files are not missing and none failed to be
    // written; the run's end names the job with how the program ended, and
    // the row shows it failed.
    const QString abnormal = failed && jobHelper ? jobHelper->takeAbnormalEnd(element) : QString();
    // Run to its end (done or failed), or stopped by the user: the next
    // opening does not run it again. One whose program was ended from
    // outside (a signal, a crash) did not run to its end and stays noted.
    if (abnormal.isEmpty()) {
        forgetNote(job, stopped);
    } else {
        noteWithWhy(abnormalJobs, abnormal);
        if (jobHelper) {
            jobHelper->takeLayoutRefusal(element);
        }
        jobModel->setFailed(element, abnormal);
        job->setProcessStatus(0);
        model->updateElement(element, true);
        jobModel->updateRows(element);
        repaint();
        return;
    }
    const QVector<QVariant> outputArg{job->getOutputFile()};
    bool keepStatus = notComputed;
    MainWindowServices *window = manager->getWindowServices();

    switch (type) {
    case qvdefs::TYPE_SECTION:
        if (done) {
            auto section = std::dynamic_pointer_cast<ElementBaseSection>(element);
            bool opened = false;
            if (section && section->isStandardView() && window && keptJobViews.remove(job->getOutputFile())
                && manager->isFileOpen(job->getOutputFile())) {
                // Its view stayed where it was.
                opened = true;
            } else if (section && section->isStandardView() && window) {
                // Opening raises the job's view; the user stays in the view
                // they are in, unless it was this one when the job took it.
                const QPointer<QCustomMdiSubWindow> userView = manager->activeView();
                const bool wasActive = activeJobViews.contains(job->getOutputFile());
                window->openLayoutFile(job->getOutputFile(), 1);
                jobViewPlaces.restore(manager->getSubWindow(job->getOutputFile()));
                if (viewPlaces.contains(job->getOutputFile())) {
                    manager->moveViewTo(job->getOutputFile(), viewPlaces.value(job->getOutputFile()));
                }
                if (!wasActive && userView) {
                    manager->activateView(userView.data());
                }
                opened = true;
            }
            viewPlaces.remove(job->getOutputFile());
            activeJobViews.remove(job->getOutputFile());
            if (section && ConfigFileHandler::getInstance()->getBool(QStringLiteral("AutoMerge"), false)) {
                automerger::createFor(section, opened);
            }
        } else if (layoutMissing) {
            reportMissingLayout();
        } else if (saveFailed) {
            messages->showMessage(219, this, outputArg);
        } else {
            qDebug().noquote() << "MVCJobList::onJobStateChanged" << "Code: Done " << "Unknown Type: "
                               << element->typeName();
        }
        break;
    case qvdefs::TYPE_SCAN: {
        auto scan = std::dynamic_pointer_cast<ElementScan>(element);
        if (scan && (scan->getRegStatus() & ElementScan::REG_VIRTUAL) && !done) {
            job->setProcessStatus(0);
            // A rendered scan whose index could not be written names the
            // index; anything else is a fetch that found no files.
            if (saveFailed && scan->getZRDx()) {
                messages->showMessage(219, this, {scan->getZRDx()->getFilePath()});
            } else {
                messages->showMessage(227, this);
            }
        } else {
            manager->saveRegistration();
        }
        model->updateElement(element, true);
        break;
    }
    case qvdefs::TYPE_FEATUREFIND: {
        // The features the job found hang below it; they join its scan.
        auto find = std::dynamic_pointer_cast<ElementFeatureFind>(element);
        const std::shared_ptr<ElementScan> scan = find ? find->getScan() : nullptr;
        if (scan) {
            const QList<std::shared_ptr<Element>> found = element->getChildList();
            for (const std::shared_ptr<Element> &child : found) {
                if (!std::dynamic_pointer_cast<ElementFeature>(child)) {
                    continue;
                }
                element->removeChild(child);
                scan->addChild(child);
            }
            model->updateElement(scan, true);
        }
        model->removeElement(element, nullptr, true);
        manager->saveRegistration();
        break;
    }
    case qvdefs::TYPE_REGISTRATION:
        manager->saveRegistration();
        manager->refreshScanColors();
        if (done) {
            if (window) {
                window->onGenerateStandardViews(true);
            }
            model->updateElement(element, true);
        } else if (saveFailed) {
            messages->showMessage(347, this);
        }
        break;
    case qvdefs::TYPE_3DVIEW: {
        job->setProcessable(false);
        job->setProcessStatus(0);
        for (const std::shared_ptr<Element> &scan : model->getElementsOfType(qvdefs::TYPE_SCAN)) {
            model->updateElement(scan, true);
        }
        model->updateElement(element, true);
        break;
    }
    case qvdefs::TYPE_AUTOVECTORIZER: {
        job->setProcessable(false);
        const std::shared_ptr<Element> parent = element->getParent();
        auto group = std::dynamic_pointer_cast<ElementVectorizerGroup>(parent);
        if (group) {
            model->updateElement(group, true);
            // The auto vectorizer itself leaves right after; it does not
            // keep its group alive.
            bool empty = true;
            for (const std::shared_ptr<Element> &child : group->getChildList()) {
                if (child != element) {
                    empty = false;
                    break;
                }
            }
            if (group->isAutoRemoveEmpty() && empty) {
                model->removeElement(group, nullptr, true);
            }
        }
        model->removeElement(element, nullptr, true);
        break;
    }
    case qvdefs::TYPE_CONTOUR:
        qDebug().noquote() << "Missing: Contour job status post process";
        break;
    case qvdefs::TYPE_VECTORIZERGROUP:
        model->updateElement(element, true);
        if (saveFailed) {
            messages->showMessage(219, this, outputArg);
        }
        break;
    case qvdefs::TYPE_MERGER:
        if (failed) {
            keepStatus = manager->splitMerger(std::dynamic_pointer_cast<ElementMerger>(element));
        } else {
            qDebug().noquote() << "MVCJobList::onJobStateChanged" << "Code: Done " << "Unknown Type: "
                               << element->typeName();
        }
        break;
    case qvdefs::TYPE_CYLINDRICALSECTION:
    case qvdefs::TYPE_POLYSECTION:
    case qvdefs::TYPE_CURVESECTION:
        if (failed) {
            qDebug().noquote() << "MVCJobList::onJobStateChanged" << "Element: " << element->getName()
                               << element->typeName();
            if (layoutMissing) {
                reportMissingLayout();
            } else {
                messages->showMessage(219, this, saveFailed ? outputArg : QVector<QVariant>());
            }
        } else {
            qDebug().noquote() << "MVCJobList::onJobStateChanged" << "Code: Done " << "Unknown Type: "
                               << element->typeName();
        }
        break;
    case qvdefs::TYPE_WEB:
        if (failed) {
            qDebug().noquote() << "MVCJobList::onJobStateChanged" << "Element: " << element->getName()
                               << element->typeName();
            auto web = std::dynamic_pointer_cast<ElementWeb>(element);
            const bool html = web && web->isExportType(qvdefs::EXPORT_HTML) && web->getPanoViewType() == kPanoViewPointCloud;
            if (html && outsideLatin1(QuarvindApplication::currentTmpPath()) && outsideLatin1(job->getOutputFile())) {
                messages->showMessage(246, this);
            } else {
                messages->showMessage(219, this);
            }
        } else {
            qDebug().noquote() << "MVCJobList::onJobStateChanged" << "Code: Done " << "Unknown Type: "
                               << element->typeName();
        }
        break;
    case qvdefs::TYPE_COLORIZE:
        if (done) {
            auto colorize = std::dynamic_pointer_cast<ElementColorize>(element);
            std::shared_ptr<ElementScan> scan = colorize ? colorize->getScan() : nullptr;
            if (scan) {
                if (const auto index = manager->getScanIndex()) {
                    index->setDataTypes(scan->getScanID(), kDataTypeColor);
                }
                manager->saveRegistration();
                const QList<std::shared_ptr<Element>> parents = scan->getParentList();
                model->removeElement(scan, nullptr, true);
                for (const std::shared_ptr<Element> &parent : parents) {
                    parent->addChild(scan);
                }
                model->updateElement(scan, false);
            }
            model->removeElement(element, nullptr, true);
        } else {
            qDebug().noquote() << "MVCJobList::onJobStateChanged" << "Code: Done " << "Unknown Type: "
                               << element->typeName();
        }
        break;
    default:
        qDebug().noquote() << "MVCJobList::onJobStateChanged" << "Code: Done " << "Unknown Type: "
                           << element->typeName();
        break;
    }

    if (!keepStatus && job->getProcessStatus() != ElementProcessable::JOB_DONE) {
        job->setProcessStatus(0);
        model->updateElement(element, true);
    }
    repaint();
}

void MVCJobList::onRegistrationPrepared(const std::shared_ptr<Element> &element)
{
    ElementProcessable *job = processableOf(element);
    if (!element || !job || element->getType() != qvdefs::TYPE_REGISTRATION) {
        return;
    }
    MVCModelBase *projectModel = ProjectManager::getInstance()->getMVCModel();
    if (projectModel && !stillInProject(*projectModel, element)) {
        qDebug().noquote() << "Registration done of a removed element: " << element->getName();
        return;
    }
    const int status = job->getProcessStatus();
    qDebug().noquote() << "Registration done ... prepared " << status;
    bool unusedScans = false;
    const QList<std::shared_ptr<ElementScan>> scans = ConstellationTask::getRegistrationScans(
        std::dynamic_pointer_cast<ElementRegistration>(element), unusedScans);
    const auto messages = StandardMessages::getInstance();
    switch (status) {
    case qvdefs::STATUSERROR_UNINITSCANS: messages->showMessage(371, nullptr); break;
    case kStatusNotConverged: messages->showMessage(373, nullptr); break;
    case qvdefs::STATUSERROR_SAVE: messages->showMessage(347, nullptr); break;
    case qvdefs::STATUSERROR_INDEPENDENTGRAPH: messages->showMessage(378, nullptr); break;
    default: break;
    }
    job->setProcessStatus(0);
    const auto manager = ProjectManager::getInstance();
    manager->refreshScanColors();
    if (MVCModelBase *model = manager->getMVCModel()) {
        model->updateElement(element, true);
        model->updateElement(element, false);
    }
    if (!scans.isEmpty() && !unusedScans) {
        messages->showMessage(2048, this);
        messages->finalize(2048);
    }
    repaint();
}

void MVCJobList::endRun()
{
    if (!missingLayoutShowing) {
        missingLayoutReported = false;
    }
    viewPlaces.clear();
    activeJobViews.clear();
    jobViewPlaces.clear();
    keptJobViews.clear();
    pb_processall->setText(tr("Process all Jobs"));
    pb_processall->setIcon(QIcon(qvdefs::IconPlay));
    jobModel->setEnableAllJobs(true);
    w_joblist->setEnabled(true);
}

void MVCJobList::onQueueFinished()
{
    // The thread ends right after this report; a job queued in between is
    // not lost: it stays queued and the thread is started again below.
    jobHelper->wait(5000);
    MVCModelBase *model = ProjectManager::getInstance()->getMVCModel();
    bool queuedLeft = false;
    for (int row = 0; row < jobModel->rowCount(); ++row) {
        const std::shared_ptr<Element> element = jobModel->getElement(row);
        ElementProcessable *job = processableOf(element);
        if (!job || job->getProcessStatus() != ElementProcessable::JOB_RUNS) {
            continue;
        }
        if (jobHelper->isQueued(element)) {
            queuedLeft = true;
            continue;
        }
        // Taken out of the queue by the user's stop.
        job->setProcessStatus(0);
        forgetNote(job, true);
        jobModel->updateRows(element);
        if (model) {
            model->updateElement(element, false);
        }
    }
    ProjectManager::getInstance()->saveAllElements(false);
    endRun();
    if (queuedLeft) {
        startThread();
        repaint();
        return;
    }
    if (!refusedLayouts.isEmpty()) {
        // One message for the whole run, each layout with its reason.
        const QStringList entries = refusedLayouts;
        refusedLayouts.clear();
        StandardMessages::getInstance()->showMessage(kMessageLayoutRefused, this, {QVariant(entries)});
    }
    if (!abnormalJobs.isEmpty()) {
        const QStringList entries = abnormalJobs;
        abnormalJobs.clear();
        StandardMessages::getInstance()->showMessage(kMessageEndedAbnormally, this, {QVariant(entries)});
    }
    if (!notComputedJobs.isEmpty()) {
        // One message for the whole run, naming every such job.
        const QStringList names = notComputedJobs;
        notComputedJobs.clear();
        StandardMessages::getInstance()->showMessage(kMessageNotComputed, this, {QVariant(names)});
    }
    repaint();
}
