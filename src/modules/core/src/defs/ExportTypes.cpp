/*
 * Keeps one constant row per export format and answers lookups from the rows, by id or by the
 * places that offer a format. buildTable() runs once, on the first call of exportFormatTable();
 * the other two functions search the list that call returns and change nothing in it. Row order
 * and id order differ, and both matter: the table keeps the order of writing, while
 * exportFormatIds() sorts by id.
 */
#include "defs/ExportTypes.h"

#include <algorithm>

namespace qvdefs {

namespace {

// OFFER_LAYOUT_SCENE is left out: the DXF and DWG rows use the set as it is, and the Collada row
// adds the bit itself.
constexpr unsigned kCadAndScene =
    OFFER_SECTION_DEFAULT | OFFER_EXPORT_LIST | OFFER_LAYOUT_PAGE | OFFER_SPACEWARP_PAGE | OFFER_VOLUME_PAGE
    | OFFER_MESH_WRITES | OFFER_SETTINGS;
constexpr unsigned kScene = OFFER_SECTION_DEFAULT | OFFER_EXPORT_LIST | OFFER_LAYOUT_PAGE | OFFER_MESH_WRITES
                            | OFFER_SETTINGS | OFFER_LAYOUT_SCENE;

// The rows are positional initialisers of ExportFormat, so a field inserted in the struct shifts
// the values after it here. Rows with LayoutExport::None carry 0 steps and a null status, so
// layoutStatus may be read only after checking the layout.
QList<ExportFormat> buildTable()
{
    using L = LayoutExport;
    // id, extension, name, key, default, in defaults, statistics name, project attribute, offers, layout job,
    // steps, status
    return {
        {EXPORT_DXF, "dxf", "DXF", "WriteDXF", true, true, nullptr, "dxf", kCadAndScene, L::PerSheet, 2, "Write DXF"},
        {EXPORT_DWG, "dwg", "DWG", "WriteDWG", true, true, nullptr, "dwg", kCadAndScene, L::PerSheet, 1,
         "Write DWG: DWG is written as DXF"},
        {EXPORT_COLLADA, "dae", "Collada", "WriteCollada", true, true, nullptr, "dae", kCadAndScene | OFFER_LAYOUT_SCENE,
         L::PerSheet, 1,
         "Write DAE"},
        {EXPORT_DIRECTX, "x", "DirectX", "WriteXFile", false, true, nullptr, nullptr, kScene, L::PerSheet, 1,
         "Write XFile"},
        // An XML name cannot begin with a digit.
        {EXPORT_3DS, "3ds", "3DS", "Write3DS", false, true, "ds3", "autodesk3ds", kScene, L::PerSheet, 1, "Write 3DS"},
        {EXPORT_STEP, "stp", "Step", "WriteStep", false, false, nullptr, "stp", OFFER_MESH_WRITES | OFFER_MESH_LIST | OFFER_LAYOUT_SCENE, L::PerSheet, 1, "Write Step"},
        {EXPORT_OBJ, "obj", "Wavefront obj", "WriteOBJ", false, true, nullptr, nullptr, OFFER_MESH_WRITES | OFFER_SETTINGS,
         L::None, 0, nullptr},
        {EXPORT_STL, "stl", "STL", "WriteSTL", false, true, nullptr, "stl",
         OFFER_MESH_WRITES | OFFER_MESH_LIST | OFFER_SETTINGS, L::None, 0, nullptr},
        {EXPORT_PLY, "ply", "PLY", "WritePLY", false, true, nullptr, nullptr, OFFER_MESH_WRITES | OFFER_SETTINGS, L::None, 0,
         nullptr},
        {EXPORT_KMZ, "kmz", "KMZ", "WriteKMZ", false, true, nullptr, nullptr, OFFER_SECTION_DEFAULT | OFFER_SETTINGS,
         L::PerSheet, 1, "Write KMZ"},
        // Switched by the configuration only; one call writes every sheet's
        // world files, counted once per sheet in the progress.
        {EXPORT_WORLD, "world", "WORLD", "WriteWorldFiles", false, true, nullptr, nullptr, OFFER_SETTINGS, L::PerSection, 1,
         "Write World"},
        {EXPORT_PDF, "pdf", "PDF", "Section_PDF", false, false, nullptr, "pdf", OFFER_SECTION_DEFAULT, L::None, 0, nullptr},
        {EXPORT_HTML, "html", "Html", nullptr, false, false, nullptr, "html", 0, L::None, 0, nullptr},
        {EXPORT_XYZ, "xyz", "XYZ", "WriteXYZ", true, false, nullptr, "xyz", 0, L::None, 0, nullptr},
        {EXPORT_TXT, "txt", "TXT", nullptr, false, false, nullptr, nullptr, 0, L::None, 0, nullptr},
        {EXPORT_QVP, "qvp", "QVP", nullptr, false, false, nullptr, nullptr, 0, L::None, 0, nullptr},
        {EXPORT_KVO, "kvo", "KVO", nullptr, false, false, nullptr, nullptr, 0, L::None, 0, nullptr},
        {EXPORT_LAS, "las", "LAS", nullptr, false, false, nullptr, nullptr, 0, L::None, 0, nullptr},
        {EXPORT_LAZ, "laz", "LAZ", nullptr, false, false, nullptr, nullptr, 0, L::None, 0, nullptr},
        {EXPORT_E57, "e57", "E57", nullptr, false, false, nullptr, nullptr, 0, L::None, 0, nullptr},
        {EXPORT_RCP, "rcp", "RCP", nullptr, false, false, nullptr, nullptr, 0, L::None, 0, nullptr},
        {EXPORT_ASC, "asc", "ASC", nullptr, false, false, nullptr, nullptr, 0, L::None, 0, nullptr},
        {EXPORT_PTG, "ptg", "PTG", nullptr, false, false, nullptr, nullptr, 0, L::None, 0, nullptr},
        {EXPORT_PTX, "ptx", "PTX", nullptr, false, false, nullptr, nullptr, 0, L::None, 0, nullptr},
    };
}

} // namespace

const QList<ExportFormat> &exportFormatTable()
{
    // Built once, thread-safely, on first use and const afterwards, so references and row pointers
    // into it stay valid while the program runs.
    static const QList<ExportFormat> table = buildTable();
    return table;
}

// Searches by id because the id is not the row index: EXPORT_DWG is 0 but sits in the second row.
// The pointer belongs to the table and must not be deleted.
const ExportFormat *exportFormat(int id)
{
    for (const ExportFormat &row : exportFormatTable()) {
        if (row.id == id) {
            return &row;
        }
    }
    return nullptr;
}

// A row counts if it has at least one of the given bits, so a combined mask gives the union
// without duplicates, and 0 gives an empty list. OFFER_MESH_LIST meets Step (16) before STL (11)
// and returns 11, 16.
QList<int> exportFormatIds(unsigned offer)
{
    QList<int> ids;
    for (const ExportFormat &row : exportFormatTable()) {
        if (row.offers & offer) {
            ids.append(row.id);
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace qvdefs
