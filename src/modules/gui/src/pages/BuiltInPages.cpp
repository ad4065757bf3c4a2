#include "jobeditor/BuiltInPages.h"

#include "defs/ElementTypes.h"
#include "jobeditor/PropSelect.h"
#include "pages/Prop3DView.h"
#include "pages/PropAngle.h"
#include "pages/PropArea.h"
#include "pages/PropAutoVectorizer.h"
#include "pages/PropCloudExport.h"
#include "pages/PropColorize.h"
#include "pages/PropContour.h"
#include "pages/PropDist.h"
#include "pages/PropFeatureFind.h"
#include "pages/PropHP.h"
#include "pages/PropLayout.h"
#include "pages/PropMerger.h"
#include "pages/PropMesh.h"
#include "pages/PropPhotoMatch.h"
#include "pages/PropPlane.h"
#include "pages/PropPoint.h"
#include "pages/PropRegistration.h"
#include "pages/PropScan.h"
#include "pages/PropSpaceWarp.h"
#include "pages/PropSphere.h"
#include "pages/PropTarget.h"
#include "pages/PropText.h"
#include "pages/PropTransform.h"
#include "pages/PropVecCurve.h"
#include "pages/PropVecForceAngle.h"
#include "pages/PropVecIntersectLines.h"
#include "pages/PropVecLine.h"
#include "pages/PropVecPoint.h"
#include "pages/PropVectorizerGroup.h"
#include "pages/PropVolume.h"
#include "pages/PropWeb.h"

namespace {

template <class Page>
MVCJobEditorDock::PageMaker pageOf()
{
    return [](QWidget *parent) -> PropertyBase * { return new Page(parent); };
}

} // namespace

// The page of each element type; a type without one shows the Select page.
const QMap<int, MVCJobEditorDock::PageMaker> &builtInPages()
{
    static const QMap<int, MVCJobEditorDock::PageMaker> makers{
        {qvdefs::TYPE_SELECT, pageOf<PropSelect>()},
        {qvdefs::TYPE_DIST, pageOf<PropDist>()},
        {qvdefs::TYPE_AREA, pageOf<PropArea>()},
        {qvdefs::TYPE_TEXT, pageOf<PropText>()},
        {qvdefs::TYPE_SECTION, pageOf<PropLayout>()},
        {qvdefs::TYPE_ANGLE, pageOf<PropAngle>()},
        {qvdefs::TYPE_VOLUME, pageOf<PropVolume>()},
        {qvdefs::TYPE_MESH, pageOf<PropMesh>()},
        {qvdefs::TYPE_HEIGHTPOINT, pageOf<PropHP>()},
        {qvdefs::TYPE_MERGER, pageOf<PropMerger>()},
        {qvdefs::TYPE_WEB, pageOf<PropWeb>()},
        {qvdefs::TYPE_TRANSFORM, pageOf<PropTransform>()},
        {qvdefs::TYPE_CYLINDRICALSECTION, pageOf<PropSpaceWarp>()},
        {qvdefs::TYPE_POLYSECTION, pageOf<PropSpaceWarp>()},
        {qvdefs::TYPE_CURVESECTION, pageOf<PropSpaceWarp>()},
        {qvdefs::TYPE_REGISTRATION, pageOf<PropRegistration>()},
        {qvdefs::TYPE_CLOUDEXPORT, pageOf<PropCloudExport>()},
        {qvdefs::TYPE_PHOTOMATCH, pageOf<PropPhotoMatch>()},
        {qvdefs::TYPE_CONTOUR, pageOf<PropContour>()},
        {qvdefs::TYPE_SCAN, pageOf<PropScan>()},
        {qvdefs::TYPE_SPHERE, pageOf<PropSphere>()},
        {qvdefs::TYPE_TARGET, pageOf<PropTarget>()},
        {qvdefs::TYPE_POINT, pageOf<PropPoint>()},
        {qvdefs::TYPE_PLANE, pageOf<PropPlane>()},
        {qvdefs::TYPE_FEATUREFIND, pageOf<PropFeatureFind>()},
        {qvdefs::TYPE_AUTOVECTORIZER, pageOf<PropAutoVectorizer>()},
        {qvdefs::TYPE_VECTORIZERGROUP, pageOf<PropVectorizerGroup>()},
        {qvdefs::TYPE_VECPOINT, pageOf<PropVecPoint>()},
        {qvdefs::TYPE_VECLINE, pageOf<PropVecLine>()},
        {qvdefs::TYPE_VECCURVE, pageOf<PropVecCurve>()},
        {qvdefs::TYPE_INTERSECTLINES, pageOf<PropVecIntersectLines>()},
        {qvdefs::TYPE_FORCEANGLE, pageOf<PropVecForceAngle>()},
        {qvdefs::TYPE_3DVIEW, pageOf<Prop3DView>()},
        {qvdefs::TYPE_COLORIZE, pageOf<PropColorize>()},
    };
    return makers;
}
