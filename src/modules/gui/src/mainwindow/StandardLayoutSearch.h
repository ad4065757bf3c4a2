#pragma once

#include <QString>
#include <QStringList>

class QvpFileHandler;

namespace standardlayouts {

// The first layout of the project, in project order, whose file reads and
// shows the view direction (1 top, 16 front, 4 left) on its first sheet;
// empty when none does. Unreadable files are logged and skipped.
QString firstOfProjection(const QvpFileHandler &project, int projection);

// The standard views that lie where they are computed (the default files
// of viewFiles: the project file lists no layout for them) and are the
// project's own: files that name this project, that the project does not
// list as another layout, and that show their view (top, front, left) on
// their first sheet. This edition never writes the project file, so views
// the jobs computed for a project that listed none are found here at the
// next opening. Top, front, left order.
QStringList unlistedViewFiles(const QvpFileHandler &project);

} // namespace standardlayouts
