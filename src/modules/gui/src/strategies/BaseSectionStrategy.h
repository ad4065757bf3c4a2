#pragma once

#include "controller/Strategy.h"

#include <QPointF>

class ElementBaseSection;
class QMenu;

// Tool of mode qvdefs::TYPE_SECTION: draws the box of a section in a top view (two clicks
// along the section line) or of a layout in a front or left view (a
// horizontal cut), then edits the box by its handles; the context menu
// opens the result, flips the viewing direction and aligns a section.
class BaseSectionStrategy : public Strategy
{
    Q_OBJECT

public:
    explicit BaseSectionStrategy(MVCController2d *controller);

    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event) override;
    bool onContextMenu(MVCViewer2d *view, QMouseEvent *event) override;
    // Box centre and handles 2 to 7 within 8 view pixels (Manhattan), in
    // this order; a top-view section seen from another side offers only
    // the centre and handles 4 and 5.
    int getHandle(MVCViewer2d *view, QPoint viewPos) override;

    virtual void mousePressEventLayout(MVCViewer2d *view, QMouseEvent *event);
    virtual void mouseMoveEventLayout(MVCViewer2d *view, QMouseEvent *event);
    virtual void mouseReleaseEventLayout(MVCViewer2d *view, QMouseEvent *event);
    virtual bool onContextMenuLayout(MVCViewer2d *view, QMouseEvent *event);
    virtual void mousePressEventSection(MVCViewer2d *view, QMouseEvent *event);
    virtual void mouseMoveEventSection(MVCViewer2d *view, QMouseEvent *event);
    virtual void mouseReleaseEventSection(MVCViewer2d *view, QMouseEvent *event);
    virtual bool onContextMenuSection(MVCViewer2d *view, QMouseEvent *event);

    // The menu of a layout or a section (generic items first, then Open,
    // Flip direction and, for sections, the two align items).
    void buildMenu(QMenu *menu, bool section);
    // Carries out a menu item; false when it is none of this menu's.
    bool runMenuAction(QAction *action);

private:
    std::shared_ptr<ElementBaseSection> section() const;
    void finishCreation(MVCViewer2d *view, const QPointF &p, bool layout);
    std::shared_ptr<ElementBaseSection> createBox(MVCViewer2d *view);
    void hoverCursor(MVCViewer2d *view, QMouseEvent *event);
    // Shows the menu at the cursor and carries out the chosen item; true.
    bool execMenu(bool section);

    QAction *openAction = nullptr;
    QAction *flipAction = nullptr;
    QAction *alignHorizontalAction = nullptr;
    QAction *alignVerticalAction = nullptr;
};
