#pragma once

#include "items/QGBaseItem.h"

class QGMarkerItem;

// Draws the rectangle of a web and PDF export job (qvdefs::TYPE_WEB) in sheet
// coordinates, with its two corner handles (bottom-left and top-right in
// the rectangle's own terms) while the job is active and not done.
class QGWebItem : public QGBaseItem
{
    Q_OBJECT

public:
    explicit QGWebItem(QGraphicsItem *parent = nullptr);
    ~QGWebItem() override;

    void notify(std::shared_ptr<Element> element) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    QGMarkerItem *getFirstHandle() const { return m_first; }
    QGMarkerItem *getSecondHandle() const { return m_second; }

private:
    QGMarkerItem *m_first = nullptr;  // (x, y + h)
    QGMarkerItem *m_second = nullptr; // (x + w, y)
};
