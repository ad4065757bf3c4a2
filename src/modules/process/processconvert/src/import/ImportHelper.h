#pragma once

#include "files/QExtendedFileSystemWatcher.h"
#include "import/ConverterRunner.h"
#include "import/ScanListAdapter.h"
#include "status/CStatusAdapter.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class ScanSourceProperties;

// Brings the scans of a list of input files into a project. setUpScans finds
// the scans the files hold (through the layout task's scan determination);
// startImport splits them over parallel converter processes ("ZrdConverter"
// beside the program, run by a ConverterRunner), one job file each, polls
// the job files once a second, restarts a failed converter (three starts in
// all) and merges the
// converters' scan indexes into the project's index; a scan index given as
// input is copied in instead (copyFromZRDx).
//
// Job files carry the containers' password, so they lie in a fresh private
// folder of this process's temporary folder, are created 0600 and are
// removed on every way out of a run (success, failure, stopImport, the
// helper's end). The converter outputs and containers go to the folder of
// the project's index.
//
// Lives on the thread that created it (the GUI thread); every operation
// runs there, driven by the poll timer and the folder watcher.
class ImportHelper : public QObject, public ScanListAdapter, public CStatusAdapter
{
    Q_OBJECT
public:
    explicit ImportHelper(QObject *parent = nullptr);
    ~ImportHelper() override;

    // Determines the scans of files. On return files holds the input list as
    // the reader left it. False for an empty list, while the layout task
    // runs, when no reader takes the files or when the determination failed;
    // the scan list then keeps its previous content.
    bool setUpScans(QStringList &files);
    // Converter processes for the current scan list (at least 1 for a
    // non-empty list).
    int determineNumProcessors();
    // The same with the processor count and the available memory given.
    int determineNumProcessors(int processors, qint64 availableMemory);

    // Starts a conversion run (or the copy of a scan index). True when the
    // run was started or the copy succeeded; the run's end comes as
    // finished(0) or finished(2).
    bool startImport();
    bool isImporting() const;
    // Ends a run at once: kills the converters, removes the job files.
    // Always true.
    bool stopImport();
    // Copies the scan index of the first input file and its scans'
    // containers and previews into the folder of the first target index.
    bool copyFromZRDx();

    std::shared_ptr<ScanSourceProperties> scanSourceProperties;
    QStringList inputFiles;
    // First entry: the project's scan index (".zrdx").
    QStringList targetIndexes;

    // The per-converter lists of the current run (entry i: converter i).
    const QStringList &getConverterOutputs() const { return converterOutputs; }
    const QStringList &getJobFiles() const { return runner.getJobFiles(); }
    const QStringList &getCommands() const { return runner.getCommands(); }
    const QList<int> &getStartCounts() const { return runner.getStartCounts(); }
    int getConverterCount() const { return converterCount; }

    // The positions of the scan list dealt out in turn to count converters:
    // block j holds the positions j, j + count, j + 2 count, ...
    static QList<QList<int>> distribute(const QList<qint64> &positions, int count);
    // Converter i's scan index beside the target index ("<i>_<name>"), and
    // the name of its job file ("<i>_<name>.qvxml").
    static QString converterOutputPath(const QString &targetIndex, int i);
    static QString jobFileName(const QString &targetIndex, int i);

    // The converter program; by default "ZrdConverter" in the program's
    // folder. Tests run stand-ins.
    QString getConverterProgram() const;
    void setConverterProgram(const QString &program);

    // The job file's exit status values.
    static constexpr int StatusNotFinished = ConverterRunner::StatusNotFinished;
    static constexpr int StatusFailed = ConverterRunner::StatusFailed;

signals:
    void progressChanged();
    void finished(int code);

public slots:
    // One poll: 6 while the run goes on, 2 failed, 0 succeeded.
    int onCheckQVXMLState();
    void onFileAdded(QString name);

private slots:
    void onFileRenamed(QString oldName, QString newName);

private:
    bool writeJobFile(const QString &path, const QList<int> &positions, QString &error);

    QStringList converterOutputs;
    int converterCount = 0;
    // The converters of the current run: job files, commands, processes,
    // start counts.
    ConverterRunner runner{QStringLiteral("ImportHelper")};
    QExtendedFileSystemWatcher watcher;
    std::shared_ptr<QTimer> pollTimer;
    // The current run has ended (or none has begun); polls then answer
    // with its result without looking again.
    bool runEnded = true;
    int runResult = StatusNotFinished;
};
