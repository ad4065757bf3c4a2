#include "elements/product/ElementMerger.h"
#include "defs/ExportTypes.h"

#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "defs/EnumTexts.h"
#include "defs/SheetTypes.h"
#include "defs/Units.h"
#include "elements/ElementPaths.h"
#include "elements/annotation/AnnotationDom.h"
#include "elements/product/ProductSettings.h"
#include "elements/section/SectionSettings.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>


namespace {

// Export switch codes (indexes of the file format list).


const char *const kForceProjectionKey = "ForceProjection";

} // namespace

ElementMerger::ElementMerger()
{
    setFlags(getFlags() | DUPLICATEABLE);
    setSheetTypes(qvdefs::SHEET_LAYOUT);
    setExportType(qvdefs::EXPORT_TXT, true);
    const std::shared_ptr<ConfigFileHandler> config = ConfigFileHandler::getInstance();
    if (!config) {
        return;
    }
    m_logo = config->getQString(QStringLiteral("Web-logo"), QString());
    setCadUnit(qvdefs::QString2Unit(config->getQString(QStringLiteral("DXFUnit"), QStringLiteral("meter"))));
    m_imageType = qvdefs::QString2ImageFormat(config->getQString(QStringLiteral("ImageType"), QStringLiteral("png")));
    m_cut = config->getBool(QStringLiteral("Merger_Cut"), true);
    m_grid = config->getBool(QStringLiteral("Merger_Grid"), true);
    m_scaler = config->getBool(QStringLiteral("Merger_Scaler"), true);
    m_annotations = config->getBool(QStringLiteral("Merger_Annotations"), false);
    setExportType(qvdefs::EXPORT_DXF, config->getBool(QStringLiteral("WriteDXF"), true));
    setExportType(qvdefs::EXPORT_DWG, config->getBool(QStringLiteral("WriteDWG"), true));
    setExportType(qvdefs::EXPORT_COLLADA, config->getBool(QStringLiteral("WriteCollada"), true));
    setExportType(qvdefs::EXPORT_DIRECTX, config->getBool(QStringLiteral("WriteXFile"), false));
    setExportType(qvdefs::EXPORT_3DS, config->getBool(QStringLiteral("Write3DS"), false));
    setForceProjection(configuredNameIndex(QLatin1String(kForceProjectionKey), qvdefs::ForceProjectionNames,
                                           qvdefs::ForceProjectionNames.at(0)));
}

ElementMerger::~ElementMerger() = default;

void ElementMerger::print(bool full)
{
    if (full) {
        ElementArea::print(full);
    } else {
        qDebug().nospace().noquote() << "Element Type: " << typeName();
    }
    qDebug().nospace().noquote() << "Element SRect: " << getPolygon().boundingRect();
    qDebug().nospace().noquote() << "ImgExt: " << qvdefs::imageFormat2Suffix(m_imageType);
    qDebug().nospace().noquote() << "ImgCut/Transp: " << m_cut << " " << m_transparent;
    qDebug().nospace().noquote() << "ImgGrid: " << m_grid;
    qDebug().nospace().noquote() << "ImgScaler: " << m_scaler;
    qDebug().nospace().noquote() << "Annotations: " << m_annotations;
    qDebug().nospace().noquote() << "ImgLogo: " << m_logo;
}

void ElementMerger::clone(std::shared_ptr<Element> target)
{
    ElementArea::clone(target);
    ElementProcessable::clone(target);
    auto *merger = dynamic_cast<ElementMerger *>(target.get());
    if (!merger || merger == this) {
        return;
    }
    merger->setColorMode(m_colorMode);
    merger->setDownsample(m_downsample);
    merger->setImgExt(m_imageType);
    merger->setImgCut(m_cut);
    merger->setImgTransparent(m_transparent);
    merger->setImgGrid(m_grid);
    merger->setScanMarker(m_scanMarker);
    merger->setImgScaler(m_scaler);
    merger->setAnnotations(m_annotations);
    merger->setImgLogo(m_logo);
}

QDomElement ElementMerger::toDomElement(QDomDocument &document, const QString &path)
{
    QDomElement node = Element::toDomElement(document, path);
    node.setAttribute(QStringLiteral("type"), QStringLiteral("merger"));

    QDomElement process = toDomProcess(document, path);
    process.setAttribute(QStringLiteral("scaler"), qvdefs::bool2QString(m_scaler));
    process.setAttribute(QStringLiteral("annotations"), qvdefs::bool2QString(m_annotations));
    process.setAttribute(QStringLiteral("grid"), qvdefs::bool2QString(m_grid));
    process.setAttribute(QStringLiteral("cut"), qvdefs::bool2QString(m_cut));
    process.setAttribute(QStringLiteral("scanmarker"), qvdefs::bool2QString(m_scanMarker));
    process.setAttribute(QStringLiteral("transparent"), qvdefs::bool2QString(m_transparent));
    process.setAttribute(QStringLiteral("downsample"), QString::number(m_downsample));
    process.setAttribute(QStringLiteral("sheet"), qvdefs::layerTypes2QString(getSheetTypes()));
    if (m_colorMode == 1) {
        process.setAttribute(QStringLiteral("colormode"), QStringLiteral("gray"));
    } else if (m_colorMode == 2) {
        process.setAttribute(QStringLiteral("colormode"), QStringLiteral("indexed"));
    }
    node.appendChild(process);

    // The closing vertex (a repeat of the first, from the fourth vertex on)
    // is implied and left out.
    QDomElement geometry = document.createElement(QStringLiteral("Geometry"));
    const QPolygonF outline = getPolygon();
    for (int i = 0; i < outline.size(); ++i) {
        if (i >= 3 && outline[i] == outline.first()) {
            continue;
        }
        geometry.appendChild(annotationdom::writePoint2d(document, outline[i].x(), outline[i].y()));
    }
    node.appendChild(geometry);

    QDomElement exports = toDomExport(document);
    exports.setAttribute(QStringLiteral("unit"), qvdefs::unit2QString(qvdefs::UNITS(getCadUnit()), 1));
    exports.setAttribute(QStringLiteral("extension"), qvdefs::imageFormat2Suffix(m_imageType));
    exports.setAttribute(QStringLiteral("extra"),
                         productsettings::nameOrDefault(getForceProjection(), qvdefs::ForceProjectionNames,
                                                        QLatin1String(kForceProjectionKey)));
    node.appendChild(exports);
    return node;
}

bool ElementMerger::fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path)
{
    Element::fromDomElement(document, element, path);

    const QDomElement process = element.firstChildElement(QStringLiteral("Process"));
    if (!process.isNull()) {
        fromDomProcess(process, path);
    }
    // A missing Process reads as its attributes' defaults.
    auto flag = [&process](const char *name, const char *def) {
        return qvdefs::QString2Bool(process.attribute(QLatin1String(name), QLatin1String(def)));
    };
    m_scaler = flag("scaler", "true");
    m_annotations = flag("annotations", "false");
    m_grid = flag("grid", "true");
    m_cut = flag("cut", "true");
    m_scanMarker = flag("scanmarker", "false");
    m_transparent = flag("transparent", "true");
    m_downsample = process.attribute(QStringLiteral("downsample"), QStringLiteral("1")).toInt();
    setSheetTypes(qvdefs::QString2LayerType(process.attribute(QStringLiteral("sheet"), QStringLiteral("layout"))));
    m_colorMode = 0;
    const QString colorMode = process.attribute(QStringLiteral("colormode")).trimmed().toLower();
    if (colorMode == QLatin1String("gray")) {
        m_colorMode = 1;
    } else if (colorMode == QLatin1String("indexed")) {
        m_colorMode = 2;
    }

    const QDomElement geometry = element.firstChildElement(QStringLiteral("Geometry"));
    if (geometry.isNull()) {
        return false;
    }
    m_imageType = qvdefs::imageFormatFromFileName(getOutputFile());

    // Repeats are dropped from the fourth vertex on; the first three stay as
    // they are, so a degenerate outline keeps its vertex count.
    QPolygonF outline;
    const QDomNodeList points = geometry.elementsByTagName(QStringLiteral("Point2d"));
    for (int i = 0; i < points.size(); ++i) {
        const QPointF p = annotationdom::readPoint2d(points.at(i).toElement());
        if (outline.size() >= 3 && p == outline.last()) {
            continue;
        }
        outline.append(p);
    }
    if (!outline.isEmpty()) {
        outline.append(outline.first());
    }
    setPolygon(outline);
    setCursorPoint(outline.isEmpty() ? QPointF() : outline.first());

    const QDomElement exports = element.firstChildElement(QStringLiteral("Export"));
    if (!exports.isNull()) {
        fromDomExport(exports);
    }
    setCadUnit(qvdefs::QString2Unit(exports.attribute(QStringLiteral("unit"), QStringLiteral("meter"))));
    m_imageType = qvdefs::QString2ImageFormat(exports.attribute(QStringLiteral("extension"), QStringLiteral("png")));
    setForceProjection(productsettings::indexOrDefault(exports.attribute(QStringLiteral("extra"), QStringLiteral("none")),
                                                       qvdefs::ForceProjectionNames,
                                                       QLatin1String(kForceProjectionKey)));
    return true;
}

bool ElementMerger::cleanProcessed()
{
    const QString output = getOutputFile();
    if (output.isEmpty()) {
        return true;
    }
    const QFileInfo info(output);
    if (!info.exists() && !info.isSymLink()) {
        return true;
    }
    if (!ElementPaths::isInside(output, ElementPaths::allowedRoots(output)) || info.isDir()) {
        qWarning().nospace().noquote() << "ElementMerger::cleanProcessed: not removed: " << output;
        return false;
    }
    // A link is removed as a link; its target stays.
    return QFile::remove(output);
}
