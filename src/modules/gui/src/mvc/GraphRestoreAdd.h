#pragma once

#include "mvc/GraphRestore.h"

// Undoes the creation of an element: removes it, with its descendants, from
// the parent it was added to.
class GraphRestoreAdd : public GraphRestore
{
public:
    GraphRestoreAdd();
    bool restore(MVCModelBase *model) override;
};
