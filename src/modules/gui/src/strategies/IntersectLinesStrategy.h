#pragma once

#include "controller/Strategy.h"

#include <QLineF>
#include <QList>
#include <QPointF>

#include <memory>

class Element;
class ElementIntersectLines;
class ElementVecLine;
class ElementVectorizerGroup;

// Joins two vector lines of a view's vector group where their carrier lines
// cross (mode qvdefs::TYPE_INTERSECTLINES). The first click picks the first line, the second click
// the second; the tool element's keep flag chooses between trimming both
// lines back to the crossing and keeping every part of them.
class IntersectLinesStrategy : public Strategy
{
    Q_OBJECT

public:
    explicit IntersectLinesStrategy(MVCController2d *controller);
    ~IntersectLinesStrategy() override;

    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void stopStrategy() override;

    // Trimming: each line is cut back or extended from its far end to the
    // crossing and the clicked lines go. True when the lines were joined.
    bool intersect(MVCViewer2d *view);
    // Keeping: the lines are split at the crossing or extended to it so that
    // every part stays. True when the lines were joined.
    bool intersectKeep(MVCViewer2d *view);
    // True (after message 356) when the two lines already share an end point.
    bool checkConnected();

    // Intersection of the carrier lines of l1 and l2: the QLineF type (0
    // parallel, 1 on both segments, 2 outside one of them) and the point.
    // Accepted when not parallel, inside validRange and not NaN.
    struct Crossing {
        int type = 0;
        QPointF point;
        bool accepted = false;
    };
    static Crossing crossing(const QLineF &l1, const QLineF &l2, const QRectF &validRange);
    // The bounding rectangle of everything drawn in the view, doubled about
    // its centre.
    static QRectF validRange(MVCViewer2d *view);

private:
    std::shared_ptr<ElementIntersectLines> tool() const;
    // A new line from `from` to v in the group, pushed (not yet recorded).
    std::shared_ptr<ElementVecLine> addLine(MVCViewer2d *view, const std::shared_ptr<ElementVectorizerGroup> &group,
                                            const std::shared_ptr<Element> &from, const std::shared_ptr<Element> &v);
    // Records the join as one undo step (the added lines go, the removed
    // come back) and removes the replaced lines from the model.
    void recordAndRemove(const std::shared_ptr<ElementVectorizerGroup> &group,
                         const QList<std::shared_ptr<Element>> &added, const QList<std::shared_ptr<Element>> &removed);
};
