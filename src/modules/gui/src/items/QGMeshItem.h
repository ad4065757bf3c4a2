#pragma once

#include "items/QGBaseItem.h"

#include <QPointF>
#include <QPolygonF>
#include <QVector>

#include <memory>
#include <vector>

class Mesh;
class QGMarkerItem;

// Draws a meshing job (qvdefs::TYPE_MESH): while the outline is drawn the dash-dot
// outline with its rubber band, then the region filled by job state, with
// vertex handles while the job is active and not done. Once the job has a
// mesh, its triangle edges projected into the view instead, and at close
// zoom its vertices. The projection is made once per mesh object and kept
// over zoom steps.
class QGMeshItem : public QGBaseItem
{
    Q_OBJECT

public:
    explicit QGMeshItem(QGraphicsItem *parent = nullptr);
    ~QGMeshItem() override;

    void notify(std::shared_ptr<Element> element) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // One handle per outline vertex (without the moving and the closing
    // point), shown while the job is active and not done; markers left over
    // from a longer outline are hidden.
    void updateMarkers();
    // Projects the stored mesh's triangle edges and vertices with the view
    // matrix; nothing when already projected or without mesh.
    void projectMesh();

    const QVector<QGMarkerItem *> &getMarkers() const { return m_markers; }
    const QPolygonF &getOutline() const { return m_outline; }
    const std::vector<QPointF> &getEdges() const { return m_edges; }
    const QPolygonF &getVertices() const { return m_vertices; }

protected:
    // The displayed outline, the bound rectangle and the markers; the shape
    // path is left to the caller.
    void updateOutline();
    // The fill of the region: style colour 3 when selected, else by job state.
    QBrush regionBrush() const;
    // The outline being drawn, with the rubber band to the moving point.
    void paintDrawing(QPainter *painter);

    std::shared_ptr<Mesh> m_mesh;
    QVector<QGMarkerItem *> m_markers;
    QPolygonF m_outline;
    std::vector<QPointF> m_edges;
    QPolygonF m_vertices;
};
