#pragma once

#include "export/LayoutFormatWriters.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <opencv2/core/mat.hpp>

#include <functional>
#include <memory>

class ElementBaseSection;
class JobFeedback;
class KvoFileHandler;

// The job of a layout or unrolled section, without any window: it computes
// the layout file through the scan converter's layout form when the file is
// missing or was made with other settings (layoutrender::needsRender), reads
// the layout file once, refuses one that is missing or unusable, and writes
// the exports ticked for the element, sheet by sheet. A computed layout
// whose ticked exports are missing is not rendered again: only its exports
// are written. Progress and the stop request go through a JobFeedback; the
// outcome is returned, never stored on the element.
namespace layoutjob {

// What the job needs.
struct Input {
    QString projectFile;
    QString scanIndex;
    QString password; // of the scans; it travels to the converter in its job file
    // The layout element. The job reads it and changes nothing on it.
    std::shared_ptr<ElementBaseSection> element;
    // The project's geo-reference shift handed to the Collada scenes.
    cv::Mat_<double> geoRefShift;
    // The formats written once per section whose configuration switch is on
    // (world files: "WriteWorldFiles").
    QSet<int> sectionFormats;
    // "WriteAbsolutePathDWG": a DWG export also writes the absolute-path
    // drawing.
    bool absoluteDwg = false;
};

// Input's export settings as the configuration holds them.
void readExportSettings(Input &input);

struct Outcome {
    // The job's process status: ElementProcessable::JOB_DONE, JOB_INTERRUPTED
    // (stopped, while computing the layout or writing the exports),
    // STATUSERROR_LAYOUT (no usable layout file: not computed,
    // failed, not there or not readable) or STATUSERROR_SAVE (an export was
    // not written).
    int status = 0;
    // What went wrong, for the log (the converter's reason, the layout
    // file's fault); empty when the job is done.
    QString text;
    // Why the converter did not make the layout file, in its own words (a
    // refused job: a scan the job's password does not open, a scan index
    // that does not read), for the user; empty when it said nothing or the
    // job failed otherwise.
    QString reason;
    // How a program of the job (the scan converter, the CAD converter) ended
    // when it ended by a signal, or with a code and no reason of its own:
    // the program's name and ChildProcess::endText, for the user; else empty.
    QString abnormal;
    bool rendered = false; // the layout file was computed in this run
    bool ok() const;
};

// The writers of the exports by format id (qvdefs::layoutFormatWriters);
// tests put in their own. A format a job would write that has no entry, or
// an empty one, counts as a writer not available.
using ExportWriters = QMap<int, qvdefs::LayoutFormatWriter>;
ExportWriters defaultExportWriters();

// Runs the job on the calling thread. Blocks until the converter (when the
// layout is computed) and every writer have ended.
Outcome run(const Input &input, JobFeedback &feedback, const ExportWriters &writers = defaultExportWriters());

// The sheets the job exports of the element: its sheets without the delta
// sheet, and of those only the ones the layout file holds (a colour sheet
// is missing when no scan has colours). Null layout: a file that cannot be
// read keeps the list, so its writers report the failure.
quint64 sheetsToExport(const ElementBaseSection &section, KvoFileHandler *layout);

// Writes the exports ticked for the element of those sheets, format by
// format in the order of qvdefs::exportFormatTable(), sheet by sheet, with
// the format's progress steps and status line. True when every writer called succeeded (or none
// was called); a failing writer does not stop the others. Elements that are
// no layout or unrolled section export nothing. The feedback's stop ends
// the writer at work (its converter too) and calls no further one; the
// result then is false. abnormal, when given, gets how a writer's converter
// ended abnormally (Outcome::abnormal).
bool writeExports(const Input &input, quint64 sheets, JobFeedback &feedback, const ExportWriters &writers,
                  QString *abnormal = nullptr);

// The files the ticked exports of a layout or section job write that are
// not there (a layout file made by the scan converter comes without them):
// per sheet the layout file holds and an export can show, the DXF files
// (relative and absolute), the DWG written as DXF (its absolute variant
// with absoluteDwg) and the Collada, DirectX, 3DS and STEP scenes. KMZ
// archives and world files are not looked for (they depend on the
// project's reference system and the configuration). Empty when the layout
// file is not there: the job has to compute it. Such a job is run again by
// the job list, which then writes the exports without rendering the layout
// again.
QStringList missingExports(const ElementBaseSection &section, bool absoluteDwg);

} // namespace layoutjob
