#pragma once

#include <QString>

class QFileDevice;

namespace qvdefs {

// Why a write to the file failed, as the system says it ("No space left on
// device", "File too large"). Qt reports a write the disk took only in part
// as "Unknown error"; then one more byte written straight to the file meets
// the system's error, so call it only for a file that is given up.
QString writeFailureReason(QFileDevice &file);

} // namespace qvdefs
