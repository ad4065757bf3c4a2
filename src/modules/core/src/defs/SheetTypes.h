#pragma once

#include <QtGlobal>

// Sheet (image layer) kinds: one bit each of the 64-bit sets that elements,
// layout files and the image caches carry. Their texts are those of
// qvdefs::layerTypes2QString / QString2LayerType.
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

} // namespace qvdefs
