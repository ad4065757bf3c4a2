#pragma once

// Text and point exports: height points (coordinate text and a Collada scene
// of markers), vector groups (Collada lines and an ".xyz" point list), the
// registration result as text, scan positions and named coordinates.
//
// Every text file is UTF-8, every line ends with CR LF, and numbers are
// written in fixed notation with "." as decimal point (C locale, no field
// width, no thousands separator). Every file goes through a temporary file
// beside the target that is renamed over it once complete: a write that
// fails keeps the file that was there and gives false. The writers show no
// message; their reasons go to the debug log.

#include "defs/Units.h"

#include <QList>
#include <QString>

#include <memory>

class Element;
class ElementFeature;
class ElementHeightPoint;
class ElementRegistration;
class ElementVectorizerGroup;

namespace qvdefs {

// One line per height point, in ascending point number; points of equal
// number keep their list order and are all written. A line holds the name
// (writeName) and the number (writeNumber), each followed by a blank, then
// x y z in the unit with "Point3DPrecision" decimals. A point without a
// position is left out with a log line. False for an empty list (no file)
// or a file that cannot be written.
bool writeHP2File(const QString &file, QList<std::shared_ptr<ElementHeightPoint>> points, bool writeName,
                  bool writeNumber, UNITS unit);

// A scene (format by the file's suffix) with one mesh part per point: a flat
// four-bladed marker of four triangles at the point's height, of the size
// "ColladaHeightPointMarkerSize" (metres). Coordinates stay in metres; the
// unit is not applied. False for an empty list, for a list without any
// position (nothing written), or when the scene cannot be saved.
bool writeHP2DAE(const QString &file, QList<std::shared_ptr<ElementHeightPoint>> points, UNITS unit);

// The segments of the group's direct lines (first and second point of each
// line with at least two points), mapped into the sheet frame of the group's
// section (T = forced projection x inverse element matrix), as the Collada
// scene "<output folder>/<output base>.dae" in metres; an old file that
// cannot be removed stays and the scene goes to "<base>(replace).dae".
// False when the group does not lie on a section or no line has two points
// (nothing written), or when the scene cannot be saved.
bool writeVectorizerGroupData2DAE(std::shared_ptr<ElementVectorizerGroup> group);

// Every point below the group (any depth), once, breadth first, mapped as
// above and written as "x y z" in the group's CAD unit with 4 decimals to
// "<output folder>/<output base>.xyz". False when the group does not lie on
// a section, has no points, or the file cannot be written.
bool writeVectorizerGroupDataXYZ(std::shared_ptr<ElementVectorizerGroup> group);

// The registration's scans with pose and standard deviations, their sphere,
// target, point and plane features with project coordinates and residuals,
// and its geodetic control points, as "<report folder>/<report base>.txt"
// beside the registration's report. Values that cannot be computed (a used
// feature without residuals; residuals in project axes and adjusted
// positions of a feature whose scan has no pose) read "not computed". False
// when the file cannot be written.
bool writeRegistrationTXT(std::shared_ptr<ElementRegistration> registration);

// One line "name X Y Z Omega Phi Kappa" per scan (type 1031) of the list, in
// list order; other elements are skipped. The name is trimmed with blanks
// made "_"; X, Y, Z in the unit with 4 decimals, the angles in degrees with
// 5. A scan without a pose is written with the identity. False for an empty
// list (no file) or a file that cannot be written.
bool writeScanPositionsTXT(const QString &file, QList<std::shared_ptr<Element>> elements, UNITS unit);

// The points' project positions, ordered by name (case-sensitive; of equal
// names the later one of the list first), as "x y z" lines in the unit with
// precision decimals; ".txt" and ".cor" files (any case) begin each line
// with the name, blanks and tabs made "_", and a blank. A point whose
// position has fewer than three values is left out with a log line. False
// for an empty list (no file) or a file that cannot be written.
bool writeCoordinates(const QString &file, QList<std::shared_ptr<ElementFeature>> points, int precision,
                      UNITS unit);

} // namespace qvdefs
