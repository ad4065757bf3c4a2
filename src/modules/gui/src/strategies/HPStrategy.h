#pragma once

#include "controller/Strategy.h"

#include <QString>

#include <memory>

class ElementHeightPoint;
class QAction;
class QMenu;

// Places a height point (mode qvdefs::TYPE_HEIGHTPOINT) where the user clicks: in a layout or
// section view its height comes from the layout's elevation sheet (the cell
// under the click, the mean of a window around it, or the nearest valid cell
// of an 11 x 11 window); in a scan's panorama from the scan's 3D point under
// the click. A multi-view height point of a sheet can be dragged within the
// sheet plane. A click where no valid height exists places no point.
class HPStrategy : public Strategy
{
    Q_OBJECT

public:
    explicit HPStrategy(MVCController2d *controller);

    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event) override;
    // The generic element menu and "Open" (the 3D view); true.
    bool onContextMenu(MVCViewer2d *view, QMouseEvent *event) override;
    // 1 within 7 view pixels (Manhattan) of the active current point, else 0.
    int getHandle(MVCViewer2d *view, QPoint viewPos) override;

    // The number, name and CAD layer the next height point of the project
    // takes: those of the newest point (largest creation time, the first in
    // model order among equal times), its number + 1 raised past every
    // number in use; 1, "1", "QuarvindHeightPoint" in a project without one.
    static void nextPointCode(qint64 &number, QString &name, QString &cadLayer);

    // Height from the elevation sheet of the layout in the view's window;
    // on success the point's Point3d is in project coordinates. False, with
    // a log line or message 353, where no valid height exists.
    bool updateHPLayout(MVCViewer2d *view, std::shared_ptr<ElementHeightPoint> point);
    // The scan's 3D point under the panorama position in Point3d (project
    // coordinates); false with message 353 where there is none.
    bool updateHPScan(MVCViewer2d *view, std::shared_ptr<ElementHeightPoint> point);

    // The context menu's items, and carrying out its own one ("Open").
    void buildMenu(QMenu *menu);
    bool runMenuAction(QAction *action);

private:
    QAction *openAction = nullptr;
};
