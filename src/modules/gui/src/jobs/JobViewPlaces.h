#pragma once

#include "viewer2d/MVCViewer2d.h"

#include <QHash>
#include <QRectF>
#include <QString>

class QCustomMdiSubWindow;

// Where the views of layouts a job closes stood over their sheets, so that
// a view opened again after its job shows the same part of the sheet at the
// same zoom. The job may have computed the sheet again: the place is taken
// back only while the sheet's extent is the one the view showed, else the
// view keeps the fit it opened with.
class JobViewPlaces
{
public:
    // Notes where the 2D view in window stands, under its layout file;
    // nothing for a window without a 2D view or a layout file.
    void keep(QCustomMdiSubWindow *window);
    // Puts the 2D view in window back where the view of its layout file
    // stood, when its sheet's extent is the same; that place is forgotten.
    void restore(QCustomMdiSubWindow *window);
    void clear() { kept.clear(); }

private:
    struct Kept {
        MVCViewer2d::Place place;
        QRectF extent;
    };
    QHash<QString, Kept> kept;
};
