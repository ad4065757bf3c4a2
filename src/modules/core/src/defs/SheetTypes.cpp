/*
 * Describes each sheet kind by one constant row and derives bit sets and lists from the rows.
 * buildTable() fills the list on the first call of sheetKindTable(), and the other functions scan
 * it, so a changed row changes their results without further edits. sheetBits() is the general
 * filter, which heightSheets() uses; renderedSheets() applies the render rule of each row to a
 * request, and sectionSheetOrder() sorts by a position stored in the row.
 */
#include "defs/SheetTypes.h"

#include <algorithm>
#include <limits>

namespace qvdefs {

namespace {

QList<SheetKind> buildTable()
{
    using R = SheetRender;
    using P = SheetPixels;
    using S = SheetSetting;
    // Far below any height, yet finite.
    const double noHeight = -0.9 * std::numeric_limits<double>::max();
    // The smallest 32-bit integer.
    const double noIntegerHeight = -2147483648.0;
    // bit, text, read back, render, pixels, cache import line, has no-data, no-data, section order, section
    // setting, web page
    return {
        {SHEET_LAYOUT, "layout", true, R::Always, P::GreyOrRgb, "Cache: Import LAYOUT_TYPE_LAYOUT ", false, 0.0, 0,
         S::Layout, true},
        {SHEET_REFLECTIVITY, "reflectivity", true, R::WithReflectivity, P::Grey8, "Cache: Import TCL_REFLECTIVITY ",
         false, 0.0, 1, S::Mix, true},
        {SHEET_COLOR, "color", true, R::WithColor, P::Rgb24, "Cache: Import TCL_COLOR ", false, 0.0, 2, S::Mix, true},
        {SHEET_SHADING, "shading", true, R::Never, P::None, "Cache: Import TCL_COLOR ", false, 0.0, 3, S::Mix, true},
        {SHEET_GRAY, "gray", false, R::Never, P::None, nullptr, false, 0.0, -1, S::None, false},
        {SHEET_ELEVATION, "elevation", true, R::WhenAsked, P::Height64, "Cache: Import TCL_ELEVMAX ", true, noHeight, 6,
         S::Elevation, false},
        {SHEET_ELEVATIONMAXFILLED, "elevationmaxfilled", false, R::Never, P::Height64, nullptr, false, 0.0, -1, S::None,
         false},
        {SHEET_ELEVATIONMAXINTEGER, "elevationmaxinteger", false, R::Never, P::Height64, nullptr, true,
         noIntegerHeight, -1, S::None, false},
        {SHEET_DELTA, "delta", true, R::Never, P::None, "Cache: Import TCL_DELTA ", false, 0.0, 5, S::Delta, true},
        {SHEET_INDEXED, "indexed", true, R::Never, P::None, "Cache: Import TCL_INDEXED ", false, 0.0, 4, S::Mix, true},
        {SHEET_FLOAT, "float", false, R::Never, P::None, nullptr, false, 0.0, -1, S::None, false},
        {SHEET_FLOATREFLECTION, "floatreflection", false, R::Never, P::None, nullptr, false, 0.0, -1, S::None, false},
        {SHEET_COLORCONVOLUTION, "colorconvolution", false, R::Never, P::None, nullptr, false, 0.0, -1, S::None, false},
        {SHEET_BINARY, "binary", false, R::Never, P::None, nullptr, false, 0.0, -1, S::None, false},
        {SHEET_FILTER1, "filter1", false, R::Never, P::None, nullptr, false, 0.0, -1, S::None, false},
        {SHEET_FILTER2, "filter2", false, R::Never, P::None, nullptr, false, 0.0, -1, S::None, false},
        {SHEET_FILTER3, "filter3", false, R::Never, P::None, nullptr, false, 0.0, -1, S::None, false},
        {SHEET_TEMPINT, "tempint", false, R::Never, P::None, nullptr, false, 0.0, -1, S::None, false},
        {SHEET_PANOREFLECTION, "panoreflection", false, R::Never, P::None, nullptr, false, 0.0, -1, S::None, false},
        {SHEET_PANOCOLOR, "panocolor", false, R::Never, P::None, nullptr, false, 0.0, -1, S::None, false},
        {SHEET_PANODEPTH, "panodepth", false, R::Never, P::None, nullptr, false, 0.0, -1, S::None, false},
        {SHEET_PANOVALID, "panovalid", false, R::Never, P::None, nullptr, false, 0.0, -1, S::None, false},
        {SHEET_PANOPOINTS, "panopoints", false, R::Never, P::None, nullptr, false, 0.0, -1, S::None, false},
        {SHEET_PANOPOINTSX, "panopointsx", false, R::Never, P::None, nullptr, false, 0.0, -1, S::None, false},
        {SHEET_PANOPOINTSY, "panopointsy", false, R::Never, P::None, nullptr, false, 0.0, -1, S::None, false},
        {SHEET_PANOPOINTSZ, "panopointsz", false, R::Never, P::None, nullptr, false, 0.0, -1, S::None, false},
        {SHEET_PANONORMALS, "panonormals", false, R::Never, P::None, nullptr, false, 0.0, -1, S::None, false},
        {SHEET_PANOSPHERICAL, "panospherical", false, R::Never, P::None, nullptr, false, 0.0, -1, S::None, false},
        {SHEET_PANOGHDR, "panoghdr", false, R::Never, P::None, nullptr, false, 0.0, -1, S::None, false},
        {SHEET_PANOSUPERPIX, "panosuperpix", false, R::Never, P::None, nullptr, false, 0.0, -1, S::None, false},
        {SHEET_PANOHISTEQ, "panohisteq", false, R::Never, P::None, nullptr, false, 0.0, -1, S::None, false},
        {SHEET_SAVE, "save", false, R::Never, P::None, nullptr, false, 0.0, -1, S::None, false},
    };
}

} // namespace

const QList<SheetKind> &sheetKindTable()
{
    // Later calls return this same list, which sheetKind() and sectionSheetOrder() rely on when
    // they hand out pointers to its rows.
    static const QList<SheetKind> table = buildTable();
    return table;
}

// Compares the whole value, so a set of several bits, 0 or a bit without a row gives nullptr;
// callers have to check before using the row.
const SheetKind *sheetKind(quint64 bit)
{
    for (const SheetKind &row : sheetKindTable()) {
        if (row.bit == bit) {
            return &row;
        }
    }
    return nullptr;
}

// The test is a plain function pointer, so a lambda passed here cannot capture anything. If no row
// passes, the result is 0.
quint64 sheetBits(bool (*test)(const SheetKind &kind))
{
    quint64 bits = 0;
    for (const SheetKind &row : sheetKindTable()) {
        if (test(row)) {
            bits |= row.bit;
        }
    }
    return bits;
}

// With these rows the result is 0x700: elevation (0x100), elevationmaxfilled (0x200) and
// elevationmaxinteger (0x400).
quint64 heightSheets()
{
    return sheetBits([](const SheetKind &k) { return k.pixels == SheetPixels::Height64; });
}

// The result can hold both less and more than the request: 0x126 with reflectivity but no colours
// gives 0x103. Layout (0x1) is added unasked, reflectivity (0x2) and elevation (0x100) stay, color
// (0x4) is dropped for want of colours, and shading (0x20) because its row says Never.
quint64 renderedSheets(quint64 requested, bool anyReflectivity, bool anyColor)
{
    quint64 sheets = 0;
    for (const SheetKind &row : sheetKindTable()) {
        switch (row.render) {
        case SheetRender::Never:
            break;
        case SheetRender::Always:
            sheets |= row.bit;
            break;
        case SheetRender::WithReflectivity:
            sheets |= anyReflectivity ? requested & row.bit : 0;
            break;
        case SheetRender::WithColor:
            sheets |= anyColor ? requested & row.bit : 0;
            break;
        case SheetRender::WhenAsked:
            sheets |= requested & row.bit;
            break;
        }
    }
    return sheets;
}

QList<const SheetKind *> sectionSheetOrder()
{
    QList<const SheetKind *> rows;
    for (const SheetKind &row : sheetKindTable()) {
        // Position 0 is the layout sheet, so the test has to include it.
        if (row.sectionOrder >= 0) {
            rows.append(&row);
        }
    }
    // std::sort does not keep the order of equal elements, so the positions have to be distinct.
    // The rows use 0 to 6, which gives layout, reflectivity, color, shading, indexed, delta,
    // elevation.
    std::sort(rows.begin(), rows.end(),
              [](const SheetKind *a, const SheetKind *b) { return a->sectionOrder < b->sectionOrder; });
    return rows;
}

} // namespace qvdefs
