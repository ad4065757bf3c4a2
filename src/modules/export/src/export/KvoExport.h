#pragma once

// DWG/DXF exchange through the CAD converter program Kvo2Dwg, which lies
// beside the program. Each function starts it as a child process with an
// argument list, blocks the calling thread until it has ended or its time
// limit has passed (processing that thread's events every 25 ms) and reports through its result and the
// debug log only; callers decide what the user sees.
//
// The converter writes DXF only: a DWG request (format 0, or any format but
// 1) is written under the same name with ".dxf" and logged as
// "DWG is written as DXF". File paths reach the converter as Base64 of their
// UTF-8 bytes without padding. The converter ends with exit code 0 on
// success and non-zero on failure; a converter that cannot be started,
// crashes or is killed is a failure.

#include "defs/ExportTypes.h"
#include "defs/Units.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class Element;
class ElementBaseSection;
class ElementHeightPoint;
class ElementVectorizerGroup;

namespace qvdefs {

// The converter program: Kvo2DwgExe without ".exe" in the application
// folder, unless another program was set (tests, diagnostics).
QString kvo2DwgProgram();
// Empty restores the default.
void setKvo2DwgProgram(const QString &program);
// How long a converter run may take (milliseconds, 15 minutes unless set);
// a run still going then is stopped (terminated, killed 2 s later), logged
// and a failure. 0 restores the default.
int kvo2DwgTimeLimit();
void setKvo2DwgTimeLimit(int milliseconds);

// Reads a DXF file through the converter and appends the elements it
// yields (height points, vector lines with their points). False when the
// converter failed or read nothing ("Import failed"), or when its exchange
// file cannot be opened. A ".dwg" file cannot be read here and gives false.
bool readDwgDxf(const QString &file, QList<std::shared_ptr<Element>> &elements);

// Writes height points to file with the suffix "dxf", in the unit. False
// for an empty list without any file or run.
bool writeHP2Teigha(const QString &file, QList<std::shared_ptr<ElementHeightPoint>> points, UNITS unit,
                    int format);

// Writes the image tiles of one sheet (or several sheet bits) of the
// section's layout file. Height sheets (elevation) hold no images and are
// left out with a log line, so a request for them alone writes nothing and
// is no failure. DXF goes into the layout's results folder
// "<D>/<B>_results/<B>_<sheet>.dxf" (relative image paths) or
// "..._absolute.dxf"; DWG beside the layout as
// "<D>/<B>_<sheet>.dxf". An existing result is replaced only by a complete
// new one (a failed run leaves it as it was); where it cannot be replaced (a
// folder of that name, a folder without write permission) the new file gets
// "(replace)" before ".dxf".
//
// control, when given, carries the caller's stop and tells how the converter
// ended.
struct Kvo2DwgRun {
    // Asked every 25 ms while the converter runs; once true the converter is
    // ended (terminated, killed 2 s later), the unfinished file it leaves
    // beside the result is removed and the export fails. May be empty.
    std::function<bool()> stop;
    bool stopped = false;
    // How the converter ended when it ended by a signal, or with a code and
    // no line of its own saying why (ChildProcess::endText); else empty.
    QString abnormal;
};
bool writeKVO2TeighaDXFDWG(std::shared_ptr<ElementBaseSection> section, quint64 sheets, EXPORTTYPES format,
                           bool relative, Kvo2DwgRun *control = nullptr);
// The file writeKVO2TeighaDXFDWG writes for the layout file (before any
// "(replace)").
QString layoutDrawingFile(const QString &layoutFile, quint64 sheets, EXPORTTYPES format, bool relative);
// Takes back the temporary files that converters which are gone (killed
// while they wrote) left of the layout file's drawings: beside the layout
// and in its results folder, ".<drawing>.<12 hex digits>.tmp" of every
// drawing name writeKVO2TeighaDXFDWG gives ("<B>_<sheets>...dxf"). A live
// converter's file stays (AtomicFile::removeStaleTemporaries). The paths of
// the files removed.
QStringList removeStaleDrawings(const QString &layoutFile);

// Writes the annotations of the project's standard layouts to file with
// the suffix "dxf" (a name ending in ".dxf" in any letter case is kept as
// it is), in metres.
bool writeQVPAnnotations2DXFDWG(const QString &project, const QString &file, int format);

// Writes the lines and curves of a vector group, mapped into the sheet
// frame of its section, to "<output folder>/<output base>.dxf". formats
// lists 0 (DWG) and 1 (DXF) requests; both name the same file, which is
// written once. False for a missing group or one without a section parent.
bool writeVectorizerGroupDataTeigha(std::shared_ptr<ElementVectorizerGroup> group, QList<int> formats);

} // namespace qvdefs
