#pragma once

#include "controller/Strategy.h"

// Draws the region of an automatic vectorizer job (mode
// qvdefs::TYPE_AUTOVECTORIZER) with two clicks and moves it into the view's
// vector group; its corners can be dragged afterwards. After placing and
// after every corner drag the histogram of the edge-strength sheet inside
// the region is computed (grey and edge sheets are made first when the
// layout window's image cache lacks them) and handed to the element.
class AutoVectorizerStrategy : public Strategy
{
    Q_OBJECT
public:
    explicit AutoVectorizerStrategy(MVCController2d *controller);

    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event) override;
    bool onContextMenu(MVCViewer2d *view, QMouseEvent *event) override;
    int getHandle(MVCViewer2d *view, QPoint viewPos) override;
    // Recomputes the region's histogram over the section the view shows.
    virtual void updateHist(MVCViewer2d *view);
};
