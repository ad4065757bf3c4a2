#pragma once

#include "files/QExtendedFileSystemWatcher.h"
#include "import/ConverterRunner.h"
#include "import/ScanListAdapter.h"
#include "status/CStatusAdapter.h"

#include <QList>
#include <QObject>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class ImportHelper;
class ScanRepresentationWidget;

// The worker behind the import dock. setUpScans has the reader plug-ins find
// the scans of the added files (one file at a time, so that every scan knows
// its file and its position inside it); startImport splits the cards' scans
// that still wait for import into blocks that fit the processors and the
// memory, keeping the scans of one workspace file together, and runs one
// external converter per block through a job file (a ConverterRunner);
// polls once a second
// restart a converter that crashed or failed (three starts in all) and,
// when every job has ended, merge the partial scan indexes into the
// project's index and emit finished (0 success, 2 failure; a merge of
// another project's index may also give 1, refused). stopImport aborts and
// removes every partial index with the containers it lists.
//
// Job files carry the containers' password: they lie in a private folder of
// the process's temporary folder, are created 0600 and are removed on every
// way out. Partial indexes ("<n>_<index name>") and containers go beside the
// project's scan index.
//
// Lives on the GUI thread; the converters are separate processes.
class MVCImportHelper : public QObject, public ScanListAdapter, public CStatusAdapter
{
    Q_OBJECT
public:
    using Cards = QList<ScanRepresentationWidget *>;

    explicit MVCImportHelper(QObject *parent = nullptr);
    ~MVCImportHelper() override;

    // Scan determination of files (replaced by the list the readers leave).
    // False while the layout task runs (message 204), for a path the
    // reader's vendor library cannot take (205), for the open project's own
    // index and when a determination fails; the maps then keep their
    // content.
    bool setUpScans(QStringList &files);

    // Begins a conversion of the cards whose scans are Unimported; false
    // without project scan sources, without such a card (no block) or when a
    // job cannot be written. A started import ends with finished once.
    bool startImport(const Cards &cards);
    QList<Cards> subDevideScans(const Cards &cards);
    // With the logical processor count of setProcessorCount, else the
    // machine's.
    int determineNumProcessors(int nScans);
    // The same with the logical processor count given.
    int determineNumProcessors(int nScans, int processors);
    qint64 determineMemUsage(const Cards &cards);
    bool startImportConvertZRD(const Cards &cards);
    // Merges the scan index named by the first input file into the
    // project's index: its containers are copied beside the project's index
    // under the first free names. Ends with finished (0, 1 or 2).
    bool startImportMergeZRDx(const Cards &cards);
    // Aborts: kills the converters, removes the partial indexes with their
    // containers and the job files. Emits nothing; always true.
    bool stopImport();

    // The container base name of a scan name: separators, "..", ":" and
    // control characters become "_"; never empty.
    static QString safeFileName(const QString &name);
    // Whether the source file is a workspace whose scans stay in one block.
    static bool isWorkspaceFile(const QString &path);

    // The converter program; by default "ZrdConverter" in the program's
    // folder. Tests run stand-ins.
    QString getConverterProgram() const { return runner.program(); }
    void setConverterProgram(const QString &program) { runner.setProgram(program); }
    // The logical processor count the splitting assumes (0: the machine's).
    void setProcessorCount(int count) { processorCount = count; }
    // Whether a path suits the vendor library of a reader of this type:
    // type 4 takes Latin-1 paths, types 8, 13, 16 and 17 only 7-bit ASCII.
    static bool pathAccepted(int type, const QString &path);

    const QStringList &getBlockIndexFiles() const { return blockIndexFiles; }
    const QStringList &getJobFiles() const { return runner.getJobFiles(); }
    const QStringList &getConverterCommands() const { return runner.getCommands(); }
    const QList<int> &getStartCounts() const { return runner.getStartCounts(); }
    const QList<QProcess *> &getConverterProcesses() const { return runner.getProcesses(); }

    // The project's scan-source files; the first is the project's scan index.
    QStringList projectScanSources;
    QStringList inputFiles;
    // Whether each position's scan has a row/column grid (its reader's
    // answer for the scan, asked while its own file was open).
    QMap<qint64, bool> scanGrids;
    // Holder of the import options (its scanSourceProperties).
    std::shared_ptr<ImportHelper> importOptions;
    int numBlocks = 0;
    int numScansToImport = 0;

    // Job status values of the job file's "ExitStatus".
    static constexpr int StatusNotFinished = ConverterRunner::StatusNotFinished;
    static constexpr int StatusFailed = ConverterRunner::StatusFailed;

signals:
    void finished(int code);

public slots:
    void onCheckQVXMLState();
    void onFileAdded(QString str);
    void onCopyMaximumChanged(int maximum);
    void onCopyValueChanged(int value);

private:
    bool writeJobFile(const QString &path, const Cards &block, QString &error);
    void removePartialIndexes();
    void endRun(int code);
    void connectWatcher(bool on);

    QExtendedFileSystemWatcher outputWatcher;
    QStringList blockIndexFiles;
    // The converters of the current run: job files, commands, processes,
    // start counts.
    ConverterRunner runner{QStringLiteral("MVCImportHelper")};
    std::shared_ptr<QTimer> pollTimer;
    // Containers this run may write that did not exist at its start; an
    // abort removes those that appeared.
    QStringList plannedContainers;
    int processorCount = 0;
    bool running = false;
};
