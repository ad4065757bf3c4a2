// The job list dock: construction, its rows as a view of the project model,
// and queueing and stopping jobs.
#include "jobs/MVCJobList.h"

#include "ProjectManager.h"
#include "controller/MVCController2d.h"
#include "defs/ElementTypes.h"
#include "jobs/CutShortJobs.h"
#include "jobs/JobProcessHelper.h"
#include "jobs/JobTableModel.h"
#include "jobs/Processable.h"
#include "mvc/MVCModelBase.h"
#include "mvc/ProjectAccess.h"
#include "controller/Strategy.h"
#include "mvc/ViewStep.h"

#include "QvpFileHandler.h"

#include "defs/Styles.h"
#include "elements/Element.h"
#include "elements/ElementProcessable.h"
#include "messages/MessageCodes.h"
#include "messages/StandardMessages.h"
#include "elements/ElementStream.h"

#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The flag belongs to the element; whether its row shows also depends on showHidden, see
// updateViewMode.
bool isHiddenJob(const std::shared_ptr<Element> &element)
{
    return (element->getFlags() & Element::HIDEABLE) != 0;
}

} // namespace

MVCJobList::MVCJobList(QWidget *parent) : QDockWidget(parent)
{
    setViewType(WTYPE_JOBLIST);
    // A queued connection copies its arguments, so Qt must know the pointer type. The check keeps
    // a second job list from registering it again.
    if (QMetaType::type("sptr_<Element>") == QMetaType::UnknownType) {
        qRegisterMetaType<std::shared_ptr<Element>>("sptr_<Element>");
    }

    // The form "JobListForm".
    resize(276, 273);
    setWindowTitle(QCoreApplication::translate("JobListForm", "Job List"));
    dockWidgetContents = new QWidget(this);
    dockWidgetContents->setObjectName(QStringLiteral("dockWidgetContents"));
    verticalLayout_3 = new QVBoxLayout(dockWidgetContents);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(2);
    verticalLayout_3->setContentsMargins(2, 2, 2, 2);
    w_joblist = new QTableView(dockWidgetContents);
    w_joblist->setObjectName(QStringLiteral("w_joblist"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    w_joblist->setSizePolicy(policy);
    // A double click opens the job through onOpen, so it must not start editing a cell.
    w_joblist->setEditTriggers(QAbstractItemView::NoEditTriggers);
    w_joblist->setDropIndicatorShown(false);
    w_joblist->setDragDropOverwriteMode(false);
    w_joblist->setAlternatingRowColors(false);
    w_joblist->setSelectionMode(QAbstractItemView::ExtendedSelection);
    w_joblist->setSelectionBehavior(QAbstractItemView::SelectRows);
    w_joblist->setTextElideMode(Qt::ElideRight);
    w_joblist->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    w_joblist->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    w_joblist->setShowGrid(true);
    w_joblist->setWordWrap(false);
    QHeaderView *horizontal = w_joblist->horizontalHeader();
    horizontal->setVisible(false);
    horizontal->setCascadingSectionResizes(true);
    horizontal->setMinimumSectionSize(10);
    horizontal->setDefaultSectionSize(10);
    horizontal->setHighlightSections(false);
    horizontal->setStretchLastSection(true);
    QHeaderView *vertical = w_joblist->verticalHeader();
    vertical->setVisible(false);
    vertical->setMinimumSectionSize(10);
    vertical->setDefaultSectionSize(10);
    vertical->setHighlightSections(false);
    verticalLayout_3->addWidget(w_joblist);
    pb_processall = new QPushButton(dockWidgetContents);
    pb_processall->setObjectName(QStringLiteral("pb_processall"));
    pb_processall->setText(QCoreApplication::translate("JobListForm", "Process all jobs"));
    verticalLayout_3->addWidget(pb_processall);
    setWidget(dockWidgetContents);

    pb_processall->setIcon(QIcon(qvdefs::IconPlay));
    installEventFilter(this);

    // The model gets no parent, so this class owns it and the destructor deletes it.
    jobModel = new JobTableModel(nullptr);
    w_joblist->setModel(jobModel);
    w_joblist->setContextMenuPolicy(Qt::CustomContextMenu);

    jobHelper = JobProcessHelper::getInstance();
    // The helper is a thread object: only its run function executes in the job thread, while the
    // object itself belongs to the application's thread, where events for it are handled.
    jobHelper->moveToThread(QCoreApplication::instance()->thread());
    connectHelper();

    connect(w_joblist, &QTableView::doubleClicked, this, &MVCJobList::onOpen);
    connect(w_joblist, &QTableView::clicked, this, &MVCJobList::onSelected);

    // The name keeps the width of its text; in a narrow dock the progress
    // bar gives up room first, never the name.
    horizontal->setSectionResizeMode(0, QHeaderView::Fixed);
    horizontal->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    horizontal->setSectionResizeMode(2, QHeaderView::Stretch);

    // Pressed while a step holds the views (an opening, a close), the run
    // starts or stops once it has ended.
    connect(pb_processall, &QPushButton::pressed, this,
            [this] { ViewStep::runOrWait(this, QStringLiteral("process all jobs"), [this] { onProcessAll(); }); });
    connect(jobModel, &JobTableModel::startStopIndex, this, &MVCJobList::onProcessRow);
    pb_processall->hide();
    pb_processall->setEnabled(false); // no rows yet
}

MVCJobList::~MVCJobList()
{
    // The table lets go of the model before the model is deleted, so the view never holds a
    // dangling pointer. The helper is shared; only this list's reference to it is dropped.
    w_joblist->setModel(nullptr);
    delete jobModel;
    jobModel = nullptr;
    jobHelper.reset();
}

// Used for the first helper and for one set later. The status updates are queued, so the progress
// bars are touched from the event loop of the list's thread even when the job thread emits them.
// The state reports use the automatic connection, which also queues when the emitting thread is
// another one.
void MVCJobList::connectHelper()
{
    connect(jobHelper.get(), &JobProcessHelper::updateStatusElement, this, &MVCJobList::onUpdateStatusElement,
            Qt::QueuedConnection);
    connect(jobHelper.get(), &JobProcessHelper::jobStateChanged, this, &MVCJobList::onJobStateChanged);
}

// Replaces the helper. The old one is disconnected first, since others may still share it and its
// signals would go on changing this list. Null is accepted and leaves the list without a helper.
void MVCJobList::setJobHelper(std::shared_ptr<JobProcessHelper> helper)
{
    if (jobHelper) {
        disconnect(jobHelper.get(), nullptr, this, nullptr);
    }
    jobHelper = std::move(helper);
    if (jobHelper) {
        connectHelper();
    }
}

bool MVCJobList::isShowHidden()
{
    return showHidden;
}

void MVCJobList::setShowHidden(bool show)
{
    showHidden = show;
}

// Hides rows in the table only: the model keeps them, so row numbers stay the same and hidden jobs
// are still found by findRow. Call it again after a change of showHidden, which setShowHidden does
// not do by itself.
void MVCJobList::updateViewMode()
{
    for (int row = 0; row < jobModel->rowCount(); ++row) {
        const std::shared_ptr<Element> element = jobModel->getElement(row);
        if (!showHidden && element && isHiddenJob(element)) {
            w_joblist->hideRow(row);
        } else {
            w_joblist->showRow(row);
        }
    }
    setWindowTitle(tr("Job List"));
}

// Brings the list in line with one element: it adds, refreshes or removes the row. Elements that
// are no jobs at all are ignored.
void MVCJobList::updateElement(std::shared_ptr<Element> element)
{
    ElementProcessable *job = processableOf(element);
    if (!job) {
        return;
    }
    if (!job->isProcessable()) {
        // An element can stop being a job.
        MVCJobList::removeElement(element);
        return;
    }
    // Rows are found by the very element, not by an equal one, so a repeated update refreshes the
    // existing row instead of adding a second.
    if (jobModel->findRow(element) >= 0) {
        jobModel->updateRows(element);
    } else {
        jobModel->insertJob(element, w_joblist, -1);
        pb_processall->setEnabled(true);
        // Only a newly added row starts by itself; a later update of the same element does not.
        // The row has to be inserted first because onProcessElem looks it up.
        if (job->getProcessStatus() == ElementProcessable::JOB_AUTOSTART) {
            onProcessElem(element);
        }
    }
    // Needed after both branches: a new row may belong to a hideable element, and an existing
    // element's flags may have changed.
    updateViewMode();
}

// An element without a row is no error; the button state is brought up to date either way.
void MVCJobList::removeElement(std::shared_ptr<Element> element)
{
    const int row = jobModel->findRow(element);
    if (row >= 0) {
        jobModel->removeRow(row);
        repaint();
    }
    if (jobModel->rowCount() == 0) {
        pb_processall->setEnabled(false);
    }
}

// Empties the list for the next project and puts showHidden back to off. The count is checked
// first, so that removeRows is not called for zero rows.
void MVCJobList::clearViewBase()
{
    if (jobModel->rowCount() > 0) {
        jobModel->removeRows(0, jobModel->rowCount());
    }
    pb_processall->setEnabled(false);
    showHidden = false;
}

// Shows one progress report in the element's row. Reports are queued, so one can arrive after its
// row was removed; findRow then gives -1, and the report is dropped when there is no bar for it.
void MVCJobList::onUpdateStatusElement(std::shared_ptr<Element> element, QString text, float part, float base)
{
    const int row = jobModel->findRow(element);
    QProgressBar *bar = jobModel->getProgressBar(row);
    if (!bar) {
        return;
    }
    // The bar takes whole numbers, so both values are scaled by 100: part 3 of base 8 becomes 300
    // of 800. The maximum has to come first, because a progress bar ignores a value outside its
    // range: 300 would be lost while the maximum was still 100 from an earlier base of 1.
    bar->setMaximum(static_cast<int>(base * 100));
    bar->setValue(static_cast<int>(part * 100));
    // A long text (what a render waits for) would be cut on both sides by
    // a narrow list: the bar shows its start, its tool tip all of it.
    const int room = bar->contentsRect().width() - 2 * bar->fontMetrics().averageCharWidth();
    // The width of a bar that is not on screen says nothing useful, so its text is left whole.
    // When nothing was cut, the bar's tool tip is emptied and the name's tool tip holds just the
    // name.
    const QString shown = bar->isVisible() && room > 0 ? bar->fontMetrics().elidedText(text, Qt::ElideRight, room) : text;
    bar->setFormat(shown);
    bar->setToolTip(shown == text ? QString() : text);
    // The name, which a narrow list always shows, tells it too.
    if (QLabel *label = jobModel->getNameLabel(row)) {
        const QString name = label->text().trimmed();
        label->setToolTip(shown == text ? name : name + QLatin1Char('\n') + text);
    }
}

// Notes the outputs queued since the last call, then starts the job thread if it is not running.
// The note is written before the start, so that the jobs are on record if the program ends during
// the run. Code that queues jobs has to call this afterwards.
void MVCJobList::startThread()
{
    if (!queuedOutputs.isEmpty()) {
        const std::shared_ptr<QvpFileHandler> project = ProjectManager::getInstance()->getQvpFile();
        if (project) {
            const QString identity = cutshortjobs::identity(project->getPath());
            // The earlier notes are read once per project and before the new ones are added. If a
            // was noted by the last session and the opening queues b, notesAtOpening holds only a,
            // which is what resumeCutShortJobs needs.
            if (notesOfProject != identity) {
                notesOfProject = identity;
                notesAtOpening = cutshortjobs::noted(project->getPath());
            }
            cutshortjobs::note(project->getPath(), queuedOutputs);
        }
        // Cleared even without an open project, so that these outputs are not noted under a
        // project opened later.
        queuedOutputs.clear();
    }
    if (jobHelper && !jobHelper->isRunning()) {
        // A new run reports missing layouts again, unless the last run's
        // report is still open.
        if (!missingLayoutShowing) {
            missingLayoutReported = false;
        }
        jobHelper->start(QThread::InheritPriority);
    }
}

// Drops the note that would run this job again at the next opening. A job without an output file
// has no note, as notes go by output.
void MVCJobList::forgetNote(const ElementProcessable *job, bool byUser)
{
    const QString output = job ? job->getOutputFile() : QString();
    if (output.isEmpty()) {
        return;
    }
    // The output leaves the waiting list too, or the next startThread would note it again.
    queuedOutputs.removeAll(output);
    const QString id = cutshortjobs::identity(output);
    // A job resumed in this opening has still not run to its end. When the user stops it, the note
    // stays and so does its entry in resumedThisOpening, so a second stop is treated alike.
    if (byUser && resumedThisOpening.contains(id)) {
        qDebug().noquote() << "MVCJobList: stopped before it had run to its end, run again at the next opening:"
                           << output;
        return;
    }
    resumedThisOpening.remove(id);
    cutshortjobs::forget({output});
}

// JOB_RUNS is set as soon as a job is queued, so the result covers waiting jobs as well as the
// running one.
QStringList MVCJobList::unfinishedOutputs() const
{
    QStringList outputs;
    for (int row = 0; row < jobModel->rowCount(); ++row) {
        const ElementProcessable *job = processableOf(jobModel->getElement(row));
        if (job && job->getProcessStatus() == ElementProcessable::JOB_RUNS && !job->getOutputFile().isEmpty()) {
            outputs << job->getOutputFile();
        }
    }
    return outputs;
}

// Tells of the thread, not of a single job, so it is also true between two jobs.
bool MVCJobList::isRunningJobs() const
{
    return jobHelper && jobHelper->isRunning();
}

// Builds texts such as "kind: file.ext (queued)". The element's name stands in when the job has no
// output file. The status is the same for waiting and running jobs, so the helper is asked which
// one is current.
QStringList MVCJobList::unfinishedJobs() const
{
    QStringList names;
    for (int row = 0; row < jobModel->rowCount(); ++row) {
        const std::shared_ptr<Element> element = jobModel->getElement(row);
        const ElementProcessable *job = processableOf(element);
        if (!job || job->getProcessStatus() != ElementProcessable::JOB_RUNS) {
            continue;
        }
        const QString output = job->getOutputFile();
        const QString name = JobTableModel::jobKindText(*element) + QStringLiteral(": ")
                             + (output.isEmpty() ? element->getName() : QFileInfo(output).fileName());
        names << (jobHelper && jobHelper->isCurrentJob(element) ? tr("%1 (running)") : tr("%1 (queued)")).arg(name);
    }
    return names;
}

// Ends the run before the project closes and sorts its jobs into those that ended and those cut
// short, which are noted for the next opening. Returns false when the thread outlasts timeoutMs;
// nothing is then settled: statuses, notes and kept reports stay as they are, and a later call can
// finish the work.
bool MVCJobList::stopAllJobs(int timeoutMs)
{
    if (!jobHelper) {
        return true;
    }
    // The reports that come while the thread ends wait, so that none of
    // them opens or closes a view of the project that is being closed.
    const ViewStep step;
    // What the run still meant to do: the running job and the queued ones.
    QList<std::shared_ptr<Element>> unfinished;
    // Collected before the stop, because stopping changes the statuses this list is made from.
    for (int row = 0; row < jobModel->rowCount(); ++row) {
        const std::shared_ptr<Element> element = jobModel->getElement(row);
        const ElementProcessable *job = processableOf(element);
        if (job && job->getProcessStatus() == ElementProcessable::JOB_RUNS) {
            unfinished << element;
        }
    }
    if (jobHelper->isRunning()) {
        qDebug().noquote() << "Stop all Jobs";
        // As the Stop button of the running job's row: the queue empties and
        // the running job (a layout job's converter too) is told to stop.
        jobHelper->stopJobs(nullptr);
        QElapsedTimer clock;
        clock.start();
        // Waiting in slices of 25 ms with events handled in between keeps the window alive and
        // lets calls the job thread posts to this thread get through. The time limit is checked
        // after the events, so slow handlers can stretch it.
        while (!jobHelper->wait(25)) {
            QCoreApplication::processEvents();
            if (clock.elapsed() > timeoutMs) {
                qWarning().noquote() << "MVCJobList: the job thread still runs after" << timeoutMs << "ms";
                return false;
            }
        }
    } else {
        // Jobs queued without a thread to take them leave the queue too.
        for (const std::shared_ptr<Element> &element : qAsConst(unfinished)) {
            jobHelper->takeFromQueue(element);
        }
    }
    // The thread posted its last reports (the job's end, the queue's end)
    // before it ended; they belong to the run that ends with the project.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // A job that ran to its end before the stop, whose report is among
    // those dropped, is done with: it is not run again.
    QStringList ended;
    for (const auto &report : qAsConst(pendingReports)) {
        const ElementProcessable *job = processableOf(report.first);
        const int status = job ? job->getProcessStatus() : 0;
        // A finished report alone does not prove that the job ran to its end, so the status
        // decides too: 0 is what a job taken back gets, and the other two mean it was still
        // queued, running or interrupted.
        if (report.second == JobProcessHelper::STATE_FINISHED && job && status != 0
            && status != ElementProcessable::JOB_RUNS && status != ElementProcessable::JOB_INTERRUPTED
            && !job->getOutputFile().isEmpty()) {
            ended << job->getOutputFile();
        }
    }
    if (!pendingReports.isEmpty()) {
        qDebug().noquote() << "MVCJobList: the project closes, reports of its stopped jobs dropped:"
                           << pendingReports.size();
    }
    pendingReports.clear();
    QStringList cutShort;
    for (const std::shared_ptr<Element> &element : qAsConst(unfinished)) {
        ElementProcessable *job = processableOf(element);
        // Read again now that the thread has ended; the status at the time of collecting was
        // JOB_RUNS for all of these.
        const int status = job->getProcessStatus();
        if (status != ElementProcessable::JOB_RUNS && status != ElementProcessable::JOB_INTERRUPTED) {
            // It ended before the stop, done or failed on its own.
            if (!job->getOutputFile().isEmpty()) {
                ended << job->getOutputFile();
            }
            continue;
        }
        if (!job->getOutputFile().isEmpty()) {
            cutShort << job->getOutputFile();
        }
        // Only a job interrupted while it ran gets the mark; one that was merely waiting goes back
        // to idle without it. The mark is set before updateRows restyles the row.
        if (status == ElementProcessable::JOB_INTERRUPTED) {
            jobModel->setStopped(element);
        }
        job->setProcessStatus(0);
        jobModel->updateRows(element);
    }
    endRun();
    // These belong to the project being closed. Left in place, its outputs would be noted under
    // the next project, and reopening the same one would find an outdated notesAtOpening.
    queuedOutputs.clear();
    notesOfProject.clear();
    notesAtOpening.clear();
    resumedThisOpening.clear();
    // An output can be in both lists, for instance when two rows write the same file. Cut short
    // wins: with ended a, b and cutShort b, only a is forgotten.
    for (const QString &output : qAsConst(cutShort)) {
        ended.removeAll(output);
    }
    cutshortjobs::forget(ended);
    if (!cutShort.isEmpty()) {
        const std::shared_ptr<QvpFileHandler> project = ProjectManager::getInstance()->getQvpFile();
        qDebug().noquote() << "MVCJobList: jobs cut short by the close, run again at the next opening:"
                           << cutShort.join(QStringLiteral(", "));
        // Written after the forgetting above, so the new notes cannot be removed by it.
        cutshortjobs::note(project ? project->getPath() : QString(), cutShort);
    }
    return true;
}

// Queues the jobs that the last session left unfinished in this project. The result counts only
// jobs queued here, not those the opening had queued already, though the message names both.
int MVCJobList::resumeCutShortJobs(const QString &projectFile)
{
    // Closed again before its turn came: the notes wait for its next opening.
    const std::shared_ptr<QvpFileHandler> open = ProjectManager::getInstance()->getQvpFile();
    if (!open || cutshortjobs::identity(open->getPath()) != cutshortjobs::identity(projectFile)) {
        return 0;
    }
    QSet<QString> noted;
    QHash<QString, QString> notedAs;
    // Jobs the opening queued itself (missing standard views) are noted
    // already; what the last run left is what was noted before.
    const QStringList notes =
        notesOfProject == cutshortjobs::identity(projectFile) ? notesAtOpening : cutshortjobs::noted(projectFile);
    // Outputs are matched by identity, while notedAs keeps the spelling in which each was noted,
    // for the log and for forgetting it.
    for (const QString &output : notes) {
        const QString id = cutshortjobs::identity(output);
        noted.insert(id);
        notedAs.insert(id, output);
    }
    int queued = 0;
    QStringList resumed;
    QStringList names;
    for (int row = 0; row < jobModel->rowCount(); ++row) {
        const std::shared_ptr<Element> element = jobModel->getElement(row);
        const ElementProcessable *job = processableOf(element);
        const QString output = job ? job->getOutputFile() : QString();
        if (output.isEmpty()) {
            continue;
        }
        const QString id = cutshortjobs::identity(output);
        // Removing is test and bookkeeping in one: a second row with the same output is passed
        // over, and what is left after the loop has no row. With a and b noted and a row only for
        // a, a is resumed and b forgotten.
        if (!noted.remove(id)) {
            continue;
        }
        resumed << output;
        // Entered before the job is queued, so that a stop by the user at any later point finds it
        // in forgetNote and keeps the note.
        resumedThisOpening.insert(id);
        names << JobTableModel::jobKindText(*element) + QStringLiteral(": ") + QFileInfo(output).fileName();
        if (job->getProcessStatus() == ElementProcessable::JOB_RUNS) {
            // Queued already by the opening (a missing standard view).
            continue;
        }
        // A job that queueJob turns down is not counted, but it is already among the names shown
        // below.
        if (queueJob(element)) {
            ++queued;
        }
    }
    if (!resumed.isEmpty()) {
        qDebug().noquote() << "MVCJobList: jobs cut short when the project last closed run again:"
                           << resumed.join(QStringLiteral(", "));
        // Also called when all of them were queued before, since startThread leaves a running
        // thread alone.
        startThread();
        repaint();
    }
    if (!noted.isEmpty()) {
        QStringList gone;
        for (const QString &id : qAsConst(noted)) {
            gone << notedAs.value(id);
        }
        qWarning().noquote() << "MVCJobList: jobs cut short when the project last closed are no longer in it:"
                             << gone.join(QStringLiteral(", "));
        cutshortjobs::forget(gone);
    }
    // Comes last, so the jobs are already under way however long the message stays open.
    if (!names.isEmpty()) {
        StandardMessages::getInstance()->showMessage(kMessageJobsRunAgain, this, {QVariant(names)});
    }
    return queued;
}

// Ends a drag still going on in the 2D view and tells whether there was one. onProcessRow then
// returns at once, so that press only ends the drag and neither starts nor stops a job.
bool MVCJobList::endDrag()
{
    MVCController2d *controller2d = ProjectManager::getInstance()->getMVCController2d();
    const std::shared_ptr<Strategy> strategy = controller2d ? controller2d->getStrategy() : nullptr;
    if (strategy && strategy->isDragging()) {
        strategy->stopStrategy();
        return true;
    }
    return false;
}

// Works as a toggle: while anything is processing it stops everything, otherwise it queues all
// visible kinds of jobs of the given type. TYPE_ABSTRACT stands for every type.
void MVCJobList::onProcessAll(int type)
{
    // The job thread counts as processing from the moment it runs: between
    // taking a job and starting its task no task runs, and a press then
    // must still stop rather than queue every other job.
    if (ProjectManager::isProcessing() || (jobHelper && jobHelper->isRunning())) {
        qDebug().noquote() << "Stop all Processes";
        // Disabled before the stop, so that no row can be pressed while the queue is being
        // emptied.
        w_joblist->setEnabled(false);
        jobHelper->stopJobs(nullptr);
        // The end of the queue enables the table again; a task that the
        // job thread did not start brings no such end.
        if (!jobHelper->isRunning()) {
            w_joblist->setEnabled(true);
        }
        return;
    }
    // The elements are saved before any of them is queued, so the run starts after their present
    // state has been stored.
    ProjectManager::getInstance()->saveAllElements(false);
    for (int row = 0; row < jobModel->rowCount(); ++row) {
        const std::shared_ptr<Element> element = jobModel->getElement(row);
        // Hideable jobs are left out even while showHidden displays their rows; they can still be
        // started from their own row.
        if (!processableOf(element) || (type != qvdefs::TYPE_ABSTRACT && element->getType() != type)
            || isHiddenJob(element)) {
            continue;
        }
        // The result is not needed: one job that cannot be queued does not hold back the others.
        queueJob(element);
    }
    startThread();
    repaint();
}

// Queues one job without starting the thread, so callers can queue several and then call
// startThread once. Returns false, with status, selection and queuedOutputs unchanged here, when
// the element is no job, preProcess refuses it or the helper does not take it.
bool MVCJobList::queueJob(const std::shared_ptr<Element> &element)
{
    ElementProcessable *job = processableOf(element);
    // The order matters: preProcess has to agree before the job enters the queue, where the job
    // thread could take it at once.
    if (!job || !preProcess(element) || !jobHelper->enqueueJob(element)) {
        return false;
    }
    job->setProcessStatus(ElementProcessable::JOB_RUNS);
    if (!job->getOutputFile().isEmpty()) {
        // Only collected here; startThread writes the note.
        queuedOutputs << job->getOutputFile();
    }
    element->setActive(false);
    element->setSelected(false);
    jobModel->updateRows(element);
    if (MVCModelBase *model = projectModel()) {
        model->updateElement(element, false);
    }
    return true;
}

// Goes through the row, so an element that is not in the list is ignored, and one already queued
// or running is stopped rather than queued twice.
void MVCJobList::onProcessElem(std::shared_ptr<Element> element)
{
    const int row = jobModel->findRow(element);
    if (row >= 0) {
        onProcessRow(row);
    }
}

// The start/stop button of one row: the same press starts an idle job, takes a waiting one back or
// stops the running one.
void MVCJobList::onProcessRow(int row)
{
    if (endDrag()) {
        return;
    }
    qDebug().noquote() << "Proc only one Row = " << row;
    const std::shared_ptr<Element> element = jobModel->getElement(row);
    ElementProcessable *job = processableOf(element);
    if (!job || !preProcess(element)) {
        return;
    }
    // The call both asks for the job's state and takes a waiting job out, so no other step can
    // come between. With A running and B and C waiting, a press on B removes only B, while a press
    // on A stops A and drops B and C as well.
    switch (jobHelper->takeFromQueue(element)) {
    case JobProcessHelper::Running:
        // Stops all processing and empties the whole queue.
        jobHelper->stopJobs(nullptr);
        return;
    case JobProcessHelper::Dequeued:
        // The job never started, so it goes straight back to idle without the stopped mark. Its
        // note goes too, unless it was resumed in this opening.
        job->setProcessStatus(0);
        forgetNote(job, true);
        jobModel->updateRows(element);
        return;
    case JobProcessHelper::Idle:
        break;
    }
    if (jobHelper->enqueueJob(element)) {
        qDebug().noquote() << "Job Helper Added Element: " << element->typeName();
        element->setActive(false);
        element->setSelected(false);
        // Set only once the helper has taken the job; a refused job keeps its status and the press
        // ends with the repaint.
        job->setProcessStatus(ElementProcessable::JOB_RUNS);
        if (!job->getOutputFile().isEmpty()) {
            queuedOutputs << job->getOutputFile();
        }
        jobModel->updateRows(element);
        const auto manager = ProjectManager::getInstance();
        manager->saveAllElements(false);
        if (MVCModelBase *model = projectModel()) {
            model->updateElement(element, false);
        }
        const QString output = job->getOutputFile();
        // A view that shows the job's output is closed before startThread, so a thread started
        // here does not write a file that is still on display. queueJob has no such step.
        if (manager->isFileOpen(output)) {
            manager->closeView(output);
        }
        // Comes last, after saving and closing the view, and also writes the note for the output
        // added above.
        startThread();
    }
    repaint();
}
