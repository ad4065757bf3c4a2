#pragma once

// Fixed values shared by the whole program: external tool names, the default
// debug-mode password, the folder names of projects and layouts on disk, the
// choice lists of combo boxes and the name lists behind integer codes. Files,
// settings and messages hold these texts, so they are written only here.

#include <QList>
#include <QString>
#include <QStringList>

namespace qvdefs {

// External programs (compared without ".exe" on this platform).
extern const QString ZrdConverterExe; // scan converter
extern const QString Kvo2DwgExe;      // layout-to-DWG/DXF converter

// Default of the setting "DebugPassword", the value the -d option must give.
// Never logged or shown.
extern const QString DebugPassword;

// Folders beside a project <dir>/<base>.qvp: <base>_PointCloud/ (with
// Previews/) and <base>_Results/ (with Orthophotos/, 3D/, Documentation/).
extern const QString PointCloudFolder;
extern const QString PreviewsFolder;
extern const QString ProjectResultsFolder;
extern const QString OrthophotosFolder;
extern const QString Folder3D;
extern const QString DocumentationFolder;
// <scan container folder>/LevelOfDetail/<scan id>
extern const QString LevelOfDetailFolder;
extern const QString ReferencesFolder;
// Beside a layout <layout>.kvo: <layout>_info/ and <layout>_results/.
extern const QString LayoutInfoFolder;
extern const QString LayoutResultsFolder;
extern const QString WebFolderSuffix; // no trailing "/"

// Choice lists of the settings editor, property pages and import dialogs, in
// the order the combo boxes show them.
extern const QList<double> CubeSizes;
extern const QList<double> MaxErrors;
extern const QList<double> ConvertMaxErrors; // position 1 is the default
extern const QList<double> ScanRangeMinValues;
extern const QList<double> ScanRangeMaxValues;
extern const QList<double> TileResolutions; // metric steps, then inch steps, then 1..100
extern const QList<int> TilePixelSizes;
extern const QList<int> PaperDPIs;

extern const QStringList DWGVersions;
extern const QStringList PaperFormats;
extern const QStringList CloudExportFilterTypes;
extern const QStringList CloudExportFormats;
extern const QStringList ForceProjectionNames;
extern const QStringList ImageFormatSuffixes;
extern const QStringList PanoRenderTypeNames;
extern const QStringList ScannerKindNames; // by project-type code 0..5
extern const QStringList ScanColorizeMethods;
extern const QStringList CurveTypeNames; // by curve kind 0..3

// Extension and display name of each export-format code (same index), from
// the rows of qvdefs::exportFormatTable().
extern const QStringList FileFormatExtensions;
extern const QStringList FileFormatNames;

} // namespace qvdefs
