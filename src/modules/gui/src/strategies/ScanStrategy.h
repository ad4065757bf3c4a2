#pragma once

#include "controller/Strategy.h"

#include <QList>

#include <memory>

class ElementScan;

// Works with the scan positions drawn in layout, section and panorama views
// (mode qvdefs::TYPE_SCAN): a click on a scan marker opens that scan's panorama (a chooser
// when several markers are within reach), a right click offers to save its
// panorama, and a virtual scan handed to the tool that is not processed yet
// can be dragged to a new position. It never creates elements.
class ScanStrategy : public Strategy
{
    Q_OBJECT

public:
    explicit ScanStrategy(MVCController2d *controller);
    ~ScanStrategy() override;

    // Leaving the tool neither removes nor pushes anything.
    void stopStrategy() override;
    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event) override;
    bool onContextMenu(MVCViewer2d *view, QMouseEvent *event) override;
    // 1 when the held scan's marker lies within 7 view pixels (Manhattan) of
    // the position, else 0; 0 without a held scan.
    int getHandle(MVCViewer2d *view, QPoint viewPos) override;

    // Refills the list of scans under the mouse and forgets the held scan.
    // A scan is listed when it is registered, has a panorama grid, is not a
    // virtual scan still waiting for processing, this view draws its marker,
    // and the squared sheet distance from the marker to the mouse is below
    // ten times the view resolution. Model order.
    void collectScansAt(MVCViewer2d *view, QMouseEvent *event);
    QList<std::shared_ptr<ElementScan>> getScansAtCursor() const { return scansAtCursor; }

    // The chooser entry of a scan: its name and " (columns x rows)".
    static QString entryText(const ElementScan &scan);

protected:
    // Opens the scan's panorama view through the main window.
    virtual void openPanorama(std::shared_ptr<ElementScan> scan);
    // Saves the scan's panorama through the project manager (which asks for
    // the file); true.
    virtual bool savePanorama(std::shared_ptr<ElementScan> scan);

private:
    std::shared_ptr<ElementScan> heldScan() const;
    void dragHeldScan(MVCViewer2d *view, QMouseEvent *event);

    QList<std::shared_ptr<ElementScan>> scansAtCursor;
};
