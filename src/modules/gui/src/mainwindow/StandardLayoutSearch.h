#pragma once

#include <QString>

class QvpFileHandler;

namespace standardlayouts {

// The first layout of the project, in project order, whose file reads and
// shows the view direction (1 top, 16 front, 4 left) on its first sheet;
// empty when none does. Unreadable files are logged and skipped.
QString firstOfProjection(const QvpFileHandler &project, int projection);

} // namespace standardlayouts
