#pragma once

#include "pipeline/CCommand.h"

// A command without payload (kind 2), created without source; the splitter
// of the scan dataflow sends it.
class CCommandBool : public CCommand
{
public:
    CCommandBool() : CCommand(nullptr, KindBool) {}
};
