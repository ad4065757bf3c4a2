#pragma once

#include "items/QGAreaItem.h"

// A plane feature (qvdefs::TYPE_PLANE) in the panorama of its scan: the
// outline of the area item, labelled with the plane's name once the outline
// is closed.
class QGPlaneItem : public QGAreaItem
{
    Q_OBJECT

public:
    explicit QGPlaneItem(QGraphicsItem *parent = nullptr);
    ~QGPlaneItem() override;

    void notify(std::shared_ptr<Element> element) override;
};
