#pragma once

#include <QList>
#include <QStringList>

// The item texts of the settings form's choice lists and the value each
// item stands for, by position. The texts are the untranslated source texts
// of the form's translation context.
namespace settingslists {

// Image resolutions of sections and layouts: "0.1 mm" … "100 m", 25 items.
const QStringList &resolutionItems();
// Metres of each resolution item: the size its text names.
const QList<double> &resolutionValues();

// "0.0 m" … "10 m" (qvdefs::ScanRangeMinValues) and "0 m" … "10000 m"
// (qvdefs::ScanRangeMaxValues).
const QStringList &minRadiusItems();
const QStringList &maxRadiusItems();

// "1 m", "1 dm", "1 cm", "1 mm", "100 μm": coordinate precision of 3D points.
const QStringList &precisionItems();

// "A0    (841 x 1189 mm)" … "Letter (8.5 x 11 inches)": PDF paper sizes
// in the order of qvdefs::PaperFormats.
const QStringList &paperItems();

// The position of `value` in `values` (within a relative 1e-9), or -1.
int indexOfValue(const QList<double> &values, double value);

} // namespace settingslists
