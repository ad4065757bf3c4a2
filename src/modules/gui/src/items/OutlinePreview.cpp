/*
 * Holds the drawing steps shared by outline items: the fill colour by job state, the crossing test
 * for the rubber band and the picture of an unfinished outline.
 */
#include "items/OutlinePreview.h"

#include "items/QGBaseItem.h"

#include "elements/ElementProcessable.h"
#include "elements/annotation/ElementAreaAdapter.h"

#include <QLineF>
#include <QPainter>

namespace outlinepreview {

QColor processingFill(const colorSetting *style, int processStatus)
{
    return QGBaseItem::styleColor(style, processStatus == ElementProcessable::JOB_DONE ? 2 : 4);
}

bool bandCrosses(const QPolygonF &outline, QPointF movingPoint)
{
    // The emptiness test has to come first, because last() needs at least one point.
    return !outline.isEmpty() && polygonIntersectsLine(outline, QLineF(outline.last(), movingPoint));
}

void drawDrawing(QPainter *painter, const colorSetting *style, const QPolygonF &outline, QPointF movingPoint,
                 bool crossing, double r, const QBrush &fill)
{
    painter->setPen(QPen(QGBaseItem::styleColor(style, crossing ? 12 : 13), 2 * r, Qt::DashDotLine, Qt::RoundCap,
                         Qt::RoundJoin));
    // Writing the bound as i + 1 keeps the loop from running for an empty outline or a single
    // point.
    for (int i = 0; i + 1 < outline.size(); ++i) {
        painter->drawLine(outline[i], outline[i + 1]);
    }
    painter->drawLine(outline.isEmpty() ? movingPoint : outline.last(), movingPoint);
    if (outline.size() > 1) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        // The copy leaves the caller's outline unchanged. With points A and B and moving point M,
        // the filled polygon is A, B, M, A.
        QPolygonF preview = outline;
        preview << movingPoint << outline.first();
        painter->drawPolygon(preview);
    }
}

} // namespace outlinepreview
