#pragma once

#include "items/QGBaseItem.h"
#include "items/QGMarkerItem.h"

#include <QList>
#include <QPen>
#include <QPointF>
#include <QPolygonF>

#include <opencv2/core.hpp>

class ElementSpaceWarp;

// An unrolled section around an ellipse (qvdefs::TYPE_CYLINDRICALSECTION), and the base of the
// polyline and curve section items. The item works in one of two modes,
// chosen on every notify and paint:
// - plan mode, in a view of the section's own projection: the axis, the band
//   around it, one marker per axis point and the centre, direction and
//   offset markers, all in sheet coordinates of the view;
// - side mode, in any other view: the section seen edge-on as a rectangle in
//   a frame of its own (origin at the centre, +y towards the top height
//   handle), not selectable and painted only while the section is selected.
// A section whose job is done hides its axis-point and offset markers.
class QGCylidricalSectionItem : public QGBaseItem
{
    Q_OBJECT

public:
    explicit QGCylidricalSectionItem(QGraphicsItem *parent = nullptr);
    ~QGCylidricalSectionItem() override;

    void notify(std::shared_ptr<Element> element) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // Whether the item's view shows the section's own projection.
    bool isPlanMode() const;

    const QList<QGMarkerItem *> &axisMarkers() const { return m_axisMarkers; }
    QGMarkerItem *centreMarker() { return &m_centre; }
    QGMarkerItem *directionMarker() { return &m_direction; }
    QGMarkerItem *projectionMarker() { return &m_projection; }
    // 0: the top end of the height (handle 6), 1: the bottom end (handle 7).
    QGMarkerItem *heightMarker(int i) { return i == 0 ? &m_heightTop : &m_heightBottom; }
    // 0: handle 100, 1: handle 101.
    QGMarkerItem *offsetMarker(int i) { return i == 0 ? &m_offsetInner : &m_offsetOuter; }
    QPolygonF axisPolygon() const { return m_axisPolygon; }
    QPolygonF bandPolygon() const { return m_bandPolygon; }

protected:
    QGCylidricalSectionItem(QGraphicsItem *parent, int type);

    // One marker per axis point at its sheet position, shown while the
    // section is active; surplus markers are deleted.
    void updateAxisMarkers();
    // The geometry and painting of each mode; notify and paint choose the
    // mode and do the steps all sections share around them (in plan mode the
    // axis markers first; a done section then hides its axis-point and
    // offset markers).
    virtual void updatePlanView();
    virtual void updateSideView();
    virtual void paintPlan(QPainter *painter);
    virtual void paintSide(QPainter *painter);

    std::shared_ptr<ElementSpaceWarp> section() const;
    // The view matrix of the item's view (identity without one).
    cv::Mat_<double> viewMatrix() const;
    // x and y of V times handle id; false when the handle is missing.
    bool viewPoint(int id, QPointF &at) const;
    bool viewPoint(int id, const cv::Mat_<double> &view, cv::Mat_<double> &at) const;
    // Makes the marker a child on its first placement, places, styles and
    // shows or hides it.
    void placeMarker(QGMarkerItem &marker, QPointF at, double angle, bool shown);
    bool isDone() const;
    // Style colour 3 while selected, else 2 for a done job and 4 otherwise.
    QColor stateFill() const;

    // Round-capped, round-joined pen of the sections' outlines.
    static QPen roundPen(const QColor &color, double width, Qt::PenStyle style = Qt::SolidLine);
    // The dash-dotted pen of the axis, style colour 11 while selected, else 10.
    QPen axisPen() const;
    // The side geometry of polyline and curve sections: the x extent of the
    // axis points, widened by the band's offsets when widened is set.
    void updateAxisSideView(bool widened);
    // The rectangle of a polyline or curve section in a side view.
    void paintSideBox(QPainter *painter);

    QList<QGMarkerItem *> m_axisMarkers;
    QGMarkerItem m_centre;
    QGMarkerItem m_direction;
    QGMarkerItem m_projection;
    QGMarkerItem m_heightTop;
    QGMarkerItem m_heightBottom;
    QGMarkerItem m_offsetInner;
    QGMarkerItem m_offsetOuter;
    QPolygonF m_axisPolygon;
    QPolygonF m_bandPolygon;
};
