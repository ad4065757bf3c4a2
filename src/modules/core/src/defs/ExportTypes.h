#pragma once

#include <QList>
#include <QStringList>

// Export formats: one row per format in qvdefs::exportFormatTable(). A
// format's id is its index in qvdefs::FileFormatExtensions and
// FileFormatNames, the code of an element's export switches and the format
// argument of the export functions. Adding a format means adding its id
// here and its row in ExportTypes.cpp; every list of formats (pages,
// settings, configuration defaults, element defaults, statistics, the
// layout job's writers) is read from the rows.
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
    EXPORT_QVP = 8,
    EXPORT_KVO = 9,
    EXPORT_OBJ = 10,
    EXPORT_STL = 11,
    EXPORT_PLY = 12,
    EXPORT_DIRECTX = 13, // ".x"
    EXPORT_TXT = 14,
    EXPORT_3DS = 15,
    EXPORT_STEP = 16, // ".stp"
    EXPORT_LAS = 17,
    EXPORT_LAZ = 18,
    EXPORT_E57 = 19,
    EXPORT_RCP = 20,
    EXPORT_ASC = 21,
    EXPORT_PTG = 22,
    EXPORT_PTX = 23,
};

// Where a format is offered or switched on: bits of ExportFormat::offers.
enum ExportOffer : unsigned {
    // A new section (layout, section, cylindrical or poly section) switches
    // it on from its configuration key.
    OFFER_SECTION_DEFAULT = 0x1,
    // The rows every export list shows before a page adds its own.
    OFFER_EXPORT_LIST = 0x2,
    // The layout and section page's export list.
    OFFER_LAYOUT_PAGE = 0x4,
    // The space-warp page's export list.
    OFFER_SPACEWARP_PAGE = 0x8,
    // The volume page's export list.
    OFFER_VOLUME_PAGE = 0x10,
    // What the mesh page's ticks write.
    OFFER_MESH_WRITES = 0x20,
    // The rows the mesh page adds to the export list.
    OFFER_MESH_LIST = 0x40,
    // The general settings' list of the formats written with a job.
    OFFER_SETTINGS = 0x80,
    // A layout job writes it as a textured 3D scene of the sheet, named
    // after the layout and the sheet with the format's extension.
    OFFER_LAYOUT_SCENE = 0x100,
};

// How a layout job writes a format for a section.
enum class LayoutExport {
    None,       // not written by a layout job
    PerSheet,   // one writer call per sheet, when the section's switch is on
    PerSection, // one writer call for the section, when the configuration key is on
};

struct ExportFormat {
    EXPORTTYPES id;
    const char *extension;      // FileFormatExtensions, without the dot
    const char *name;           // FileFormatNames, shown in the export lists
    const char *configKey;      // configuration switch ("WriteDXF"), nullptr for none
    bool configDefault;         // its value when the key is not set
    bool inConfigDefaults;      // the key is one of the configuration defaults
    const char *statisticsName; // name in the statistics records; nullptr: the extension
    // Attribute of the switch in a project's "Export" node; nullptr: the
    // switch is not stored.
    const char *projectAttribute;
    unsigned offers;            // ExportOffer bits
    LayoutExport layout;
    // Progress steps per sheet the layout job counts for it (DXF writes a
    // relative and an absolute drawing).
    int layoutSteps;
    // The layout job's status line while writing it (translated in the
    // "JobProcessHelper" context).
    const char *layoutStatus;
};

// The rows, in the order of the configuration defaults and of a layout
// job's writes.
const QList<ExportFormat> &exportFormatTable();

// The row of the id; nullptr when no format has it.
const ExportFormat *exportFormat(int id);

// The ids of the rows that carry the offer bit, in ascending id order.
QList<int> exportFormatIds(unsigned offer);

} // namespace qvdefs
