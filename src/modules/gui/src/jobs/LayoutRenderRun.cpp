/*
 * Decides whether a layout file has to be rendered again and runs the scan converter as a separate
 * process to do it. needsRender compares the element with the settings kept beside its layout
 * file; run writes a job file into a temporary folder, starts the converter on it and turns its
 * output lines into progress calls. run blocks its caller until the converter has ended or was
 * stopped. The program override and the grace period are shared by all runs, the one guarded by a
 * mutex, the other atomic.
 */
#include "jobs/LayoutRenderRun.h"

#include "elements/ElementBaseSection.h"
#include "import/ConverterRunner.h"
#include "layout/LayoutFileWriter.h"
#include "layout/LayoutJobFile.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>

namespace layoutrender {

namespace {

QMutex programMutex;
QString programOverride;

// How long a stopped converter has to remove what it wrote before it is
// killed: a tile or block in progress is finished first.
constexpr int kStopGraceMs = 20000;
std::atomic<int> stopGraceMs{kStopGraceMs};

// The layout path wins; the output file stands in only while that path is empty. needsRender and
// run both use this, so the file checked is the file written.
QString layoutPathOf(const ElementBaseSection &section)
{
    const QString path = section.getLayoutPath();
    return path.isEmpty() ? section.getOutputFile() : path;
}

// Two empty matrices are equal, an empty and a filled one are not. Filled ones are flattened to
// one row of doubles, so a 3x1 and a 1x3 matrix with the same numbers match.
bool sameMatrix(const cv::Mat &a, const cv::Mat &b)
{
    if (a.empty() || b.empty() || a.total() != b.total()) {
        return a.empty() && b.empty();
    }
    cv::Mat da, db;
    a.convertTo(da, CV_64F);
    b.convertTo(db, CV_64F);
    return cv::norm(da.reshape(1, 1), db.reshape(1, 1), cv::NORM_INF) < 1e-9;
}

// The tolerance is relative above 1 and absolute below it: around 1000 a difference up to 1e-9
// passes, around 0.01 one up to 1e-12.
bool sameValue(double a, double b)
{
    return std::abs(a - b) <= 1e-12 * std::max(1.0, std::max(std::abs(a), std::abs(b)));
}

} // namespace

bool needsRender(const ElementBaseSection &section, QString *why)
{
    QString dummy;
    QString &reason = why ? *why : dummy;
    const QString path = layoutPathOf(section);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        reason = QStringLiteral("the layout file is missing");
        return true;
    }
    // From here on the file exists; for a standard view that is enough, and its settings are not
    // compared.
    if (section.isStandardView()) {
        return false;
    }
    // The settings the file was made with, kept beside it by the renderer.
    const QFileInfo info(path);
    // completeBaseName drops only the last suffix: /p/a.b.c leads to /p/a.b_info/layout.xml.
    const QString made = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("_info/layout.xml");
    QFile file(made);
    QDomDocument doc;
    if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file)) {
        // A layout file made elsewhere (imported, or from an older project)
        // keeps its sheets: what it was made with is not known.
        return false;
    }
    ElementBaseSection before;
    before.setType(section.getType());
    if (!before.fromDomElement(doc, doc.documentElement(), path)) {
        reason = QStringLiteral("the layout file's settings do not read");
        return true;
    }
    // Handles 2 to 7 are compared one by one; value() yields a default for a missing key, so a
    // handle absent on both sides counts as equal.
    for (int k = 2; k <= 7; ++k) {
        if (!sameMatrix(section.handles.value(k), before.handles.value(k))) {
            reason = QStringLiteral("the box differs from the layout file");
            return true;
        }
    }
    if (!sameValue(section.getTileRes(), before.getTileRes()) ||
        !sameValue(section.getImgTileSize(), before.getImgTileSize())) {
        reason = QStringLiteral("the resolution differs from the layout file");
        return true;
    }
    if (section.getSheetTypes() != before.getSheetTypes()) {
        reason = QStringLiteral("the sheet kinds differ from the layout file");
        return true;
    }
    return false;
}

// The inner block releases the mutex before the default program is looked up. An empty override
// means the default.
QString converterProgram()
{
    {
        QMutexLocker lock(&programMutex);
        if (!programOverride.isEmpty()) {
            return programOverride;
        }
    }
    return ConverterRunner::defaultProgram();
}

void setConverterProgram(const QString &program)
{
    QMutexLocker lock(&programMutex);
    programOverride = program;
}

// Zero or a negative value brings back the default of 20000 ms.
void setStopGrace(int ms)
{
    stopGraceMs = ms > 0 ? ms : kStopGraceMs;
}

Outcome run(const std::shared_ptr<ElementBaseSection> &section, const QString &projectFile, const QString &scanIndex,
            const QString &password, const std::function<void(const QString &, float)> &progress,
            const std::function<bool()> &stop)
{
    Outcome outcome;
    if (!section) {
        outcome.error = QStringLiteral("no layout element");
        return outcome;
    }
    const QString output = layoutPathOf(*section);
    if (output.isEmpty()) {
        outcome.error = QStringLiteral("the layout has no file to write");
        return outcome;
    }
    // The folder and the job file in it are deleted when this object goes out of scope, on every
    // return below, so it has to outlive the process.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/kelvane-layout-XXXXXX"));
    if (!folder.isValid()) {
        outcome.error = QStringLiteral("no folder for the job file");
        return outcome;
    }
    LayoutJobFile job;
    job.project = projectFile;
    job.scanIndex = scanIndex;
    job.output = output;
    job.password = password;
    job.element = section;
    const QString jobPath = folder.filePath(QStringLiteral("layout.job"));
    if (!job.write(jobPath, &outcome.error)) {
        return outcome;
    }
    job.password.fill(QChar(0));

    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    if (!ConverterRunner::startProcess(process, converterProgram(), {QStringLiteral("--layout"), jobPath}, 30000)) {
        outcome.error = QStringLiteral("the scan converter does not start: %1").arg(process.errorString());
        return outcome;
    }
    QByteArray pending;
    QByteArray errors;
    // Output arrives in arbitrary pieces: an unfinished line stays in pending until its newline
    // comes. "Progress 0.25 tiles" calls progress with "tiles" and 0.25; without a second blank
    // the text is empty and the whole rest is the number.
    auto readLines = [&]() {
        pending += process.readAllStandardOutput();
        errors += process.readAllStandardError();
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            if (line.startsWith(QLatin1String("Progress ")) && progress) {
                const QString rest = line.mid(9);
                const int blank = rest.indexOf(QLatin1Char(' '));
                progress(blank < 0 ? QString() : rest.mid(blank + 1), rest.left(blank).toFloat());
            }
        }
    };
    // The 10 ms wait sets the pace at which output is read and stop is asked.
    while (!process.waitForFinished(10)) {
        readLines();
        if (stop && stop()) {
            // Asked to end (SIGTERM), the converter removes the files of the
            // render and leaves the earlier layout file whole; it is killed
            // only when it has not ended after the grace period.
            process.terminate();
            const int grace = stopGraceMs.load();
            if (!process.waitForFinished(grace)) {
                qWarning().noquote() << QStringLiteral("LayoutRenderRun: the scan converter rendering %1 did not end "
                                                       "%2 s after it was asked to; killed")
                                            .arg(output)
                                            .arg(grace / 1000.0);
                process.kill();
                // The files are removed only after this wait, so that the killed process is no
                // longer writing them.
                process.waitForFinished(30000);
                // What the killed render wrote; the earlier layout file and
                // what it names stay.
                LayoutFileWriter::removeUnnamedRenderFiles(output);
            }
            outcome.stopped = true;
            outcome.error = QStringLiteral("stopped");
            return outcome;
        }
        // waitForFinished also returns false when the process had already ended, so without this
        // check the loop would not end.
        if (process.state() == QProcess::NotRunning) {
            break;
        }
    }
    // Fetches what was written between the last pass and the exit, including error text used
    // below.
    readLines();
    // A crash can leave an exit code of 0, so the exit status is checked as well. The converter's
    // own error text is preferred over the bare code.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        outcome.error = QString::fromUtf8(errors).trimmed();
        if (outcome.error.isEmpty()) {
            outcome.error = QStringLiteral("the scan converter ended with code %1").arg(process.exitCode());
        }
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

} // namespace layoutrender
