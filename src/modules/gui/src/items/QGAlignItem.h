#pragma once

#include "items/QGBaseItem.h"

#include <QList>
#include <QPointF>

#include <opencv2/core.hpp>

class ElementScan;
class ElementTransform;
class QGMarkerItem;
class QGTextItem;

// A transformation (qvdefs::TYPE_TRANSFORM) in a sheet: the axis cross of its
// motion, with an origin marker, arrow heads at the axis ends (when an axis
// is long enough on screen to carry one) and the labels "X", "Y" and "Z".
// A non-linear transformation is drawn instead as a regular grid over the
// sheet's box, each grid point joined to where the elastic deformation from
// the scan points onto the reference points takes it.
class QGAlignItem : public QGBaseItem
{
    Q_OBJECT

public:
    explicit QGAlignItem(QGraphicsItem *parent = nullptr);
    ~QGAlignItem() override;

    void notify(std::shared_ptr<Element> element) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    QGMarkerItem *getOriginMarker() const { return m_origin; }
    // Axis i: 0 X, 1 Y, 2 Z.
    QGMarkerItem *getAxisMarker(int i) const { return m_axisEnds[i]; }
    QGTextItem *getAxisLabel(int i) const { return m_labels[i]; }
    // From the origin to the axis end, in item coordinates.
    QPointF getAxisVector(int i) const { return m_axes[i]; }
    // 4 x N grid of the non-linear display and its deformed positions; empty
    // outside it.
    const cv::Mat &getUndeformedGrid() const { return m_grid; }
    const cv::Mat &getDeformedGrid() const { return m_deformedGrid; }

protected:
    void viewResolutionChanged() override;

private:
    void notifySection(const std::shared_ptr<ElementTransform> &transform);
    void notifyScan(const std::shared_ptr<ElementScan> &scan);
    void notifyGrid(const std::shared_ptr<ElementTransform> &transform);
    bool isNonLinear() const;

    QGMarkerItem *m_origin = nullptr;
    QGMarkerItem *m_axisEnds[3] = {nullptr, nullptr, nullptr};
    QGTextItem *m_labels[3] = {nullptr, nullptr, nullptr};
    QPointF m_axes[3];
    // Global positions (4x1) of the pairs used by the grid: the scan points
    // and the reference points brought back by the inverse motion.
    QList<cv::Mat> m_scanPositions;
    QList<cv::Mat> m_referencePositions;
    cv::Mat m_grid;
    cv::Mat m_deformedGrid;
    // Scene position of the grid display's origin (the box centre).
    QPointF m_gridCentre;
    // The box of the grid display in item coordinates, before the margin.
    QRectF m_gridBox;
};
