#include "elements/ElementBaseSection.h"
#include "geometry/HomogeneousPoint.h"
#include "defs/ExportTypes.h"

#include "defs/ElementTypes.h"

#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "defs/EnumTexts.h"
#include "defs/SheetTypes.h"
#include "elements/ElementPaths.h"
#include "elements/section/SectionSettings.h"
#include "files/FileSystemHelpers.h"
#include "files/LayoutFileSet.h"
#include "files/XmlFiles.h"
#include "matrix/MatPrint.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Geometry children of the node, by handle id 2..7.
const char *const kHandleTags[] = {"PX", "NX", "PY", "NY", "PZ", "NZ"};

// The index is the stored model code and the text is what the project file holds, so reordering
// entries changes the meaning of saved and in-memory values. mixModelName and mixModelFromName
// hard-code the length of five and must change with the table.
const char *const kElevationModels[] = {"none", "minimum", "maximum", "mean", "minmaxmean"};

// Gives a text that the QColor string constructor in readSheets can turn back into the same
// colour. The comparison includes alpha, so only opaque white and black get a name:
// half-transparent white becomes "#80ffffff" and opaque red "#ffff0000".
QString backgroundText(const QColor &color)
{
    if (color == QColor(Qt::white)) {
        return QStringLiteral("white");
    }
    if (color == QColor(Qt::black)) {
        return QStringLiteral("black");
    }
    return color.name(QColor::HexArgb);
}

} // namespace

// Every setter called here runs this class's version or a base's, even while a derived section is
// being built, because virtual calls do not reach a derived class during construction.
ElementBaseSection::ElementBaseSection()
{
    // Adds to the flags the bases have set instead of replacing them: Element's default 358 with
    // 16, 128 and 512 added gives 1014.
    setFlags(getFlags() | FIXABLE | MULTIVIEWABLE | DUPLICATEABLE);

    // The default clip box, as pairs of opposite face points: 2 wide along x, 40 along z and 6
    // along y. The handle tags name the box's own axes, not the world's, so PY (id 4) lies at z =
    // 20 and PZ (id 6) at y = 3, which makes the box upright.
    handles.insert(2, cv::homogeneousPoint(1, 0, 0));
    handles.insert(3, cv::homogeneousPoint(-1, 0, 0));
    handles.insert(4, cv::homogeneousPoint(0, 0, 20));
    handles.insert(5, cv::homogeneousPoint(0, 0, -20));
    handles.insert(6, cv::homogeneousPoint(0, 3, 0));
    handles.insert(7, cv::homogeneousPoint(0, -3, 0));

    const std::shared_ptr<ConfigFileHandler> config = ConfigFileHandler::getInstance();
    m_background = config->getQColor(QStringLiteral("Section_BackGroundColor"), QColor(Qt::white));
    const qint64 tilePixel = config->getLong(QStringLiteral("TilePixel"), 1000);
    const double tileResolution = config->getDouble(QStringLiteral("TileResolution"), 0.005);
    // Edge length of a tile in the unit of the resolution: 1000 pixels at 0.005 give 5.0.
    // fromDomElement repeats this product, since the file stores the resolution but not the tile
    // size.
    m_imgTileSize = double(tilePixel) * tileResolution;
    setRangeMax(config->getDouble(QStringLiteral("ScanRange"), 50.0));
    m_imgExt = qvdefs::QString2ImageFormat(config->getQString(QStringLiteral("ImageType"), QStringLiteral("png")));
    setCadUnit(qvdefs::QString2Unit(config->getQString(QStringLiteral("DXFUnit"), QStringLiteral("meter"))));
    setForceProjection(configuredNameIndex(QStringLiteral("ForceProjection"), qvdefs::ForceProjectionNames,
                                           qvdefs::ForceProjectionNames.at(0)));
    m_mixRefl = config->getDouble(QStringLiteral("IntensityMixing"), 0.0);
    m_mixColor = config->getDouble(QStringLiteral("ColorMixing"), 0.0);
    m_mixIndex = config->getDouble(QStringLiteral("IndexedMixing"), 0.0);
    m_amplifying = config->getDouble(QStringLiteral("Section_Amplifying"), 0.0);

    // Layout and elevation are always on at the start. A reflectivity, colour or shading sheet
    // joins when its weight is above zero, so an IntensityMixing of 0.3 with the other weights at
    // 0 gives layout, elevation and reflectivity.
    quint64 sheets = qvdefs::SHEET_LAYOUT | qvdefs::SHEET_ELEVATION;
    if (m_mixRefl > 0.0) {
        sheets |= qvdefs::SHEET_REFLECTIVITY;
    }
    if (m_mixColor > 0.0) {
        sheets |= qvdefs::SHEET_COLOR;
    }
    if (m_mixShading > 0.0) {
        sheets |= qvdefs::SHEET_SHADING;
    }
    if (config->getBool(QStringLiteral("Section_Delta"), false)) {
        sheets |= qvdefs::SHEET_DELTA;
    }
    setSheetTypes(sheets);

    for (const qvdefs::ExportFormat &format : qvdefs::exportFormatTable()) {
        // Formats without this offer bit are left as the base set them; the others take their
        // configured value or the table's default.
        if (format.offers & qvdefs::OFFER_SECTION_DEFAULT) {
            setExportType(format.id, config->getBool(QLatin1String(format.configKey), format.configDefault));
        }
    }
}

ElementBaseSection::~ElementBaseSection() = default;

// Expects exactly one sheet bit. A mask of several bits matches no case and gives 0.0, like a
// sheet kind that has no weight.
double ElementBaseSection::getSheetMix(quint64 kind) const
{
    switch (kind) {
    case qvdefs::SHEET_REFLECTIVITY: return getMixRefl();
    case qvdefs::SHEET_COLOR: return getMixColor();
    case qvdefs::SHEET_SHADING: return getMixShading();
    case qvdefs::SHEET_INDEXED: return getMixIndex();
    default: return 0.0;
    }
}

// Counterpart of getSheetMix, used by readSheets; a kind without a weight is ignored.
void ElementBaseSection::setSheetMix(quint64 kind, double weight)
{
    switch (kind) {
    case qvdefs::SHEET_REFLECTIVITY: setMixRefl(weight); break;
    case qvdefs::SHEET_COLOR: setMixColor(weight); break;
    case qvdefs::SHEET_SHADING: setMixShading(weight); break;
    case qvdefs::SHEET_INDEXED: setMixIndex(weight); break;
    default: break;
    }
}

// An explicitly set path wins. Otherwise the output file serves as the layout, but only if it ends
// in ".kvo" in lower case; any other output yields an empty string.
QString ElementBaseSection::getLayoutPath() const
{
    if (!m_layoutPath.isEmpty()) {
        return m_layoutPath;
    }
    const QString output = getOutputFile();
    return output.endsWith(QLatin1String(".kvo")) ? output : QString();
}

QString ElementBaseSection::mixModelName(int model)
{
    // Guards the table access: a code such as 7 is written as "maximum", the same fallback
    // mixModelFromName uses for unknown text.
    if (model < 0 || model > 4) {
        return QStringLiteral("maximum");
    }
    return QLatin1String(kElevationModels[model]);
}

// Ignores case and surrounding blanks, so " Mean " gives 3. Text that matches no entry, including
// an empty attribute, gives the maximum model.
int ElementBaseSection::mixModelFromName(const QString &text)
{
    const QString t = text.trimmed().toLower();
    for (int i = 0; i < 5; ++i) {
        if (t == QLatin1String(kElevationModels[i])) {
            return i;
        }
    }
    return ELEVATION_MAXIMUM;
}

// Each base copies its own part first, so a target that is not a section still receives the shared
// state before the early return. Fields added to this class need a line here to reach the copy.
void ElementBaseSection::clone(std::shared_ptr<Element> target)
{
    Element::clone(target);
    ElementProcessable::clone(target);
    ElementDeltaAdapter::clone(target);
    ElementPDFAdapter::clone(target);
    const std::shared_ptr<ElementBaseSection> other = std::dynamic_pointer_cast<ElementBaseSection>(target);
    if (!other || other.get() == this) {
        return;
    }
    for (auto it = handles.cbegin(); it != handles.cend(); ++it) {
        // Copying a cv::Mat shares its data, so without the deep copy moving a handle of one
        // section would move it in the other. Handles that only the target has are kept.
        other->handles.insert(it.key(), it.value().clone());
    }
    // Passes the stored path, not the result of getLayoutPath, so an empty path stays empty and
    // the copy goes on deriving its layout from its own output file.
    other->setLayoutPath(m_layoutPath);
    other->setUnscaledHalfDepth(m_unscaledHalfDepth);
    other->setBackground(getBackground());
    other->setMixRefl(getMixRefl());
    other->setMixColor(getMixColor());
    other->setMixIndex(getMixIndex());
    other->setTileRes(getTileRes());
    other->setImgTileSize(getImgTileSize());
    other->setAmplifying(getAmplifying());
    other->setImgExt(getImgExt());
    other->setElevationModel(getElevationModel());
    other->setProjectM(getProjectM().clone());
}

// With all unset, the parts of the bases shrink to the type name; the section part is printed
// either way.
void ElementBaseSection::print(bool all)
{
    if (all) {
        Element::print(all);
        ElementProcessable::print(all);
        ElementViewAble::print(all);
        ElementDeltaAdapter::print(all);
        ElementPDFAdapter::print(all);
    } else {
        qDebug().nospace().noquote() << "Element Type: " << typeName();
    }
    qDebug().nospace().noquote() << "BaseSection ------------------";
    qDebug().nospace().noquote() << "IsStandardView: " << qvdefs::bool2QString(isStandardView());
    qDebug().nospace().noquote() << "Background: " << getBackground().name(QColor::HexArgb);
    qDebug().nospace().noquote() << "MixRefl: " << getMixRefl();
    qDebug().nospace().noquote() << "MixColor: " << getMixColor();
    qDebug().nospace().noquote() << "MixIndex: " << getMixIndex();
    qDebug().nospace().noquote() << "TileRes: " << getTileRes();
    qDebug().nospace().noquote() << "ImgTileSize: " << getImgTileSize();
    qDebug().nospace().noquote() << "ImgExt: " << getImgExt();
    qDebug().nospace().noquote() << "CADUnit: " << getCadUnit();
    qDebug().nospace().noquote() << "ForceP: " << getForceProjection();
    qDebug().nospace().noquote() << "SheetTypes: " << qvdefs::layerTypes2QString(getSheetTypes());
    qDebug().nospace().noquote() << "DXF: " << qvdefs::bool2QString(isExportType(qvdefs::EXPORT_DXF));
    qDebug().nospace().noquote() << "DWG: " << qvdefs::bool2QString(isExportType(qvdefs::EXPORT_DWG));
    qDebug().nospace().noquote() << "DAE: " << qvdefs::bool2QString(isExportType(qvdefs::EXPORT_COLLADA));
    for (auto it = handles.cbegin(); it != handles.cend(); ++it) {
        const cv::Mat row = it.value().empty() ? cv::Mat() : cv::Mat(it.value().reshape(1, 1));
        qDebug().nospace().noquote() << sectionHandleName(it.key()) << "   : " << row;
    }
    qDebug().nospace().noquote() << "->ProjectType: " << qvdefs::projection2QString(getViewDirection());
    // Printing is not read-only: the projection matrix is recomputed from the box and stored, so
    // that the output fits the current handles.
    setProjectM(getBoxProjectionM());
    cv::printMatrix(getProjectM(), QStringLiteral("ProjectM"), 6);
    cv::printMatrix(getBoxCorners(), QStringLiteral("ProjectClip"), 6);
}

QDomElement ElementBaseSection::toDomElement(QDomDocument &document, const QString &path)
{
    QDomElement node = Element::toDomElement(document, path);
    // Only the top view is written as "section". Every other direction becomes "layout", which
    // fromDomElement reads as the front view. Elements of another type code keep the attribute as
    // the base left it.
    if (getType() == qvdefs::TYPE_SECTION) {
        node.setAttribute(QStringLiteral("type"),
                          getProjection() == qvdefs::PROJECTION_TOP ? QStringLiteral("section")
                                                                     : QStringLiteral("layout"));
    }

    QDomElement process = toDomProcess(document, path);
    process.appendChild(toDomUsedScans(document));
    // QDom elements are handles to shared nodes, so the Sheets added to process after this line
    // still end up in the tree. Sheets must sit inside Process, because that is where readSheets
    // looks.
    node.appendChild(process);
    QDomElement sheets = document.createElement(QStringLiteral("Sheets"));
    process.appendChild(sheets);

    const quint64 kinds = getSheetTypes();
    // The table sets the order of the sheets in the file, and a kind that is not in it is not
    // written even if its bit is set.
    for (const qvdefs::SheetKind *row : qvdefs::sectionSheetOrder()) {
        const quint64 kind = row->bit;
        if (!(kinds & kind)) {
            continue;
        }
        QDomElement sheet = document.createElement(QStringLiteral("Sheet"));
        sheet.setAttribute(QStringLiteral("type"), qvdefs::layerTypes2QString(kind));
        sheets.appendChild(sheet);
        switch (row->sectionSetting) {
        case qvdefs::SheetSetting::Layout:
            sheet.setAttribute(QStringLiteral("background"), backgroundText(getBackground()));
            sheet.setAttribute(QStringLiteral("amplifying"), getAmplifying());
            break;
        case qvdefs::SheetSetting::Mix:
            sheet.setAttribute(QStringLiteral("mix"), getSheetMix(kind));
            break;
        case qvdefs::SheetSetting::Delta:
            ElementDeltaAdapter::toDomElement(sheet, path);
            break;
        case qvdefs::SheetSetting::Elevation:
            sheet.setAttribute(QStringLiteral("model"), mixModelName(getElevationModel()));
            break;
        case qvdefs::SheetSetting::None:
            break;
        }
    }

    QDomElement geometry = document.createElement(QStringLiteral("Geometry"));
    node.appendChild(geometry);
    geometry.setAttribute(QStringLiteral("resolution"), getTileRes());
    geometry.setAttribute(QStringLiteral("range"), getRangeMax());
    // Handle id and tag index differ by 2, so id 4 is written as kHandleTags[2], "PY". An empty or
    // absent handle is skipped here, yet fromDomElement accepts a geometry only with all six.
    for (int id = 2; id <= 7; ++id) {
        const auto it = handles.constFind(id);
        if (it == handles.constEnd() || it->empty()) {
            continue;
        }
        cv::Mat values;
        // Handles may hold another element type; the file gets doubles, which is also what the
        // reader parses into.
        it->convertTo(values, CV_64F);
        geometry.appendChild(writeMatToDom(document, QLatin1String(kHandleTags[id - 2]), values));
    }

    QDomElement exportNode = toDomExport(document);
    node.appendChild(exportNode);
    exportNode.setAttribute(QStringLiteral("unit"), qvdefs::unit2QString(qvdefs::UNITS(getCadUnit()), 1));
    exportNode.setAttribute(QStringLiteral("extension"), qvdefs::imageFormat2Suffix(getImgExt()));
    const int force = getForceProjection();
    // The list has no name for an index outside it; such a value means none.
    exportNode.setAttribute(QStringLiteral("extra"), force >= 0 && force < qvdefs::ForceProjectionNames.size()
                                                         ? qvdefs::ForceProjectionNames.at(force)
                                                         : qvdefs::ForceProjectionNames.at(0));
    ElementPDFAdapter::toDomElement(exportNode, path);
    return node;
}

// A false result does not roll back: the base data, the projection and whatever was read before
// the failing step stay changed, so the caller should not go on using the element as if untouched.
bool ElementBaseSection::fromDomElement(QDomDocument &document, const QDomElement &node, const QString &path)
{
    Element::fromDomElement(document, node, path);

    const QString typeText = node.attribute(QStringLiteral("type"));
    const QString type = typeText.trimmed().toLower();
    if (type == QLatin1String("layout")) {
        setProjection(qvdefs::PROJECTION_FRONT);
    } else if (type == QLatin1String("section")) {
        // "delta" leaves the projection as it was. An unknown or missing type is only warned about
        // and read as a top view; it does not fail the load.
        setProjection(qvdefs::PROJECTION_TOP);
    } else if (type != QLatin1String("delta")) {
        setProjection(qvdefs::PROJECTION_TOP);
        qWarning().nospace().noquote() << "Error in parsing ElementBaseSection type = " << typeText;
    }
    setStretch(getProjection() == qvdefs::PROJECTION_FRONT);

    const QDomElement process = node.firstChildElement(QStringLiteral("Process"));
    // The order matters through short-circuiting: the first failing step stops the ones after it.
    if (process.isNull() || !fromDomProcess(process, path) || !fromDomUsedScans(process)
        || !readSheets(process, path)) {
        return false;
    }

    const QDomElement geometry = node.firstChildElement(QStringLiteral("Geometry"));
    if (geometry.isNull()) {
        return false;
    }
    // All six points are parsed and checked before any is stored, so a missing point, one with
    // three values or one holding NaN or infinity leaves the old box whole.
    cv::Mat_<double> box[6];
    for (int i = 0; i < 6; ++i) {
        box[i] = qvdefs::parseMat(geometry.firstChildElement(QLatin1String(kHandleTags[i])));
        // Only a whole homogeneous point makes a face handle.
        if (box[i].total() != 4 || !cv::checkRange(box[i])) {
            return false;
        }
    }
    for (int i = 0; i < 6; ++i) {
        // Brings every point to a 4x1 column, whether the file gave it as a row or a column.
        handles.insert(i + 2, cv::Mat(box[i].reshape(1, 4)));
    }
    // Has to follow the handle inserts, or the matrix would describe the previous box.
    setProjectM(getBoxProjectionM());

    // The defaults here apply only when the attribute is absent; text that is not a number becomes
    // 0. A file without a range gets 30, not the constructor's configured value.
    setTileRes(geometry.attribute(QStringLiteral("resolution"), QStringLiteral("0.005")).toDouble());
    const qint64 tilePixel = ConfigFileHandler::getInstance()->getLong(QStringLiteral("TilePixel"), 1000);
    setImgTileSize(getTileRes() * double(tilePixel));
    setRangeMax(geometry.attribute(QStringLiteral("range"), QStringLiteral("30")).toDouble());

    const QDomElement exportNode = node.firstChildElement(QStringLiteral("Export"));
    // The Export node is optional: without it the current unit, image format, forced projection
    // and PDF settings stay.
    if (!exportNode.isNull()) {
        fromDomExport(exportNode);
        setCadUnit(qvdefs::QString2Unit(exportNode.attribute(QStringLiteral("unit"), QStringLiteral("meter"))));
        setImgExt(qvdefs::QString2ImageFormat(exportNode.attribute(QStringLiteral("extension"), QStringLiteral("png"))));
        // Exact names only; anything else means no forced projection.
        const int force =
            qvdefs::ForceProjectionNames.indexOf(exportNode.attribute(QStringLiteral("extra"), QStringLiteral("none")));
        setForceProjection(force < 0 ? 0 : force);
        ElementPDFAdapter::fromDomElement(exportNode, path);
    }
    return true;
}

// Rebuilds the sheet mask from the file. An empty Sheets node is valid and clears the mask, while
// a missing one fails. Settings of a kind that is not listed keep their current values.
bool ElementBaseSection::readSheets(const QDomElement &process, const QString &path)
{
    const QDomElement sheets = process.firstChildElement(QStringLiteral("Sheets"));
    if (sheets.isNull()) {
        return false;
    }
    quint64 kinds = 0;
    for (QDomElement sheet = sheets.firstChildElement(); !sheet.isNull(); sheet = sheet.nextSiblingElement()) {
        const quint64 kind = qvdefs::QString2LayerType(sheet.attribute(QStringLiteral("type")));
        const QString mix = sheet.attribute(QStringLiteral("mix"), QStringLiteral("0"));
        const qvdefs::SheetKind *row = qvdefs::sheetKind(kind);
        // A kind without a table row has no settings to read, but its bits still enter the mask
        // below.
        switch (row ? row->sectionSetting : qvdefs::SheetSetting::None) {
        case qvdefs::SheetSetting::Layout:
            setBackground(QColor(sheet.attribute(QStringLiteral("background"), QStringLiteral("white"))));
            setAmplifying(sheet.attribute(QStringLiteral("amplifying"), QStringLiteral("0.0")).toDouble());
            break;
        // A sheet written with mix="0.4" for reflectivity ends in setMixRefl(0.4); without the
        // attribute the weight becomes 0.
        case qvdefs::SheetSetting::Mix: setSheetMix(kind, mix.toDouble()); break;
        case qvdefs::SheetSetting::Delta: ElementDeltaAdapter::fromDomElement(sheet, path); break;
        case qvdefs::SheetSetting::Elevation: setElevationModel(mixModelFromName(sheet.attribute(QStringLiteral("model")))); break;
        case qvdefs::SheetSetting::None: break;
        }
        kinds |= kind;
    }
    setSheetTypes(kinds);
    return true;
}

// Checks both paths in a first pass and deletes in a second. A failure in the second pass can
// leave the work half done, as files removed before it are not restored.
bool ElementBaseSection::cleanProcessed()
{
    const QString output = getOutputFile();
    const QString pdf = getPdfFilePath();
    const QStringList candidates{output, pdf};
    // Only files of the project the layout belongs to are ever deleted, and
    // nothing is deleted when one candidate lies elsewhere.
    const QStringList roots = output.isEmpty() ? QStringList() : ElementPaths::allowedRoots(output);
    for (const QString &file : candidates) {
        if (!file.isEmpty() && !ElementPaths::isInside(file, roots)) {
            qWarning().nospace().noquote() << "ElementBaseSection::cleanProcessed: file outside the project not removed: "
                                           << file;
            return false;
        }
    }
    for (const QString &file : candidates) {
        if (file.isEmpty()) {
            continue;
        }
        // The files belonging to a layout go first; the .kvo itself is then removed below if it is
        // still there.
        if (file.endsWith(QLatin1String(".kvo")) && !qvdefs::removeLayoutFileSet(file, true)) {
            qWarning().nospace().noquote() << "Kvo File can not be removed: " << file;
            return false;
        }
        // Looked up only now, to see what the step above left. exists() follows links and is false
        // for a dangling one, hence the extra link test; a file that is already gone counts as
        // success.
        const QFileInfo info(file);
        if ((info.exists() || info.isSymLink()) && !QFile::remove(file)) {
            qWarning().nospace().noquote() << "File can not be removed: " << file;
            qWarning() << candidates;
            return false;
        }
    }
    return true;
}
