#pragma once

#include <QString>
#include <QUrl>

namespace Qt3DExtrasQV {

// URL of one of the GLSL files compiled into the program's resources under
// "qrc:/modules/gui/src/qt3d/shaders/", registering those resources first
// (the gui module is a static library, so they need an explicit init).
QUrl shaderUrl(const QString &fileName);

} // namespace Qt3DExtrasQV
