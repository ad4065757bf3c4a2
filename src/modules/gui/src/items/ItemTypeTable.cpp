#include "items/ItemTypeTable.h"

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
#include "items/QGScanItem.h"
#include "items/QGPolySectionItem.h"
#include "items/QGTextItem.h"
#include "items/QGTileItem.h"
#include "items/QGVectorizerItems.h"
#include "items/QGVolumeItem.h"
#include "items/QGWebItem.h"

#include <cstring>

namespace {

const QList<ItemTypeRow> kRows = {
    {1004, "QGTileItem", "QGTileItem", -1, -1},
    {1031, "QGScanItem", "QGScanItem", 1, 1},
    {1008, "QGBaseSectionItem", nullptr, 2, 0},
    {1005, "QGDistItem", "QGDistItem", 2, 3},
    {1006, "QGAreaItem", nullptr, 2, 0},
    {1009, "QGAngleItem", nullptr, 2, 0},
    {1021, "QGAlignItem", "QGAlignItem", 2, 3},
    {1007, "QGTextItem", nullptr, 2, 0},
    {1029, "QGPhotoMatchItem", nullptr, 2, 0},
    {1032, "QGSphereRectItem", "QGSphereRectItem", 2, 2},
    {1033, "QGTargetRectItem", "QGTargetRectItem", 2, 2},
    {1034, "QGPointRectItem", "QGPointRectItem", 2, 2},
    {1035, "QGAreaItem", "QGPlaneItem", 2, 2},
    {1013, "QGMeshItem", "QGMeshItem", 3, 3},
    {1030, "QGContourItem", nullptr, 3, 0},
    {1012, "QGVolumeItem", nullptr, 3, 0},
    {1015, "QGHeightPointItem", "QGHeightPointItem", 3, 3},
    {1019, "QGMergerItem", nullptr, 3, 0},
    {1024, "QGCylidricalSectionItem", nullptr, 3, 0},
    {1025, "QGPolySectionItem", nullptr, 3, 0},
    {1026, "QGCurveSectionItem", nullptr, 3, 0},
    {1020, "QGWebItem", nullptr, 4, 0},
    {1040, "QGAutoVectorizerItem", nullptr, 4, 0},
    {1028, "QGCloudExportItem", "QGCloudExportItem", 4, 3},
    {1042, "QGVecPointItem", nullptr, 5, 0},
    {1043, "QGVecLineItem", nullptr, 5, 0},
    {1044, "QGVecCurveItem", nullptr, 5, 0},
    {1050, "QGVecPointFindItem", "QGVecPointFindItem", 10, 10},
    {1018, "QGSelectItem", "QGSelectItem", 1000, 1000},
};

// The item classes of this program, by name. A class joins this list when
// it is built; the table test fails for a class that exists but is missing.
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
    return nullptr;
}

} // namespace

namespace itemtypes {

const QList<ItemTypeRow> &rows()
{
    return kRows;
}

const ItemTypeRow *rowOf(int type)
{
    for (const ItemTypeRow &row : kRows) {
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
