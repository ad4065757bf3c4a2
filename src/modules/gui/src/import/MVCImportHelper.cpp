#include "import/MVCImportHelper.h"

#include "import/ScanRepresentationWidget.h"

#include "ProjectManager.h"
#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "defs/ElementTypes.h"
#include "defs/Units.h"
#include "elements/ElementFactory.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementScan.h"
#include "import/ImportHelper.h"
#include "index/ZRDx.h"
#include "memory/AvailableMemory.h"
#include "messages/StandardMessages.h"
#include "platform/ProcessorCount.h"
#include "reader/ScanReaderPlugInManager.h"
#include "reader/ScanSource.h"
#include "source/ScanSourceProperties.h"
#include "task/LayoutTask.h"
#include "util/Timing.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextCodec>
#include <QThread>

#include <algorithm>
#include <limits>

namespace {

// Bytes one grid point of a scan takes while it is converted, and the
// estimate when no grid size is known.
constexpr qint64 kBytesPerPoint = 56;
constexpr qint64 kUnknownScanBytes = 0xFD000000LL;

std::shared_ptr<ElementScan> scanOf(const ScanRepresentationWidget *card)
{
    return card ? card->scanElement : nullptr;
}

bool isUnimported(const ScanRepresentationWidget *card)
{
    const std::shared_ptr<ElementScan> scan = scanOf(card);
    return scan && (scan->getRegStatus() & ElementScan::REG_UNIMPORTED);
}

bool isOwnIndex(const QString &file)
{
    const std::shared_ptr<zrd::ZRDx> index = ProjectManager::getInstance()->getScanIndex();
    return index && !index->getFilePath().isEmpty() &&
           QFileInfo(file).absoluteFilePath() == QFileInfo(index->getFilePath()).absoluteFilePath();
}

} // namespace

MVCImportHelper::MVCImportHelper(QObject *parent) : QObject(parent)
{
    setStatus(QString(), 0, 0);
    pollTimer = std::make_shared<QTimer>();
    connect(pollTimer.get(), &QTimer::timeout, this, &MVCImportHelper::onCheckQVXMLState);
}

MVCImportHelper::~MVCImportHelper()
{
    // A helper let go during a run leaves nothing of it behind.
    if (running || !runner.getProcesses().isEmpty()) {
        stopImport();
    }
    pollTimer->stop();
    runner.removeJobFiles();
    CStatusAdapter::unlink(this, nullptr);
}

QString MVCImportHelper::safeFileName(const QString &name)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        const bool bad = c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
                         c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control;
        safe += bad ? QLatin1Char('_') : c;
    }
    safe.replace(QLatin1String(".."), QLatin1String("_"));
    if (safe.isEmpty() || safe == QLatin1String(".")) {
        safe = QStringLiteral("_");
    }
    return safe;
}

bool MVCImportHelper::isWorkspaceFile(const QString &path)
{
    const QString lower = path.toLower();
    for (const char *suffix : {".fws", ".lsproj", ".rcp", ".zfprj"}) {
        if (lower.endsWith(QLatin1String(suffix))) {
            return true;
        }
    }
    return false;
}

bool MVCImportHelper::setUpScans(QStringList &files)
{
    TicTocHelper timer(QStringLiteral("MVCImportHelper::setUpScans"), true);
    std::shared_ptr<LayoutTask> task = LayoutTask::instance();
    if (task->isRunning()) {
        StandardMessages::getInstance()->showMessage(204);
        return false;
    }
    if (files.isEmpty()) {
        qWarning() << "MVCImportHelper::setUpScans" << " No files";
        return false;
    }
    // A project's index can not be imported into itself.
    if (files.first().endsWith(QLatin1String(".zrdx")) && isOwnIndex(files.first())) {
        return false;
    }
    // Paths the readers' vendor libraries cannot open are refused before
    // anything is read.
    std::shared_ptr<ScanReaderPlugInManager> plugins = ScanReaderPlugInManager::getInstance();
    for (const QString &file : qAsConst(files)) {
        const std::shared_ptr<ScanSource> source = plugins->getScanSource(QFileInfo(file).suffix().toLower());
        if (!source) {
            qWarning() << "MVCImportHelper::setUpScans" << " No reader for " << file;
            return false;
        }
        if (!pathAccepted(source->getType(), file)) {
            StandardMessages::getInstance()->showMessage(205);
            return false;
        }
    }

    setStatus(tr("Determine scans"), 0, 0);
    // Each file is determined alone, so that a scan's position inside its
    // own file is known: the converter reads that file alone.
    QStringList determined;
    QMap<QString, qint64> positions;
    QMap<qint64, QString> names;
    QMap<qint64, cv::Mat> motions;
    QMap<qint64, qint64> rows;
    QMap<qint64, qint64> cols;
    QMap<qint64, QString> sourceFiles;
    QMap<qint64, int> sourceIndices;
    QMap<qint64, bool> grids;
    QList<qint64> all;
    bool origin = true;
    int multiImport = 256;
    qint64 position = 0;
    for (int f = 0; f < files.size(); ++f) {
        const QString &file = files.at(f);
        std::shared_ptr<Element> element = ElementFactory::getInstance()->createElement(qvdefs::TYPE_SECTION);
        auto processable = std::dynamic_pointer_cast<ElementProcessable>(element);
        if (!processable) {
            qDebug() << "MVCImportHelper::setUpScans" << " No layout element to determine scans";
            setStatus(QString(), 0, 1);
            return false;
        }
        processable->setInputFiles({file});
        task->setElement(element);
        task->setMode(LayoutTask::ModeScanImport);
        if (!task->initScanSource(ProjectManager::getInstance()->getScanCryptoProperties())) {
            task->setElement(nullptr);
            qWarning() << " Error to determine scans";
            setStatus(QString(), 0, 1);
            return false;
        }
        task->start(QThread::LowestPriority);
        while (!task->wait(1)) {
            QCoreApplication::processEvents();
        }
        determined << processable->getInputFiles();
        std::shared_ptr<ScanSource> source = task->getScanSource();
        if (task->hasError() || !source) {
            qWarning() << " Error to determine scans";
            setStatus(QString(), 0, 1);
            return false;
        }
        QList<int> ids;
        source->getScanIds(ids);
        if (f == 0) {
            origin = source->isAvailable(ids.value(0, 0));
            multiImport = source->isMultiImportAvailable();
            qDebug() << "OriginAvailable     : " << origin;
            qDebug() << "MultiImportAvailable: " << multiImport;
            qDebug() << "Type Importer: " << ScanSource::getScanSourceTypeName(source->getType());
        }
        const int count = source->getScanCount();
        for (int j = 0; j < count; ++j, ++position) {
            const int id = ids.value(j, j);
            cv::Mat motion;
            source->getScanMotion(id, motion);
            int r = 0;
            int c = 0;
            source->getScanSize(id, r, c);
            const QString name = source->getScanName(id);
            positions[name] = position;
            names[position] = name;
            motions[position] = motion;
            rows[position] = r;
            cols[position] = c;
            sourceFiles[position] = file;
            sourceIndices[position] = j;
            grids[position] = source->isAvailable(id);
            all << position;
        }
    }
    files = determined;
    inputFiles = determined;
    qDebug() << "New Input File List: " << determined;
    setStatus(QString(), 0, 1);

    // The scan positions span more than 1000 m: probably unregistered scans.
    double low[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    double high[2] = {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
    for (const cv::Mat &m : qAsConst(motions)) {
        if (m.rows != 4 || m.cols != 4) {
            continue;
        }
        cv::Mat_<double> d;
        m.convertTo(d, CV_64F);
        for (int k = 0; k < 2; ++k) {
            low[k] = std::min(low[k], d(k, 3));
            high[k] = std::max(high[k], d(k, 3));
        }
    }
    if (high[0] - low[0] > 1000.0 || high[1] - low[1] > 1000.0) {
        StandardMessages::getInstance()->showMessage(326);
    }

    originAvailable = origin;
    maxParallelImports = multiImport;
    scanPositions = positions;
    scanNames = names;
    scanMotions = motions;
    rowCounts = rows;
    colCounts = cols;
    scanFiles = sourceFiles;
    scanFileIndices = sourceIndices;
    scanGrids = grids;
    scanList = all;
    scanInputFiles = determined;
    return true;
}

int MVCImportHelper::determineNumProcessors(int nScans)
{
    return determineNumProcessors(nScans, processorCount > 0 ? processorCount : qvplatform::usableProcessorCount());
}

bool MVCImportHelper::pathAccepted(int type, const QString &path)
{
    if (type == 4) {
        QTextCodec *latin1 = QTextCodec::codecForName("latin1");
        return latin1 && latin1->canEncode(path);
    }
    if (type == 8 || type == 13 || type == 16 || type == 17) {
        static const QRegularExpression nonAscii(QStringLiteral("[^\\x{0000}-\\x{007F}]"));
        return !nonAscii.match(path).hasMatch();
    }
    return true;
}

int MVCImportHelper::determineNumProcessors(int nScans, int processors)
{
    qint64 mem = 0;
    const qint64 entries = rowCounts.size();
    for (qint64 i = 0; i < entries; ++i) {
        const qint64 bytes = rowCounts.value(i) * colCounts.value(i) * kBytesPerPoint;
        if (bytes > mem) {
            mem = bytes;
            qDebug() << "Largest Scan: " << rowCounts.value(i) << "x" << colCounts.value(i);
        }
    }
    if (mem <= 0) {
        mem = kUnknownScanBytes;
    }
    const int byCores = std::max(1, processors / 2);
    const qint64 free = processmem::availablePhysicalMemory();
    const int byMemory = int(std::min<qint64>(free / mem, std::numeric_limits<int>::max()));
    const int p = std::max(1, std::min(byCores, byMemory));
    const int restriction =
        int(ConfigFileHandler::getInstance()->getLong(QStringLiteral("Import_ZRDConvertRestriction"), 48));
    const int result = std::min({p, nScans, restriction, maxParallelImports});

    qDebug() << "Number of Scans: " << nScans;
    qDebug().noquote() << QStringLiteral("Minimum Mem required per scan: %1 MB").arg(mem / 1048576);
    qDebug() << "Processors: " << processors;
    qDebug().noquote() << QStringLiteral("FreeMem: %1 MB ").arg(free / 1048576);
    qDebug() << "FreeMemMB/Con: " << free / mem;
    qDebug() << "Can Converter Used: " << p;
    qDebug() << "MulitRestrict: " << restriction;
    qDebug() << "Converter Used: " << result;
    return result;
}

qint64 MVCImportHelper::determineMemUsage(const Cards &cards)
{
    qint64 mem = 0;
    for (const ScanRepresentationWidget *card : cards) {
        const std::shared_ptr<ElementScan> scan = scanOf(card);
        if (!scan) {
            continue;
        }
        qDebug() << scan->getPanoRows() << " x " << scan->getPanoCols() << scan->getName();
        mem = std::max(mem, scan->getPanoRows() * scan->getPanoCols() * kBytesPerPoint);
    }
    return mem > 0 ? mem : kUnknownScanBytes;
}

QList<MVCImportHelper::Cards> MVCImportHelper::subDevideScans(const Cards &cards)
{
    const int nProc = determineNumProcessors(numScansToImport);
    const QString outDir = QFileInfo(projectScanSources.value(0)).absolutePath();
    QList<Cards> blocks;

    // By source type.
    for (ScanRepresentationWidget *card : cards) {
        if (!isUnimported(card)) {
            continue;
        }
        const std::shared_ptr<ElementScan> scan = scanOf(card);
        const QString name = safeFileName(scan->getName());
        scan->setOutputFile(outDir + QLatin1Char('/') + name + QStringLiteral(".zrd"));
        scan->setPreviewFile(outDir + QLatin1Char('/') + qvdefs::PreviewsFolder + name + QStringLiteral(".png"));
        bool placed = false;
        for (Cards &block : blocks) {
            if (scanOf(block.first())->getSourceType() == scan->getSourceType()) {
                block.append(card);
                placed = true;
                break;
            }
        }
        if (!placed) {
            blocks.append(Cards{card});
        }
    }
    qDebug() << "Number of Type Subdevisions: " << blocks.size();

    // By workspace file: the scans of one workspace share one block, and no
    // block holds two workspaces.
    for (int b = 0; b < blocks.size(); ++b) {
        if (blocks[b].size() < 2) {
            continue;
        }
        for (int k = blocks[b].size() - 1; k >= 1; --k) {
            const QString source = scanOf(blocks[b][k])->getSourceFile();
            if (!isWorkspaceFile(source)) {
                continue;
            }
            int found = -1;
            for (int f = 0; f < blocks.size(); ++f) {
                if (scanOf(blocks[f].first())->getSourceFile() == source) {
                    found = f;
                    break;
                }
            }
            ScanRepresentationWidget *card = blocks[b].takeAt(k);
            if (found >= 0) {
                blocks[found].append(card);
            } else {
                qDebug() << " ++++ Split " << blocks[b].size() + 1 << k;
                blocks.append(Cards{card});
            }
        }
    }

    // By processor count: the largest block gives every second card, from
    // its last, to a new block.
    while (nProc > blocks.size()) {
        qDebug() << "Split blocks if too large: " << nProc << blocks.size();
        for (const Cards &block : qAsConst(blocks)) {
            qDebug() << "BlockSize: " << block.size();
        }
        int chosen = -1;
        for (int b = 0; b < blocks.size(); ++b) {
            if (blocks[b].size() > 1 && (chosen < 0 || blocks[b].size() > blocks[chosen].size())) {
                chosen = b;
            }
        }
        if (chosen < 0) {
            qDebug() << "No further splits: " << blocks.size() << " BlockLen: " << 1;
            break;
        }
        qDebug() << "Go for split block : " << chosen << blocks[chosen].size();
        Cards moved;
        for (int k = blocks[chosen].size() - 1; k >= 0; k -= 2) {
            moved.append(blocks[chosen].takeAt(k));
        }
        blocks.append(moved);
    }
    for (int b = 0; b < blocks.size(); ++b) {
        qDebug() << "Block" << b << " With: " << blocks[b].size() << " Mem Usage: " << determineMemUsage(blocks[b]);
    }
    return blocks;
}

bool MVCImportHelper::startImport(const Cards &cards)
{
    if (projectScanSources.isEmpty()) {
        return false;
    }
    outputWatcher.clearWatchDirs();
    connectWatcher(false);
    blockIndexFiles.clear();
    runner.removeJobFiles();
    runner.clearJobFiles();
    runner.clearCommands();
    setStatus(tr("Determine scans"), 0, 0);
    numScansToImport = int(std::count_if(cards.begin(), cards.end(), isUnimported));
    if (numScansToImport == 0) {
        qDebug() << "MVCImportHelper::startImport" << " No scan waits for import: nothing started";
        setStatus(QString(), 0, 1);
        return false;
    }
    return startImportConvertZRD(cards);
}

bool MVCImportHelper::writeJobFile(const QString &path, const Cards &block, QString &error)
{
    QDomDocument doc;
    std::shared_ptr<ScanSourceProperties> properties =
        importOptions ? importOptions->scanSourceProperties : std::make_shared<ScanSourceProperties>();
    QDomElement root = ConverterRunner::newJobDocument(doc, *properties);
    auto textChild = [&doc](QDomElement parent, const QString &tag, const QString &text) {
        ConverterRunner::appendTextElement(doc, parent, tag, text);
    };
    const bool workspace = isWorkspaceFile(scanOf(block.first())->getSourceFile());
    qDebug() << (workspace ? QStringLiteral("Number of WS in Block: %1 must be 1").arg(block.size())
                           : QStringLiteral("Number of Scans in Block: %1").arg(block.size()));
    QDomElement inputs = doc.createElement(QStringLiteral("InputFiles"));
    QDomElement outputs = doc.createElement(QStringLiteral("OutputFiles"));
    QString indices;
    for (const ScanRepresentationWidget *card : block) {
        const std::shared_ptr<ElementScan> scan = scanOf(card);
        if (!workspace || inputs.firstChild().isNull()) {
            textChild(inputs, QStringLiteral("File"), scan->getSourceFile());
        }
        textChild(outputs, QStringLiteral("File"), scan->getOutputFile());
        indices += QStringLiteral("%1 ").arg(scan->getSourceIndex());
    }
    root.appendChild(inputs);
    root.appendChild(outputs);
    textChild(root, QStringLiteral("ScanIndices"), indices);
    textChild(root, QStringLiteral("ExitStatus"), QString::number(StatusNotFinished));
    return ConverterRunner::writeJobFile(path, doc, error);
}

bool MVCImportHelper::startImportConvertZRD(const Cards &cards)
{
    const QList<Cards> blocks = subDevideScans(cards);
    numBlocks = blocks.size();
    qDebug() << "Number of scans to Import: " << numScansToImport;
    qDebug() << "Number of useProcessors: " << numBlocks;
    if (blocks.isEmpty()) {
        qDebug() << "MVCImportHelper::startImportConvertZRD" << " No block to convert";
        setStatus(QString(), 0, 1);
        return false;
    }
    const QFileInfo projectIndex(projectScanSources.value(0));
    const QString folder = projectIndex.absolutePath();

    // Every container must land inside the point-cloud folder.
    plannedContainers.clear();
    for (const Cards &block : blocks) {
        for (const ScanRepresentationWidget *card : block) {
            const QString output = scanOf(card)->getOutputFile();
            if (!zrd::ZRDxBase::isInsideFolder(folder, output)) {
                qDebug() << "MVCImportHelper::startImportConvertZRD" << " Output outside the scan folder: " << output;
                setStatus(QString(), 0, 1);
                return false;
            }
            if (!QFileInfo::exists(output)) {
                plannedContainers << output;
            }
        }
    }

    QString folderError;
    if (!runner.makeJobFolder(folderError)) {
        qWarning() << "MVCImportHelper::startImportConvertZRD" << " Can not create a folder for the job files: "
                   << folderError;
        setStatus(QString(), 0, 1);
        return false;
    }
    runner.clearCommands();
    for (const Cards &block : blocks) {
        const int n = blockIndexFiles.size();
        const QString name = QStringLiteral("%1_%2").arg(n).arg(projectIndex.fileName());
        const QString index = folder + QLatin1Char('/') + name;
        blockIndexFiles << index;
        const QString job = runner.addJobFile(name + QStringLiteral(".qvxml"));
        QFile placeholder(index);
        QString error;
        if (!placeholder.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            error = placeholder.errorString();
        }
        placeholder.close();
        if (!error.isEmpty() || !writeJobFile(job, block, error)) {
            qWarning() << "MVCImportHelper::startImportConvertZRD" << " Can not write the job of " << index << error;
            removePartialIndexes();
            runner.removeJobFiles();
            runner.clearJobFiles();
            runner.clearCommands();
            setStatus(QString(), 0, 1);
            return false;
        }
        qDebug() << index;
        runner.addCommand(job, index);
    }
    qDebug() << "Number of Blocks: " << blocks.size();
    qDebug() << "Number of Commands: " << runner.getCommands().size();
    qDebug() << "Number of Processors to use: " << numBlocks;

    connectWatcher(true);
    outputWatcher.addWatchDir(folder);

    runner.createProcesses(ConverterRunner::Disposal::Keep);
    running = true;
    onCheckQVXMLState();
    if (running) {
        pollTimer->start(1000);
    }
    return true;
}

void MVCImportHelper::onCheckQVXMLState()
{
    if (!running) {
        return;
    }
    const QList<QProcess *> &processes = runner.getProcesses();
    const int n = processes.size();
    const ConverterRunner::Poll poll = runner.poll();
    if (poll.started) {
        return;
    }
    const QList<int> &status = poll.status;
    const QList<bool> &readable = poll.readable;
    for (int i = 0; i < n; ++i) {
        // A converter that has written its final status counts as ended.
        if (processes[i]->state() == QProcess::Starting ||
            (processes[i]->state() == QProcess::Running && status[i] == StatusNotFinished)) {
            return;
        }
    }

    // Every job has ended.
    setStatus(QString(), 0, 1);
    pollTimer->stop();
    running = false;
    bool failed = false;
    for (int i = 0; i < n; ++i) {
        runner.logEnd(i, status[i]);
        // A job that failed, whose converter ended after its last start
        // without a final status, or whose job file is unreadable will
        // never finish: the import fails.
        if (!readable[i] || status[i] == StatusFailed || status[i] == StatusNotFinished) {
            failed = true;
            break;
        }
        qDebug() << i << "of " << n << "Successful: ";
    }
    // The job files go at once on every way out: they hold the password.
    runner.removeJobFiles();
    if (failed) {
        // The partial indexes and processes stay until stopImport.
        emit finished(StatusFailed);
        return;
    }
    runner.clearJobFiles();
    runner.startCounts().clear();
    // Converters that wrote their status may still be closing: at most 5 s.
    runner.waitForClosing(5000);
    runner.releaseProcesses(ConverterRunner::Disposal::Keep);

    if (!blockIndexFiles.isEmpty()) {
        const std::shared_ptr<zrd::ZRDx> index = ProjectManager::getInstance()->getScanIndex();
        const QString path = projectScanSources.value(0);
        if (!index || QFileInfo(index->getFilePath()).absoluteFilePath() != QFileInfo(path).absoluteFilePath()) {
            qWarning() << " Error to write ZRDX File: " << path << " (not the open project's index)";
            emit finished(StatusFailed);
            return;
        }
        const bool merged = index->insertZRDX(blockIndexFiles);
        const bool saved = merged && index->saveZRDxXMLFile(QString());
        if (!saved) {
            qWarning() << " Error to write ZRDX File: " << path;
            // The index in memory goes back to the file, which never named
            // the new containers.
            index->readZRDxXMLFile(path);
            emit finished(StatusFailed);
            return;
        }
        qDebug() << " Write ZRDX File: " << path;
        for (const QString &partial : qAsConst(blockIndexFiles)) {
            zrd::ZRDxBase::removeZRDX(partial, false);
        }
        blockIndexFiles.clear();
    }
    plannedContainers.clear();
    connectWatcher(false);
    setStatus(QString(), 0, 1);
    qDebug() << "--- Finished (success) ---";
    emit finished(0);
}

void MVCImportHelper::onFileAdded(QString str)
{
    qDebug() << "File Added: " << str;
    if (!str.toLower().endsWith(QLatin1String(".zrd"))) {
        return;
    }
    QString text;
    float progress = 0;
    float maximum = 0;
    getStatus(text, progress, maximum);
    const qint64 remaining = getRemainingTime();
    progress += 1;
    const float n = float(numScansToImport);
    text = tr("Scan %1 of %2").arg(QString::number(std::min(progress, n), 'g')).arg(numScansToImport) +
           QStringLiteral(" - ") + tr("Remaining time %1").arg(qvdefs::secs2QString(remaining));
    setStatus(text, progress, n);
}

bool MVCImportHelper::startImportMergeZRDx(const Cards &cards)
{
    Q_UNUSED(cards)
    TicTocHelper timer(QStringLiteral("MVCImportHelper::startImportMergeZRDx"), true);
    qDebug() << "MVCImportHelper::startImportMergeZRDx Scan Files: " << inputFiles;
    const std::shared_ptr<zrd::ZRDx> project = ProjectManager::getInstance()->getScanIndex();
    if (!project || inputFiles.isEmpty() || !inputFiles.first().endsWith(QLatin1String(".zrdx"))) {
        qWarning() << "MVCImportHelper::startImportMergeZRDx" << "... Merge failed";
        emit finished(StatusFailed);
        return false;
    }
    const QString source = inputFiles.first();
    if (QFileInfo(project->getFilePath()).fileName() == QFileInfo(source).fileName()) {
        StandardMessages::getInstance()->showMessage(706, QApplication::activeWindow());
        qDebug() << "MVCImportHelper::startImportMergeZRDx" << "... Merge not possible both filenames the same!";
        emit finished(1);
        return false;
    }
    // The merge copies the containers of the scans the index lists beside
    // the project's index, each under the first name no file there has, and
    // re-bases their motions onto the project's motion (which is what
    // applying the source's project motion first would give).
    if (!project->insertZRDX({source})) {
        qWarning() << "MVCImportHelper::startImportMergeZRDx" << " ... Insert zrdx failed";
        emit finished(StatusFailed);
        return false;
    }
    if (!project->saveZRDxXMLFile(QString())) {
        qWarning() << "MVCImportHelper::startImportMergeZRDx" << " ... Save zrdx failed";
        project->readZRDxXMLFile(project->getFilePath());
        emit finished(StatusFailed);
        return false;
    }
    setStatus(QString(), 0, 1);
    emit finished(0);
    return true;
}

void MVCImportHelper::onCopyMaximumChanged(int maximum)
{
    QString text;
    float progress = 0;
    float current = 0;
    getStatus(text, progress, current);
    text = tr("File %1 of %2").arg(QString::number(progress, 'g')).arg(maximum);
    qDebug() << text << progress << maximum;
    setStatus(text, progress, float(maximum));
}

void MVCImportHelper::onCopyValueChanged(int value)
{
    QString text;
    float progress = 0;
    float maximum = 0;
    getStatus(text, progress, maximum);
    text = tr("File %1 of %2").arg(value).arg(QString::number(maximum, 'g'));
    setStatus(text, float(value), maximum);
    if (maximum > 100 && value % 10 == 0) {
        qDebug() << text << value << maximum;
    }
}

void MVCImportHelper::removePartialIndexes()
{
    const QString folder = QFileInfo(projectScanSources.value(0)).absolutePath();
    for (const QString &partial : qAsConst(blockIndexFiles)) {
        if (QFileInfo(partial).isFile() && !zrd::ZRDxBase::removeZRDX(partial, true)) {
            qWarning() << "MVCImportHelper" << " Can not remove " << partial;
        }
    }
    blockIndexFiles.clear();
    // Containers written but not yet listed, and a killed converter's
    // unfinished ones.
    const QStringList hidden = QDir(folder).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden);
    for (const QString &container : qAsConst(plannedContainers)) {
        if (zrd::ZRDxBase::isInsideFolder(folder, container) && QFileInfo(container).isFile()) {
            QFile::remove(container);
        }
        const QString base = QLatin1Char('.') + QFileInfo(container).completeBaseName();
        for (const QString &part : hidden) {
            if (part.startsWith(base)) {
                QFile::remove(folder + QLatin1Char('/') + part);
            }
        }
    }
    plannedContainers.clear();
}

void MVCImportHelper::connectWatcher(bool on)
{
    disconnect(&outputWatcher, nullptr, this, nullptr);
    if (on) {
        connect(&outputWatcher, &QExtendedFileSystemWatcher::fileAdded, this, &MVCImportHelper::onFileAdded);
        // Containers appear by a rename from their writer's temporary file.
        connect(&outputWatcher, &QExtendedFileSystemWatcher::fileRenamed, this,
                [this](QString, QString newName) { onFileAdded(newName); });
    }
}

bool MVCImportHelper::stopImport()
{
    pollTimer->stop();
    connectWatcher(false);
    running = false;
    const QList<QProcess *> &processes = runner.getProcesses();
    QList<int> &starts = runner.startCounts();
    for (int n = 0; n < processes.size(); ++n) {
        if (n < starts.size()) {
            starts[n] = 1000;
        }
        qDebug() << "Stop Importer " << n << " of " << processes.size();
    }
    runner.stopAll();
    std::shared_ptr<LayoutTask> task = LayoutTask::instance();
    while (task->isRunning()) {
        task->setTryStop(true);
        QCoreApplication::processEvents();
        task->wait(25);
    }
    removePartialIndexes();
    runner.removeJobFiles();
    runner.clearJobFiles();
    starts.clear();
    runner.clearCommands();
    runner.releaseProcesses(ConverterRunner::Disposal::Later);
    setStatus(QString(), 0, 1);
    return true;
}
