#pragma once

// Exports of the sheets of a processed layout or section beside its layout
// file: textured 3D scenes in the mesh formats of the scene builder, KMZ
// archives for globe viewers and world files for the tile images. They
// report through their result and the debug log only; callers decide what
// the user sees.
//
// Names: L is the section's output file (its layout file), D its absolute
// folder, B its complete base name, S the names of the sheet bits
// (qvdefs::layerTypes2QString, blank-separated).

#include "defs/ExportTypes.h"

#include <QString>
#include <opencv2/core.hpp>

#include <memory>

class ElementBaseSection;

namespace qvdefs {

// Description link and product name of the KML documents.
extern const QString KmlProductLink;

// Height sheets (elevation) hold height data (".qdim" tiles), no images:
// a drawing, scene or archive of them would name files no viewer shows.
// Takes them out of sheets with a log line naming what (e.g. "scene") is not
// written for them; false when no other sheet is left.
bool leaveOutHeightSheets(quint64 &sheets, const char *what);

// Result file of a layout scene: "<D>/<B>_<S>" and the extension of a scene
// format (qvdefs::OFFER_LAYOUT_SCENE: ".dae", ".x", ".3ds", ".stp"), no
// suffix for any other format (written as Collada).
QString layoutSceneFile(const QString &layoutFile, quint64 sheets, EXPORTTYPES format);

// Writes the sheets of the section's layout as a textured scene. The
// motion is the matrix argument; an empty matrix, or a section with a
// forced projection, gives the identity. An existing result is removed
// first; one that cannot be removed stays, and the scene is written under
// the name with "(replace)" before the suffix. Blanks of the file name are
// written as "_" (the scene builder's rule). Height sheets (elevation) hold
// no images and are left out with a log line, so a request for them alone
// writes nothing and is no failure. False when the layout has no such
// sheet, the scene cannot be saved, or Assimp throws.
bool writeKVO2Assimp(std::shared_ptr<ElementBaseSection> section, quint64 sheets, EXPORTTYPES format,
                     cv::Mat_<double> motion);

// Packs the sheets of the section's layout as "<D>/<B>_<S>.kmz": a KML 2.2
// document placing the Collada model "<D>/<B>_<S>.dae" (written with
// position as its motion, and kept) on the ground, the model, the images
// of the results folder and the model's textures in the folders below it
// (a computed layout keeps each sheet's tiles in a folder of its own).
// Height sheets are left out as for the scene, a request for them alone
// writing nothing and being no failure. The model's origin (its local
// origin, in the coordinates of referenceSystem after the motion) is
// converted to WGS84 by PROJ. Without a usable reference system (a PROJ
// definition such as "EPSG:25832") nothing is written and the result is
// false. The KML document and the archiver's list file are removed
// afterwards. False also when the model, the KML, the list file or the
// archive cannot be written.
bool writeKVO2KMZ(std::shared_ptr<ElementBaseSection> section, quint64 sheets, cv::Mat_<double> position,
                  const QString &referenceSystem = QString());

// Writes the world file of image: the image's folder and complete base
// name with ".tfw" (".tif", ".tiff"), ".jgw" (".jpg", ".jpeg"), ".bpw"
// (".bmp") or ".pgw" (".png"), the suffix matched case-sensitively. x and
// y are the outer left-upper corner of the image; the file names the centre
// of the left-upper pixel (x + a/2, y - a/2) with the pixel size a. Six
// lines ended by a line feed, ten decimals. False for another suffix or
// when the file cannot be written.
bool createWorldFile(const QString &image, double pixelSize, double x, double y);

// Writes a world file beside every tile image of the layout's "delta"
// sheet, else its "layout" sheet, else the sheet read first. Tiles without
// corners or without an image file are skipped. False only when the layout
// file cannot be read or a sheet cannot be made active.
bool writeKVO2WorldFiles(std::shared_ptr<ElementBaseSection> section);

// Writes the sections and distances of the project's standard layouts as a
// Collada scene (or the format of file's suffix). False when the project
// cannot be read or the scene cannot be saved.
bool writeQVPAnnotations2DAE(const QString &project, const QString &file);

} // namespace qvdefs
