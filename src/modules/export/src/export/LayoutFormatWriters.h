#pragma once

// The writers of a processed section's layout exports, one per export
// format, found through the format id as a reader is found through its
// file extension. Which formats a layout job writes, in which order, how
// many progress steps each counts and the status line it shows are the
// format's row in qvdefs::exportFormatTable() (ExportFormat::layout,
// layoutSteps, layoutStatus).

#include "defs/ExportTypes.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <opencv2/core.hpp>

#include <functional>
#include <memory>

class ElementBaseSection;

namespace qvdefs {

// One call of a layout format writer.
struct LayoutExportRequest {
    std::shared_ptr<ElementBaseSection> section;
    // The sheet bit of a per-sheet format; unused by a per-section one.
    quint64 sheet = 0;
    // The project's geo-reference shift, asked for only by the Collada scene.
    std::function<cv::Mat_<double>()> geoRefShift;
    // A DWG request also writes the absolute-path drawing
    // (configuration "WriteAbsolutePathDWG").
    bool absoluteDwg = false;
    // Called before each of the format's progress steps
    // (ExportFormat::layoutSteps of them); may be empty.
    std::function<void()> step;
    // Asked while a writer's converter runs; once true the converter is
    // ended, its unfinished file removed, and the writer returns false
    // without writing the format's other files. May be empty.
    std::function<bool()> stop;
    // Told how a writer's converter ended when it ended by a signal, or with
    // a code and no reason of its own (ChildProcess::endText). May be empty.
    std::function<void(const QString &)> abnormal;
};

struct LayoutFormatWriter {
    // Writes the format; false when a file it should write was not
    // written. Each of a format's files is attempted whatever the others
    // returned.
    std::function<bool(const LayoutExportRequest &request)> write;
    // The files write makes for one sheet of the layout file (before any
    // "(replace)"), looked for to tell whether a finished job's exports are
    // there. Empty for formats whose files depend on more than the layout
    // (KMZ: the reference system; world files: the configuration).
    std::function<QStringList(const QString &layoutFile, quint64 sheet, bool absoluteDwg)> files;
};

// The writer of each format a layout job writes, by format id: every row
// of qvdefs::exportFormatTable() whose layout is not LayoutExport::None has
// an entry.
const QMap<int, LayoutFormatWriter> &layoutFormatWriters();

} // namespace qvdefs
