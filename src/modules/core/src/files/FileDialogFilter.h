#pragma once

#include <QList>
#include <QString>

namespace qvdefs {

// File-dialog filter for export formats (codes of FileFormatExtensions and
// FileFormatNames): "All supported (*.dwg; *.dxf);; DWG(*.dwg);; DXF(*.dxf)".
// An empty list, or a code outside the tables, contributes nothing.
QString getFileFilter(const QList<int> &formats);

} // namespace qvdefs
