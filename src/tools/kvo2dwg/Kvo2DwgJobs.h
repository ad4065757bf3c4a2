#pragma once

#include "Kvo2DwgCommandLine.h"

#include <QTextStream>

// The converter's jobs. Each writes its messages to out and returns the
// program's exit code: 0 success, 1 failure.
namespace kvo2dwg {

int run(const Kvo2DwgCommandLine &cl, QTextStream &out);

// The drawing's output name: a ".dwg" name becomes ".dxf" (this converter
// writes DXF only), and so does a name without a suffix.
QString dxfOutputName(const QString &output);

} // namespace kvo2dwg
