#include "elements/ElementTypeTable.h"

#include "elements/Element.h"
#include "elements/Element3DView.h"
#include "elements/ElementScan.h"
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

template <class T>
std::shared_ptr<Element> make()
{
    return std::make_shared<T>();
}

// Codes 1000..1072 in order, one row each. A row with a class name but no
// creator belongs to a class of a later subsystem that is not built yet; its
// issue wires the creator here.
const ElementTypeInfo kTable[] = {
    {1000, "Abstract", "Abstract", &make<Element>, "", "", nullptr, "Element"},
    {1001, "Root", "Root", &make<ElementRoot>, "", "", nullptr, "ElementRoot"},
    {1002, "Sheet", "Sheet", nullptr, "", "", nullptr, nullptr},
    {1003, "Grid", "Grid", &make<ElementGrid>, "", "", nullptr, "ElementGrid"},
    {1004, "Tile", "Tile", &make<ElementTile>, "", "", nullptr, "ElementTile"},
    {1005, "Dist", "Distance", &make<ElementDist>, "dist", "Normal/Distance.svg", "Dist", "ElementDist"},
    {1006, "Area", "Area", &make<ElementArea>, "area", "Normal/Area.svg", "Area", "ElementArea"},
    {1007, "Text", "Text", &make<ElementText>, "text", "Normal/Text.svg", "Text", "ElementText"},
    {1008, "Section", "Layout & Section", &make<ElementBaseSection>, "layout,section", "Normal/Section.svg", "Section",
     "ElementBaseSection"},
    {1009, "Angle", "Angle", &make<ElementAngle>, "angle", "Normal/Angle.svg", "Angle", "ElementAngle"},
    {1010, "Icon", "Icon", nullptr, "", "", nullptr, nullptr},
    {1011, "Marker", "Marker", nullptr, "", "", nullptr, nullptr},
    {1012, "Volume", "Volume", &make<ElementVolume>, "volume", "Normal/Volume.svg", "Volume", "ElementVolume"},
    {1013, "Mesh", "Mesh", &make<ElementMesh>, "mesh", "Normal/Mesh.svg", "Mesh", "ElementMesh"},
    {1014, "Brush", "Brush", &make<ElementBrush>, "", "", nullptr, "ElementBrush"},
    {1015, "HeightPoint", "HeightPoint", &make<ElementHeightPoint>, "point", "Normal/3DPoints.svg", "HeightPoint",
     "ElementHeightPoint"},
    {1016, "Quality", "Quality", nullptr, "", "", nullptr, nullptr},
    {1017, "Move", "Move", nullptr, "", "", nullptr, nullptr},
    {1018, "Select", "Select", &make<ElementSelect>, "", "Normal/Select.svg", nullptr, "ElementSelect"},
    {1019, "Merger", "Merger", &make<ElementMerger>, "merger", "Normal/Merger.svg", "Merger", "ElementMerger"},
    {1020, "Web export", "Web export", &make<ElementWeb>, "webexport", "Normal/WebExport.svg", "Web export",
     "ElementWeb"},
    {1021, "Transform", "Transform", &make<ElementTransform>, "align,transform", "Normal/Transform.svg", nullptr,
     "ElementTransform"},
    {1022, nullptr, nullptr, &make<ElementConvert>, "", "", nullptr, "ElementConvert"},
    {1023, nullptr, nullptr, nullptr, "", "", nullptr, nullptr},
    {1024, "CylindricalSection", "Cylindrical Section", &make<ElementCylindricalSection>, "cylindricalsection",
     "Normal/UnfoldEllipse.svg", "CylindricalSection", "ElementCylindricalSection"},
    {1025, "PolySection", "Polygonal Section", &make<ElementPolySection>, "polysection", "Normal/UnfoldPolygon.svg",
     "PolySection", "ElementPolySection"},
    {1026, "CurveSection", "Curved Section", &make<ElementCurveSection>, "curvesection", "Normal/UnfoldCurve.svg",
     "CurveSection", "ElementCurveSection"},
    {1027, "Registration", "Registration", &make<ElementRegistration>, "", "Normal/RegistrationEditor.svg", nullptr,
     "ElementRegistration"},
    {1028, "CloudExport", "Cloud Export", &make<ElementCloudExport>, "cloudexport", "Normal/PointCloudExport.svg",
     "CloudExport", "ElementCloudExport"},
    {1029, "PhotoMatch", "PhotoMatch", &make<ElementPhotoMatch>, "photomatch", "Normal/Photomatch.svg", "PhotoMatch",
     "ElementPhotoMatch"},
    {1030, "Contour", "Contour", &make<ElementContourVectorizer>, "contour", "Normal/VecProfile.svg", "Contour",
     "ElementContourVectorizer"},
    {1031, "Scan", "Scan position", &make<ElementScan>, "", "Normal/Panorama.svg", nullptr, "ElementScan"},
    {1032, "Sphere", "Sphere", nullptr, "sphere", "Normal/Sphere.svg", nullptr, "ElementSphereFeature"},
    {1033, "Target", "Target", nullptr, "target", "Normal/Target.svg", nullptr, "ElementTargetFeature"},
    {1034, "Point", "Point", nullptr, "", "Normal/Correspondence.svg", nullptr, "ElementPointFeature"},
    {1035, "Plane", "Plane", nullptr, "", "", nullptr, nullptr},
    {1036, "FeatureFind", "FeatureFind", nullptr, "", "", nullptr, "ElementFeatureFind"},
    {1037, "Geodetic", "Geodetic", nullptr, "", "", nullptr, "ElementGeodeticPoint"},
    {1038, "Correspondence", "Correspondence", nullptr, "", "Normal/Correspondence.svg", nullptr,
     "ElementCorrespondence"},
    {1039, nullptr, nullptr, nullptr, "", "", nullptr, nullptr},
    {1040, "AutoVectorizer", "AutoVectorizer", &make<ElementAutoVectorizer>, "", "Normal/AutoVectorizer.svg", "VectorizerGroup",
     "ElementAutoVectorizer"},
    {1041, "VectorizerGroup", "VectorizerGroup", &make<ElementVectorizerGroup>, "vectorizergroup", "Normal/AutoVectorizer.svg",
     "VectorizerGroup", "ElementVectorizerGroup"},
    {1042, "Vectorizer point", "Vectorizer point", &make<ElementVecPoint>, "", "Normal/VecInsert.svg", nullptr,
     "ElementVecPoint"},
    {1043, "Vectorizer line", "Vectorizer line", &make<ElementVecLine>, "", "Normal/VecLine.svg", "VectorizerGroup",
     "ElementVecLine"},
    {1044, "Vectorizer Curve", "Vectorizer Curve", &make<ElementVecCurve>, "", "Normal/VecCurve.svg", "VectorizerGroup",
     "ElementVecCurve"},
    {1045, "Vectorizer - InsertPoint element", "Vectorizer - InsertPoint element", &make<ElementVecInsertPoint>, "",
     "Normal/VecInsert.svg", nullptr, "ElementVecInsertPoint"},
    {1046, "Vectorizer - MergeLines element", "Vectorizer - MergeLines element", &make<ElementMergeLines>, "",
     "Normal/VecConnect.svg", nullptr, "ElementMergeLines"},
    {1047, "Vectorizer - IntersectLines element", "Vectorizer - IntersectLines element", &make<ElementIntersectLines>, "",
     "Normal/VecIntersect.svg", nullptr, "ElementIntersectLines"},
    {1048, "Vectorizer - ForceAngle element", "Vectorizer - ForceAngle element", &make<ElementForceAngle>, "",
     "Normal/VecAngle.svg", nullptr, "ElementForceAngle"},
    {1049, "Profiler", "Profiler", &make<ElementProfileLines>, "", "Normal/VecProfile.svg", nullptr, "ElementProfileLines"},
    {1050, nullptr, nullptr, &make<ElementLinePointFind>, "", "", nullptr, "ElementLinePointFind"},
    {1051, "Remove", "Remove", &make<ElementTicket>, "ticket", "", nullptr, "ElementTicket"},
    {1052, "3DView", "3DView", &make<Element3DView>, "", "Normal/3DView.svg", nullptr, "Element3DView"},
    {1053, "Colorize", "Colorize", &make<ElementColorize>, "", "", nullptr, "ElementColorize"},
    {1054, "SearchCorresp", "SearchCorresp", nullptr, "", "", nullptr, "ElementSearchCorres"},
    {1055, "GHM_Point", "GHM_Point", nullptr, "", "", nullptr, "ElementGHMPoint"},
    {1056, "GHM_Helmert", "GHM_Helmert", nullptr, "", "", nullptr, "ElementGHMHelmert"},
    // 1057 has an internal name but no display name.
    {1057, "GHM_HelmertPlane", nullptr, nullptr, "", "", nullptr, "ElementGHMHelmertPlane"},
    {1058, "GHM_HelmertRef", "GHM_HelmertRef", nullptr, "", "", nullptr, "ElementGHMHelmertRef"},
    {1059, "GHM_HelmertScale", "GHM_HelmertScale", nullptr, "", "", nullptr, "ElementGHMHelmert7"},
    {1060, "GHM_Absolute6", "GHM_Absolute6", nullptr, "", "", nullptr, "ElementGHMAbsolute6"},
    {1061, "GHM_Plane Point Global", "GHM_Plane Point Global", nullptr, "", "", nullptr,
     "ElementGHMPlanePointGlobal"},
    {1062, "GHM_Plane Point Local", "GHM_Plane Point Local", nullptr, "", "", nullptr,
     "ElementGHMPlanePointLocal"},
    {1063, "GHM_C2C Relative Global", "GHM_C2C Relative Global", nullptr, "", "", nullptr,
     "ElementGHMRelative12"},
    {1064, "GHM_Correspondence", "GHM_Correspondence", nullptr, "", "", nullptr,
     "ElementGHMCorresRelative12"},
    {1065, "GHM_Quaternion Pseudo", "GHM_Quaternion Pseudo", nullptr, "", "", nullptr, nullptr},
    {1066, nullptr, nullptr, nullptr, "", "", nullptr, "ElementGHMAbsoluteCameraByLineCorrespondence"},
    {1067, "GHM_Sphere", "GHM_Sphere", nullptr, "", "", nullptr, "ElementGHMSphere"},
    {1068, nullptr, nullptr, nullptr, "", "", nullptr, "ElementGHMPlaneH"},
    {1069, nullptr, nullptr, nullptr, "", "", nullptr, "ElementGHMPlaneHPseudo"},
    {1070, nullptr, nullptr, nullptr, "", "", nullptr, "ElementGHMPlanePatchlet"},
    {1071, nullptr, nullptr, nullptr, "", "", nullptr, nullptr},
    {1072, "GHM_Inclinometer", "GHM_Inclinometer", nullptr, "", "", nullptr, "ElementGHMInclinometer"},
};

static_assert(std::size(kTable) == ElementTypeTable::LAST_CODE - ElementTypeTable::FIRST_CODE + 1,
              "one row per code");

} // namespace

namespace ElementTypeTable {

const ElementTypeInfo *find(int code)
{
    if (code < FIRST_CODE || code > LAST_CODE) {
        return nullptr;
    }
    return &kTable[code - FIRST_CODE];
}

int codeOfKey(const QString &key)
{
    if (key.isEmpty()) {
        return 0;
    }
    for (const ElementTypeInfo &row : kTable) {
        const QStringList rowKeys = QString::fromLatin1(row.keys).split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (rowKeys.contains(key, Qt::CaseSensitive)) {
            return row.code;
        }
    }
    return 0;
}

} // namespace ElementTypeTable
