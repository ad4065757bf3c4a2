#include "elements/LayoutNodeUpgrade.h"
#include "defs/SheetTypes.h"

#include "defs/EnumTexts.h"
#include "files/FileSystemHelpers.h"
#include "files/XmlFiles.h"

#include <QDebug>
#include <QList>

namespace {

// Format version whose nodes these upgrades convert. The version is read from
// the same decimal text, so an exact comparison is intended.
constexpr double kOldVersion = 3.3;

bool isOldVersion(double version)
{
    return version == kOldVersion;
}

QDomElement appendSheet(QDomDocument document, QDomElement &sheets, const QString &type)
{
    QDomElement sheet = document.createElement(QStringLiteral("Sheet"));
    sheet.setAttribute(QStringLiteral("type"), type);
    sheets.appendChild(sheet);
    return sheet;
}

} // namespace

void updateOldSectionElement(QDomElement &node, double version)
{
    if (node.isNull() || !isOldVersion(version)) {
        return;
    }
    QDomDocument document = node.ownerDocument();
    QDomElement process = node.firstChildElement(QStringLiteral("Process"));
    const QDomElement geometry = node.firstChildElement(QStringLiteral("Geometry"));
    QDomElement contrast = node.firstChildElement(QStringLiteral("Contrast"));
    QDomElement exportNode = node.firstChildElement(QStringLiteral("Export"));

    QDomElement sheets = document.createElement(QStringLiteral("Sheets"));
    if (!process.isNull()) {
        process.appendChild(sheets);
    }
    QDomElement layout = appendSheet(document, sheets, qvdefs::layerTypes2QString(qvdefs::SHEET_LAYOUT));

    if (!contrast.isNull()) {
        qvdefs::moveAttributes(contrast, layout, QStringLiteral("background"));
        qvdefs::moveAttributes(contrast, layout, QStringLiteral("amplifying"));
        const QString intensity = contrast.attribute(QStringLiteral("intensity"), QStringLiteral("0.0"));
        if (intensity.toDouble() != 0.0) {
            appendSheet(document, sheets, qvdefs::layerTypes2QString(qvdefs::SHEET_REFLECTIVITY))
                .setAttribute(QStringLiteral("mix"), intensity);
        }
        const QString color = contrast.attribute(QStringLiteral("color"), QStringLiteral("0.0"));
        if (color.toDouble() != 0.0) {
            appendSheet(document, sheets, qvdefs::layerTypes2QString(qvdefs::SHEET_COLOR)).setAttribute(QStringLiteral("mix"), color);
        }
        if (qvdefs::QString2Bool(contrast.attribute(QStringLiteral("indexing"), QStringLiteral("false")))) {
            appendSheet(document, sheets, qvdefs::layerTypes2QString(qvdefs::SHEET_INDEXED))
                .setAttribute(QStringLiteral("mix"), QStringLiteral("1.0"));
        }
        node.removeChild(contrast);
    }

    QDomElement elevation = appendSheet(document, sheets, qvdefs::layerTypes2QString(qvdefs::SHEET_ELEVATION));
    if (!geometry.isNull()) {
        elevation.setAttribute(QStringLiteral("model"),
                               geometry.attribute(QStringLiteral("elevationmodel"), QStringLiteral("maximum")));
    }

    const QString type = node.attribute(QStringLiteral("type"));
    if (type == QLatin1String("delta") || type == QLatin1String("unfold") || type == QLatin1String("polysection")
        || type == QLatin1String("curvesection")) {
        if (!exportNode.isNull()) {
            exportNode.setAttribute(QStringLiteral("pdf"), qvdefs::bool2QString(true));
        }
        QDomElement delta = appendSheet(document, sheets, qvdefs::layerTypes2QString(qvdefs::SHEET_DELTA));
        QDomElement pdf = exportNode.firstChildElement(QStringLiteral("PDF"));
        if (!pdf.isNull()) {
            if (!process.isNull()) {
                for (QDomElement path : qvdefs::elementsBelow(process, QStringLiteral("FilePath"))) {
                    if (path.attribute(QStringLiteral("type")) == QLatin1String("pdf")) {
                        path.parentNode().removeChild(path);
                        pdf.appendChild(path);
                    }
                }
            }
            for (QDomElement ramp : qvdefs::elementsBelow(pdf, QStringLiteral("ColorRamp"))) {
                ramp.parentNode().removeChild(ramp);
                delta.appendChild(ramp);
            }
        }
    }

    if (type == QLatin1String("delta")) {
        node.setAttribute(QStringLiteral("type"), QStringLiteral("section"));
    } else if (type == QLatin1String("unfold")) {
        node.setAttribute(QStringLiteral("type"), QStringLiteral("cylindricalsection"));
    }
}
