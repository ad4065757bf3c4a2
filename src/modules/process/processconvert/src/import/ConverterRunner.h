#pragma once

#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QDomDocument;
class QDomElement;
class QTemporaryDir;
class ScanSourceProperties;

// The external scan converter ("ZrdConverter" beside the program) as every
// form the program starts it in runs it: the import helpers' job forms and
// the layout render's layout form. One lookup of the program
// (defaultProgram) and one way to stop a converter (stopProcess) serve them
// all. For a single run (runOne) it reads the converter's standard output
// line by line and stops it when asked. For an import run it keeps
// the per-converter lists (entry i: converter i): the job files in a private
// folder of this process's temporary folder, the argument lists, the command
// lines, the process objects and how often each was started. A poll reads
// every job file's exit status and starts a converter again whose process
// has stopped before its job was done (three starts in all); when the run
// has ended is the owner's decision, as is what becomes of the outputs.
//
// Job files carry the containers' password: they are created 0600 and the
// owner removes them (removeJobFiles) on every way out of a run.
//
// The process objects are children of the runner: they live at most as long
// as it, and on the thread that created it. Every converter is a
// ChildProcess: it is asked to end when this process ends, however it ends.
class ConverterRunner : public QObject
{
    Q_OBJECT
public:
    // owner names the helper in the log lines.
    explicit ConverterRunner(const QString &owner, QObject *parent = nullptr);
    ~ConverterRunner() override;

    // The job file's exit status values.
    static constexpr int StatusNotFinished = 6;
    static constexpr int StatusFailed = 2;
    // How often a converter is started at most in one run.
    static constexpr int MaxStarts = 3;

    // The converter every runner starts unless told otherwise: the one set
    // for the whole process (setProcessProgram), else "ZrdConverter" in the
    // program's folder, never one found on PATH.
    static QString defaultProgram();
    // Sets the converter of the whole process (tests run stand-ins; empty
    // restores the one beside the program).
    static void setProcessProgram(const QString &program);
    // The program the runner starts: defaultProgram unless set for this
    // runner (empty restores the default).
    QString program() const;
    void setProgram(const QString &program) { programOverride = program; }

    // Starts program with args and waits up to waitMs for it to run.
    static bool startProcess(QProcess &process, const QString &program, const QStringList &args, int waitMs);

    // Stops a converter: asks it to end (SIGTERM), which lets the forms
    // that catch it remove what they wrote, and kills it when it has not
    // ended graceMs later. True when it ended on its own.
    static bool stopProcess(QProcess &process, int graceMs);
    // How long a converter asked to end may take before it is killed: a
    // tile or block in progress is finished first.
    static constexpr int DefaultStopGraceMs = 20000;

    // The end of a single run.
    struct Finished {
        bool started = false;   // false: startError says why
        bool stopped = false;   // stop() asked it to end
        bool killed = false;    // it did not end within the grace period
        int exitCode = -1;
        QProcess::ExitStatus exitStatus = QProcess::NormalExit;
        QString startError;
        QByteArray errors;      // its standard error
        bool succeeded() const { return started && !stopped && exitStatus == QProcess::NormalExit && exitCode == 0; }
    };
    // Runs program() with args to its end on the calling thread: every line
    // of its standard output goes to line (trimmed), stop is asked every
    // 10 ms and, once true, the converter is stopped with stopProcess and
    // the given grace.
    Finished runOne(const QStringList &args, const std::function<void(const QString &)> &line,
                    const std::function<bool()> &stop, int graceMs = DefaultStopGraceMs) const;

    // A job document: the XML declaration, the "QVZRDXFile" document type
    // and its root "ZRDXConvert" (returned) holding the scan-source
    // properties with their secrets.
    static QDomElement newJobDocument(QDomDocument &doc, const ScanSourceProperties &properties);
    // Appends <tag>text</tag> to parent.
    static void appendTextElement(QDomDocument &doc, QDomElement &parent, const QString &tag, const QString &text);
    // Writes doc to path through the atomic writer, owner-only before any
    // byte is written; the serialised bytes are wiped afterwards.
    static bool writeJobFile(const QString &path, const QDomDocument &doc, QString &error);
    // Reads a job file's exit status; false when it cannot be read or parsed.
    // A missing "ExitStatus" leaves status as it was; a text that is no
    // number reads as 0.
    static bool readExitStatus(const QString &path, int &status);
    // The converter's arguments for a job file and an output index (paths
    // in Base64, so that no shell or code page changes them).
    static QStringList importArguments(const QString &job, const QString &output);

    // Makes the private folder "<kind>-XXXXXX" of the job files in this
    // process's temporary folder (they carry the scans' password); false
    // with the reason in error.
    bool makeJobFolder(QString &error, const QString &kind = QStringLiteral("import"));
    // Adds converter i's job file (name inside the job folder) to the list
    // and returns its path.
    QString addJobFile(const QString &name);
    // Adds converter i's arguments and command line for its job and output.
    void addCommand(const QString &job, const QString &output);
    // Removes the listed job files and the job folder with whatever a
    // converter left in it; the list itself stays.
    void removeJobFiles();
    // Empties the list of job files.
    void clearJobFiles() { jobFiles.clear(); }
    // Empties the lists of arguments and command lines.
    void clearCommands();

    // One process object per command, none started, each with a start
    // count of 0; the converters' messages go to the debug log so that
    // their pipes never fill. The process objects of an earlier run are let
    // go as old says.
    enum class Disposal { Now, Later, Keep };
    void createProcesses(Disposal old);
    // Starts converter i (again).
    void startConverter(int i);

    // A poll of the job files: status[i] and readable[i] per converter;
    // started is true when a converter was started (again).
    struct Poll {
        QList<int> status;
        QList<bool> readable;
        bool started = false;
    };
    Poll poll();
    // Whether process i is starting or running.
    bool isActive(int i) const;
    // Logs converter i's end: job status, exit code, exit status, state and
    // error.
    void logEnd(int i, int status) const;
    // Waits up to ms in all for the converters that are still closing.
    void waitForClosing(int ms);
    // Stops every converter of the run (stopProcess), all asked at once,
    // those still running after graceMs in all killed.
    void stopAll(int graceMs = ImportStopGraceMs);
    // The job form catches no signal: a converter asked to end ends at
    // once, so an import waits no longer than this.
    static constexpr int ImportStopGraceMs = 2000;
    // Lets go of the process objects (their start counts stay): destroyed at
    // once, or later by the event loop, or kept as children until the
    // runner ends.
    void releaseProcesses(Disposal disposal);

    const QStringList &getJobFiles() const { return jobFiles; }
    const QStringList &getCommands() const { return commands; }
    const QList<QStringList> &getArguments() const { return arguments; }
    const QList<QProcess *> &getProcesses() const { return processes; }
    QList<int> &startCounts() { return starts; }
    const QList<int> &getStartCounts() const { return starts; }
    QString jobFolderPath() const;

private:
    QString owner;
    QString programOverride;
    std::unique_ptr<QTemporaryDir> jobFolder;
    QStringList jobFiles;
    QList<QStringList> arguments;
    QStringList commands;
    QList<QProcess *> processes;
    QList<int> starts;
};
