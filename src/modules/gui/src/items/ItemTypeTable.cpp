/*
 * Maps element types to the graphics item classes that draw them, through one constant table that
 * the lookups scan from the top. createItem finds the row with rowOf, picks the sheet or the
 * panorama maker by its flag and calls it. A further type therefore takes a row here and the
 * include of its item class. The stacking values in a row are not applied here: whoever places the
 * new item has to read them from the row and set them.
 */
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

namespace {

// A constructor has no address that a table could hold, so each instantiation wraps one in a plain
// function that fits ItemMaker. Item has to derive from QGBaseItem and be constructible without
// arguments, otherwise its row does not compile.
template <class Item>
QGBaseItem *newItem()
{
    // The caller owns the raw pointer until a scene or a parent item takes the item over.
    return new Item;
}

// One row per element type: each viewer's item class by name, its maker
// beside it.
const QList<ItemTypeRow> kItemTypeRows = {
    {qvdefs::TYPE_TILE, "QGTileItem", newItem<QGTileItem>, "QGTileItem", newItem<QGTileItem>, -1, -1},
    {qvdefs::TYPE_SCAN, "QGScanItem", newItem<QGScanItem>, "QGScanItem", newItem<QGScanItem>, 1, 1},
    {qvdefs::TYPE_SECTION, "QGBaseSectionItem", newItem<QGBaseSectionItem>, nullptr, nullptr, 2, 0},
    {qvdefs::TYPE_DIST, "QGDistItem", newItem<QGDistItem>, "QGDistItem", newItem<QGDistItem>, 2, 3},
    {qvdefs::TYPE_AREA, "QGAreaItem", newItem<QGAreaItem>, nullptr, nullptr, 2, 0},
    {qvdefs::TYPE_ANGLE, "QGAngleItem", newItem<QGAngleItem>, nullptr, nullptr, 2, 0},
    {qvdefs::TYPE_TRANSFORM, "QGAlignItem", newItem<QGAlignItem>, "QGAlignItem", newItem<QGAlignItem>, 2, 3},
    {qvdefs::TYPE_TEXT, "QGTextItem", newItem<QGTextItem>, nullptr, nullptr, 2, 0},
    {qvdefs::TYPE_PHOTOMATCH, "QGPhotoMatchItem", newItem<QGPhotoMatchItem>, nullptr, nullptr, 2, 0},
    {qvdefs::TYPE_SPHERE, "QGSphereRectItem", newItem<QGSphereRectItem>, "QGSphereRectItem", newItem<QGSphereRectItem>, 2, 2},
    {qvdefs::TYPE_TARGET, "QGTargetRectItem", newItem<QGTargetRectItem>, "QGTargetRectItem", newItem<QGTargetRectItem>, 2, 2},
    {qvdefs::TYPE_POINT, "QGPointRectItem", newItem<QGPointRectItem>, "QGPointRectItem", newItem<QGPointRectItem>, 2, 2},
    {qvdefs::TYPE_PLANE, "QGAreaItem", newItem<QGAreaItem>, "QGPlaneItem", newItem<QGPlaneItem>, 2, 2},
    {qvdefs::TYPE_MESH, "QGMeshItem", newItem<QGMeshItem>, "QGMeshItem", newItem<QGMeshItem>, 3, 3},
    {qvdefs::TYPE_CONTOUR, "QGContourItem", newItem<QGContourItem>, nullptr, nullptr, 3, 0},
    {qvdefs::TYPE_VOLUME, "QGVolumeItem", newItem<QGVolumeItem>, nullptr, nullptr, 3, 0},
    {qvdefs::TYPE_HEIGHTPOINT, "QGHeightPointItem", newItem<QGHeightPointItem>, "QGHeightPointItem", newItem<QGHeightPointItem>, 3, 3},
    {qvdefs::TYPE_MERGER, "QGMergerItem", newItem<QGMergerItem>, nullptr, nullptr, 3, 0},
    {qvdefs::TYPE_CYLINDRICALSECTION, "QGCylidricalSectionItem", newItem<QGCylidricalSectionItem>, nullptr, nullptr, 3, 0},
    {qvdefs::TYPE_POLYSECTION, "QGPolySectionItem", newItem<QGPolySectionItem>, nullptr, nullptr, 3, 0},
    {qvdefs::TYPE_CURVESECTION, "QGCurveSectionItem", newItem<QGCurveSectionItem>, nullptr, nullptr, 3, 0},
    {qvdefs::TYPE_WEB, "QGWebItem", newItem<QGWebItem>, nullptr, nullptr, 4, 0},
    {qvdefs::TYPE_AUTOVECTORIZER, "QGAutoVectorizerItem", newItem<QGAutoVectorizerItem>, nullptr, nullptr, 4, 0},
    {qvdefs::TYPE_CLOUDEXPORT, "QGCloudExportItem", newItem<QGCloudExportItem>, "QGCloudExportItem", newItem<QGCloudExportItem>, 4, 3},
    {qvdefs::TYPE_VECPOINT, "QGVecPointItem", newItem<QGVecPointItem>, nullptr, nullptr, 5, 0},
    {qvdefs::TYPE_VECLINE, "QGVecLineItem", newItem<QGVecLineItem>, nullptr, nullptr, 5, 0},
    {qvdefs::TYPE_VECCURVE, "QGVecCurveItem", newItem<QGVecCurveItem>, nullptr, nullptr, 5, 0},
    {qvdefs::TYPE_LINEPOINTFIND, "QGVecPointFindItem", newItem<QGVecPointFindItem>, "QGVecPointFindItem", newItem<QGVecPointFindItem>, 10, 10},
    {qvdefs::TYPE_SELECT, "QGSelectItem", newItem<QGSelectItem>, "QGSelectItem", newItem<QGSelectItem>, 1000, 1000}, // stacking values, above every other item
};

} // namespace

namespace itemtypes {

// Hands out the table itself, not a copy. The list is filled during static initialization, so
// initializers of other translation units must not rely on it being ready.
const QList<ItemTypeRow> &rows()
{
    return kItemTypeRows;
}

// Linear search in which the first match wins, so a second row for the same type would never be
// found here. The pointer leads into the constant table and stays valid as long as the table does.
const ItemTypeRow *rowOf(int type)
{
    for (const ItemTypeRow &row : kItemTypeRows) {
        if (row.type == type) {
            return &row;
        }
    }
    return nullptr;
}

// For example, TYPE_PLANE gives a QGAreaItem in a sheet and a QGPlaneItem in a panorama, while
// TYPE_AREA gives a QGAreaItem in a sheet and null in a panorama.
QGBaseItem *createItem(int type, bool panorama)
{
    const ItemTypeRow *row = rowOf(type);
    if (!row) {
        return nullptr;
    }
    const ItemMaker make = panorama ? row->makePanoItem : row->makeSheetItem;
    // A null maker is an ordinary case, as many types have a sheet item only; callers have to test
    // the result before they use it.
    return make ? make() : nullptr;
}

} // namespace itemtypes
