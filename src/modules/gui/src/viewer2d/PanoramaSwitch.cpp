/*
 * Stores the requested panorama kind on the scan at once and opens the view from a one-shot timer,
 * whose lambda keeps the scan alive until then.
 */
#include "viewer2d/PanoramaSwitch.h"

#include "MainWindowServices.h"
#include "ProjectManager.h"

#include "elements/ElementScan.h"

#include <QTimer>

void switchPanoramaView(const std::shared_ptr<ElementScan> &scan, bool planar)
{
    if (!scan) {
        return;
    }
    scan->setOpenPlanar(planar);
    QTimer::singleShot(1, [scan]() {
        if (MainWindowServices *services = ProjectManager::getInstance()->getWindowServices()) {
            services->openSinglePanoView(scan);
        }
    });
}
