#pragma once

#include "items/QGBaseItem.h"

#include <QPointF>

// A symbol of constant screen size (handle, arrow head, scan position) that
// its owner places, turns and shows. One unit of the marker's own
// coordinates is one view pixel: its transform scales by the view
// resolution. The marker type is an OR of shape bits; every bit set is drawn.
class QGMarkerItem : public QGBaseItem
{
    Q_OBJECT

public:
    enum Shape : unsigned int {
        SquareCross = 0x1,
        CircleCross = 0x2,
        Arrow = 0x4,
        Rectangle = 0x8,
        ArrowHead = 0x10,
        ScanPosition = 0x20,
        ScanPositionRed = 0x40,
        BigCircle = 0x80,
        DoubleTriangle = 0x100,
        FourTriangles = 0x200,
        DoubleCircle = 0x400,
        DashedCircle = 0x800,
        DashedRing = 0x1000,
        FilledCircle = 0x2000,
        SmallCircle = 0x4000,
        Cross = 0x8000,
        Hexagon = 0x10000,
        Hexagon2 = 0x20000,
    };

    explicit QGMarkerItem(unsigned int markerType = 0, QGraphicsItem *parent = nullptr);
    ~QGMarkerItem() override;

    // Stores the type and sets the bound rectangle of its shapes, grown by 10
    // view pixels; shapes without a rectangle of their own keep the one there.
    void setMarkerType(unsigned int markertype);
    unsigned int getMarkerType() const { return m_markerType; }

    // Transform = translate(pos) * rotate(angle radians) * scale(vres).
    void setFullTransform(QPointF pos, double angle, double vres);
    QPointF getPosition() const { return m_position; }
    double getAngle() const { return m_angle; }

    // Stores the element; the owner shows, hides and places the marker, so
    // neither selection nor visibility is mirrored.
    void notify(std::shared_ptr<Element> element) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // The bound rectangle of a type before the margin; false when no bit of
    // the type names one (the earlier rectangle stays).
    static bool shapeRect(unsigned int markertype, QRectF *rect);

public slots:
    void setPosition(QPointF pos);
    void setOrientation(double angle);
    // Rescales only: neither the bound rectangle nor notify.
    void setViewResolution(double vres);

private:
    void drawShapes(QPainter *painter);

    QPointF m_position;
    double m_angle = 0.0;
    unsigned int m_markerType = 0;
    QPainterPath m_markerPath;
};
