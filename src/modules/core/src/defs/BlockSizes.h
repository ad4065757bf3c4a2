#pragma once

#include <QList>
#include <QString>

namespace qvdefs {

// The block sizes (edge length in metres) into which the import cuts
// unordered point clouds, in the order of the import dialogs' "Block size"
// combo boxes. Each item sends the size written on it: "0.5 m" gives 0.5.
extern const QList<double> ImportBlockSizes;

// The text of item index ("0.5 m", "5 m", ..., "100000 m"); empty outside.
QString importBlockSizeText(int index);
// The size of item index in metres. An index outside the list (a combo box
// without a selection) gives the item shown on a fresh form, 5 m.
double importBlockSize(int index);

} // namespace qvdefs
