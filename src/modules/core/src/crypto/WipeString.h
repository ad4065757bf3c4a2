#pragma once

#include <QString>

#include <algorithm>

namespace cv {

// Overwrites a password's characters with zeros where they lie, for a
// string that holds them alone. Allocates nothing, so that destructors may
// call it when memory has run out: a string that shares its characters with
// another copy is left as it is (overwriting would first copy them, and wipe
// only the copy), the last copy wipes them.
inline void wipeString(QString &text) noexcept
{
    if (!text.isEmpty() && text.isDetached()) {
        std::fill_n(const_cast<QChar *>(text.constData()), text.size(), QChar(0));
    }
}

} // namespace cv
