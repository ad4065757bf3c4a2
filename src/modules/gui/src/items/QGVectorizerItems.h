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

// A vector point (qvdefs::TYPE_VECPOINT), drawn about its own origin: a circle when free,
// a square when shared by several lines; half size and black in a group
// whose job is done.
class QGVecPointItem : public QGBaseItem
{
    Q_OBJECT

public:
    explicit QGVecPointItem(QGraphicsItem *parent = nullptr);

    void notify(std::shared_ptr<Element> element) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    QPainterPath shape() const override;

    QPointF position() const { return m_position; }

protected:
    void viewResolutionChanged() override;

private:
    QPointF m_position;
    double m_size = 7.0;             // pixels
    double m_boundResolution = 0;    // the resolution the bounding rectangle is made for
    int m_settingsGeneration = -1;
};

// A two-point vector line (qvdefs::TYPE_VECLINE), drawn along the x axis of a frame that
// starts at its first point. Hidden while the line lacks two point children.
class QGVecLineItem : public QGBaseItem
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
    void viewResolutionChanged() override;

private:
    QLineF m_line;
    double m_lineWidth = 3.0;
    QColor m_color;
    double m_boundResolution = 0;
    int m_settingsGeneration = -1;
};

// A vector curve (qvdefs::TYPE_VECCURVE) in sheet coordinates.
class QGVecCurveItem : public QGBaseItem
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
    void viewResolutionChanged() override;

private:
    double m_lineWidth = 3.0;
    QPainterPath m_curvePath;
    QRectF m_pathRect;
    QPolygonF m_polygon;
    QColor m_color;
    double m_boundResolution = 0;
    int m_settingsGeneration = -1;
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
