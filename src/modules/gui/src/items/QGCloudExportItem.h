#pragma once

#include "items/QGBaseItem.h"

#include <QTransform>
#include <QVector>

class QGMarkerItem;

// Draws a point-cloud export job (qvdefs::TYPE_CLOUDEXPORT). In the view of its own
// direction: its outline in item coordinates relative to the first vertex
// (so large sheet coordinates keep their precision), drawn like the
// merger's, with vertex handles. In a view of another direction: the export
// box seen from the side, only while selected, with the upper and lower
// bound handles; there the item is not selectable.
class QGCloudExportItem : public QGBaseItem
{
    Q_OBJECT

public:
    explicit QGCloudExportItem(QGraphicsItem *parent = nullptr);
    ~QGCloudExportItem() override;

    void notify(std::shared_ptr<Element> element) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // Whether the view shows the export in the direction it was drawn in.
    bool isOwnView() const;
    QGMarkerItem *getFixedMarker(int i) const { return m_fixed[i]; }
    const QVector<QGMarkerItem *> &getVertexMarkers() const { return m_vertexMarkers; }

private:
    void notifyOwnView();
    void notifyOtherView();
    void paintOwnView(QPainter *painter);
    void paintOtherView(QPainter *painter);

    // Upper bound, lower bound, box centre (always hidden).
    QGMarkerItem *m_fixed[3] = {nullptr, nullptr, nullptr};
    QVector<QGMarkerItem *> m_vertexMarkers;
};
