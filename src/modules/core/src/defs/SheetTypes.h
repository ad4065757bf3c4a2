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

} // namespace qvdefs
