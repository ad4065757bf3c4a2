// The merger's snap to the tile grid of its layout. It reads the layout file,
// so it lives with the layout reader: the element model stays below the
// layout files.

#include "elements/ElementBaseSection.h"
#include "defs/SheetTypes.h"
#include "elements/product/ElementMerger.h"
#include "layout/KvoFileHandler.h"

#include <QDebug>

#include <cmath>

namespace {


// The temporary QDebug is gone at the end of its statement, so text is complete when it is
// returned.
QString polygonText(const QPolygonF &polygon)
{
    QString text;
    QDebug(&text).nospace() << polygon;
    return text;
}

} // namespace

// Snaps the outline to the full tiles it touches, limited to the tiles of the sheet: with tiles
// 100 wide, an x range of 150 to 250 becomes 100 to 300. Each refusal logs a warning and returns
// false before setPolygon(), so this method leaves the old outline and cursor point in place.
bool ElementMerger::fitToTileBounds()
{
    const auto section = std::dynamic_pointer_cast<ElementBaseSection>(getParent());
    if (!section) {
        qWarning().nospace().noquote() << "ElementMerger::fitToTileBounds: " << getName()
                                       << " lies on no layout or section sheet";
        return false;
    }
    const QString layoutPath = section->getLayoutPath();
    KvoFileHandler layout;
    if (layoutPath.isEmpty() || !layout.readKVOXMLFile(layoutPath)) {
        qWarning().nospace().noquote() << "ElementMerger::fitToTileBounds: layout cannot be read: " << layoutPath;
        return false;
    }
    // Reading the file selects its first sheet, which need not be the layout sheet, and the tile
    // width and range below come from whichever sheet is active.
    if (!layout.setActiveSheetType(qvdefs::SHEET_LAYOUT)) {
        qWarning().nospace().noquote() << "ElementMerger::fitToTileBounds: no layout sheet in " << layoutPath;
        return false;
    }
    const double w = layout.getTileWidth();
    // Negated so that NaN is refused along with zero and negative widths.
    if (!(w > 0.0) || !std::isfinite(w)) {
        qWarning().nospace().noquote() << "ElementMerger::fitToTileBounds: tile width " << w << " in " << layoutPath;
        return false;
    }
    const QPolygonF polygon = getPolygon();
    QRectF rect = polygon.boundingRect();
    int c0 = 0;
    int r0 = 0;
    int c1 = 0;
    int r1 = 0;
    layout.getSelectionTileRange(rect, c0, r0, c1, r1);
    qDebug().nospace().noquote() << "Poly: " << polygonText(polygon);
    qDebug().nospace().noquote() << "Tile Size Geom: " << w;
    qDebug().nospace().noquote() << "Tiles: " << c0 << " -> " << c1 << " | " << r0 << " " << r1;
    if (polygon.isEmpty() || c0 > c1 || r0 > r1) {
        qWarning().nospace().noquote() << "ElementMerger::fitToTileBounds: the outline covers no tile of " << layoutPath;
        return false;
    }
    const double x0 = c0 * w;
    const double y0 = r0 * w;
    // c1 and r1 are the last tiles covered, so the far edge lies one tile further; adding in
    // double avoids an int overflow at the largest index.
    const double x1 = (double(c1) + 1.0) * w;
    const double y1 = (double(r1) + 1.0) * w;
    setPolygon(QPolygonF({QPointF(x0, y0), QPointF(x0, y1), QPointF(x1, y1), QPointF(x1, y0), QPointF(x0, y0)}));
    setCursorPoint(QPointF(x0, y0));
    qDebug().nospace().noquote() << "NewPoly: " << polygonText(getPolygon());
    return true;
}
