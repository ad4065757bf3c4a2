#pragma once

class MVCController2d;
class Strategy;

// A new tool of the class the mode table names (MVCController2d::modeTable),
// working for the controller; null for a name without a tool class. The tool
// classes' folder defines it, so that the controller does not depend on each
// tool it starts.
Strategy *makeTool(const char *name, MVCController2d *controller);
