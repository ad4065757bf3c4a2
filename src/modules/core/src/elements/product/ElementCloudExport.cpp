#include "elements/product/ElementCloudExport.h"

#include "defs/ElementTypes.h"

#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "defs/EnumTexts.h"
#include "elements/ElementDomHelpers.h"
#include "elements/annotation/SheetFrame.h"
#include "elements/product/ProductSettings.h"
#include "geometry/Boxes.h"
#include "geometry/Motions.h"

#include <QDebug>
#include <QFileInfo>

#include <cmath>

namespace {

// Handle numbers that getOutlineMatrix shifts to the upper or lower depth; any other number gives
// the centre.
constexpr int kHandleTop = 6;
constexpr int kHandleBottom = 7;
// Half edge of the box of an export area drawn on a scan.
constexpr double kScanCube = 1000.0;

// Each key serves both the configuration lookup and the productsettings fallback for the same
// setting, so the two have to stay in step.
const char *const kFilterKey = "CloudExport_FilterType";
const char *const kFormatKey = "CloudExport_Format";

} // namespace

// Without a configuration the constructor stops early, and range, filter, separator and format
// keep what the members and base classes start with.
ElementCloudExport::ElementCloudExport()
    : m_modeNames{QStringLiteral("scanpoints"), QStringLiteral("octree"), QStringLiteral("elevation"),
                  QStringLiteral("separatescans")},
      m_matrix(cv::Mat_<double>::eye(4, 4))
{
    setFlags(getFlags() | FIXABLE | MULTIVIEWABLE | DUPLICATEABLE);
    setName(QStringLiteral("New CloudExport"));
    const std::shared_ptr<ConfigFileHandler> config = ConfigFileHandler::getInstance();
    if (!config) {
        return;
    }
    setRangeMax(config->getDouble(QStringLiteral("CloudExport_ScanRange"), 50.0));
    m_filterType = productsettings::indexOrDefault(
        config->getQString(QLatin1String(kFilterKey), qvdefs::CloudExportFilterTypes.at(0)),
        qvdefs::CloudExportFilterTypes, QLatin1String(kFilterKey));
    m_separator = config->getQString(QStringLiteral("CloudExport_ASCIISeparator"), QStringLiteral(" "));
    if (m_separator.isEmpty()) {
        m_separator = QStringLiteral(" ");
    }
    const QString format = config->getQString(QLatin1String(kFormatKey), QStringLiteral("rcp")).toLower();
    // The format is looked up in lower case, so "RCP" and "rcp" select the same entry. An unknown
    // name gives -1, which must not reach setExportType here, because a negative code clears every
    // format.
    const int code = qvdefs::FileFormatExtensions.indexOf(format);
    if (code >= 0) {
        setExportType(code, true);
    } else {
        const int fallback = productsettings::defaultIndex(QLatin1String(kFormatKey), qvdefs::FileFormatExtensions);
        qDebug().nospace().noquote() << "Configuration " << kFormatKey << ": unknown format \"" << format
                                     << "\", using " << qvdefs::FileFormatExtensions.value(fallback);
        setExportType(fallback, true);
    }
}

ElementCloudExport::~ElementCloudExport() = default;

void ElementCloudExport::print(bool full)
{
    if (full) {
        ElementArea::print(full);
        ElementProcessable::print(full);
    } else {
        qDebug().nospace().noquote() << "Element Type: " << typeName();
    }
    qDebug().nospace().noquote() << "Lower: " << m_lower;
    qDebug().nospace().noquote() << "Upper: " << m_upper;
    qDebug().nospace().noquote() << "UseRe: " << m_useIntensity;
    qDebug().nospace().noquote() << "UseCo: " << m_useColor;
}

// The base parts are copied before the type check, so a target of another type still receives
// those. Cloning onto itself stops before the fields.
void ElementCloudExport::clone(std::shared_ptr<Element> target)
{
    ElementArea::clone(target);
    ElementProcessable::clone(target);
    auto *other = dynamic_cast<ElementCloudExport *>(target.get());
    if (!other || other == this) {
        return;
    }
    other->setDownsample(m_downsample);
    other->setLower(m_lower);
    other->setUpper(m_upper);
    other->setFilterType(m_filterType);
    other->setUseIntensity(m_useIntensity);
    other->setUseColor(m_useColor);
    other->setOctreeSize(m_octreeSize);
    other->setSeparator(m_separator);
}

QDomElement ElementCloudExport::toDomElement(QDomDocument &document, const QString &path)
{
    QDomElement node = Element::toDomElement(document, path);
    node.setAttribute(QStringLiteral("type"), QStringLiteral("cloudexport"));

    QDomElement process = toDomProcess(document, path);
    process.appendChild(toDomUsedScans(document));
    node.appendChild(process);

    QDomElement geometry = document.createElement(QStringLiteral("Geometry"));
    geometry.setAttribute(QStringLiteral("lower"), m_lower);
    geometry.setAttribute(QStringLiteral("upper"), m_upper);
    geometry.setAttribute(QStringLiteral("range"), getRangeMax());
    QList<cv::Mat> points;
    // The writer takes a list of plain cv::Mat, so the points are collected again; the copies
    // share their data with the originals.
    for (const cv::Mat_<double> &p : getPoints()) {
        points.append(p);
    }
    // An empty outline is only logged, and the Geometry node is still written with its depths and
    // range, because loading fails without that node.
    if (writePoint3dListToDom(document, geometry, points) == 0) {
        qWarning().nospace().noquote() << "ElementCloudExport::toDomElement" << "Error: Writing Point3D to Dom";
    }
    node.appendChild(geometry);

    // The export settings of the cut; the format is the output file's suffix.
    QDomElement exports = document.createElement(QStringLiteral("Export"));
    exports.setAttribute(QStringLiteral("filter"), productsettings::nameOrDefault(
                                                       m_filterType, qvdefs::CloudExportFilterTypes,
                                                       QLatin1String(kFilterKey)));
    exports.setAttribute(QStringLiteral("intensity"), qvdefs::bool2QString(m_useIntensity));
    exports.setAttribute(QStringLiteral("color"), qvdefs::bool2QString(m_useColor));
    exports.setAttribute(QStringLiteral("downsample"), QString::number(m_downsample));
    exports.setAttribute(QStringLiteral("octreesize"), m_octreeSize);
    exports.setAttribute(QStringLiteral("separator"), m_separator);
    node.appendChild(exports);
    return node;
}

// Returns false when the process part can't be read or the Geometry node is missing. What was read
// up to then stays in the element, so a failed load leaves it partly filled.
bool ElementCloudExport::fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path)
{
    Element::fromDomElement(document, element, path);

    const QDomElement process = element.firstChildElement(QStringLiteral("Process"));
    // Has to run before the format is set below, which is taken from the suffix of the output
    // file.
    if (!fromDomProcess(process, path)) {
        return false;
    }
    fromDomUsedScans(process);

    const QDomElement geometry = element.firstChildElement(QStringLiteral("Geometry"));
    if (geometry.isNull()) {
        return false;
    }
    // Only the format of the output file stays switched on (a negative code
    // clears every switch).
    setExportType(-1, true);
    setExportType(qvdefs::FileFormatExtensions.indexOf(QFileInfo(getOutputFile()).suffix().toLower()), true);

    m_lower = geometry.attribute(QStringLiteral("lower"), QStringLiteral("-1.0")).toDouble();
    m_upper = geometry.attribute(QStringLiteral("upper"), QStringLiteral("1.0")).toDouble();
    setRangeMax(geometry.attribute(QStringLiteral("range"), QStringLiteral("30")).toDouble());

    QList<cv::Mat> read;
    if (readPoint3dListFromDom(geometry, read) == 0) {
        qWarning().nospace().noquote() << "ElementCloudExport::fromDomElement" << "Error: Reading Point3D from Dom";
    }
    QList<cv::Mat_<double>> points;
    QPolygonF polygon;
    for (const cv::Mat &m : read) {
        // Points of three or four values become 4x1 columns. A point of another size is left out
        // of both lists, so points and polygon keep matching indices.
        const cv::Mat_<double> p = sheetframe::asColumn4(m);
        if (p.empty()) {
            qDebug().nospace().noquote() << "ElementCloudExport::fromDomElement: point of " << m.total()
                                         << " values skipped";
            continue;
        }
        points.append(p);
        // Uses the projection the element holds at this moment, so that must be in place before
        // the points are read.
        polygon.append(sheetframe::toSheet(*this, p));
    }
    // Closes an open outline in both lists, so four corners become five entries. The added point
    // is a clone, so changing it in place leaves the first one alone.
    if (!polygon.isEmpty() && polygon.first() != polygon.last()) {
        polygon.append(polygon.first());
        points.append(points.first().clone());
    }
    setPolygon(polygon);
    setCursorPoint(polygon.isEmpty() ? QPointF() : polygon.first());
    setPoints(points);

    const QDomElement exports = element.firstChildElement(QStringLiteral("Export"));
    // Without an Export node the current settings stay, which for a new element are the defaults
    // of its constructor.
    if (!exports.isNull()) {
        m_useIntensity = qvdefs::QString2Bool(exports.attribute(QStringLiteral("intensity"), QStringLiteral("true")));
        m_useColor = qvdefs::QString2Bool(exports.attribute(QStringLiteral("color"), QStringLiteral("true")));
        m_downsample = exports.attribute(QStringLiteral("downsample"), QStringLiteral("1")).toInt();
        m_separator = exports.attribute(QStringLiteral("separator"), QStringLiteral(" "));
        m_octreeSize = exports.attribute(QStringLiteral("octreesize"), QStringLiteral("0.1")).toDouble();
        m_filterType = productsettings::indexOrDefault(exports.attribute(QStringLiteral("filter"),
                                                                         qvdefs::CloudExportFilterTypes.at(0)),
                                                       qvdefs::CloudExportFilterTypes, QLatin1String(kFilterKey));
    }
    return true;
}

// Returns the eight corners as 4x1 columns: 0 to 3 at the lower depth, 4 to 7 at the upper in the
// same order round the box. For x from 2 to 5, y from 1 to 4 and depths -1 and 1, column 0 is (2,
// 4, -1, 1) and column 6 is (5, 1, 1, 1). An empty outline gives an empty matrix.
cv::Mat_<double> ElementCloudExport::getBoxCorners()
{
    const QPolygonF polygon = getPolygon();
    if (polygon.isEmpty()) {
        return cv::Mat_<double>();
    }
    const std::shared_ptr<Element> parent = getParent();
    // On a scan the outline and the depths are not used beyond the check for an empty one; the box
    // is a fixed cube around the origin.
    if (parent && parent->getType() == qvdefs::TYPE_SCAN) {
        const double c = kScanCube;
        return (cv::Mat_<double>(4, 8) << -c, -c, c, c, -c, -c, c, c, //
                -c, c, c, -c, -c, c, c, -c,                            //
                -c, -c, -c, -c, c, c, c, c,                            //
                1, 1, 1, 1, 1, 1, 1, 1);
    }
    const QRectF r = polygon.boundingRect();
    const double x0 = r.x();
    const double x1 = r.x() + r.width();
    const double y0 = r.y();
    const double y1 = r.y() + r.height();
    return (cv::Mat_<double>(4, 8) << x0, x0, x1, x1, x0, x0, x1, x1, //
            y1, y0, y0, y1, y1, y0, y0, y1,                           //
            m_lower, m_lower, m_lower, m_lower, m_upper, m_upper, m_upper, m_upper, //
            1, 1, 1, 1, 1, 1, 1, 1);
}

// Gives a handle's position as a 4x1 column in project coordinates, empty when there are no
// points. The centre of the points' bounding box is moved into the sheet frame, shifted along z
// and moved back, so the shift follows the viewing direction and not the project's z axis. A
// centre at depth 3 with m_upper = 10 puts the top handle at depth 13.
cv::Mat_<double> ElementCloudExport::getOutlineMatrix(int handle)
{
    QList<cv::Mat> points;
    for (const cv::Mat_<double> &p : getPoints()) {
        points.append(p);
    }
    if (points.isEmpty()) {
        return cv::Mat_<double>();
    }
    const cv::Mat_<double> m = sheetframe::projection(*this);
    const cv::Mat_<double> centre = cv::getCenterOfBox(cv::getBoundingBox(points, 0.0));
    cv::Mat_<double> p = m * centre;
    if (handle == kHandleTop) {
        p(2) += m_upper;
    } else if (handle == kHandleBottom) {
        p(2) += m_lower;
    }
    return cv::getInverseMotion(m, false) * p;
}

// Sets a symmetric depth range from the distance between the first two corners along one axis. The
// range of -10 to 10 is set first and remains when there is no projection matrix, too few corners
// or another projection code.
void ElementCloudExport::initRange(const cv::Mat_<double> &corners)
{
    m_lower = -10.0;
    m_upper = 10.0;
    if (getLivesProjM().empty() || corners.rows < 3 || corners.cols < 2) {
        return;
    }
    double d = 0.0;
    switch (getProjection()) {
    case 1: // top
    case 2: // bottom
        // The row is the coordinate that the view looks along: z for top and bottom, y for front
        // and back, x for left and right.
        d = corners(2, 0) - corners(2, 1);
        break;
    case 16: // front
    case 32: // back
        d = corners(1, 0) - corners(1, 1);
        break;
    case 4: // left
    case 8: // right
        d = corners(0, 0) - corners(0, 1);
        break;
    default:
        return;
    }
    // The absolute value makes the order of the two corners irrelevant, and 20 is added on each
    // side. Corner values 4 and -1 give d = 5 and a range from -25 to 25.
    m_upper = std::abs(d) + 20.0;
    m_lower = -m_upper;
}
