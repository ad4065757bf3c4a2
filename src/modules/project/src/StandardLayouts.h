#pragma once

#include <QList>
#include <QString>

#include <memory>

class ElementBaseSection;
class QvpFileHandler;

namespace zrd {
class ZRDx;
}

// The standard views of a project: the top, front and left layouts of the
// whole point cloud ("Standard_Top.kvo", "Standard_Front.kvo",
// "Standard_Left.kvo" in the ortho folder, or the files the project already
// references for those views), fitted around the scans' positions and set up
// from the configuration. The main window queues them as jobs; the scan
// converter renders them when it makes a project.
namespace standardlayouts {

// The margin around the scans: the scan range, or more where a scan's cube
// reaches further.
double viewRange(double scanRange, const QList<double> &cubeSizes);
// The pixel size of the standard views for a project type.
double tileResolution(int projectType);
// The three layout elements, top, front and left (empty when the project has
// no scan with a pose). Each is a standard view named after its file, with
// the resolution and tile width of the configuration; the scans used are
// those that are neither disabled nor virtual and have a pose.
QList<std::shared_ptr<ElementBaseSection>> build(zrd::ZRDx &index, const QvpFileHandler &project);

} // namespace standardlayouts
