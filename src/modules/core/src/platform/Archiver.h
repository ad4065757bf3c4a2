#pragma once

#include <QString>

namespace qvplatform {

// The zip archiver (7za): beside the program first, then on PATH. Empty when
// there is none.
QString archiverProgram();

} // namespace qvplatform
