/*
 * Builds the path of the n-th possible output file for a job type, from the request and the
 * project folders alone; it neither looks at the disk nor creates anything. The caller raises n
 * until a name suits it and must stop when searchEnds is set, because the result then no longer
 * changes with n.
 */
#include "project/OutputCandidate.h"

#include "defs/ElementTypes.h"
#include "defs/EnumTexts.h"
#include "ProjectHelpers.h"

namespace {

} // namespace

QString outputCandidate(const OutputRequest &request, const OutputFolders &folders, int n, bool &searchEnds,
                        bool &supported)
{
    // Defaults for the numbered kinds; only the last three cases change them.
    searchEnds = false;
    supported = true;
    const QString number = QString::number(n);
    switch (request.type) {
    case qvdefs::TYPE_SECTION:
        // The number is filled into the pattern before the folder is joined, so a percent sign in
        // the folder path is left alone. Number 3 gives "Section_3.kvo" for projection 1,
        // otherwise "Layout_3.kvo".
        return folders.ortho + (request.projection == 1 ? QStringLiteral("Section_%1.kvo")
                                                         : QStringLiteral("Layout_%1.kvo"))
                                   .arg(number);
    case qvdefs::TYPE_CYLINDRICALSECTION:
        return folders.ortho + QStringLiteral("CylindricalSection_%1.kvo").arg(number);
    case qvdefs::TYPE_POLYSECTION:
        return folders.ortho + QStringLiteral("PolygonalSection_%1.kvo").arg(number);
    case qvdefs::TYPE_CURVESECTION:
        return folders.ortho + QStringLiteral("CurvedSection_%1.kvo").arg(number);
    case qvdefs::TYPE_CLOUDEXPORT:
        return folders.threeD + QStringLiteral("Cloud_%1").arg(number) + QLatin1Char('.') + folders.cloudFormat;
    case qvdefs::TYPE_MESH:
        // The scan id is part of the name, so meshes of different scans are numbered separately:
        // scan 4, number 1 gives "ScanMesh_4_1.dwg".
        if (request.parentType == qvdefs::TYPE_SCAN) {
            return folders.threeD + QStringLiteral("ScanMesh_%1_%2.dwg").arg(request.parentScanId).arg(number);
        }
        return folders.threeD + QStringLiteral("Mesh_%1.dwg").arg(number);
    case qvdefs::TYPE_VECTORIZERGROUP:
        return folders.threeD + QStringLiteral("Vectorize_%1.dwg").arg(number);
    case qvdefs::TYPE_VOLUME:
        return folders.threeD + QStringLiteral("Volume_%1.pdf").arg(number);
    case qvdefs::TYPE_MERGER: {
        const QString suffix = qvdefs::imageFormat2Suffix(request.imageFormat);
        if (isSheetType(request.parentType)) {
            QString name = QStringLiteral("%1_Merger_%2.%3").arg(request.parentName, number, suffix);
            // Spaces are replaced in the file name only, not in the folder. Parent "Ground Floor",
            // number 2 and suffix "png" give "Ground_Floor_Merger_2.png".
            name.replace(QLatin1Char(' '), QLatin1Char('_'));
            return folders.documentation + name;
        }
        return folders.documentation + QStringLiteral("Merger_%1.%2").arg(number, suffix);
    }
    case qvdefs::TYPE_PHOTOMATCH:
        return folders.documentation +
               QStringLiteral("PhotoMatch_%1.%2").arg(number, qvdefs::imageFormat2Suffix(request.imageFormat));
    case qvdefs::TYPE_REGISTRATION:
        return folders.documentation + QStringLiteral("RegistrationReport_%1.pdf").arg(number);
    case qvdefs::TYPE_WEB:
        return folders.documentation +
               (request.htmlExport ? QStringLiteral("Web_%1.html") : QStringLiteral("PDF_%1.pdf")).arg(number);
    case qvdefs::TYPE_SCAN:
        // A virtual scan's container does not depend on n.
        searchEnds = true;
        // A plain scan gets an empty path but still counts as supported.
        if (!request.virtualScan) {
            return QString();
        }
        // The index folder has no slash at its end, so one is added here. Base "House" and scan id
        // 7 give "House_V_7.zrd".
        return folders.indexFolder + QLatin1Char('/') + folders.projectBase +
               QStringLiteral("_V_%1").arg(request.scanId) + QStringLiteral(".zrd");
    // Same empty result as the default case, but supported stays true, so the caller can tell a
    // kind without a file from an unknown one.
    case qvdefs::TYPE_TRANSFORM:
        searchEnds = true;
        return QString();
    default:
        searchEnds = true;
        supported = false;
        return QString();
    }
}
