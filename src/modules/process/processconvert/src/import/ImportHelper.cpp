#include "import/ImportHelper.h"

#include "defs/ElementTypes.h"

#include "app/QuarvindApplication.h"
#include "defs/Constants.h"
#include "elements/Element.h"
#include "elements/ElementFactory.h"
#include "elements/ElementProcessable.h"
#include "files/AtomicFile.h"
#include "files/XmlNesting.h"
#include "files/ZipArchive.h"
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
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Job files are small; anything far larger is not read.
constexpr qint64 kMaxJobBytes = 64 << 20;
// Grid cell estimate of a converter's memory, and the estimate when no scan
// size is known (2024 MiB).
constexpr qint64 kBytesPerCell = 28;
constexpr qint64 kFallbackScanBytes = 2122317824;
constexpr int kMaxStarts = 3;

bool processActive(const QProcess &p)
{
    return p.state() == QProcess::Starting || p.state() == QProcess::Running;
}

QString enumText(int value, const char *const names[], int count)
{
    return value >= 0 && value < count ? QString::fromLatin1(names[value]) : QString::number(value);
}

} // namespace

ImportHelper::ImportHelper(QObject *parent)
    : QObject(parent), scanSourceProperties(std::make_shared<ScanSourceProperties>())
{
    connect(&watcher, &QExtendedFileSystemWatcher::fileAdded, this, &ImportHelper::onFileAdded);
    // Containers appear by a rename from their writer's temporary file.
    connect(&watcher, &QExtendedFileSystemWatcher::fileRenamed, this, &ImportHelper::onFileRenamed);
    setStatus(QString(), 0, 0);
    pollTimer = std::make_shared<QTimer>();
    connect(pollTimer.get(), &QTimer::timeout, this, &ImportHelper::onCheckQVXMLState);
}

ImportHelper::~ImportHelper()
{
    pollTimer->stop();
    for (const auto &process : processes) {
        process->kill();
        process->waitForFinished(2000);
    }
    processes.clear();
    removeJobFiles();
    CStatusAdapter::unlink(this, nullptr);
}

QString ImportHelper::getConverterProgram() const
{
    if (!converterProgram.isEmpty()) {
        return converterProgram;
    }
    QString name = qvdefs::ZrdConverterExe;
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) {
        name.chop(4);
    }
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

void ImportHelper::setConverterProgram(const QString &program)
{
    converterProgram = program;
}

bool ImportHelper::setUpScans(QStringList &files)
{
    TicTocHelper timer(QStringLiteral("ImportHelper::setUpScans"), true);
    std::shared_ptr<LayoutTask> task = LayoutTask::instance();
    if (task->isRunning()) {
        qDebug() << "ImportHelper::setUpScans" << " Scan determination is still running";
        return false;
    }
    inputFiles = files;
    if (files.isEmpty()) {
        return false;
    }
    scanInputFiles = files;

    std::shared_ptr<Element> element = ElementFactory::getInstance()->createElement(qvdefs::TYPE_SECTION);
    auto processable = std::dynamic_pointer_cast<ElementProcessable>(element);
    if (!processable) {
        qDebug() << "ImportHelper::setUpScans" << " No layout element to determine scans";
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
    while (!task->wait(1)) {
        QCoreApplication::processEvents();
    }
    inputFiles = processable->getInputFiles();
    files = inputFiles;
    qDebug() << "Input Files:" << files;

    std::shared_ptr<ScanSource> source = task->getScanSource();
    if (task->hasError() || !source) {
        qDebug() << " Error to determine scans";
        return false;
    }

    QList<int> ids;
    source->getScanIds(ids);
    originAvailable = true;
    for (int id : ids) {
        if (!source->isAvailable(id)) {
            originAvailable = false;
        }
    }
    maxParallelImports = std::min(maxParallelImports, source->isMultiImportAvailable());
    qDebug() << "OriginAvailable     : " << originAvailable;
    qDebug() << "MultiImportAvailable: " << maxParallelImports;
    qDebug() << "Type Importer: " << ScanSource::getScanSourceTypeName(source->getType());

    scanPositions.clear();
    scanList.clear();
    scanMotions.clear();
    for (int i = 0; i < source->getScanCount(); ++i) {
        const int id = ids.value(i, i);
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
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                    QStringLiteral("version=\"1.0\" encoding=\"utf-8\"")));
    doc.appendChild(doc.implementation().createDocumentType(QStringLiteral("QVZRDXFile"), QString(), QString()));
    QDomElement root = doc.createElement(QStringLiteral("ZRDXConvert"));
    doc.appendChild(root);
    // The one file that carries the containers' password: the converter
    // needs it to encipher them.
    root.appendChild(scanSourceProperties->toXMLElement(doc, ScanSourceProperties::WithSecrets));
    QDomElement files = doc.createElement(QStringLiteral("InputFiles"));
    for (const QString &file : inputFiles) {
        QDomElement element = doc.createElement(QStringLiteral("File"));
        element.appendChild(doc.createTextNode(file));
        files.appendChild(element);
    }
    root.appendChild(files);
    QString indices;
    for (int position : positions) {
        indices += QStringLiteral("%1 ").arg(position);
    }
    QDomElement scanIndices = doc.createElement(QStringLiteral("ScanIndices"));
    scanIndices.appendChild(doc.createTextNode(indices));
    root.appendChild(scanIndices);
    QDomElement exitStatus = doc.createElement(QStringLiteral("ExitStatus"));
    exitStatus.appendChild(doc.createTextNode(QString::number(StatusNotFinished)));
    root.appendChild(exitStatus);

    QByteArray bytes = doc.toByteArray(2);
    AtomicFile out(path);
    bool ok = out.open();
    if (ok) {
        // Owner only before anything is written.
        ok = out.device().setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (!ok) {
            error = QStringLiteral("Can not restrict the permissions of ") + path;
        }
    }
    ok = ok && out.write(bytes) && out.commit();
    if (!ok && error.isEmpty()) {
        error = out.errorString();
    }
    bytes.fill('\0');
    return ok;
}

bool ImportHelper::readExitStatus(const QString &path, int &status)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxJobBytes) {
        return false;
    }
    QDomDocument doc;
    if (!qvdefs::setXmlContent(doc, &file)) {
        return false;
    }
    const QDomElement element =
        doc.documentElement().elementsByTagName(QStringLiteral("ExitStatus")).item(0).toElement();
    if (!element.isNull()) {
        bool ok = false;
        const int value = element.text().trimmed().toInt(&ok);
        status = ok ? value : 0;
    }
    return true;
}

void ImportHelper::removeJobFiles()
{
    for (const QString &path : qAsConst(jobFiles)) {
        if (QFile::exists(path) && !QFile::remove(path)) {
            qDebug() << "ImportHelper" << " Can not remove job file " << path;
        }
    }
    // The folder goes with whatever a converter left in it.
    jobFolder.reset();
}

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
    removeJobFiles();
    converterOutputs.clear();
    jobFiles.clear();
    commands.clear();
    arguments.clear();
    setStatus(QString(), 0, 100);
    qDebug() << "ScanFList/AccList: " << targetIndexes << inputFiles << scanList;

    if (inputFiles.value(0).toLower().endsWith(QLatin1String(".zrdx"))) {
        const bool copied = copyFromZRDx();
        emit finished(copied ? 0 : StatusFailed);
        return copied;
    }

    converterCount = determineNumProcessors();
    const QList<QList<int>> blocks = distribute(scanList, converterCount);

    const QString folder = QFileInfo(targetIndexes.first()).absolutePath();
    jobFolder = std::make_unique<QTemporaryDir>(QuarvindApplication::currentTmpPath() + QStringLiteral("/import-XXXXXX"));
    if (!jobFolder->isValid()) {
        qDebug() << "ImportHelper::startImport" << " Can not create a folder for the job files: "
                 << jobFolder->errorString();
        jobFolder.reset();
        return false;
    }
    const QString program = getConverterProgram();
    for (int i = 0; i < converterCount; ++i) {
        TicTocHelper step(QStringLiteral("Proc init %1").arg(i));
        const QString output = converterOutputPath(targetIndexes.first(), i);
        const QString job = jobFolder->path() + QLatin1Char('/') + jobFileName(targetIndexes.first(), i);
        converterOutputs.append(output);
        jobFiles.append(job);
        QString error;
        if (!AtomicFile::writeFile(output, QByteArray(), &error)) {
            qDebug() << "ImportHelper::startImport" << " Can not create " << output << error;
        }
        if (!writeJobFile(job, blocks[i], error)) {
            qDebug() << "ImportHelper::startImport" << " Can not write job file " << job << error;
            removeJobFiles();
            return false;
        }
        const QStringList args{QStringLiteral("-c"),   QStringLiteral("--enc"),       QStringLiteral("-d"),
                               QStringLiteral("-i"),   qvdefs::toBase64(job),         QStringLiteral("-o"),
                               qvdefs::toBase64(output), QStringLiteral("--com"), QStringLiteral("Quarvind")};
        const QString command = QLatin1Char('"') + program + QLatin1Char('"') + QLatin1Char(' ') + args.join(QLatin1Char(' '));
        arguments.append(args);
        commands.append(command);
        qDebug() << "ZRD Converter exists _______" << QFileInfo::exists(program);
        qDebug() << " Command initialized: " << command;
    }

    watcher.clearWatchDirs();
    watcher.addWatchDir(folder);

    processes.clear();
    startCounts.clear();
    setStatus(QString(), 0, 100);
    for (int i = 0; i < commands.size(); ++i) {
        auto process = std::make_shared<QProcess>();
        // The converter's messages go to the debug log, so that its pipe
        // never fills and stops it.
        process->setProcessChannelMode(QProcess::MergedChannels);
        QProcess *raw = process.get();
        connect(raw, &QProcess::readyRead, this, [raw, i]() {
            while (raw->canReadLine()) {
                qDebug().noquote() << QStringLiteral("ZrdConverter %1: ").arg(i) +
                                          QString::fromUtf8(raw->readLine()).trimmed();
            }
        });
        processes.append(process);
        startCounts.append(0);
    }
    runEnded = false;
    onCheckQVXMLState();
    if (!runEnded) {
        pollTimer->start(1000);
    }
    return true;
}

void ImportHelper::startConverter(int i)
{
    QProcess &process = *processes[i];
    process.start(getConverterProgram(), arguments.value(i), QIODevice::ReadWrite);
    process.waitForStarted(10000);
}

int ImportHelper::onCheckQVXMLState()
{
    if (processes.isEmpty() || runEnded) {
        return runResult;
    }
    const int n = processes.size();
    QList<int> status;
    QList<bool> readable;
    bool started = false;
    for (int i = 0; i < n; ++i) {
        int value = StatusNotFinished;
        const bool ok = readExitStatus(jobFiles.value(i), value);
        status.append(value);
        readable.append(ok);
        if (!ok) {
            qDebug() << "Can not read and parse QVXML file from processor " << i << " of " << n;
            continue;
        }
        if (!processActive(*processes[i]) && (value == StatusNotFinished || value == StatusFailed) &&
            startCounts[i] < kMaxStarts) {
            ++startCounts[i];
            qDebug() << "#: " << startCounts[i] << " Try to restart processor: " << i << commands.value(i);
            startConverter(i);
            started = true;
        }
    }
    if (started) {
        return StatusNotFinished;
    }

    for (int i = 0; i < n; ++i) {
        if (processActive(*processes[i])) {
            return StatusNotFinished;
        }
        // A converter that has ended without a final status after its last
        // start, or whose job file is gone, will never finish: the run fails
        // instead of waiting for ever.
        if (!readable[i] || status[i] == StatusNotFinished) {
            status[i] = StatusFailed;
        }
    }

    static const char *const exitStatusNames[] = {"NormalExit", "CrashExit"};
    static const char *const stateNames[] = {"NotRunning", "Starting", "Running"};
    static const char *const errorNames[] = {"FailedToStart", "Crashed", "Timedout", "ReadError", "WriteError",
                                             "UnknownError"};
    setStatus(QString(), 0, 1.0f);
    pollTimer->stop();
    runEnded = true;
    for (int i = 0; i < n; ++i) {
        const QProcess &p = *processes[i];
        qDebug() << "QVXML Status: " << status[i];
        qDebug() << "ExitCode    : " << p.exitCode();
        qDebug().noquote() << "ExitStatus  : " << enumText(p.exitStatus(), exitStatusNames, 2);
        qDebug().noquote() << "ExitState   : " << enumText(p.state(), stateNames, 3);
        qDebug().noquote() << "ExitError   : " << enumText(p.error(), errorNames, 6) << p.errorString();
        if (status[i] == StatusFailed) {
            // The processes stay listed (the owner stops the run); the job
            // files go at once, they hold the password.
            removeJobFiles();
            runResult = StatusFailed;
            emit finished(StatusFailed);
            return StatusFailed;
        }
        qDebug() << i << "of " << n << "Successful: ";
    }

    removeJobFiles();
    // Converters that wrote their status may still be closing: at most 5 s.
    QElapsedTimer closing;
    closing.start();
    for (const auto &p : qAsConst(processes)) {
        if (p->state() != QProcess::NotRunning) {
            p->waitForFinished(int(std::max<qint64>(1, 5000 - closing.elapsed())));
        }
    }
    processes.clear();
    startCounts.clear();
    jobFiles.clear();

    if (!converterOutputs.isEmpty()) {
        zrd::ZRDx index;
        const QString path = targetIndexes.first();
        if (!index.create(path) || !index.insertZRDX(converterOutputs) || !index.saveZRDxXMLFile()) {
            qDebug() << "ImportHelper::onCheckQVXMLState" << " Error to write ZRDX File: " << path;
            runResult = StatusFailed;
            emit finished(StatusFailed);
            return StatusFailed;
        }
        for (const QString &output : qAsConst(converterOutputs)) {
            zrd::ZRDxBase::removeZRDX(output, false);
        }
    }

    if (!scanInputFiles.isEmpty()) {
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
    if (!name.toLower().endsWith(QLatin1String(".zrd"))) {
        return;
    }
    QString text;
    float progress = 0;
    float maximum = 0;
    getStatus(text, progress, maximum);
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
    return !processes.isEmpty();
}

bool ImportHelper::stopImport()
{
    pollTimer->stop();
    disconnect(this, &ImportHelper::finished, nullptr, nullptr);
    disconnect(this, &ImportHelper::progressChanged, nullptr, nullptr);
    for (const auto &process : qAsConst(processes)) {
        process->kill();
        process->waitForFinished(2000);
    }
    std::shared_ptr<LayoutTask> task = LayoutTask::instance();
    if (task->isRunning()) {
        task->setTryStop(true);
        while (!task->wait(1)) {
            QCoreApplication::processEvents();
        }
    }
    processes.clear();
    removeJobFiles();
    jobFiles.clear();
    runEnded = true;
    runResult = StatusNotFinished;
    setStatus(QString(), -1, -1);
    return true;
}
