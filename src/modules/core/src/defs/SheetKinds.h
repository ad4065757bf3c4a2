#pragma once

#include <QtGlobal>

// Sheet kinds: the bits of a sheet id (a quint64 bit set, in practice one bit
// per sheet). One vocabulary for image caches, layout files, section
// elements and filters. qvdefs::layerTypes2QString() prints their names.
namespace qvdefs {
namespace Sheet {

constexpr quint64 Layout = 0x1;
constexpr quint64 Reflectivity = 0x2;
constexpr quint64 Color = 0x4;
constexpr quint64 Delta = 0x8;
constexpr quint64 Indexed = 0x10;
constexpr quint64 Shading = 0x20;
constexpr quint64 Gray = 0x40;
constexpr quint64 Elevation = 0x100;
constexpr quint64 ElevationMaxFilled = 0x200;
constexpr quint64 ElevationMaxInteger = 0x400;
constexpr quint64 Float = 0x800;
constexpr quint64 FloatReflection = 0x1000;
constexpr quint64 ColorConvolution = 0x2000;
constexpr quint64 Binary = 0x4000;
constexpr quint64 Filter1 = 0x8000;
constexpr quint64 Filter2 = 0x10000;
constexpr quint64 Filter3 = 0x20000;
constexpr quint64 TempInt = 0x40000;
constexpr quint64 Save = 0x80000;
constexpr quint64 PanoReflection = 0x100000;
constexpr quint64 PanoColor = 0x200000;
constexpr quint64 PanoDepth = 0x400000;
constexpr quint64 PanoValid = 0x800000;
constexpr quint64 PanoPoints = 0x1000000;
constexpr quint64 PanoPointsX = 0x2000000;
constexpr quint64 PanoPointsY = 0x4000000;
constexpr quint64 PanoPointsZ = 0x8000000;
constexpr quint64 PanoNormals = 0x10000000;
constexpr quint64 PanoSpherical = 0x20000000;
constexpr quint64 PanoGhdr = 0x40000000;
constexpr quint64 PanoHistEq = 0x80000000ull;
constexpr quint64 PanoSuperPix = 0x100000000ull;

} // namespace Sheet
} // namespace qvdefs
