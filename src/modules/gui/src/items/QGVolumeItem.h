#pragma once

#include "items/QGMeshItem.h"

class QGTextItem;

// Draws a volume job (qvdefs::TYPE_VOLUME) like the region of a meshing job, labelled
// once done with the volume in the display unit at the region's centre
// ("--- [unit]" when the value was not computed). It never holds a mesh, so
// the meshing job's paint draws the region and the outline being drawn.
class QGVolumeItem : public QGMeshItem
{
    Q_OBJECT

public:
    explicit QGVolumeItem(QGraphicsItem *parent = nullptr);
    ~QGVolumeItem() override;

    void notify(std::shared_ptr<Element> element) override;

    QGTextItem *getLabel() const { return m_label; }

private:
    QGTextItem *m_label = nullptr;
};
