#pragma once

#include "defs/Units.h"

#include <QList>
#include <QString>

#include <memory>

class ElementHeightPoint;

namespace qvdefs {

// The export files of height points named after file: the coordinate text
// (file with the suffix "xyz", identifier and number as asked) always, the
// drawing as DXF for drawing (either the DXF or the DWG tick: it is written
// once), and the Collada marker scene "<folder>/<base>.dae" for collada.
// False at the first file that cannot be written; failure then names it
// ("Failed to write XYZ file", "... DXF file" or "... DWG file" as
// drawingName says, "... DAE file").
bool writeHeightPointFiles(const QString &file, const QList<std::shared_ptr<ElementHeightPoint>> &points,
                           bool writeIdentifier, bool writeNumber, UNITS unit, bool drawing, bool drawingIsDxf,
                           bool collada, QString &failure);

} // namespace qvdefs
