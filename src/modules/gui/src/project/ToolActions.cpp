#include "project/ToolActions.h"

#include "defs/ElementTypes.h"

#include <QHash>

QString toolActionName(int mode)
{
    static const QHash<int, const char *> actions{
        {qvdefs::TYPE_DIST, "actionDistance"},
        {qvdefs::TYPE_AREA, "actionArea"},
        {qvdefs::TYPE_TEXT, "actionText"},
        {qvdefs::TYPE_SECTION, "actionSection"},
        {qvdefs::TYPE_ANGLE, "actionAngle"},
        {qvdefs::TYPE_VOLUME, "actionVolume"},
        {qvdefs::TYPE_MESH, "actionMesh"},
        {qvdefs::TYPE_HEIGHTPOINT, "actionHeightPoint"},
        {qvdefs::TYPE_MERGER, "actionMerger"},
        {qvdefs::TYPE_WEB, "actionWebexport"},
        {qvdefs::TYPE_TRANSFORM, "actionTransform"},
        {qvdefs::TYPE_CYLINDRICALSECTION, "actionEllipseSection"},
        {qvdefs::TYPE_POLYSECTION, "actionPolySection"},
        {qvdefs::TYPE_CURVESECTION, "actionCurveSection"},
        {qvdefs::TYPE_CLOUDEXPORT, "actionCloudExport"},
        {qvdefs::TYPE_PHOTOMATCH, "actionPhotoMatch"},
        {qvdefs::TYPE_CONTOUR, "actionContour"},
        {qvdefs::TYPE_SCAN, "actionPanorama"},
        {qvdefs::TYPE_SPHERE, "actionSphereDetect"},
        {qvdefs::TYPE_TARGET, "actionTargetSelect"},
        {qvdefs::TYPE_PLANE, "actionPlaneSelect"},
        {qvdefs::TYPE_CORRESPONDENCE, "actionCorrespondence"},
        {qvdefs::TYPE_AUTOVECTORIZER, "actionVectorizer"},
        {qvdefs::TYPE_VECLINE, "actionCreateLine"},
        {qvdefs::TYPE_VECCURVE, "actionCreateCurve"},
        {qvdefs::TYPE_VECINSERTPOINT, "actionVecInsert"},
        {qvdefs::TYPE_MERGELINES, "actionMergeLines"},
        {qvdefs::TYPE_INTERSECTLINES, "actionIntersectLines"},
        {qvdefs::TYPE_FORCEANGLE, "actionForceAngle"},
        {qvdefs::TYPE_PROFILELINES, "actionProfile"},
    };
    return QLatin1String(actions.value(mode, "actionSelect"));
}
