/*
 * Builds the tables of default settings as rows of a key and a typed value. standardTable() gives
 * the metric defaults, a few of which depend on the edition or the web site. imperialTable() gives
 * a short list that repeats some of those keys with values for feet and adds "Delta_" keys of its
 * own. Both fill a local Builder, whose methods fix the type stored in each row, and return the
 * rows in the order written. Nothing is kept between calls.
 */
#include "config/ConfigDefaults.h"

#include "defs/Constants.h"
#include "defs/Styles.h"
#include "defs/EnumTexts.h"
#include "defs/ExportTypes.h"

#include <QColor>
#include <QStandardPaths>
#include <QStringList>

namespace {

// Collects the rows of one table. The methods differ in the type they put into the QVariant, so
// the choice of method sets the type of a setting: 1 through l() is stored as a 64-bit integer,
// through d() as a double. Keys are not checked for duplicates, so a key entered twice gives two
// rows.
struct Builder
{
    QVector<ConfigDefault> rows;

    void b(const char *key, bool v) { rows.append({QLatin1String(key), QVariant(v)}); }
    void d(const char *key, double v) { rows.append({QLatin1String(key), QVariant(v)}); }
    // The cast selects QVariant's qlonglong type, so small literals such as 80 are stored with the
    // same type as large byte counts.
    void l(const char *key, qint64 v) { rows.append({QLatin1String(key), QVariant(static_cast<qlonglong>(v))}); }
    void s(const char *key, const QString &v) { rows.append({QLatin1String(key), QVariant(v)}); }
    // Red, green, blue and alpha, each 0..255; an alpha of 128 is about half transparent and 255
    // is opaque.
    void c(const char *key, int r, int g, int bl, int a)
    {
        rows.append({QLatin1String(key), QVariant(QColor(r, g, bl, a))});
    }
    void sl(const char *key, const QStringList &v) { rows.append({QLatin1String(key), QVariant(v)}); }
    void m(const char *key, const QVariantMap &v) { rows.append({QLatin1String(key), QVariant(v)}); }
};

// Render-type bits of a scan: reflection 20, colour 21, points 24.
constexpr int kPanoramaRenderBits = (1 << 20) | (1 << 21) | (1 << 24);

} // namespace

// The webSite argument is used for "WebExport_Link" and appType for "TileResolution"; the other
// rows do not depend on the arguments.
QVector<ConfigDefault> ConfigDefaults::standardTable(int appType, const QString &webSite)
{
    Builder t;
    // Only saves reallocations while the rows are added; the table may grow beyond this number.
    t.rows.reserve(260);

    // General and paths
    t.s("ScanSourcePath", QStandardPaths::standardLocations(QStandardPaths::DesktopLocation).value(0));
    t.s("Language", QStringLiteral("detect"));
    t.b("RemoveFilesOnDelete", false);
    // QuarvindApplication::tmpPathFor() uses this value only when it names an existing folder and
    // otherwise takes the per-user cache folder.
    t.s("TempPath", QString());
    t.b("KVOOverViewGrid", false);
    t.b("KVOScanSource", false);
    t.b("UpdateCheck", true);
    t.l("WaitFlags", -1);

    // Network
    t.l("ProxyUse", 0);
    t.s("ProxyIP", QStringLiteral("127.0.0.1"));
    t.l("ProxyPort", 80);
    t.l("ConnectionTimeOut", 5);

    // CAD hand-over file, scanner SDK, import and duplication
    t.s("QuarvindDravelFilePath", QString());
    t.s("Faro_RedirectionSDK", QString());
    t.l("Import_ZRDConvertRestriction", 48);
    t.d("Import_ZRDCompression", 1.0);
    t.d("Import_SinglePointFilterDistance", 0.5);
    t.d("ZoomSpeed", 0.25);
    t.d("InitSceneScale", 0.7);
    t.d("Duplicate_Offset", 1.0);
    t.b("AutoMerge", false);
    t.s("AutoMergeExtension", QStringLiteral("_AutoMerger"));
    t.l("ImageResizeMethod", 0);
    t.l("ImportPreviewCols", 1000);
    t.l("ImportPreviewRows", 500);
    t.s("Web-logo", QString());
    t.s("DWGVersion", QStringLiteral("AC14"));

    // Image caches and memory
    t.l("ViewerCacheSize", 100LL * 1024 * 1024);
    t.b("DynamicImageCache", true);
    t.l("MaxImageCacheSize", 100LL * 1024 * 1024);
    // 1000 * 1024 * 1024 = 1048576000. The LL suffix makes the product 64-bit; with plain int a
    // factor of 3000 would already overflow.
    t.l("MinFreeProcessingMem", 1000LL * 1024 * 1024);

    // PDF output
    t.s("PDF-Background", QStringLiteral("white"));
    t.l("PDF-DrawImageBoundsCut", 100);
    // Taken by position: at(4) is the fifth entry of the list. Inserting or reordering entries in
    // such a list changes the default without any edit here, which goes for the other at() calls
    // in this table too.
    t.s("PDF-Paperformat", qvdefs::PaperFormats.at(4));
    t.l("PDF-PaperDPI", qvdefs::PaperDPIs.at(1));
    t.b("PDF-ScanPos", false);
    t.b("PDF-ScanNames", false);
    t.b("PDF-ScanInfo", true);

    // Merger
    t.b("Merger_Cut", true);
    t.b("Merger_Grid", true);
    t.b("Merger_Scaler", true);
    t.d("Merger_ScanMarkerSize", 0.1);

    // CAD connectors
    t.b("ConnectCADFlexi", false);
    t.b("ConnectCADQuarvind", true);
    t.b("ConnectCADSema", false);

    // Start page, uploads and interface
    t.b("ShowAds", true);
    t.b("UploadStatisticFile", false); // usage statistics leave the machine only with consent
    t.b("UploadCrashes", true);
    t.b("showProjInfo", false);
    t.b("ShowJobEditor", false);
    t.d("StartPagePreViewScaling", 0.5);
    t.s("Theme", QStringLiteral("light"));
    t.l("ToolBarBehavior", 0);
    t.l("CountLastUsedToolsVisible", 6);
    // A QVariantMap is ordered by key, so the "Index0" to "Index4" prefixes keep the toolbars in
    // this order; without them "Dropdown_toolbars" would come first. A prefix "Index10" would sort
    // between "Index1_" and "Index2_" or ahead of them, not at the end.
    t.m("ToolbarIconTextVisibility", QVariantMap{{QStringLiteral("Index0_Main_toolbar"), true},
                                                 {QStringLiteral("Index1_Secondary_toolbars"), false},
                                                 {QStringLiteral("Index2_LastTools_toolbar"), false},
                                                 {QStringLiteral("Index3_Tools_toolbar"), true},
                                                 {QStringLiteral("Index4_Dropdown_toolbars"), false}});
    t.l("FontSize", 8);
    t.l("IconSize", 36);
    t.l("ScanNameAngle", -25);
    t.l("ScanNameFontSize", 11);
    t.d("GridStep", 10.0);
    t.d("GridAngle", 0.0);

    // 3D view
    t.d("View3D_ZoomSpeed", 1.0);
    t.d("View3D_FOV", 45.0);
    t.l("View3D_Antialiasing", 4);
    t.l("View3D_PointSizeMode", 1);
    t.d("View3D_PointSize", 1.5);
    t.l("View3D_PointNumber", 15000000);
    t.d("View3D_VecLineWidth", 1.5);
    t.s("View3D_SkyDomeImage", QStringLiteral("./images/SkyEarth.png"));

    // Sections, sheets and tiles
    t.d("Section_MinScanPointDistance", 0.0);
    t.d("ScanRange", 30.0);
    // Type 2 is BrevaskDraw in QuarvindApplication::apptype. It starts at 0.02, the other editions
    // at 0.005. The number is written out here, so it has to follow any change to that enum.
    t.d("TileResolution", appType == 2 ? 0.02 : 0.005);
    t.d("TileResolutionHandheld", 0.001);
    t.d("TileResolutionMobil", 0.1);
    t.d("TileResolutionAirborne", 1.0);
    t.d("TileResolutionBrevask", 0.02);
    t.d("TileResolutionNavvis", 0.01);
    t.l("TilePixel", 1000);
    t.d("ElevationQuantization", 0.0001);
    t.d("ScatterDist", 0.05);
    t.c("Section_BackGroundColor", 255, 255, 255, 255);
    t.s("ImageType", QStringLiteral("png"));
    t.s("ForceProjection", qvdefs::ForceProjectionNames.at(0));
    t.d("IntensityMixing", 0.0);
    t.d("ColorMixing", 0.0);
    t.d("Section_Amplifying", 0.0);
    t.l("CoordSystemSize", 150);
    // The DXF unit has a second key, "Vectorizer_DXFUnit", further down. imperialTable() lists
    // both, and a new default unit has to be entered for each.
    t.s("DXFUnit", QStringLiteral("Meter"));
    t.s("GlobalUnit", QStringLiteral("Meter"));

    // Export files written with a job
    for (const qvdefs::ExportFormat &format : qvdefs::exportFormatTable()) {
        // The rows for export formats come from the format table: a format marked inConfigDefaults
        // brings its own key and default, and the others get no row here. Its key must differ from
        // those written out in this function.
        if (format.inConfigDefaults) {
            t.b(format.configKey, format.configDefault);
        }
    }
    t.b("WriteAbsolutePathDWG", false);

    // Panoramas
    t.d("PanoramaOverlapping", 5.0);
    t.d("PanoramaOverlappingCorrelation", 0.95);
    t.b("PanoramaOpenPlanar", false);
    t.b("PanoramaFlipV", false);
    t.b("PanoramaFlipH", false);
    t.d("PanoramaContrastEnhancement", 0.0);
    t.s("PanoramaViewLayerPreSelection", qvdefs::PanoRenderTypeNames.at(1));
    t.l("PanoramaFilterMethod", 3);
    // Twice as many columns as rows, the shape of a full view of 360 by 180 degrees with equal
    // angular steps. The web export limits below keep this ratio at half the size, 4000 by 2000.
    t.l("PanoramaMaxRows", 4000);
    t.l("PanoramaMaxColumns", 8000);
    t.d("PanoramaPointSize", 0.01);
    t.s("PanoramaBackgroundImage", QString());
    t.b("PanoramaDelRefImgAfterProcessing", true);
    t.d("PanoramaVisualScanDistance", 20.0);
    t.b("ScanBackGroundLoader", true);
    t.d("PanoramaMinScanPointDistance", 0.0);
    t.d("PanoramaMaxScanPointDistance", 200.0);
    t.s("PanoramaDepthColorMap", qvdefs::DepthColorMapStyle);
    t.l("ElevationMedianKernel", 5);

    // Meshes and web export
    t.l("MaxMeshPoints", 100000);
    t.d("MeshAccuracy", 0.1);
    t.s("WebExport_Project", QString());
    t.s("WebExport_Team", QString());
    // Starts with the site passed in by the caller, so an edition with an address of its own can
    // have it as its default link.
    t.s("WebExport_Link", webSite);
    t.l("WebExport_Pano", 1);
    t.l("WebExportPanoramaMaxColumns", 4000);
    t.l("WebExportPanoramaMaxRows", 2000);

    // Display colours
    t.c("GridColor", 192, 192, 192, 128);
    t.c("TextColor", 0, 0, 0, 255);
    t.c("ScanPosColor1", 0, 255, 0, 128);
    t.c("ScanPosColor2", 255, 0, 0, 128);
    t.c("Background3D", 45, 45, 100, 255);
    t.c("Mesh3D_General", 192, 192, 255, 128);
    t.c("Mesh3D_SurfaceSelected", 0, 0, 255, 128);
    t.c("Mesh3D_CeilSelected", 255, 0, 0, 128);

    // Vectorizer
    t.d("Vectorizer_PointSize", 7.0);
    t.c("Vectorizer_PointColor", 0, 0, 255, 192);
    t.c("Vectorizer_SelectedPointColor", 255, 0, 0, 192);
    t.d("Vectorizer_LineWidth", 3.0);
    t.c("Vectorizer_LineColor", 255, 0, 255, 192);
    t.c("Vectorizer_SelectedLineColor", 255, 0, 0, 192);
    t.d("Vectorizer_LineMinLength", 0.5);
    t.d("Vectorizer_CloseGapDist", 0.1);
    t.d("Vectorizer_PeuckerDist", 0.01);
    t.d("Vectorizer_PeuckerMinLength", 0.04);
    t.l("Vectorizer_ContourMinPixel", 5);
    t.d("Vectorizer_MergeAngle", 10.0);
    t.d("Vectorizer_MergePointDist", 0.05);
    t.s("Vectorizer_CurveType", qvdefs::CurveTypeNames.at(1));
    t.s("Vectorizer_DXFUnit", QStringLiteral("Meter"));
    t.s("Vectorizer_ForceProjection", QStringLiteral("None"));
    t.d("Profiler_Accuracy", 0.1);

    // Layers, scan display and sketches
    t.m("GeneralLayers2Colors", QVariantMap());
    // The setting holds the text that scanRenderTypes2QString() makes of bits 20, 21 and 24, not
    // their sum 19922944.
    t.s("PanoramaRenderTypes", qvdefs::scanRenderTypes2QString(kPanoramaRenderBits));
    t.l("Point3DPrecision", 4);
    t.d("Sketch_PointInterpolation", 0.0);
    t.b("Sketch_PointTextVisible", true);
    // The flags are the strings "1" and "0", because sl() stores a string list; a reader has to
    // convert them. Only the first is on.
    t.sl("Point3DTextDisplay", {QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")});
    t.b("Sketch_PointMultiView", false);

    // Point-cloud export
    t.d("CloudExport_ScanRange", 50.0);
    t.s("CloudExport_FilterType", qvdefs::CloudExportFilterTypes.at(0));
    t.s("CloudExport_Format", qvdefs::CloudExportFormats.at(4));
    t.s("CloudExport_ASCIISeparator", QStringLiteral(" "));

    // Registration
    t.b("RegisterAutoFitTargets", true);
    t.b("RegisterSearchTargets", false);
    t.b("RegisterSearchSpheres", true);
    t.b("RegisterSearchPlanes", true);
    t.l("RegisterSearchPlanesNum", 100);
    t.d("RegisterSearchPlanesMinimum", 1.0);
    t.l("RegisterSuperPixelSize", 5);
    // Kept as text, which preserves the three decimals: "0.060" would come back from a double as
    // 0.06.
    t.sl("RegisterSphereDiameter", {QStringLiteral("0.060"), QStringLiteral("0.100"), QStringLiteral("0.140"),
                                    QStringLiteral("0.145"), QStringLiteral("0.200")});
    // One flag for each diameter in the list above, by position: the fourth is "1", so 0.145 is
    // the active one. Both lists need the same length and order, so a diameter added above needs a
    // flag here.
    t.sl("RegisterSphereDiameterActive", {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                                          QStringLiteral("1"), QStringLiteral("0")});
    t.d("RegisterGeodeticStd", 0.001);
    t.d("RegisterTargetStd", 0.001);
    t.d("RegisterSphereStd", 0.001);
    t.d("RegisterPointStd", 0.025);
    t.d("RegisterScanPointStd", 0.0025);
    t.l("RegisterC2CPointsPerScan", 5000);
    t.d("RegisterC2CScanOverlap", 30.0);
    t.d("RegisterAutoAssignMaxDistance", 0.1);
    t.d("RegisterAutoAssignDistanceFactor", 10.0);
    t.d("RegisterAutoAssignLevelingDegree", 20.0);
    t.d("RegisterAutoAssignWeakAngleDegree", 10.0);
    t.l("RegisterAutoAssignBreakNumber", 5);
    t.l("RegisterFeatureMapping", 52);
    t.d("RegisterSigma0Factor", 1.0);
    t.c("RegisterScanPosColor", 0, 128, 0, 128);
    t.c("RegisterSphereColor", 0, 128, 0, 128);
    t.c("RegisterRefPointColor", 128, 0, 0, 128);
    t.l("RegisterPDFQualityPerPage", 30);
    t.l("RegisterFindMaxNumSpheres", 20);
    t.d("RegisterExternScanPosStd", 1.0);
    t.d("RegisterExternScanAngleStd", 1.0);
    t.d("RegisterRelativeCheckDistance", 20.0);

    // Keyboard shortcuts (the shortcut manager fills the map by name)
    t.m("ShortCuts", QVariantMap());

    // Returning the member is cheap, as QVector shares its data between copies.
    return t.rows;
}

// Not a full table: it has rows for unit names and tile resolutions only.
// "TileResolutionHandheld", for one, appears just in standardTable(), so these rows cannot stand
// in for the whole set of defaults.
QVector<ConfigDefault> ConfigDefaults::imperialTable(int appType)
{
    // Pixel sizes stay in metres: whole inch fractions (0.00635 m = 1/4 in).
    Builder t;
    t.s("GlobalUnit", QStringLiteral("ft"));
    // BrevaskDraw (type 2) gets one inch, 0.0254 m, and the other editions a quarter inch, the
    // nearest simple fractions to the metric 0.02 and 0.005.
    t.d("TileResolution", appType == 2 ? 0.0254 : 0.00635);
    t.s("DXFUnit", QStringLiteral("ft"));
    // 0.1016 m is four inches, close to the metric 0.1.
    t.d("TileResolutionMobil", 0.1016);
    // The exception to the inch fractions: one metre, as in standardTable().
    t.d("TileResolutionAirborne", 1.0);
    t.d("TileResolutionBrevask", 0.0254);
    // Half an inch, in place of the metric 0.01.
    t.d("TileResolutionNavvis", 0.0127);
    // The "Delta_" keys have no rows in standardTable(), so a lookup there does not find them.
    t.s("Delta_DXFUnit", QStringLiteral("ft"));
    // Twice the quarter inch used above, and the same for every edition, as appType is not
    // consulted here.
    t.d("Delta_TileResolution", 0.0127);
    t.d("Delta_TileResolutionMobil", 0.1016);
    t.d("Delta_TileResolutionAirborne", 1.0);
    // Two inches, again double the value without the prefix; the Navvis row below doubles from
    // 0.0127 to 0.0254, while the Mobil and Airborne values stay the same.
    t.d("Delta_TileResolutionBrevask", 0.0508);
    t.d("Delta_TileResolutionNavvis", 0.0254);
    t.s("Vectorizer_DXFUnit", QStringLiteral("ft"));
    return t.rows;
}
