/*
 * Maps element type codes and text keys to rows of one constant table, each with the names,
 * factory function and other data of a type. Lookup by code is plain indexing, which works only
 * because the rows stand in code order without gaps; two compile-time checks enforce this. Lookup
 * by key scans the comma-separated key lists row by row and gives back a code, which can then be
 * passed to find. The table is never changed at run time, so both lookups can run from several
 * threads without a lock.
 */
#include "elements/ElementTypeTable.h"

#include "defs/ElementTypes.h"
#include "elements/Element.h"
#include "elements/Element3DView.h"
#include "elements/ElementScan.h"
#include "elements/ElementCorrespondence.h"
#include "elements/ElementFeatureFind.h"
#include "elements/ElementGeodeticPoint.h"
#include "elements/ElementGHMAbsolute6.h"
#include "elements/ElementGHMAbsoluteCameraByLineCorrespondence.h"
#include "elements/ElementGHMCorresRelative12.h"
#include "elements/ElementGHMHelmert.h"
#include "elements/ElementGHMHelmert7.h"
#include "elements/ElementGHMHelmertPlane.h"
#include "elements/ElementGHMHelmertRef.h"
#include "elements/ElementGHMInclinometer.h"
#include "elements/ElementGHMPlaneH.h"
#include "elements/ElementGHMPlaneHPseudo.h"
#include "elements/ElementGHMPlanePatchlet.h"
#include "elements/ElementGHMPlanePointGlobal.h"
#include "elements/ElementGHMPlanePointLocal.h"
#include "elements/ElementGHMPoint.h"
#include "elements/ElementGHMRelative12.h"
#include "elements/ElementGHMSphere.h"
#include "elements/ElementPlaneFeature.h"
#include "elements/ElementPointFeature.h"
#include "elements/ElementSearchCorres.h"
#include "elements/ElementSphereFeature.h"
#include "elements/ElementTargetFeature.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementBrush.h"
#include "elements/ElementColorize.h"
#include "elements/ElementConvert.h"
#include "elements/ElementGrid.h"
#include "elements/ElementLinePointFind.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementRoot.h"
#include "elements/ElementSelect.h"
#include "elements/ElementTicket.h"
#include "elements/ElementTile.h"
#include "elements/ElementTransform.h"
#include "elements/annotation/ElementAngle.h"
#include "elements/annotation/ElementArea.h"
#include "elements/annotation/ElementDist.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "elements/annotation/ElementText.h"
#include "elements/product/ElementCloudExport.h"
#include "elements/product/ElementMerger.h"
#include "elements/product/ElementMesh.h"
#include "elements/product/ElementPhotoMatch.h"
#include "elements/product/ElementVolume.h"
#include "elements/product/ElementWeb.h"
#include "elements/spacewarp/ElementCurveSection.h"
#include "elements/spacewarp/ElementCylindricalSection.h"
#include "elements/spacewarp/ElementPolySection.h"
#include "elements/vector/ElementAutoVectorizer.h"
#include "elements/vector/ElementContourVectorizer.h"
#include "elements/vector/ElementForceAngle.h"
#include "elements/vector/ElementIntersectLines.h"
#include "elements/vector/ElementMergeLines.h"
#include "elements/vector/ElementProfileLines.h"
#include "elements/vector/ElementVecCurve.h"
#include "elements/vector/ElementVecInsertPoint.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"

#include <QStringList>

#include <iterator>

namespace {

// Gives every class the same function signature, so that a row can store &make<T> as a plain
// function pointer and the table can stay constexpr. T needs a default constructor, a public and
// unambiguous conversion to Element, and its complete definition here, which is why a new row with
// a factory also needs the header of its class included above.
template <class T>
std::shared_ptr<Element> make()
{
    // Each call makes a new object. The conversion to shared_ptr<Element> keeps the ownership data
    // created for T, so the complete T is destroyed when the last pointer goes.
    return std::make_shared<T>();
}

// Codes FIRST_CODE..LAST_CODE in order, one row each.
constexpr ElementTypeInfo kTable[] = {
    {qvdefs::TYPE_ABSTRACT, "Abstract", "Abstract", &make<Element>, "", "", nullptr, "Element"},
    {qvdefs::TYPE_ROOT, "Root", "Root", &make<ElementRoot>, "", "", nullptr, "ElementRoot"},
    {qvdefs::TYPE_SHEET, "Sheet", "Sheet", nullptr, "", "", nullptr, nullptr},
    {qvdefs::TYPE_GRID, "Grid", "Grid", &make<ElementGrid>, "", "", nullptr, "ElementGrid"},
    {qvdefs::TYPE_TILE, "Tile", "Tile", &make<ElementTile>, "", "", nullptr, "ElementTile"},
    {qvdefs::TYPE_DIST, "Dist", "Distance", &make<ElementDist>, "dist", "Normal/Distance.svg", "Dist", "ElementDist"},
    {qvdefs::TYPE_AREA, "Area", "Area", &make<ElementArea>, "area", "Normal/Area.svg", "Area", "ElementArea"},
    {qvdefs::TYPE_TEXT, "Text", "Text", &make<ElementText>, "text", "Normal/Text.svg", "Text", "ElementText"},
    {qvdefs::TYPE_SECTION, "Section", "Layout & Section", &make<ElementBaseSection>, "layout,section",
     "Normal/Section.svg", "Section", "ElementBaseSection"},
    {qvdefs::TYPE_ANGLE, "Angle", "Angle", &make<ElementAngle>, "angle", "Normal/Angle.svg", "Angle", "ElementAngle"},
    {qvdefs::TYPE_ICON, "Icon", "Icon", nullptr, "", "", nullptr, nullptr},
    {qvdefs::TYPE_MARKER, "Marker", "Marker", nullptr, "", "", nullptr, nullptr},
    {qvdefs::TYPE_VOLUME, "Volume", "Volume", &make<ElementVolume>, "volume", "Normal/Volume.svg", "Volume",
     "ElementVolume"},
    {qvdefs::TYPE_MESH, "Mesh", "Mesh", &make<ElementMesh>, "mesh", "Normal/Mesh.svg", "Mesh", "ElementMesh"},
    {qvdefs::TYPE_BRUSH, "Brush", "Brush", &make<ElementBrush>, "", "", nullptr, "ElementBrush"},
    {qvdefs::TYPE_HEIGHTPOINT, "HeightPoint", "HeightPoint", &make<ElementHeightPoint>, "point", "Normal/3DPoints.svg",
     "HeightPoint", "ElementHeightPoint"},
    {qvdefs::TYPE_QUALITY, "Quality", "Quality", nullptr, "", "", nullptr, nullptr},
    {qvdefs::TYPE_MOVE, "Move", "Move", nullptr, "", "", nullptr, nullptr},
    {qvdefs::TYPE_SELECT, "Select", "Select", &make<ElementSelect>, "", "Normal/Select.svg", nullptr, "ElementSelect"},
    {qvdefs::TYPE_MERGER, "Merger", "Merger", &make<ElementMerger>, "merger", "Normal/Merger.svg", "Merger",
     "ElementMerger"},
    {qvdefs::TYPE_WEB, "Web export", "Web export", &make<ElementWeb>, "webexport", "Normal/WebExport.svg", "Web export",
     "ElementWeb"},
    {qvdefs::TYPE_TRANSFORM, "Transform", "Transform", &make<ElementTransform>, "align,transform",
     "Normal/Transform.svg", nullptr, "ElementTransform"},
    {qvdefs::TYPE_CONVERT, nullptr, nullptr, &make<ElementConvert>, "", "", nullptr, "ElementConvert"},
    // Unused code: its empty row keeps the table indexed by code.
    {1023, nullptr, nullptr, nullptr, "", "", nullptr, nullptr},
    {qvdefs::TYPE_CYLINDRICALSECTION, "CylindricalSection", "Cylindrical Section", &make<ElementCylindricalSection>,
     "cylindricalsection", "Normal/UnfoldEllipse.svg", "CylindricalSection", "ElementCylindricalSection"},
    {qvdefs::TYPE_POLYSECTION, "PolySection", "Polygonal Section", &make<ElementPolySection>, "polysection",
     "Normal/UnfoldPolygon.svg", "PolySection", "ElementPolySection"},
    {qvdefs::TYPE_CURVESECTION, "CurveSection", "Curved Section", &make<ElementCurveSection>, "curvesection",
     "Normal/UnfoldCurve.svg", "CurveSection", "ElementCurveSection"},
    {qvdefs::TYPE_REGISTRATION, "Registration", "Registration", &make<ElementRegistration>, "",
     "Normal/RegistrationEditor.svg", nullptr, "ElementRegistration"},
    {qvdefs::TYPE_CLOUDEXPORT, "CloudExport", "Cloud Export", &make<ElementCloudExport>, "cloudexport",
     "Normal/PointCloudExport.svg", "CloudExport", "ElementCloudExport"},
    {qvdefs::TYPE_PHOTOMATCH, "PhotoMatch", "PhotoMatch", &make<ElementPhotoMatch>, "photomatch",
     "Normal/Photomatch.svg", "PhotoMatch", "ElementPhotoMatch"},
    {qvdefs::TYPE_CONTOUR, "Contour", "Contour", &make<ElementContourVectorizer>, "contour", "Normal/VecProfile.svg",
     "Contour", "ElementContourVectorizer"},
    {qvdefs::TYPE_SCAN, "Scan", "Scan position", &make<ElementScan>, "", "Normal/Panorama.svg", nullptr, "ElementScan"},
    {qvdefs::TYPE_SPHERE, "Sphere", "Sphere", &make<ElementSphereFeature>,
     "sphere", "Normal/Sphere.svg", nullptr, "ElementSphereFeature"},
    {qvdefs::TYPE_TARGET, "Target", "Target", &make<ElementTargetFeature>,
     "target", "Normal/Target.svg", nullptr, "ElementTargetFeature"},
    {qvdefs::TYPE_POINT, "Point", "Point", &make<ElementPointFeature>,
     "", "Normal/Correspondence.svg", nullptr, "ElementPointFeature"},
    {qvdefs::TYPE_PLANE, "Plane", "Plane", &make<ElementPlaneFeature>, "", "", nullptr, "ElementPlaneFeature"},
    {qvdefs::TYPE_FEATUREFIND, "FeatureFind", "FeatureFind", &make<ElementFeatureFind>,
     "", "", nullptr, "ElementFeatureFind"},
    {qvdefs::TYPE_GEODETIC, "Geodetic", "Geodetic", &make<ElementGeodeticPoint>,
     "", "", nullptr, "ElementGeodeticPoint"},
    {qvdefs::TYPE_CORRESPONDENCE, "Correspondence", "Correspondence", &make<ElementCorrespondence>,
     "", "Normal/Correspondence.svg", nullptr,
     "ElementCorrespondence"},
    // Unused code: its empty row keeps the table indexed by code.
    {1039, nullptr, nullptr, nullptr, "", "", nullptr, nullptr},
    {qvdefs::TYPE_AUTOVECTORIZER, "AutoVectorizer", "AutoVectorizer", &make<ElementAutoVectorizer>, "",
     "Normal/AutoVectorizer.svg", "VectorizerGroup", "ElementAutoVectorizer"},
    {qvdefs::TYPE_VECTORIZERGROUP, "VectorizerGroup", "VectorizerGroup", &make<ElementVectorizerGroup>,
     "vectorizergroup", "Normal/AutoVectorizer.svg", "VectorizerGroup", "ElementVectorizerGroup"},
    {qvdefs::TYPE_VECPOINT, "Vectorizer point", "Vectorizer point", &make<ElementVecPoint>, "", "Normal/VecInsert.svg",
     nullptr, "ElementVecPoint"},
    {qvdefs::TYPE_VECLINE, "Vectorizer line", "Vectorizer line", &make<ElementVecLine>, "", "Normal/VecLine.svg",
     "VectorizerGroup", "ElementVecLine"},
    {qvdefs::TYPE_VECCURVE, "Vectorizer Curve", "Vectorizer Curve", &make<ElementVecCurve>, "", "Normal/VecCurve.svg",
     "VectorizerGroup", "ElementVecCurve"},
    {qvdefs::TYPE_VECINSERTPOINT, "Vectorizer - InsertPoint element", "Vectorizer - InsertPoint element",
     &make<ElementVecInsertPoint>, "", "Normal/VecInsert.svg", nullptr, "ElementVecInsertPoint"},
    {qvdefs::TYPE_MERGELINES, "Vectorizer - MergeLines element", "Vectorizer - MergeLines element",
     &make<ElementMergeLines>, "", "Normal/VecConnect.svg", nullptr, "ElementMergeLines"},
    {qvdefs::TYPE_INTERSECTLINES, "Vectorizer - IntersectLines element", "Vectorizer - IntersectLines element",
     &make<ElementIntersectLines>, "", "Normal/VecIntersect.svg", nullptr, "ElementIntersectLines"},
    {qvdefs::TYPE_FORCEANGLE, "Vectorizer - ForceAngle element", "Vectorizer - ForceAngle element",
     &make<ElementForceAngle>, "", "Normal/VecAngle.svg", nullptr, "ElementForceAngle"},
    {qvdefs::TYPE_PROFILELINES, "Profiler", "Profiler", &make<ElementProfileLines>, "", "Normal/VecProfile.svg",
     nullptr, "ElementProfileLines"},
    {qvdefs::TYPE_LINEPOINTFIND, nullptr, nullptr, &make<ElementLinePointFind>, "", "", nullptr,
     "ElementLinePointFind"},
    {qvdefs::TYPE_TICKET, "Remove", "Remove", &make<ElementTicket>, "ticket", "", nullptr, "ElementTicket"},
    {qvdefs::TYPE_3DVIEW, "3DView", "3DView", &make<Element3DView>, "", "Normal/3DView.svg", nullptr, "Element3DView"},
    {qvdefs::TYPE_COLORIZE, "Colorize", "Colorize", &make<ElementColorize>, "", "", nullptr, "ElementColorize"},
    {qvdefs::TYPE_SEARCHCORRES, "SearchCorresp", "SearchCorresp", &make<ElementSearchCorres>,
     "", "", nullptr, "ElementSearchCorres"},
    {qvdefs::TYPE_GHM_POINT, "GHM_Point", "GHM_Point", &make<ElementGHMPoint>, "", "", nullptr, "ElementGHMPoint"},
    {qvdefs::TYPE_GHM_HELMERT, "GHM_Helmert", "GHM_Helmert", &make<ElementGHMHelmert>,
     "", "", nullptr, "ElementGHMHelmert"},
    // TYPE_GHM_HELMERTPLANE has an internal name but no display name.
    {qvdefs::TYPE_GHM_HELMERTPLANE, "GHM_HelmertPlane", nullptr, &make<ElementGHMHelmertPlane>,
     "", "", nullptr, "ElementGHMHelmertPlane"},
    {qvdefs::TYPE_GHM_HELMERTREF, "GHM_HelmertRef", "GHM_HelmertRef", &make<ElementGHMHelmertRef>,
     "", "", nullptr, "ElementGHMHelmertRef"},
    {qvdefs::TYPE_GHM_HELMERT7, "GHM_HelmertScale", "GHM_HelmertScale", &make<ElementGHMHelmert7>,
     "", "", nullptr, "ElementGHMHelmert7"},
    {qvdefs::TYPE_GHM_ABSOLUTE6, "GHM_Absolute6", "GHM_Absolute6", &make<ElementGHMAbsolute6>,
     "", "", nullptr, "ElementGHMAbsolute6"},
    {qvdefs::TYPE_GHM_PLANEPOINTGLOBAL, "GHM_Plane Point Global", "GHM_Plane Point Global",
     &make<ElementGHMPlanePointGlobal>, "", "", nullptr,
     "ElementGHMPlanePointGlobal"},
    {qvdefs::TYPE_GHM_PLANEPOINTLOCAL, "GHM_Plane Point Local", "GHM_Plane Point Local",
     &make<ElementGHMPlanePointLocal>, "", "", nullptr,
     "ElementGHMPlanePointLocal"},
    {qvdefs::TYPE_GHM_RELATIVE12, "GHM_C2C Relative Global", "GHM_C2C Relative Global", &make<ElementGHMRelative12>,
     "", "", nullptr,
     "ElementGHMRelative12"},
    {qvdefs::TYPE_GHM_CORRESRELATIVE12, "GHM_Correspondence", "GHM_Correspondence", &make<ElementGHMCorresRelative12>,
     "", "", nullptr,
     "ElementGHMCorresRelative12"},
    {qvdefs::TYPE_GHM_QUATERNIONPSEUDO, "GHM_Quaternion Pseudo", "GHM_Quaternion Pseudo", nullptr, "", "", nullptr,
     nullptr},
    {qvdefs::TYPE_GHM_ABSOLUTECAMERALINE, nullptr, nullptr, &make<ElementGHMAbsoluteCameraByLineCorrespondence>,
     "", "", nullptr,
     "ElementGHMAbsoluteCameraByLineCorrespondence"},
    {qvdefs::TYPE_GHM_SPHERE, "GHM_Sphere", "GHM_Sphere", &make<ElementGHMSphere>, "", "", nullptr, "ElementGHMSphere"},
    {qvdefs::TYPE_GHM_PLANEH, nullptr, nullptr, &make<ElementGHMPlaneH>, "", "", nullptr, "ElementGHMPlaneH"},
    {qvdefs::TYPE_GHM_PLANEHPSEUDO, nullptr, nullptr, &make<ElementGHMPlaneHPseudo>,
     "", "", nullptr, "ElementGHMPlaneHPseudo"},
    {qvdefs::TYPE_GHM_PLANEPATCHLET, nullptr, nullptr, &make<ElementGHMPlanePatchlet>,
     "", "", nullptr, "ElementGHMPlanePatchlet"},
    // Unused code: its empty row keeps the table indexed by code.
    {1071, nullptr, nullptr, nullptr, "", "", nullptr, nullptr},
    {qvdefs::TYPE_GHM_INCLINOMETER, "GHM_Inclinometer", "GHM_Inclinometer", &make<ElementGHMInclinometer>,
     "", "", nullptr,
     "ElementGHMInclinometer"},
};

// Both ends count, hence the + 1: the row for 1023 stands at position 23, so the first code is
// 1000, and the 73 rows reach up to 1072. Adding a type at the end needs a new row and a higher
// LAST_CODE together; doing just one of the two stops the build here. The count alone can't notice
// two swapped rows, which is left to the check below.
static_assert(std::size(kTable) == ElementTypeTable::LAST_CODE - ElementTypeTable::FIRST_CODE + 1,
              "one row per code");

// find() indexes by position, so each row's named code must be its position.
constexpr bool rowsInCodeOrder()
{
    // Runs inside a static_assert, so the whole loop is evaluated while compiling and costs
    // nothing at run time.
    for (std::size_t i = 0; i < std::size(kTable); ++i) {
        // Position 39, for example, must hold code 1000 + 39 = 1039, which is the second of the
        // empty rows. Dropping an empty row would move each later row down by one, and the first
        // of them would fail here. The cast keeps the sum in int, the same signed type as the code
        // parameter of find.
        if (kTable[i].code != ElementTypeTable::FIRST_CODE + int(i)) {
            return false;
        }
    }
    // From here on kTable[code - FIRST_CODE].code == code holds for each code in the range, which
    // is what find relies on.
    return true;
}
// Also catches what the row count misses, such as two exchanged rows, a repeated code, or one row
// removed while another is added elsewhere.
static_assert(rowsInCodeOrder(), "rows in code order, one per code");

} // namespace

namespace ElementTypeTable {

// The result points into the constant table: it stays valid for the whole run and must not be
// deleted. A row that is found may still have null entries, so callers must test the one they
// need. The row for TYPE_SHEET has names but no factory, TYPE_CONVERT has a factory but no names,
// and the unused code 1023 has neither. A null result means only that the code lies outside the
// table.
const ElementTypeInfo *find(int code)
{
    // Both limits are valid codes. The test must come before the indexing, since a code such as
    // 999 would give the index -1, and 1073 would give 73, one past the last row.
    if (code < FIRST_CODE || code > LAST_CODE) {
        return nullptr;
    }
    // Code 1032, the sphere, gives index 32 and so the row of TYPE_SPHERE, with no search through
    // the table.
    return &kTable[code - FIRST_CODE];
}

// Finds the type whose key list contains the key, and returns 0 when there is none. Since 0 lies
// below FIRST_CODE, it can't be mistaken for a type, and find(0) returns null, so the result can
// be handed on without a test in between. Only the key lists are searched, not the internal or
// display names: "webexport" is found, "Web export" is not.
int codeOfKey(const QString &key)
{
    if (key.isEmpty()) {
        return 0;
    }
    // The rows are tried in code order and the first match ends the search, so a key entered in
    // two rows would always give the lower code. A new key must therefore be unique across the
    // table.
    for (const ElementTypeInfo &row : kTable) {
        // One row can answer to several keys: "layout,section" becomes the two entries "layout"
        // and "section". Skipping empty parts means that a row with an empty key list yields no
        // entries and never matches. Parts are not trimmed, so a blank after a comma would become
        // part of the key.
        const QStringList rowKeys = QString::fromLatin1(row.keys).split(QLatin1Char(','), Qt::SkipEmptyParts);
        // Compares whole entries and respects case: "transform" matches, while "trans" and
        // "Transform" do not. Searching the unsplit text instead would also accept fragments and
        // the joined "align,transform".
        if (rowKeys.contains(key, Qt::CaseSensitive)) {
            // All keys of a row lead to the same code, so "align" and "transform" both return
            // TYPE_TRANSFORM, and the caller can't tell from the result which one was used.
            return row.code;
        }
    }
    return 0;
}

} // namespace ElementTypeTable
