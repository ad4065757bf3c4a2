/*
 * Ties each tool mode to the class that serves it, by way of one constant table. A row holds the
 * mode, the class name as text, a pointer to a function that makes the tool, a mask of view kinds
 * and a flag. The makers are instances of one small template, so a new tool needs its header
 * included here and one more row, with no switch to extend. Code that reads the table finds the
 * row for a mode and calls its maker with the controller; no tool exists until then.
 */
#include "controller/ToolFactory.h"

#include "controller/MVCController2d.h"
#include "defs/ViewKinds.h"

#include "strategies/AlignStrategy.h"
#include "strategies/AngleStrategy.h"
#include "strategies/AreaStrategy.h"
#include "strategies/AutoVectorizerStrategy.h"
#include "strategies/BaseSectionStrategy.h"
#include "strategies/CloudExportStrategy.h"
#include "strategies/ContourStrategy.h"
#include "strategies/CorrespondenceStrategy.h"
#include "strategies/DistStrategy.h"
#include "strategies/FeatureStrategies.h"
#include "strategies/HPStrategy.h"
#include "strategies/IntersectLinesStrategy.h"
#include "strategies/MergerStrategy.h"
#include "strategies/MeshStrategy.h"
#include "strategies/PhotoMatchStrategy.h"
#include "strategies/PlaneStrategy.h"
#include "strategies/ProfileLinesStrategy.h"
#include "strategies/ScanStrategy.h"
#include "strategies/SelectStrategy.h"
#include "strategies/SpaceWarpStrategy.h"
#include "strategies/TextStrategy.h"
#include "strategies/VectorEditStrategies.h"
#include "strategies/VectorizerStrategies.h"
#include "strategies/VolumeStrategy.h"
#include "strategies/WebStrategy.h"

namespace {

// Turns a constructor into a plain function, because C++ gives no way to take a constructor's
// address. Each instance has the same signature, so newTool<DistStrategy> and
// newTool<AreaStrategy> fit the same column of the table although they build different classes.
// Tool must derive from Strategy and accept an MVCController2d pointer, and its full definition
// must be visible here; otherwise the row that names it does not compile.
template <class Tool>
Strategy *newTool(MVCController2d *controller)
{
    // Each call makes a new object and nothing here keeps the pointer, so the caller has to see to
    // its lifetime. Two calls for one mode give two independent tools.
    return new Tool(controller);
}

} // namespace

// The mode is what tells rows apart, not the class name: the cylindrical, polygonal and curve
// section modes are three rows that share SpaceWarpStrategy. View kinds are joined with a bitwise
// or, so TYPE_MERGER covers both VIEW_SHEETS and VIEW_SPACEWARPS. The name is a plain string that
// the compiler does not check against the maker beside it, so both must be changed together when a
// class is renamed.
const QList<ToolModeRow> &toolModeRows()
{
    // One row per mode: the tool class's name and its maker side by side.
    static const QList<ToolModeRow> modes = {
        {qvdefs::TYPE_DIST, "DistStrategy", newTool<DistStrategy>, qvdefs::VIEW_SHEETS | qvdefs::VIEW_2DPANO | qvdefs::VIEW_POLYSECTION, true},
        {qvdefs::TYPE_AREA, "AreaStrategy", newTool<AreaStrategy>, qvdefs::VIEW_SHEETS | qvdefs::VIEW_POLYSECTION, true},
        {qvdefs::TYPE_TEXT, "TextStrategy", newTool<TextStrategy>, qvdefs::VIEW_SHEETS, false},
        {qvdefs::TYPE_SECTION, "BaseSectionStrategy", newTool<BaseSectionStrategy>, qvdefs::VIEW_SHEETS, true},
        {qvdefs::TYPE_ANGLE, "AngleStrategy", newTool<AngleStrategy>, qvdefs::VIEW_SHEETS, true},
        {qvdefs::TYPE_VOLUME, "VolumeStrategy", newTool<VolumeStrategy>, qvdefs::VIEW_SHEETS, true},
        {qvdefs::TYPE_MESH, "MeshStrategy", newTool<MeshStrategy>, qvdefs::VIEW_SHEETS, true},
        {qvdefs::TYPE_HEIGHTPOINT, "HPStrategy", newTool<HPStrategy>, qvdefs::VIEW_SHEETS | qvdefs::VIEW_2DPANO, true},
        {qvdefs::TYPE_SELECT, "SelectStrategy", newTool<SelectStrategy>, qvdefs::VIEW_ALL, false},
        {qvdefs::TYPE_MERGER, "MergerStrategy", newTool<MergerStrategy>, qvdefs::VIEW_SHEETS | qvdefs::VIEW_SPACEWARPS, true},
        {qvdefs::TYPE_WEB, "WebStrategy", newTool<WebStrategy>, qvdefs::VIEW_SHEETS, false},
        {qvdefs::TYPE_TRANSFORM, "AlignStrategy", newTool<AlignStrategy>, qvdefs::VIEW_SHEETS, false},
        {qvdefs::TYPE_CYLINDRICALSECTION, "SpaceWarpStrategy", newTool<SpaceWarpStrategy>, qvdefs::VIEW_SHEETS, true},
        {qvdefs::TYPE_POLYSECTION, "SpaceWarpStrategy", newTool<SpaceWarpStrategy>, qvdefs::VIEW_SHEETS, true},
        {qvdefs::TYPE_CURVESECTION, "SpaceWarpStrategy", newTool<SpaceWarpStrategy>, qvdefs::VIEW_SHEETS, true},
        {qvdefs::TYPE_CLOUDEXPORT, "CloudExportStrategy", newTool<CloudExportStrategy>, qvdefs::VIEW_SHEETS | qvdefs::VIEW_2DPANO, true},
        {qvdefs::TYPE_PHOTOMATCH, "PhotoMatchStrategy", newTool<PhotoMatchStrategy>, qvdefs::VIEW_SHEETS, false},
        {qvdefs::TYPE_CONTOUR, "ContourStrategy", newTool<ContourStrategy>, qvdefs::VIEW_SHEETS, false},
        {qvdefs::TYPE_SCAN, "ScanStrategy", newTool<ScanStrategy>, qvdefs::VIEW_SHEETS | qvdefs::VIEW_2DPANO, false},
        {qvdefs::TYPE_SPHERE, "SphereStrategy", newTool<SphereStrategy>, qvdefs::VIEW_SHEETS | qvdefs::VIEW_2DPANO, false},
        {qvdefs::TYPE_TARGET, "TargetStrategy", newTool<TargetStrategy>, qvdefs::VIEW_2DPANO, false},
        {qvdefs::TYPE_POINT, "PointStrategy", newTool<PointStrategy>, qvdefs::VIEW_2DPANO, false},
        {qvdefs::TYPE_PLANE, "PlaneStrategy", newTool<PlaneStrategy>, qvdefs::VIEW_2DPANO, false},
        {qvdefs::TYPE_CORRESPONDENCE, "CorrespondenceStrategy", newTool<CorrespondenceStrategy>, qvdefs::VIEW_2DPANO, false},
        {qvdefs::TYPE_AUTOVECTORIZER, "AutoVectorizerStrategy", newTool<AutoVectorizerStrategy>, qvdefs::VIEW_SHEETS | qvdefs::VIEW_POLYSECTION, false},
        {qvdefs::TYPE_VECPOINT, "VectorizerPointStrategy", newTool<VectorizerPointStrategy>, qvdefs::VIEW_SHEETS | qvdefs::VIEW_POLYSECTION, false},
        {qvdefs::TYPE_VECLINE, "VectorizerLineStrategy", newTool<VectorizerLineStrategy>, qvdefs::VIEW_SHEETS | qvdefs::VIEW_POLYSECTION, true},
        {qvdefs::TYPE_VECCURVE, "VectorizerCurveStrategy", newTool<VectorizerCurveStrategy>, qvdefs::VIEW_SHEETS | qvdefs::VIEW_POLYSECTION, true},
        {qvdefs::TYPE_VECINSERTPOINT, "InsertPointStrategy", newTool<InsertPointStrategy>, qvdefs::VIEW_SHEETS | qvdefs::VIEW_POLYSECTION, false},
        {qvdefs::TYPE_MERGELINES, "MergeLinesStrategy", newTool<MergeLinesStrategy>, qvdefs::VIEW_SHEETS | qvdefs::VIEW_POLYSECTION, false},
        {qvdefs::TYPE_INTERSECTLINES, "IntersectLinesStrategy", newTool<IntersectLinesStrategy>, qvdefs::VIEW_SHEETS | qvdefs::VIEW_POLYSECTION, false},
        {qvdefs::TYPE_FORCEANGLE, "ForceAngleStrategy", newTool<ForceAngleStrategy>, qvdefs::VIEW_SHEETS | qvdefs::VIEW_POLYSECTION, false},
        {qvdefs::TYPE_PROFILELINES, "ProfileLinesStrategy", newTool<ProfileLinesStrategy>, qvdefs::VIEW_SHEETS, false},
    };
    // The list is built on the first call and lives until the program ends, so callers may hold on
    // to the reference. It is const because every caller shares the same rows.
    return modes;
}
