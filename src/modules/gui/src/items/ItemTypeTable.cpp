#include "items/ItemTypeTable.h"

#include "defs/ElementTypes.h"

#include "items/QGAlignItem.h"
#include "items/QGAngleItem.h"
#include "items/QGAreaItem.h"
#include "items/QGBaseItem.h"
#include "items/QGCloudExportItem.h"
#include "items/QGBaseSectionItem.h"
#include "items/QGCurveSectionItem.h"
#include "items/QGCylidricalSectionItem.h"
#include "items/QGDistItem.h"
#include "items/QGHeightPointItem.h"
#include "items/QGMergerItem.h"
#include "items/QGMeshItem.h"
#include "items/QGPhotoMatchItem.h"
#include "items/QGPlaneItem.h"
#include "items/QGPointRectItem.h"
#include "items/QGScanItem.h"
#include "items/QGSphereRectItem.h"
#include "items/QGTargetRectItem.h"
#include "items/QGPolySectionItem.h"
#include "items/QGTextItem.h"
#include "items/QGTileItem.h"
#include "items/QGVectorizerItems.h"
#include "items/QGVolumeItem.h"
#include "items/QGWebItem.h"

#include <cstring>

namespace {

const QList<ItemTypeRow> kItemTypeRows = {
    {qvdefs::TYPE_TILE, "QGTileItem", "QGTileItem", -1, -1},
    {qvdefs::TYPE_SCAN, "QGScanItem", "QGScanItem", 1, 1},
    {qvdefs::TYPE_SECTION, "QGBaseSectionItem", nullptr, 2, 0},
    {qvdefs::TYPE_DIST, "QGDistItem", "QGDistItem", 2, 3},
    {qvdefs::TYPE_AREA, "QGAreaItem", nullptr, 2, 0},
    {qvdefs::TYPE_ANGLE, "QGAngleItem", nullptr, 2, 0},
    {qvdefs::TYPE_TRANSFORM, "QGAlignItem", "QGAlignItem", 2, 3},
    {qvdefs::TYPE_TEXT, "QGTextItem", nullptr, 2, 0},
    {qvdefs::TYPE_PHOTOMATCH, "QGPhotoMatchItem", nullptr, 2, 0},
    {qvdefs::TYPE_SPHERE, "QGSphereRectItem", "QGSphereRectItem", 2, 2},
    {qvdefs::TYPE_TARGET, "QGTargetRectItem", "QGTargetRectItem", 2, 2},
    {qvdefs::TYPE_POINT, "QGPointRectItem", "QGPointRectItem", 2, 2},
    {qvdefs::TYPE_PLANE, "QGAreaItem", "QGPlaneItem", 2, 2},
    {qvdefs::TYPE_MESH, "QGMeshItem", "QGMeshItem", 3, 3},
    {qvdefs::TYPE_CONTOUR, "QGContourItem", nullptr, 3, 0},
    {qvdefs::TYPE_VOLUME, "QGVolumeItem", nullptr, 3, 0},
    {qvdefs::TYPE_HEIGHTPOINT, "QGHeightPointItem", "QGHeightPointItem", 3, 3},
    {qvdefs::TYPE_MERGER, "QGMergerItem", nullptr, 3, 0},
    {qvdefs::TYPE_CYLINDRICALSECTION, "QGCylidricalSectionItem", nullptr, 3, 0},
    {qvdefs::TYPE_POLYSECTION, "QGPolySectionItem", nullptr, 3, 0},
    {qvdefs::TYPE_CURVESECTION, "QGCurveSectionItem", nullptr, 3, 0},
    {qvdefs::TYPE_WEB, "QGWebItem", nullptr, 4, 0},
    {qvdefs::TYPE_AUTOVECTORIZER, "QGAutoVectorizerItem", nullptr, 4, 0},
    {qvdefs::TYPE_CLOUDEXPORT, "QGCloudExportItem", "QGCloudExportItem", 4, 3},
    {qvdefs::TYPE_VECPOINT, "QGVecPointItem", nullptr, 5, 0},
    {qvdefs::TYPE_VECLINE, "QGVecLineItem", nullptr, 5, 0},
    {qvdefs::TYPE_VECCURVE, "QGVecCurveItem", nullptr, 5, 0},
    {qvdefs::TYPE_LINEPOINTFIND, "QGVecPointFindItem", "QGVecPointFindItem", 10, 10},
    {qvdefs::TYPE_SELECT, "QGSelectItem", "QGSelectItem", 1000, 1000}, // stacking values, above every other item
};

// The item classes of this program, by the names the table uses.
QGBaseItem *makeByClass(const char *name)
{
    if (std::strcmp(name, "QGSelectItem") == 0) {
        return new QGSelectItem;
    }
    if (std::strcmp(name, "QGScanItem") == 0) {
        return new QGScanItem;
    }
    if (std::strcmp(name, "QGTileItem") == 0) {
        return new QGTileItem;
    }
    if (std::strcmp(name, "QGTextItem") == 0) {
        return new QGTextItem;
    }
    if (std::strcmp(name, "QGDistItem") == 0) {
        return new QGDistItem;
    }
    if (std::strcmp(name, "QGAngleItem") == 0) {
        return new QGAngleItem;
    }
    if (std::strcmp(name, "QGAreaItem") == 0) {
        return new QGAreaItem;
    }
    if (std::strcmp(name, "QGMergerItem") == 0) {
        return new QGMergerItem;
    }
    if (std::strcmp(name, "QGWebItem") == 0) {
        return new QGWebItem;
    }
    if (std::strcmp(name, "QGCloudExportItem") == 0) {
        return new QGCloudExportItem;
    }
    if (std::strcmp(name, "QGMeshItem") == 0) {
        return new QGMeshItem;
    }
    if (std::strcmp(name, "QGVolumeItem") == 0) {
        return new QGVolumeItem;
    }
    if (std::strcmp(name, "QGHeightPointItem") == 0) {
        return new QGHeightPointItem;
    }
    if (std::strcmp(name, "QGAutoVectorizerItem") == 0) {
        return new QGAutoVectorizerItem;
    }
    if (std::strcmp(name, "QGContourItem") == 0) {
        return new QGContourItem;
    }
    if (std::strcmp(name, "QGVecPointItem") == 0) {
        return new QGVecPointItem;
    }
    if (std::strcmp(name, "QGVecLineItem") == 0) {
        return new QGVecLineItem;
    }
    if (std::strcmp(name, "QGVecCurveItem") == 0) {
        return new QGVecCurveItem;
    }
    if (std::strcmp(name, "QGCylidricalSectionItem") == 0) {
        return new QGCylidricalSectionItem;
    }
    if (std::strcmp(name, "QGPolySectionItem") == 0) {
        return new QGPolySectionItem;
    }
    if (std::strcmp(name, "QGCurveSectionItem") == 0) {
        return new QGCurveSectionItem;
    }
    if (std::strcmp(name, "QGVecPointFindItem") == 0) {
        return new QGVecPointFindItem;
    }
    if (std::strcmp(name, "QGBaseSectionItem") == 0) {
        return new QGBaseSectionItem;
    }
    if (std::strcmp(name, "QGPhotoMatchItem") == 0) {
        return new QGPhotoMatchItem;
    }
    if (std::strcmp(name, "QGAlignItem") == 0) {
        return new QGAlignItem;
    }
    if (std::strcmp(name, "QGSphereRectItem") == 0) {
        return new QGSphereRectItem;
    }
    if (std::strcmp(name, "QGTargetRectItem") == 0) {
        return new QGTargetRectItem;
    }
    if (std::strcmp(name, "QGPointRectItem") == 0) {
        return new QGPointRectItem;
    }
    if (std::strcmp(name, "QGPlaneItem") == 0) {
        return new QGPlaneItem;
    }
    return nullptr;
}

} // namespace

namespace itemtypes {

const QList<ItemTypeRow> &rows()
{
    return kItemTypeRows;
}

const ItemTypeRow *rowOf(int type)
{
    for (const ItemTypeRow &row : kItemTypeRows) {
        if (row.type == type) {
            return &row;
        }
    }
    return nullptr;
}

QGBaseItem *createItem(int type, bool panorama)
{
    const ItemTypeRow *row = rowOf(type);
    if (!row) {
        return nullptr;
    }
    const char *name = panorama ? row->panoClass : row->sheetClass;
    return name ? makeByClass(name) : nullptr;
}

} // namespace itemtypes
