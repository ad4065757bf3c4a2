#pragma once

#include "mvc/GraphRestore.h"

#include <QUuid>

// Undoes, in one step, an edit that replaced children of one parent by
// others (a vector line split in two, two vector lines merged): removes the
// added children and puts the removed ones back, each with the children it
// had, as the same objects. Shared children (the points of a drawing) thus
// stay one object across the undo.
//
// The record's type names the edit for the history list: Add when it made
// elements (element: the first of them), Remove when it only removed some.
class GraphRestoreReplace : public GraphRestore
{
public:
    struct Removed {
        std::shared_ptr<Element> element;
        // Its children at the time of the edit, in order.
        QList<std::shared_ptr<Element>> children;
    };

    // Records the parent, what was added under it and what is about to be
    // removed from it (call before removing, so the children are known).
    GraphRestoreReplace(const std::shared_ptr<Element> &parent, const QList<std::shared_ptr<Element>> &added,
                        const QList<std::shared_ptr<Element>> &removed);

    // False, changing nothing, when the parent is no longer in the model.
    bool restore(MVCModelBase *model) override;

    QUuid parentUuid;
    QList<std::shared_ptr<Element>> added;
    QList<Removed> removed;
};
