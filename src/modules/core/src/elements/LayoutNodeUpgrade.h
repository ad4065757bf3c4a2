#pragma once

#include <QDomElement>

// Upgrades of annotation element nodes of layout files written in format
// version 3.3, applied in memory while such a file is read. They change the
// node only when version is exactly 3.3; older files keep their nodes. The
// web export node's upgrade is ElementWeb::updateDomElement.

// Section and layout nodes ("layout", "section", "delta", "unfold",
// "polysection", "curvesection"): the old Contrast settings, the elevation
// model and the delta/PDF settings become a Process/Sheets list; "delta"
// becomes "section" and "unfold" "cylindricalsection".
void updateOldSectionElement(QDomElement &node, double version);
