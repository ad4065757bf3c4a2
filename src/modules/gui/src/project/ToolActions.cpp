#include "project/ToolActions.h"

#include <QHash>

QString toolActionName(int mode)
{
    static const QHash<int, const char *> actions{
        {1005, "actionDistance"},       {1006, "actionArea"},         {1007, "actionText"},
        {1008, "actionSection"},        {1009, "actionAngle"},        {1012, "actionVolume"},
        {1013, "actionMesh"},           {1015, "actionHeightPoint"},  {1019, "actionMerger"},
        {1020, "actionWebexport"},      {1021, "actionTransform"},    {1024, "actionEllipseSection"},
        {1025, "actionPolySection"},    {1026, "actionCurveSection"}, {1028, "actionCloudExport"},
        {1029, "actionPhotoMatch"},     {1030, "actionContour"},      {1031, "actionPanorama"},
        {1032, "actionSphereDetect"},   {1033, "actionTargetSelect"}, {1035, "actionPlaneSelect"},
        {1038, "actionCorrespondence"}, {1040, "actionVectorizer"},   {1043, "actionCreateLine"},
        {1044, "actionCreateCurve"},    {1045, "actionVecInsert"},    {1046, "actionMergeLines"},
        {1047, "actionIntersectLines"}, {1048, "actionForceAngle"},   {1049, "actionProfile"},
    };
    return QLatin1String(actions.value(mode, "actionSelect"));
}
