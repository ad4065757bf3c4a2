#include "project/OutputCandidate.h"

#include "defs/EnumTexts.h"

namespace {

bool isSheetType(int type)
{
    return type == 1008 || type == 1024 || type == 1025 || type == 1026;
}

} // namespace

QString outputCandidate(const OutputRequest &request, const OutputFolders &folders, int n, bool &searchEnds,
                        bool &supported)
{
    searchEnds = false;
    supported = true;
    const QString number = QString::number(n);
    switch (request.type) {
    case 1008:
        return folders.ortho + (request.projection == 1 ? QStringLiteral("Section_%1.kvo")
                                                         : QStringLiteral("Layout_%1.kvo"))
                                   .arg(number);
    case 1024:
        return folders.ortho + QStringLiteral("CylindricalSection_%1.kvo").arg(number);
    case 1025:
        return folders.ortho + QStringLiteral("PolygonalSection_%1.kvo").arg(number);
    case 1026:
        return folders.ortho + QStringLiteral("CurvedSection_%1.kvo").arg(number);
    case 1028:
        return folders.threeD + QStringLiteral("Cloud_%1").arg(number) + QLatin1Char('.') + folders.cloudFormat;
    case 1013:
        if (request.parentType == 1031) {
            return folders.threeD + QStringLiteral("ScanMesh_%1_%2.dwg").arg(request.parentScanId).arg(number);
        }
        return folders.threeD + QStringLiteral("Mesh_%1.dwg").arg(number);
    case 1041:
        return folders.threeD + QStringLiteral("Vectorize_%1.dwg").arg(number);
    case 1012:
        return folders.threeD + QStringLiteral("Volume_%1.pdf").arg(number);
    case 1019: {
        const QString suffix = qvdefs::imageFormat2Suffix(request.imageFormat);
        if (isSheetType(request.parentType)) {
            QString name = QStringLiteral("%1_Merger_%2.%3").arg(request.parentName, number, suffix);
            name.replace(QLatin1Char(' '), QLatin1Char('_'));
            return folders.documentation + name;
        }
        return folders.documentation + QStringLiteral("Merger_%1.%2").arg(number, suffix);
    }
    case 1029:
        return folders.documentation +
               QStringLiteral("PhotoMatch_%1.%2").arg(number, qvdefs::imageFormat2Suffix(request.imageFormat));
    case 1027:
        return folders.documentation + QStringLiteral("RegistrationReport_%1.pdf").arg(number);
    case 1020:
        return folders.documentation +
               (request.htmlExport ? QStringLiteral("Web_%1.html") : QStringLiteral("PDF_%1.pdf")).arg(number);
    case 1031:
        // A virtual scan's container does not depend on n.
        searchEnds = true;
        if (!request.virtualScan) {
            return QString();
        }
        return folders.indexFolder + QLatin1Char('/') + folders.projectBase +
               QStringLiteral("_V_%1").arg(request.scanId) + QStringLiteral(".zrd");
    case 1021:
        searchEnds = true;
        return QString();
    default:
        searchEnds = true;
        supported = false;
        return QString();
    }
}
