#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class Element;
class QCustomMdiSubWindow;

// Heights of height points from the elevation sheet of a layout shown in a
// view window (the geometry itself is heightpoint::elevate and
// heightpoint::elevateAlongNormal).
namespace layoutelevation {

// Straight down in the layout frame (mean window, own pixel or nearest
// valid pixel), or along each point's normal. False, with nothing changed,
// when no window shows the file, the list is empty, the layout has no
// elevation sheet or the sheet cannot be read. With removeFailed the points
// that got no height leave the list (false when none is left). The model is
// not told.
bool updateElevation(const QString &layoutFile, QList<std::shared_ptr<Element>> &points, bool removeFailed = false);
bool updateElevationNormal(const QString &layoutFile, QList<std::shared_ptr<Element>> &points);
// The same on a given window (the one that shows the layout).
bool updateElevationIn(QCustomMdiSubWindow *window, QList<std::shared_ptr<Element>> &points, bool removeFailed);
bool updateElevationNormalIn(QCustomMdiSubWindow *window, QList<std::shared_ptr<Element>> &points);

// The view window that shows a layout file: the project manager's, unless
// a test installed its own lookup (empty restores it).
using WindowLookup = std::function<QCustomMdiSubWindow *(const QString &)>;
void setWindowLookup(WindowLookup lookup);
QCustomMdiSubWindow *layoutWindow(const QString &file);

} // namespace layoutelevation
