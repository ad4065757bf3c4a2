#pragma once

#include "Kvo2DwgCommandLine.h"

#include <QTextStream>

#include <atomic>

// The converter's jobs. Each writes its messages to out and returns the
// program's exit code: 0 success, 1 failure.
namespace kvo2dwg {

// stop, when given, is asked while the job reads and writes: once it is set
// the job ends with "Kvo2Dwg: stopped; nothing written" and code 1, the
// file it was writing removed and an earlier one of that name untouched.
int run(const Kvo2DwgCommandLine &cl, QTextStream &out, const std::atomic<bool> *stop = nullptr);

// The drawing's output name: a ".dwg" name becomes ".dxf" (this converter
// writes DXF only), and so does a name without a suffix.
QString dxfOutputName(const QString &output);

} // namespace kvo2dwg
