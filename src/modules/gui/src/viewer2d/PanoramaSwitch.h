#pragma once

#include <memory>

class ElementScan;

// Opens the scan in the other kind of panorama view (planar or on the
// sphere) once control is back in the event loop, since the switch closes
// the window whose button asked for it. The scan keeps the chosen kind even
// while there is no main window to open it.
void switchPanoramaView(const std::shared_ptr<ElementScan> &scan, bool planar);
