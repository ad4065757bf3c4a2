/*
 * Creates a configuration through ConfigFileHandler, with none written beforehand, then compares
 * the file on disk and the live store with a table of expected keys. The order of all root
 * elements is compared first, as one list, so an added, missing, doubled or moved key fails there.
 * Then each row is looked up in the parsed document and checked by its kind: how the element
 * stores the value and, except for maps, what the store's getter returns. Adding, dropping or
 * moving a key, or changing a default, needs the same edit in the table here.
 */
#include "config/ConfigFileHandler.h"

#include "TestEnv.h"

#include <QDomDocument>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace kvt_config_ConfigKeyTableTest {

// Every key a fresh configuration holds, with its type and default, written
// out from the documented key tables (in their order) rather than taken from
// the code's own table, so a key that is lost, renamed, retyped or given
// another default shows here.
namespace {

// Chooses both the storage form and the getter that a row is checked with. Bool, Long and Double
// sit in one attribute named after the type, as in long="80"; Text and Colour are the element's
// text; List and Map carry a type attribute and keep their entries in child elements.
enum class Kind { Bool, Long, Double, Text, Colour, List, Map };

// One expected element of the configuration root. Rows are compared by position too, so the place
// of a row counts as much as its content.
struct KeyRow
{
    // Serves both as the element's tag name and as the name passed to the store's getters.
    const char *key;
    // Decides how value is read, which the text alone doesn't tell: "" stands for an empty text
    // under TempPath but for a map without items under ShortCuts.
    Kind kind;
    // The default as the tables give it: "true"/"false", a number, the text
    // (colours "r g b a"), list items and map entries ("key=value") joined
    // by "|". Null: worked out in the test (desktop folder, web site).
    const char *value;
};

// clang-format off
const KeyRow kKeys[] = {
    {"ScanSourcePath", Kind::Text, nullptr}, // first desktop location
    {"Language", Kind::Text, "detect"},
    {"RemoveFilesOnDelete", Kind::Bool, "false"},
    {"TempPath", Kind::Text, ""},
    {"KVOOverViewGrid", Kind::Bool, "false"},
    {"KVOScanSource", Kind::Bool, "false"},
    {"UpdateCheck", Kind::Bool, "true"},
    {"WaitFlags", Kind::Long, "-1"},
    {"ProxyUse", Kind::Long, "0"},
    {"ProxyIP", Kind::Text, "127.0.0.1"},
    {"ProxyPort", Kind::Long, "80"},
    {"ConnectionTimeOut", Kind::Long, "5"},
    {"QuarvindDravelFilePath", Kind::Text, ""},
    {"Faro_RedirectionSDK", Kind::Text, ""},
    {"Import_ZRDConvertRestriction", Kind::Long, "48"},
    {"Import_ZRDCompression", Kind::Double, "1.0"},
    {"Import_SinglePointFilterDistance", Kind::Double, "0.5"},
    {"ZoomSpeed", Kind::Double, "0.25"},
    {"InitSceneScale", Kind::Double, "0.7"},
    {"Duplicate_Offset", Kind::Double, "1.0"},
    {"AutoMerge", Kind::Bool, "false"},
    {"AutoMergeExtension", Kind::Text, "_AutoMerger"},
    {"ImageResizeMethod", Kind::Long, "0"},
    {"ImportPreviewCols", Kind::Long, "1000"},
    {"ImportPreviewRows", Kind::Long, "500"},
    {"Web-logo", Kind::Text, ""},
    {"DWGVersion", Kind::Text, "AC14"},
    {"ViewerCacheSize", Kind::Long, "104857600"},
    {"DynamicImageCache", Kind::Bool, "true"},
    {"MaxImageCacheSize", Kind::Long, "104857600"},
    {"MinFreeProcessingMem", Kind::Long, "1048576000"},
    {"PDF-Background", Kind::Text, "white"},
    {"PDF-DrawImageBoundsCut", Kind::Long, "100"},
    {"PDF-Paperformat", Kind::Text, "A4"},
    {"PDF-PaperDPI", Kind::Long, "150"},
    {"PDF-ScanPos", Kind::Bool, "false"},
    {"PDF-ScanNames", Kind::Bool, "false"},
    {"PDF-ScanInfo", Kind::Bool, "true"},
    {"Merger_Cut", Kind::Bool, "true"},
    {"Merger_Grid", Kind::Bool, "true"},
    {"Merger_Scaler", Kind::Bool, "true"},
    {"Merger_ScanMarkerSize", Kind::Double, "0.1"},
    {"ConnectCADFlexi", Kind::Bool, "false"},
    {"ConnectCADQuarvind", Kind::Bool, "true"},
    {"ConnectCADSema", Kind::Bool, "false"},
    {"ShowAds", Kind::Bool, "true"},
    {"UploadStatisticFile", Kind::Bool, "false"},
    {"UploadCrashes", Kind::Bool, "true"},
    {"showProjInfo", Kind::Bool, "false"},
    {"ShowJobEditor", Kind::Bool, "false"},
    {"StartPagePreViewScaling", Kind::Double, "0.5"},
    {"Theme", Kind::Text, "light"},
    {"ToolBarBehavior", Kind::Long, "0"},
    {"CountLastUsedToolsVisible", Kind::Long, "6"},
    {"ToolbarIconTextVisibility", Kind::Map, "Index0_Main_toolbar=true|Index1_Secondary_toolbars=false|Index2_LastTools_toolbar=false|Index3_Tools_toolbar=true|Index4_Dropdown_toolbars=false"},
    {"FontSize", Kind::Long, "8"},
    {"IconSize", Kind::Long, "36"},
    {"ScanNameAngle", Kind::Long, "-25"},
    {"ScanNameFontSize", Kind::Long, "11"},
    {"GridStep", Kind::Double, "10.0"},
    {"GridAngle", Kind::Double, "0.0"},
    {"View3D_ZoomSpeed", Kind::Double, "1.0"},
    {"View3D_FOV", Kind::Double, "45.0"},
    {"View3D_Antialiasing", Kind::Long, "4"},
    {"View3D_PointSizeMode", Kind::Long, "1"},
    {"View3D_PointSize", Kind::Double, "1.5"},
    {"View3D_PointNumber", Kind::Long, "15000000"},
    {"View3D_VecLineWidth", Kind::Double, "1.5"},
    {"View3D_SkyDomeImage", Kind::Text, "./images/SkyEarth.png"},
    {"Section_MinScanPointDistance", Kind::Double, "0.0"},
    {"ScanRange", Kind::Double, "30.0"},
    {"TileResolution", Kind::Double, "0.005"},
    {"TileResolutionHandheld", Kind::Double, "0.001"},
    {"TileResolutionMobil", Kind::Double, "0.1"},
    {"TileResolutionAirborne", Kind::Double, "1.0"},
    {"TileResolutionBrevask", Kind::Double, "0.02"},
    {"TileResolutionNavvis", Kind::Double, "0.01"},
    {"TilePixel", Kind::Long, "1000"},
    {"ElevationQuantization", Kind::Double, "0.0001"},
    {"ScatterDist", Kind::Double, "0.05"},
    {"Section_BackGroundColor", Kind::Colour, "255 255 255 255"},
    {"ImageType", Kind::Text, "png"},
    {"ForceProjection", Kind::Text, "none"},
    {"IntensityMixing", Kind::Double, "0.0"},
    {"ColorMixing", Kind::Double, "0.0"},
    {"Section_Amplifying", Kind::Double, "0.0"},
    {"CoordSystemSize", Kind::Long, "150"},
    {"DXFUnit", Kind::Text, "Meter"},
    {"GlobalUnit", Kind::Text, "Meter"},
    {"WriteDXF", Kind::Bool, "true"},
    {"WriteDWG", Kind::Bool, "true"},
    {"WriteCollada", Kind::Bool, "true"},
    {"WriteXFile", Kind::Bool, "false"},
    {"Write3DS", Kind::Bool, "false"},
    {"WriteOBJ", Kind::Bool, "false"},
    {"WriteSTL", Kind::Bool, "false"},
    {"WritePLY", Kind::Bool, "false"},
    {"WriteKMZ", Kind::Bool, "false"},
    {"WriteWorldFiles", Kind::Bool, "false"},
    {"WriteAbsolutePathDWG", Kind::Bool, "false"},
    {"PanoramaOverlapping", Kind::Double, "5.0"},
    {"PanoramaOverlappingCorrelation", Kind::Double, "0.95"},
    {"PanoramaOpenPlanar", Kind::Bool, "false"},
    {"PanoramaFlipV", Kind::Bool, "false"},
    {"PanoramaFlipH", Kind::Bool, "false"},
    {"PanoramaContrastEnhancement", Kind::Double, "0.0"},
    {"PanoramaViewLayerPreSelection", Kind::Text, "Color"},
    {"PanoramaFilterMethod", Kind::Long, "3"},
    {"PanoramaMaxRows", Kind::Long, "4000"},
    {"PanoramaMaxColumns", Kind::Long, "8000"},
    {"PanoramaPointSize", Kind::Double, "0.01"},
    {"PanoramaBackgroundImage", Kind::Text, ""},
    {"PanoramaDelRefImgAfterProcessing", Kind::Bool, "true"},
    {"PanoramaVisualScanDistance", Kind::Double, "20.0"},
    {"ScanBackGroundLoader", Kind::Bool, "true"},
    {"PanoramaMinScanPointDistance", Kind::Double, "0.0"},
    {"PanoramaMaxScanPointDistance", Kind::Double, "200.0"},
    {"PanoramaDepthColorMap", Kind::Text,
     "DepthColorMap: QLinearGradient(x1: 0, y1: 0, x2: 5, y2: 0, stop: 0 #ffff0000, stop: 0.1 #ffff9900, stop: 0.2 #ffccff00, stop: 0.3 #ff32ff00, stop: 0.4 #ff00ff65, stop: 0.5 #ff00ffff, stop: 0.6 #ff0065ff, stop: 0.7 #ff3300ff, stop: 0.8 #ffcb00ff, stop: 0.9 #ffff0098, stop: 1 #ffff0000)"},
    {"ElevationMedianKernel", Kind::Long, "5"},
    {"MaxMeshPoints", Kind::Long, "100000"},
    {"MeshAccuracy", Kind::Double, "0.1"},
    {"WebExport_Project", Kind::Text, ""},
    {"WebExport_Team", Kind::Text, ""},
    {"WebExport_Link", Kind::Text, nullptr}, // the application object's web site
    {"WebExport_Pano", Kind::Long, "1"},
    {"WebExportPanoramaMaxColumns", Kind::Long, "4000"},
    {"WebExportPanoramaMaxRows", Kind::Long, "2000"},
    {"GridColor", Kind::Colour, "192 192 192 128"},
    {"TextColor", Kind::Colour, "0 0 0 255"},
    {"ScanPosColor1", Kind::Colour, "0 255 0 128"},
    {"ScanPosColor2", Kind::Colour, "255 0 0 128"},
    {"Background3D", Kind::Colour, "45 45 100 255"},
    {"Mesh3D_General", Kind::Colour, "192 192 255 128"},
    {"Mesh3D_SurfaceSelected", Kind::Colour, "0 0 255 128"},
    {"Mesh3D_CeilSelected", Kind::Colour, "255 0 0 128"},
    {"Vectorizer_PointSize", Kind::Double, "7.0"},
    {"Vectorizer_PointColor", Kind::Colour, "0 0 255 192"},
    {"Vectorizer_SelectedPointColor", Kind::Colour, "255 0 0 192"},
    {"Vectorizer_LineWidth", Kind::Double, "3.0"},
    {"Vectorizer_LineColor", Kind::Colour, "255 0 255 192"},
    {"Vectorizer_SelectedLineColor", Kind::Colour, "255 0 0 192"},
    {"Vectorizer_LineMinLength", Kind::Double, "0.5"},
    {"Vectorizer_CloseGapDist", Kind::Double, "0.1"},
    {"Vectorizer_PeuckerDist", Kind::Double, "0.01"},
    {"Vectorizer_PeuckerMinLength", Kind::Double, "0.04"},
    {"Vectorizer_ContourMinPixel", Kind::Long, "5"},
    {"Vectorizer_MergeAngle", Kind::Double, "10.0"},
    {"Vectorizer_MergePointDist", Kind::Double, "0.05"},
    {"Vectorizer_CurveType", Kind::Text, "cubicbezier"},
    {"Vectorizer_DXFUnit", Kind::Text, "Meter"},
    {"Vectorizer_ForceProjection", Kind::Text, "None"},
    {"Profiler_Accuracy", Kind::Double, "0.1"},
    {"GeneralLayers2Colors", Kind::Map, ""},
    {"PanoramaRenderTypes", Kind::Text, "reflection,color,points"},
    {"Point3DPrecision", Kind::Long, "4"},
    {"Sketch_PointInterpolation", Kind::Double, "0.0"},
    {"Sketch_PointTextVisible", Kind::Bool, "true"},
    {"Point3DTextDisplay", Kind::List, "1|0|0|0"},
    {"Sketch_PointMultiView", Kind::Bool, "false"},
    {"CloudExport_ScanRange", Kind::Double, "50.0"},
    {"CloudExport_FilterType", Kind::Text, "downsample"},
    {"CloudExport_Format", Kind::Text, "rcp"},
    {"CloudExport_ASCIISeparator", Kind::Text, " "},
    {"RegisterAutoFitTargets", Kind::Bool, "true"},
    {"RegisterSearchTargets", Kind::Bool, "false"},
    {"RegisterSearchSpheres", Kind::Bool, "true"},
    {"RegisterSearchPlanes", Kind::Bool, "true"},
    {"RegisterSearchPlanesNum", Kind::Long, "100"},
    {"RegisterSearchPlanesMinimum", Kind::Double, "1.0"},
    {"RegisterSuperPixelSize", Kind::Long, "5"},
    {"RegisterSphereDiameter", Kind::List, "0.060|0.100|0.140|0.145|0.200"},
    {"RegisterSphereDiameterActive", Kind::List, "0|0|0|1|0"},
    {"RegisterGeodeticStd", Kind::Double, "0.001"},
    {"RegisterTargetStd", Kind::Double, "0.001"},
    {"RegisterSphereStd", Kind::Double, "0.001"},
    {"RegisterPointStd", Kind::Double, "0.025"},
    {"RegisterScanPointStd", Kind::Double, "0.0025"},
    {"RegisterC2CPointsPerScan", Kind::Long, "5000"},
    {"RegisterC2CScanOverlap", Kind::Double, "30.0"},
    {"RegisterAutoAssignMaxDistance", Kind::Double, "0.1"},
    {"RegisterAutoAssignDistanceFactor", Kind::Double, "10.0"},
    {"RegisterAutoAssignLevelingDegree", Kind::Double, "20.0"},
    {"RegisterAutoAssignWeakAngleDegree", Kind::Double, "10.0"},
    {"RegisterAutoAssignBreakNumber", Kind::Long, "5"},
    {"RegisterFeatureMapping", Kind::Long, "52"},
    {"RegisterSigma0Factor", Kind::Double, "1.0"},
    {"RegisterScanPosColor", Kind::Colour, "0 128 0 128"},
    {"RegisterSphereColor", Kind::Colour, "0 128 0 128"},
    {"RegisterRefPointColor", Kind::Colour, "128 0 0 128"},
    {"RegisterPDFQualityPerPage", Kind::Long, "30"},
    {"RegisterFindMaxNumSpheres", Kind::Long, "20"},
    {"RegisterExternScanPosStd", Kind::Double, "1.0"},
    {"RegisterExternScanAngleStd", Kind::Double, "1.0"},
    {"RegisterRelativeCheckDistance", Kind::Double, "20.0"},
    {"ShortCuts", Kind::Map, ""},
};
// clang-format on

QStringList childTexts(const QDomElement &e, const QString &tag)
{
    // Collects the text of the direct children named tag, in document order; children with another
    // name are passed over and deeper levels aren't searched. Without a match the list is empty,
    // which join('|') turns into the same empty string as a list of one empty item.
    QStringList items;
    for (QDomElement s = e.firstChildElement(tag); !s.isNull(); s = s.nextSiblingElement(tag)) {
        items << s.text();
    }
    return items;
}

} // namespace

// Building the store is all it takes to get the file: no save() is called before it is read back.
// File and store are checked side by side because one can be right while the other is wrong, for
// example when a getter reads another attribute than the one written.
TEST(ConfigKeyTable, FreshFileHoldsEveryKeyWithItsTypeAndDefault)
{
    const QString path = kvtest::makeTempDir() + "/config.xml";
    // The store stays alive through the whole test, since the loop below asks its getters for the
    // same keys that it reads from the file.
    ConfigFileHandler store(path);
    QFile file(path);
    // Ends the test at once when the constructor left no config.xml, as nothing after this point
    // would mean anything without it.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument doc;
    // ASSERT ends the test on malformed XML. An EXPECT would go on with an empty document and
    // blame the first key for being missing.
    ASSERT_TRUE(doc.setContent(file.readAll()));

    // Stepping from element to element skips comments and text, so only tags are collected.
    // Doubled tags are kept, which the lookup by name further down couldn't show, as it finds just
    // the first one.
    QStringList order;
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        order << e.tagName();
    }
    QStringList expectedOrder;
    for (const KeyRow &row : kKeys) {
        expectedOrder << QString::fromLatin1(row.key);
    }
    // Comparing whole lists catches keys that the table doesn't know, which the loop over the rows
    // would never visit. EXPECT lets the test go on, so a wrong order still gets a report on the
    // values.
    EXPECT_EQ(order, expectedOrder);

    for (const KeyRow &row : kKeys) {
        // Puts the key into the message of every failure in this round; the checks below would
        // otherwise show bare values such as "0" against "1".
        SCOPED_TRACE(row.key);
        const QString key = QString::fromLatin1(row.key);
        const QDomElement e = doc.documentElement().firstChildElement(key);
        // Ends the whole test at the first missing key, not just this round. The list comparison
        // above has already failed by then.
        ASSERT_FALSE(e.isNull());
        QString value = QString::fromUtf8(row.value);
        // Only ScanSourcePath and WebExport_Link have a null value. The pointer is tested, not the
        // string, because "" is a real expected default, as for TempPath, and must not be
        // replaced.
        if (!row.value) {
            // value(0) gives an empty string when the platform reports no desktop folder, where
            // indexing an empty list would be out of range. For the other key the null QString
            // compares equal to an empty text, as Qt's == makes no difference between the two.
            value = key == "ScanSourcePath" ? QStandardPaths::standardLocations(QStandardPaths::DesktopLocation).value(0)
                                            : QString(); // no web site in the test application
        }
        // The attribute of a scalar type is the element's only one.
        const int attributes = e.attributes().count();
        // There is no default branch: a kind added without a case here would leave its rows
        // checked for presence and order only.
        switch (row.kind) {
        case Kind::Bool:
            EXPECT_EQ(attributes, 1);
            // The file writes 1 and 0 where the table says true and false.
            EXPECT_EQ(e.attribute("bool"), value == "true" ? "1" : "0");
            // The fallback passed in is the opposite of the expected value, so a getter that
            // misses the key can't pass by luck: AutoMerge expects false and is asked with true.
            EXPECT_EQ(store.getBool(key, value != "true"), value == "true");
            break;
        case Kind::Long:
            EXPECT_EQ(attributes, 1);
            // Compared as text, so "080" or "80.0" would not do for ProxyPort.
            EXPECT_EQ(e.attribute("long"), value);
            // No Long row has 12345 as its default, so getting it back means the stored value
            // wasn't found.
            EXPECT_EQ(store.getLong(key, 12345), value.toLongLong());
            break;
        case Kind::Double: {
            EXPECT_EQ(attributes, 1);
            bool ok = false;
            // Compared as numbers, so "1" and "1.0" are both right for Import_ZRDCompression. The
            // equality is exact, though: both texts have to give the same double.
            EXPECT_EQ(e.attribute("double").toDouble(&ok), value.toDouble());
            EXPECT_TRUE(ok) << e.attribute("double").toStdString();
            // -12345.0 isn't the default of any Double row, so a fallback shows up as a mismatch.
            EXPECT_EQ(store.getDouble(key, -12345.0), value.toDouble());
            break;
        }
        case Kind::Text:
            EXPECT_EQ(attributes, 0);
            // The text is compared untrimmed, so CloudExport_ASCIISeparator passes only if its
            // single blank comes back from the parsed file.
            EXPECT_EQ(e.text(), value);
            EXPECT_EQ(store.getQString(key, "unset"), value);
            break;
        case Kind::Colour: {
            EXPECT_EQ(attributes, 0);
            EXPECT_EQ(e.text(), value);
            // The four parts are red, green, blue and alpha: "192 192 192 128" for GridColor
            // becomes QColor(192, 192, 192, 128). A missing part would read as 0, through the
            // empty string that value() gives.
            const QStringList c = value.split(' ');
            // Qt::transparent is 0 0 0 0, which no Colour row expects, so it can stand for a key
            // that wasn't found.
            EXPECT_EQ(store.getQColor(key, Qt::transparent),
                      QColor(c.value(0).toInt(), c.value(1).toInt(), c.value(2).toInt(), c.value(3).toInt()));
            break;
        }
        case Kind::List:
            // Lists and maps are told apart by their type attribute; the count of attributes isn't
            // checked for them.
            EXPECT_EQ(e.attribute("type"), "stringlist");
            // Items are compared as text, so the trailing zero in "0.060" of
            // RegisterSphereDiameter matters, and so does their order.
            EXPECT_EQ(childTexts(e, "string").join('|'), value);
            EXPECT_EQ(store.getQStringList(key, {"unset"}).join('|'), value);
            break;
        case Kind::Map: {
            EXPECT_EQ(e.attribute("type"), "variantmap");
            // Rebuilds the table's form from the item elements: a key child reading
            // Index0_Main_toolbar and a value child reading true give "Index0_Main_toolbar=true".
            // The items have to come in the table's order.
            QStringList entries;
            for (QDomElement i = e.firstChildElement("item"); !i.isNull(); i = i.nextSiblingElement("item")) {
                entries << i.firstChildElement("key").text() + "=" + i.firstChildElement("value").text();
            }
            // A map without items joins to "", as ShortCuts expects, while even a blank item would
            // leave a "=". Maps are checked in the file only, not through a getter.
            EXPECT_EQ(entries.join('|'), value);
            break;
        }
        }
    }
}

} // namespace kvt_config_ConfigKeyTableTest
