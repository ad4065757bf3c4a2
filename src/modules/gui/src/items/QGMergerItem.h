#pragma once

#include "items/QGBaseItem.h"

#include <QList>

#include <memory>

class QGMarkerItem;

// Draws the region of a tile merger job (qvdefs::TYPE_MERGER) in sheet coordinates:
// while it is drawn the dash-dot outline with its rubber band (colour 12
// while the band would cross the outline) over a preview of the closed
// region; once closed the region filled by job state (colour 2 done,
// colour 4 otherwise). When selected, the rest of its bounding box is
// tinted. Vertex handles show while the job is active and not done.
class QGMergerItem : public QGBaseItem
{
    Q_OBJECT

public:
    explicit QGMergerItem(QGraphicsItem *parent = nullptr);
    ~QGMergerItem() override;

    void notify(std::shared_ptr<Element> element) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    const QList<std::shared_ptr<QGMarkerItem>> &getMarkers() const { return m_markers; }

private:
    QList<std::shared_ptr<QGMarkerItem>> m_markers;
};
