#pragma once

#include <QtGlobal>

namespace qvdefs {

// Largest element exchange file the CAD converter writes for a drawing it
// reads, and the program reads back: a line of a drawing takes about 220
// bytes there, so a drawing of a million lines (the converter's entity
// bound) fits.
constexpr qint64 Kvo2DwgExchangeMaxBytes = qint64(256) << 20;
// Most elements the program reads back from one exchange file: the
// converter's entity bound.
constexpr int Kvo2DwgExchangeMaxElements = 1000000;

} // namespace qvdefs
