#pragma once

#include <QList>
#include <QtGlobal>

// Sheet (image layer) kinds: one bit each of the 64-bit sets that elements,
// layout files and the image caches carry, and one row each in
// qvdefs::sheetKindTable() with what the texts, the layout renderer, the
// layout files, the image caches and the sections do with the kind. Adding
// a kind means adding its bit here and its row in SheetTypes.cpp (and, for a
// rendered kind, its painter in the layout file writer).
namespace qvdefs {

constexpr quint64 SHEET_LAYOUT = 0x1;
constexpr quint64 SHEET_REFLECTIVITY = 0x2;
constexpr quint64 SHEET_COLOR = 0x4;
constexpr quint64 SHEET_DELTA = 0x8;
constexpr quint64 SHEET_INDEXED = 0x10;
constexpr quint64 SHEET_SHADING = 0x20;
constexpr quint64 SHEET_GRAY = 0x40;
constexpr quint64 SHEET_ELEVATION = 0x100;
constexpr quint64 SHEET_ELEVATIONMAXFILLED = 0x200;
constexpr quint64 SHEET_ELEVATIONMAXINTEGER = 0x400;
constexpr quint64 SHEET_FLOAT = 0x800;
constexpr quint64 SHEET_FLOATREFLECTION = 0x1000;
constexpr quint64 SHEET_COLORCONVOLUTION = 0x2000;
constexpr quint64 SHEET_BINARY = 0x4000;
constexpr quint64 SHEET_FILTER1 = 0x8000;
constexpr quint64 SHEET_FILTER2 = 0x10000;
constexpr quint64 SHEET_FILTER3 = 0x20000;
constexpr quint64 SHEET_TEMPINT = 0x40000;
constexpr quint64 SHEET_SAVE = 0x80000;
constexpr quint64 SHEET_PANOREFLECTION = 0x100000;
constexpr quint64 SHEET_PANOCOLOR = 0x200000;
constexpr quint64 SHEET_PANODEPTH = 0x400000;
constexpr quint64 SHEET_PANOVALID = 0x800000;
constexpr quint64 SHEET_PANOPOINTS = 0x1000000;
constexpr quint64 SHEET_PANOPOINTSX = 0x2000000;
constexpr quint64 SHEET_PANOPOINTSY = 0x4000000;
constexpr quint64 SHEET_PANOPOINTSZ = 0x8000000;
constexpr quint64 SHEET_PANONORMALS = 0x10000000;
constexpr quint64 SHEET_PANOSPHERICAL = 0x20000000;
constexpr quint64 SHEET_PANOGHDR = 0x40000000;
constexpr quint64 SHEET_PANOHISTEQ = 0x80000000ull;
constexpr quint64 SHEET_PANOSUPERPIX = 0x100000000ull;


// When the layout renderer writes a sheet of the kind.
enum class SheetRender {
    Never,
    Always,           // every render
    WithReflectivity, // when asked for and a scan has reflectivity
    WithColor,        // when asked for and a scan has colours
    WhenAsked,        // when asked for
};

// The pixels of the kind's tiles, stored as the layout file's
// "imagebitdepth".
enum class SheetPixels {
    None,
    Grey8,
    Rgb24,
    GreyOrRgb, // 24 bits when the scans have colours, else 8
    Height64,  // height data, ".qdim" tiles instead of images
};

// What a section stores of a sheet of the kind besides its type.
enum class SheetSetting {
    None,
    Layout,    // background and amplifying
    Mix,       // its weight in the layout ("mix")
    Delta,     // the delta settings
    Elevation, // the elevation model ("model")
};

struct SheetKind {
    quint64 bit;
    // The text of layerTypes2QString, the "type" of a layout file's sheet
    // and the results folder of its rendered tiles.
    const char *text;
    // QString2LayerType reads the text back.
    bool readBack;
    SheetRender render;
    SheetPixels pixels;
    // The image cache's debug line when importing the kind from a layout
    // file; nullptr: not imported.
    const char *cacheImport;
    // The image cache's value of a pixel without data; none when hasNoData
    // is false (the pixels start at 0).
    bool hasNoData;
    double noData;
    // Position among the sheets a section stores (ascending); -1: not stored.
    int sectionOrder;
    SheetSetting sectionSetting;
    // The web page offers it.
    bool webPage;
};

// The rows, in the order of the texts layerTypes2QString joins.
const QList<SheetKind> &sheetKindTable();

// The row of a single bit; nullptr for none.
const SheetKind *sheetKind(quint64 bit);

// The bits of the rows for which the test holds, or'ed.
quint64 sheetBits(bool (*test)(const SheetKind &kind));

// Sheets that hold height data (".qdim" tiles) and no images.
quint64 heightSheets();

// The sheets the layout renderer writes for a request, given whether any
// scan has reflectivity and colours.
quint64 renderedSheets(quint64 requested, bool anyReflectivity, bool anyColor);

// Sheets a section stores, in the order it stores them.
QList<const SheetKind *> sectionSheetOrder();

} // namespace qvdefs
