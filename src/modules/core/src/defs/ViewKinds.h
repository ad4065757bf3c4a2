#pragma once

// View kinds: one bit each, so that tools and items can test a view against a
// set of kinds ("this tool works in standard, layout and panorama views").
namespace qvdefs {

constexpr int VIEW_NONE = 0;
constexpr int VIEW_STANDARD = 0x1;
constexpr int VIEW_LAYOUT = 0x2;
constexpr int VIEW_3DVIEW = 0x4;
constexpr int VIEW_3DPANO = 0x8;
constexpr int VIEW_2DPANO = 0x10;
constexpr int VIEW_CYLINDRICALSECTION = 0x20;
constexpr int VIEW_POLYSECTION = 0x40;
constexpr int VIEW_CURVESECTION = 0x80;
constexpr int VIEW_REG_SPLIT = 0x100;
constexpr int VIEW_REG_C2C = 0x400;
constexpr int VIEW_JOBEDIT = 0x800;
constexpr int VIEW_JOBLIST = 0x1000;
constexpr int VIEW_ADVIMPORTER = 0x2000;
constexpr int VIEW_HISTORY = 0x4000;
constexpr int VIEW_TRANSFORM = 0x8000;
constexpr int VIEW_ADVERTISEMENT = 0x10000;
constexpr int VIEW_VESK_IMPORT = 0x20000;
constexpr int VIEW_VESK_GEODETIC = 0x40000;
constexpr int VIEW_VESK_GEOREF = 0x80000;
constexpr int VIEW_VESK_2CAD = 0x100000;

// The 2D sheet views every plain sketch tool works in.
constexpr int VIEW_SHEETS = VIEW_STANDARD | VIEW_LAYOUT;
// The three unrolled-section views.
constexpr int VIEW_SPACEWARPS = VIEW_CYLINDRICALSECTION | VIEW_POLYSECTION | VIEW_CURVESECTION;
// Every view kind a tool can meet (the select tool).
constexpr int VIEW_ALL = 0xFFFFFF;

} // namespace qvdefs
