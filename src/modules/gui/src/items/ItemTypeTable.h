#pragma once

#include <QList>

class QGBaseItem;

// A new item of one class (no parent, Z not set yet).
using ItemMaker = QGBaseItem *(*)();

// Which graphics item class draws an element type, and at which stacking
// value, in the sheet viewer and in the panorama viewer; each class's maker
// stands beside its name. Types without a row get no item.
struct ItemTypeRow {
    int type;
    const char *sheetClass; // item class in the sheet viewer
    ItemMaker makeSheetItem;
    const char *panoClass; // item class in the panorama viewer; null: no item there
    ItemMaker makePanoItem;
    double sheetZ;
    double panoZ;
};

namespace itemtypes {

// Every row, in table order.
const QList<ItemTypeRow> &rows();
// The row of a type, or null.
const ItemTypeRow *rowOf(int type);
// A new item of the row's class for a viewer (no parent, Z not set yet), or
// null when the type has no row for that viewer or its item class is not part
// of this program yet.
QGBaseItem *createItem(int type, bool panorama);

} // namespace itemtypes
