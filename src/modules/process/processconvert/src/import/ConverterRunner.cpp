/*
 * Runs the external converter either once, blocking the caller and passing on its output lines, or
 * as a set of processes watched through the exit status in their job files. For a set,
 * makeJobFolder comes first, then addJobFile and addCommand once per converter in the same order,
 * then createProcesses, which makes one process per command. After that poll reads the job files
 * and starts whatever isn't running and isn't done. Entry i of each list belongs to converter i,
 * so the lists must grow and be cleared together.
 */
#include "import/ConverterRunner.h"

#include "app/QuarvindApplication.h"
#include "defs/Constants.h"
#include "files/AtomicFile.h"
#include "files/XmlNesting.h"
#include "files/ZipArchive.h"
#include "platform/ChildProcess.h"
#include "source/ScanSourceProperties.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// Job files are small; anything far larger is not read.
constexpr qint64 kMaxJobBytes = 64 << 20;

// How long a killed converter may take to be reaped.
constexpr int kReapMs = 30000;

// Guards processProgram, which static functions read and write and which all runners in the
// process share.
QMutex processProgramMutex;
QString processProgram;

// The names must stand in the order of the enum's values. A value outside the table is shown as a
// number, so 7 with 6 names gives "7".
QString enumText(int value, const char *const names[], int count)
{
    return value >= 0 && value < count ? QString::fromLatin1(names[value]) : QString::number(value);
}

} // namespace

ConverterRunner::ConverterRunner(const QString &owner, QObject *parent) : QObject(parent), owner(owner) {}

ConverterRunner::~ConverterRunner() = default;

QString ConverterRunner::defaultProgram()
{
    {
        // The lock covers only the look at the shared string; the path is put together without it.
        QMutexLocker lock(&processProgramMutex);
        if (!processProgram.isEmpty()) {
            return processProgram;
        }
    }
    QString name = qvdefs::ZrdConverterExe;
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) {
        name.chop(4);
    }
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

void ConverterRunner::setProcessProgram(const QString &program)
{
    QMutexLocker lock(&processProgramMutex);
    processProgram = program;
}

// Looked up anew on each call: a command line keeps the path as it was in addCommand, while
// startConverter uses the one valid at that moment.
QString ConverterRunner::program() const
{
    return programOverride.isEmpty() ? defaultProgram() : programOverride;
}

// False also covers a process that is still starting when waitMs has passed, not just one that
// failed to start.
bool ConverterRunner::startProcess(QProcess &process, const QString &program, const QStringList &args, int waitMs)
{
    process.start(program, args, QIODevice::ReadWrite);
    return process.waitForStarted(waitMs);
}

bool ConverterRunner::stopProcess(QProcess &process, int graceMs)
{
    if (process.state() == QProcess::NotRunning) {
        return true;
    }
    process.terminate();
    // At least 1 ms, because QProcess takes a negative time as "wait without limit".
    if (process.waitForFinished(std::max(1, graceMs))) {
        return true;
    }
    process.kill();
    // Waits again after the kill so that the process is reaped, but for a limited time, so the
    // caller can't hang here.
    process.waitForFinished(kReapMs);
    return false;
}

ConverterRunner::Finished ConverterRunner::runOne(const QStringList &args,
                                                  const std::function<void(const QString &)> &line,
                                                  const std::function<bool()> &stop, int graceMs) const
{
    Finished finished;
    ChildProcess process;
    // Keeps error output apart, so that it can't end up in the middle of a line meant for the
    // callback.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    if (!startProcess(process, program(), args, 30000)) {
        finished.startError = process.errorString();
        return finished;
    }
    finished.started = true;
    // Holds the start of a line whose end hasn't arrived: after "ab\ncd" the callback gets "ab"
    // and "cd" waits for the next read.
    QByteArray pending;
    const auto readLines = [&]() {
        pending += process.readAllStandardOutput();
        finished.errors += process.readAllStandardError();
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            // Decoding only whole lines keeps a multi-byte UTF-8 character intact when it arrives
            // in two reads.
            const QString text = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            if (line) {
                line(text);
            }
        }
    };
    while (!process.waitForFinished(10)) {
        readLines();
        if (stop && stop()) {
            finished.stopped = true;
            finished.killed = !stopProcess(process, graceMs);
            break;
        }
        // waitForFinished also returns false for a process that has already ended, so without this
        // check the loop might never stop.
        if (process.state() == QProcess::NotRunning) {
            break;
        }
    }
    // Fetches what was written after the last pass, including anything the converter says while it
    // is being stopped.
    readLines();
    finished.exitCode = process.exitCode();
    finished.exitStatus = process.exitStatus();
    return finished;
}

QDomElement ConverterRunner::newJobDocument(QDomDocument &doc, const ScanSourceProperties &properties)
{
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                    QStringLiteral("version=\"1.0\" encoding=\"utf-8\"")));
    // XML wants the declaration first and the document type before the root element, so the order
    // of these appends counts.
    doc.appendChild(doc.implementation().createDocumentType(QStringLiteral("QVZRDXFile"), QString(), QString()));
    QDomElement root = doc.createElement(QStringLiteral("ZRDXConvert"));
    doc.appendChild(root);
    // The one file that carries the containers' password: the converter
    // needs it to encipher them.
    root.appendChild(properties.toXMLElement(doc, ScanSourceProperties::WithSecrets));
    return root;
}

void ConverterRunner::appendTextElement(QDomDocument &doc, QDomElement &parent, const QString &tag, const QString &text)
{
    QDomElement element = doc.createElement(tag);
    // As a text node the content is escaped on writing: "a<b" becomes "a&lt;b" and can't break the
    // document.
    element.appendChild(doc.createTextNode(text));
    parent.appendChild(element);
}

bool ConverterRunner::writeJobFile(const QString &path, const QDomDocument &doc, QString &error)
{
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
    // Keeps the more exact message about the permissions if that step failed; otherwise the
    // writer's own error is passed on.
    if (!ok && error.isEmpty()) {
        error = out.errorString();
    }
    // Reached on failure as well as on success, so the serialised bytes are overwritten either
    // way.
    bytes.fill('\0');
    return ok;
}

bool ConverterRunner::readExitStatus(const QString &path, int &status)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxJobBytes) {
        return false;
    }
    QDomDocument doc;
    if (!qvdefs::setXmlContent(doc, &file)) {
        return false;
    }
    // Takes the first match at any depth below the root. With no match item(0) is a null node, and
    // status stays as the caller set it.
    const QDomElement element =
        doc.documentElement().elementsByTagName(QStringLiteral("ExitStatus")).item(0).toElement();
    if (!element.isNull()) {
        bool ok = false;
        const int value = element.text().trimmed().toInt(&ok);
        // " 6 " gives 6 and "done" gives 0. A 0 is neither StatusNotFinished nor StatusFailed, so
        // poll doesn't start that converter again.
        status = ok ? value : 0;
    }
    return true;
}

QStringList ConverterRunner::importArguments(const QString &job, const QString &output)
{
    return {QStringLiteral("-c"),      QStringLiteral("--enc"),   QStringLiteral("-d"),
            QStringLiteral("-i"),      qvdefs::toBase64(job),     QStringLiteral("-o"),
            qvdefs::toBase64(output),  QStringLiteral("--com"),   QStringLiteral("Quarvind")};
}

// Must run before addJobFile. Replacing an earlier QTemporaryDir deletes that one's folder with
// its contents.
bool ConverterRunner::makeJobFolder(QString &error, const QString &kind)
{
    jobFolder = std::make_unique<QTemporaryDir>(QuarvindApplication::currentTmpPath() + QLatin1Char('/') + kind +
                                                QStringLiteral("-XXXXXX"));
    if (!jobFolder->isValid()) {
        // The reason has to be copied before reset() destroys the object that holds it.
        error = jobFolder->errorString();
        jobFolder.reset();
        return false;
    }
    return true;
}

QString ConverterRunner::jobFolderPath() const
{
    return jobFolder ? jobFolder->path() : QString();
}

// Only records and returns the path; writing the file is up to the caller. Without a job folder
// the path would be "/" plus the name.
QString ConverterRunner::addJobFile(const QString &name)
{
    const QString path = jobFolderPath() + QLatin1Char('/') + name;
    jobFiles << path;
    return path;
}

// The argument list is what gets started; the joined text is for log lines, and its count decides
// how many processes createProcesses makes.
void ConverterRunner::addCommand(const QString &job, const QString &output)
{
    const QStringList args = importArguments(job, output);
    arguments << args;
    commands << QLatin1Char('"') + program() + QStringLiteral("\" ") + args.join(QLatin1Char(' '));
}

void ConverterRunner::removeJobFiles()
{
    for (const QString &path : qAsConst(jobFiles)) {
        // A listed file that was never written is passed over without a warning.
        if (QFile::exists(path) && !QFile::remove(path)) {
            qWarning() << owner << " Can not remove job file " << path;
        }
    }
    // The folder goes with whatever a converter left in it.
    jobFolder.reset();
}

void ConverterRunner::clearCommands()
{
    arguments.clear();
    commands.clear();
}

void ConverterRunner::createProcesses(Disposal old)
{
    // Clears the old list first, so that the new process i lands at index i.
    releaseProcesses(old);
    starts.clear();
    for (int i = 0; i < commands.size(); ++i) {
        auto *process = new ChildProcess(this);
        // The converter's messages go to the debug log, so that its pipe
        // never fills and stops it.
        process->setProcessChannelMode(QProcess::MergedChannels);
        // The index is captured by value, so each message carries its converter's number. Only
        // complete lines are read; the rest waits for the next signal.
        connect(process, &QProcess::readyRead, this, [process, i]() {
            while (process->canReadLine()) {
                qDebug().noquote() << QStringLiteral("ZrdConverter %1: ").arg(i) +
                                          QString::fromUtf8(process->readLine()).trimmed();
            }
        });
        processes << process;
        starts << 0;
    }
}

// The result is not reported: a converter that didn't start is simply inactive at the next poll.
// The start count isn't raised here but in poll.
void ConverterRunner::startConverter(int i)
{
    startProcess(*processes[i], program(), arguments.value(i), 10000);
}

bool ConverterRunner::isActive(int i) const
{
    // value(i) gives null for an index outside the list, which counts as not active.
    const QProcess *p = processes.value(i);
    return p && (p->state() == QProcess::Starting || p->state() == QProcess::Running);
}

ConverterRunner::Poll ConverterRunner::poll()
{
    Poll result;
    const int n = processes.size();
    for (int i = 0; i < n; ++i) {
        // Preset so that a job file without an exit status counts as not finished.
        int value = StatusNotFinished;
        const bool ok = readExitStatus(jobFiles.value(i), value);
        // Both entries are added before the early continue, so the lists in the result have one
        // entry per converter even when a file can't be read.
        result.status << value;
        result.readable << ok;
        if (!ok) {
            qWarning() << "Can not read and parse QVXML file from processor " << i << " of " << n;
            continue;
        }
        // A fresh run starts here too: with status 6 and no process running, the count goes from 0
        // to 1. If the process keeps dying, later polls raise it to 2 and 3, and then the
        // converter is left alone.
        if (!isActive(i) && (value == StatusNotFinished || value == StatusFailed) && starts[i] < MaxStarts) {
            ++starts[i];
            qDebug() << "#: " << starts[i] << " Try to restart processor: " << i << commands.value(i);
            startConverter(i);
            result.started = true;
        }
    }
    return result;
}

void ConverterRunner::logEnd(int i, int status) const
{
    // The tables follow the order of QProcess's enums, as enumText uses the value as the index.
    static const char *const exitStatusNames[] = {"NormalExit", "CrashExit"};
    static const char *const stateNames[] = {"NotRunning", "Starting", "Running"};
    static const char *const errorNames[] = {"FailedToStart", "Crashed", "Timedout", "ReadError", "WriteError",
                                             "UnknownError"};
    const QProcess *p = processes[i];
    qDebug() << "QVXML Status: " << status;
    qDebug() << "ExitCode    : " << p->exitCode();
    qDebug().noquote() << "ExitStatus  : " << enumText(p->exitStatus(), exitStatusNames, 2);
    qDebug().noquote() << "ExitState   : " << enumText(p->state(), stateNames, 3);
    qDebug().noquote() << "ExitError   : " << enumText(p->error(), errorNames, 6) << p->errorString();
}

void ConverterRunner::waitForClosing(int ms)
{
    QElapsedTimer closing;
    closing.start();
    for (QProcess *p : qAsConst(processes)) {
        if (p->state() != QProcess::NotRunning) {
            // All processes share one time limit: with 1000 ms, if the first takes 700, the next
            // gets 300. Once it is used up, each still gets 1 ms. Nothing is terminated here.
            p->waitForFinished(int(std::max<qint64>(1, ms - closing.elapsed())));
        }
    }
}

void ConverterRunner::stopAll(int graceMs)
{
    // All are asked before any is waited for, so they close side by side and the grace period
    // isn't needed once per converter.
    for (QProcess *process : qAsConst(processes)) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
        }
    }
    QElapsedTimer grace;
    grace.start();
    for (QProcess *process : qAsConst(processes)) {
        const int left = int(std::max<qint64>(1, graceMs - grace.elapsed()));
        if (process->state() != QProcess::NotRunning && !process->waitForFinished(left)) {
            // The grace is used up at this point, so stopProcess asks once more, waits 1 ms and
            // then kills.
            stopProcess(*process, 1);
        }
    }
}

// Afterwards isActive is false for every index and poll returns empty lists. Later suits a call
// made from one of the processes' own signals, where deleting at once would destroy the sender;
// Keep only forgets the pointers, and the runner as parent deletes the objects.
void ConverterRunner::releaseProcesses(Disposal disposal)
{
    for (QProcess *process : qAsConst(processes)) {
        if (disposal == Disposal::Now) {
            delete process;
        } else if (disposal == Disposal::Later) {
            process->deleteLater();
        }
    }
    processes.clear();
}
