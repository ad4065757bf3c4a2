#pragma once

#include <QString>

namespace qvdefs {

// Whether path, a file an export of the layout file writes, lies inside the
// project the layout file belongs to, with the links of its existing part
// resolved (ElementPaths): the project's folder as the layout file's path
// names it (the folder that holds the "<name>_Results" folder it lies in),
// or for a layout of no project the layout file's own folder. So an export
// never writes through a link that leads out of the project (an
// "Orthophotos" folder linked to one elsewhere), as the layout file's
// writer refuses to. False with a warning naming the file, the layout file
// and the project.
bool exportInsideProject(const QString &layoutFile, const QString &path);

} // namespace qvdefs
