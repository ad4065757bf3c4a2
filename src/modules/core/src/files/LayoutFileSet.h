#pragma once

#include <QString>

namespace qvdefs {

// Deletes the files of one layout "<folder>/<base>.kvo": the sheet files
// "<base>_layout.*", "_reflectivity.*", "_color.*", "_shading.*", "_delta.*"
// and "_indexed.*" beside it (matched by exact name prefix, never as
// wildcards), the folders "<base>_results" and "<base>_info" (their content
// only when removeFolders is false) and the layout file. False, with nothing
// deleted, for a path that is no ".kvo" file; false when a folder or the
// file cannot be deleted. Symbolic links are deleted, never followed.
bool removeLayoutFileSet(const QString &kvoPath, bool removeFolders);

} // namespace qvdefs
