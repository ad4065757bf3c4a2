#include "jobs/JobProcessHelper.h"
#include "defs/ExportTypes.h"

#include "layout/LayoutRenderRun.h"

#include "ProjectManager.h"
#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "defs/ElementTypes.h"
#include "defs/EnumTexts.h"
#include "defs/SheetTypes.h"
#include "defs/TaskStatus.h"
#include "elements/Element.h"
#include "elements/Element3DView.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementScan.h"
#include "elements/ElementStream.h"
#include "elements/product/ElementCloudExport.h"
#include "elements/product/ElementWeb.h"
#include "elements/vector/ElementVectorizerGroup.h"
#include "index/ZRDx.h"
#include "jobs/Processable.h"
#include "ScanAccess.h"
#include "task/CleanTask.h"
#include "task/CloudLODTask.h"
#include "task/ConstellationTask.h"
#include "task/FeatureFindTask.h"
#include "elements/ElementFeatureFind.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementPaths.h"
#include "export/RegistrationReportWriter.h"
#include "mvc/MVCModelBase.h"
#include "QvpFileHandler.h"
#include "layout/KvoFileHandler.h"
#include "task/WebTask.h"
#include "source/ScanSourceProperties.h"
#include "task/BaseProcessTask.h"
#include "task/CloudExportTask.h"
#include "task/LayoutTask.h"
#include "task/MergerTask.h"
#include "task/MeshTask.h"
#include "task/NCTechTask.h"
#include "task/PanoTask.h"
#include "task/VectorizerTask.h"
#include "task/VolumeTask.h"
#include "util/Timing.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QPair>
#include <QMutexLocker>
#include <QtAlgorithms>

// The export functions of the export module: DXF/DWG, 3D scenes, KMZ and
// world files.
#include "export/KvoExport.h"
#include "export/KvoExportLayout.h"
#include "export/KvoExportText.h"

namespace {

// Export switches of a section (ElementProcessable::isExportType).

bool writerMissing(const char *writer)
{
    qWarning().noquote() << QStringLiteral("JobProcessHelper::processExports: %1 not available").arg(QLatin1String(writer));
    return false;
}

// Calls a writer of the table; an empty entry is a writer not available.
template <typename Writer, typename... Args>
bool callWriter(const Writer &writer, const char *name, Args &&...args)
{
    if (!writer) {
        return writerMissing(name);
    }
    return writer(std::forward<Args>(args)...);
}

// The job computes its layout before the layout task runs (renderLayout,
// through the scan converter's layout form); the task itself computes
// nothing, so a job can only export a layout file that exists and can be
// read. Without one the job ends with the layout
// error, naming the file, instead of writing empty exports and calling them
// unwritable. A file that is there but unreadable (damaged XML, a tile grid
// the reader refuses) counts as unusable too.
bool layoutFileUnusable(ElementBaseSection &section)
{
    const QString path = section.getLayoutPath();
    QString fault;
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        fault = QStringLiteral("layout file not found");
    } else {
        KvoFileHandler layout;
        if (!layout.readKVOXMLFile(path)) {
            fault = QStringLiteral("layout file cannot be read");
        } else {
            const quint64 sheets = section.getSheetTypes() & ~qvdefs::SHEET_DELTA;
            for (int bit = 0; bit < 64 && fault.isEmpty(); ++bit) {
                const quint64 sheet = quint64(1) << bit;
                QString reason;
                if ((sheets & sheet) && layout.isSheetTypeAvailable(sheet) && layout.setActiveSheetType(sheet) &&
                    !layout.isTileGridReadable(&reason)) {
                    fault = QStringLiteral("layout refused: ") + reason;
                }
            }
        }
    }
    if (fault.isEmpty()) {
        return false;
    }
    qWarning().noquote() << "JobProcessHelper:" << fault << "- nothing to export:"
                         << (path.isEmpty() ? section.getOutputFile() : path);
    section.setProcessStatus(int(qvdefs::STATUSERROR_LAYOUT));
    return true;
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
    exportWriters = defaultExportWriters();
}

JobProcessHelper::ExportWriters JobProcessHelper::defaultExportWriters()
{
    ExportWriters writers;
    writers.cad = [](const std::shared_ptr<ElementBaseSection> &section, quint64 sheet, int type, bool relative) {
        return qvdefs::writeKVO2TeighaDXFDWG(section, sheet, static_cast<qvdefs::EXPORTTYPES>(type), relative);
    };
    writers.scene = [](const std::shared_ptr<ElementBaseSection> &section, quint64 sheet, int type,
                       const cv::Mat_<double> &shift) {
        return qvdefs::writeKVO2Assimp(section, sheet, static_cast<qvdefs::EXPORTTYPES>(type), shift);
    };
    writers.kmz = [](const std::shared_ptr<ElementBaseSection> &section, quint64 sheet,
                     const cv::Mat_<double> &position) { return qvdefs::writeKVO2KMZ(section, sheet, position); };
    writers.worldFiles = [](const std::shared_ptr<ElementBaseSection> &section) {
        return qvdefs::writeKVO2WorldFiles(section);
    };
    writers.geoRefShift = [] { return ProjectManager::getInstance()->getGeoRefShift(qvdefs::TYPE_SCAN); };
    return writers;
}

QStringList JobProcessHelper::missingExports(const ElementBaseSection &section)
{
    const int type = section.getType();
    if (type != qvdefs::TYPE_SECTION && type != qvdefs::TYPE_CYLINDRICALSECTION && type != qvdefs::TYPE_POLYSECTION &&
        type != qvdefs::TYPE_CURVESECTION) {
        return {};
    }
    const QString layoutPath = section.getOutputFile();
    if (layoutPath.isEmpty() || !QFileInfo(layoutPath).isFile()) {
        return {};
    }
    // The sheets processExports writes for, without the height sheets, of
    // which no drawing or scene is made.
    const quint64 heights =
        qvdefs::SHEET_ELEVATION | qvdefs::SHEET_ELEVATIONMAXFILLED | qvdefs::SHEET_ELEVATIONMAXINTEGER;
    const quint64 sheets = section.getSheetTypes() & ~qvdefs::SHEET_DELTA & ~heights;
    const bool absoluteDwg = ConfigFileHandler::getInstance()->getBool(QStringLiteral("WriteAbsolutePathDWG"), false);
    // Per sheet the files its exports write and are not there.
    QList<QPair<quint64, QString>> absent;
    for (int bit = 0; bit < 64; ++bit) {
        const quint64 sheet = quint64(1) << bit;
        if (!(sheets & sheet)) {
            continue;
        }
        QStringList expected;
        if (section.isExportType(qvdefs::EXPORT_DXF)) {
            expected << qvdefs::layoutDrawingFile(layoutPath, sheet, qvdefs::EXPORT_DXF, true)
                     << qvdefs::layoutDrawingFile(layoutPath, sheet, qvdefs::EXPORT_DXF, false);
        }
        if (section.isExportType(qvdefs::EXPORT_DWG)) {
            expected << qvdefs::layoutDrawingFile(layoutPath, sheet, qvdefs::EXPORT_DWG, true);
            if (absoluteDwg) {
                expected << qvdefs::layoutDrawingFile(layoutPath, sheet, qvdefs::EXPORT_DWG, false);
            }
        }
        for (const qvdefs::EXPORTTYPES scene :
             {qvdefs::EXPORT_COLLADA, qvdefs::EXPORT_DIRECTX, qvdefs::EXPORT_3DS, qvdefs::EXPORT_STEP}) {
            if (section.isExportType(scene)) {
                expected << qvdefs::layoutSceneFile(layoutPath, sheet, scene);
            }
        }
        for (const QString &file : qAsConst(expected)) {
            // A scene's blanks are written as "_" (the scene builder's rule).
            const QFileInfo info(file);
            const QString written =
                info.path() + QLatin1Char('/') + info.fileName().replace(QLatin1Char(' '), QLatin1Char('_'));
            if (!QFileInfo::exists(file) && !QFileInfo::exists(written)) {
                absent.append({sheet, file});
            }
        }
    }
    if (absent.isEmpty()) {
        return {};
    }
    // Only the sheets the layout file holds get exports (read only now: the
    // job list asks for every finished row it shows).
    KvoFileHandler layout;
    if (!layout.readKVOXMLFile(layoutPath)) {
        return {};
    }
    QStringList missing;
    for (const auto &entry : qAsConst(absent)) {
        if (layout.isSheetTypeAvailable(entry.first) && !missing.contains(entry.second)) {
            missing << entry.second;
        }
    }
    return missing;
}

void JobProcessHelper::setExportWriters(ExportWriters writers)
{
    QMutexLocker lock(&writersMutex);
    exportWriters = std::move(writers);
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
        stopRequested = true;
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
            stopRequested = false;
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
    case qvdefs::TYPE_SECTION:
        return processLayoutJob(job);
    case qvdefs::TYPE_VOLUME:
        return processSimpleJob(job, *VolumeTask::instance(), false, false, QStringLiteral("Volume-Task Error-Code: "));
    case qvdefs::TYPE_MESH:
        return processSimpleJob(job, *MeshTask::instance(), true, false, QStringLiteral("Mesh-Task Error-Code: "));
    case qvdefs::TYPE_MERGER:
    case qvdefs::TYPE_PHOTOMATCH:
        return processSimpleJob(job, *MergerTask::instance(), true, false, QStringLiteral("Merger-Task Error-Code: "));
    case qvdefs::TYPE_TRANSFORM:
        return processTransformJob(job);
    case qvdefs::TYPE_CYLINDRICALSECTION:
    case qvdefs::TYPE_POLYSECTION:
    case qvdefs::TYPE_CURVESECTION:
        return processSpaceWarpJob(job);
    case qvdefs::TYPE_CONTOUR:
        // Contour lines have no task: nothing is computed for the job.
        return endNotComputed(job);
    case qvdefs::TYPE_WEB:
        return processWebJob(job);
    case qvdefs::TYPE_REGISTRATION:
        return processRegistration(job);
    case qvdefs::TYPE_CLOUDEXPORT:
        return processCloudExportJob(job);
    case qvdefs::TYPE_SCAN:
        return processVirtualPanoJob(job);
    case qvdefs::TYPE_FEATUREFIND:
        return processFeatureFindJob(job);
    case qvdefs::TYPE_AUTOVECTORIZER:
        return processSimpleJob(job, *VectorizerTask::instance(), true, false, QStringLiteral("Vec-Task Error-Code: "));
    case qvdefs::TYPE_VECTORIZERGROUP:
        return processVectorizerExportJob(job);
    case qvdefs::TYPE_3DVIEW:
        return process3DView(job);
    case qvdefs::TYPE_COLORIZE:
        return processSimpleJob(job, *NCTechTask::instance(), false, false, QString());
    default:
        qWarning().noquote() << " Unknow Job Type to process";
        return false;
    }
}

bool JobProcessHelper::driveTask(const std::shared_ptr<Element> &job, BaseProcessTask &task, bool loadFiles,
                                 bool scanSource, const QString &prefix, QThread::Priority priority, int stepMs)
{
    if (loadFiles) {
        task.setStatus(QCoreApplication::translate("JobProcessHelper", "Load files"), 0, 1);
    }
    task.setElement(job);
    if (scanSource) {
        task.initScanSource(ProjectManager::getInstance()->getScanCryptoProperties());
    }
    startPriority = priority;
    startTask(task);
    // The test comes first: a task that has already ended sends no status.
    while (!task.isFinished()) {
        if (stopRequested) {
            task.setTryStop(true);
        }
        QCoreApplication::processEvents();
        task.wait(stepMs);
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
    task.start(startPriority);
}

void JobProcessHelper::storeOutcome(const std::shared_ptr<Element> &job, const BaseProcessTask &task)
{
    if (auto *processable = processableOf(job)) {
        if (task.hasError()) {
            processable->setProcessStatus(int(task.getErrorCode()));
        } else {
            // A task that computes nothing leaves the job without result:
            // it did not end done.
            processable->setProcessStatus(task.ranShell() ? ElementProcessable::JOB_NOTCOMPUTED
                                                          : ElementProcessable::JOB_DONE);
        }
    }
}

bool JobProcessHelper::endNotComputed(const std::shared_ptr<Element> &job)
{
    if (auto *processable = processableOf(job)) {
        processable->setProcessStatus(ElementProcessable::JOB_NOTCOMPUTED);
    }
    emit jobStateChanged(job, STATE_FINISHED);
    return true;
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

bool JobProcessHelper::processRegistration(std::shared_ptr<Element> job)
{
    auto registration = std::dynamic_pointer_cast<ElementRegistration>(job);
    if (!registration) {
        return false;
    }
    bool needRegistration = false;
    const QList<std::shared_ptr<ElementScan>> scans =
        ConstellationTask::getRegistrationScans(registration, needRegistration);
    if (scans.isEmpty()) {
        registration->setProcessStatus(int(qvdefs::STATUSERROR_INDEPENDENTGRAPH));
        emit jobStateChanged(job, STATE_ENDED);
        return false;
    }
    qDebug().noquote() << "Flag Need Registration: " << needRegistration;
    if (needRegistration) {
        // No busy test: the task's thread only cleans up.
        const auto task = ConstellationTask::instance();
        driveTask(job, *task, false, false, QString(), QThread::InheritPriority, 25);
        if (task->hasError()) {
            registration->setProcessStatus(int(task->getErrorCode()));
            qWarning().noquote() << "JobProcessHelper::processRegistration" << " " << task->getErrorCode();
        } else if (task->ranShell() && scans.size() > 1) {
            // The poses of the unregistered scans were not computed: there
            // is no registration to report.
            return endNotComputed(job);
        }
        emit jobStateChanged(job, STATE_ENDED);
        if (scans.size() > 1) {
            return true;
        }
    }
    // The report: the old one goes first, but only from the project's folders.
    const QString output = registration->getOutputFile();
    if (!removeOldReport(registration, output)) {
        registration->setProcessStatus(int(qvdefs::STATUSERROR_SAVE));
        emit jobStateChanged(job, STATE_ENDED);
        return true;
    }
    QList<std::shared_ptr<Element>> geodetics;
    if (MVCModelBase *model = ProjectManager::getInstance()->getMVCModel()) {
        geodetics = model->getElementsOfType(qvdefs::TYPE_GEODETIC);
    }
    bool written = false;
    {
        RegistrationReportWriter writer;
        // Closing completes the file; a report that cannot be completed
        // counts as not written.
        written = writer.writeRegistration(registration, scans, geodetics) && writer.closePDF();
    }
    if (!written) {
        qWarning().noquote() << "JobProcessHelper::processRegistration: the report could not be written:" << output;
        registration->setProcessStatus(int(qvdefs::STATUSERROR_SAVE));
        emit jobStateChanged(job, STATE_FINISHED);
        return false;
    }
    // The same result as text beside the report; its outcome does not
    // change the job's.
    if (!qvdefs::writeRegistrationTXT(registration)) {
        qWarning().noquote() << "JobProcessHelper::processRegistration: the registration text could not be written";
    }
    registration->setProcessStatus(ElementProcessable::JOB_DONE);
    emit jobStateChanged(job, STATE_FINISHED);
    return true;
}

bool JobProcessHelper::processVectorizerExportJob(std::shared_ptr<Element> job)
{
    auto group = std::dynamic_pointer_cast<ElementVectorizerGroup>(job);
    if (!group) {
        return false;
    }
    bool vectorizerQueued = false;
    {
        // Vectorizers still waiting would change the drawing after the export.
        QMutexLocker lock(&queueMutex);
        for (const auto &queued : jobQueue) {
            if (queued && (queued->getType() == qvdefs::TYPE_AUTOVECTORIZER ||
                           queued->getType() == qvdefs::TYPE_CONTOUR)) {
                vectorizerQueued = true;
                break;
            }
        }
    }
    if (vectorizerQueued) {
        emit jobStateChanged(job, STATE_ENDED);
        QCoreApplication::processEvents();
        return false;
    }
    const QString exportText = QCoreApplication::translate("JobProcessHelper", "Export") + QLatin1Char(' ');
    const auto formatName = [](int type) { return qvdefs::FileFormatNames.value(type); };

    emit updateStatusElement(job, exportText + formatName(qvdefs::EXPORT_DWG) + QLatin1Char('/') + formatName(qvdefs::EXPORT_DXF), 1,
                             3);
    QList<int> cad;
    for (const int type : {qvdefs::EXPORT_DWG, qvdefs::EXPORT_DXF}) {
        if (group->isExportType(type)) {
            cad << type;
        }
    }
    // The results are logged by the writers; the job counts as done.
    if (!cad.isEmpty()) {
        qvdefs::writeVectorizerGroupDataTeigha(group, cad);
    }
    emit updateStatusElement(job, exportText + formatName(qvdefs::EXPORT_COLLADA), 2, 3);
    if (group->isExportType(qvdefs::EXPORT_COLLADA)) {
        qvdefs::writeVectorizerGroupData2DAE(group);
    }
    emit updateStatusElement(job, exportText + formatName(qvdefs::EXPORT_XYZ), 3, 3);
    if (group->isExportType(qvdefs::EXPORT_XYZ)) {
        qvdefs::writeVectorizerGroupDataXYZ(group);
    }
    group->setProcessStatus(ElementProcessable::JOB_DONE);
    emit jobStateChanged(job, STATE_FINISHED);
    return true;
}

bool JobProcessHelper::removeOldReport(const std::shared_ptr<ElementRegistration> &registration,
                                       const QString &output)
{
    const QFileInfo info(output);
    if (output.isEmpty() || (!info.exists() && !info.isSymLink())) {
        return true;
    }
    std::shared_ptr<QvpFileHandler> project = registration->getQvpFile();
    if (!project) {
        project = ProjectManager::getInstance()->getQvpFile();
    }
    QStringList roots;
    if (project) {
        roots << project->getResultFolder() << project->getPointCloudFolder();
    }
    roots.removeAll(QString());
    // The entry's own folder decides, so a link is judged (and removed) as
    // a link, never by where it points.
    if (info.isDir() || !ElementPaths::isInside(info.absolutePath(), roots)) {
        qWarning().noquote() << "JobProcessHelper: the old report lies outside the project's folders and stays:"
                             << output;
        return false;
    }
    return QFile::remove(output);
}

bool JobProcessHelper::processFeatureFindJob(std::shared_ptr<Element> job)
{
    const auto task = FeatureFindTask::instance();
    if (task->isRunning()) {
        task->setTryStop(true);
        return false;
    }
    auto featureFind = std::dynamic_pointer_cast<ElementFeatureFind>(job);
    if (!featureFind) {
        return false;
    }
    {
        // A registration queued behind the feature finding would work on
        // features that are about to change.
        QMutexLocker lock(&queueMutex);
        for (int i = jobQueue.size() - 1; i >= 0; --i) {
            if (jobQueue[i] && jobQueue[i]->getType() == qvdefs::TYPE_REGISTRATION) {
                jobQueue.removeAt(i);
            }
        }
    }
    driveTask(job, *task, false, false, QString(), QThread::LowestPriority, 10);
    // A task that computes nothing found no feature.
    featureFind->setProcessStatus(task->ranShell() ? ElementProcessable::JOB_NOTCOMPUTED
                                                   : ElementProcessable::JOB_DONE);
    emit jobStateChanged(job, STATE_FINISHED);
    return true;
}

// The level of detail of every scan ticked for the 3D view. The view's own
// process status stays as it is: the scans' block indexes carry the result.
bool JobProcessHelper::process3DView(std::shared_ptr<Element> job)
{
    if (!std::dynamic_pointer_cast<Element3DView>(job)) {
        return false;
    }
    const auto task = CloudLODTask::instance();
    if (task->isRunning()) {
        task->setTryStop(true);
        return false;
    }
    driveTask(job, *task, false, true, QString());
    if (task->hasError()) {
        qWarning().noquote() << "JobProcessHelper::process3DView" << "Something wrong";
    }
    emit jobStateChanged(job, STATE_FINISHED);
    return true;
}

bool JobProcessHelper::processVirtualPanoJob(std::shared_ptr<Element> job)
{
    auto scan = std::dynamic_pointer_cast<ElementScan>(job);
    if (!scan) {
        return false;
    }
    const auto task = PanoTask::instance();
    if (task->isRunning()) {
        task->setTryStop(true);
        return false;
    }
    driveTask(job, *task, false, true, QString());
    const bool failed = task->hasError();
    if (failed) {
        scan->setProcessStatus(int(task->getErrorCode()));
    } else {
        // Rendered: virtual, no longer unimported.
        scan->setRegStatus(ElementScan::REG_VIRTUAL);
        scan->setProcessStatus(ElementProcessable::JOB_DONE);
        // The render changed the scan's index entry (file, size, data kinds,
        // preview) in memory only; the index file gets it now, or a later
        // opening of the project would find the scan unrendered.
        const std::shared_ptr<zrd::ZRDx> index = scan->getZRDx();
        if (index && !index->saveZRDxXMLFile(QString())) {
            qWarning().noquote() << "JobProcessHelper: the scan index with the rendered scan" << scan->getName()
                                 << "could not be written";
            scan->setProcessStatus(int(qvdefs::STATUSERROR_SAVE));
        }
    }
    emit jobStateChanged(job, STATE_FINISHED);
    return !failed;
}

bool JobProcessHelper::processTransformJob(std::shared_ptr<Element> job)
{
    return processSimpleJob(job, *CloudExportTask::instance(), false, true, QString());
}

bool JobProcessHelper::renderLayout(const std::shared_ptr<ElementBaseSection> &section)
{
    QString why;
    if (!layoutrender::needsRender(*section, &why)) {
        return true;
    }
    qDebug().noquote() << "JobProcessHelper: computing" << section->getLayoutPath() << "-" << why;
    const std::shared_ptr<ProjectManager> manager = ProjectManager::getInstance();
    std::shared_ptr<zrd::ZRDx> index = section->getZRDx();
    if (!index) {
        index = manager->getScanIndex();
    }
    std::shared_ptr<QvpFileHandler> qvp = section->getQvpFile();
    if (!qvp) {
        qvp = manager->getQvpFile();
    }
    const std::shared_ptr<Element> job = section;
    const QString computing = QCoreApplication::translate("JobProcessHelper", "Compute layout");
    emit updateStatusElement(job, computing, 0.0f, 100.0f);
    const layoutrender::Outcome outcome = layoutrender::run(
        section, qvp ? qvp->getPath() : QString(), index ? index->getFilePath() : QString(), manager->getPassword(),
        [&](const QString &message, float percent) {
            emit updateStatusElement(job, message.isEmpty() ? computing : message, percent, 100.0f);
        },
        [this]() { return stopRequested.load(); });
    if (outcome.ok) {
        return true;
    }
    qWarning().noquote() << "JobProcessHelper: the layout" << section->getLayoutPath() << "was not computed:"
                         << outcome.error;
    section->setProcessStatus(outcome.stopped ? int(ElementProcessable::JOB_INTERRUPTED)
                                              : int(qvdefs::STATUSERROR_LAYOUT));
    return false;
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
    if (!renderLayout(section)) {
        emit jobStateChanged(job, STATE_FINISHED);
        return false;
    }
    task->setMode(3);
    const bool ok = driveTask(job, *task, true, true, QStringLiteral("Lay-Task Error-Code: "));
    storeOutcome(job, *task);
    if (ok && layoutFileUnusable(*section)) {
        emit jobStateChanged(job, STATE_FINISHED);
        return false;
    }
    if (ok && !processExports(job)) {
        qWarning().noquote() << "WARNING: Something was wrong in the export file generation for KVO";
        // An export that could not be written is no finished job.
        section->setProcessStatus(qvdefs::STATUSERROR_SAVE);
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
    // The sheets are not removed before the run: the renderer makes no
    // unrolled sheets, so removing them would lose what cannot be made again.
    if (!renderLayout(section)) {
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
        qWarning().noquote() << "Task Error-Code: " + QStringLiteral("true ") +
                                    qvdefs::jobStatus2QString(task->getErrorCode());
        storeOutcome(job, *task);
    } else if (layoutFileUnusable(*section)) {
        emit jobStateChanged(job, STATE_FINISHED);
        return false;
    } else {
        emit updateStatusElement(job, QCoreApplication::translate("JobProcessHelper", "Write Export files"), 0.5f,
                                 1.0f);
        if (processExports(job)) {
            section->setProcessStatus(ElementProcessable::JOB_DONE);
        } else {
            qWarning().noquote() << "WARNING: Something was wrong in the export file generation for KVO";
            section->setProcessStatus(qvdefs::STATUSERROR_SAVE);
        }
    }
    emit jobStateChanged(job, STATE_FINISHED);
    return true;
}

bool JobProcessHelper::processExports(std::shared_ptr<Element> job)
{
    const int type = job ? job->getType() : 0;
    if (type != qvdefs::TYPE_SECTION && type != qvdefs::TYPE_CYLINDRICALSECTION && type != qvdefs::TYPE_POLYSECTION
        && type != qvdefs::TYPE_CURVESECTION) {
        return true;
    }
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(job);
    if (!section) {
        qWarning().noquote() << "JobProcessHelper::processExports: job of type" << type << "is no section";
        return false;
    }
    ExportWriters writers;
    {
        QMutexLocker lock(&writersMutex);
        writers = exportWriters;
    }
    const auto config = ConfigFileHandler::getInstance();

    // Every sheet but the delta sheet gets exports.
    quint64 sheets = section->getSheetTypes() & ~qvdefs::SHEET_DELTA;
    // The layout file holds the sheets the render could make: a sheet the
    // job lists but the file does not hold has nothing to export (no colour
    // sheet when no scan has colours, no reflectivity sheet when none has
    // reflectivity), which is no failed export. A file
    // that cannot be read keeps the list, so its writers report the failure.
    KvoFileHandler layoutFile;
    if (sheets && layoutFile.readKVOXMLFile(section->getOutputFile())) {
        for (int bit = 0; bit < 64; ++bit) {
            const quint64 sheet = quint64(1) << bit;
            if ((sheets & sheet) && !layoutFile.isSheetTypeAvailable(sheet)) {
                qWarning().noquote() << "JobProcessHelper::processExports: no sheet" << sheet << "in"
                                     << section->getOutputFile() << "- nothing to export for it";
                sheets &= ~sheet;
            }
        }
    }
    const int n = qPopulationCount(sheets);
    const bool dxf = section->isExportType(qvdefs::EXPORT_DXF);
    const bool dwg = section->isExportType(qvdefs::EXPORT_DWG);
    const bool collada = section->isExportType(qvdefs::EXPORT_COLLADA);
    const bool directX = section->isExportType(qvdefs::EXPORT_DIRECTX);
    const bool threeDs = section->isExportType(qvdefs::EXPORT_3DS);
    const bool step = section->isExportType(qvdefs::EXPORT_STEP);
    const bool kmz = section->isExportType(qvdefs::EXPORT_KMZ);
    int total = dxf ? 2 * n : 0;
    for (const bool on : {dwg, collada, directX, threeDs, step, kmz}) {
        total += on ? n : 0;
    }
    if (config->getBool(QStringLiteral("WriteWorldFiles"), false)) {
        total += n;
    }
    const float maximum = float(total);

    int done = 0;
    bool ok = true;
    const auto status = [&](const QString &text, int progress) {
        emit updateStatusElement(job, text, float(progress), maximum);
    };
    // Each writer runs whatever the others returned; ok keeps the AND.
    const auto record = [&ok](bool written) { ok = written && ok; };
    for (int bit = 0; bit < 64; ++bit) {
        const quint64 sheet = quint64(1) << bit;
        if (!(sheets & sheet)) {
            continue;
        }
        if (dxf) {
            status(QCoreApplication::translate("JobProcessHelper", "Write DXF"), done + 1);
            record(callWriter(writers.cad, "qvdefs::writeKVO2TeighaDXFDWG", section, sheet, qvdefs::EXPORT_DXF, true));
            status(QCoreApplication::translate("JobProcessHelper", "Write DXF"), done + 2);
            record(callWriter(writers.cad, "qvdefs::writeKVO2TeighaDXFDWG", section, sheet, qvdefs::EXPORT_DXF, false));
            done += 2;
        }
        if (dwg) {
            // The CAD converter writes DXF only; the DWG request gets ".dxf".
            status(QCoreApplication::translate("JobProcessHelper", "Write DWG: DWG is written as DXF"), ++done);
            record(callWriter(writers.cad, "qvdefs::writeKVO2TeighaDXFDWG", section, sheet, qvdefs::EXPORT_DWG, true));
            if (config->getBool(QStringLiteral("WriteAbsolutePathDWG"), false)) {
                record(callWriter(writers.cad, "qvdefs::writeKVO2TeighaDXFDWG", section, sheet, qvdefs::EXPORT_DWG, false));
            }
        }
        if (collada) {
            status(QCoreApplication::translate("JobProcessHelper", "Write DAE"), ++done);
            const cv::Mat_<double> shift =
                writers.geoRefShift ? writers.geoRefShift()
                                    : ProjectManager::getInstance()->getGeoRefShift(qvdefs::TYPE_SCAN);
            record(callWriter(writers.scene, "qvdefs::writeKVO2Assimp", section, sheet, qvdefs::EXPORT_COLLADA, shift));
        }
        if (directX) {
            status(QCoreApplication::translate("JobProcessHelper", "Write XFile"), ++done);
            record(callWriter(writers.scene, "qvdefs::writeKVO2Assimp", section, sheet, qvdefs::EXPORT_DIRECTX,
                              cv::Mat_<double>()));
        }
        if (threeDs) {
            status(QCoreApplication::translate("JobProcessHelper", "Write 3DS"), ++done);
            record(
                callWriter(writers.scene, "qvdefs::writeKVO2Assimp", section, sheet, qvdefs::EXPORT_3DS, cv::Mat_<double>()));
        }
        if (step) {
            status(QCoreApplication::translate("JobProcessHelper", "Write Step"), ++done);
            record(
                callWriter(writers.scene, "qvdefs::writeKVO2Assimp", section, sheet, qvdefs::EXPORT_STEP, cv::Mat_<double>()));
        }
        if (kmz) {
            status(QCoreApplication::translate("JobProcessHelper", "Write KMZ"), ++done);
            record(callWriter(writers.kmz, "qvdefs::writeKVO2KMZ", section, sheet, cv::Mat_<double>()));
        }
    }
    if (config->getBool(QStringLiteral("WriteWorldFiles"), false)) {
        // One step for all sheets, counted once per sheet in the maximum.
        status(QCoreApplication::translate("JobProcessHelper", "Write World"), done + 1);
        record(callWriter(writers.worldFiles, "qvdefs::writeKVO2WorldFiles", section));
    }
    return ok;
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
        web->setProcessStatus(qvdefs::STATUSERROR_SAVE);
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
    return processSimpleJob(job, *WebTask::instance(), false, false, QString());
}
