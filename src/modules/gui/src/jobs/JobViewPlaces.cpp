/*
 * Remembers a view's place and its sheet's extent under the path of its layout file, and gives the
 * place to the next view of that file. keep has to run while the closing window still holds its
 * viewer and layout handler, and restore once the new window has both.
 */
#include "jobs/JobViewPlaces.h"

#include "layout/KvoFileHandler.h"
#include "mdi/QCustomMdiSubWindow.h"

#include <QDebug>

#include <opencv2/core.hpp>

#include <memory>

namespace {

// The extent of the sheet the layout file of window describes, in sheet
// coordinates; empty when it has none.
QRectF sheetExtent(const QCustomMdiSubWindow &window)
{
    if (!window.kvoHandler) {
        return QRectF();
    }
    cv::Mat_<double> lower;
    cv::Mat_<double> upper;
    window.kvoHandler->getMinMaxCorners(lower, upper);
    // Each corner needs an x and a y; with fewer values the extent counts as empty, which restore
    // never accepts.
    if (lower.total() < 2 || upper.total() < 2) {
        return QRectF();
    }
    return QRectF(QPointF(lower(0), lower(1)), QPointF(upper(0), upper(1))).normalized();
}

MVCViewer2d *viewerOf(QCustomMdiSubWindow *window)
{
    return window ? qobject_cast<MVCViewer2d *>(window->widget()) : nullptr;
}

} // namespace

void JobViewPlaces::keep(QCustomMdiSubWindow *window)
{
    MVCViewer2d *viewer = viewerOf(window);
    if (!viewer || !window->kvoHandler) {
        return;
    }
    kept.insert(window->kvoHandler->getFilePath(), Kept{viewer->place(), sheetExtent(*window)});
}

void JobViewPlaces::restore(QCustomMdiSubWindow *window)
{
    MVCViewer2d *viewer = viewerOf(window);
    if (!viewer || !window->kvoHandler) {
        return;
    }
    const auto found = kept.constFind(window->kvoHandler->getFilePath());
    if (found == kept.constEnd()) {
        return;
    }
    const Kept was = found.value();
    // The entry was copied first because erasing ends the iterator. It is spent even when the
    // extent check below refuses the place.
    kept.erase(found);
    const QRectF extent = sheetExtent(*window);
    if (extent.isEmpty() || extent != was.extent) {
        qDebug().noquote() << QStringLiteral("The sheet of %1 has another extent: its view is fitted")
                                  .arg(window->kvoHandler->getFilePath());
        return;
    }
    viewer->restorePlace(was.place);
}
