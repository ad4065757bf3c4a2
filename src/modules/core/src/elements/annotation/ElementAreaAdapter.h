#pragma once

#include <QColor>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QPolygonF>

#include <opencv2/core.hpp>

// Outline mix-in of the area element and of the products whose extent is an
// outline (merger, cloud export, mesh, volume). The vertices are stored as
// 4x1 project points (X, Y, Z, 1) and shown as sheet points through the
// element's projection, which the derived class supplies. Listed after
// Element in the bases.
class ElementAreaAdapter
{
public:
    ElementAreaAdapter() = default;
    virtual ~ElementAreaAdapter() = default;

    // Sheet point -> project point in the sheet plane, and back.
    virtual cv::Mat_<double> toPoint3d(QPointF point) = 0;
    virtual QPointF toPoint2d(cv::Mat_<double> point) = 0;
    // Appends the vertex unless the edge from the last vertex to the cursor
    // point would cross the outline; a refused vertex changes nothing.
    virtual void addPoint(QPointF point);
    // The outline as sheet points. Drops repeated consecutive vertices from
    // the stored outline first (for good: the element keeps the shorter list).
    virtual QPolygonF getPolygon();
    // Replaces the outline by the sheet points lifted into the project.
    virtual void setPolygon(QPolygonF polygon);
    virtual QList<cv::Mat_<double>> getPoints() { return m_points; }
    virtual void setPoints(QList<cv::Mat_<double>> points) { m_points = points; }
    // Moving end of the outline while it is drawn.
    virtual QPointF getCursorPoint() { return m_cursorPoint; }
    virtual void setCursorPoint(QPointF point) { m_cursorPoint = point; }
    // The label point of a closed outline: where its label is drawn and the
    // corner it is referred to. Both set the cursor point, which the element
    // readers restore from the outline's first vertex; the callers place it
    // on that vertex (a merger's lower corner, a block's origin).
    void setLabelPos(QPointF point) { setCursorPoint(point); }
    void setReferencePoint(QPointF point) { setCursorPoint(point); }
    virtual QColor getAreaColor() { return m_areaColor; }
    virtual void setAreaColor(QColor color) { m_areaColor = color; }

    // Appends a copy of the first vertex unless the outline already ends on
    // it; false with fewer than three vertices.
    bool closePolygon();
    // More than three vertices whose projected first and last agree.
    bool isClosed();
    // Enclosed area in sheet units squared; an open outline counts as closed
    // by its first vertex. 0 for fewer than three vertices.
    double getArea();

protected:
    QList<cv::Mat_<double>> m_points;
    QPointF m_cursorPoint;
    QColor m_areaColor = QColor(0, 255, 0, 64);
};

// Whether the segment crosses the polygon's edges 0 to size-3 (the edge that
// ends at the last vertex is not tested, nor an edge equal to the segment).
// A crossing of edge 0 within 0.01 of the first vertex is the outline being
// closed on its start and does not count. False below three points.
bool polygonIntersectsLine(const QPolygonF &polygon, const QLineF &line);
