/*
 * Turns a list of scan files into one project scan index. setUpScans fills the scan list,
 * positions, motions and grid sizes that startImport relies on, so it has to come first.
 * startImport picks a converter count, deals out the scan positions, writes the job files and
 * hands the processes to the runner. From then on onCheckQVXMLState, called by the poll timer,
 * carries the run until no converter is active, merges the partial indexes and emits finished. The
 * flag runEnded tells a run in progress from a stored result, and stopImport or the destructor
 * cuts a run short.
 */
#include "import/ImportHelper.h"

#include "defs/ElementTypes.h"

#include "defs/Constants.h"
#include "elements/Element.h"
#include "elements/ElementFactory.h"
#include "elements/ElementProcessable.h"
#include "files/AtomicFile.h"
#include "index/ZRDx.h"
#include "memory/AvailableMemory.h"
#include "parallel/ParallelRun.h"
#include "reader/ScanSource.h"
#include "source/ScanSourceProperties.h"
#include "StatisticsHandler.h"
#include "task/LayoutTask.h"
#include "util/Timing.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Grid cell estimate of a converter's memory, and the estimate when no scan
// size is known (2024 MiB).
constexpr qint64 kBytesPerCell = 28;
constexpr qint64 kFallbackScanBytes = 2122317824;

} // namespace

ImportHelper::ImportHelper(QObject *parent)
    : QObject(parent), scanSourceProperties(std::make_shared<ScanSourceProperties>())
{
    connect(&watcher, &QExtendedFileSystemWatcher::fileAdded, this, &ImportHelper::onFileAdded);
    // Containers appear by a rename from their writer's temporary file.
    connect(&watcher, &QExtendedFileSystemWatcher::fileRenamed, this, &ImportHelper::onFileRenamed);
    setStatus(QString(), 0, 0);
    pollTimer = std::make_shared<QTimer>();
    // The timer is only wired here; startImport starts it, and the end of a run, stopImport or the
    // destructor stops it.
    connect(pollTimer.get(), &QTimer::timeout, this, &ImportHelper::onCheckQVXMLState);
}

ImportHelper::~ImportHelper()
{
    pollTimer->stop();
    runner.stopAll();
    runner.releaseProcesses(ConverterRunner::Disposal::Now);
    runner.removeJobFiles();
    CStatusAdapter::unlink(this, nullptr);
}

QString ImportHelper::getConverterProgram() const
{
    return runner.program();
}

void ImportHelper::setConverterProgram(const QString &program)
{
    runner.setProgram(program);
}

bool ImportHelper::setUpScans(QStringList &files)
{
    TicTocHelper timer(QStringLiteral("ImportHelper::setUpScans"), true);
    std::shared_ptr<LayoutTask> task = LayoutTask::instance();
    // The layout task is shared, and the wait loop below handles events, so a second call can
    // arrive while the first still waits; this test turns it away.
    if (task->isRunning()) {
        qWarning() << "ImportHelper::setUpScans" << " Scan determination is still running";
        return false;
    }
    inputFiles = files;
    if (files.isEmpty()) {
        return false;
    }
    // Keeps the list as given, because inputFiles is replaced below by the list the reader leaves.
    // The suffix tests in determineNumProcessors and the statistics entry use this copy.
    scanInputFiles = files;

    std::shared_ptr<Element> element = ElementFactory::getInstance()->createElement(qvdefs::TYPE_SECTION);
    auto processable = std::dynamic_pointer_cast<ElementProcessable>(element);
    if (!processable) {
        qWarning() << "ImportHelper::setUpScans" << " No layout element to determine scans";
        return false;
    }
    processable->setInputFiles(files);
    task->setElement(element);
    task->setMode(LayoutTask::ModeScanImport);
    if (!task->initScanSource(scanSourceProperties)) {
        task->setElement(nullptr);
        return false;
    }
    task->start(QThread::LowestPriority);
    // Waits in steps of 1 ms and handles events in between, so the window stays responsive
    // although the call blocks its caller. Other slots can therefore run before this method
    // returns.
    while (!task->wait(1)) {
        QCoreApplication::processEvents();
    }
    inputFiles = processable->getInputFiles();
    files = inputFiles;
    qDebug() << "Input Files:" << files;

    std::shared_ptr<ScanSource> source = task->getScanSource();
    if (task->hasError() || !source) {
        qWarning() << " Error to determine scans";
        return false;
    }

    QList<int> ids;
    source->getScanIds(ids);
    originAvailable = true;
    // One unavailable scan clears the flag for the whole list, and determineNumProcessors then
    // allows a single converter.
    for (int id : ids) {
        if (!source->isAvailable(id)) {
            originAvailable = false;
        }
    }
    // The limit can only fall here: 8 with a reader that allows 4 becomes 4, and it stays 4 for
    // later lists until the owner sets it again.
    maxParallelImports = std::min(maxParallelImports, source->isMultiImportAvailable());
    qDebug() << "OriginAvailable     : " << originAvailable;
    qDebug() << "MultiImportAvailable: " << maxParallelImports;
    qDebug() << "Type Importer: " << ScanSource::getScanSourceTypeName(source->getType());

    scanPositions.clear();
    scanList.clear();
    scanMotions.clear();
    for (int i = 0; i < source->getScanCount(); ++i) {
        // The reader's id serves for lookups only; what is stored below uses the position i.
        // Should the id list be shorter than the scan count, the position stands in for the id.
        const int id = ids.value(i, i);
        // Declared inside the loop because assigning a cv::Mat shares its buffer; one matrix
        // reused for all turns could make several positions point at the same data.
        cv::Mat motion(0, 0, CV_64F);
        source->getScanMotion(id, motion);
        int rows = 0;
        int cols = 0;
        source->getScanSize(id, rows, cols);
        scanPositions[source->getScanName(id)] = i;
        scanList.append(i);
        scanMotions[i] = motion;
        rowCounts[i] = rows;
        colCounts[i] = cols;
    }
    return true;
}

int ImportHelper::determineNumProcessors()
{
    return determineNumProcessors(cv::usableProcessorCount(), processmem::availablePhysicalMemory());
}

// Takes the smaller of half the processors and the number of largest scans that fit into memory,
// at least 1, and never more than there are scans. Example: 10 scans from an .e57 file with a
// largest grid of 10000 x 5000 give 1,400,000,000 bytes, doubled to 2,800,000,000. With 16 GiB
// available 6 fit, 16 processors allow 8, so 6 converters run and the log shows 2 batches. The
// limits further down can reduce this again.
int ImportHelper::determineNumProcessors(int processors, qint64 availableMemory)
{
    const int n = scanList.size();
    qint64 estimate = 0;
    const qint64 positions = rowCounts.size();
    for (qint64 i = 0; i < positions; ++i) {
        estimate = std::max(estimate, colCounts[i] * rowCounts[i] * kBytesPerCell);
    }
    const QString first = scanInputFiles.value(0).toLower();
    if (estimate == 0) {
        estimate = kFallbackScanBytes;
    } else if (originAvailable && (first.endsWith(QLatin1String(".rcp")) || first.endsWith(QLatin1String(".e57")))) {
        estimate *= 2;
    }
    const int byProcessor = std::max(1, processors / 2);
    const qint64 perMemory = availableMemory / estimate;
    // Clamped before the cast, since a tiny grid with much free memory gives a quotient that does
    // not fit an int.
    const int byMemory = int(std::min<qint64>(perMemory, std::numeric_limits<int>::max()));
    const int p = std::max(1, std::min(byProcessor, byMemory));
    const float batches = std::ceil(float(n) / float(p));
    int count = std::min(p, n);

    qDebug() << "Number of Scans: " << n;
    qDebug().noquote() << QStringLiteral("Minimum Mem required per scan: %1 MB").arg(estimate / 1048576);
    qDebug() << "Processors: " << processors;
    qDebug().noquote() << QStringLiteral("FreeMem: %1 MB ").arg(availableMemory / 1048576);
    qDebug() << "FreeMemMB/Con: " << perMemory;
    qDebug() << "Can Converter Used: " << p << " x " << batches;
    qDebug() << "Converter Used: " << count << " x " << batches;

    // The reader's or the configured limit wins over the computed count, but a limit of 0 still
    // leaves one converter.
    if (maxParallelImports < count) {
        count = std::max(1, maxParallelImports);
        qDebug() << "Import restricted to: " << count;
    }
    if (!originAvailable || first.endsWith(QLatin1String(".ptx"))) {
        qDebug() << "Restrict to one importer because not origin based || PTX";
        count = 1;
    }
    return count;
}

bool ImportHelper::writeJobFile(const QString &path, const QList<int> &positions, QString &error)
{
    QDomDocument doc;
    QDomElement root = ConverterRunner::newJobDocument(doc, *scanSourceProperties);
    QDomElement files = doc.createElement(QStringLiteral("InputFiles"));
    for (const QString &file : inputFiles) {
        ConverterRunner::appendTextElement(doc, files, QStringLiteral("File"), file);
    }
    root.appendChild(files);
    QString indices;
    // Space-separated positions in the scan list, not reader ids; the block 0, 3, 6 is written as
    // "0 3 6 " with a trailing space.
    for (int position : positions) {
        indices += QStringLiteral("%1 ").arg(position);
    }
    ConverterRunner::appendTextElement(doc, root, QStringLiteral("ScanIndices"), indices);
    // The job starts as not finished. If a converter ends and this value is still there,
    // onCheckQVXMLState counts it as failed.
    ConverterRunner::appendTextElement(doc, root, QStringLiteral("ExitStatus"), QString::number(StatusNotFinished));
    return ConverterRunner::writeJobFile(path, doc, error);
}

// Deals like cards, so block sizes differ by at most one: positions 0 to 6 over 3 converters give
// 0 3 6, 1 4 and 2 5. With more converters than positions the last blocks stay empty; a count
// below 1 gives no blocks, and the loop must then stop before it indexes one.
QList<QList<int>> ImportHelper::distribute(const QList<qint64> &positions, int count)
{
    QList<QList<int>> blocks;
    for (int i = 0; i < count; ++i) {
        blocks.append(QList<int>());
    }
    int j = 0;
    for (qint64 position : positions) {
        if (count < 1) {
            break;
        }
        blocks[j].append(int(position));
        if (++j == count) {
            j = 0;
        }
    }
    return blocks;
}

// For /p/scans.zrdx and converter 2 this gives /p/2_scans.zrdx. The number prefix keeps the
// parallel converters from writing to the same index. The file name is inserted last, so a "%1"
// inside it is not taken for a placeholder.
QString ImportHelper::converterOutputPath(const QString &targetIndex, int i)
{
    const QFileInfo target(targetIndex);
    return target.absolutePath() + QLatin1Char('/') + QStringLiteral("%1_%2").arg(i).arg(target.fileName());
}

QString ImportHelper::jobFileName(const QString &targetIndex, int i)
{
    return QStringLiteral("%1_%2.qvxml").arg(i).arg(QFileInfo(targetIndex).fileName());
}

bool ImportHelper::startImport()
{
    TicTocHelper timer(QStringLiteral("%1 %2").arg(QStringLiteral("ImportHelper::startImport")).arg(targetIndexes.size()));
    if (targetIndexes.isEmpty()) {
        return false;
    }
    // Leftover job files are deleted before clearJobFiles forgets their paths.
    runner.removeJobFiles();
    converterOutputs.clear();
    runner.clearJobFiles();
    runner.clearCommands();
    setStatus(QString(), 0, 100);
    qDebug() << "ScanFList/AccList: " << targetIndexes << inputFiles << scanList;

    // An existing index needs no converter. The copy runs to its end inside this call, so finished
    // is emitted before startImport returns, and the poll timer is never started.
    if (inputFiles.value(0).toLower().endsWith(QLatin1String(".zrdx"))) {
        const bool copied = copyFromZRDx();
        emit finished(copied ? 0 : StatusFailed);
        return copied;
    }

    converterCount = determineNumProcessors();
    const QList<QList<int>> blocks = distribute(scanList, converterCount);

    const QString folder = QFileInfo(targetIndexes.first()).absolutePath();
    QString folderError;
    if (!runner.makeJobFolder(folderError)) {
        qWarning() << "ImportHelper::startImport" << " Can not create a folder for the job files: " << folderError;
        return false;
    }
    const QString program = getConverterProgram();
    for (int i = 0; i < converterCount; ++i) {
        TicTocHelper step(QStringLiteral("Proc init %1").arg(i));
        const QString output = converterOutputPath(targetIndexes.first(), i);
        converterOutputs.append(output);
        const QString job = runner.addJobFile(jobFileName(targetIndexes.first(), i));
        QString error;
        // A failure here is only logged, whereas an unwritten job file below ends the start.
        if (!AtomicFile::writeFile(output, QByteArray(), &error)) {
            qWarning() << "ImportHelper::startImport" << " Can not create " << output << error;
        }
        // All job files are written before any process is created, so this exit leaves no
        // converter running. The caller learns of it from the return value alone, as finished is
        // not emitted.
        if (!writeJobFile(job, blocks[i], error)) {
            qWarning() << "ImportHelper::startImport" << " Can not write job file " << job << error;
            runner.removeJobFiles();
            return false;
        }
        runner.addCommand(job, output);
        qDebug() << "ZRD Converter exists _______" << QFileInfo::exists(program);
        qDebug() << " Command initialized: " << runner.getCommands().last();
    }

    watcher.clearWatchDirs();
    // Watching begins before the processes are created, so that the first containers are counted
    // too. Clearing first drops the folder of an earlier run.
    watcher.addWatchDir(folder);

    setStatus(QString(), 0, 100);
    runner.createProcesses(ConverterRunner::Disposal::Now);
    runEnded = false;
    // The first poll runs at once instead of a second later. It can already end the run and emit
    // finished, in which case runEnded is set and the timer must not start. The return value is
    // true even then, so success has to be read from the signal.
    onCheckQVXMLState();
    if (!runEnded) {
        pollTimer->start(1000);
    }
    return true;
}

int ImportHelper::onCheckQVXMLState()
{
    // A call outside a run answers with the stored result and has no side effects, so finished is
    // not emitted twice for one run.
    if (runner.getProcesses().isEmpty() || runEnded) {
        return runResult;
    }
    const int n = runner.getProcesses().size();
    const ConverterRunner::Poll poll = runner.poll();
    // This poll has just started a converter, so the statuses it collected cannot be final yet.
    if (poll.started) {
        return StatusNotFinished;
    }
    QList<int> status = poll.status;
    const QList<bool> &readable = poll.readable;
    // One active converter keeps the whole run open, even if another has already failed; the
    // outcome is decided only when none is active. Changes to the local status list are lost on an
    // early return and worked out afresh at the next poll.
    for (int i = 0; i < n; ++i) {
        if (runner.isActive(i)) {
            return StatusNotFinished;
        }
        // A converter that has ended without a final status after its last
        // start, or whose job file is gone, will never finish: the run fails
        // instead of waiting for ever.
        if (!readable[i] || status[i] == StatusNotFinished) {
            status[i] = StatusFailed;
        }
    }

    setStatus(QString(), 0, 1.0f);
    pollTimer->stop();
    // Set before finished is emitted, so a receiver that polls again gets the result and does not
    // enter the evaluation a second time.
    runEnded = true;
    for (int i = 0; i < n; ++i) {
        runner.logEnd(i, status[i]);
        // The first failed converter decides the run: nothing is merged, and the converters'
        // partial indexes are left in place. Because the processes stay listed, isImporting keeps
        // returning true until stopImport is called.
        if (status[i] == StatusFailed) {
            // The processes stay listed (the owner stops the run); the job
            // files go at once, they hold the password.
            runner.removeJobFiles();
            runResult = StatusFailed;
            emit finished(StatusFailed);
            return StatusFailed;
        }
        qDebug() << i << "of " << n << "Successful: ";
    }

    runner.removeJobFiles();
    // Converters that wrote their status may still be closing: at most 5 s.
    runner.waitForClosing(5000);
    runner.releaseProcesses(ConverterRunner::Disposal::Now);
    runner.startCounts().clear();
    runner.clearJobFiles();

    if (!converterOutputs.isEmpty()) {
        zrd::ZRDx index;
        const QString path = targetIndexes.first();
        // The steps depend on each other and stop at the first failure. The partial indexes are
        // removed only after the merged one is saved, so a failed merge does not lose them.
        if (!index.create(path) || !index.insertZRDX(converterOutputs) || !index.saveZRDxXMLFile()) {
            qWarning() << "ImportHelper::onCheckQVXMLState" << " Error to write ZRDX File: " << path;
            runResult = StatusFailed;
            emit finished(StatusFailed);
            return StatusFailed;
        }
        for (const QString &output : qAsConst(converterOutputs)) {
            zrd::ZRDxBase::removeZRDX(output, false);
        }
    }

    if (!scanInputFiles.isEmpty()) {
        // Taken from the original input list and lowercased, so "A.E57" is counted as "e57".
        const QString suffix = QFileInfo(scanInputFiles.first()).suffix().toLower();
        qDebug() << "Importer: " << suffix;
        StatisticsHandler::getInstance()->addToQueue(QStringLiteral("/Statistics/Importer"), suffix);
    }
    runResult = 0;
    emit finished(0);
    return 0;
}

void ImportHelper::onFileAdded(QString name)
{
    // Counts finished containers only: ".zrdx" indexes do not end in ".zrd" and are passed over,
    // as is a temporary name with another ending.
    if (!name.toLower().endsWith(QLatin1String(".zrd"))) {
        return;
    }
    QString text;
    float progress = 0;
    float maximum = 0;
    getStatus(text, progress, maximum);
    // Progress is a plain event count kept in the status, so a container reported twice counts
    // twice. The text is capped for that reason: with 12 scans a 13th event still reads "Scan 12
    // of 12".
    progress += 1;
    maximum = float(scanList.size());
    text = tr("Scan %1 of %2").arg(QString::number(std::min(progress, maximum), 'g')).arg(QString::number(maximum, 'g'));
    setStatus(text, progress, maximum);
    emit progressChanged();
}

void ImportHelper::onFileRenamed(QString oldName, QString newName)
{
    Q_UNUSED(oldName)
    onFileAdded(newName);
}

bool ImportHelper::isImporting() const
{
    // Depends on the process list, not on runEnded, so it stays true after a converter failure;
    // copying a scan index adds no process.
    return !runner.getProcesses().isEmpty();
}

bool ImportHelper::stopImport()
{
    // Stopped first, because the wait below handles events and a timer tick there would evaluate
    // converters that have just been killed.
    pollTimer->stop();
    // Drops every receiver of both signals, so the owner hears nothing of the stopped run and has
    // to connect again before the next one.
    disconnect(this, &ImportHelper::finished, nullptr, nullptr);
    disconnect(this, &ImportHelper::progressChanged, nullptr, nullptr);
    runner.stopAll();
    std::shared_ptr<LayoutTask> task = LayoutTask::instance();
    if (task->isRunning()) {
        // The task is asked to stop, not killed, so the loop waits until its thread has really
        // ended. This also covers a setUpScans call still waiting on the same task.
        task->setTryStop(true);
        while (!task->wait(1)) {
            QCoreApplication::processEvents();
        }
    }
    runner.releaseProcesses(ConverterRunner::Disposal::Now);
    runner.removeJobFiles();
    runner.clearJobFiles();
    // Later polls return StatusNotFinished without looking at the released processes.
    runEnded = true;
    runResult = StatusNotFinished;
    setStatus(QString(), -1, -1);
    return true;
}
