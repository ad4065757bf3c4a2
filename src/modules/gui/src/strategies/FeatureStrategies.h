#pragma once

#include "controller/Strategy.h"

#include <QList>
#include <QPointF>
#include <QRectF>

// Tools that place one registration feature on a scan per click: a natural
// point (mode qvdefs::TYPE_POINT), a flat target (qvdefs::TYPE_TARGET) and a
// sphere (qvdefs::TYPE_SPHERE). Each new feature is measured or fitted at
// once, joins the model and is handed, selected, to a fresh tool of the same
// mode; a pick that finds nothing leaves no feature behind. The context menu
// of all three toggles the feature's "manually" status bit.

class PointStrategy : public Strategy
{
    Q_OBJECT

public:
    explicit PointStrategy(MVCController2d *controller);
    // The scan's 3D point under the press becomes the point's position;
    // without one message 353 and no point.
    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
    bool onContextMenu(MVCViewer2d *view, QMouseEvent *event) override;
};

class TargetStrategy : public Strategy
{
    Q_OBJECT

public:
    explicit TargetStrategy(MVCController2d *controller);
    // Fits the target around the clicked pixel; a failed fit gives message
    // 353 and no target.
    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
    bool onContextMenu(MVCViewer2d *view, QMouseEvent *event) override;
};

class SphereStrategy : public Strategy
{
    Q_OBJECT

public:
    explicit SphereStrategy(MVCController2d *controller);
    // Places and fits a sphere (a failed fit gives message 338 and no
    // sphere); in a section view a press on the held sphere of a scan grabs
    // it instead. Sections need unordered scan data (message 363).
    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
    // Drags a grabbed sphere within the section plane, keeping its depth.
    void mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event) override;
    bool onContextMenu(MVCViewer2d *view, QMouseEvent *event) override;
    // 1 when the position lies within 7 view pixels (Manhattan) of the held,
    // active sphere of a scan in a section view; 0 otherwise.
    int getHandle(MVCViewer2d *view, QPoint viewPos) override;

    // The candidate radii of the configured sphere diameters
    // ("RegisterSphereDiameter", switched by "RegisterSphereDiameterActive"):
    // half of every active, non-zero diameter. largestDiameter receives the
    // largest of those diameters (0 for none).
    static QList<double> radiusCandidates(double &largestDiameter);
    // The area the fit looks at for a press at p: 3 x 3 pixels around it in
    // a panorama, a square of the largest diameter around it elsewhere.
    static QRectF searchRect(QPointF p, bool panorama, double largestDiameter);
};
