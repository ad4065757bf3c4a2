/*
 * Defines the shared constants, nearly all as literal lists whose positions carry meaning, so
 * inserting or reordering entries changes what an index selects. The two export-format lists at
 * the end are instead computed from the rows of exportFormatTable() by formatTexts, which runs
 * while the program's globals are being initialised. Initialisation order between source files is
 * not fixed, so the initialiser of a global elsewhere must not read these objects. Constants.h has
 * to be included here: without its extern declarations, const objects at namespace scope would
 * stay private to this file.
 */
#include "defs/Constants.h"

#include "defs/ExportTypes.h"

#include <algorithm>

namespace qvdefs {

const QString ZrdConverterExe = QStringLiteral("ZrdConverter.exe");
const QString Kvo2DwgExe = QStringLiteral("Kvo2Dwg.exe");

const QString DebugPassword = QStringLiteral("wqm!");

// The folder names end in "/", so a file name can be appended directly; WebFolderSuffix does not.
const QString PointCloudFolder = QStringLiteral("_PointCloud/");
const QString PreviewsFolder = QStringLiteral("Previews/");
const QString ProjectResultsFolder = QStringLiteral("_Results/");
const QString OrthophotosFolder = QStringLiteral("Orthophotos/");
const QString Folder3D = QStringLiteral("3D/");
const QString DocumentationFolder = QStringLiteral("Documentation/");
const QString LevelOfDetailFolder = QStringLiteral("LevelOfDetail/");
const QString ReferencesFolder = QStringLiteral("References/");
const QString LayoutInfoFolder = QStringLiteral("_info/");
const QString LayoutResultsFolder = QStringLiteral("_results/");
const QString WebFolderSuffix = QStringLiteral("_web");

// Same steps as ImportBlockSizes but without the leading 0.5, so indexes differ by one: 10 is at
// index 1 here and at index 2 there.
const QList<double> CubeSizes = {5, 10, 50, 100, 500, 1000, 5000, 10000, 50000, 100000};
const QList<double> MaxErrors = {0.0001, 0.0002, 0.0005, 0.001, 0.005, 0.01, 0.05, 0.1};
// 0.0005 occurs at positions 1, 4 and 5, so a search by value finds position 1; keep the index
// where the position matters.
const QList<double> ConvertMaxErrors = {0.00005, 0.0005, 0.005, 0.01, 0.0005, 0.0005};
const QList<double> ScanRangeMinValues = {0, 0.1, 0.5, 1, 2, 5, 10};
const QList<double> ScanRangeMaxValues = {0, 5, 10, 15, 20, 25, 30, 40, 50, 100, 200, 400, 1000, 10000};
// Not sorted: index 11 holds 0.5 and index 12 drops to 0.00254, so a binary search or a
// nearest-step scan that assumes rising values fails.
const QList<double> TileResolutions = {0.0001, 0.0002, 0.0005, 0.001,   0.002,    0.005,   0.01,
                                       0.02,   0.05,   0.1,    0.2,     0.5,      0.00254, 0.003175,
                                       0.00635, 0.0127, 0.0254, 0.0508, 0.1016,   1,       2,
                                       5,      10,     20,     50,      100};
const QList<int> TilePixelSizes = {1000, 2000, 5000, 10000};
const QList<int> PaperDPIs = {75, 150, 300, 600, 1200};

const QStringList DWGVersions = {QStringLiteral("AC14"), QStringLiteral("AC15"), QStringLiteral("AC18"),
                                 QStringLiteral("AC21"), QStringLiteral("AC24"), QStringLiteral("AC27"),
                                 QStringLiteral("AC32")};
const QStringList PaperFormats = {QStringLiteral("A0"), QStringLiteral("A1"), QStringLiteral("A2"),
                                  QStringLiteral("A3"), QStringLiteral("A4"), QStringLiteral("A5"),
                                  QStringLiteral("Letter")};
const QStringList CloudExportFilterTypes = {QStringLiteral("downsample"), QStringLiteral("octree"),
                                            QStringLiteral("surface"), QStringLiteral("scan")};
const QStringList CloudExportFormats = {QStringLiteral("xyz"), QStringLiteral("las"), QStringLiteral("laz"),
                                        QStringLiteral("e57"), QStringLiteral("rcp"), QStringLiteral("stl"),
                                        QStringLiteral("pod"), QStringLiteral("spw"), QStringLiteral("ptx"),
                                        QStringLiteral("ptg"), QStringLiteral("asc")};
const QStringList ForceProjectionNames = {QStringLiteral("none"), QStringLiteral("planar"),
                                          QStringLiteral("planarorigin"), QStringLiteral("projectiveplanar")};
// The wildcard takes index 0, so real suffixes start at index 1 with "png".
const QStringList ImageFormatSuffixes = {QStringLiteral("*"),   QStringLiteral("png"), QStringLiteral("jpg"),
                                         QStringLiteral("tif"), QStringLiteral("bmp"), QStringLiteral("webp")};
const QStringList PanoRenderTypeNames = {QStringLiteral("Reflectivity"),
                                         QStringLiteral("Color"),
                                         QStringLiteral("Distance"),
                                         QStringLiteral("Validity"),
                                         QStringLiteral("Normal"),
                                         QStringLiteral("Enhanced Reflectivity"),
                                         QStringLiteral("Super Color"),
                                         QStringLiteral("Super Pixel")};
const QStringList ScannerKindNames = {QStringLiteral("Handheld"),       QStringLiteral("Terrestrial"),
                                      QStringLiteral("Mobile mapping"), QStringLiteral("Airborne"),
                                      QStringLiteral("Brevask"),        QStringLiteral("NavVis")};
const QStringList ScanColorizeMethods = {QStringLiteral("height"), QStringLiteral("cluster")};
// PolygonCurve sets type 0, which selects "polygon" here; a new kind must keep the existing
// positions.
const QStringList CurveTypeNames = {QStringLiteral("polygon"), QStringLiteral("cubicbezier"),
                                    QStringLiteral("ellipse"), QStringLiteral("none")};

namespace {

// One text of each export format, at the index of its id.
QStringList formatTexts(const char *ExportFormat::*text)
{
    // Sized by the highest id, not by the number of rows, because ids may have gaps: ids 0, 1 and
    // 4 give 5 entries. An empty table gives an empty list.
    int size = 0;
    for (const ExportFormat &row : exportFormatTable()) {
        size = std::max(size, int(row.id) + 1);
    }
    QStringList texts;
    texts.reserve(size);
    for (int id = 0; id < size; ++id) {
        // Looking up by id makes the order of the table rows irrelevant. An id without a row
        // yields an empty string, which keeps the later texts at their own index.
        const ExportFormat *row = exportFormat(id);
        texts.append(row ? QLatin1String(row->*text) : QString());
    }
    return texts;
}

} // namespace

// The member pointer chooses which text of each row is copied; both lists come from the same ids,
// so they have equal length and matching indexes.
const QStringList FileFormatExtensions = formatTexts(&ExportFormat::extension);
const QStringList FileFormatNames = formatTexts(&ExportFormat::name);

} // namespace qvdefs
