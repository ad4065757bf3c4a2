#pragma once

#include "mvc/GraphRestore.h"

// Undoes an edit: copies the saved state back into the live element and
// redraws it and its parents.
class GraphRestoreChange : public GraphRestore
{
public:
    GraphRestoreChange();
    bool restore(MVCModelBase *model) override;
};
