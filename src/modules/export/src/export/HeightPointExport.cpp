/*
 * Writes up to three files for one set of height points and stops at the first that fails; files
 * written before it stay.
 */
#include "export/HeightPointExport.h"

#include "defs/ExportTypes.h"
#include "export/KvoExport.h"
#include "export/KvoExportText.h"
#include "files/FileSystemHelpers.h"

#include <QFileInfo>

namespace qvdefs {

bool writeHeightPointFiles(const QString &file, const QList<std::shared_ptr<ElementHeightPoint>> &points,
                           bool writeIdentifier, bool writeNumber, UNITS unit, bool drawing, bool drawingIsDxf,
                           bool collada, QString &failure)
{
    if (!writeHP2File(changeSuffix(file, QStringLiteral("xyz")), points, writeIdentifier, writeNumber, unit)) {
        failure = QStringLiteral("Failed to write XYZ file");
        return false;
    }
    // The format passed is EXPORT_DXF for either tick, so drawingIsDxf changes just the message.
    // An empty list fails here, as writeHP2Teigha refuses it.
    if (drawing && !writeHP2Teigha(file, points, unit, EXPORT_DXF)) {
        failure = drawingIsDxf ? QStringLiteral("Failed to write DXF file") : QStringLiteral("Failed to write DWG file");
        return false;
    }
    if (collada) {
        // For /a/pts.v2.xyz the complete base name is pts.v2, giving /a/pts.v2.dae.
        const QFileInfo info(file);
        if (!writeHP2DAE(info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".dae"),
                         points, unit)) {
            failure = QStringLiteral("Failed to write DAE file");
            return false;
        }
    }
    return true;
}

} // namespace qvdefs
