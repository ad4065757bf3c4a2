// The job list dock: construction, its rows as a view of the project model,
// and queueing and stopping jobs.
#include "jobs/MVCJobList.h"

#include "ProjectManager.h"
#include "controller/MVCController2d.h"
#include "defs/ElementTypes.h"
#include "jobs/JobProcessHelper.h"
#include "jobs/JobTableModel.h"
#include "jobs/Processable.h"
#include "mvc/MVCModelBase.h"
#include "mvc/ProjectAccess.h"
#include "controller/Strategy.h"

#include "defs/Styles.h"
#include "elements/Element.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementStream.h"

#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QIcon>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

bool isHiddenJob(const std::shared_ptr<Element> &element)
{
    return (element->getFlags() & Element::HIDEABLE) != 0;
}

} // namespace

MVCJobList::MVCJobList(QWidget *parent) : QDockWidget(parent)
{
    setViewType(WTYPE_JOBLIST);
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

    jobModel = new JobTableModel(nullptr);
    w_joblist->setModel(jobModel);
    w_joblist->setContextMenuPolicy(Qt::CustomContextMenu);

    jobHelper = JobProcessHelper::getInstance();
    jobHelper->moveToThread(QCoreApplication::instance()->thread());
    connectHelper();

    connect(w_joblist, &QTableView::doubleClicked, this, &MVCJobList::onOpen);
    connect(w_joblist, &QTableView::clicked, this, &MVCJobList::onSelected);

    // The name keeps the width of its text; in a narrow dock the progress
    // bar gives up room first, never the name.
    horizontal->setSectionResizeMode(0, QHeaderView::Fixed);
    horizontal->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    horizontal->setSectionResizeMode(2, QHeaderView::Stretch);

    connect(pb_processall, &QPushButton::pressed, this, [this] { onProcessAll(); });
    connect(jobModel, &JobTableModel::startStopIndex, this, &MVCJobList::onProcessRow);
    pb_processall->hide();
    pb_processall->setEnabled(false); // no rows yet
}

MVCJobList::~MVCJobList()
{
    w_joblist->setModel(nullptr);
    delete jobModel;
    jobModel = nullptr;
    jobHelper.reset();
}

void MVCJobList::connectHelper()
{
    connect(jobHelper.get(), &JobProcessHelper::updateStatusElement, this, &MVCJobList::onUpdateStatusElement,
            Qt::QueuedConnection);
    connect(jobHelper.get(), &JobProcessHelper::jobStateChanged, this, &MVCJobList::onJobStateChanged);
}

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
    if (jobModel->findRow(element) >= 0) {
        jobModel->updateRows(element);
    } else {
        jobModel->insertJob(element, w_joblist, -1);
        pb_processall->setEnabled(true);
        if (job->getProcessStatus() == ElementProcessable::JOB_AUTOSTART) {
            onProcessElem(element);
        }
    }
    updateViewMode();
}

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

void MVCJobList::clearViewBase()
{
    if (jobModel->rowCount() > 0) {
        jobModel->removeRows(0, jobModel->rowCount());
    }
    pb_processall->setEnabled(false);
    showHidden = false;
}

void MVCJobList::onUpdateStatusElement(std::shared_ptr<Element> element, QString text, float part, float base)
{
    QProgressBar *bar = jobModel->getProgressBar(jobModel->findRow(element));
    if (!bar) {
        return;
    }
    bar->setMaximum(static_cast<int>(base * 100));
    bar->setValue(static_cast<int>(part * 100));
    bar->setFormat(text);
}

void MVCJobList::startThread()
{
    if (jobHelper && !jobHelper->isRunning()) {
        // A new run reports missing layouts again, unless the last run's
        // report is still open.
        if (!missingLayoutShowing) {
            missingLayoutReported = false;
        }
        jobHelper->start(QThread::InheritPriority);
    }
}

bool MVCJobList::isRunningJobs() const
{
    return jobHelper && jobHelper->isRunning();
}

bool MVCJobList::stopAllJobs(int timeoutMs)
{
    if (!jobHelper) {
        return true;
    }
    if (!jobHelper->isRunning()) {
        // Jobs queued without a thread to take them leave the queue too.
        for (int row = 0; row < jobModel->rowCount(); ++row) {
            const std::shared_ptr<Element> element = jobModel->getElement(row);
            ElementProcessable *job = processableOf(element);
            if (job && jobHelper->takeFromQueue(element) == JobProcessHelper::Dequeued) {
                job->setProcessStatus(0);
                jobModel->updateRows(element);
            }
        }
        return true;
    }
    qDebug().noquote() << "Stop all Jobs";
    // As the Stop button of the running job's row: the queue empties and the
    // running job (a layout job's converter too) is told to stop.
    jobHelper->stopJobs(nullptr);
    QElapsedTimer clock;
    clock.start();
    while (!jobHelper->wait(25)) {
        QCoreApplication::processEvents();
        if (clock.elapsed() > timeoutMs) {
            qWarning().noquote() << "MVCJobList: the job thread still runs after" << timeoutMs << "ms";
            return false;
        }
    }
    // The thread's last reports (the job's end, the queue's end) are posted
    // before it ends; they are handled while the project is still there.
    QCoreApplication::processEvents();
    return true;
}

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

void MVCJobList::onProcessAll(int type)
{
    // The job thread counts as processing from the moment it runs: between
    // taking a job and starting its task no task runs, and a press then
    // must still stop rather than queue every other job.
    if (ProjectManager::isProcessing() || (jobHelper && jobHelper->isRunning())) {
        qDebug().noquote() << "Stop all Processes";
        w_joblist->setEnabled(false);
        jobHelper->stopJobs(nullptr);
        // The end of the queue enables the table again; a task that the
        // job thread did not start brings no such end.
        if (!jobHelper->isRunning()) {
            w_joblist->setEnabled(true);
        }
        return;
    }
    ProjectManager::getInstance()->saveAllElements(false);
    for (int row = 0; row < jobModel->rowCount(); ++row) {
        const std::shared_ptr<Element> element = jobModel->getElement(row);
        ElementProcessable *job = processableOf(element);
        if (!job || (type != qvdefs::TYPE_ABSTRACT && element->getType() != type) || isHiddenJob(element)) {
            continue;
        }
        if (!preProcess(element) || !jobHelper->enqueueJob(element)) {
            continue;
        }
        job->setProcessStatus(ElementProcessable::JOB_RUNS);
        element->setActive(false);
        element->setSelected(false);
        jobModel->updateRows(element);
        if (MVCModelBase *model = projectModel()) {
            model->updateElement(element, false);
        }
    }
    startThread();
    repaint();
}

void MVCJobList::onProcessElem(std::shared_ptr<Element> element)
{
    const int row = jobModel->findRow(element);
    if (row >= 0) {
        onProcessRow(row);
    }
}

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
    switch (jobHelper->takeFromQueue(element)) {
    case JobProcessHelper::Running:
        // Stops all processing and empties the whole queue.
        jobHelper->stopJobs(nullptr);
        return;
    case JobProcessHelper::Dequeued:
        job->setProcessStatus(0);
        jobModel->updateRows(element);
        return;
    case JobProcessHelper::Idle:
        break;
    }
    if (jobHelper->enqueueJob(element)) {
        qDebug().noquote() << "Job Helper Added Element: " << element->typeName();
        element->setActive(false);
        element->setSelected(false);
        job->setProcessStatus(ElementProcessable::JOB_RUNS);
        jobModel->updateRows(element);
        const auto manager = ProjectManager::getInstance();
        manager->saveAllElements(false);
        if (MVCModelBase *model = projectModel()) {
            model->updateElement(element, false);
        }
        const QString output = job->getOutputFile();
        if (manager->isFileOpen(output)) {
            manager->closeView(output);
        }
        startThread();
    }
    repaint();
}
