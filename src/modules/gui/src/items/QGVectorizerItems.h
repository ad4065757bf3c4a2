#pragma once

#include "items/QGBaseItem.h"
#include "items/QGMarkerItem.h"

#include <QColor>
#include <QLineF>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

#include <memory>

class Curve;

// The path of a curve in its own x, y: a polygon as an open polyline, a
// cubic Bezier spline as complete segments of three points after the first
// (fewer than four points, or any other kind: the empty path).
QPainterPath curveToPainterPath(std::shared_ptr<Curve> curve);

// The region of an automatic vectorization (qvdefs::TYPE_AUTOVECTORIZER) with its two corner
// markers, shown while the element is active.
class QGAutoVectorizerItem : public QGBaseItem
{
    Q_OBJECT

public:
    explicit QGAutoVectorizerItem(QGraphicsItem *parent = nullptr);

    void notify(std::shared_ptr<Element> element) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // Bottom-left (x, y + height) and top-right (x + width, y) corners.
    QGMarkerItem *bottomLeftMarker() { return &m_bottomLeft; }
    QGMarkerItem *topRightMarker() { return &m_topRight; }

protected:
    QGAutoVectorizerItem(QGraphicsItem *parent, int type);
    void placeMarkers(const QRectF &region);

    QGMarkerItem m_bottomLeft;
    QGMarkerItem m_topRight;
};

// The region of a contour vectorization (qvdefs::TYPE_CONTOUR), as the automatic one.
class QGContourItem : public QGAutoVectorizerItem
{
    Q_OBJECT

public:
    explicit QGContourItem(QGraphicsItem *parent = nullptr);

    void notify(std::shared_ptr<Element> element) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
};

// The resolution of a 2D view as its vector points, lines and curves read
// it when they paint: a zoom step stores it here once instead of telling
// thousands of items one by one. Their pixel-sized bounding rectangles are
// made for boundResolution, kept while the view zooms in to a quarter of it,
// so that most zoom steps leave the items and the scene's index alone.
struct VectorViewScale {
    double resolution = 0.001;
    double boundResolution = 0.002;
    int settingsGeneration = -1; // the vector settings the items were last made for
};

// The root of a 2D view's items. It holds the view scale of the vector items
// below it and, on a zoom step, remakes their bounds only when the scale's
// bound resolution or the vector settings changed.
class QGSheetRootItem : public QGBaseItem
{
    Q_OBJECT

public:
    explicit QGSheetRootItem(QGraphicsItem *parent = nullptr);

    std::shared_ptr<const VectorViewScale> vectorScale() const { return m_scale; }

public slots:
    // Stores the view's resolution for the vector items that follow the
    // scale; remakes the bounds of those below this item when needed.
    void setViewScale(double resolution);

private:
    std::shared_ptr<VectorViewScale> m_scale;
};

// A vector point, line or curve: sized in pixels, it reads the view's
// resolution from a shared scale when it follows one, else uses the
// resolution it is told.
class QGVectorItem : public QGBaseItem
{
    Q_OBJECT

public:
    // Reads the resolution from `scale` from now on; null: the told one.
    void followScale(std::shared_ptr<const VectorViewScale> scale);
    bool followsScale() const { return m_scale != nullptr; }
    // The resolution the item draws for.
    double resolution() const { return m_scale ? m_scale->resolution : m_viewResolution; }

protected:
    QGVectorItem(QGraphicsItem *parent, int type);

    // The item's bounding rectangle when made for `resolution`.
    virtual QRectF boundsAt(double resolution) const = 0;
    // Makes the bounding rectangle on a notify: for the scale's bound
    // resolution, or the told resolution.
    void remakeBounds();
    // Remakes the bounding rectangle when the bound resolution moves, or
    // notifies again when the vector settings changed.
    void viewResolutionChanged() override;

    std::shared_ptr<const VectorViewScale> m_scale;
    double m_boundResolution = 0; // the resolution the bounding rectangle is made for
    int m_settingsGeneration = -1;

    friend class QGSheetRootItem;
};

// A vector point (qvdefs::TYPE_VECPOINT), drawn about its own origin: a circle when free,
// a square when shared by several lines; half size and black in a group
// whose job is done.
class QGVecPointItem : public QGVectorItem
{
    Q_OBJECT

public:
    explicit QGVecPointItem(QGraphicsItem *parent = nullptr);

    void notify(std::shared_ptr<Element> element) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    QPainterPath shape() const override;

    QPointF position() const { return m_position; }

protected:
    QRectF boundsAt(double resolution) const override;

private:
    QPointF m_position;
    // The configured size in pixels; a point of a group whose job is done
    // draws at half of it, looked up when drawn. The bounding rectangle
    // holds the full size either way.
    double m_size = 7.0;
};

// A two-point vector line (qvdefs::TYPE_VECLINE), drawn along the x axis of a frame that
// starts at its first point. Hidden while the line lacks two point children.
class QGVecLineItem : public QGVectorItem
{
    Q_OBJECT

public:
    explicit QGVecLineItem(QGraphicsItem *parent = nullptr);

    void notify(std::shared_ptr<Element> element) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    QPainterPath shape() const override;

    QLineF localLine() const { return m_line; }
    QColor color() const { return m_color; }

protected:
    QRectF boundsAt(double resolution) const override;

private:
    QLineF m_line;
    double m_lineWidth = 3.0;
    QColor m_color;
};

// A vector curve (qvdefs::TYPE_VECCURVE) in sheet coordinates.
class QGVecCurveItem : public QGVectorItem
{
    Q_OBJECT

public:
    explicit QGVecCurveItem(QGraphicsItem *parent = nullptr);

    void notify(std::shared_ptr<Element> element) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    QPainterPath shape() const override;

    QPainterPath curvePath() const { return m_curvePath; }
    QColor color() const { return m_color; }

protected:
    QRectF boundsAt(double resolution) const override;

private:
    double m_lineWidth = 3.0;
    QPainterPath m_curvePath;
    QRectF m_pathRect;
    QPolygonF m_polygon;
    QColor m_color;
};

// The cross on the point found by line-point snapping (qvdefs::TYPE_LINEPOINTFIND); never
// selectable, hidden while nothing is found.
class QGVecPointFindItem : public QGBaseItem
{
    Q_OBJECT

public:
    explicit QGVecPointFindItem(QGraphicsItem *parent = nullptr);

    void notify(std::shared_ptr<Element> element) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
};
