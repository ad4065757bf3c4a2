#include "jobs/JobProcessHelper.h"

#include "ProjectManager.h"
#include "config/ConfigFileHandler.h"
#include "defs/EnumTexts.h"
#include "elements/Element.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementProcessable.h"
#include "elements/product/ElementCloudExport.h"
#include "elements/product/ElementWeb.h"
#include "index/ZRDx.h"
#include "project/ScanAccess.h"
#include "task/CleanTask.h"
#include "task/WebTask.h"
#include "source/ScanSourceProperties.h"
#include "task/BaseProcessTask.h"
#include "task/CloudExportTask.h"
#include "task/LayoutTask.h"
#include "task/MergerTask.h"
#include "task/MeshTask.h"
#include "task/VolumeTask.h"
#include "util/Timing.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QMetaType>
#include <QMutexLocker>

Q_DECLARE_METATYPE(std::shared_ptr<Element>)

namespace {

constexpr int kStatusSave = 2048;
constexpr quint64 kSheetDelta = 0x8;

ElementProcessable *processableOf(const std::shared_ptr<Element> &job)
{
    return dynamic_cast<ElementProcessable *>(job.get());
}

} // namespace

std::shared_ptr<JobProcessHelper> JobProcessHelper::getInstance()
{
    static const std::shared_ptr<JobProcessHelper> helper(new JobProcessHelper);
    return helper;
}

JobProcessHelper::JobProcessHelper()
{
    qRegisterMetaType<std::shared_ptr<Element>>("sptr_<Element>");
    qRegisterMetaType<std::shared_ptr<Element>>();
}

JobProcessHelper::~JobProcessHelper()
{
    {
        QMutexLocker lock(&queueMutex);
        jobQueue.clear();
    }
    wait();
}

bool JobProcessHelper::enqueueJob(std::shared_ptr<Element> job)
{
    QMutexLocker lock(&queueMutex);
    if (!job || job == currentJob || jobQueue.contains(job)) {
        return false;
    }
    jobQueue.append(job);
    return true;
}

void JobProcessHelper::stopJobs(std::shared_ptr<Element> job)
{
    {
        QMutexLocker lock(&queueMutex);
        if (job) {
            jobQueue.removeAll(job);
        } else {
            jobQueue.clear();
        }
    }
    ProjectManager::stopProcessing(false);
    if (ProjectManager::isProcessing()) {
        // Waits like stopProcessing, with its bound and its message.
        ProjectManager::stopProcessing(true);
    }
}

JobProcessHelper::QueuePlace JobProcessHelper::takeFromQueue(const std::shared_ptr<Element> &job)
{
    QMutexLocker lock(&queueMutex);
    if (job && job == currentJob) {
        return Running;
    }
    return job && jobQueue.removeAll(job) > 0 ? Dequeued : Idle;
}

bool JobProcessHelper::isCurrentJob(const std::shared_ptr<Element> &job)
{
    QMutexLocker lock(&queueMutex);
    return job && job == currentJob;
}

bool JobProcessHelper::isQueued(const std::shared_ptr<Element> &job)
{
    QMutexLocker lock(&queueMutex);
    return job && jobQueue.contains(job);
}

void JobProcessHelper::run()
{
    for (;;) {
        std::shared_ptr<Element> job;
        {
            QMutexLocker lock(&queueMutex);
            if (jobQueue.isEmpty()) {
                break;
            }
            currentJob = jobQueue.takeFirst();
            job = currentJob;
        }
        if (!job) {
            continue;
        }
        emit jobStateChanged(job, STATE_TAKEN);
        processJob(job);
        QMutexLocker lock(&queueMutex);
        currentJob.reset();
    }
    emit jobStateChanged(nullptr, STATE_QUEUE_EMPTY);
}

bool JobProcessHelper::processJob(std::shared_ptr<Element> job)
{
    if (!job) {
        return false;
    }
    switch (job->getType()) {
    case 1008:
        return processLayoutJob(job);
    case 1012:
        return processSimpleJob(job, *VolumeTask::instance(), false, false, QStringLiteral("Volume-Task Error-Code: "));
    case 1013:
        return processSimpleJob(job, *MeshTask::instance(), true, false, QStringLiteral("Mesh-Task Error-Code: "));
    case 1019:
    case 1029:
        return processSimpleJob(job, *MergerTask::instance(), true, false, QStringLiteral("Merger-Task Error-Code: "));
    case 1021:
        return processTransformJob(job);
    case 1024:
    case 1025:
    case 1026:
        return processSpaceWarpJob(job);
    case 1030:
        return true;
    case 1020:
        return processWebJob(job);
    case 1027:
        return refuseJob(job, "ConstellationTask");
    case 1028:
        return processCloudExportJob(job);
    case 1031:
        return refuseJob(job, "PanoTask");
    case 1036:
        return refuseJob(job, "FeatureFindTask");
    case 1040:
        return refuseJob(job, "VectorizerTask");
    case 1041:
        return refuseJob(job, "vectorizer text writers");
    case 1052:
        return refuseJob(job, "CloudLODTask");
    case 1053:
        return refuseJob(job, "NCTechTask");
    default:
        qDebug().noquote() << " Unknow Job Type to process";
        return false;
    }
}

bool JobProcessHelper::refuseJob(std::shared_ptr<Element> job, const char *missing)
{
    qDebug().noquote() << "JobProcessHelper: job" << job->getName() << "of type" << job->getType()
                       << "cannot run in this build (missing:" << missing << ")";
    return false;
}

bool JobProcessHelper::driveTask(const std::shared_ptr<Element> &job, BaseProcessTask &task, bool loadFiles,
                                 bool scanSource, const QString &prefix)
{
    if (loadFiles) {
        task.setStatus(QCoreApplication::translate("JobProcessHelper", "Load files"), 0, 1);
    }
    task.setElement(job);
    if (scanSource) {
        task.initScanSource(ProjectManager::getInstance()->getScanCryptoProperties());
    }
    startTask(task);
    // The test comes first: a task that has already ended sends no status.
    while (!task.isFinished()) {
        QCoreApplication::processEvents();
        task.wait(10);
        task.getStatus(statusText, statusProgress, statusMax);
        emit updateStatusElement(job, statusText, statusProgress, statusMax);
    }
    if (!prefix.isEmpty()) {
        qDebug().noquote() << prefix + (task.hasError() ? QStringLiteral("true") : QStringLiteral("false")) + " " +
                                  qvdefs::jobStatus2QString(task.getErrorCode());
    }
    return !task.hasError();
}

void JobProcessHelper::startTask(BaseProcessTask &task)
{
    task.start(QThread::LowestPriority);
}

void JobProcessHelper::storeOutcome(const std::shared_ptr<Element> &job, const BaseProcessTask &task)
{
    if (auto *processable = processableOf(job)) {
        processable->setProcessStatus(task.hasError() ? int(task.getErrorCode()) : ElementProcessable::JOB_DONE);
    }
}

bool JobProcessHelper::processSimpleJob(std::shared_ptr<Element> job, BaseProcessTask &task, bool loadFiles,
                                        bool scanSource, const QString &prefix)
{
    if (!processableOf(job)) {
        return false;
    }
    if (task.isRunning()) {
        task.setTryStop(true);
        return false;
    }
    const bool ok = driveTask(job, task, loadFiles, scanSource, prefix);
    storeOutcome(job, task);
    emit jobStateChanged(job, STATE_FINISHED);
    return ok;
}

bool JobProcessHelper::processTransformJob(std::shared_ptr<Element> job)
{
    return processSimpleJob(job, *CloudExportTask::instance(), false, true, QString());
}

bool JobProcessHelper::processLayoutJob(std::shared_ptr<Element> job)
{
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(job);
    if (!section) {
        return false;
    }
    const auto task = LayoutTask::instance();
    if (task->isRunning()) {
        task->setTryStop(true);
        return false;
    }
    qDebug().noquote() << "Job: " << section->getOutputFile();
    task->setMode(3);
    const bool ok = driveTask(job, *task, true, true, QStringLiteral("Lay-Task Error-Code: "));
    storeOutcome(job, *task);
    if (ok && !processExports(job)) {
        qDebug().noquote() << "WARNING: Something was wrong in the export file generation for KVO";
        // An export that could not be written is no finished job.
        section->setProcessStatus(kStatusSave);
    }
    emit jobStateChanged(job, STATE_FINISHED);
    return ok;
}

bool JobProcessHelper::processSpaceWarpJob(std::shared_ptr<Element> job)
{
    const auto task = LayoutTask::instance();
    if (task->isRunning()) {
        task->setTryStop(true);
        emit jobStateChanged(job, STATE_FINISHED);
        return false;
    }
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(job);
    if (!section) {
        return false;
    }
    if (!section->cleanProcessed()) {
        section->setProcessStatus(kStatusSave);
        emit jobStateChanged(job, STATE_FINISHED);
        return false;
    }
    task->setMode(3);
    if (!driveTask(job, *task, true, true, QStringLiteral("Lay-Task Error-Code: "))) {
        storeOutcome(job, *task);
        emit jobStateChanged(job, STATE_FINISHED);
        return false;
    }
    if (task->hasError()) {
        qDebug().noquote() << "Task Error-Code: " + QStringLiteral("true ") +
                                  qvdefs::jobStatus2QString(task->getErrorCode());
        storeOutcome(job, *task);
    } else {
        emit updateStatusElement(job, QCoreApplication::translate("JobProcessHelper", "Write Export files"), 0.5f,
                                 1.0f);
        if (processExports(job)) {
            section->setProcessStatus(ElementProcessable::JOB_DONE);
        } else {
            qDebug().noquote() << "WARNING: Something was wrong in the export file generation for KVO";
            section->setProcessStatus(kStatusSave);
        }
    }
    emit jobStateChanged(job, STATE_FINISHED);
    return true;
}

bool JobProcessHelper::processExports(std::shared_ptr<Element> job)
{
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(job);
    if (!section) {
        return true;
    }
    // The sheets that get exports: every sheet but the delta sheet.
    const bool sheets = (section->getSheetTypes() & ~kSheetDelta) != 0;
    const bool worldFiles = ConfigFileHandler::getInstance()->getBool(QStringLiteral("WriteWorldFiles"), false);
    if (!sheets || (section->getExportTypes().isEmpty() && !worldFiles)) {
        return true;
    }
    // The CAD, 3D, KMZ and world-file writers join here with the export
    // subsystem; until then an export asked for is not written.
    qDebug().noquote() << "JobProcessHelper::processExports: export writers not available for"
                       << section->getOutputFile();
    return false;
}

bool JobProcessHelper::processCloudExportJob(std::shared_ptr<Element> job)
{
    auto exportJob = std::dynamic_pointer_cast<ElementCloudExport>(job);
    const auto task = CloudExportTask::instance();
    if (!exportJob) {
        return false;
    }
    if (task->isRunning()) {
        task->setTryStop(true);
        return false;
    }
    const QStringList inputFiles = exportJob->getInputFiles();
    const QList<qint64> usedScans = exportJob->getUsedScans();
    if (const auto parent = exportJob->getParent()) {
        qint64 scanId = -1;
        int status = 0;
        if (scanaccess::read(parent.get(), scanId, status)) {
            exportJob->getUsedScans() = QList<qint64>{scanId};
        } else if (exportJob->getFilterType() == 2) {
            if (const auto *layout = dynamic_cast<const ElementBaseSection *>(parent.get())) {
                exportJob->setInputFiles(QStringList{layout->getLayoutPath()});
                exportJob->getUsedScans() = QList<qint64>{0};
            }
        }
    }
    driveTask(job, *task, true, true, QStringLiteral("CEx-Task Error-Code: "));
    exportJob->setInputFiles(inputFiles);
    exportJob->getUsedScans() = usedScans;
    storeOutcome(job, *task);
    emit jobStateChanged(job, STATE_FINISHED);
    return true;
}

bool JobProcessHelper::cleanJob(std::shared_ptr<Element> job)
{
    auto *processable = processableOf(job);
    if (!processable) {
        return true;
    }
    const auto task = CleanTask::instance();
    while (task->isRunning()) {
        QCoreApplication::processEvents();
        task->wait(10);
    }
    const int status = processable->getProcessStatus();
    processable->setProcessStatus(ElementProcessable::JOB_RUNS);
    task->setElement(job);
    task->start(QThread::InheritPriority);
    while (!task->isFinished()) {
        task->getStatus(statusText, statusProgress, statusMax);
        emit updateStatusElement(job, statusText, statusProgress, statusMax);
        QCoreApplication::processEvents();
        task->wait(10);
    }
    emit updateStatusElement(job, QString(), 0, 1);
    processable->setProcessStatus(status);
    return !task->hasError();
}

bool JobProcessHelper::processWebJob(std::shared_ptr<Element> job)
{
    TicTocHelper timer(QStringLiteral("Web Job"));
    auto web = std::dynamic_pointer_cast<ElementWeb>(job);
    if (!web) {
        return false;
    }
    if (!cleanJob(job)) {
        web->setProcessStatus(kStatusSave);
        emit jobStateChanged(job, STATE_FINISHED);
        return false;
    }
    QList<qint64> &scans = web->getUsedScans();
    const auto index = web->getZRDx();
    for (int i = scans.size() - 1; i >= 0; --i) {
        const qint64 id = scans.at(i);
        const bool usable = index && QFile::exists(index->getScanFilePath(id)) &&
                            !index->getScanMotion(id, cv::Mat_<double>::eye(4, 4)).empty();
        if (!usable) {
            scans.removeAt(i);
        }
    }
    if (scans.isEmpty()) {
        web->setPanoViewType(0);
    }
    if (!web->isExportType(6) && !web->isExportType(7)) {
        return false;
    }
    const auto task = WebTask::instance();
    if (task->isRunning()) {
        task->setTryStop(true);
        return false;
    }
    task->setElement(job);
    task->start(QThread::LowestPriority);
    while (!task->isFinished()) {
        QCoreApplication::processEvents();
        task->wait(25);
        task->getStatus(statusText, statusProgress, statusMax);
        emit updateStatusElement(job, statusText, statusProgress, statusMax);
    }
    web->setProcessStatus(task->hasError() ? int(task->getErrorCode()) : ElementProcessable::JOB_DONE);
    emit jobStateChanged(job, STATE_FINISHED);
    return !task->hasError();
}
