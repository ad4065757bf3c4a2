#pragma once

#include "items/QGBaseItem.h"

#include <QPointF>

class QGMarkerItem;
class QGTextItem;

// The cutting box of a layout or section (qvdefs::TYPE_SECTION) in a 2D view: the box
// as a translucent rectangle, the section line dash-dotted, eight handle
// markers and the name label. Works in the coordinates of the view that
// shows it (the view context's matrix and direction code).
class QGBaseSectionItem : public QGBaseItem
{
    Q_OBJECT

public:
    explicit QGBaseSectionItem(QGraphicsItem *parent = nullptr);
    ~QGBaseSectionItem() override;

    void notify(std::shared_ptr<Element> element) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // Handle 1 to 8; null for other numbers.
    QGMarkerItem *handle(int number) const;
    QGTextItem *getLabel() const { return label; }
    QPointF getRightPoint() const { return rightPoint; }
    QPointF getLeftPoint() const { return leftPoint; }
    QPointF getUpperPoint() const { return upperPoint; }
    QPointF getLowerPoint() const { return lowerPoint; }

private:
    struct BoxInView;

    void updateTopBox(const class ElementBaseSection &section, const BoxInView &box, double *theta);
    void updateSideBox(const class ElementBaseSection &section, const BoxInView &box, double *theta);
    void placeHandle(int number, QPointF pos, double angle);
    // The box seen across its section line (the view of its projection, or
    // one looking along its width): handle 1 at the centre, 3 and 4 at the
    // selected box's depth (5 pixels while unselected), 5 and 6 at the two
    // ends of the given width, lines for a stretching section.
    void placeFacingBox(const class ElementBaseSection &section, double width, const QPointF (&p)[8], QPointF c);
    // Places the item's frame at the box centre, turned by theta, y flipped
    // where asked.
    void setBoxFrame(QPointF c, double theta, bool flipY);
    void updateLabel(const class ElementBaseSection &section, double theta);
    int viewDirection() const;

    QGMarkerItem *handles[8] = {};
    QGTextItem *label = nullptr;
    QPointF rightPoint;
    QPointF leftPoint;
    QPointF upperPoint;
    QPointF lowerPoint;
};
