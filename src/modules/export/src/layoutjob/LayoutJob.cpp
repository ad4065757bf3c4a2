#include "layoutjob/LayoutJob.h"

#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "defs/ExportTypes.h"
#include "defs/SheetTypes.h"
#include "defs/TaskStatus.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementProcessable.h"
#include "layout/KvoFileHandler.h"
#include "layout/LayoutRenderRun.h"
#include "status/JobFeedback.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QList>
#include <QPair>

#include <algorithm>
#include <utility>

namespace layoutjob {

namespace {

bool isSectionType(int type)
{
    return type == qvdefs::TYPE_SECTION || type == qvdefs::TYPE_CYLINDRICALSECTION ||
           type == qvdefs::TYPE_POLYSECTION || type == qvdefs::TYPE_CURVESECTION;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("JobProcessHelper", text);
}

// Computes the layout file when it is missing or was made with other
// settings. True when the file is there as the element asks for it.
bool renderIfNeeded(const Input &input, JobFeedback &feedback, Outcome &outcome)
{
    const ElementBaseSection &section = *input.element;
    QString why;
    if (!layoutrender::needsRender(section, &why)) {
        return true;
    }
    qDebug().noquote() << "LayoutJob: computing" << section.getLayoutPath() << "-" << why;
    const QString computing = tr("Compute layout");
    feedback.setProgress(0.0f, computing);
    const layoutrender::Outcome render = layoutrender::run(
        input.element, input.projectFile, input.scanIndex, input.password,
        [&](const QString &message, float percent) {
            feedback.setProgress(percent, message.isEmpty() ? computing : message);
        },
        [&feedback]() { return feedback.isCancelRequested(); });
    if (render.ok) {
        outcome.rendered = true;
        return true;
    }
    qWarning().noquote() << "LayoutJob: the layout" << section.getLayoutPath() << "was not computed:" << render.error;
    outcome.status = render.stopped ? int(ElementProcessable::JOB_INTERRUPTED) : int(qvdefs::STATUSERROR_LAYOUT);
    outcome.text = render.error;
    outcome.reason = render.stopped ? QString() : render.reason;
    if (!render.stopped && !render.abnormal.isEmpty()) {
        outcome.abnormal = QStringLiteral("ZrdConverter ") + render.abnormal;
    }
    return false;
}

// Reads the layout file the job exports. Without one, or with one that
// cannot be read (damaged XML, a tile grid the reader refuses), the job
// exports nothing and ends with the layout error, naming the file, instead
// of writing empty exports and calling them unwritable.
bool readLayout(const ElementBaseSection &section, KvoFileHandler &layout, QString &fault)
{
    const QString path = section.getLayoutPath();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        fault = QStringLiteral("layout file not found");
    } else if (!layout.readKVOXMLFile(path)) {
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
    if (fault.isEmpty()) {
        return true;
    }
    qWarning().noquote() << "LayoutJob:" << fault << "- nothing to export:"
                         << (path.isEmpty() ? section.getOutputFile() : path);
    return false;
}

} // namespace

bool Outcome::ok() const
{
    return status == int(ElementProcessable::JOB_DONE);
}

void readExportSettings(Input &input)
{
    const auto config = ConfigFileHandler::getInstance();
    input.sectionFormats.clear();
    for (const qvdefs::ExportFormat &format : qvdefs::exportFormatTable()) {
        if (format.layout == qvdefs::LayoutExport::PerSection && format.configKey &&
            config->getBool(QLatin1String(format.configKey), format.configDefault)) {
            input.sectionFormats.insert(format.id);
        }
    }
    input.absoluteDwg = config->getBool(QStringLiteral("WriteAbsolutePathDWG"), false);
}

ExportWriters defaultExportWriters()
{
    return qvdefs::layoutFormatWriters();
}

Outcome run(const Input &input, JobFeedback &feedback, const ExportWriters &writers)
{
    Outcome outcome;
    if (!input.element || !isSectionType(input.element->getType())) {
        qWarning().noquote() << "LayoutJob: the job is no layout or unrolled section";
        outcome.status = int(qvdefs::STATUSERROR_LAYOUT);
        outcome.text = QStringLiteral("no layout element");
        return outcome;
    }
    const ElementBaseSection &section = *input.element;
    qDebug().noquote() << "Job: " << section.getOutputFile();
    // An unrolled section's sheets are not removed before the run either:
    // the renderer makes no unrolled sheets, so removing them would lose
    // what cannot be made again.
    if (!renderIfNeeded(input, feedback, outcome)) {
        return outcome;
    }
    feedback.setProgress(0.0f, tr("Load files"));
    KvoFileHandler layout;
    if (!readLayout(section, layout, outcome.text)) {
        outcome.status = int(qvdefs::STATUSERROR_LAYOUT);
        return outcome;
    }
    if (section.getType() != qvdefs::TYPE_SECTION) {
        feedback.setProgress(50.0f, tr("Write Export files"));
    }
    const bool written = writeExports(input, sheetsToExport(section, &layout), feedback, writers, &outcome.abnormal);
    if (feedback.isCancelRequested()) {
        // Stopped in the export step: what was written before the stop is
        // complete, nothing is written after it.
        qDebug().noquote() << "LayoutJob: the exports of" << section.getOutputFile() << "were stopped";
        outcome.status = int(ElementProcessable::JOB_INTERRUPTED);
        outcome.text = QStringLiteral("stopped");
        outcome.abnormal.clear();
        return outcome;
    }
    if (!written) {
        qWarning().noquote() << "WARNING: Something was wrong in the export file generation for KVO";
        // An export that could not be written is no finished job.
        outcome.status = int(qvdefs::STATUSERROR_SAVE);
        outcome.text = QStringLiteral("an export of %1 was not written").arg(section.getOutputFile());
        return outcome;
    }
    outcome.status = int(ElementProcessable::JOB_DONE);
    return outcome;
}

quint64 sheetsToExport(const ElementBaseSection &section, KvoFileHandler *layout)
{
    // Every sheet but the delta sheet gets exports.
    quint64 sheets = section.getSheetTypes() & ~qvdefs::SHEET_DELTA;
    if (!layout) {
        return sheets;
    }
    // The layout file holds the sheets the render could make: a sheet the
    // job lists but the file does not hold has nothing to export (no colour
    // sheet when no scan has colours, no reflectivity sheet when none has
    // reflectivity), which is no failed export.
    for (int bit = 0; bit < 64; ++bit) {
        const quint64 sheet = quint64(1) << bit;
        if ((sheets & sheet) && !layout->isSheetTypeAvailable(sheet)) {
            qWarning().noquote() << "LayoutJob: no sheet" << sheet << "in" << section.getOutputFile()
                                 << "- nothing to export for it";
            sheets &= ~sheet;
        }
    }
    return sheets;
}

bool writeExports(const Input &input, quint64 sheets, JobFeedback &feedback, const ExportWriters &writers,
                  QString *abnormal)
{
    const int type = input.element ? input.element->getType() : 0;
    if (!isSectionType(type)) {
        return true;
    }
    const std::shared_ptr<ElementBaseSection> &section = input.element;
    // The formats the job writes, in the table's order: those ticked for
    // the element once per sheet, those switched on in the configuration
    // once for the section (but counted once per sheet).
    QList<const qvdefs::ExportFormat *> perSheet;
    QList<const qvdefs::ExportFormat *> perSection;
    const int n = qPopulationCount(sheets);
    int total = 0;
    for (const qvdefs::ExportFormat &format : qvdefs::exportFormatTable()) {
        if (format.layout == qvdefs::LayoutExport::PerSheet && section->isExportType(format.id)) {
            perSheet << &format;
            total += format.layoutSteps * n;
        } else if (format.layout == qvdefs::LayoutExport::PerSection && input.sectionFormats.contains(format.id)) {
            perSection << &format;
            total += format.layoutSteps * n;
        }
    }

    int done = 0;
    bool ok = true;
    const cv::Mat_<double> shift = input.geoRefShift;
    // Writes one format (of one sheet); each step shows the format's status
    // line at the next step of total, in percent. A job without sheets that
    // writes world files has them as its only step.
    const auto write = [&](const qvdefs::ExportFormat &format, quint64 sheet) {
        const QString text = tr(format.layoutStatus);
        const auto step = [&]() {
            ++done;
            feedback.setProgress(total > 0 ? std::min(100.0f, 100.0f * float(done) / float(total)) : 100.0f, text);
        };
        if (feedback.isCancelRequested()) {
            ok = false;
            return;
        }
        const auto writer = writers.constFind(format.id);
        if (writer == writers.constEnd() || !writer->write) {
            for (int i = 0; i < format.layoutSteps; ++i) {
                step();
            }
            qWarning().noquote() << QStringLiteral("LayoutJob::writeExports: no writer for %1 available")
                                        .arg(QLatin1String(format.name));
            ok = false;
            return;
        }
        qvdefs::LayoutExportRequest request;
        request.section = section;
        request.sheet = sheet;
        request.geoRefShift = [&shift]() { return shift; };
        request.absoluteDwg = input.absoluteDwg;
        request.step = step;
        request.stop = [&feedback]() { return feedback.isCancelRequested(); };
        request.abnormal = [abnormal](const QString &how) {
            if (abnormal && abnormal->isEmpty()) {
                *abnormal = QStringLiteral("Kvo2Dwg ") + how;
            }
        };
        // Each writer runs whatever the others returned; ok keeps the AND.
        ok = writer->write(request) && ok;
    };
    for (int bit = 0; bit < 64; ++bit) {
        const quint64 sheet = quint64(1) << bit;
        if (!(sheets & sheet)) {
            continue;
        }
        for (const qvdefs::ExportFormat *format : qAsConst(perSheet)) {
            write(*format, sheet);
        }
    }
    // One call for all sheets, counted once per sheet in the total.
    for (const qvdefs::ExportFormat *format : qAsConst(perSection)) {
        write(*format, 0);
    }
    return ok;
}

QStringList missingExports(const ElementBaseSection &section, bool absoluteDwg)
{
    if (!isSectionType(section.getType())) {
        return {};
    }
    const QString layoutPath = section.getOutputFile();
    if (layoutPath.isEmpty() || !QFileInfo(layoutPath).isFile()) {
        return {};
    }
    // The sheets writeExports writes for, without the height sheets, of
    // which no drawing or scene is made.
    const quint64 sheets = section.getSheetTypes() & ~qvdefs::SHEET_DELTA & ~qvdefs::heightSheets();
    const QMap<int, qvdefs::LayoutFormatWriter> &writers = qvdefs::layoutFormatWriters();
    // Per sheet the files its exports write and are not there.
    QList<QPair<quint64, QString>> absent;
    for (int bit = 0; bit < 64; ++bit) {
        const quint64 sheet = quint64(1) << bit;
        if (!(sheets & sheet)) {
            continue;
        }
        QStringList expected;
        for (const qvdefs::ExportFormat &format : qvdefs::exportFormatTable()) {
            const auto writer = writers.constFind(format.id);
            if (format.layout == qvdefs::LayoutExport::PerSheet && section.isExportType(format.id) &&
                writer != writers.constEnd() && writer->files) {
                expected << writer->files(layoutPath, sheet, absoluteDwg);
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

} // namespace layoutjob
