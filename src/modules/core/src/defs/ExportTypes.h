#pragma once

// Export-format codes: the index of a format in qvdefs::FileFormatExtensions
// and FileFormatNames, the code of a section's export switches and the
// format argument of the export functions.
namespace qvdefs {

enum EXPORTTYPES : int {
    EXPORT_DWG = 0,
    EXPORT_DXF = 1,
    EXPORT_COLLADA = 2, // ".dae"
    EXPORT_KMZ = 3,
    EXPORT_WORLD = 4,
    EXPORT_XYZ = 5,
    EXPORT_HTML = 6,
    EXPORT_PDF = 7,
    EXPORT_OBJ = 10,
    EXPORT_STL = 11,
    EXPORT_PLY = 12,
    EXPORT_DIRECTX = 13, // ".x"
    EXPORT_TXT = 14,
    EXPORT_3DS = 15,
    EXPORT_STEP = 16, // ".stp"
};

} // namespace qvdefs
