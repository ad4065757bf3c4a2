#pragma once

#include <QList>

struct ToolModeRow;

// The rows of the mode table (MVCController2d::modeTable): per mode the tool
// class by name and its maker beside it. The tool classes' folder defines
// them, so that the controller does not depend on each tool it starts.
const QList<ToolModeRow> &toolModeRows();
