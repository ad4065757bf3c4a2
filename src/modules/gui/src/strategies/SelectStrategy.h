#pragma once

#include "controller/Strategy.h"

class ElementSelect;

// The default 2D tool (mode qvdefs::TYPE_SELECT): selects by a click or a dragged
// rectangle, hands a single clicked element to the tool of its type, and
// selects all, deletes or hides the selection by key.
class SelectStrategy : public Strategy
{
    Q_OBJECT

public:
    explicit SelectStrategy(MVCController2d *controller);
    ~SelectStrategy() override;

    virtual std::shared_ptr<ElementSelect> getSelectElement() const { return selectElement; }
    virtual void setSelectElement(std::shared_ptr<ElementSelect> element) { selectElement = std::move(element); }

    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void keyPressEvent(MVCViewer2d *view, QKeyEvent *event) override;
    bool onContextMenu(MVCViewer2d *view, QMouseEvent *event) override;

    // The menu's Delete after the question: removes the removeable selected
    // elements that are not running jobs. Returns whether the answer was Yes.
    bool deleteSelectionAsked();

private:
    std::shared_ptr<ElementSelect> selectElement;
};
