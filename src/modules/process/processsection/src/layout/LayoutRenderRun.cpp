#include "layout/LayoutRenderRun.h"

#include "elements/ElementBaseSection.h"
#include "import/ConverterRunner.h"
#include "layout/LayoutFileWriter.h"
#include "layout/LayoutJobFile.h"
#include "platform/ChildProcess.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>

namespace layoutrender {

namespace {

// How long a stopped converter has to remove what it wrote before it is
// killed.
std::atomic<int> stopGraceMs{ConverterRunner::DefaultStopGraceMs};

// How the converter begins the lines that say why it failed.
const QString kConverterPrefix = QStringLiteral("ZrdConverter: ");
// How its reason begins when a stop signal ended its render.
const QString kConverterStopped = QStringLiteral("stopped;");

QString layoutPathOf(const ElementBaseSection &section)
{
    const QString path = section.getLayoutPath();
    return path.isEmpty() ? section.getOutputFile() : path;
}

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
    if (section.isStandardView()) {
        return false;
    }
    // The settings the file was made with, kept beside it by the renderer.
    const QFileInfo info(path);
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

void setStopGrace(int ms)
{
    stopGraceMs = ms > 0 ? ms : ConverterRunner::DefaultStopGraceMs;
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
    // The job file lies in a private folder of this process's temporary
    // folder, which goes with the runner on every way out.
    ConverterRunner runner(QStringLiteral("LayoutRenderRun"));
    QString folderError;
    if (!runner.makeJobFolder(folderError, QStringLiteral("layout"))) {
        qWarning().noquote() << "LayoutRenderRun: no folder for the job file of" << output << "-" << folderError;
        outcome.error = QStringLiteral("no folder for the job file");
        return outcome;
    }
    LayoutJobFile job;
    job.project = projectFile;
    job.scanIndex = scanIndex;
    job.output = output;
    job.password = password;
    job.element = section;
    const QString jobPath = runner.addJobFile(QStringLiteral("layout.job"));
    if (!job.write(jobPath, &outcome.error)) {
        return outcome;
    }
    job.password.fill(QChar(0));

    const int grace = stopGraceMs.load();
    const ConverterRunner::Finished finished = runner.runOne(
        {QStringLiteral("--layout"), jobPath},
        [&progress, &runner](const QString &line) {
            if (!line.startsWith(QLatin1String("Progress "))) {
                return;
            }
            // The converter reads its job file once, before its first
            // progress line: the file, which carries the password, goes
            // now, so that no end of this program (a kill, a crash) leaves
            // it behind.
            if (!runner.getJobFiles().isEmpty()) {
                runner.removeJobFiles();
                runner.clearJobFiles();
            }
            if (progress) {
                const QString rest = line.mid(9);
                const int blank = rest.indexOf(QLatin1Char(' '));
                progress(blank < 0 ? QString() : rest.mid(blank + 1), rest.left(blank).toFloat());
            }
        },
        stop, grace);
    if (!finished.started) {
        outcome.error = QStringLiteral("the scan converter does not start: %1").arg(finished.startError);
        return outcome;
    }
    if (finished.stopped) {
        // Asked to end (SIGTERM), the converter removes the files of the
        // render and leaves the earlier layout file whole; killed after the
        // grace period, it leaves what it wrote, which goes here.
        if (finished.killed) {
            qWarning().noquote() << QStringLiteral("LayoutRenderRun: the scan converter rendering %1 did not end "
                                                   "%2 s after it was asked to; killed")
                                        .arg(output)
                                        .arg(grace / 1000.0);
            // What the killed render wrote; the earlier layout file and
            // what it names stay.
            LayoutFileWriter::removeUnnamedRenderFiles(output, projectFile);
        }
        outcome.stopped = true;
        outcome.error = QStringLiteral("stopped");
        return outcome;
    }
    if (!finished.succeeded()) {
        outcome.error = QString::fromUtf8(finished.errors).trimmed();
        // The converter's own word on why; the lines before it are its log.
        const QStringList lines = outcome.error.split(QLatin1Char('\n'));
        for (int i = lines.size() - 1; i >= 0 && outcome.reason.isEmpty(); --i) {
            const QString line = lines[i].trimmed();
            if (line.startsWith(kConverterPrefix)) {
                outcome.reason = line.mid(kConverterPrefix.size()).trimmed();
            }
        }
        // The converter stops on SIGTERM, SIGHUP and SIGINT; stopped without
        // being asked to here, one of them came from outside this program
        // (a logout, kill, `timeout`): not a reason of the job's own.
        if (outcome.reason.startsWith(kConverterStopped)) {
            outcome.reason.clear();
            outcome.abnormal = QStringLiteral("was ended by a stop signal (SIGTERM, SIGHUP or SIGINT) from outside "
                                              "this program; the layout file was not written");
        } else if (outcome.reason.isEmpty()) {
            outcome.abnormal = ChildProcess::endText(finished.exitStatus, finished.exitCode);
        }
        if (outcome.error.isEmpty()) {
            outcome.error = QStringLiteral("the scan converter ") + outcome.abnormal;
        }
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

} // namespace layoutrender
